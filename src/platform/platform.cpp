/*
 * Carries out the OS layer: it finds the executable and the local application-data folder, copies
 * files and folder trees with their times and permissions, writes files fully and hands them to
 * the disk, tunes glibc's allocator and asks for large pages, and calls a test hook at named fault
 * points. copy_to_new_file does the real copying: it creates the target with NewOnly, may lock it,
 * writes through write_all, syncs with sync_file, then restores times and permissions.
 * copy_file_keep_times wraps it and removes a target it made on failure, and copy_tree_keep_times
 * recurses with it. The hook is the one shared state, guarded by a single mutex.
 */
#include "platform/platform.h"

#include "platform/file_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Shared, as a clean-up thread reaches fault points too.
std::mutex &fault_mutex() {
    // A function-local static is built on first use, so any caller finds it ready whatever the
    // order of static initialization.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const FaultHook> &fault_hook() {
    static std::shared_ptr<const FaultHook> hook;
    return hook;
}

const QString kDiskFull = QStringLiteral("No space left on the disk");

} // namespace

QString executable_file_path() {
    QString path;
    // applicationFilePath needs an application object; without one the system is asked directly,
    // and on other systems the path stays empty.
    if (QCoreApplication::instance()) {
        path = QCoreApplication::applicationFilePath();
    } else {
#if defined(Q_OS_LINUX)
        path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#elif defined(Q_OS_WIN)
        // 32768 wide characters is the longest path Windows allows; the returned length is the
        // count actually copied.
        wchar_t buffer[32768];
        const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
        path = QString::fromWCharArray(buffer, int(length));
#endif
    }
    // canonicalFilePath resolves links but gives an empty string for a path that does not exist;
    // the unresolved absolute path is then used.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

QString local_app_data_base() {
    // Unset and set-but-empty both give an empty value and fall through to the home folder.
    const QString value = qEnvironmentVariable("LOCALAPPDATA");
    if (!value.isEmpty())
        return value;
    return QDir(QDir::homePath()).filePath(QStringLiteral("AppData/Local"));
}

CopyResult copy_to_new_file(const QString &source, const QString &target, QString *error, bool *created,
                            FileLock *lock) {
    *created = false;
    // Taken before reading, which may move the access time.
    const QFileInfo info(source);
    const QDateTime accessed = info.fileTime(QFileDevice::FileAccessTime);
    const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
    const QFileDevice::Permissions permissions = info.permissions();

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return CopyResult::failed;
    }
    QFile out(target);
    // NewOnly makes the open fail when target already exists, so no existing file is ever
    // overwritten.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QFileInfo existing(target);
        // exists() follows links and is false for a dangling link, which still blocks NewOnly,
        // hence the extra isSymLink test.
        if (existing.exists() || existing.isSymLink())
            return CopyResult::target_exists;
        *error = out.errorString();
        return CopyResult::failed;
    }
    *created = true;
    if (lock) {
        QString reason;
        switch (lock->lock(target, &reason)) {
        case FileLock::Result::taken:
        case FileLock::Result::unavailable: // the file system grants none: the copy goes on without
            break;
        case FileLock::Result::busy:
        case FileLock::Result::gone:
            *created = false;
            return CopyResult::lost;
        }
    }

    while (!in.atEnd()) {
        // 1 << 16 is 65536 bytes, so memory use stays the same whatever the file's size.
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk without an error is just the end of the file; the loop then ends on
        // atEnd.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = in.errorString();
            return CopyResult::failed;
        }
        if (!write_all(out, chunk.constData(), chunk.size(), error))
            return CopyResult::failed;
        // Lets a test stop the process with a partly written target.
        fault_point("copy chunk written");
    }
    if (!sync_file(out, error))
        return CopyResult::failed;
    // Times are set only after the last write and the sync, as any later write would move the
    // modification time again.
    if (!out.setFileTime(modified, QFileDevice::FileModificationTime) ||
        !out.setFileTime(accessed, QFileDevice::FileAccessTime)) {
        *error = out.errorString();
        return CopyResult::failed;
    }
    out.close();
    // Closing may still fail to write data Qt had buffered; only error() shows it.
    if (out.error() != QFileDevice::NoError) {
        *error = out.errorString();
        return CopyResult::failed;
    }
    // Applied last, after all writing, so a read-only source gives a read-only target without
    // blocking the copy.
    if (!QFile::setPermissions(target, permissions)) {
        *error = QStringLiteral("Could not set the permissions of %1").arg(QDir::toNativeSeparators(target));
        return CopyResult::failed;
    }
    return CopyResult::copied;
}

