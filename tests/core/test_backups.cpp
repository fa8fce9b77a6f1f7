/*
 * Tests the store's backups by calling create_backup, create_daily_backup and daily_backup_task on
 * the store_ that the StoreTestCase fixture gives, then checking the files left in
 * store_->backups_root. Helpers list the backup files, make empty automatic backups with a chosen
 * modification time, and count rows in a backup's bugs table. The cases cover naming, one
 * automatic backup per day, removal of leftover unfinished copies, pruning of automatic backups by
 * modification time under a retention count, and failures that must leave no file behind. Rows are
 * added with add_report before a backup where its contents are checked.
 */
#include "core/store/data_manager.h"
#include "support/test_support.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <future>

// Each private slot is one test case; a slot ending in _data supplies the rows for the slot of the
// same name without that suffix.
class TestBackups : public test_support::StoreTestCase {
    Q_OBJECT

    QString backups() const { return store_->backups_root; }

    QStringList backup_names(const QString &pattern = QStringLiteral("*.db")) const {
        // Only plain files directly in the folder are listed, sorted by name, so a result can be
        // compared with a sorted expected list and nested folders such as "old" never show up.
        return QDir(backups()).entryList({pattern}, QDir::Files, QDir::Name);
    }

    // An automatic backup file named for the given day, last modified at the given time.
    void make_auto_backup(const QString &stamp, const QDateTime &modified) {
        // The file stays empty: the store's pruning and daily check look at its name and
        // modification time, not at its contents.
        const QString path = QDir(backups()).filePath(QStringLiteral("tracker_auto_%1.db").arg(stamp));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file must be open for setFileTime to work, and this time, not the stamp in the name,
        // is what orders the files for pruning.
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    static qint64 report_count(const QString &database) {
        // A read-only connection lets the test count rows without writing to the backup it checks.
        SQLite::Database db(database.toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM bugs").getInt64();
    }

private Q_SLOTS:
    void backup_is_a_complete_copy_named_by_kind_and_time() {
        add_report("1", QStringLiteral("Open"), QStringLiteral("High"));
        const OperationResult manual = store_->create_backup();
        QVERIFY2(manual.success, qPrintable(manual.message));
        // On success the result's message holds the path of the new backup.
        const QFileInfo file(manual.message);
        QCOMPARE(QDir::toNativeSeparators(file.absolutePath()), QDir::toNativeSeparators(backups()));
        // The expected name is kind, today's date and two six-digit groups, for example
        // tracker_manual_20240105_120000_000000.db.
        QVERIFY2(QRegularExpression(QStringLiteral("^tracker_manual_%1_\\d{6}_\\d{6}\\.db$")
                                        .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))))
                     .match(file.fileName())
                     .hasMatch(),
                 qPrintable(file.fileName()));
        QCOMPARE(report_count(file.filePath()), 1);

