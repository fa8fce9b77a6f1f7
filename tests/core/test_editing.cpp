/*
 * Exercises DataManager's quick edit (update_item), full edit (update_bug_details), single
 * deletion and bulk deletion. Before each test, init opens a fresh store holding one Open report,
 * BUG-1, whose creation already wrote one history row. The helpers read and write bugs columns
 * with raw SQL, bypassing DataManager, to plant stored values it would not write itself and to
 * check exactly what was stored. Failures are forced with SQLite triggers that RAISE(ABORT) on
 * chosen rows, and undeletable copies with LockedFile; those tests skip where no lock can be
 * taken. History counts for BUG-1 include its creation row.
 */
#include "core/store/data_manager.h"
#include "locked_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

namespace {

using Row = QList<QStringList>;

// The history of one report as (field, old, new, action), newest first.
Row history_of(DataManager &store, const QString &id) {
    Row rows;
    for (const HistoryEntry &entry : store.get_history(id))
        rows.append({entry.field, entry.old_value, entry.new_value, entry.action});
    return rows;
}

// Returns a null QString both when the row is missing and when the column holds SQL NULL, so
// callers can tell NULL apart from an empty string. The name is pasted into the SQL text, so only
// fixed column names are passed.
QString column(DataManager &store, const QString &id, const char *name) {
    SQLite::Statement query(*store.conn, std::string("SELECT ") + name + " FROM bugs WHERE id = ?");
    query.bind(1, id.toStdString());
    if (!query.executeStep() || query.getColumn(0).isNull())
        return QString();
    return QString::fromStdString(query.getColumn(0).getString());
}

// A null QString binds SQL NULL, while an empty one binds an empty text, which lets tests plant
// either state.
void set_column(DataManager &store, const QString &id, const char *name, const QString &value) {
    SQLite::Statement update(*store.conn, std::string("UPDATE bugs SET ") + name + " = ? WHERE id = ?");
    if (value.isNull())
        update.bind(1);
    else
        update.bind(1, value.toStdString());
    update.bind(2, id.toStdString());
    update.exec();
}

// Action written on the history row that add_bug creates, with field "record" and new value
// "Created manually".
const QString kCreated = QStringLiteral("created");

} // namespace

class TestEditing : public test_support::StoreTestCase {
    Q_OBJECT

    void add_report(const QString &id, const QString &status = QStringLiteral("Open"),
                    const QString &description = QString()) {
        // Fills every field but system and ticket_id, so those start unset and can be seen being
        // read as empty later.
        BugReport report;
        report.id = id;
        report.date = QStringLiteral("2024-05-01");
        report.time = QStringLiteral("10:00");
        report.type = QStringLiteral("UI");
        report.priority = QStringLiteral("Normal");
        report.location = QStringLiteral("Main menu");
        // The default description "Report <id>" is what full_edit_refusals matches against with "
        // REPORT bug-2 ".
        report.description = description.isNull() ? QStringLiteral("Report ") + id : description;
        report.status = status;
        report.solution = QStringLiteral("None yet");
        report.version = QStringLiteral("Game - 1.0");
        const OperationResult result = store_->add_bug(report);
        // A failing QVERIFY only returns from this helper, so the calling test carries on after
        // the failure has been recorded.
        QVERIFY2(result.success, qPrintable(result.message));
    }

    // Backdates updated_at so a renewal is visible within the same second.
    void backdate(const QString &id) {
        set_column(*store_, id, "updated_at", QStringLiteral("2000-01-01T00:00:00+00:00"));
    }

    // Each source file holds its own name as content. The result is the absolute path of the
    // stored copy, taken from the last attachment listed, or an empty string if add_attachment
    // failed.
    QString attach(const QString &id, const QString &name) {
        const QString path = tmp_->filePath(QStringLiteral("sources/") + name);
        test_support::write_file(path, name.toUtf8());
        const OperationResult result = store_->add_attachment(id, path);
        return result.success
                   ? store_->resolve_attachment_path(store_->get_attachments(id).last().stored_path)
                   : QString();
    }

