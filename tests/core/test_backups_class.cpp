#include "core/store/backups.h"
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

#include <memory>
#include <optional>

namespace {

const QString kAlreadyDone = QStringLiteral("Automatic backup already exists for today.");

QString day(int days_ago = 0) {
    return QDate::currentDate().addDays(-days_ago).toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

// Backups on its own: a small database of two reports as the source, and a backups
// folder that does not exist yet, both in a fresh temporary folder.
class TestBackupsClass : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<SQLite::Database> source_;
    QString root_;

    QString source_path() const { return tmp_->filePath(QStringLiteral("source.db")); }

    // Creates name under the backups folder, with its folders, last modified at modified.
    void make_file(const QString &name, const QDateTime &modified = QDateTime()) {
        const QString path = QDir(root_).filePath(name);
        QVERIFY(test_support::write_file(path, "not a backup"));
        if (modified.isValid()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    // The files directly in the backups folder, by name.
    QStringList names() const { return QDir(root_).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    static qint64 report_count(const QString &database) {
        SQLite::Database db(database.toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM bugs").getInt64();
    }

private Q_SLOTS:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        root_ = tmp_->filePath(QStringLiteral("data/backups"));
        source_ = std::make_unique<SQLite::Database>(source_path().toStdString(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        source_->exec("CREATE TABLE bugs (id TEXT PRIMARY KEY, status TEXT)");
        source_->exec("INSERT INTO bugs VALUES ('1', 'Open'), ('2', 'Closed')");
    }

    void cleanup() {
        source_.reset();
        tmp_.reset();
    }

    // Copies in quick succession each get a name of their own, made complete, and a copy
    // prunes nothing, whatever its kind.
    void copies_in_a_row_keep_their_own_names_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("folder_exists");
        QTest::newRow("pre-upgrade, folder made with its parents") << QStringLiteral("pre_upgrade") << false;
        QTest::newRow("automatic, beside older ones") << QStringLiteral("auto") << true;
    }
    void copies_in_a_row_keep_their_own_names() {
        QFETCH(QString, kind);
        QFETCH(bool, folder_exists);
        if (folder_exists) {
            for (const QString &old : {QStringLiteral("20240101"), QStringLiteral("20240102")})
                make_file(QStringLiteral("tracker_auto_%1_000000_000000.db").arg(old),
                          QDateTime::currentDateTime().addDays(-30));
        }
        QStringList expected = names();

        const Backups backups(root_);
        const QRegularExpression name(QStringLiteral("^tracker_%1_%2_\\d{6}_\\d{6}\\.db$").arg(kind, day()));
        for (int i = 0; i < 3; ++i) {
            QString destination;
            const QString error = backups.write_copy(source_->getHandle(), kind, destination);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const QFileInfo made(destination);
            QCOMPARE(made.path(), root_);
            QVERIFY2(name.match(made.fileName()).hasMatch(), qPrintable(made.fileName()));
            QCOMPARE(report_count(destination), 2);
            expected << made.fileName();
        }
        // Three new names, the older backups, and no unfinished copy.
        expected.sort();
        QCOMPARE(names(), expected);
    }

    // Pruning takes only automatic backups directly in the folder: other files stay, even
    // when they are older than every backup pruned.
    void pruning_leaves_other_files_alone_data() {
        QTest::addColumn<QString>("other");
        QTest::newRow("pre-upgrade backup")
            << QStringLiteral("tracker_pre_upgrade_20200101_000000_000000.db");
        QTest::newRow("unrelated file") << QStringLiteral("notes.txt");
        QTest::newRow("another ending") << QStringLiteral("tracker_auto_20200101_000000_000000.db.bak");
        QTest::newRow("no separator") << QStringLiteral("tracker_auto.db");
        QTest::newRow("in a subfolder") << QStringLiteral("old/tracker_auto_20200101_000000_000000.db");
#ifndef Q_OS_WIN
        // Names compare as the file system compares them.
        QTest::newRow("other case") << QStringLiteral("TRACKER_AUTO_20200101_000000_000000.db");
#endif
    }
    void pruning_leaves_other_files_alone() {
        QFETCH(QString, other);
        const QDateTime now = QDateTime::currentDateTime();
        make_file(other, now.addDays(-30));
        make_file(QStringLiteral("tracker_auto_20240101_000000_000000.db"), now.addDays(-2));
        make_file(QStringLiteral("tracker_auto_20240102_000000_000000.db"), now.addDays(-1));

        const OperationResult result = Backups(root_).create(source_->getHandle(), true, 1);
        QVERIFY2(result.success, qPrintable(result.message));

        QStringList expected{QFileInfo(result.message).fileName()};
        if (!other.contains(QLatin1Char('/')))
            expected << other;
        expected.sort();
        QCOMPARE(names(), expected);
        QVERIFY(QFileInfo::exists(QDir(root_).filePath(other)));
    }

    // Only a finished automatic backup made today makes the day's one; cut-short copies
    // are cleared whenever the day is checked, due or not. Once made, it is not made again.
    void daily_backup_is_made_once_a_day_data() {
        QTest::addColumn<QStringList>("present"); // files in the folder; none: no folder
        QTest::addColumn<bool>("due");
        QTest::addColumn<QStringList>("kept"); // what the check leaves
        const QString todays = QStringLiteral("tracker_auto_%1_080000_000000.db").arg(day());
        const QString unfinished = QStringLiteral("unfinished_backup_auto_%1_090000_000000.db").arg(day());
        const QString pre_upgrade = QStringLiteral("tracker_pre_upgrade_%1_080000_000000.db").arg(day());
        const QString yesterdays = QStringLiteral("tracker_auto_%1_235959_999999.db").arg(day(1));
        QTest::newRow("no folder yet") << QStringList() << true << QStringList();
        QTest::newRow("today's backup") << QStringList{todays} << false << QStringList{todays};
        QTest::newRow("today's backup and an unfinished copy")
            << QStringList{todays, unfinished} << false << QStringList{todays};
        QTest::newRow("only an unfinished copy") << QStringList{unfinished} << true << QStringList();
        QTest::newRow("today's pre-upgrade copy")
            << QStringList{pre_upgrade} << true << QStringList{pre_upgrade};
        QTest::newRow("yesterday's backup") << QStringList{yesterdays} << true << QStringList{yesterdays};
    }
    void daily_backup_is_made_once_a_day() {
        QFETCH(QStringList, present);
        QFETCH(bool, due);
        QFETCH(QStringList, kept);
        for (const QString &name : std::as_const(present))
            make_file(name);

        const Backups backups(root_);
        const std::optional<OperationResult> done = backups.daily_done();
        QCOMPARE(!done, due);
        if (done) {
            QVERIFY(done->success);
            QCOMPARE(done->message, kAlreadyDone);
        }
        QVERIFY(QFileInfo(root_).isDir());
        QCOMPARE(names(), kept);

        const auto task = backups.daily_task(source_path(), 7, 0);
        const OperationResult first = task();
        QVERIFY(first.success);
        if (due) {
            QVERIFY(QFileInfo(first.message).fileName().startsWith(QStringLiteral("tracker_auto_") + day()));
            QCOMPARE(report_count(first.message), 2);
            kept << QFileInfo(first.message).fileName();
            kept.sort();
        } else {
            QCOMPARE(first.message, kAlreadyDone);
        }
        const OperationResult again = task();
        QVERIFY(again.success);
        QCOMPARE(again.message, kAlreadyDone);
        QCOMPARE(names(), kept);
    }

    // A backup that cannot be made says what could not be done to which file, and leaves
    // no part of a copy behind.
    void failure_names_the_file_and_leaves_no_copy_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("daily"); // the day's task, else a manual backup
        for (const char *situation :
             {"file in place of the folder", "data file locked", "disk full", "folder not writable"}) {
            QTest::addRow("%s, manual", situation) << QString::fromLatin1(situation) << false;
            QTest::addRow("%s, daily", situation) << QString::fromLatin1(situation) << true;
        }
        QTest::newRow("data file missing, daily") << QStringLiteral("data file missing") << true;
    }
    void failure_names_the_file_and_leaves_no_copy() {
        QFETCH(QString, situation);
        QFETCH(bool, daily);
        QString database = source_path();
        QStringList named{root_};
        std::optional<SQLite::Database> locker;
        std::unique_ptr<test_support::SmallDisk> disk;
        if (situation == u"file in place of the folder") {
            QVERIFY(test_support::write_file(root_, "in the way"));
        } else if (situation == u"data file locked") {
            locker.emplace(database.toStdString(), SQLite::OPEN_READWRITE);
            locker->exec("BEGIN EXCLUSIVE");
            locker->exec("UPDATE bugs SET status = 'Closed'");
            named << database;
        } else if (situation == u"disk full") {
            disk = std::make_unique<test_support::SmallDisk>(root_, 64 * 1024);
            if (!disk->isValid())
                QSKIP("A small disk cannot be mounted here.");
            disk->fill();
        } else if (situation == u"folder not writable") {
            QVERIFY(QDir().mkpath(root_));
            QVERIFY(QFile::setPermissions(root_, QFile::ReadOwner | QFile::ExeOwner));
            if (test_support::write_file(QDir(root_).filePath(QStringLiteral("probe")), "probe")) {
                QFile::remove(QDir(root_).filePath(QStringLiteral("probe")));
                QFile::setPermissions(root_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("The folder can be written all the same here (as root).");
            }
        } else {
            database = tmp_->filePath(QStringLiteral("missing.db"));
            named = QStringList{database};
        }

        const Backups backups(root_);
        const OperationResult result =
            daily ? backups.daily_task(database, 7, 0)() : backups.create(source_->getHandle(), false, 7);
        if (situation == u"folder not writable")
            QFile::setPermissions(root_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(QStringLiteral("Could not ")), qPrintable(result.message));
        for (const QString &path : std::as_const(named))
            QVERIFY2(result.message.contains(QDir::toNativeSeparators(path)), qPrintable(result.message));
        if (QFileInfo(root_).isDir()) {
            QStringList left = names();
            left.removeOne(QStringLiteral("filler"));
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        }
    }
};

QTEST_GUILESS_MAIN(TestBackupsClass)
#include "test_backups_class.moc"
