#include "core/store/data_manager.h"
#include "platform/file_lock.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// Another program's hold on the database file, played by a connection on a thread of its
// own: "IMMEDIATE" lets others read but not write, "EXCLUSIVE" lets no one else in. The
// lock is held once the constructor returns, and let go after hold_ms, or when the
// object goes when hold_ms is negative. With a write, that write is made under the lock
// and committed as the lock goes; without, nothing is written.
class LockHolder {
public:
    LockHolder(const QString &path, const QString &kind, int hold_ms = -1, const QString &write = QString()) {
        std::promise<void> taken;
        std::future<void> held = taken.get_future();
        thread_ = std::thread([this, file = path.toStdString(), begin = "BEGIN " + kind.toStdString(),
                               hold_ms, write = write.toStdString(), taken = std::move(taken)]() mutable {
            try {
                SQLite::Database other(file, SQLite::OPEN_READWRITE);
                // A connection waiting for this lock takes a shared lock for a moment each
                // time it tries again: the commit waits that out instead of failing (and
                // losing the write) when the two meet.
                other.setBusyTimeout(60000);
                other.exec(begin);
                if (!write.empty())
                    other.exec(write);
                taken.set_value();
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    if (hold_ms < 0)
                        released_.wait(lock, [this] { return release_; });
                    else
                        released_.wait_for(lock, std::chrono::milliseconds(hold_ms),
                                           [this] { return release_; });
                }
                other.exec(write.empty() ? "ROLLBACK" : "COMMIT");
            } catch (...) {
                try {
                    taken.set_exception(std::current_exception());
                } catch (const std::future_error &) {
                    // the lock was taken already; the test sees the rest
                }
            }
        });
        held.get();
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        released_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

struct Outcome {
    bool success = false;
    QString message;
};

// SQLite's own wording, which no failure the store reports should end in.
const QStringList kSqliteWording = {
    QStringLiteral("database is locked"),      QStringLiteral("database or disk is full"),
    QStringLiteral("disk I/O error"),          QStringLiteral("database disk image is malformed"),
    QStringLiteral("unable to open database"), QStringLiteral("attempt to write a readonly database"),
};

constexpr int kReports = 20;
// Values large enough to need new pages of the database file.
const QString kLongText = QString(30000, u'x');

} // namespace

class TestStoreFailures : public test_support::StoreTestCase {
    Q_OBJECT

    // kReports resolved reports, BUG-1 .. BUG-20, and a CSV file of new ones.
    void prepare() {
        store_->conn->exec("PRAGMA synchronous = OFF"); // durability is not under test
        for (int i = 1; i <= kReports; ++i) {
            BugReport report;
            report.id = QStringLiteral("BUG-%1").arg(i);
            report.type = QStringLiteral("UI");
            report.priority = QStringLiteral("Normal");
            report.description = QStringLiteral("Report %1").arg(i);
            report.status = QStringLiteral("Resolved");
            const OperationResult result = store_->add_bug(report);
            QVERIFY2(result.success, qPrintable(result.message));
        }
        QString csv = QStringLiteral("ID;Date;Time;Type;Priority;Description;Where\r\n");
        for (int i = 1; i <= kReports; ++i)
            csv += QStringLiteral("CSV-%1;2024-05-01;10:00;UI;Normal;%2 %1;Menu\r\n").arg(i).arg(kLongText);
        QVERIFY(test_support::write_file(csv_path(), csv.toUtf8()));
    }

    QString csv_path() const { return tmp_->filePath(QStringLiteral("import.csv")); }
    // A file to attach, outside the data folder.
    QString source_path() const { return tmp_->filePath(QStringLiteral("screenshot.png")); }

    // What an operation needs beyond prepare(): a file to attach, or one attached to BUG-1.
    void prepare_for(const QString &operation) {
        QVERIFY(test_support::write_file(source_path(), "picture"));
        if (operation == u"remove_attachment") {
            const OperationResult attached = store_->add_attachment(QStringLiteral("BUG-1"), source_path());
            QVERIFY2(attached.success, qPrintable(attached.message));
        }
    }

