#include "platform/file_lock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#endif

#include <utility>

namespace platform {

namespace {

// The paths this process holds, each claimed before its file is opened. A clean-up of
// this process is answered here and never opens a file another thread holds: closing
// any descriptor of a file ends every POSIX lock this process has on it, and SQLite
// holds such locks on the backup it is writing.
QMutex &held_mutex() {
    static QMutex mutex;
    return mutex;
}

QSet<QString> &held_paths() {
    static QSet<QString> paths;
    return paths;
}

QString key(const QString &path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Claims a path (a key()) for this process: false when it is claimed already.
bool claim(const QString &claimed) {
    const QMutexLocker locker(&held_mutex());
    if (held_paths().contains(claimed))
        return false;
    held_paths().insert(claimed);
    return true;
}

void unclaim(const QString &claimed) {
    const QMutexLocker locker(&held_mutex());
    held_paths().remove(claimed);
}

LockRefusal &lock_refusal() {
    static LockRefusal refusal;
    return refusal;
}

// A test's refusal in the system's place, or 0 to let the system answer.
int refusal(bool writable, bool exclusive) {
    return lock_refusal() ? lock_refusal()(writable, exclusive) : 0;
}

#ifndef Q_OS_WIN
QString system_error(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

struct Opened {
    int descriptor = -1;
    bool writable = false;
    int error = 0;
};

// Whether an open for writing was refused only for the lack of that right (a file that
// may only be read, or a read-only file system).
bool refused_writing(int code) {
    return code == EACCES || code == EPERM || code == EROFS;
}

// Opened for writing where it can be, as some network file systems grant an exclusive
// lock only then, and for reading where writing is refused for a reason in
// read_instead. flags are added to both. Never waits, not even on a named pipe.
Opened open_writable_first(const QString &path, int flags, bool (*read_instead)(int code)) {
    const QByteArray native = QFile::encodeName(path);
    Opened opened;
    for (const int mode : {O_RDWR, O_RDONLY}) {
        do {
            opened.descriptor = ::open(native.constData(), mode | flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        } while (opened.descriptor < 0 && errno == EINTR);
        if (opened.descriptor >= 0) {
            opened.writable = mode == O_RDWR;
            opened.error = 0;
            return opened;
        }
        opened.error = errno;
        if (!read_instead(opened.error))
            break;
    }
    return opened;
}

// A file that may only be read (a read-only copy an ended writer left) is opened for
// reading.
Opened open_for_lock(const QString &path) {
    return open_writable_first(path, 0, refused_writing);
}

// A claim's file, opened for writing where the user may (a network file system that
// carries flock out as a whole-file write lock grants an exclusive one only then), and
// for reading otherwise, so that the claim holds whatever the file's owner or mode.
// Never through a link. Anything but a regular file is refused (ENODEV), as a folder or
// a device by the name is no claim's file.
Opened open_for_claim(const QString &path) {
    // A folder refuses writing (EISDIR) and is opened for reading to be told apart.
    Opened opened = open_writable_first(path, O_NOFOLLOW,
                                        [](int code) { return refused_writing(code) || code == EISDIR; });
    if (opened.descriptor < 0)
        return opened;
    struct stat info {};
    if (::fstat(opened.descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(opened.descriptor);
        opened.descriptor = -1;
        opened.error = ENODEV;
    }
    return opened;
}

#ifdef F_OFD_SETLK
// One byte far past any real file's end, as on Windows: the lock never covers content
// (which some file systems would then refuse to write) nor SQLite's own locks, near
// 1 GiB. It belongs to the open file description: SQLite's locks on the same file
// neither end it nor are ended by it, and two descriptors of this process meet as two
// programs do.
struct flock lock_range(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = std::numeric_limits<off_t>::max() - 15;
    range.l_len = 1;
    return range;
}
#endif

// Takes the lock without waiting: 0, or the system's error code. Exclusive on a file
// open for writing; shared on one open only for reading, which still meets a writer's
// exclusive lock.
int try_lock(int descriptor, bool writable) {
    const bool exclusive = writable;
    if (const int code = refusal(writable, exclusive))
        return code;
    int result;
#ifdef F_OFD_SETLK
    struct flock range = lock_range(exclusive ? F_WRLCK : F_RDLCK);
    do {
        result = ::fcntl(descriptor, F_OFD_SETLK, &range);
    } while (result != 0 && errno == EINTR);
#else
    // Without locks of the open file description, flock's lock also belongs to this
    // descriptor alone.
    do {
        result = ::flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
#endif
    return result == 0 ? 0 : errno;
}

// Takes a claim without waiting: 0, or the system's error code. flock's exclusive lock
// needs no right to write the file where flock is the system's own, unlike an exclusive
// POSIX lock; it belongs to the open file description and meets only other flock locks,
// so every claim takes this form.
int try_claim(int descriptor, bool writable) {
    if (const int code = refusal(writable, true))
        return code;
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// Whether a refused lock was refused because another holder has it.
bool held_by_another(int code) {
    return code == EAGAIN || code == EWOULDBLOCK || code == EACCES;
}
#else
HANDLE open_for_lock(const QString &path) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    return CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The lock covers one byte far past any real file's end, so it never stops reads or
// writes of the content.
OVERLAPPED lock_range() {
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFF0u;
    where.OffsetHigh = 0x7FFFFFFFu;
    return where;
}

bool try_lock(HANDLE handle) {
    if (refusal(false, true) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    OVERLAPPED where = lock_range();
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where);
}
#endif

} // namespace

FileLock::~FileLock() {
    release();
}

FileLock::FileLock(FileLock &&other) noexcept {
    *this = std::move(other);
}

FileLock &FileLock::operator=(FileLock &&other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, QString());
#ifdef Q_OS_WIN
        handle_ = std::exchange(other.handle_, nullptr);
#else
        descriptor_ = std::exchange(other.descriptor_, -1);
#endif
    }
    return *this;
}

bool FileLock::held() const {
    return !path_.isEmpty();
}

FileLock::Result FileLock::lock(const QString &path, QString *error) {
    return take(path, error, Form::writer);
}

FileLock::Result FileLock::lock_claim(const QString &path, QString *error) {
    return take(path, error, Form::claim);
}

bool FileLock::lock_abandoned(const QString &path, const QDateTime &now) {
    QString ignored;
    switch (lock(path, &ignored)) {
    case Result::taken:
        return true;
    case Result::busy:
    case Result::gone:
        return false;
    case Result::unavailable:
        break;
    }
    // Every time the file system keeps counts: a copy's writer may have set its
    // modification time to its source's, but not the time its data or metadata last
    // changed (nor, on Windows, its creation).
    const QFileInfo info(path);
    const QDateTime latest_abandoned = now.addDays(-1);
    bool abandoned = false;
    for (const QDateTime &time : {info.lastModified(), info.metadataChangeTime(), info.birthTime()}) {
        if (!time.isValid())
            continue;
        abandoned = time < latest_abandoned;
        if (!abandoned)
            break;
    }
    if (!abandoned)
        release();
    return abandoned;
}

FileLock::Result FileLock::take(const QString &path, QString *error, Form form) {
    release();
    // Claimed before the file is opened: a clean-up thread of this process then never
    // opens it meanwhile.
    const QString claimed = key(path);
    if (!claim(claimed)) {
        *error = QStringLiteral("The file is in use by this program");
        return Result::busy;
    }
    path_ = claimed;
#ifdef Q_OS_WIN
    // Every lock taken here is exclusive, on a handle open only for reading.
    Q_UNUSED(form);
    HANDLE handle = open_for_lock(path);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *error = QStringLiteral("The file cannot be opened");
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            release();
            return Result::gone;
        }
        return Result::unavailable;
    }
    if (!try_lock(handle)) {
        const DWORD code = GetLastError();
        CloseHandle(handle);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
            release();
            *error = QStringLiteral("Another program is writing the file");
            return Result::busy;
        }
        *error = QStringLiteral("The file system takes no lock on the file");
        return Result::unavailable;
    }
    handle_ = handle;
#else
    const bool claiming = form == Form::claim;
    const Opened opened = claiming ? open_for_claim(path) : open_for_lock(path);
    if (opened.descriptor < 0) {
        *error = opened.error == ENODEV ? QStringLiteral("Not a regular file") : system_error(opened.error);
        if (opened.error == ENOENT || opened.error == ENOTDIR) {
            release();
            return Result::gone;
        }
        return Result::unavailable;
    }
    if (const int code = claiming ? try_claim(opened.descriptor, opened.writable)
                                  : try_lock(opened.descriptor, opened.writable);
        code != 0) {
        ::close(opened.descriptor);
        if (held_by_another(code)) {
            release();
            *error = QStringLiteral("Another program is writing the file");
            return Result::busy;
        }
        *error = system_error(code);
        return Result::unavailable;
    }
    // A clean-up may have removed or replaced the file between its creation and this
    // lock: then the lock guards nothing.
    struct stat locked {};
    struct stat named {};
    const QByteArray native = QFile::encodeName(path);
    // A claim's name must still be the file itself, not a link put in its place.
    const int named_result =
        claiming ? ::lstat(native.constData(), &named) : ::stat(native.constData(), &named);
    if (::fstat(opened.descriptor, &locked) != 0 || named_result != 0 || locked.st_dev != named.st_dev ||
        locked.st_ino != named.st_ino) {
        ::close(opened.descriptor);
        release();
        *error = QStringLiteral("The file was removed while it was being locked");
        return Result::gone;
    }
    descriptor_ = opened.descriptor;
#endif
    return Result::taken;
}

void FileLock::release() {
    if (!held())
        return;
#ifdef Q_OS_WIN
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
#endif
    unclaim(path_);
    path_.clear();
}

void set_lock_refusal(LockRefusal refusal) {
    lock_refusal() = std::move(refusal);
}

} // namespace platform
