#include "platform/file_lock.h"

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
#endif

#include <utility>

namespace platform {

namespace {

// The paths this process holds. is_locked answers for them without opening the file:
// closing any descriptor of a file ends every POSIX lock this process has on it, and
// SQLite holds such locks on the backup it is writing.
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

bool held_here(const QString &path) {
    const QMutexLocker locker(&held_mutex());
    return held_paths().contains(key(path));
}

#ifndef Q_OS_WIN
QString system_error(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

int open_for_lock(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    int descriptor;
    do {
        descriptor = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Takes the lock without waiting: 0, or the system's error code. flock, not fcntl: its
// lock belongs to this descriptor alone, so SQLite's own locks on the same file neither
// end it nor are ended by it.
int try_lock(int descriptor) {
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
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
#ifdef Q_OS_WIN
    return handle_ != nullptr;
#else
    return descriptor_ >= 0;
#endif
}

bool FileLock::lock(const QString &path, QString *error) {
    release();
    if (held_here(path)) {
        *error = QStringLiteral("The file is in use by this program");
        return false;
    }
#ifdef Q_OS_WIN
    HANDLE handle = open_for_lock(path);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = QStringLiteral("The file cannot be opened");
        return false;
    }
    if (!try_lock(handle)) {
        CloseHandle(handle);
        *error = QStringLiteral("Another program is writing the file");
        return false;
    }
    handle_ = handle;
#else
    const int descriptor = open_for_lock(path);
    if (descriptor < 0) {
        *error = system_error(errno);
        return false;
    }
    if (const int code = try_lock(descriptor); code != 0) {
        ::close(descriptor);
        *error =
            code == EWOULDBLOCK ? QStringLiteral("Another program is writing the file") : system_error(code);
        return false;
    }
    // A clean-up may have removed or replaced the file between its creation and this
    // lock: then the lock guards nothing.
    struct stat locked {};
    struct stat named {};
    if (::fstat(descriptor, &locked) != 0 || ::stat(QFile::encodeName(path).constData(), &named) != 0 ||
        locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
        ::close(descriptor);
        *error = QStringLiteral("The file was removed while it was being locked");
        return false;
    }
    descriptor_ = descriptor;
#endif
    path_ = key(path);
    const QMutexLocker locker(&held_mutex());
    held_paths().insert(path_);
    return true;
}

void FileLock::release() {
    if (!held())
        return;
    {
        const QMutexLocker locker(&held_mutex());
        held_paths().remove(path_);
    }
#ifdef Q_OS_WIN
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    ::close(descriptor_);
    descriptor_ = -1;
#endif
    path_.clear();
}

bool is_locked(const QString &path) {
    if (held_here(path))
        return true;
#ifdef Q_OS_WIN
    HANDLE handle = open_for_lock(path);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED where = lock_range();
    const bool free = try_lock(handle);
    if (free)
        UnlockFileEx(handle, 0, 1, 0, &where);
    CloseHandle(handle);
    return !free;
#else
    const int descriptor = open_for_lock(path);
    if (descriptor < 0)
        return false;
    const bool held = try_lock(descriptor) == EWOULDBLOCK;
    ::close(descriptor);
    return held;
#endif
}

} // namespace platform
