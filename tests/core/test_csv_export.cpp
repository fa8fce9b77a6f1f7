/*
 * Checks CSV export from a DataManager: the exact bytes written, what happens with an empty store,
 * an unwritable path or a full disk, which paths name the store's own live database files, and
 * whether an exported file imports back to the same reports. Rows go straight into the bugs table
 * through put, so exports see stored values, NULLs included, exactly as given. Each slot uses the
 * store_ and tmp_ that test_support::StoreTestCase supplies, and the live-file test reopens the
 * store at data/tracker_data.db through open_store.
 */
#include "core/csv/csv.h"
#include "core/store/data_manager.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Stores a report row as given; a null text becomes NULL, as in rows of older databases.
void put(DataManager &store, const BugReport &report) {
    // The loop binds report[i] to parameter i + 1, so this column order follows BugReport's field
    // order.
    SQLite::Statement insert(*store.conn, "INSERT INTO bugs (id, date, time, type, priority, location, "
                                          "description, status, solution, version, system, ticket_id) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        // bind with no value binds SQL NULL, so a null QString becomes NULL while an empty one
        // stays an empty text.
        if (report[i].isNull())
            insert.bind(i + 1);
        else
            insert.bind(i + 1, report[i].toStdString());
    }
    insert.exec();
}

// Fields missing from the list become null strings, which put stores as NULL; report({"BUG-1", "",
// "", "", "", "", "d"}) leaves the last five fields null.
BugReport report(const QStringList &fields) {
    BugReport result;
    for (int i = 0; i < BugReport::FieldCount; ++i)
        result[i] = i < fields.size() ? fields[i] : QString();
    return result;
}

// Tricky values: delimiters, quotes, every kind of line break, a leading quote,
// characters beyond the BMP, formula-like text.
QList<BugReport> tricky_reports() {
    // Listed in code-point order of ID, BUG-10 before BUG-9 ('1' < '9') and the lowercase ID last,
    // because the round-trip test compares reports by position.
    return {
        report({"BUG-10", "2026-01-02", "10:30", "UI", "High", "Menu; top", "He said \"no\"", "Open",
                "line 1\r\nline 2", "Quorvin - 1.0", "Windows 11", "T1234A-12345B"}),
        report({"BUG-9", "2026-01-03", "", "Crash", "Low", "\"quoted start", "cr\ronly", "", "lf\nonly", "",
                "=SUM(A1)", "T1234A-12345C"}),
        report({QString::fromUtf8("bug-\xF0\x9F\x98\x80"), "", "", "Other", "Normal",
                "Stra\xC3\x9F"
                "e",
                "a  b", "Closed", "+1 -2 @x", "Quorvin - 2.0", "Linux", "T1234A-12345D"}),
    };
}

} // namespace

// Each slot works on the store_ and tmp_ from StoreTestCase and adds its rows with put.
class TestCsvExport : public test_support::StoreTestCase {
    Q_OBJECT

private Q_SLOTS:
    // With no rows the export fails before touching the target: an old file keeps its bytes and a
    // new path is never created.
    void empty_store_leaves_the_target_alone() {
        const QString existing = tmp_->filePath(QStringLiteral("old.csv"));
        QVERIFY(test_support::write_file(existing, "keep me"));
        const OperationResult result = store_->export_to_csv(existing);
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("There are no bug reports to export."));
        QCOMPARE(test_support::read_file(existing), QByteArray("keep me"));

