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

#include <cerrno>
#include <optional>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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
    // A file in progress is held against this process and another one, and is free
    // again once its writer lets go or ends.
    void file_lock_is_seen_while_held() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("partial_copy"));
        QVERIFY(test_support::write_file(path, "x"));
        QString error;
        {
            platform::FileLock lock;
            QCOMPARE(lock.lock(path, &error), platform::FileLock::Result::taken);
            platform::FileLock second;
            QCOMPARE(second.lock(path, &error), platform::FileLock::Result::busy);
            platform::FileLock moved = std::move(lock);
            QVERIFY(moved.held() && !lock.held());
            QCOMPARE(second.lock(path, &error), platform::FileLock::Result::busy);
        }
        platform::FileLock missing;
        QCOMPARE(missing.lock(tmp.filePath(QStringLiteral("missing")), &error),
                 platform::FileLock::Result::gone);
        QVERIFY(!error.isEmpty());

        // Another process holds the lock until it ends.
        test_support::HeldElsewhere other({path});
        QVERIFY(other.holding());
        platform::FileLock blocked;
        QCOMPARE(blocked.lock(path, &error), platform::FileLock::Result::busy);
        other.release();
        QCOMPARE(blocked.lock(path, &error), platform::FileLock::Result::taken);
    }

    // Where the file system grants an exclusive lock only on a file open for writing (as
    // network file systems do, refusing it with EBADF), the lock and the claim are still
    // taken. Where it grants none, they are unavailable: nobody can tell then whether the
    // file is in progress, but the holder still keeps this process's own clean-ups away
    // from it.
    void file_lock_where_the_file_system_refuses_locks_data() {
        QTest::addColumn<bool>("claim");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<platform::FileLock::Result>("result");
        for (const bool claim : {false, true}) {
            const char *form = claim ? "claim" : "lock";
            QTest::addRow("%s, exclusive on read-only", form)
                << claim << "exclusive on read-only" << platform::FileLock::Result::taken;
            QTest::addRow("%s, every lock", form)
                << claim << "every lock" << platform::FileLock::Result::unavailable;
        }
    }
    void file_lock_where_the_file_system_refuses_locks() {
        QFETCH(bool, claim);
        QFETCH(QString, refused);
        QFETCH(platform::FileLock::Result, result);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("partial_copy"));
        QVERIFY(test_support::write_file(path, "x"));
        if (refused == u"every lock")
            platform::set_lock_refusal([](bool, bool) { return ENOLCK; });
        else
            platform::set_lock_refusal(
                [](bool writable, bool exclusive) { return exclusive && !writable ? EBADF : 0; });
        const auto take = [&](platform::FileLock &lock) {
            QString error;
            return claim ? lock.lock_claim(path, &error) : lock.lock(path, &error);
        };
        platform::FileLock lock;
        QCOMPARE(take(lock), result);
        QVERIFY(lock.held());
        platform::FileLock second;
        QCOMPARE(take(second), platform::FileLock::Result::busy);
        lock.release();
        QVERIFY(!lock.held());
        QCOMPARE(take(second), result);
        platform::set_lock_refusal(nullptr);
    }

    // A claim only one holder may have needs only the right to read its file (it is taken
    // on the file open for writing where it may be), and is had only on a regular file: a
    // link, a folder or a named pipe by its name gives none (and opening the pipe never
    // waits).
    void claim_on_odd_entries_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<platform::FileLock::Result>("result");
        QTest::newRow("a file") << "file" << platform::FileLock::Result::taken;
        QTest::newRow("a read-only file") << "read-only" << platform::FileLock::Result::taken;
        QTest::newRow("nothing") << "missing" << platform::FileLock::Result::gone;
        QTest::newRow("a folder") << "folder" << platform::FileLock::Result::unavailable;
        QTest::newRow("a link to a file") << "link" << platform::FileLock::Result::unavailable;
        QTest::newRow("a dangling link") << "dangling link" << platform::FileLock::Result::unavailable;
        QTest::newRow("a named pipe") << "pipe" << platform::FileLock::Result::unavailable;
    }
    void claim_on_odd_entries() {
        QFETCH(QString, entry);
        QFETCH(platform::FileLock::Result, result);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("claim"));
        const QString target = tmp.filePath(QStringLiteral("target"));
        if (entry == u"file" || entry == u"read-only") {
            QVERIFY(test_support::write_file(path, ""));
            if (entry == u"read-only")
                QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        } else if (entry == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (entry == u"link" || entry == u"dangling link") {
            if (entry == u"link")
                QVERIFY(test_support::write_file(target, ""));
            QVERIFY(QFile::link(target, path));
        } else if (entry == u"pipe") {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#else
            QSKIP("no named pipes here");
#endif
        }
        platform::FileLock claim;
        QString error;
        QCOMPARE(claim.lock_claim(path, &error), result);
        if (result == platform::FileLock::Result::taken) {
            platform::FileLock second;
            QCOMPARE(second.lock_claim(path, &error), platform::FileLock::Result::busy);
            // Where the file system grants no lock, the claim is not had.
            claim.release();
            platform::set_lock_refusal([](bool, bool) { return ENOLCK; });
            QCOMPARE(second.lock_claim(path, &error), platform::FileLock::Result::unavailable);
            platform::set_lock_refusal(nullptr);
        }
    }

    // A clean-up removes a file a writer may have left only when it is certainly
    // abandoned: its lock taken, or, where the file system grants no lock, every time of
    // the file more than a day before the clean-up's now and none ahead of it. The file
    // was written just now here; its modification time and now are moved instead.
    void file_is_abandoned_only_when_certainly_left_data() {
        QTest::addColumn<QString>("lock");      // free, held elsewhere, or refused by the file system
        QTest::addColumn<int>("modified_days"); // against the present
        QTest::addColumn<int>("now_hours");     // the clean-up's now, against the present
        QTest::addColumn<bool>("abandoned");
        QTest::newRow("lock taken, written just now") << "free" << 0 << 0 << true;
        QTest::newRow("held elsewhere, written long ago") << "held elsewhere" << -30 << 72 << false;
        QTest::newRow("no lock, written three days before now") << "refused" << 0 << 72 << true;
        QTest::newRow("no lock, written an hour before now") << "refused" << 0 << 1 << false;
        QTest::newRow("no lock, dated back by its writer") << "refused" << -30 << 1 << false;
        QTest::newRow("no lock, dated ahead of now") << "refused" << 5 << 72 << false;
    }
    void file_is_abandoned_only_when_certainly_left() {
        QFETCH(QString, lock);
        QFETCH(int, modified_days);
        QFETCH(int, now_hours);
        QFETCH(bool, abandoned);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("unfinished_backup"));
        QVERIFY(test_support::write_file(path, "left"));
        const QDateTime present = QDateTime::currentDateTime();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(present.addDays(modified_days), QFileDevice::FileModificationTime));
        }
        test_support::HeldElsewhere writer(lock == u"held elsewhere" ? QStringList{path} : QStringList());
        QVERIFY(lock != u"held elsewhere" || writer.holding());
        if (lock == u"refused")
            platform::set_lock_refusal([](bool, bool) { return ENOLCK; });
        platform::FileLock clean_up;
        const bool found = clean_up.lock_abandoned(path, present.addSecs(now_hours * 3600));
        platform::set_lock_refusal(nullptr);
        QCOMPARE(found, abandoned);
        QCOMPARE(clean_up.held(), abandoned);
    }

    // A clean-up thread of this process that asks for a file while its writer is still
    // taking the lock finds it held, without opening the file itself: closing a
    // descriptor of it would end the locks SQLite holds on the file it writes.
    void file_is_held_while_its_lock_is_being_taken() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("unfinished_backup"));
        QVERIFY(test_support::write_file(path, "x"));
        std::optional<platform::FileLock::Result> seen;
        platform::set_lock_refusal([&](bool, bool) {
            if (!seen) {
                seen = platform::FileLock::Result::taken;
                std::thread([&] {
                    platform::FileLock clean_up;
                    QString error;
                    seen = clean_up.lock(path, &error);
                }).join();
            }
            return 0;
        });
        platform::FileLock lock;
        QString error;
        lock.lock(path, &error);
        platform::set_lock_refusal(nullptr);
        QVERIFY2(lock.held(), qPrintable(error));
        QCOMPARE(seen, std::optional<platform::FileLock::Result>(platform::FileLock::Result::busy));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