    int bug_count() { return store_->conn->execAndGet("SELECT COUNT(*) FROM bugs").getInt(); }

private Q_SLOTS:
    // Runs before every test function, so each test starts with BUG-1 as the only report, carrying
    // one creation history row.
    void init() {
        open_store(QStringLiteral("data/tracker_data.db"));
        add_report(QStringLiteral("BUG-1"));
    }

    // --- Quick edit ---------------------------------------------------------------------

    void quick_edit_writes_a_row_per_changed_field() {
        // Gives the later check on updated_at something to differ from, even within the same
        // second as the insert.
        backdate(QStringLiteral("BUG-1"));
        // Arguments are status, solution and version. The version equals the stored one and so
        // writes no row, and the solution keeps its surrounding blanks because the quick edit
        // stores it untrimmed.
        const OperationResult result =
            store_->update_item(QStringLiteral("BUG-1"), QStringLiteral("Resolved"),
                                QStringLiteral(" Fixed "), QStringLiteral("Game - 1.0"));
        QCOMPARE(result.message, QStringLiteral("Bug report updated."));
        QVERIFY(result.success);
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "solution"), QStringLiteral(" Fixed "));
        QVERIFY(column(*store_, QStringLiteral("BUG-1"), "updated_at") !=
                QStringLiteral("2000-01-01T00:00:00+00:00"));
        const Row expected = {
            {QStringLiteral("solution"), QStringLiteral("None yet"), QStringLiteral(" Fixed "),
             QStringLiteral("edited")},
            {QStringLiteral("status"), QStringLiteral("Open"), QStringLiteral("Resolved"),
             QStringLiteral("edited")},
        };
        // Newest first, so the solution row is newer than the status row; the third row is the
        // creation row.
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")).mid(0, 2), expected);
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")).size(), 3);
    }

    // Null against empty counts as no change; letter case, surrounding blanks and CRLF against LF
    // each count as a change.
    void quick_edit_compares_exactly_data() {
        QTest::addColumn<QString>("stored_solution");
        QTest::addColumn<QString>("new_solution");
        QTest::addColumn<bool>("history");
        QTest::newRow("same text") << "Fixed"
                                   << "Fixed" << false;
        QTest::newRow("no value against empty") << QString() << "" << false;
        QTest::newRow("letter case") << "fixed"
                                     << "Fixed" << true;
        QTest::newRow("surrounding blank") << "Fixed"
                                           << "Fixed " << true;
        QTest::newRow("line breaks as stored") << "a\r\nb"
                                               << "a\nb" << true;
    }
    void quick_edit_compares_exactly() {
        QFETCH(QString, stored_solution);
        QFETCH(QString, new_solution);
        QFETCH(bool, history);
        set_column(*store_, QStringLiteral("BUG-1"), "solution", stored_solution);
        // The stored version is set to NULL while the edit passes "", so the version writes no row
        // and the count below depends only on the solution.
        set_column(*store_, QStringLiteral("BUG-1"), "version", QString());
        backdate(QStringLiteral("BUG-1"));
        QVERIFY(
            store_->update_item(QStringLiteral("BUG-1"), QStringLiteral("Open"), new_solution, QString(""))
                .success);
        // updated_at is renewed even in the rows that write no history, unlike the full edit
        // without change further down.
        QVERIFY(column(*store_, QStringLiteral("BUG-1"), "updated_at") !=
                QStringLiteral("2000-01-01T00:00:00+00:00"));
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "solution"), new_solution);
        // Two rows means the creation row plus the solution row; one means the creation row alone.
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")).size(), history ? 2 : 1);
    }

    void edits_need_the_exact_id() {
        // Neither method trims or case-folds the ID, so a leading blank or lower case finds no
        // report.
        for (const QString &id : {QStringLiteral(" BUG-1"), QStringLiteral("bug-1")}) {
            const OperationResult quick =
                store_->update_item(id, QStringLiteral("Closed"), QString(), QString());
            QCOMPARE(quick.success, false);
            QCOMPARE(quick.message, QStringLiteral("The selected bug no longer exists."));
            const OperationResult full =
                store_->update_bug_details(id, {{QStringLiteral("priority"), "High"}});
            QCOMPARE(full.success, false);
            QCOMPARE(full.message, QStringLiteral("The selected bug no longer exists."));
        }
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "status"), QStringLiteral("Open"));
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")).size(), 1);
    }

    void failed_history_write_rolls_the_edit_back() {
        // The trigger aborts every history insert, so any operation that logs must fail on that
        // write.
        store_->conn->exec("CREATE TRIGGER no_history BEFORE INSERT ON bug_history "
                           "BEGIN SELECT RAISE(ABORT, 'history is locked'); END");
        const OperationResult quick =
            store_->update_item(QStringLiteral("BUG-1"), QStringLiteral("Closed"), QString(), QString());
        QCOMPARE(quick.success, false);
        // The message returned is the trigger's own RAISE text.
        QCOMPARE(quick.message, QStringLiteral("history is locked"));
        const OperationResult full =
            store_->update_bug_details(QStringLiteral("BUG-1"), {{QStringLiteral("priority"), "High"}});
        QCOMPARE(full.success, false);
        QCOMPARE(full.message, QStringLiteral("history is locked"));
        // Status and priority are unchanged, so the update of the bugs row was rolled back along
        // with the refused history write.
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "status"), QStringLiteral("Open"));
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "priority"), QStringLiteral("Normal"));
        // Deletion also writes history, so it fails too and the report stays.
        QVERIFY(!store_->delete_item(QStringLiteral("BUG-1")));
        QCOMPARE(bug_count(), 1);
    }

    // --- Full edit ----------------------------------------------------------------------

    void full_edit_writes_a_row_per_changed_field() {
        // Taken before the edit to show that the full edit leaves the ticket ID alone.
        const QString ticket = column(*store_, QStringLiteral("BUG-1"), "ticket_id");
        // Type is trimmed to "Crash", and location equals the stored value, so it writes no row.
        // The system was never set and is logged with old value "". The date and id entries are
        // not applied, as the checks below show.
        const BugValues values = {
            {QStringLiteral("type"), QStringLiteral(" Crash ")},
            {QStringLiteral("priority"), QStringLiteral("High")},
            {QStringLiteral("location"), QStringLiteral("Main menu")},
            {QStringLiteral("system"), QStringLiteral("Linux")},
            {QStringLiteral("date"), QStringLiteral("1999-01-01")},
            {QStringLiteral("id"), QStringLiteral("BUG-9")},
        };
        const OperationResult result = store_->update_bug_details(QStringLiteral("BUG-1"), values);
        QCOMPARE(result.message, QStringLiteral("Bug report details updated."));
        QVERIFY(result.success);
        const Row expected = {
            {QStringLiteral("system"), QString(""), QStringLiteral("Linux"), QStringLiteral("edited report")},
            {QStringLiteral("priority"), QStringLiteral("Normal"), QStringLiteral("High"),
             QStringLiteral("edited report")},
            {QStringLiteral("type"), QStringLiteral("UI"), QStringLiteral("Crash"),
             QStringLiteral("edited report")},
            {QStringLiteral("record"), QString(""), QStringLiteral("Created manually"), kCreated},
        };
        // The three edit rows share the action "edited report"; the creation row is last because
        // the list runs newest first.
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")), expected);
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "type"), QStringLiteral("Crash"));
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "date"), QStringLiteral("2024-05-01"));
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "ticket_id"), ticket);
        QVERIFY(!store_->bug_exists(QStringLiteral("BUG-9")));
    }

    // Location is planted with surrounding blanks and system as NULL, although the edit passes
    // only the solution.
    void full_edit_trims_and_reads_missing_as_stored() {
        set_column(*store_, QStringLiteral("BUG-1"), "location", QStringLiteral("  Main menu "));
        set_column(*store_, QStringLiteral("BUG-1"), "system", QString());
        // A null solution is stored as "", so the old "None yet" gets a row of its own.
        const OperationResult result =
            store_->update_bug_details(QStringLiteral("BUG-1"), {{QStringLiteral("solution"), QString()}});
        QVERIFY(result.success);
        // Location was not passed but still gets a row, because fields left out are taken from the
        // stored value and trimmed like the rest.
        const Row expected = {
            {QStringLiteral("solution"), QStringLiteral("None yet"), QString(""),
             QStringLiteral("edited report")},
            {QStringLiteral("location"), QStringLiteral("  Main menu "), QStringLiteral("Main menu"),
             QStringLiteral("edited report")},
        };
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")).mid(0, 2), expected);
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")).size(), 3);
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "location"), QStringLiteral("Main menu"));
        // The NULL system becomes a non-null empty string, yet writes no history row, since NULL
        // was read as "" before the comparison.
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "system"), QString(""));
        QVERIFY(!column(*store_, QStringLiteral("BUG-1"), "system").isNull());
    }

    void full_edit_without_change_writes_nothing() {
        backdate(QStringLiteral("BUG-1"));
        // Both values equal the stored ones once trimmed, so nothing counts as changed.
        const OperationResult result = store_->update_bug_details(
            QStringLiteral("BUG-1"), {{QStringLiteral("priority"), QStringLiteral(" Normal\t")},
                                      {QStringLiteral("description"), QStringLiteral("Report BUG-1")}});
        QCOMPARE(result.message, QStringLiteral("No report details changed."));
        QVERIFY(result.success);
        // Unlike the quick edit, a full edit that changes nothing leaves updated_at untouched.
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "updated_at"),
                 QStringLiteral("2000-01-01T00:00:00+00:00"));
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")).size(), 1);
    }

    void full_edit_refusals_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // A description that is blank after trimming is refused.
        QTest::newRow("empty description") << "description"
                                           << " \n "
                                           << "A description is required.";
        // The match ignores surrounding blanks and letter case, and the message names the stored
        // ID "BUG-2".
        QTest::newRow("content of another report") << "description"
                                                   << " REPORT bug-2 "
                                                   << "These details match existing bug 'BUG-2'.";
    }
    void full_edit_refusals() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // BUG-2 is Closed, so the duplicate check also covers reports that are no longer open.
        add_report(QStringLiteral("BUG-2"), QStringLiteral("Closed"));
        const OperationResult result = store_->update_bug_details(
            QStringLiteral("BUG-1"), {{field, value}, {QStringLiteral("priority"), "Low"}});
        QCOMPARE(result.success, false);
        QCOMPARE(result.message, message);
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "priority"), QStringLiteral("Normal"));
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")).size(), 1);
    }

    // "REPORT BUG-1" matches BUG-1's own description, but the report being edited is left out of
    // the duplicate check.
    void full_edit_may_match_its_own_content() {
        const OperationResult result = store_->update_bug_details(
            QStringLiteral("BUG-1"), {{QStringLiteral("description"), QStringLiteral("REPORT BUG-1")}});
        QVERIFY2(result.success, qPrintable(result.message));
        // The new letter case is stored as given.
        QCOMPARE(column(*store_, QStringLiteral("BUG-1"), "description"), QStringLiteral("REPORT BUG-1"));
    }

    // --- Deleting ---------------------------------------------------------------------

    void delete_removes_report_rows_and_copies() {
        const QString first = attach(QStringLiteral("BUG-1"), QStringLiteral("a.txt"));
        const QString second = attach(QStringLiteral("BUG-1"), QStringLiteral("b.txt"));
        QVERIFY(QFileInfo(first).isFile() && QFileInfo(second).isFile());

        // Returns true only when the report and all its copies were removed.
        QVERIFY(store_->delete_item(QStringLiteral("BUG-1")));
        QCOMPARE(bug_count(), 0);
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(!QFileInfo::exists(second));
        QCOMPARE(store_->conn->execAndGet("SELECT COUNT(*) FROM attachments").getInt(), 0);
        // The copies are deleted, but the report's own folder under attachments_root is left in
        // place.
        QVERIFY(QFileInfo(store_->attachments_root + QStringLiteral("/BUG-1")).isDir());
        const Row history = history_of(*store_, QStringLiteral("BUG-1"));
        // History outlives the report: 4 rows are the creation row, one row for each of the two
        // attachments and the deletion row shown next.
        QCOMPARE(history.size(), 4);
        QCOMPARE(history[0], QStringList({QStringLiteral("record"), QStringLiteral("Existing record"),
                                          QStringLiteral("Deleted"), QStringLiteral("deleted")}));
    }

    void delete_of_unknown_id_changes_nothing() {
        // A trailing blank is not trimmed, so "BUG-1 " is as unknown as "BUG-7".
        QVERIFY(!store_->delete_item(QStringLiteral("BUG-1 ")));
        QVERIFY(!store_->delete_item(QStringLiteral("BUG-7")));
        QCOMPARE(bug_count(), 1);
        // A failed deletion writes no history row under the ID it was given.
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1 ")).size(), 0);
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-7")).size(), 0);
    }

    void delete_leaves_files_outside_the_folder_alone() {
        test_support::write_file(tmp_->filePath(QStringLiteral("outside.txt")), "keep me");
        const QString copy = attach(QStringLiteral("BUG-1"), QStringLiteral("a.txt"));
        SQLite::Statement insert(*store_->conn,
                                 "INSERT INTO attachments (bug_id, original_name, stored_path, added_at) "
                                 "VALUES ('BUG-1', 'x', ?, '')");
        // The planted paths are an absolute path outside the store, a relative path whose
        // backslash ".." segments climb out of the attachments folder, and the database file's
        // name.
        for (const QString &stored :
             {tmp_->filePath(QStringLiteral("outside.txt")),
              QStringLiteral("attachments\\..\\..\\outside.txt"), QStringLiteral("tracker_data.db")}) {
            // The one prepared statement is reused, so it must be reset before each new bind.
            insert.reset();
            insert.bind(1, stored.toStdString());
            insert.exec();
        }
        QVERIFY(store_->delete_item(QStringLiteral("BUG-1")));
        // Only the real copy under attachments_root is removed; the three planted paths survive,
        // and so does the database.
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(QFileInfo::exists(tmp_->filePath(QStringLiteral("outside.txt"))));
        QVERIFY(QFileInfo::exists(store_->database_path));
    }

    void delete_goes_on_past_a_copy_that_cannot_be_removed() {
        // The held copy sits in a folder of its own so that locking it leaves the other removable.
        const QString held = store_->attachments_root + QStringLiteral("/held/held.txt");
        test_support::write_file(held, "held");
        // Stored paths are relative with backslash separators, as the code resolving attachment
        // paths expects.
        SQLite::Statement insert(*store_->conn,
                                 "INSERT INTO attachments (bug_id, original_name, stored_path, added_at) "
                                 "VALUES ('BUG-1', 'held.txt', 'attachments\\held\\held.txt', '')");
        insert.exec();
        const QString other = attach(QStringLiteral("BUG-1"), QStringLiteral("b.txt"));
        LockedFile lock(held);
        if (!lock.locked())
            QSKIP("No way to make a file undeletable here");

        // false only reports that a file stayed: the report row is gone, the other copy is removed
        // and the deletion is logged.
        QCOMPARE(store_->delete_item(QStringLiteral("BUG-1")), false);
        QCOMPARE(bug_count(), 0);
        QVERIFY(QFileInfo::exists(held));
        QVERIFY(!QFileInfo::exists(other));
        QCOMPARE(history_of(*store_, QStringLiteral("BUG-1")).first().last(), QStringLiteral("deleted"));
    }

    // --- Bulk deletion ----------------------------------------------------------------

    void bulk_delete_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("left");
        const QString missing = QStringLiteral(
            "One or more selected bug reports no longer exist. Refresh the table and try again.");
        // Duplicate IDs count once and empty or null IDs are dropped, so A and B are deleted; A's
        // stored " RESOLVED " passes after trimming and case folding.
        QTest::newRow("repeats, empty and no value")
            << QStringList{"A", "A", "B", "", QString()} << true << "2 bug reports were deleted."
            << QStringList{"BUG-1", "C", "D"};
        // Once empty entries are dropped nothing is left, which gives its own message before any
        // lookup.
        QTest::newRow("nothing usable")
            << QStringList{"", QString()} << false << "Select at least one bug report."
            << QStringList{"A", "B", "BUG-1", "C", "D"};
        // Blanks are not trimmed away, so "   " is looked up as an ID and found missing.
        QTest::newRow("blanks only") << QStringList{"   "} << false << missing
                                     << QStringList{"A", "B", "BUG-1", "C", "D"};
        // The check covers every ID before anything is deleted, so one unknown ID keeps A as well.
        QTest::newRow("one missing") << QStringList{"A", "Z"} << false << missing
                                     << QStringList{"A", "B", "BUG-1", "C", "D"};
        // One Open report blocks the whole batch.
        QTest::newRow("one still open")
            << QStringList{"A", "BUG-1", "B"} << false
            << "Bulk delete is only available for Resolved or Closed reports. No reports were deleted."
            << QStringList{"A", "B", "BUG-1", "C", "D"};
        // D's status contains a long s (U+017F), which full Unicode case folding maps to "s", so
        // it compares equal to "closed".
        QTest::newRow("status folded in full")
            << QStringList{"C", "D"} << true << "2 bug reports were deleted."
            << QStringList{"A", "B", "BUG-1"};
    }
    void bulk_delete() {
        QFETCH(QStringList, ids);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QStringList, left);
        add_report(QStringLiteral("A"), QStringLiteral(" RESOLVED "));
        add_report(QStringLiteral("B"), QStringLiteral("Closed"));
        add_report(QStringLiteral("C"), QStringLiteral("closed"));
        add_report(QStringLiteral("D"), QStringLiteral("Closed"));
        // Written straight to the column, so the stored status is exactly this text.
        set_column(*store_, QStringLiteral("D"), "status", u"CLOſED"_qs);
        const OperationResult result = store_->bulk_delete_items(ids);
        QCOMPARE(result.message, message);
        QCOMPARE(result.success, success);
        QStringList stored;
        // Compared in fetch_all's order, which these expected lists follow.
        for (const BugReport &report : store_->fetch_all())
            stored << report.id;
        QCOMPARE(stored, left);
    }

    void bulk_delete_goes_on_after_a_failure() {
        for (const char *id : {"A", "B", "C"})
            add_report(QString::fromLatin1(id), QStringLiteral("Resolved"));
        // The trigger refuses only B's row deletion, so A and C have nothing in their way.
        store_->conn->exec("CREATE TRIGGER keep_b BEFORE DELETE ON bugs WHEN old.id = 'B' "
                           "BEGIN SELECT RAISE(ABORT, 'B is kept'); END");
        const OperationResult result = store_->bulk_delete_items({"A", "B", "C"});
        QCOMPARE(result.success, false);
        QCOMPARE(result.message, QStringLiteral("Only 2 of 3 reports could be deleted."));
        QVERIFY(!store_->bug_exists(QStringLiteral("A")));
        QVERIFY(store_->bug_exists(QStringLiteral("B")));
        QVERIFY(!store_->bug_exists(QStringLiteral("C")));
        // B keeps only its creation row, so its refused deletion left no deletion row behind.
        QCOMPARE(history_of(*store_, QStringLiteral("B")).size(), 1);
    }

    // A report that fails after its row went (here its history row is refused) gets its
    // row and attachment rows back, keeps its copy, and leaves the others deleted.
    void bulk_delete_undoes_only_the_failed_report() {
        QStringList copies;
        for (const char *id : {"A", "B", "C"}) {
            add_report(QString::fromLatin1(id), QStringLiteral("Resolved"));
            copies << attach(QString::fromLatin1(id), QStringLiteral("%1.txt").arg(QLatin1String(id)));
        }
        // Only B's deletion history row is refused, which fails B after its bugs row was already
        // removed within the same report's work.
        store_->conn->exec("CREATE TRIGGER refuse_b BEFORE INSERT ON bug_history "
                           "WHEN new.bug_id = 'B' AND new.action = 'deleted' "
                           "BEGIN SELECT RAISE(ABORT, 'B is kept'); END");
        const OperationResult result = store_->bulk_delete_items({"A", "B", "C"});
        QCOMPARE(result.message, QStringLiteral("Only 2 of 3 reports could be deleted."));
        QCOMPARE(result.success, false);
        QVERIFY(!store_->bug_exists(QStringLiteral("A")));
        QVERIFY(store_->bug_exists(QStringLiteral("B")));
        QVERIFY(!store_->bug_exists(QStringLiteral("C")));
        // B's attachment row is back and its copy is still on disk, while A's and C's copies are
        // removed.
        QCOMPARE(store_->get_attachments(QStringLiteral("B")).size(), 1);
        QVERIFY(!QFileInfo::exists(copies[0]));
        QVERIFY(QFileInfo(copies[1]).isFile());
        QVERIFY(!QFileInfo::exists(copies[2]));
        QCOMPARE(history_of(*store_, QStringLiteral("C")).first().last(), QStringLiteral("deleted"));
    }

    void bulk_delete_counts_reports_whose_files_stayed() {
        add_report(QStringLiteral("A"), QStringLiteral("Resolved"));
        add_report(QStringLiteral("B"), QStringLiteral("Closed"));
        // Each held copy sits in a folder of its own, as in the single deletion above.
        for (const char *id : {"A", "B"}) {
            const QString name = QString::fromLatin1(id);
            // The held copies are planted directly, each in a folder of its own, so locking one
            // cannot block removing the other.
            test_support::write_file(store_->attachments_root + QStringLiteral("/held_%1/x.txt").arg(name),
                                     "x");
            SQLite::Statement insert(*store_->conn,
                                     "INSERT INTO attachments (bug_id, original_name, stored_path, added_at) "
                                     "VALUES (?, 'x.txt', ?, '')");
            insert.bind(1, id);
            insert.bind(2, QStringLiteral("attachments\\held_%1\\x.txt").arg(name).toStdString());
            insert.exec();
        }
        LockedFile lock_a(store_->attachments_root + QStringLiteral("/held_A/x.txt"));
        LockedFile lock_b(store_->attachments_root + QStringLiteral("/held_B/x.txt"));
        if (!lock_a.locked() || !lock_b.locked())
            QSKIP("No way to make a file undeletable here");

        const OperationResult result = store_->bulk_delete_items({"A", "B"});
        // Both reports count as deleted; the note about files is added and turns success to false.
        QCOMPARE(result.message,
                 QStringLiteral("2 bug reports were deleted. Some attached files could not be removed."));
        QCOMPARE(result.success, false);
        QVERIFY(!store_->bug_exists(QStringLiteral("A")));
        QVERIFY(!store_->bug_exists(QStringLiteral("B")));

        // A report that stays is still counted apart from the files.
        add_report(QStringLiteral("C"), QStringLiteral("Resolved"));
        add_report(QStringLiteral("D"), QStringLiteral("Resolved"));
        store_->conn->exec("CREATE TRIGGER keep_d BEFORE DELETE ON bugs WHEN old.id = 'D' "
                           "BEGIN SELECT RAISE(ABORT, 'D is kept'); END");
        // C points at held_A's file, which lock_a still holds, while the trigger keeps D, so both
        // notes appear in one message.
        store_->conn->exec("INSERT INTO attachments (bug_id, original_name, stored_path, added_at) "
                           "VALUES ('C', 'x.txt', 'attachments\\held_A\\x.txt', '')");
        const OperationResult partial = store_->bulk_delete_items({"C", "D"});
        QCOMPARE(partial.message, QStringLiteral("Only 1 of 2 reports could be deleted. Some attached files "
                                                 "could not be removed."));
        QCOMPARE(partial.success, false);
    }
};

QTEST_GUILESS_MAIN(TestEditing)
#include "test_editing.moc"