    // Runs one of the store's operations as named in the test rows; a thrown error is a
    // failure with the error's text.
    Outcome run(const QString &operation) {
        auto outcome = [](const OperationResult &result) {
            return Outcome{result.success, result.message};
        };
        try {
            if (operation == u"add_bug") {
                BugReport report;
                report.id = QStringLiteral("NEW-1");
                report.description = kLongText;
                return outcome(store_->add_bug(report));
            }
            if (operation == u"update_item")
                return outcome(store_->update_item(QStringLiteral("BUG-1"), QStringLiteral("Closed"),
                                                   kLongText, QString()));
            if (operation == u"update_bug_details")
                return outcome(store_->update_bug_details(QStringLiteral("BUG-1"),
                                                          {{QStringLiteral("description"), kLongText}}));
            if (operation == u"delete_item")
                return {store_->delete_item(QStringLiteral("BUG-1")), QString()};
            if (operation == u"bulk_delete_items") {
                QStringList ids;
                for (int i = 1; i <= kReports; ++i)
                    ids << QStringLiteral("BUG-%1").arg(i);
                return outcome(store_->bulk_delete_items(ids));
            }
            if (operation == u"import_csv_to_db")
                return outcome(store_->import_csv_to_db(csv_path()));
            if (operation == u"create_backup")
                return outcome(store_->create_backup());
            if (operation == u"create_daily_backup")
                return outcome(store_->create_daily_backup());
            if (operation == u"daily_backup_task")
                return outcome(store_->daily_backup_task()());
            if (operation == u"fetch_all")
                return {store_->fetch_all().size() == kReports, QString()};
            if (operation == u"add_attachment")
                return outcome(store_->add_attachment(QStringLiteral("BUG-1"), source_path()));
            if (operation == u"remove_attachment")
                return outcome(
                    store_->remove_attachment(store_->get_attachments(QStringLiteral("BUG-1")).value(0).id));
            if (operation == u"open") {
                DataManager other(store_->database_path);
                return {other.fetch_all().size() == kReports, QString()};
            }
        } catch (const std::exception &error) {
            return {false, QString::fromUtf8(error.what())};
        }
        qFatal("no operation %s", qPrintable(operation));
    }

