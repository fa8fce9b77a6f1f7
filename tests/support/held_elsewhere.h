#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

namespace test_support {

// Another running process holding the lock a writer of this program holds on a file in
// progress (as platform::FileLock takes it: one byte far past the end, exclusive, on a
// descriptor open for writing), on each of paths, until the object is destroyed or
// release() is called.
class HeldElsewhere {
public:
    explicit HeldElsewhere(const QStringList &paths) {
        QList<QByteArray> names;
        for (const QString &path : paths)
            names << QFile::encodeName(path);
        if (::pipe(ready_) != 0 || ::pipe(done_) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            // Only calls that are safe after fork: each lock stays until the process ends.
            char ok = '1';
            for (const QByteArray &name : names) {
                const int fd = ::open(name.constData(), O_RDWR);
#ifdef F_OFD_SETLK
                struct flock range {};
                range.l_type = F_WRLCK;
                range.l_whence = SEEK_SET;
                range.l_start = std::numeric_limits<off_t>::max() - 15;
                range.l_len = 1;
                if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &range) != 0)
                    ok = '0';
#else
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                    ok = '0';
#endif
            }
            (void)!::write(ready_[1], &ok, 1);
            char ignored;
            (void)!::read(done_[0], &ignored, 1);
            ::_exit(0);
        }
        char ok = '0';
        holding_ = child_ > 0 && ::read(ready_[0], &ok, 1) == 1 && ok == '1';
    }
    ~HeldElsewhere() {
        release();
    }
    HeldElsewhere(const HeldElsewhere &) = delete;
    HeldElsewhere &operator=(const HeldElsewhere &) = delete;

    // Whether the other process took every lock.
    bool holding() const {
        return holding_;
    }

    // Ends the other process, and with it its locks.
    void release() {
        if (child_ > 0) {
            (void)!::write(done_[1], "x", 1);
            int status = 0;
            ::waitpid(child_, &status, 0);
            child_ = -1;
        }
        for (int *pipe : {ready_, done_}) {
            for (int i = 0; i < 2; ++i) {
                if (pipe[i] >= 0)
                    ::close(pipe[i]);
                pipe[i] = -1;
            }
        }
        holding_ = false;
    }

private:
    int ready_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    pid_t child_ = -1;
    bool holding_ = false;
};

} // namespace test_support
