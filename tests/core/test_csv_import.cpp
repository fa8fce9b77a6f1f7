/*
 * Exercises DataManager::import_csv_to_db on a store provided by StoreTestCase. Each case writes
 * CSV text to in.csv in the temporary folder, then checks the result message and the rows in bugs
 * and bug_history through raw SQL on the store's connection. put inserts fixture rows directly
 * with one fixed pair of stamps, so rows an import writes can be told apart by their stamps. The
 * cases cover refused files that must write nothing, the duplicate policies against one fixture
 * and one mixed file, value cleanup and new-ID assignment. They also cover rollback after a failed
 * insert and the content index used for matching, including after the store is reopened on the
 * same database file.
 */
#include "core/store/data_manager.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Header in the column order that put binds its fields in.
const QByteArray kHeader =
    "ID;Date;Time;Type;Priority;Where;Description;Status;Solution;Version;System;Ticket ID\r\n";

// Stores a report row as given, with its stamps; a null text becomes NULL.
void put(DataManager &store, const QStringList &fields) {
    SQLite::Statement insert(*store.conn,
                             "INSERT INTO bugs (id, date, time, type, priority, location, "
                             "description, status, solution, version, system, ticket_id, "
                             "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                             "'2020-01-01T00:00:00+00:00', '2020-01-01T00:00:00+00:00')");
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        // Fields past the end of the list bind as NULL, so a short list such as an ID and
        // description leaves every other column NULL.
        const QString value = i < fields.size() ? fields[i] : QString();
        // Null and empty differ here: QString() becomes SQL NULL while "" stores empty text, which
        // the null-to-empty update test relies on.
        if (value.isNull())
            insert.bind(i + 1);
        else
            insert.bind(i + 1, value.toStdString());
    }
    insert.exec();
}

// Runs a query returning one value and reads it as a 64-bit integer, used for row counts.
qint64 count(DataManager &store, const char *sql) {
    return store.conn->execAndGet(sql).getInt64();
}

QString text(DataManager &store, const QString &sql) {
    SQLite::Statement query(*store.conn, sql.toStdString());
    // No row and a NULL value both give a null QString, so a missing report reads the same as a
    // NULL column.
    if (!query.executeStep() || query.getColumn(0).isNull())
        return QString();
    return QString::fromStdString(query.getColumn(0).getString());
}

// The history rows of one report, oldest first, as "field|old|new|action".
QStringList history(DataManager &store, const QString &id) {
    SQLite::Statement query(*store.conn, "SELECT field, old_value, new_value, action FROM bug_history "
                                         "WHERE bug_id = ? ORDER BY id");
    query.bind(1, id.toStdString());
    QStringList rows;
    while (query.executeStep()) {
        QStringList row;
        for (int i = 0; i < 4; ++i)
            row << QString::fromStdString(query.getColumn(i).getString());
        // Parts are joined with |, so an empty value shows as two bars in a row, as in
        // record||Imported from CSV|created.
        rows << row.join(u'|');
    }
    return rows;
}

// Expected success message of an import with its six counters in this order; comparing it whole
// checks all counts at once.
QString summary(int added, int updated, int identical, int matching, int skipped, int renamed) {
    return QStringLiteral("CSV import finished successfully.\n\nReports added: %1\nReports updated: %2\n"
                          "Exact duplicates skipped: %3\nMatching reports skipped: %4\n"
                          "Conflicting IDs skipped: %5\nNew IDs assigned: %6")
        .arg(added)
        .arg(updated)
        .arg(identical)
        .arg(matching)
        .arg(skipped)
        .arg(renamed);
}

} // namespace

// Works on store_ and tmp_ from StoreTestCase; store_ is a unique pointer that some tests reset
// and rebuild on the same database_path to get a freshly opened store.
class TestCsvImport : public test_support::StoreTestCase {
    Q_OBJECT

    QString file(const QByteArray &content) {
        // Every call uses the name in.csv, so a later call targets the same path; a failed write
        // returns an empty path, on which the import then fails.
        const QString path = tmp_->filePath(QStringLiteral("in.csv"));
        if (!test_support::write_file(path, content))
            return QString();
        return path;
    }