        const OperationResult automatic = store_->create_backup(true);
        QVERIFY(automatic.success);
        QVERIFY(QFileInfo(automatic.message).fileName().startsWith(QLatin1String("tracker_auto_")));
        QVERIFY(automatic.message != manual.message);
        QCOMPARE(backup_names().size(), 2);
    }

    void daily_backup_runs_once_a_day() {
        // A manual backup does not count for the day.
        QVERIFY(store_->create_backup().success);
        // The manual backup made just above did not stop this first automatic backup of the day.
        const OperationResult first = store_->create_daily_backup();
        QVERIFY2(first.success, qPrintable(first.message));
        QVERIFY(QFileInfo::exists(first.message));
        const OperationResult second = store_->create_daily_backup();
        QCOMPARE(second.success, true);
        QCOMPARE(second.message, QStringLiteral("Automatic backup already exists for today."));
        QCOMPARE(backup_names(QStringLiteral("tracker_auto_*.db")).size(), 1);
    }

    // The task reads through a connection of its own, so it may run on another thread
    // while the store reads; it makes the day's backup once, as create_daily_backup does.
    void daily_backup_task_runs_beside_a_reading_store() {
        add_report("1", QStringLiteral("Open"), QStringLiteral("High"));
        add_report("2", QStringLiteral("Closed"), QStringLiteral("Low"));
        // daily_backup_task returns a callable, and std::launch::async runs it on another thread
        // while this thread reads through the store.
        std::future<OperationResult> running = std::async(std::launch::async, store_->daily_backup_task(2));
        QCOMPARE(store_->fetch_all().size(), 2);
        QCOMPARE(store_->get_statistics().total, 2);
        // get() waits for the task to finish and rethrows anything it threw.
        const OperationResult first = running.get();
        QVERIFY2(first.success, qPrintable(first.message));
        QVERIFY(QFileInfo(first.message).fileName().startsWith(QLatin1String("tracker_auto_")));
        QCOMPARE(report_count(first.message), 2);
        {
            SQLite::Database copy(first.message.toStdString(), SQLite::OPEN_READONLY);
            // integrity_check returns the single row "ok" for a sound database. The block closes
            // this connection before the folder is listed.
            QCOMPARE(copy.execAndGet("PRAGMA integrity_check").getString(), std::string("ok"));
        }
        const OperationResult second = store_->daily_backup_task(2)();
        QVERIFY(second.success);
        QCOMPARE(second.message, QStringLiteral("Automatic backup already exists for today."));
        // Called directly, create_daily_backup gives the same message as the task did, so both
        // share one check for the day.
        QCOMPARE(store_->create_daily_backup(2).message, second.message);
        QCOMPARE(backup_names(), QStringList{QFileInfo(first.message).fileName()});
    }

    void daily_backup_ignores_other_days_and_names() {
        QVERIFY(QDir().mkpath(backups()));
        const QDateTime now = QDateTime::currentDateTime();
        // The stamp is from 2020 even though the file was modified now. A new backup is still
        // made, so the day is taken from the name and not from the time.
        make_auto_backup(QStringLiteral("20200101_000000_000000"), now);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        // Not directly in the folder, or not ending in ".db": no backup of the day.
        QVERIFY(QDir().mkpath(QDir(backups()).filePath(QStringLiteral("old"))));
        QFile nested(QDir(backups()).filePath(QStringLiteral("old/tracker_auto_%1_1.db").arg(today)));
        QVERIFY(nested.open(QIODevice::WriteOnly));
        QFile other(QDir(backups()).filePath(QStringLiteral("tracker_auto_%1_1.db.bak").arg(today)));
        QVERIFY(other.open(QIODevice::WriteOnly));

        const OperationResult result = store_->create_daily_backup();
        QVERIFY(result.success);
        QVERIFY(QFileInfo::exists(result.message));
    }

    void unfinished_backups_never_count_data() {
        QTest::addColumn<QStringList>("leftovers"); // what an ended backup left
        QTest::addColumn<bool>("automatic");        // the next backup: automatic or daily
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        // Leftovers of an interrupted copy are named with an unfinished_backup_ prefix, and a
        // -journal file sits beside the copy.
        const QStringList unfinished{
            QStringLiteral("unfinished_backup_auto_%1_120000_000000.db").arg(today),
            QStringLiteral("unfinished_backup_auto_%1_120000_000000.db-journal").arg(today)};
        QTest::newRow("unfinished copy, daily") << unfinished << false;
        QTest::newRow("unfinished copy, pruning") << unfinished << true;
    }
    void unfinished_backups_never_count() {
        QFETCH(QStringList, leftovers);
        QFETCH(bool, automatic);
        add_report("1", QStringLiteral("Open"), QStringLiteral("High"));
        QVERIFY(QDir().mkpath(backups()));
        for (const QString &name : leftovers)
            QVERIFY(test_support::write_file(QDir(backups()).filePath(name), "cut short"));

        const OperationResult result =
            automatic ? store_->create_backup(true, 2) : store_->create_daily_backup(2);
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(QFileInfo::exists(result.message));
        // Only the new backup is left, and it is complete.
        const QStringList left = QDir(backups()).entryList({QStringLiteral("*.db*")}, QDir::Files);
        QCOMPARE(left, QStringList{QFileInfo(result.message).fileName()});
        QCOMPARE(report_count(result.message), 1);
    }

    void pruning_keeps_the_newest_by_modification_time_data() {
        QTest::addColumn<int>("retention");
        QTest::addColumn<int>("minutes_ahead"); // clock of the old backups against now
        QTest::addColumn<QStringList>("kept");  // old backups kept besides the new one
        const QStringList all{"20240101", "20240102", "20240103", "20240104", "20240105"};
        // The new backup is always kept, and so is the manual file. With retention 5 the new one
        // counts toward the limit, leaving four old files, and with 3 only 20240101 and 20240102
        // remain because they are the newest by time. Zero or negative keeps no old file.
        QTest::newRow("retention above count") << 20 << -60 << all;
        QTest::newRow("retention equals count") << 5 << -60 << all.mid(0, 4);
        QTest::newRow("retention three") << 3 << -60 << all.mid(0, 2);
        QTest::newRow("retention zero") << 0 << -60 << QStringList();
        QTest::newRow("negative retention") << -5 << -60 << QStringList();
        // Backups touched after the clock's reading are kept, whatever the count.
        QTest::newRow("clock set back") << 3 << 600 << all;
        QTest::newRow("clock set back, retention one") << 1 << 600 << all;
    }

    void pruning_keeps_the_newest_by_modification_time() {
        QFETCH(int, retention);
        QFETCH(int, minutes_ahead);
        QFETCH(QStringList, kept);
        QVERIFY(QDir().mkpath(backups()));
        // Older names were touched later: the order comes from the times, not the names.
        const QDateTime base = QDateTime::currentDateTime().addSecs(minutes_ahead * 60);
        const QStringList days{"20240101", "20240102", "20240103", "20240104", "20240105"};
        for (int i = 0; i < days.size(); ++i)
            make_auto_backup(days[i] + QStringLiteral("_120000_000000"), base.addSecs(-60 * i));
        QFile manual(QDir(backups()).filePath(QStringLiteral("tracker_manual_20200101_000000_000000.db")));
        QVERIFY(manual.open(QIODevice::WriteOnly));

        const OperationResult result = store_->create_backup(true, retention);
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(QFileInfo::exists(result.message));

        QStringList expected{QStringLiteral("tracker_manual_20200101_000000_000000.db"),
                             QFileInfo(result.message).fileName()};
        for (const QString &day : kept)
            expected << QStringLiteral("tracker_auto_%1_120000_000000.db").arg(day);
        expected.sort();
        QCOMPARE(backup_names(), expected);
    }

    void twenty_kept_with_retention_twenty() {
        QVERIFY(QDir().mkpath(backups()));
        // With one second between files, 20240101 is the oldest. The new backup plus the 19 newest
        // files make 20, so only 20240101 is removed.
        const QDateTime old = QDateTime::currentDateTime().addDays(-30);
        for (int i = 0; i < 20; ++i)
            make_auto_backup(QStringLiteral("202401%1_000000_000000").arg(i + 1, 2, 10, QLatin1Char('0')),
                             old.addSecs(i));
        QVERIFY(store_->create_backup(true, 20).success);
        const QStringList names = backup_names();
        QCOMPARE(names.size(), 20);
        QVERIFY(!names.contains(QStringLiteral("tracker_auto_20240101_000000_000000.db")));
        QVERIFY(names.contains(QStringLiteral("tracker_auto_20240102_000000_000000.db")));
    }

    void manual_backup_never_prunes() {
        QVERIFY(QDir().mkpath(backups()));
        for (int i = 0; i < 3; ++i)
            make_auto_backup(QStringLiteral("2024010%1_000000_000000").arg(i + 1),
                             QDateTime::currentDateTime());
        // With automatic false, a retention of 0 removes nothing: three old files plus the new one
        // make four.
        QVERIFY(store_->create_backup(false, 0).success);
        QCOMPARE(backup_names().size(), 4);
    }

    void failed_copy_leaves_no_file() {
        // Each copy below waits for the lock before it fails; a short wait keeps it quick.
        const test_support::ShortBusyTimeout short_wait;
        open_store();
        add_report("1", QStringLiteral("Open"), QStringLiteral("High"));
        QVERIFY(QDir().mkpath(backups()));
        {
            // Another connection holds the database exclusively: the copy cannot read it.
            SQLite::Database other(store_->database_path.toStdString(), SQLite::OPEN_READWRITE);
            // The exclusive transaction and its update hold the write lock until ROLLBACK, so the
            // store cannot read the database.
            other.exec("BEGIN EXCLUSIVE");
            other.exec("UPDATE bugs SET status = 'Closed'");

            const OperationResult failed = store_->create_daily_backup();
            QVERIFY(!failed.success);
            QVERIFY(!failed.message.isEmpty());
            // No file matching *.db is left, not even a partial one, and the same holds after each
            // call below.
            QVERIFY2(backup_names().isEmpty(), qPrintable(backup_names().join(QLatin1Char(' '))));
            const OperationResult failed_task = store_->daily_backup_task()();
            QVERIFY(!failed_task.success);
            QVERIFY(!failed_task.message.isEmpty());
            QVERIFY(backup_names().isEmpty());
            QVERIFY(!store_->create_backup().success);
            QVERIFY(backup_names().isEmpty());
            // The rollback drops the update and frees the lock before the retry, which then finds
            // one row.
            other.exec("ROLLBACK");
        }
        // With no broken file standing in for it, the day's backup is made next time.
        const OperationResult retried = store_->create_daily_backup();
        QVERIFY2(retried.success, qPrintable(retried.message));
        QCOMPARE(report_count(retried.message), 1);
    }

    void backup_folder_that_cannot_be_made_fails() {
        // A plain file takes the path of the backups folder, so no folder can be made there.
        QFile blocker(backups());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        for (const OperationResult &result : {store_->create_backup(), store_->create_daily_backup()}) {
            QVERIFY(!result.success);
            QVERIFY(!result.message.isEmpty());
        }
        // The failed calls left the blocking file in place and did not replace it.
        QVERIFY(QFileInfo(backups()).isFile());
    }
};

// QTEST_GUILESS_MAIN makes a main() without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBackups)
#include "test_backups.moc"
