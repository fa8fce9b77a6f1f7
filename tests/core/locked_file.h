#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// Makes one file impossible to delete for the life of the object: the immutable flag
// when the tests run as root (who may delete anything else), otherwise a read-only
// parent folder. locked() is false when neither works here.
class LockedFile {
public:
    explicit LockedFile(const QString &path) : path_(path), folder_(QFileInfo(path).absolutePath()) {
#ifdef Q_OS_LINUX
        if (geteuid() == 0) {
            immutable_ = set_immutable(true);
            locked_ = immutable_;
            return;
        }
#endif
        folder_permissions_ = QFile::permissions(folder_);
        locked_ = QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ~LockedFile() {
        if (immutable_)
            set_immutable(false);
        else if (locked_)
            QFile::setPermissions(folder_, folder_permissions_);
    }
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    bool locked() const {
        return locked_;
    }

private:
    bool set_immutable([[maybe_unused]] bool on) {
#ifdef Q_OS_LINUX
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
#else
        return false;
#endif
    }

    QString path_;
    QString folder_;
    QFileDevice::Permissions folder_permissions_;
    bool immutable_ = false;
    bool locked_ = false;
};
