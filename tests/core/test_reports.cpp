/*
 * Tests the report store's lookups, bulk reads, ID suggestions, duplicate detection and report
 * creation against a real SQLite file. Helpers insert rows straight through SQLiteCpp to get past
 * add_bug's checks. store_mixed_reports builds tables whose ID order differs from rowid order and
 * whose columns mix NULL, empty, non-ASCII, repeated and unique texts. reports_in_id_order is one
 * plain ordered query used as a reference that fetch_all must reproduce field by field, NULL
 * versus empty text included. Several tests hold transactions open, write through second
 * connections or rename another file over the database. They check that fetch_all,
 * next_available_id and find_matching_bug follow the live database and not remembered state.
 */
#include "core/store/content_hash.h"
#include "core/store/data_manager.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <optional>

// Lets BugReport travel through QTest data columns, as add_bug_refusals_data does.
Q_DECLARE_METATYPE(BugReport)

namespace {

// Fills every column but id, description and type with fixed values, so two calls differing only
// in description agree on all other content. solution and system are empty text, not NULL, and
// ticket_id keeps its default.
BugReport report(const QString &id, const QString &description, const QString &type = QStringLiteral("UI")) {
    BugReport r;
    r.id = id;
    r.date = QStringLiteral("2026-01-02");
    r.time = QStringLiteral("10:30");
    r.type = type;
    r.priority = QStringLiteral("Normal");
    r.location = QStringLiteral("Main menu");
    r.description = description;
    r.status = QStringLiteral("Open");
    r.solution = QLatin1String("");
    r.version = QStringLiteral("App - 1.0");
    r.system = QLatin1String("");
    return r;
}

// Stores bare rows with the given IDs, bypassing add_bug's checks.
void store_ids(DataManager &store, const QStringList &ids) {
    // Sets only id, description and ticket_id, so the other columns take their table defaults. The
    // statement is prepared once and reset before each row.
    SQLite::Statement insert(*store.conn, "INSERT INTO bugs (id, description, ticket_id) VALUES (?, ?, ?)");
    for (const QString &id : ids) {
        insert.reset();
        insert.bind(1, id.toStdString());
        // The text 'text of <id>' is what content_index_fills_on_first_lookup later probes for in
        // upper case.
        insert.bind(2, ("text of " + id).toStdString());
        // Each row takes a fresh value from the store's own generator rather than a fixed literal.
        insert.bind(3, store.generate_ticket_id().toStdString());
        insert.exec();
    }
}

// Returns the single integer of a COUNT query run on the store's connection.
int count(DataManager &store, const char *sql) {
    return store.conn->execAndGet(sql).getInt();
}

// Stores count reports whose ID order differs from their storage order, with no value,
// empty text, text beyond ASCII and repeated and unique texts spread over the columns.
// Row numbers are step apart, so a step above one leaves gaps between them.
void store_mixed_reports(SQLite::Database &db, int count, int step) {
    // One transaction commits all rows together; otherwise the 30000-row cases would commit each
    // insert separately.
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, "INSERT INTO bugs (rowid, id, date, time, type, priority, location, "
                                 "description, status, solution, version, system, ticket_id) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < count; ++i) {
        insert.reset();
        // Rowids are 1, 1+step, 1+2·step and so on; with step 50 and 300 reports they run from 1
        // to 14951.
        insert.bind(1, static_cast<int64_t>(1 + i * step));
        // Multiplying by a number prime to the count scatters the ID order.
        insert.bind(2, QStringLiteral("R-%1").arg((i * 7919) % count).toStdString());
        for (int column = 3; column <= 13; ++column) {
            // Parameters 3 to 13 are date through ticket_id. The kind (i + 3·column) mod 11 shifts
            // with both row and column: for i = 0, date gets kind 9 ('v9'), time gets kind 1
            // (empty text) and system gets kind 0 (NULL).
            const int kind = (i + column * 3) % 11;
            // The NULL test comes before the column 13 test, so some rows also get a NULL
            // ticket_id.
            if (kind == 0)
                insert.bind(column); // no value
            else if (column == 13)
                insert.bind(column, QStringLiteral("T-%1").arg(i).toStdString()); // unique
            else if (kind == 1)
                insert.bind(column, "");
            else if (kind == 2)
                insert.bind(column, QStringLiteral("\u00e9t\u00e9 %1").arg(i % 17).toStdString());
            else if (kind == 3)
                insert.bind(column,
                            QStringLiteral("unique %1 in column %2").arg(i).arg(column).toStdString());
            else
                insert.bind(column, QStringLiteral("v%1").arg(kind).toStdString());
        }
        insert.exec();
    }
    transaction.commit();
}

// Every report in ID order through one plain query, as a reference.
QList<BugReport> reports_in_id_order(SQLite::Database &db) {
    QList<BugReport> reports;
    // Selects BUG_FIELDS in order, so query column i lines up with BugReport field i.
    SQLite::Statement query(db, "SELECT " + BUG_FIELDS.join(QStringLiteral(", ")).toStdString() +
                                    " FROM bugs ORDER BY id");
    while (query.executeStep()) {
        BugReport report;
        for (int i = 0; i < BugReport::FieldCount; ++i) {
            const SQLite::Column column = query.getColumn(i);
            // A NULL column leaves the field as a null QString, keeping it apart from empty text.
            if (!column.isNull())
                report[i] = QString::fromStdString(column.getString());
        }
        reports.append(report);
    }
    return reports;
}