    // Stored: BUG-1, BUG-2, BUG-3 and OLD-1 with four different contents.
    void store_policy_fixture() {
        // BUG-3's solution is NULL while the others are empty, and each row has its own ticket ID
        // so tests can see whether a stored row was rewritten.
        put(*store_, {"OLD-1", "2025-12-31", "23:00", "Sound", "Low", "Intro", "Music stutters", "Closed", "",
                      "Quorvin - 0.9", "", "T0001A-00000A"});
        put(*store_, {"BUG-1", "2026-01-01", "09:00", "UI", "High", "Menu", "Button is grey", "Open", "",
                      "Quorvin - 1.0", "", "T0001A-00001A"});
        put(*store_, {"BUG-2", "2026-01-02", "10:00", "Crash", "Critical", "Start", "Straße crashes", "Open",
                      "", "Quorvin - 1.0", "", "T0001A-00002A"});
        put(*store_, {"BUG-3", "2026-01-03", "11:00", "Text", "Low", "Help", "Typo", "Open", QString(),
                      "Quorvin - 1.0", "", "T0001A-00003A"});
    }

    // One record of each kind against the fixture above.
    QString policy_file() {
        // Going by the counts expected in policies, content matching ignores case, with ß matching
        // SS, as well as priority, status, solution and ticket ID, while an exact duplicate
        // differs only in surrounding blanks and ticket ID.
        return file(
            kHeader +
            // the same record as BUG-1, with blanks and another ticket ID: exact duplicate
            " BUG-1 ;2026-01-01;09:00;UI; High ;Menu;Button is grey;Open;;Quorvin - 1.0;;T9999Z-99999Z\r\n"
            // BUG-2's content under another ID, other case and priority: matching
            "X-1;2026-01-02;10:00;CRASH;Low;start;STRASSE CRASHES;Resolved;done;Quorvin - 1.0;;\r\n"
            // BUG-3's ID with new content: the conflict
            "BUG-3;2026-02-03;12:00;Text;Normal;Help;Typo in title;In progress;fixed;Quorvin - 1.0;;\r\n"
            // BUG-2's ID with OLD-1's content: matching wins over the conflict
            "BUG-2;2025-12-31;23:00;sound;High;INTRO;music stutters;Open;;Quorvin - 0.9;;\r\n"
            // new
            "NEW-1;2026-03-01;08:00;UI;Low;Options;Slider jumps;;;Quorvin - 1.0;;\r\n"
            // the content of NEW-1 again: dropped as a repeat in the file
            "NEW-2;2026-03-01;08:00;ui;High;OPTIONS;slider jumps;Open;;Quorvin - 1.0;;\r\n"
            // BUG-3's old content under a new ID: matching unless BUG-3 was updated
            "NEW-3;2026-01-03;11:00;Text;Low;Help;Typo;Open;;Quorvin - 1.0;;\r\n"
            // an ID the new-ID search must pass over
            "BUG-4;2026-04-01;07:00;UI;Low;Map;Map is blank;Open;;Quorvin - 1.0;;\r\n");
    }

private Q_SLOTS:
    // Into a store whose content index waits for its first look-up: matches against the
    // stored reports are still found, and the index, filled later, holds the new reports.
    void import_matches_before_the_index_is_filled() {
        // The stored row has NULL in every column but ID and description, yet the file's NEW-1,
        // with empty cells and another case, still matches it.
        put(*store_, {QStringLiteral("OLD-1"), QString(), QString(), QString(), QString(), QString(),
                      QStringLiteral("Sound stutters")});
        const QString path = store_->database_path;
        // The old store is closed before a new DataManager opens the same file, giving a store
        // whose index has not been filled yet.
        store_.reset();
        store_ = std::make_unique<DataManager>(path);
        const OperationResult result = store_->import_csv_to_db(
            file(kHeader + "NEW-1;;;;;;SOUND STUTTERS\r\nNEW-2;;;;;;Menu flickers\r\n"), std::nullopt);
        QVERIFY2(result.success, qPrintable(result.message));
        // One added (NEW-2) and one matching (NEW-1 against OLD-1).
        QCOMPARE(result.message, summary(1, 0, 0, 1, 0, 0));
        BugReport probe;
        probe.description = QStringLiteral("menu flickers");
        // Finding NEW-2 in another case shows the index, filled after the import, covers what the
        // import added.
        QCOMPARE(store_->find_matching_bug(probe), std::optional<QString>(QStringLiteral("NEW-2")));
    }