bool copy_file_keep_times(const QString &source, const QString &target, QString *error) {
    QString reason;
    bool created = false;
    // No lock is passed here, so lost cannot come back; it would share the target_exists reason.
    switch (copy_to_new_file(source, target, &reason, &created)) {
    case CopyResult::copied:
        return true;
    case CopyResult::target_exists:
    case CopyResult::lost:
        reason = QStringLiteral("the target exists");
        break;
    case CopyResult::failed:
        // Only a target this call created is removed, never a file that was there before.
        if (created)
            QFile::remove(target);
        break;
    }
    if (error)
        *error = QStringLiteral("Could not copy %1 to %2: %3").arg(source, target, reason);
    return false;
}

bool copy_tree_keep_times(const QString &source, const QString &target, QString *error) {
    // mkpath also succeeds on an existing folder; each file copy still refuses an existing target.
    if (!QDir().mkpath(target)) {
        if (error)
            *error = QStringLiteral("Could not create the folder %1").arg(target);
        return false;
    }
    const QDir from(source);
    const QDir to(target);
    // Hidden and System take dot-files and system files too; NoDotAndDotDot keeps the recursion
    // out of the folder itself and its parent.
    const auto entries =
        from.entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString destination = to.filePath(entry.fileName());
        const bool ok = entry.isDir() ? copy_tree_keep_times(entry.filePath(), destination, error)
                                      : copy_file_keep_times(entry.filePath(), destination, error);
        // The first failure ends the walk; what was copied before stays.
        if (!ok)
            return false;
    }
    return true;
}

void keep_freed_memory() {
#ifdef __GLIBC__
    // Large blocks from the heap rather than mappings of their own (which go back to
    // the system when freed), and the heap's free top kept up to 1 GiB.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

void advise_large_pages(void *begin, size_t bytes) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    const auto start = reinterpret_cast<uintptr_t>(begin);
    // Rounds the start up and the end down to 2 MiB, so only whole large pages inside the block
    // are advised. Example: start 0x1F0000 and bytes 0x400000 give first 0x200000 and end
    // 0x400000, one page.
    const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (start + bytes) & ~(kLargePage - 1);
    // A block that holds no whole aligned page gives end <= first and nothing is asked.
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first,
                MADV_HUGEPAGE); // a hint: failure changes nothing
#else
    (void)begin;
    (void)bytes;
#endif
}

bool write_all(QFileDevice &file, const char *data, qint64 size, QString *error) {
    while (size > 0) {
        const qint64 written = file.write(data, size);
        // A zero return would otherwise repeat forever, so it ends the loop just like -1.
        if (written <= 0) {
            *error = written < 0 && file.error() != QFileDevice::NoError ? file.errorString() : kDiskFull;
            return false;
        }
        // After a short write the rest is written from where the system stopped.
        data += written;
        size -= written;
    }
    // A failure to empty Qt's buffer is otherwise only seen, if at all, when the file closes.
    if (!file.flush()) {
        *error = file.error() != QFileDevice::NoError ? file.errorString() : kDiskFull;
        return false;
    }
    return true;
}

bool sync_file(QFileDevice &file, QString *error) {
    // Emptying Qt's buffer first makes the system flush cover everything written.
    if (!file.flush()) {
        *error = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    // _get_osfhandle turns the C runtime descriptor from QFile::handle() into the Win32 handle
    // FlushFileBuffers needs.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        *error =
            QStringLiteral("Could not write %1 to the disk").arg(QDir::toNativeSeparators(file.fileName()));
        return false;
    }
#else
    if (::fsync(file.handle()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    return true;
}

bool sync_file(const QString &path, QString *error) {
    QFile file(path);
    // ReadWrite because FlushFileBuffers needs a handle with write access; ExistingOnly so a
    // missing path fails instead of creating an empty file.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        *error = file.errorString();
        return false;
    }
    return sync_file(file, error);
}

bool sync_folder(const QString &folder, QString *error) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    Q_UNUSED(error);
#else
    // O_DIRECTORY makes a path that is not a folder fail; fsync on the folder's descriptor makes
    // its entries durable; O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
#endif
    return true;
}

bool rename_new(const QString &source, const QString &target, QString *error) {
    QFile file(source);
    if (file.rename(target))
        return true;
    *error = file.errorString();
    return false;
}

void set_fault_hook(FaultHook hook) {
    // An empty function is stored as null, so fault_point skips it cheaply; the wrapper is built
    // before the mutex is taken, keeping the lock short.
    auto shared = hook ? std::make_shared<const FaultHook>(std::move(hook)) : nullptr;
    const std::lock_guard<std::mutex> lock(fault_mutex());
    fault_hook() = std::move(shared);
}

void fault_point(const char *point) {
    std::shared_ptr<const FaultHook> hook;
    {
        const std::lock_guard<std::mutex> lock(fault_mutex());
        // Copied under the lock and called outside it, so a hook may itself call set_fault_hook,
        // and a replacement made meanwhile keeps the running function alive.
        hook = fault_hook();
    }
    if (hook)
        (*hook)(point);
}

} // namespace platform