// Compares field by field and checks isNull separately, because QString equality treats a null
// string and empty text as equal.
void compare_reports(const QList<BugReport> &actual, const QList<BugReport> &expected) {
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype row = 0; row < actual.size(); ++row) {
        for (int field = 0; field < BugReport::FieldCount; ++field) {
            QCOMPARE(actual[row][field], expected[row][field]);
            QCOMPARE(actual[row][field].isNull(), expected[row][field].isNull());
        }
    }
}

} // namespace

class TestReports : public test_support::StoreTestCase {
    Q_OBJECT

private Q_SLOTS:
    // The expected order puts BUG-10 before BUG-9 and every upper-case ID before bug-1. That is
    // code-point order: '1' sorts below '9', and 'B' sorts below 'b'.
    void lookups_keep_case_and_order_by_code_point() {
        store_ids(*store_, {QStringLiteral("BUG-9"), QStringLiteral("BUG-10"), QStringLiteral("bug-1"),
                            QStringLiteral("BUG-UI-000003")});
        QVERIFY(store_->bug_exists(QStringLiteral("BUG-UI-000003")));
        // A lower-case spelling of a stored ID is not found, so lookups do no case folding.
        QVERIFY(!store_->bug_exists(QStringLiteral("bug-ui-000003")));
        const auto found = store_->get_bug(QStringLiteral("BUG-UI-000003"));
        QVERIFY(found);
        QCOMPARE(found->id, QStringLiteral("BUG-UI-000003"));
        QVERIFY(!store_->get_bug(QStringLiteral("bug-ui-000003")));

        QStringList order;
        for (const BugReport &r : store_->fetch_all())
            order << r.id;
        QCOMPARE(order, QStringList({QStringLiteral("BUG-10"), QStringLiteral("BUG-9"),
                                     QStringLiteral("BUG-UI-000003"), QStringLiteral("bug-1")}));
    }

    void reads_keep_no_value_apart_from_empty_text() {
        // Written raw because add_bug stores a missing system as empty text (see
        // add_bug_stores_a_new_report). Only a direct insert leaves location NULL beside an empty
        // system.
        store_->conn->exec("INSERT INTO bugs (id, description, location, system, ticket_id) "
                           "VALUES ('OLD-1', 'd', NULL, '', 'T0000A-00000A')");
        const auto old = store_->get_bug(QStringLiteral("OLD-1"));
        QVERIFY(old);
        QVERIFY(old->location.isNull());
        QVERIFY(!old->system.isNull());
        QVERIFY(old->system.isEmpty());
        // fetch_all reads the same row through its own path and must give the same report as
        // get_bug.
        QCOMPARE(store_->fetch_all().value(0), *old);
    }

    // Reading all reports shares repeated short texts; every report must still read
    // exactly as it does alone: more distinct texts than fit the sharing table, texts
    // around its length limit, text beyond ASCII, no value and empty text.
    void fetch_all_reads_every_text_as_stored() {
        SQLite::Transaction transaction(*store_->conn);
        SQLite::Statement insert(*store_->conn,
                                 "INSERT INTO bugs (id, date, type, location, description, status, system, "
                                 "ticket_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // Six types cycle per row: plain ASCII, non-ASCII, NULL, empty, 48 x's and 49 x's. The
        // last two sit on either side of the length limit.
        const QStringList types = {QStringLiteral("UI"),
                                   QStringLiteral("Stra\u00dfe"),
                                   QString(),
                                   QLatin1String(""),
                                   QString(48, u'x'),
                                   QString(49, u'x')};
        // Dates repeat only after 5000 rows, descriptions every 10, systems every 3 and statuses
        // every 2. Some columns are shared heavily while date is almost all distinct.
        for (int i = 0; i < 6000; ++i) {
            insert.reset();
            insert.bind(1, QStringLiteral("B-%1").arg(i).toStdString());
            insert.bind(2, QStringLiteral("D-%1").arg(i % 5000).toStdString());
            const QString type = types[i % types.size()];
            // A null QString is bound as SQL NULL, not as empty text, so the NULL row stays apart
            // from the empty one.
            if (type.isNull())
                insert.bind(3);
            else
                insert.bind(3, type.toStdString());
            // location is 47, 48 or 49 copies of a letter from a to g; i = 10, for example, gives
            // 48 copies of 'd'.
            insert.bind(4, QString(47 + i % 3, QChar(u'a' + i % 7)).toStdString());
            insert.bind(5, QStringLiteral("text %1 \u00e9").arg(i % 10).toStdString());
            insert.bind(6, (i % 2 ? "Open" : "Closed"));
            // The character lies outside the Basic Multilingual Plane, so it takes four UTF-8
            // bytes and two QString code units.
            insert.bind(7, QStringLiteral("\U0001F600 %1").arg(i % 3).toStdString());
            insert.bind(8, store_->generate_ticket_id().toStdString());
            insert.exec();
        }
        transaction.commit();
        const QList<BugReport> all = store_->fetch_all();
        QCOMPARE(all.size(), 6000);
        // Each of the 6000 reports must equal get_bug's single-row read, and its isNull pattern
        // must match field by field.
        for (const BugReport &r : all) {
            const auto alone = store_->get_bug(r.id);
            QVERIFY(alone);
            QCOMPARE(r, *alone);
            for (int field = 0; field < BugReport::FieldCount; ++field)
                QCOMPARE(r[field].isNull(), (*alone)[field].isNull());
        }
    }

    // A large store is read in parts that must fit together into exactly what one
    // ordered query gives, also while other connections write and when the parts
    // cannot all be read alike.
    void fetch_all_matches_one_ordered_query_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("situation");
        // Eight situations per count give 16 rows. The 30000 rows make the store's partwise read
        // actually span several parts.
        for (const int count : {300, 30000}) {
            const QByteArray size = QByteArray::number(count) + " reports";
            QTest::newRow(size + ", dense") << count << 1 << "";
            QTest::newRow(size + ", gaps between rows") << count << 3 << "";
            QTest::newRow(size + ", scattered rows") << count << 50 << "";
            QTest::newRow(size + ", WAL mode") << count << 1 << "wal";
            QTest::newRow(size + ", own uncommitted rows") << count << 1 << "own transaction";
            QTest::newRow(size + ", another writer's uncommitted rows") << count << 1 << "other writer";
            QTest::newRow(size + ", file renamed over") << count << 1 << "file replaced";
            QTest::newRow(size + ", file with the same header renamed over")
                << count << 1 << "file replaced, same header";
        }
    }

