#include "platform/file_lock.h"
#include "platform/platform.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class TestPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void executable_path_is_this_program() {
        const QString path = platform::executable_file_path();
        QVERIFY(QFileInfo(path).isAbsolute());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("test_platform"));
    }

    void local_app_data_falls_back_to_home() {
        test_support::TempDataHome home;
        QCOMPARE(platform::local_app_data_base(), home.filePath(QStringLiteral("local")));
        qputenv("LOCALAPPDATA", "");
        QCOMPARE(platform::local_app_data_base(),
                 home.filePath(QStringLiteral("home")) + QStringLiteral("/AppData/Local"));
    }

    void tree_copy_keeps_content_and_times() {
        QTemporaryDir tmp;
        const QString source = tmp.filePath(QStringLiteral("src"));
        QVERIFY(test_support::write_file(source + QStringLiteral("/a/b/deep.txt"), "deep"));
        QVERIFY(test_support::write_file(source + QStringLiteral("/.hidden"), "h"));
        QVERIFY(QDir().mkpath(source + QStringLiteral("/empty")));
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1500000000);
        {
            QFile f(source + QStringLiteral("/a/b/deep.txt"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        QString error;
        QVERIFY2(platform::copy_tree_keep_times(source, tmp.filePath(QStringLiteral("dst")), &error),
                 qPrintable(error));
        const QFileInfo copied(tmp.filePath(QStringLiteral("dst/a/b/deep.txt")));
        QCOMPARE(copied.lastModified(), when);
        QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("dst/.hidden"))).isFile());
        QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("dst/empty"))).isDir());

        QVERIFY(!platform::copy_file_keep_times(source + QStringLiteral("/missing"),
                                                tmp.filePath(QStringLiteral("x")), &error));
        QVERIFY(!error.isEmpty());
    }
    // A file in progress is seen as held by this process and by another one, and is
    // free again once its writer lets go or ends.
    void file_lock_is_seen_while_held() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("partial_copy"));
        QVERIFY(test_support::write_file(path, "x"));
        QString error;
        QVERIFY(!platform::is_locked(path));
        {
            platform::FileLock lock;
            QVERIFY2(lock.lock(path, &error), qPrintable(error));
            QVERIFY(platform::is_locked(path));
            platform::FileLock second;
            QVERIFY(!second.lock(path, &error));
            platform::FileLock moved = std::move(lock);
            QVERIFY(moved.held() && !lock.held());
            QVERIFY(platform::is_locked(path));
        }
        QVERIFY(!platform::is_locked(path));
        platform::FileLock missing;
        QVERIFY(!missing.lock(tmp.filePath(QStringLiteral("missing")), &error));
        QVERIFY(!error.isEmpty());

        // Another process holds the lock until it ends.
        int ready[2];
        int done[2];
        QCOMPARE(::pipe(ready), 0);
        QCOMPARE(::pipe(done), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            char ignored;
            (void)!::read(done[0], &ignored, 1);
            ::_exit(0);
        }
        char ok = 0;
        QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
        QCOMPARE(ok, '1');
        QVERIFY(platform::is_locked(path));
        platform::FileLock blocked;
        QVERIFY(!blocked.lock(path, &error));
        QCOMPARE(::write(done[1], "x", 1), ssize_t(1));
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        for (int fd : {ready[0], ready[1], done[0], done[1]})
            ::close(fd);
        QVERIFY(!platform::is_locked(path));
        QVERIFY2(blocked.lock(path, &error), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
