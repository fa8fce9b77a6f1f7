#pragma once

#include <QString>

#include <functional>

class QDateTime;

// A lock that the writer of a file holds from the file's creation until the file is
// finished, so that a clean-up in another running copy of the program (or in this one)
// leaves a file in progress alone. Only this program's writers and clean-ups look at
// it; it stops nobody else from reading or writing the file.
namespace platform {

class FileLock {
public:
    // What lock() found.
    enum class Result {
        // The lock is held.
        taken,
        // Another holder, in this process or another, has the lock.
        busy,
        // The path names no file, or no longer the file that was opened (removed or
        // replaced meanwhile).
        gone,
        // The file system grants no such lock here, so nobody can tell whether the file is
        // in progress. A writer goes on without the lock, still held against this process's
        // own clean-ups; a clean-up leaves the file alone unless it is certainly abandoned
        // (see lock_abandoned).
        unavailable,
    };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;

    // Takes the lock on the existing file at path without waiting; anything but taken
    // comes with the reason in *error. On a file that may only be read the lock is
    // shared, which still meets a writer's exclusive one.
    Result lock(const QString &path, QString *error);
    // A claim only one holder may have: an exclusive lock on the file opened for writing
    // where the user may, and for reading otherwise, so that it holds whatever the file's
    // owner or mode, and meets only other claims (not lock()'s). Only a regular file is
    // claimed: a link, a folder or any other entry by that name gives unavailable, as does
    // a file system that grants no such lock.
    Result lock_claim(const QString &path, QString *error);
    // For a clean-up of a file a writer of this program may have left: lock(), and whether
    // the file is certainly abandoned, so that it may be removed or settled while this
    // object holds it. It is when the lock is taken. Where the file system grants none,
    // only when each of the file's times lies more than a day before now and none ahead
    // of it: a writer at work writes to its file, and a file dated ahead of the clock
    // tells nothing of its age.
    bool lock_abandoned(const QString &path, const QDateTime &now);
    // Gives the lock up; also done on destruction. The file stays as it is.
    void release();
    // Whether this object holds the file: taken, or unavailable and held against this
    // process's own clean-ups only.
    bool held() const;

private:
    // How take() locks the file.
    enum class Form { writer, claim };
    Result take(const QString &path, QString *error, Form form);

    QString path_;
#ifdef Q_OS_WIN
    void *handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// For tests: answers in the system's place each lock this module takes, given whether
// the file was opened for writing and whether the lock is exclusive (a claim is). A
// non-zero answer is taken as the system's refusal with that error code (as a network
// file system that grants an exclusive lock only on a file open for writing refuses it
// with EBADF); zero lets the system answer. An empty function leaves every answer to
// the system. Set it only while no lock is being taken.
using LockRefusal = std::function<int(bool writable, bool exclusive)>;
void set_lock_refusal(LockRefusal refusal);

} // namespace platform