    void fetch_all_matches_one_ordered_query() {
        QFETCH(int, count);
        QFETCH(int, step);
        QFETCH(QString, situation);
        SQLite::Database &db = *store_->conn;
        // Set before any rows go in, so the WAL rows are written under that journal mode.
        if (situation == u"wal")
            db.exec("PRAGMA journal_mode = WAL");
        store_mixed_reports(db, count, step);

        // Both stay alive until the function returns. The SQLiteCpp Transaction rolls back when
        // destroyed uncommitted, and the other writer never commits.
        std::optional<SQLite::Transaction> own;
        std::unique_ptr<SQLite::Database> other;
        if (situation == u"own transaction") {
            own.emplace(db);
            // Touches every fifth row and adds R-new on the store's own connection, so both must
            // appear in fetch_all and the expected count becomes count + 1.
            db.exec("UPDATE bugs SET status = 'changed' WHERE rowid % 5 = 0");
            db.exec("INSERT INTO bugs (id, description) VALUES ('R-new', 'uncommitted')");
        } else if (situation == u"other writer") {
            // A second read-write connection holds BEGIN IMMEDIATE open. The store must still read
            // only committed rows, without R-new or the changed statuses.
            other = std::make_unique<SQLite::Database>(store_->database_path.toStdString(),
                                                       SQLite::OPEN_READWRITE);
            other->exec("BEGIN IMMEDIATE");
            // Few enough changes to stay in the writer's cache: spilled to the file, they
            // would lock every reader out.
            other->exec("UPDATE bugs SET status = 'changed' WHERE rowid % 1000 = 0");
            other->exec("INSERT INTO bugs (id, description) VALUES ('R-new', 'uncommitted')");
        } else if (situation.startsWith(u"file replaced")) {
#ifdef Q_OS_WIN
            QSKIP("an open database file cannot be replaced here");
#endif
            // A copy with other reports takes the file's name; the open store keeps
            // reading the file it opened.
            const QString copy = tmp_->filePath(QStringLiteral("copy.db"));
            if (situation == u"file replaced") {
                // VACUUM INTO writes a full copy of the current database. Every copied row then
                // gets a changed status and description, so any read served from the renamed file
                // would differ from the reference.
                db.exec("VACUUM INTO '" + copy.toStdString() + "'");
                SQLite::Database changed(copy.toStdString(), SQLite::OPEN_READWRITE);
                changed.exec("UPDATE bugs SET status = 'changed', description = 'other file'");
            } else {
                // Changed in place, byte for byte as long, and given the first 100 bytes of
                // the open file: nothing in its header tells the copy apart.
                QVERIFY(QFile::copy(store_->database_path, copy));
                {
                    SQLite::Database changed(copy.toStdString(), SQLite::OPEN_READWRITE);
                    // Turns values such as 'v5' into 'w5' of the same length, so the copy's size
                    // stays equal to the original's, as checked below.
                    changed.exec("UPDATE bugs SET location = replace(location, 'v', 'w')");
                }
                QFile original(store_->database_path);
                QFile changed(copy);
                QVERIFY(original.open(QIODevice::ReadOnly));
                QVERIFY(changed.open(QIODevice::ReadWrite));
                QCOMPARE(changed.size(), original.size());
                // SQLite's database header is the first 100 bytes and includes a change counter,
                // which the update bumped. Writing the open file's header over the copy hides that
                // difference.
                const QByteArray header = original.read(100);
                QVERIFY(changed.read(100) != header);
                QVERIFY(changed.seek(0));
                QCOMPARE(changed.write(header), qint64(header.size()));
            }
            // QFile::rename does not overwrite an existing file, so the original name is removed
            // first.
            QVERIFY(QFile::remove(store_->database_path));
            QVERIFY(QFile::rename(copy, store_->database_path));
        }

        // Read through the same connection, the reference sees what the store should see: its own
        // uncommitted rows, not the other writer's, and the file it opened.
        const QList<BugReport> expected = reports_in_id_order(db);
        // Only the own-transaction case adds a visible row, R-new; the other writer's R-new stays
        // invisible to this connection.
        QCOMPARE(expected.size(), count + (situation == u"own transaction" ? 1 : 0));
        compare_reports(store_->fetch_all(), expected);
        // A second call catches state left behind by the first call.
        compare_reports(store_->fetch_all(), expected); // and again, with memory reused
        if (situation.startsWith(u"file replaced")) {
            // The content index is filled from the open file alone as well.
            for (qsizetype i = 0; i < expected.size(); i += 97) {
                const std::optional<QString> match = store_->find_matching_bug(expected[i]);
                QVERIFY2(match, qPrintable(expected[i].id));
                // The match may be another report with equal content, so signatures are compared
                // instead of IDs.
                QCOMPARE(content_signature(*store_->get_bug(*match)), content_signature(expected[i]));
            }
        }
    }

