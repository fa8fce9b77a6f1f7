/*
 * Runs the store's risky operations in child copies of this same test program, ended at named
 * points or held to a small address space, then checks from the parent what the store left behind.
 * main sends a process whose first argument is kChild to run_child_role, which opens a DataManager
 * on the given database and performs one role; every other run executes the TestCrashSafety slots.
 * Before each test, init makes a fresh temporary folder holding a database with the single report
 * BUG-1, so every child and every later check starts from that state. After a child ends, each
 * test opens the store again and compares rows, files on disk and backups with what a finished or
 * never-started operation would give.
 */
#include "core/store/attachment_files.h"
#include "core/store/data_manager.h"
#include "platform/platform.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC signals the address sanitizer through __SANITIZE_ADDRESS__ and Clang through __has_feature,
// so both paths set the one flag the import tests check.
#define QUORVIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested #if keeps __has_feature(...) away from compilers that lack it, where the call could
// not be parsed in the same expression as defined(__has_feature).
#define QUORVIN_ASAN 1
#endif
#endif

// The store ended part-way (a child process killed at a chosen point) or short of
// memory (a child under an address-space limit): what it leaves must never pass for
// good data, and a failure must say plainly what happened.
namespace {

// The first argument after the program name that turns a run into a child; main checks position 1,
// and run_child_role reads the role and operands after it.
const QString kChild = QStringLiteral("--child");

#ifdef Q_OS_LINUX
// Lets the process use at most headroom more bytes of address space than it has now.
void limit_memory(qint64 headroom) {
    // statm counts in pages, so this page size turns its figure into bytes.
    const long page = sysconf(_SC_PAGESIZE);
    unsigned long pages = 0;
    // The first number in /proc/self/statm is the total program size in pages; if the file cannot
    // be opened or parsed, pages stays 0 and the limit becomes the headroom alone.
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // Worked number: the import role passes its MiB figure shifted by 20, so "600" adds 600 ×
    // 1,048,576 = 629,145,600 bytes to the current size.
    const rlim_t limit = rlim_t(pages) * rlim_t(page) + rlim_t(headroom);
    // The hard limit equals the soft one, so the soft limit cannot be raised back and allocations
    // beyond it fail.
    const rlimit value{limit, limit};
    setrlimit(RLIMIT_AS, &value);
}
#endif

// The child's side: "--child <role> <database> <argument>".
int run_child_role(const QStringList &arguments) {
    // Positions follow main's layout: 0 is the program, 1 is kChild, 2 the role, 3 the database
    // path, 4 the fault point or CSV path, 5 an extra operand (a source file or a MiB figure);
    // value() gives an empty string for a missing one.
    const QString role = arguments.value(2);
    const QString database = arguments.value(3);
    const QString argument = arguments.value(4);
    // Every role opens the store before calling kill_at_fault_point, so opening itself is not
    // under the named point.
    DataManager store(database);
    if (role == QLatin1String("backup")) {
        // Each role calls this just before its operation, and the parent expects run_child to
        // report kKilled, so the exit codes below matter only when the named point is never
        // reached; 2 marks a failed operation.
        test_support::kill_at_fault_point(argument);
        return store.create_backup(true).success ? 0 : 2;
    }
    if (role == QLatin1String("attach")) {
        test_support::kill_at_fault_point(argument);
        // Position 5 is the source file the parent wrote.
        return store.add_attachment(QStringLiteral("BUG-1"), arguments.value(5)).success ? 0 : 2;
    }
    if (role == QLatin1String("delete")) {
        test_support::kill_at_fault_point(argument);
        return store.delete_item(QStringLiteral("BUG-1")) ? 0 : 2;
    }
    if (role == QLatin1String("bulk delete")) {
        test_support::kill_at_fault_point(argument);
        return store.bulk_delete_items({QStringLiteral("BUG-1"), QStringLiteral("BUG-2")}).success ? 0 : 2;
    }
    if (role == QLatin1String("remove attachment")) {
        test_support::kill_at_fault_point(argument);
        // Removes BUG-1's first listed attachment; with none listed, value(0) gives a default
        // AttachmentEntry and its id.
        return store.remove_attachment(store.get_attachments(QStringLiteral("BUG-1")).value(0).id).success
                   ? 0
                   : 2;
    }
    if (role == QLatin1String("list")) {
        // Another copy of the program: it starts and lists the report's files.
        store.get_attachments(QStringLiteral("BUG-1"));
        // Exit 0 tells the parent this second program started and listed while the other process
        // was paused mid-operation.
        return 0;
    }
    if (role == QLatin1String("import")) {
#ifdef Q_OS_LINUX
        // Position 5 is headroom in MiB, and << 20 turns it into bytes; the limit is set after the
        // store is open, so only the import runs under it.
        limit_memory(qint64(arguments.value(5).toLongLong()) << 20);
#endif
        const OperationResult result = store.import_csv_to_db(argument, QStringLiteral("App 1.0"));
        // No newline is added, because the parent compares the captured output byte for byte with
        // the store's message.
        std::fputs(result.message.toUtf8().constData(), stdout);
        return result.success ? 0 : 2;
    }
    // 3 marks a role this function does not know.
    return 3;
}

} // namespace

