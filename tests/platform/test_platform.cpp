#include "platform/file_lock.h"
#include "platform/platform.h"
#include "support/held_elsewhere.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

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
        test_support::HeldElsewhere other({path});
        QVERIFY(other.holding());
        QVERIFY(platform::is_locked(path));
        platform::FileLock blocked;
        QVERIFY(!blocked.lock(path, &error));
        other.release();
        QVERIFY(!platform::is_locked(path));
        QVERIFY2(blocked.lock(path, &error), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