    void next_available_id_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        // Splits a comma list and keeps blanks inside entries, such as 'BUG-2 '. SkipEmptyParts
        // turns an empty text into no IDs.
        const auto ids = [](const char *list) {
            return QString::fromUtf8(list).split(u',', Qt::SkipEmptyParts);
        };
        QTest::newRow("next number") << "BUG-UI-000001" << ids("BUG-UI-000001") << "BUG-UI-000002";
        QTest::newRow("fills a gap") << "BUG-UI-000001" << ids("BUG-UI-000001,BUG-UI-000003")
                                     << "BUG-UI-000002";
        // The search restarts from 1 in the request's six-digit width rather than continuing after
        // 7.
        QTest::newRow("counts from one") << "BUG-UI-000007" << ids("BUG-UI-000007") << "BUG-UI-000001";
        // Once X-1 to X-9 are taken, the number grows past one digit to X-10.
        QTest::newRow("grows past width") << "X-9" << ids("X-1,X-2,X-3,X-4,X-5,X-6,X-7,X-8,X-9") << "X-10";
        QTest::newRow("grows twice") << "X-1" << ids("X-1,X-2,X-3,X-4,X-5,X-6,X-7,X-8,X-9,X-10,X-11")
                                     << "X-12";
        // Without a digit run at the end, a dash suffix counts from 2. LOGIN-3 and LOGIN-20 leave
        // LOGIN-2 free in the next row.
        QTest::newRow("no digits") << "LOGIN" << ids("LOGIN,LOGIN-2") << "LOGIN-3";
        QTest::newRow("dash form fills gap") << "LOGIN" << ids("LOGIN,LOGIN-3,LOGIN-20") << "LOGIN-2";
        // A blank-only request falls back to BUG, and to BUG-2 when BUG is taken.
        QTest::newRow("blanks only, taken") << "   " << ids("BUG") << "BUG-2";
        QTest::newRow("blanks only, free") << " \t " << QStringList() << "BUG";
        // A free request is returned trimmed.
        QTest::newRow("free request") << " BUG-UI-000001 " << QStringList() << "BUG-UI-000001";
        QTest::newRow("digits not at end") << "A12B" << ids("A12B") << "A12B-2";
        QTest::newRow("other forms between candidates")
            << "BUG-1" << ids("BUG-1,BUG-1a,BUG-10,BUG-2,BUG-2 ,BUG-3") << "BUG-4";
        // Two non-ASCII decimal digits count as a run of width 2, and the suggestion is written in
        // ASCII digits as A01.
        QTest::newRow("Arabic-Indic digits") << "A\u0661\u0662" << ids("A\u0661\u0662") << "A01";
        // The digit outside the BMP counts as one character, so the width is 1 and the result is
        // A1 rather than A01.
        QTest::newRow("supplementary digit is one character") << "A\U0001D7CE" << ids("A\U0001D7CE") << "A1";
        // A line feed in the request sends it to the dash form even though it ends in a digit.
        QTest::newRow("line feed takes dash form") << "A\nB7" << ids("A\nB7") << "A\nB7-2";
    }
    void next_available_id() {
        QFETCH(QString, request);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        // Taken IDs go in raw, so trailing blanks and line feeds reach the table unchanged.
        store_ids(*store_, taken);
        QCOMPARE(store_->next_available_id(request), expected);
    }

    // Remembered numbers must not outlive a deleted report, a rollback or another
    // connection's change.
    void next_available_id_follows_every_change() {
        const QString request = QStringLiteral("BUG-UI-000001");
        store_ids(*store_, {QStringLiteral("BUG-UI-000001"), QStringLiteral("BUG-UI-000002")});
        QCOMPARE(store_->next_available_id(request), QStringLiteral("BUG-UI-000003"));
        store_ids(*store_, {QStringLiteral("BUG-UI-000003")});
        QCOMPARE(store_->next_available_id(request), QStringLiteral("BUG-UI-000004"));

        // Deleting 000002 reopens that gap, so a remembered highest number would wrongly give
        // 000004.
        store_->conn->exec("DELETE FROM bugs WHERE id = 'BUG-UI-000002'");
        QCOMPARE(store_->next_available_id(request), QStringLiteral("BUG-UI-000002"));
        {
            SQLite::Transaction transaction(*store_->conn);
            store_ids(*store_, {QStringLiteral("BUG-UI-000002"), QStringLiteral("BUG-UI-000004")});
            // Inside the transaction 1 to 4 are taken, giving 000005. The rollback at the closing
            // brace must free 000002 again.
            QCOMPARE(store_->next_available_id(request), QStringLiteral("BUG-UI-000005"));
        } // rolled back
        QCOMPARE(store_->next_available_id(request), QStringLiteral("BUG-UI-000002"));

        // Renaming 000001 to 000009 frees number 1 while 9 is taken.
        store_->conn->exec("UPDATE bugs SET id = 'BUG-UI-000009' WHERE id = 'BUG-UI-000001'");
        QCOMPARE(store_->next_available_id(request), QStringLiteral("BUG-UI-000001"));
        store_ids(*store_, {QStringLiteral("BUG-UI-000001"), QStringLiteral("BUG-UI-000002")});
        // With 1, 2, 3 and 9 taken, the lowest free number is 4.
        QCOMPARE(store_->next_available_id(request), QStringLiteral("BUG-UI-000004"));
        {
            SQLite::Database other(store_->database_path.toStdString(), SQLite::OPEN_READWRITE);
            // Runs outside any transaction, so it commits at once on the other connection. The
            // store must notice a change it did not make itself.
            other.exec("DELETE FROM bugs WHERE id = 'BUG-UI-000002'");
        }
        QCOMPARE(store_->next_available_id(request), QStringLiteral("BUG-UI-000002"));
    }

    void same_record_and_content_rules() {
        BugReport left = report(QStringLiteral("A"), QStringLiteral("Straße bricht"));
        BugReport right = left;
        right.id = QStringLiteral("B");
        right.ticket_id = QStringLiteral("T1234A-12345B");
        right.description = QStringLiteral("\u00a0Straße bricht\t");
        right.solution = QString(); // no value equals empty text
        // _same_record ignores the ID, ticket_id, surrounding blanks including a no-break space,
        // and NULL versus empty text.
        QVERIFY(DataManager::_same_record(left, right));
        right.priority = QStringLiteral("normal");
        // Letter case still counts for _same_record: Normal and normal differ.
        QVERIFY(!DataManager::_same_record(left, right));

        BugReport shouted = left;
        shouted.description = QStringLiteral("\u00a0STRASSE BRICHT ");
        shouted.type = QStringLiteral("ui");
        shouted.priority = QStringLiteral("Critical");
        shouted.status = QStringLiteral("Closed");
        shouted.solution = QStringLiteral("Fixed");
        // content_signature ignores priority, status and solution, and folds case and surrounding
        // blanks, with ß matching SS. The test expects seven fields.
        QCOMPARE(content_signature(left), content_signature(shouted));
        QCOMPARE(content_signature(left).size(), 7);
        shouted.system = QStringLiteral("Windows");
        // system is one of the seven fields, so changing it alone changes the signature.
        QVERIFY(content_signature(left) != content_signature(shouted));
    }

    void content_match_walks_in_id_order_and_excludes_exactly() {
        // BUG-10 sorts before BUG-2 in ID order, so it is the first match. Its content differs
        // only in case, blanks and a NULL solution and system, while its priority differs too.
        QVERIFY(store_->add_bug(report(QStringLiteral("BUG-2"), QStringLiteral("Fenster flackert"))).success);
        // A stored row with the same content but no value in two columns.
        store_->conn->exec("INSERT INTO bugs (id, date, time, type, priority, location, description, status, "
                           "version, ticket_id) VALUES ('BUG-10', '2026-01-02', ' 10:30', 'ui', 'High', "
                           "'MAIN MENU', 'FENSTER FLACKERT', 'Open', 'app - 1.0', 'T0000A-00000A')");
        BugReport probe = report(QStringLiteral("NEW"), QStringLiteral(" fenster flackert\u00a0"));
        QCOMPARE(store_->find_matching_bug(probe), std::optional<QString>(QStringLiteral("BUG-10")));
        // Excluding BUG-10 exactly skips it and returns BUG-2; ' BUG-10' excludes nothing, so
        // BUG-10 comes back.
        QCOMPARE(store_->find_matching_bug(probe, QStringLiteral("BUG-10")),
                 std::optional<QString>(QStringLiteral("BUG-2")));
        QCOMPARE(store_->find_matching_bug(probe, QStringLiteral(" BUG-10")),
                 std::optional<QString>(QStringLiteral("BUG-10")));
        probe.version = QStringLiteral("App - 2.0");
        // version is part of the content, so App - 2.0 matches neither report.
        QCOMPARE(store_->find_matching_bug(probe), std::nullopt);
    }

    // Writers of other operations match inside their own transactions: the match must
    // see their uncommitted rows and forget them after a rollback, and it must follow
    // edits, deletions and another connection's commits.
    void content_match_follows_transactions_and_edits() {
        const BugReport probe = report(QStringLiteral("P"), QStringLiteral("Sound stutters"));
        {
            SQLite::Transaction transaction(*store_->conn);
            store_->conn->exec("INSERT INTO bugs (id, date, time, type, location, description, version, "
                               "ticket_id) VALUES ('IMP-1', '2026-01-02', '10:30', 'UI', 'Main menu', "
                               "'sound stutters', 'App - 1.0', 'T0000A-00000A')");
            // The raw insert is uncommitted but on the store's own connection, so it must match.
            // Leaving the block rolls it back, and the next look-up must find nothing.
            QCOMPARE(store_->find_matching_bug(probe), std::optional<QString>(QStringLiteral("IMP-1")));
        }
        QCOMPARE(store_->find_matching_bug(probe), std::nullopt);

        QVERIFY(store_->add_bug(report(QStringLiteral("BUG-1"), QStringLiteral("Other text"))).success);
        // A raw UPDATE gives BUG-1 the probe's text in upper case. It matches only if the index
        // follows edits made outside add_bug.
        store_->conn->exec("UPDATE bugs SET description = 'SOUND STUTTERS' WHERE id = 'BUG-1'");
        QCOMPARE(store_->find_matching_bug(probe), std::optional<QString>(QStringLiteral("BUG-1")));
        // Renaming the ID must move the match to BUG-7, and deleting every row must leave none.
        store_->conn->exec("UPDATE bugs SET id = 'BUG-7' WHERE id = 'BUG-1'");
        QCOMPARE(store_->find_matching_bug(probe), std::optional<QString>(QStringLiteral("BUG-7")));
        store_->conn->exec("DELETE FROM bugs");
        QCOMPARE(store_->find_matching_bug(probe), std::nullopt);

        {
            SQLite::Database other(store_->database_path.toStdString(), SQLite::OPEN_READWRITE);
            // Committed on its own by another connection; the store's next look-up must find
            // EXT-1.
            other.exec("INSERT INTO bugs (id, date, time, type, location, description, version, ticket_id) "
                       "VALUES ('EXT-1', '2026-01-02', '10:30', 'UI', 'Main menu', 'Sound stutters', "
                       "'App - 1.0', 'T0000A-00000B')");
        }
        QCOMPARE(store_->find_matching_bug(probe), std::optional<QString>(QStringLiteral("EXT-1")));
    }

    // Opening leaves the index empty; the first look-up fills it from every report, those
    // the file held and those written since, and a fill that a rollback takes back is
    // done again.
    void content_index_fills_on_first_lookup() {
        QVERIFY(store_->add_bug(report(QStringLiteral("BUG-1"), QStringLiteral("Audio stutters"))).success);
        const QString path = store_->database_path;
        store_.reset();
        // Reopening the same file gives a new DataManager whose bug_content is empty, even though
        // BUG-1 is in the file.
        store_ = std::make_unique<DataManager>(path);
        QCOMPARE(count(*store_, "SELECT count(*) FROM bug_content"), 0);
        // BUG-2 goes in raw after the reopen, with description 'text of BUG-2', which the
        // upper-case probe must match.
        store_ids(*store_, {QStringLiteral("BUG-2")});
        BugReport second;
        second.id = QStringLiteral("X");
        second.description = QStringLiteral("TEXT OF BUG-2");
        {
            SQLite::Transaction transaction(*store_->conn);
            QCOMPARE(store_->find_matching_bug(second), std::optional<QString>(QStringLiteral("BUG-2")));
        } // rolled back, the fill with it
        // One entry remains after the rollback, so the fill made inside the transaction was undone
        // with it.
        QCOMPARE(count(*store_, "SELECT count(*) FROM bug_content"), 1);
        // The next look-up fills again and finds BUG-1 from the file, leaving two entries.
        QCOMPARE(store_->find_matching_bug(report(QStringLiteral("X"), QStringLiteral("audio stutters"))),
                 std::optional<QString>(QStringLiteral("BUG-1")));
        QCOMPARE(store_->find_matching_bug(second), std::optional<QString>(QStringLiteral("BUG-2")));
        QCOMPARE(count(*store_, "SELECT count(*) FROM bug_content"), 2);
    }

    // The first look-up fills the content index by reading all reports in parts, with
    // worker connections for a large store: every report with an ID must get exactly
    // the entry its triggers would give it, and matches must come out as a walk over
    // the reports in ID order finds them.
    void content_index_fill_gives_every_report_its_entry_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("situation");
        for (const int count : {300, 30000}) {
            const QByteArray size = QByteArray::number(count) + " reports";
            // Five situations per count give 10 rows. 'far rowids' puts rows near the smallest and
            // largest 64-bit rowids, so the fill's parts must cover the whole range.
            QTest::newRow(size + ", dense") << count << 1 << "";
            QTest::newRow(size + ", scattered rows") << count << 50 << "";
            QTest::newRow(size + ", rows at both ends of the rowids") << count << 1 << "far rowids";
            QTest::newRow(size + ", WAL mode") << count << 1 << "wal";
            QTest::newRow(size + ", own uncommitted rows") << count << 1 << "own transaction";
        }
    }

    void content_index_fill_gives_every_report_its_entry() {
        QFETCH(int, count);
        QFETCH(int, step);
        QFETCH(QString, situation);
        SQLite::Database &db = *store_->conn;
        if (situation == u"wal")
            db.exec("PRAGMA journal_mode = WAL");
        store_mixed_reports(db, count, step);
        // Reports without an ID get no entry.
        db.exec("INSERT INTO bugs (rowid, id, description) VALUES (-3, NULL, 'no id')");
        if (situation == u"far rowids")
            db.exec("INSERT INTO bugs (rowid, id, description) VALUES (-9223372036854775000, 'LOW', 'low'), "
                    "(9223372036854775000, 'HIGH', 'high')");
        std::optional<SQLite::Transaction> own;
        if (situation == u"own transaction") {
            // R-new and every seventh row's new description are uncommitted, and the fill on this
            // connection must index them.
            own.emplace(db);
            db.exec("INSERT INTO bugs (id, description) VALUES ('R-new', 'uncommitted')");
            db.exec("UPDATE bugs SET description = 'changed' WHERE rowid % 7 = 0");
        }

        BugReport first_probe;
        first_probe.description = QStringLiteral("fills the index");
        // The first look-up triggers the fill; its probe has only a description that nothing
        // stores, so the answer is no match.
        QCOMPARE(store_->find_matching_bug(first_probe), std::nullopt);
        // Turns each row into a 'hash id' string and sorts the list, so the two sources compare as
        // multisets.
        auto entries = [&](const std::string &sql) {
            QStringList rows;
            SQLite::Statement query(db, sql);
            while (query.executeStep())
                rows << QString::number(query.getColumn(0).getInt64()) + u' ' +
                            QString::fromStdString(query.getColumn(1).getString());
            rows.sort();
            return rows;
        };
        // The expected entries apply the SQL function quorvin_content_hash to the seven content
        // columns of every main.bugs row that has an ID.
        const QStringList expected = entries(
            "SELECT quorvin_content_hash(date, time, type, location, description, version, system), id "
            "FROM main.bugs WHERE id IS NOT NULL");
        // count rows, plus LOW and HIGH for far rowids, plus R-new in the own transaction; the
        // NULL-ID row is not counted.
        QCOMPARE(expected.size(),
                 count + (situation == u"far rowids" ? 2 : 0) + (situation == u"own transaction" ? 1 : 0));
        QCOMPARE(entries("SELECT hash, id FROM bug_content"), expected);

        const QList<BugReport> all = store_->fetch_all(); // in ID order
        QList<QStringList> signatures;
        for (const BugReport &stored : all)
            signatures << content_signature(stored);
        // The probe step is all.size()/7 + 1: for 300 reports it is 43, giving the seven probes 0,
        // 43, …, 258.
        for (qsizetype probe = 0; probe < all.size(); probe += all.size() / 7 + 1) {
            BugReport values = all[probe];
            values.id = QStringLiteral("PROBE");
            std::optional<QString> first; // a report without an ID has no entry
            // Walks in ID order and takes the first report with an ID whose signature equals the
            // probe's. That is the probe's own report or an earlier one with equal content.
            for (qsizetype i = 0; i < all.size() && !first; ++i) {
                if (!all[i].id.isNull() && signatures[i] == signatures[probe])
                    first = all[i].id;
            }
            QCOMPARE(store_->find_matching_bug(values), first);
        }
    }

    void add_bug_refusals_data() {
        QTest::addColumn<BugReport>("values");
        QTest::addColumn<QString>("message");
        // A blank-only ID, including a no-break space, and a null ID both get the missing-ID
        // message.
        BugReport no_id = report(QStringLiteral(" \u00a0 "), QStringLiteral("x"));
        QTest::newRow("no id") << no_id << "A unique bug ID is required.";
        BugReport null_id = report(QString(), QStringLiteral("x"));
        QTest::newRow("null id") << null_id << "A unique bug ID is required.";
        QTest::newRow("no description")
            << report(QStringLiteral("NEW-1"), QStringLiteral("\t ")) << "A description is required.";

        // Blanks around the ID and description and another ticket_id still make this the same
        // record as BUG-1.
        BugReport blanks = report(QStringLiteral(" BUG-1 "), QStringLiteral("  Crash on start "));
        blanks.ticket_id = QStringLiteral("T9999Z-99999Z");
        QTest::newRow("same record, blanks and ticket")
            << blanks << "This exact report already exists as bug 'BUG-1'.";
        // The same ID with a lower-case description counts as different information, unlike the
        // case-folded content match.
        BugReport cased = report(QStringLiteral("BUG-1"), QStringLiteral("crash on start"));
        QTest::newRow("same ID, other case")
            << cased
            << "Bug ID 'BUG-1' already exists with different information. Choose a unique ID or edit the "
               "existing bug report.";
        // An empty status is not taken as Open, so it differs from the stored Open.
        BugReport empty_status = report(QStringLiteral("BUG-1"), QStringLiteral("Crash on start"));
        empty_status.status = QLatin1String("");
        QTest::newRow("empty status is not Open")
            << empty_status
            << "Bug ID 'BUG-1' already exists with different information. Choose a unique ID or edit the "
               "existing bug report.";
        // A new ID, an upper-case description and another priority still match on content; BUG-0
        // is named because it precedes BUG-1 in ID order.
        BugReport same_content = report(QStringLiteral("BUG-5"), QStringLiteral("CRASH ON START"));
        same_content.priority = QStringLiteral("Critical");
        QTest::newRow("same content, new ID")
            << same_content << "This report matches existing bug 'BUG-0' and was not added again.";
    }
    void add_bug_refusals() {
        QFETCH(BugReport, values);
        QFETCH(QString, message);
        QVERIFY(store_->add_bug(report(QStringLiteral("BUG-1"), QStringLiteral("Crash on start"))).success);
        // A second match later in ID order: the first one is named.
        store_->conn->exec("INSERT INTO bugs (id, date, time, type, location, description, version, "
                           "ticket_id) VALUES ('BUG-0', '2026-01-02', '10:30', 'UI', 'Main menu', "
                           "'crash on start', 'App - 1.0', 'T0000A-00000A')");
        // Both counts must stay the same after the refused call: no bug row and no history row.
        const int rows = count(*store_, "SELECT count(*) FROM bugs");
        const int history = count(*store_, "SELECT count(*) FROM bug_history");
        const OperationResult result = store_->add_bug(values);
        QCOMPARE(result.success, false);
        QCOMPARE(result.message, message);
        QCOMPARE(count(*store_, "SELECT count(*) FROM bugs"), rows);
        QCOMPARE(count(*store_, "SELECT count(*) FROM bug_history"), history);
    }

    void add_bug_stores_a_new_report() {
        // The ID and description are stored trimmed, the no-break space included, and add_bug's
        // message uses the trimmed ID.
        BugReport values =
            report(QStringLiteral("  BUG-UI-000001\u00a0"), QStringLiteral(" Button overlaps "));
        values.status = QLatin1String("");
        values.system = QString(); // no value
        values.ticket_id = QStringLiteral("T1111A-11111A");
        const OperationResult result = store_->add_bug(values);
        QCOMPARE(result.message, QStringLiteral("Bug 'BUG-UI-000001' was created."));
        QVERIFY(result.success);

        const auto stored = store_->get_bug(QStringLiteral("BUG-UI-000001"));
        QVERIFY(stored);
        QCOMPARE(stored->description, QStringLiteral("Button overlaps"));
        // An empty status is stored as Open, and a null system as empty text.
        QCOMPARE(stored->status, QStringLiteral("Open"));
        QVERIFY(!stored->system.isNull());
        QVERIFY(stored->system.isEmpty());
        // The supplied ticket_id is replaced by a newly made one that matches TICKET_PATTERN.
        QVERIFY(stored->ticket_id != values.ticket_id);
        QVERIFY(QRegularExpression(TICKET_PATTERN).match(stored->ticket_id).hasMatch());

        SQLite::Statement times(*store_->conn, "SELECT created_at, updated_at FROM bugs");
        QVERIFY(times.executeStep());
        // created_at and updated_at are equal on creation.
        QCOMPARE(times.getColumn(0).getString(), times.getColumn(1).getString());
        SQLite::Statement history(*store_->conn,
                                  "SELECT bug_id, field, old_value, new_value, action FROM bug_history");
        // Exactly one history row records the creation: field 'record', an empty old value,
        // 'Created manually' and action 'created'.
        QVERIFY(history.executeStep());
        QCOMPARE(history.getColumn(0).getString(), std::string("BUG-UI-000001"));
        QCOMPARE(history.getColumn(1).getString(), std::string("record"));
        QCOMPARE(history.getColumn(2).getString(), std::string(""));
        QCOMPARE(history.getColumn(3).getString(), std::string("Created manually"));
        QCOMPARE(history.getColumn(4).getString(), std::string("created"));
        QVERIFY(!history.executeStep());
    }

    void add_bug_failure_rolls_back() {
        // The trigger aborts every history insert, so add_bug fails. The result carries the
        // trigger's message, and no bug row is left.
        store_->conn->exec(
            "CREATE TRIGGER boom BEFORE INSERT ON bug_history BEGIN SELECT RAISE(ABORT, 'boom'); END");
        const OperationResult failed =
            store_->add_bug(report(QStringLiteral("BUG-1"), QStringLiteral("First")));
        QCOMPARE(failed.success, false);
        QCOMPARE(failed.message, QStringLiteral("boom"));
        QCOMPARE(count(*store_, "SELECT count(*) FROM bugs"), 0);
        // The content index must not remember the rolled-back row.
        QCOMPARE(store_->find_matching_bug(report(QStringLiteral("X"), QStringLiteral("First"))),
                 std::nullopt);

        store_->conn->exec("DROP TRIGGER boom");
        // With the trigger dropped, the same ID goes in, so nothing from the failed attempt blocks
        // it, and exactly one history row exists.
        QVERIFY(store_->add_bug(report(QStringLiteral("BUG-1"), QStringLiteral("First"))).success);
        QCOMPARE(count(*store_, "SELECT count(*) FROM bug_history"), 1);
    }
};

QTEST_GUILESS_MAIN(TestReports)
#include "test_reports.moc"