    void refused_files_write_nothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("message");
        // All required names in code-point order; an empty file or empty first line yields an
        // empty header, so none of them are found.
        const QString all_missing = QStringLiteral(
            "Missing required CSV columns: Date, Description, ID, Priority, Time, Type, Where");
        // The policy is checked first, so empty content still gives the policy message.
        QTest::newRow("unknown policy") << QByteArray() << "overwrite"
                                        << "The selected duplicate-handling option is not supported.";
        QTest::newRow("empty file") << QByteArray() << "new_id" << all_missing;
        QTest::newRow("empty first line") << "\r\n" + kHeader + "A-1;;;;;;d\r\n"
                                          << "new_id" << all_missing;
        // The byte-order mark is dropped, but names are neither trimmed nor case-folded, so " ID",
        // "time" and "Where " each miss.
        QTest::newRow("header names with blanks or other case")
            << QByteArray("\xEF\xBB\xBF ID;Date;time;Type;Priority;Description;Where \r\n") << "new_id"
            << "Missing required CSV columns: ID, Time, Where";
        QTest::newRow("header only") << kHeader << "new_id"
                                     << "The CSV file contains no bug records.";
        QTest::newRow("blank lines only") << kHeader + "\r\n\n\r"
                                          << "new_id"
                                          << "The CSV file contains no bug records.";
        // Rows are numbered by record with the header as row 1: the quoted two-line record is row
        // 2, the skipped blank line is not counted, and a blanks-only ID counts as no ID.
        QTest::newRow("row without ID counts records, not lines")
            << kHeader + "A-1;;;;;;\"two\r\nlines\"\r\n\r\n   ;;;;;;d\r\nB-1;;;;;;e\r\n"
            << "new_id"
            << "Row 3 has no ID.";
        // Missing IDs are reported before repeats, even though A-1 twice comes first in the file.
        QTest::newRow("row without ID comes before repeated IDs")
            << kHeader + "A-1;;;;;;d\r\nA-1;;;;;;d\r\n;;;;;;e\r\n"
            << "new_id"
            << "Row 4 has no ID.";
        // With ID named twice the later column is used, and the short record has no eighth field,
        // so its ID is empty though the first cell holds A-1.
        QTest::newRow("duplicated ID column, short record")
            << QByteArray("ID;Date;Time;Type;Priority;Where;Description;ID\r\nA-1;;;;;;d\r\n") << "new_id"
            << "Row 2 has no ID.";
        // Each repeated ID is listed once, case kept, sorted by code point, so BUG-10 precedes
        // BUG-9 and uppercase precedes lowercase.
        QTest::newRow("repeated IDs, distinct and in code-point order")
            << kHeader + "bug-1;;;;;;a\r\nBUG-9;;;;;;b\r\nBUG-10;;;;;;c\r\nBUG-9;;;;;;d\r\nbug-1;;;;;;e\r\n"
                         "BUG-10;;;;;;f\r\nBUG-9;;;;;;g\r\n"
            << "new_id"
            << "Duplicate IDs were found within the CSV file: BUG-10, BUG-9, bug-1.";
        // A-01 to A-12 each appear twice; the message lists ten and counts the remaining two.
        QByteArray twelve_repeated = kHeader;
        for (int i = 1; i <= 12; ++i)
            twelve_repeated +=
                QStringLiteral("A-%1;;;;;;d%1\r\nA-%1;;;;;;e%1\r\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
        QTest::newRow("twelve repeated IDs: the first ten and how many more")
            << twelve_repeated << "new_id"
            << "Duplicate IDs were found within the CSV file: A-01, A-02, A-03, A-04, A-05, A-06, A-07, "
               "A-08, A-09, A-10 and 2 more.";
        // Identical rows under one ID are refused, not merged.
        QTest::newRow("an exact repeat is a repeated ID")
            << kHeader + "A-1;;;;;;d\r\nA-1;;;;;;d\r\n"
            << "new_id"
            << "Duplicate IDs were found within the CSV file: A-1.";
        // A lone Latin-1 byte refuses the whole file.
        QTest::newRow("invalid UTF-8") << kHeader + "A-1;;;;;;Stra\xDF"
                                                    "e\r\n"
                                       << "new_id"
                                       << "The CSV file is not valid UTF-8 text.";
    }
    void refused_files_write_nothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, policy);
        QFETCH(QString, message);
        const OperationResult result =
            store_->import_csv_to_db(file(content), QStringLiteral("P - 1"), policy);
        QVERIFY(!result.success);
        QCOMPARE(result.message, message);
        // Both tables stay empty, so each refusal happens before anything is written.
        QCOMPARE(count(*store_, "SELECT COUNT(*) FROM bugs"), 0);
        QCOMPARE(count(*store_, "SELECT COUNT(*) FROM bug_history"), 0);
    }

    void missing_file_fails_with_a_reason() {
        const OperationResult result = store_->import_csv_to_db(tmp_->filePath(QStringLiteral("none.csv")));
        QVERIFY(!result.success);
        QVERIFY(!result.message.isEmpty());
        // The policy is checked before the file.
        QCOMPARE(store_
                     ->import_csv_to_db(tmp_->filePath(QStringLiteral("none.csv")), std::nullopt,
                                        QStringLiteral("New_ID"))
                     .message,
                 QStringLiteral("The selected duplicate-handling option is not supported."));
    }

    // A path that is not a regular file has no end to read (a pipe waits for a writer,
    // /dev/zero never ends) or is a folder: it is refused with a message naming it. A link
    // to a regular file is read as that file.
    void only_regular_files_are_read_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause"); // empty when the import succeeds
        QTest::newRow("pipe") << "pipe"
                              << "it is not a regular file";
        QTest::newRow("link to /dev/zero") << "zero link"
                                           << "it is not a regular file";
        QTest::newRow("folder") << "folder"
                                << "it is a folder";
        QTest::newRow("missing file") << "missing"
                                      << "No such file";
        QTest::newRow("link to a regular file") << "file link"
                                                << "";
    }
    void only_regular_files_are_read() {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const QString path = tmp_->filePath(QStringLiteral("source.csv"));
        if (kind == u"pipe") {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#else
            QSKIP("no named pipes here");
#endif
        } else if (kind == u"zero link") {
            // A path kind this system cannot build skips the row instead of failing it.
            if (!QFileInfo::exists(QStringLiteral("/dev/zero")) ||
                !QFile::link(QStringLiteral("/dev/zero"), path))
                QSKIP("no link to /dev/zero here");
        } else if (kind == u"folder") {
            // mkpath makes source.csv itself a folder.
            QVERIFY(QDir().mkpath(path));
        } else if (kind == u"file link") {
            const QString target = file(kHeader + "A-1;;;;;;one\r\n");
            if (!QFile::link(target, path))
                QSKIP("no links here");
        }

        const OperationResult result = store_->import_csv_to_db(path);
        if (cause.isEmpty()) {
            QVERIFY2(result.success, qPrintable(result.message));
            QCOMPARE(count(*store_, "SELECT COUNT(*) FROM bugs"), 1);
            return;
        }
        QVERIFY(!result.success);
        // The message must start with the path in native separators and then contain the row's
        // cause.
        QVERIFY2(
            result.message.startsWith(QStringLiteral("Could not import ") + QDir::toNativeSeparators(path)),
            qPrintable(result.message));
        QVERIFY2(result.message.contains(cause), qPrintable(result.message));
        QCOMPARE(count(*store_, "SELECT COUNT(*) FROM bugs"), 0);
    }

    void policies_data() {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("ids");
        // Under new_id, BUG-3's conflict is added as BUG-5, so NEW-1, BUG-4 and BUG-5 are added
        // and NEW-3 matches BUG-3's unchanged content; skip drops the conflict; update rewrites
        // BUG-3, so NEW-3 no longer matches it and is added instead.
        QTest::newRow("new_id") << "new_id" << summary(3, 0, 1, 4, 0, 1)
                                << QStringList{"BUG-1", "BUG-2", "BUG-3", "BUG-4", "BUG-5", "NEW-1", "OLD-1"};
        QTest::newRow("skip") << "skip" << summary(2, 0, 1, 4, 1, 0)
                              << QStringList{"BUG-1", "BUG-2", "BUG-3", "BUG-4", "NEW-1", "OLD-1"};
        QTest::newRow("update") << "update" << summary(3, 1, 1, 3, 0, 0)
                                << QStringList{"BUG-1", "BUG-2", "BUG-3", "BUG-4", "NEW-1", "NEW-3", "OLD-1"};
    }
    void policies() {
        QFETCH(QString, policy);
        QFETCH(QString, expected);
        QFETCH(QStringList, ids);
        store_policy_fixture();
        // A nullopt version leaves each record's Version cell as it is.
        const OperationResult result = store_->import_csv_to_db(policy_file(), std::nullopt, policy);
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.message, expected);

        QStringList stored;
        for (const BugReport &r : store_->fetch_all())
            stored << r.id;
        QCOMPARE(stored, ids);

        // Stored reports other than BUG-3 are untouched, and nothing is written for them.
        QCOMPARE(text(*store_, "SELECT ticket_id FROM bugs WHERE id = 'BUG-1'"),
                 QStringLiteral("T0001A-00001A"));
        QCOMPARE(text(*store_, "SELECT description FROM bugs WHERE id = 'BUG-2'"),
                 QStringLiteral("Straße crashes"));
        QVERIFY(history(*store_, QStringLiteral("BUG-1")).isEmpty());
        QVERIFY(history(*store_, QStringLiteral("BUG-2")).isEmpty());

        // New reports: a fresh ticket ID each, both stamps the import's one time.
        const QRegularExpression ticket(TICKET_PATTERN);
        const QString stamp = text(*store_, "SELECT created_at FROM bugs WHERE id = 'NEW-1'");
        QVERIFY(!stamp.isEmpty());
        // Concatenating both stamps and counting distinct values over non-fixture rows checks that
        // every new row got the same pair.
        QCOMPARE(count(*store_, "SELECT COUNT(DISTINCT created_at || updated_at) FROM bugs "
                                "WHERE created_at <> '2020-01-01T00:00:00+00:00'"),
                 1);
        // BUG-4's Ticket ID cell is empty in the file, yet its stored ticket must fit
        // TICKET_PATTERN.
        QVERIFY(ticket.match(text(*store_, "SELECT ticket_id FROM bugs WHERE id = 'BUG-4'")).hasMatch());
        QCOMPARE(text(*store_, "SELECT status FROM bugs WHERE id = 'NEW-1'"), QStringLiteral("Open"));
        QCOMPARE(history(*store_, QStringLiteral("NEW-1")), QStringList{"record||Imported from CSV|created"});

        if (policy == DuplicatePolicy::new_id) {
            // BUG-4 is in the file, so the conflict on BUG-3 takes BUG-5.
            QCOMPARE(history(*store_, QStringLiteral("BUG-5")),
                     QStringList{"id|BUG-3|BUG-5|created with new ID after import conflict"});
            // The renamed report holds the conflicting record's content, not the stored BUG-3's.
            QCOMPARE(text(*store_, "SELECT description FROM bugs WHERE id = 'BUG-5'"),
                     QStringLiteral("Typo in title"));
            QVERIFY(ticket.match(text(*store_, "SELECT ticket_id FROM bugs WHERE id = 'BUG-5'")).hasMatch());
        }
        if (policy == DuplicatePolicy::update) {
            // Update keeps the stored ticket ID and creation stamp and sets only updated_at to the
            // import's stamp.
            QCOMPARE(text(*store_, "SELECT ticket_id || ' ' || created_at FROM bugs WHERE id = 'BUG-3'"),
                     QStringLiteral("T0001A-00003A 2020-01-01T00:00:00+00:00"));
            QCOMPARE(text(*store_, "SELECT updated_at FROM bugs WHERE id = 'BUG-3'"), stamp);
            QCOMPARE(text(*store_, "SELECT description || '/' || status || '/' || solution FROM bugs "
                                   "WHERE id = 'BUG-3'"),
                     QStringLiteral("Typo in title/In progress/fixed"));
            // One history row per changed field in column order; unchanged fields write none, and
            // the NULL solution's old value shows empty.
            QCOMPARE(
                history(*store_, QStringLiteral("BUG-3")),
                (QStringList{"date|2026-01-03|2026-02-03|CSV update", "time|11:00|12:00|CSV update",
                             "priority|Low|Normal|CSV update", "description|Typo|Typo in title|CSV update",
                             "status|Open|In progress|CSV update", "solution||fixed|CSV update"}));
        } else {
            // skip and new_id leave the stored BUG-3 and its history as they were.
            QCOMPARE(text(*store_, "SELECT description FROM bugs WHERE id = 'BUG-3'"),
                     QStringLiteral("Typo"));
            QVERIFY(history(*store_, QStringLiteral("BUG-3")).isEmpty());
        }
    }

    void stop_names_every_conflict_and_writes_nothing() {
        store_policy_fixture();
        const OperationResult result =
            store_->import_csv_to_db(policy_file(), std::nullopt, DuplicatePolicy::stop);
        QVERIFY(!result.success);
        // BUG-2 carries the content of OLD-1, yet under "stop" it is a conflict too.
        QCOMPARE(result.message,
                 QStringLiteral(
                     "Import stopped. These IDs already exist but contain different data: BUG-2, BUG-3."));
        // Only the four fixture rows remain, so stop gathers every conflict before writing and
        // NEW-1 and BUG-4 are not added either.
        QCOMPARE(count(*store_, "SELECT COUNT(*) FROM bugs"), 4);
        QCOMPARE(count(*store_, "SELECT COUNT(*) FROM bug_history"), 0);
    }

    void update_of_a_null_field_to_empty_writes_no_history() {
        // Solution is NULL and the file gives it empty; only the priority change is logged, and
        // the stored solution reads empty afterwards.
        put(*store_, {"BUG-1", "d", "t", "UI", "Low", "w", "x", "Open", QString(), "V", QString(), ""});
        const OperationResult result = store_->import_csv_to_db(
            file(kHeader + "BUG-1;d;t;UI;High;w;x;Open;;V;;\r\n"), std::nullopt, DuplicatePolicy::update);
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.message, summary(0, 1, 0, 0, 0, 0));
        QCOMPARE(history(*store_, QStringLiteral("BUG-1")), QStringList{"priority|Low|High|CSV update"});
        QCOMPARE(text(*store_, "SELECT solution FROM bugs WHERE id = 'BUG-1'"), QStringLiteral(""));
    }

    void record_values_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("assign");
        QTest::addColumn<QString>("assigned");
        // id|status|solution|version|system|description of the stored report.
        QTest::addColumn<QString>("stored");
        QTest::newRow("short record, status Open") << kHeader + "A-1;d;t;UI;Low;w;desc\r\n"
                                                   << false << QString() << "A-1|Open|||| desc";
        // Status becomes Open only when the cell is exactly empty; a blanks-only cell is trimmed
        // to an empty status instead.
        QTest::newRow("empty status is Open, blanks-only status is empty")
            << kHeader + "A-1;d;t;UI;Low;w;one;;s;v;sys\r\nA-2;d;t;UI;Low;w;two;   ;s;v;sys\r\n"
            << false << QString() << "A-1|Open|s|v|sys| one\nA-2||s|v|sys| two";
        // Trimming removes a tab and a no-break space at the ends, while blanks and a CRLF inside
        // a quoted value stay.
        QTest::newRow("values trimmed, inner blanks and breaks kept, ticket ignored")
            << kHeader +
                   "\t A-1 ;d;t;UI;Low;w;\" two\r\nlines \"; Closed ; a  b ; v ;\u00a0sys;T1111A-11111A\r\n"
            << false << QString() << "A-1|Closed|a  b|v|sys| two\r\nlines";
        QTest::newRow("columns found by name, extra columns ignored")
            << QByteArray("Extra;Description;ID;Where;Type;Priority;Time;Date;Version\r\n"
                          "zzz;desc;A-1;w;UI;Low;t;d;v1\r\n")
            << false << QString() << "A-1|Open||v1|| desc";
        // A given version overrides the column, and the last row shows that an empty one empties
        // it.
        QTest::newRow("assigned version replaces the column, trimmed")
            << kHeader + "A-1;d;t;UI;Low;w;desc;;;v1;\r\n"
            << true << " Quorvin - 2.0 "
            << "A-1|Open||Quorvin - 2.0|| desc";
        QTest::newRow("assigned version without a Version column")
            << QByteArray("ID;Date;Time;Type;Priority;Where;Description\r\nA-1;d;t;UI;Low;w;desc\r\n") << true
            << "P - 1"
            << "A-1|Open||P - 1|| desc";
        QTest::newRow("empty assigned version empties the version")
            << kHeader + "A-1;d;t;UI;Low;w;desc;;;v1;\r\n"
            << true << ""
            << "A-1|Open|||| desc";
    }
    void record_values() {
        QFETCH(QByteArray, content);
        QFETCH(bool, assign);
        QFETCH(QString, assigned);
        QFETCH(QString, stored);
        const std::optional<QString> version = assign ? std::optional<QString>(assigned) : std::nullopt;
        const OperationResult result = store_->import_csv_to_db(file(content), version);
        QVERIFY2(result.success, qPrintable(result.message));
        QStringList rows;
        const QRegularExpression ticket(TICKET_PATTERN);
        for (const BugReport &r : store_->fetch_all()) {
            rows << QStringList{r.id, r.status, r.solution, r.version, r.system, " " + r.description}.join(
                u'|');
            // Every imported report gets a ticket ID fitting TICKET_PATTERN.
            QVERIFY(ticket.match(r.ticket_id).hasMatch());
        }
        QCOMPARE(rows.join(u'\n'), stored);
    }

    // Into a large store whose content index waits for its first look-up, the import
    // works out the stored reports' hashes itself, with worker connections: matches
    // must be found as in a small store, before and after the index is filled.
    void import_matches_the_contents_of_a_large_store_data() {
        QTest::addColumn<bool>("index_filled");
        QTest::newRow("index not filled yet") << false;
        QTest::newRow("index filled") << true;
    }

    void import_matches_the_contents_of_a_large_store() {
        QFETCH(bool, index_filled);
        {
            // One transaction holds the 30000 inserts; if an insert throws before commit, the
            // Transaction's destructor rolls them back.
            SQLite::Transaction transaction(*store_->conn);
            for (int i = 0; i < 30000; ++i)
                put(*store_, {QStringLiteral("S-%1").arg(i), "2026-01-01", "", "UI", "Low",
                              QStringLiteral("Room %1").arg(i % 97), QStringLiteral("Door %1 sticks").arg(i),
                              "Open", "", "", "", QStringLiteral("T%1").arg(i)});
            transaction.commit();
        }
        const QString path = store_->database_path;
        store_.reset();
        store_ = std::make_unique<DataManager>(path); // the index waits for its first look-up
        if (index_filled)
            QVERIFY(!store_->find_matching_bug(BugReport()));
        // The first two carry stored contents under other IDs (one in other case and
        // blanks), the third is new.
        const OperationResult result = store_->import_csv_to_db(
            file(kHeader + "N-1;2026-01-01;;UI;High;Room 5;Door 29105 sticks;;;;\r\n"
                           "N-2;2026-01-01;;ui;Low; room 3 ;DOOR 3 STICKS;;;;\r\n"
                           "N-3;2026-01-01;;UI;Low;Room 5;Door 30001 sticks;;;;\r\n"));
        // N-1 matches S-29105 (29105 modulo 97 is 5) despite another priority, N-2 matches S-3
        // through case and blanks, and N-3 is new since IDs end at S-29999.
        QCOMPARE(result.message, summary(1, 0, 0, 2, 0, 0));
        // The matching N-1 is not stored under its own ID.
        QVERIFY(!store_->bug_exists(QStringLiteral("N-1")));
        QVERIFY(store_->bug_exists(QStringLiteral("N-3")));
    }

    void second_import_of_the_same_file_writes_nothing() {
        // More rows than one ID look-up takes, so it runs in several parts.
        QByteArray content = kHeader;
        for (int i = 1; i <= 1234; ++i)
            content +=
                QStringLiteral("R-%1;2026-01-01;;UI;Low;Room %1;Door %1 sticks;;;;\r\n").arg(i).toUtf8();
        const QString path = file(content);
        // Each row has its own description, so all 1234 are new and none match another.
        const OperationResult first = store_->import_csv_to_db(path, QStringLiteral("P - 1"));
        QCOMPARE(first.message, summary(1234, 0, 0, 0, 0, 0));
        // One history row per report, in the file's order.
        QStringList expected_history;
        for (int i = 1; i <= 1234; ++i)
            expected_history << QStringLiteral("R-%1|record||Imported from CSV|created").arg(i);
        QCOMPARE(text(*store_, "SELECT group_concat(row, ' ') FROM (SELECT bug_id || '|' || field || '|' || "
                               "old_value || '|' || new_value || '|' || action AS row FROM bug_history "
                               "ORDER BY id)"),
                 expected_history.join(u' '));
        const qint64 history_rows = count(*store_, "SELECT COUNT(*) FROM bug_history");
        // Importing the same file again counts every row as an exact duplicate and adds no
        // history, and the ticket IDs stay distinct.
        const OperationResult second = store_->import_csv_to_db(path, QStringLiteral("P - 1"));
        QCOMPARE(second.message, summary(0, 0, 1234, 0, 0, 0));
        QCOMPARE(count(*store_, "SELECT COUNT(*) FROM bug_history"), history_rows);
        QCOMPARE(count(*store_, "SELECT COUNT(DISTINCT ticket_id) FROM bugs"), 1234);
    }

    void new_ids_skip_taken_and_file_ids_and_fill_gaps() {
        // Stored: X-1, X-2, X-4, LOGIN, LOGIN-2 and A12B; X-3 is free.
        for (const char *id : {"X-1", "X-2", "X-4", "LOGIN", "LOGIN-2", "A12B"})
            put(*store_, {id, "", "", "", "", "", QStringLiteral("stored %1").arg(id), "Open"});
        const OperationResult result = store_->import_csv_to_db(
            file(kHeader + "X-2;;;;;;new a\r\nX-4;;;;;;new b\r\nX-3;;;;;;new c\r\nLOGIN;;;;;;new d\r\n"
                           "A12B;;;;;;new e\r\nX-1;;;;;;new f\r\n"),
            std::nullopt, DuplicatePolicy::new_id);
        QVERIFY2(result.success, qPrintable(result.message));
        // Five renamed while X-3 keeps its ID: each conflict takes the lowest number not stored,
        // not in the file and not already assigned, so X-2 gets X-5, X-4 gets X-6 and X-1 gets
        // X-7, and a bare ID starts at 2, giving LOGIN-3 past the stored LOGIN-2 and A12B-2.
        QCOMPARE(result.message, summary(6, 0, 0, 0, 0, 5));
        QCOMPARE(text(*store_, "SELECT group_concat(bug_id || '<' || old_value, ' ') FROM "
                               "(SELECT * FROM bug_history WHERE field = 'id' ORDER BY id)"),
                 QStringLiteral("X-5<X-2 X-6<X-4 LOGIN-3<LOGIN A12B-2<A12B X-7<X-1"));
    }

    void failed_write_rolls_everything_back() {
        put(*store_, {"A-1", "", "", "", "", "", "stored", "Open"});
        // A trigger refuses the third insert: the first two must not stay.
        store_->conn->exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON bugs WHEN new.id = 'C-1' "
                           "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END");
        // The temp trigger exists only on this connection and fires on C-1 after A-2 and B-1 were
        // inserted; both must be rolled back, and the message is the database's own error text.
        const OperationResult result =
            store_->import_csv_to_db(file(kHeader + "A-2;;;;;;one\r\nB-1;;;;;;two\r\nC-1;;;;;;three\r\n"));
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("refused for the test"));
        QCOMPARE(count(*store_, "SELECT COUNT(*) FROM bugs"), 1);
        QCOMPARE(count(*store_, "SELECT COUNT(*) FROM bug_history"), 0);
    }

    void content_index_stays_current_after_imports() {
        // Builds a report with only date, type, location and description, in the case the caller
        // gives, to query the index.
        auto probe = [](const char *location, const char *description) {
            BugReport values;
            values.date = QStringLiteral("2026-01-01");
            values.type = QStringLiteral("ui");
            values.location = QString::fromUtf8(location);
            values.description = QString::fromUtf8(description);
            return values;
        };
        QVERIFY(store_->import_csv_to_db(file(kHeader + "A-1;2026-01-01;;UI;Low;Hall;Lamp flickers;;;;\r\n"))
                    .success);
        // Other case in type, location and description still finds A-1.
        QCOMPARE(store_->find_matching_bug(probe("HALL", "lamp FLICKERS")), std::optional<QString>("A-1"));

        // A failed import leaves neither its reports in the index nor the index unkept.
        store_->conn->exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON bugs WHEN new.id = 'C-1' "
                           "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END");
        QVERIFY(!store_
                     ->import_csv_to_db(file(kHeader + "B-1;2026-01-01;;UI;Low;Door;Door sticks;;;;\r\n"
                                                       "C-1;2026-01-01;;UI;Low;Gate;Gate sticks;;;;\r\n"))
                     .success);
        // B-1 was inserted before the trigger fired, yet after the rollback its content must not
        // be found.
        QCOMPARE(store_->find_matching_bug(probe("door", "door sticks")), std::nullopt);
        BugReport roof = probe("Roof", "Roof leaks");
        roof.id = QStringLiteral("D-1");
        // A report added through add_bug after the failed import must be found right away.
        QVERIFY(store_->add_bug(roof).success);
        QCOMPARE(store_->find_matching_bug(probe("ROOF", "roof leaks")), std::optional<QString>("D-1"));
    }
};

// Runs the slots with a console application object only.
QTEST_GUILESS_MAIN(TestCsvImport)
#include "test_csv_import.moc"