    static void verify_plain(const QString &message) {
        for (const QString &wording : kSqliteWording)
            QVERIFY2(!message.contains(wording), qPrintable(message));
    }

private Q_SLOTS:
    // Another program that holds a lock for a moment only delays a command.
    void waits_for_a_lock_held_for_a_moment_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("lock");
        for (const char *operation : {"add_bug", "update_item", "update_bug_details", "delete_item",
                                      "bulk_delete_items", "import_csv_to_db", "fetch_all", "create_backup",
                                      "daily_backup_task", "open", "add_attachment", "remove_attachment"}) {
            for (const char *lock : {"IMMEDIATE", "EXCLUSIVE"})
                QTest::addRow("%s, %s", operation, lock)
                    << QString::fromLatin1(operation) << QString::fromLatin1(lock);
        }
    }
    void waits_for_a_lock_held_for_a_moment() {
        QFETCH(QString, operation);
        QFETCH(QString, lock);
        prepare();
        prepare_for(operation);
        const LockHolder holder(store_->database_path, lock, 300);
        const Outcome outcome = run(operation);
        QVERIFY2(outcome.success, qPrintable(outcome.message));
    }

    // An edit waits for another program's write to the same report: its history row gives
    // what that write stored as the old value, not what was stored before.
    void edit_after_another_programs_write_keeps_its_value_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("update_item") << "update_item";
        QTest::newRow("update_bug_details") << "update_bug_details";
    }
    void edit_after_another_programs_write_keeps_its_value() {
        QFETCH(QString, operation);
        prepare();
        {
            const LockHolder holder(store_->database_path, QStringLiteral("IMMEDIATE"), 300,
                                    QStringLiteral("UPDATE bugs SET status = 'Closed' WHERE id = 'BUG-1'"));
            const OperationResult result =
                operation == u"update_item"
                    ? store_->update_item(QStringLiteral("BUG-1"), QStringLiteral("Open"), QString(),
                                          QString())
                    : store_->update_bug_details(QStringLiteral("BUG-1"),
                                                 {{QStringLiteral("status"), QStringLiteral("Open")}});
            QVERIFY2(result.success, qPrintable(result.message));
        }
        const QList<HistoryEntry> history = store_->get_history(QStringLiteral("BUG-1"));
        QVERIFY(!history.isEmpty());
        QCOMPARE(history[0].field, QStringLiteral("status"));
        QCOMPARE(history[0].old_value, QStringLiteral("Closed"));
        QCOMPARE(history[0].new_value, QStringLiteral("Open"));
    }

    // The store is opened while another program holds the file, which it lets go soon.
    void opening_waits_for_a_lock() {
        prepare();
        const QString path = store_->database_path;
        store_.reset();
        {
            const LockHolder holder(path, QStringLiteral("EXCLUSIVE"), 300);
            store_ = std::make_unique<DataManager>(path);
        }
        QCOMPARE(store_->fetch_all().size(), kReports);
    }

    // A file system that grants an exclusive lock only on a file open for writing (as
    // network file systems carry out whole-file locks), or that grants no lock at all:
    // backups, attaching and opening an older data file all work, and leave no empty
    // file. What an ended writer left is cleared where its lock can be asked; where
    // nobody can tell whether it is still being written, a file written just now stays.
    void file_system_refusing_locks_data() {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<bool>("leftovers_cleared");
        QTest::newRow("exclusive locks on files open for writing only") << "exclusive on read-only" << true;
        QTest::newRow("no locks at all") << "every lock" << false;
    }
    void file_system_refusing_locks() {
        QFETCH(QString, refused);
        QFETCH(bool, leftovers_cleared);
        BugReport report;
        report.id = QStringLiteral("BUG-1");
        report.description = QStringLiteral("crash");
        QVERIFY(store_->add_bug(report).success);
        QVERIFY(test_support::write_file(source_path(), "picture"));
        const QString unfinished =
            store_->backups_root + QStringLiteral("/unfinished_backup_auto_20260101_000000_000000.db");
        const QString partial =
            store_->attachments_root + QStringLiteral("/BUG-1/partial_aaaaaaaaaa_left.txt");
        QVERIFY(test_support::write_file(unfinished, ""));
        QVERIFY(test_support::write_file(partial, "no row names it"));
        const QString older = tmp_->filePath(QStringLiteral("older/tracker_data.db"));
        QVERIFY(QDir().mkpath(QFileInfo(older).path()));
        SQLite::Database(older.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
            .exec("CREATE TABLE bugs (id TEXT PRIMARY KEY, date TEXT, time TEXT, type TEXT, priority TEXT, "
                  "description TEXT, status TEXT, solution TEXT, version TEXT, studio TEXT)");

        if (refused == u"every lock")
            platform::set_lock_refusal([](bool, bool) { return ENOLCK; });
        else
            platform::set_lock_refusal(
                [](bool writable, bool exclusive) { return exclusive && !writable ? EBADF : 0; });
        const OperationResult backup = store_->create_backup();
        const OperationResult attached = store_->add_attachment(QStringLiteral("BUG-1"), source_path());
        QString older_error;
        try {
            DataManager upgraded(older);
        } catch (const std::exception &error) {
            older_error = QString::fromUtf8(error.what());
        }
        platform::set_lock_refusal(nullptr);

        QVERIFY2(backup.success, qPrintable(backup.message));
        QVERIFY2(attached.success, qPrintable(attached.message));
        QVERIFY2(older_error.isEmpty(), qPrintable(older_error));
        const QStringList leftovers =
            leftovers_cleared ? QStringList() : QStringList{QFileInfo(unfinished).fileName()};
        QCOMPARE(QDir(store_->backups_root).entryList({QStringLiteral("unfinished_*")}, QDir::Files),
                 leftovers);
        QCOMPARE(
            QDir(store_->backups_root).entryList({QStringLiteral("tracker_manual_*.db")}, QDir::Files).size(),
            1);
        QCOMPARE(QDir(QFileInfo(partial).path()).entryList({QStringLiteral("partial_*")}, QDir::Files),
                 leftovers_cleared ? QStringList() : QStringList{QFileInfo(partial).fileName()});
        const QDir older_backups(QFileInfo(older).path() + QStringLiteral("/backups"));
        QCOMPARE(older_backups.entryList({QStringLiteral("unfinished_*")}, QDir::Files), QStringList());
        QCOMPARE(older_backups.entryList({QStringLiteral("tracker_pre_upgrade_*.db")}, QDir::Files).size(),
                 1);
        QCOMPARE(store_->get_attachments(QStringLiteral("BUG-1")).size(), 1);
    }

    // A lock held for longer than the wait: the failure says the data file is in use and
    // names it.
    void lock_outlasting_the_wait_is_named_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("start"); // the fixed first words of the message
        QTest::newRow("add_bug") << "add_bug"
                                 << "IMMEDIATE"
                                 << "";
        QTest::newRow("update_item") << "update_item"
                                     << "IMMEDIATE"
                                     << "";
        QTest::newRow("update_bug_details") << "update_bug_details"
                                            << "IMMEDIATE"
                                            << "";
        QTest::newRow("bulk_delete_items") << "bulk_delete_items"
                                           << "IMMEDIATE"
                                           << "Only 0 of 20 reports could be deleted. ";
        QTest::newRow("import_csv_to_db") << "import_csv_to_db"
                                          << "IMMEDIATE"
                                          << "";
        QTest::newRow("create_backup") << "create_backup"
                                       << "EXCLUSIVE"
                                       << "";
        QTest::newRow("daily_backup_task") << "daily_backup_task"
                                           << "EXCLUSIVE"
                                           << "";
        QTest::newRow("fetch_all") << "fetch_all"
                                   << "EXCLUSIVE"
                                   << "";
        QTest::newRow("open") << "open"
                              << "EXCLUSIVE"
                              << "";
    }
    void lock_outlasting_the_wait_is_named() {
        QFETCH(QString, operation);
        QFETCH(QString, lock);
        QFETCH(QString, start);
        const test_support::ShortBusyTimeout short_wait;
        open_store();
        prepare();
        const QString before = QString::number(store_->fetch_all().size());

        Outcome outcome;
        {
            const LockHolder holder(store_->database_path, lock);
            outcome = run(operation);
        }
        QVERIFY(!outcome.success);
        QVERIFY2(outcome.message.startsWith(start), qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(QStringLiteral("the data file is in use by another program")),
                 qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(QDir::toNativeSeparators(store_->database_path)),
                 qPrintable(outcome.message));
        verify_plain(outcome.message);
        QCOMPARE(QString::number(store_->fetch_all().size()), before);
    }

    // A write that the disk or the file's size limit refuses: the failure says what
    // could not be done, names the file and gives the cause in plain words.
    void failure_names_the_file_and_cause_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("injection");
        QTest::addColumn<bool>("backup"); // the backups folder is named, not only the database
        QTest::addColumn<QString>("start");
        const struct {
            const char *operation;
            bool backup;
            const char *start;
        } operations[] = {
            {"add_bug", false, ""},
            {"update_item", false, ""},
            {"update_bug_details", false, ""},
            {"bulk_delete_items", false, "Only 0 of 20 reports could be deleted. "},
            {"import_csv_to_db", false, ""},
            {"create_backup", true, ""},
            {"create_daily_backup", true, ""},
            {"daily_backup_task", true, ""},
        };
        for (const auto &row : operations) {
            QTest::addRow("%s, full disk", row.operation)
                << row.operation << "full disk" << row.backup << row.start;
            // The size limit holds on the store's connection only, and deleting rows
            // frees pages rather than needing new ones.
            if (!row.backup && QByteArray(row.operation) != "bulk_delete_items")
                QTest::addRow("%s, size limit", row.operation)
                    << row.operation << "size limit" << row.backup << row.start;
        }
        // Room for a new attachment's copy, but not for the data file's journal.
        QTest::newRow("add_attachment, nearly full disk") << "add_attachment"
                                                          << "nearly full disk" << false << "";
        QTest::newRow("remove_attachment, full disk") << "remove_attachment"
                                                      << "full disk" << false << "";
        for (const char *operation : {"add_attachment", "remove_attachment"})
            QTest::addRow("%s, read-only data file", operation) << operation << "read-only" << false << "";
    }
    void failure_names_the_file_and_cause() {
        QFETCH(QString, operation);
        QFETCH(QString, injection);
        QFETCH(bool, backup);
        QFETCH(QString, start);

        std::unique_ptr<test_support::SmallDisk> disk;
        if (injection.endsWith(u"full disk")) {
            const QString folder = tmp_->filePath(QStringLiteral("disk"));
            disk = std::make_unique<test_support::SmallDisk>(folder, 1024 * 1024);
            if (!disk->isValid())
                QSKIP("A small disk cannot be mounted here.");
            store_ = std::make_unique<DataManager>(QDir(folder).filePath(QStringLiteral("tracker_data.db")));
        }
        prepare();
        prepare_for(operation);
        if (disk) {
            QVERIFY(QDir().mkpath(store_->backups_root));
            disk->fill(injection == u"nearly full disk" ? 4096 : 0);
        } else if (injection == u"read-only") {
            // What SQLite answers for a data file that can only be read.
            store_->conn->exec("PRAGMA query_only = ON");
        } else {
            const qint64 pages = store_->conn->execAndGet("PRAGMA page_count").getInt64();
            store_->conn->exec("PRAGMA max_page_count = " + std::to_string(pages));
        }

        const Outcome outcome = run(operation);
        const QString file = backup ? store_->backups_root : store_->database_path;
        store_.reset(); // before the disk goes
        QVERIFY(!outcome.success);
        QVERIFY2(outcome.message.startsWith(start + QStringLiteral("Could not ")),
                 qPrintable(outcome.message));
        const QString cause = injection == u"read-only"
                                  ? QStringLiteral("the file can only be read, not written")
                                  : QStringLiteral("the disk is full");
        QVERIFY2(outcome.message.contains(cause), qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(QDir::toNativeSeparators(file)), qPrintable(outcome.message));
        verify_plain(outcome.message);
    }

    // A database that cannot be opened: the refusal names the file and gives the cause in
    // plain words, the system's text where it has one.
    void refused_start_names_the_file_and_cause_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("cause");
        QTest::newRow("damaged file") << "damaged file"
                                      << "the file is damaged";
        QTest::newRow("folder") << "folder"
                                << "it is a folder, not a file";