        const QString fresh = tmp_->filePath(QStringLiteral("new.csv"));
        QVERIFY(!store_->export_to_csv(fresh).success);
        QVERIFY(!QFile::exists(fresh));
    }

    void file_bytes_are_exact() {
        // NULL and empty fields must both come out empty, and the IDs are put in unsorted, so the
        // file's order shows the sorting.
        put(*store_, report({"BUG-9", "d", "t", "UI", "Low", "w", "two\r\nlines", "Open", " padded ",
                             QString(), QString(), "T1234A-12345B"}));
        put(*store_, report({"BUG-10", "", "", "", "", "a;b", "say \"hi\"", "", "", "", "", QString()}));
        put(*store_, report({"Bug-1", "x", "", "", "", "", "=1+1", "", "", "", "", QString()}));

        const QString path = tmp_->filePath(QStringLiteral("out.csv"));
        // Writing something at the target first checks that the export replaces an existing file
        // whole.
        QVERIFY(test_support::write_file(path, "an earlier, longer file that the export replaces"));
        const OperationResult result = store_->export_to_csv(path);
        QVERIFY2(result.success, qPrintable(result.message));
        // In the bytes compared next, fields holding ';', a quote or a line break are quoted with
        // inner quotes doubled, while " padded " and =1+1 go out bare and unchanged.
        QCOMPARE(result.message, QStringLiteral("Export complete."));
        // No byte-order mark, CR LF after every record, IDs in code-point order, stored
        // values unchanged, no value written as an empty field.
        QCOMPARE(test_support::read_file(path),
                 QByteArray("ID;Date;Time;Type;Priority;Where;Description;Status;Solution;Version;"
                            "System;Ticket ID\r\n"
                            "BUG-10;;;;;\"a;b\";\"say \"\"hi\"\"\";;;;;\r\n"
                            "BUG-9;d;t;UI;Low;w;\"two\r\nlines\";Open; padded ;;;T1234A-12345B\r\n"
                            "Bug-1;x;;;;;=1+1;;;;;\r\n"));
    }

    void unwritable_target_fails_with_a_reason() {
        // Only the first seven fields are given; the rest are NULL.
        put(*store_, report({"BUG-1", "", "", "", "", "", "d"}));
        // The folder chain does not exist, so the target cannot be made; any non-empty reason is
        // accepted.
        const OperationResult result =
            store_->export_to_csv(tmp_->filePath(QStringLiteral("no/such/folder/out.csv")));
        QVERIFY(!result.success);
        QVERIFY(!result.message.isEmpty());
    }

    void full_disk_is_named_and_leaves_no_file_data() {
        QTest::addColumn<int>("reports");
        QTest::addColumn<bool>("filled"); // the disk is full before the export starts
        // Fills the disk part-way through a write; and the last buffered bytes, which
        // only reach the disk when the file is saved.
        QTest::newRow("large export, small disk") << 200 << false;
        // The first row's 200 reports of 1,000 description characters come to over 200,000 bytes,
        // more than the 64 KiB disk; the second writes one report onto a disk already full.
        QTest::newRow("small export, full disk") << 1 << true;
    }
    void full_disk_is_named_and_leaves_no_file() {
        QFETCH(int, reports);
        QFETCH(bool, filled);
        // A 64 KiB disk under tmp_/disk; where one cannot be mounted the test is skipped.
        test_support::SmallDisk disk(tmp_->filePath(QStringLiteral("disk")), 64 * 1024);
        if (!disk.isValid())
            QSKIP("A small disk cannot be mounted here.");
        if (filled)
            disk.fill();
        for (int i = 0; i < reports; ++i)
            put(*store_, report({QStringLiteral("BUG-%1").arg(i), "", "", "", "", "", QString(1000, u'd')}));

        const QString target = tmp_->filePath(QStringLiteral("disk/out.csv"));
        const OperationResult result = store_->export_to_csv(target);
        QCOMPARE(result.success, false);
        // The message must carry the system's no-space text and the target's file name, and no
        // partial file may remain at the target.
        QVERIFY2(result.message.contains(QStringLiteral("No space left")), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("out.csv")), qPrintable(result.message));
        QVERIFY(!QFile::exists(target));
    }

    void live_database_files_are_named_data() {
        QTest::addColumn<QString>("target");   // relative to the temporary folder
        QTest::addColumn<QString>("existing"); // a file made in the data folder first, or ""
        QTest::addColumn<bool>("live");
        // Only Windows and macOS take a name in other letter case for the same file.
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
        const bool case_blind = true;
#else
        const bool case_blind = false;
#endif
        // Five path forms per file: direct, through the linked folder, with dot segments, in
        // capitals and through a file link; with one state for the database and two for each of
        // three side files, that makes (1 + 6) × 5 = 35 rows before the six others below.
        for (const QString &suffix :
             {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            const QString name = QStringLiteral("tracker_data.db") + suffix;
            // The database itself always exists; SQLite's other files mostly do not.
            for (const bool exists : suffix.isEmpty() ? QList<bool>{true} : QList<bool>{false, true}) {
                // made names the empty side file to create first; it stays empty for the database
                // itself, which the store has already made.
                const QString made = exists && !suffix.isEmpty() ? name : QString();
                const QString state = exists ? QStringLiteral(", existing") : QStringLiteral(", absent");
                QTest::newRow(qPrintable(name + state)) << QStringLiteral("data/") + name << made << true;
                QTest::newRow(qPrintable(name + state + QStringLiteral(", through a linked folder")))
                    << QStringLiteral("linked/") + name << made << true;
                QTest::newRow(qPrintable(name + state + QStringLiteral(", dotted path")))
                    << QStringLiteral("other/../data/./") + name << made << true;
                QTest::newRow(qPrintable(name + state + QStringLiteral(", in capitals")))
                    << QStringLiteral("data/") + name.toUpper() << made << case_blind;
                // For example, "tracker_data.db-wal, absent, through a file link" targets
                // link_to_tracker_data.db-wal, a link to a file that does not exist yet, and still
                // counts as live.
                QTest::newRow(qPrintable(name + state + QStringLiteral(", through a file link")))
                    << QStringLiteral("link_to_") + name << made << true;
            }
        }
        // Six paths that resemble the live files without being one of them.
        QTest::newRow("same name in another folder") << "other/tracker_data.db-wal"
                                                     << "" << false;
        QTest::newRow("journal name with more after it") << "data/tracker_data.db-journal.csv"
                                                         << "" << false;
        QTest::newRow("database name with an extension") << "data/tracker_data.db.csv"
                                                         << "" << false;
        QTest::newRow("another database's journal") << "data/other.db-journal"
                                                    << "" << false;
        QTest::newRow("plain file beside the database") << "data/export.csv"
                                                        << "" << false;
        QTest::newRow("folder that does not exist") << "missing/tracker_data.db-wal"
                                                    << "" << false;
    }
    void live_database_files_are_named() {
        QFETCH(QString, target);
        QFETCH(QString, existing);
        QFETCH(bool, live);
        // The rows' targets name data/ relative to tmp_, which matches this database path.
        open_store(QStringLiteral("data/tracker_data.db"));
        const QDir home(tmp_->path());
        // other must exist so other/../data/./ passes through a real folder.
        QVERIFY(home.mkpath(QStringLiteral("other")));
        // linked is a link to the data folder.
        QVERIFY(QFile::link(home.filePath(QStringLiteral("data")), home.filePath(QStringLiteral("linked"))));
        for (const QString &suffix :
             {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            // Links made before the file they name exists, as a user may leave one.
            QVERIFY(QFile::link(store_->database_path + suffix,
                                home.filePath(QStringLiteral("link_to_tracker_data.db") + suffix)));
        }
        // A side file marked as existing is made empty, only so that it exists.
        if (!existing.isEmpty()) {
            QFile made(home.filePath(QStringLiteral("data/") + existing));
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        // A snapshot of the data folder, to show the call below creates nothing.
        const QStringList before = QDir(home.filePath(QStringLiteral("data"))).entryList(QDir::Files);

        QCOMPARE(store_->is_live_database_file(home.filePath(target)), live);
        // Asking makes and changes no file.
        QCOMPARE(QDir(home.filePath(QStringLiteral("data"))).entryList(QDir::Files), before);
    }

    void round_trip_gives_the_same_reports() {
        const QList<BugReport> reports = tricky_reports();
        for (const BugReport &r : reports)
            put(*store_, r);
        const QString path = tmp_->filePath(QStringLiteral("round.csv"));
        QVERIFY(store_->export_to_csv(path).success);

        // Into the same store: every report with a status is an exact duplicate of itself;
        // the one with an empty status comes back as "Open" and is a conflict, skipped.
        OperationResult again = store_->import_csv_to_db(path, std::nullopt, DuplicatePolicy::skip);
        QVERIFY2(again.success, qPrintable(again.message));
        QVERIFY2(again.message.contains(QStringLiteral("Exact duplicates skipped: 2\n")),
                 qPrintable(again.message));
        QVERIFY2(again.message.contains(QStringLiteral("Conflicting IDs skipped: 1\n")),
                 qPrintable(again.message));
        // Skipped reports add no rows: the store still holds only the three put in.
        QCOMPARE(store_->fetch_all().size(), reports.size());

        // Into a new store: the same reports, apart from the ticket IDs made by that store
        // and the empty status that became "Open".
        DataManager other(tmp_->filePath(QStringLiteral("other.db")));
        // Imported into a store with no reports, so no ID is a duplicate.
        const OperationResult imported = other.import_csv_to_db(path);
        QVERIFY2(imported.success, qPrintable(imported.message));
        const QList<BugReport> back = other.fetch_all();
        QCOMPARE(back.size(), reports.size());
        // Compared by position, so the reports must come back from fetch_all in the order
        // tricky_reports lists them.
        for (qsizetype i = 0; i < back.size(); ++i) {
            BugReport expected = reports[i];
            if (expected.status.isEmpty())
                expected.status = QStringLiteral("Open");
            expected.ticket_id = back[i].ticket_id;
            QCOMPARE(back[i], expected);
        }
    }
};

// Builds a main with a QCoreApplication and no GUI that runs the slots of TestCsvExport.
QTEST_GUILESS_MAIN(TestCsvExport)
#include "test_csv_export.moc"