// Each slot starts one or more children through test_support::run_child and then judges the store
// from this process; tmp_ and database_ are remade by init before every slot.
class TestCrashSafety : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    // Path of the database file inside tmp_, set by init and handed to every child.
    QString database_;

    // Path of name inside the current temporary folder.
    QString path(const QString &name) const { return tmp_->filePath(name); }

    // The store lives only for this scope, so it is gone before any child opens the database that
    // now holds BUG-1.
    void create_store_with_report() {
        DataManager store(database_);
        BugReport report;
        report.id = QStringLiteral("BUG-1");
        report.description = QStringLiteral("Crash on save");
        const OperationResult result = store.add_bug(report);
        QVERIFY2(result.success, qPrintable(result.message));
    }

private Q_SLOTS:
    // Runs before every test function, so each test gets its own empty folder and a database
    // holding only BUG-1.
    void init() {
#ifndef Q_OS_LINUX
        QSKIP("The child processes are ended with SIGKILL, which needs Linux.");
#endif
        // Replacing tmp_ destroys the previous test's QTemporaryDir, which removes its folder.
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        database_ = path(QStringLiteral("tracker_data.db"));
        create_store_with_report();
    }

    // A child killed once the backup file is written must leave nothing that looks like a finished
    // backup.
    void killed_backup_never_passes_for_one() {
        QCOMPARE(test_support::run_child(
                     {kChild, QStringLiteral("backup"), database_, QStringLiteral("backup written")}),
                 test_support::kKilled);

        DataManager store(database_);
        // backups_root holds finished backups, and tracker_* matches any of them.
        const QDir backups(store.backups_root);
        QCOMPARE(backups.entryList({QStringLiteral("tracker_*")}, QDir::Files), QStringList());

        // The day's backup is still to be made, and the leftover goes with it.
        const OperationResult daily = store.create_daily_backup();
        QVERIFY2(daily.success, qPrintable(daily.message));
        // A different message shows the killed backup was not counted as today's.
        QVERIFY(daily.message != QStringLiteral("Automatic backup already exists for today."));
        // *.db* also catches any side file, so a partial copy left by the child would make the
        // count 2.
        const QStringList left = backups.entryList({QStringLiteral("*.db*")}, QDir::Files);
        QCOMPARE(left.size(), 1);
        QVERIFY(left[0].startsWith(QStringLiteral("tracker_auto_")));
        // Opened read-only, the backup must hold BUG-1 from init, the only report.
        SQLite::Database copy(backups.filePath(left[0]).toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(copy.execAndGet("SELECT COUNT(*) FROM bugs").getInt(), 1);
    }

    // point names where the child dies; attached is 1 only when the commit was reached.
    void killed_attachment_leaves_rows_and_files_agreeing_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("attached"); // files and rows once the folder is used again
        QTest::newRow("during the copy") << "copy chunk written" << 0;
        QTest::newRow("before the commit") << "attachment copied" << 0;
        QTest::newRow("after the commit") << "attachment committed" << 1;
    }
    void killed_attachment_leaves_rows_and_files_agreeing() {
        QFETCH(QString, point);
        QFETCH(int, attached);
        // Several chunks, so the copy can be cut short.
        QByteArray content(300000, 'x');
        // Every 997th byte becomes a letter, so a copy that lost, repeated or shifted a chunk
        // differs from the source; byte 997, for example, becomes 'a' + 997 % 26 = 'j'.
        for (int i = 0; i < content.size(); i += 997)
            content[i] = char('a' + i % 26);
        const QString source = path(QStringLiteral("crash.log"));
        QVERIFY(test_support::write_file(source, content));

        // Positions 4 and 5 carry the fault point and the source file.
        QCOMPARE(test_support::run_child({kChild, QStringLiteral("attach"), database_, point, source}),
                 test_support::kKilled);

        DataManager store(database_);
        const QList<AttachmentEntry> entries = store.get_attachments(QStringLiteral("BUG-1"));
        const QDir folder(store.attachments_root + QStringLiteral("/BUG-1"));
        // Hidden files are listed too, so a half-written copy with a dot name still counts against
        // the rows.
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
        // Rows and files must agree in number: none of either before the commit, one of each after
        // it.
        QCOMPARE(entries.size(), attached);
        QCOMPARE(files.size(), attached);
        for (const AttachmentEntry &entry : entries) {
            const QString copy = store.resolve_attachment_path(entry.stored_path);
            // Each row's file must be one of those listed and hold the whole source.
            QVERIFY2(files.contains(QFileInfo(copy).fileName()), qPrintable(entry.stored_path));
            QCOMPARE(test_support::read_file(copy), content);
        }
    }

    // Another copy of the program that starts, and lists the report's files, while this
    // one attaches a file leaves the copy in progress alone.
    void second_program_leaves_a_copy_in_progress_alone_data() {
        QTest::addColumn<QString>("point");
        QTest::newRow("during the copy") << "copy chunk written";
        QTest::newRow("before the commit") << "attachment copied";
        QTest::newRow("after the commit") << "attachment committed";
    }
    void second_program_leaves_a_copy_in_progress_alone() {
        QFETCH(QString, point);
        const QByteArray content(300000, 'x');
        const QString source = path(QStringLiteral("crash.log"));
        QVERIFY(test_support::write_file(source, content));

        // The attachment is added in this process; the hook holds it at point while the child
        // runs.
        DataManager store(database_);
        bool ran = false;
        int status = 0;
        // The hook gets each point's name as add_attachment reaches it; ran starts the child only
        // on the first match, since a point such as a chunk written may be reached once per chunk.
        platform::set_fault_hook([&](const char *reached) {
            if (!ran && point == QLatin1String(reached)) {
                ran = true;
                // run_child returns the child's exit status, so add_attachment stays paused at
                // this point until the child has ended.
                status = test_support::run_child({kChild, QStringLiteral("list"), database_});
            }
        });
        const OperationResult result = store.add_attachment(QStringLiteral("BUG-1"), source);
        // The hook is cleared before any check, since a failed check returns from the slot and
        // would leave a hook that captures these locals.
        platform::set_fault_hook(nullptr);
        QVERIFY(ran);
        // 0 is the list role's exit code, so the second program started and listed without
        // failing.
        QCOMPARE(status, 0);
        QVERIFY2(result.success, qPrintable(result.message));

        const QList<AttachmentEntry> entries = store.get_attachments(QStringLiteral("BUG-1"));
        // One row, the full content and one file in the folder: the listing neither removed the
        // copy in progress nor left an extra file.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(test_support::read_file(store.resolve_attachment_path(entries[0].stored_path)), content);
        QCOMPARE(QDir(store.attachments_root + QStringLiteral("/BUG-1"))
                     .entryList(QDir::Files | QDir::Hidden)
                     .size(),
                 1);
    }

    // Deleting commits first, with a record of the copies it removes, and removes them
    // after: ended in between, the next opening removes the recorded copies, and only those.
    void killed_delete_leaves_no_copy_behind_data() {
        // reports names the reports that keep attachments afterwards, and copies how many files
        // that comes to.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QStringList>("reports"); // the reports whose copies stay
        QTest::addColumn<int>("copies");
        const QStringList two_three = {QStringLiteral("BUG-2"), QStringLiteral("BUG-3")};
        // Deleting BUG-1 leaves the single copies of BUG-2 and BUG-3, 1 + 1 = 2.
        QTest::newRow("delete, after the commit") << "delete"
                                                  << "report deleted" << two_three << 2;
        QTest::newRow("delete, among the removals") << "delete"
                                                    << "report copy removed" << two_three << 2;
        // The bulk role deletes BUG-1 and BUG-2, so only BUG-3's copy stays.
        QTest::newRow("bulk delete, after the commit")
            << "bulk delete"
            << "reports deleted" << QStringList{QStringLiteral("BUG-3")} << 1;
        QTest::newRow("bulk delete, among the removals")
            << "bulk delete"
            << "report copy removed" << QStringList{QStringLiteral("BUG-3")} << 1;
        // Removing one of BUG-1's three attachments leaves 2 + 1 + 1 = 4 copies, and all three
        // reports keep some.
        QTest::newRow("attachment removal, after the commit")
            << "remove attachment"
            << "attachment removal committed"
            << QStringList{QStringLiteral("BUG-1"), QStringLiteral("BUG-2"), QStringLiteral("BUG-3")} << 4;
    }
    void killed_delete_leaves_no_copy_behind() {
        QFETCH(QString, role);
        QFETCH(QString, point);
        QFETCH(QStringList, reports);
        QFETCH(int, copies);
        {
            // BUG-1 with three copies, BUG-2 with one (both resolved, so they may go in
            // bulk), and BUG-3 with one, which no deletion touches.
            DataManager store(database_);
            // BUG-1 comes from init; BUG-2 and BUG-3 are added here.
            for (const char *id : {"BUG-2", "BUG-3"}) {
                BugReport report;
                report.id = QString::fromLatin1(id);
                report.description = QStringLiteral("Report ") + report.id;
                QVERIFY(store.add_bug(report).success);
            }
            const QList<QPair<QString, int>> attached = {
                {QStringLiteral("BUG-1"), 3}, {QStringLiteral("BUG-2"), 1}, {QStringLiteral("BUG-3"), 1}};
            for (const auto &[id, count] : attached) {
                for (int i = 0; i < count; ++i) {
                    // A source such as BUG-1-0.log holds its own base name, BUG-1-0, so each copy
                    // can later be matched to the row that names it.
                    const QString source = path(QStringLiteral("%1-%2.log").arg(id).arg(i));
                    QVERIFY(test_support::write_file(source, QFileInfo(source).completeBaseName().toUtf8()));
                    QVERIFY(store.add_attachment(id, source).success);
                }
            }
            for (const char *id : {"BUG-1", "BUG-2"})
                QVERIFY(store
                            .update_item(QString::fromLatin1(id), QStringLiteral("Resolved"), QString(),
                                         QString())
                            .success);
        }

        // The setup store's scope has ended, so the child opens the database alone and must be
        // killed at point.
        QCOMPARE(test_support::run_child({kChild, role, database_, point}), test_support::kKilled);

        DataManager store(database_);
        store.close(); // once the store has opened, whatever ran for it has finished
        QStringList files;
        // Every file under the attachments folder, hidden and system ones too, taken as a
        // canonical path: the copies actually on disk.
        QDirIterator walk(QFileInfo(database_).absolutePath() + QStringLiteral("/attachments"),
                          QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (walk.hasNext())
            files << QFileInfo(walk.next()).canonicalFilePath();
        files.sort();

        // A second store is opened for the checks, after the listing, so the files counted above
        // are those left once opening had finished.
        DataManager reopened(database_);
        QStringList named;
        for (const QString &id :
             {QStringLiteral("BUG-1"), QStringLiteral("BUG-2"), QStringLiteral("BUG-3")}) {
            const QList<AttachmentEntry> entries = reopened.get_attachments(id);
            // A report has attachment rows exactly when this row's data lists it as keeping its
            // copies.
            QCOMPARE(!entries.isEmpty(), reports.contains(id));
            for (const AttachmentEntry &entry : entries) {
                const QString copy = reopened.resolve_attachment_path(entry.stored_path);
                // Each row's file must still hold its own base name, so rows and copies are not
                // crossed.
                QCOMPARE(test_support::read_file(copy),
                         QFileInfo(entry.original_name).completeBaseName().toUtf8());
                named << copy;
            }
        }
        named.sort();
        // The count matches the expected copies, and the files on disk equal those the rows name:
        // no copy without a row and no row without a copy.
        QCOMPARE(named.size(), copies);
        QCOMPARE(files, named);
        // Once the store has opened, no recorded removal may be left pending.
        QCOMPARE(test_support::count(*reopened.conn, "SELECT COUNT(*) FROM pending_removals"), 0);
    }

    // One CSV record whose quoted description spans twenty million line feeds must import within
    // 600 MiB of headroom.
    void import_memory_follows_records_not_line_feeds() {
#if defined(QUORVIN_ASAN)
        QSKIP("An address-space limit does not work with the address sanitizer.");
#endif
        // One record whose quoted description holds twenty million line feeds.
        QByteArray csv = "ID;Date;Time;Type;Priority;Where;Description\r\n"
                         "BUG-2;2024-01-01;10:00;UI;High;Menu;\"a";
        // The description is 'a' + 20,000,000 line feeds + 'b' = 20,000,002 characters, the length
        // checked at the end.
        csv.append(QByteArray(20000000, '\n'));
        csv.append("b\"\r\n");
        const QString file = path(QStringLiteral("feeds.csv"));
        QVERIFY(test_support::write_file(file, csv));

        QByteArray output;
        const int status = test_support::run_child(
            {kChild, QStringLiteral("import"), database_, file, QStringLiteral("600")}, &output);
        // On failure the child's message is shown.
        QVERIFY2(status == 0, output.constData());

        DataManager store(database_);
        const std::optional<BugReport> report = store.get_bug(QStringLiteral("BUG-2"));
        QVERIFY(report);
        QCOMPARE(report->description.size(), 20000002);
    }

    // A 64 MiB CSV with only 32 MiB of headroom must fail with the store's own message and leave
    // the database file untouched.
    void import_out_of_memory_is_a_plain_failure() {
#if defined(QUORVIN_ASAN)
        QSKIP("An address-space limit does not work with the address sanitizer.");
#endif
        QByteArray csv = "ID;Date;Time;Type;Priority;Where;Description\r\n";
        const QByteArray description(1000, 'd');
        // Records of roughly 1,040 bytes (ID, 31 fixed bytes, 1,000 description bytes, CR LF) are
        // added until the file reaches 64 << 20 = 67,108,864 bytes, some 64 thousand records.
        for (int i = 0; csv.size() < (64 << 20); ++i)
            csv += "BUG-X" + QByteArray::number(i) + ";2024-01-01;10:00;UI;High;Menu;" + description + "\r\n";
        const QString file = path(QStringLiteral("large.csv"));
        QVERIFY(test_support::write_file(file, csv));
        // The database file's bytes before the import, to show afterwards that the failure wrote
        // nothing into it.
        const QByteArray before = test_support::read_file(database_);

        QByteArray output;
        const int status = test_support::run_child(
            {kChild, QStringLiteral("import"), database_, file, QStringLiteral("32")}, &output);
        // 2 is the failure exit code: the import returned a failure rather than the child crashing
        // or being killed.
        QCOMPARE(status, 2);
        // stdout holds the store's message and nothing else.
        QCOMPARE(output, QByteArray("The CSV file is too large to import."));
        QCOMPARE(test_support::read_file(database_), before);
    }
};

int main(int argc, char **argv) {
    // The application object comes first, because arguments() reads from it.
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // A child runs its one role and exits here, never reaching the tests.
    if (arguments.value(1) == kChild)
        return run_child_role(arguments);
    TestCrashSafety test;
    // Any other run is the parent, which runs every test slot.
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash_safety.moc"