#ifdef Q_OS_UNIX
        // A write the system refuses: the system's own text is the cause.
        QTest::newRow("write refused") << "write refused"
                                       << "File too large";
#endif
    }
    void refused_start_names_the_file_and_cause() {
        QFETCH(QString, situation);
        QFETCH(QString, cause);
        QString path = store_->database_path;
        store_.reset();
        if (situation == u"damaged file") {
            // The schema's page keeps the file's header but loses its own.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(100));
            QVERIFY(file.write(QByteArray(200, '\xff')) == 200);
        } else if (situation == u"folder") {
            path = tmp_->filePath(QStringLiteral("a folder"));
            QVERIFY(QDir().mkpath(path));
        }

        QString message;
        {
#ifdef Q_OS_UNIX
            // No file of this process may grow while the store is opened on a new file.
            std::optional<test_support::FileSizeLimit> limit;
            if (situation == u"write refused") {
                QVERIFY(QFile::remove(path));
                limit.emplace(0);
            }
#endif
            try {
                DataManager refused(path);
            } catch (const std::exception &error) {
                message = QString::fromUtf8(error.what());
            }
        }
        QVERIFY2(message.startsWith(QStringLiteral("Could not open the data file ")), qPrintable(message));
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY2(message.contains(cause), qPrintable(message));
        verify_plain(message);
    }
};

QTEST_GUILESS_MAIN(TestStoreFailures)
#include "test_store_failures.moc"
