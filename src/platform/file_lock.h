#pragma once

#include <QString>

// A lock that the writer of a file holds from the file's creation until the file is
// finished, so that a clean-up in another running copy of the program (or in this one)
// leaves a file in progress alone. Only this program's writers and clean-ups look at
// it; it stops nobody else from reading or writing the file.
namespace platform {

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;

    // Takes the lock on the existing file at path without waiting. False with the
    // reason in *error when the file cannot be opened, another holder has the lock, or
    // the path no longer names the file that was locked (removed or replaced meanwhile).
    bool lock(const QString &path, QString *error);
    // Gives the lock up; also done on destruction. The file stays as it is.
    void release();
    bool held() const;

private:
    QString path_;
#ifdef Q_OS_WIN
    void *handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// Whether some holder, in this process or another, has the lock on the file at path
// now. A file that cannot be opened is reported as not held.
bool is_locked(const QString &path);

} // namespace platform
