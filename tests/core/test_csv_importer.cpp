#include "core/store/csv_importer.h"
#include "support/report_builder.h"
#include "support/test_support.h"

#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

using test_support::ReportBuilder;

namespace {

// Twelve semicolon-separated columns with Description seventh, so a data row such as
// "B-1;;;;;;Door sticks" fills only ID and Description and stops there.
const QByteArray kHeader =
    "ID;Date;Time;Type;Priority;Where;Description;Status;Solution;Version;System;Ticket ID\r\n";

// What an import may touch, read back as a whole.
struct StoreState {
    QList<BugReport> reports;
    QStringList history; // every row as "bug_id|field|old|new|action", in order
    qint64 main_cache_size = 0;
    qint64 temp_cache_size = 0;

    static StoreState read(DataManager &store) {
        StoreState state;
        state.reports = store.fetch_all();
        // Ordering by the row id makes the comparison catch reordered rows as well as added or
        // removed ones.
        SQLite::Statement rows(*store.conn, "SELECT bug_id, field, old_value, new_value, action "
                                            "FROM bug_history ORDER BY id");
        while (rows.executeStep()) {
            QStringList row;
            for (int i = 0; i < 5; ++i)
                row << QString::fromStdString(rows.getColumn(i).getString());
            state.history << row.join(u'|');
        }
        state.main_cache_size = store.conn->execAndGet("PRAGMA main.cache_size").getInt64();
        state.temp_cache_size = store.conn->execAndGet("PRAGMA temp.cache_size").getInt64();
        return state;
    }
};

} // namespace

// The importer driven step by step: one that goes before its commit, whatever steps it
// ran, leaves the store as it was and its change log and content index kept as before.
class TestCsvImporter : public test_support::StoreTestCase {
    Q_OBJECT

private Q_SLOTS:
    void going_before_the_commit_leaves_the_store_as_it_was_data() {
        QTest::addColumn<int>("steps"); // how many steps after reading the file ran
        QTest::addColumn<QString>("policy");
        // Zero steps means only read_and_check_file ran; the new_id rows cover the policy that
        // gives the clashing A-1 a fresh ID instead of updating it.
        QTest::newRow("file read") << 0 << DuplicatePolicy::update;
        QTest::newRow("stored reports classified") << 1 << DuplicatePolicy::update;
        QTest::newRow("records applied, stored report updated") << 2 << DuplicatePolicy::update;
        QTest::newRow("records applied, new ID given") << 2 << DuplicatePolicy::new_id;
        QTest::newRow("reports indexed, stored report updated") << 3 << DuplicatePolicy::update;
        QTest::newRow("reports indexed, new ID given") << 3 << DuplicatePolicy::new_id;
    }
    void going_before_the_commit_leaves_the_store_as_it_was() {
        QFETCH(int, steps);
        QFETCH(QString, policy);
        QVERIFY(store_->add_bug(ReportBuilder().id("A-1").description("Lamp flickers").build()).success);
        // Drains the change recorded for A-1, so any change found after the import can only have
        // come from the importer.
        store_->take_changes();
        const StoreState before = StoreState::read(*store_);
        const QString path = tmp_->filePath(QStringLiteral("in.csv"));
        // A-1 with other content, and a new report.
        QVERIFY(
            test_support::write_file(path, kHeader + "A-1;;;;;;Lamp is dark\r\nB-1;;;;;;Door sticks\r\n"));

        {
            // The importer lives only inside this block, so its destructor runs before the checks
            // below, and no commit step is ever called.
            const std::optional<QString> version;
            CsvImporter importer(*store_, version, policy);
            const CsvImporter::Refusal read = importer.read_and_check_file(path);
            QVERIFY2(!read, qPrintable(read.value_or(QString())));
            if (steps >= 1) {
                const CsvImporter::Refusal classified = importer.classify_stored_reports();
                QVERIFY2(!classified, qPrintable(classified.value_or(QString())));
            }
            if (steps >= 2)
                importer.apply_records();
            if (steps >= 3)
                importer.index_written_reports();
        }

        // sqlite3_get_autocommit returns nonzero only when no transaction is open on the
        // connection.
        QVERIFY2(sqlite3_get_autocommit(store_->conn->getHandle()) != 0, "a transaction was left open");
        const StoreState after = StoreState::read(*store_);
        QCOMPARE(after.reports, before.reports);
        QCOMPARE(after.history, before.history);
        QCOMPARE(after.main_cache_size, before.main_cache_size);
        QCOMPARE(after.temp_cache_size, before.temp_cache_size);
        const ReportChanges none = store_->take_changes();
        QVERIFY(!none.full_reload);
        QVERIFY(none.changed.isEmpty());
        QVERIFY(none.deleted.isEmpty());
        // The lower-case query still matched C-1 below, so this nullopt shows that B-1's text
        // never reached the content index.
        QCOMPARE(store_->find_matching_bug(ReportBuilder().description("door sticks").build()), std::nullopt);

        // The change log and the content index follow the next insert as before.
        QVERIFY(store_->add_bug(ReportBuilder().id("C-1").description("Roof leaks").build()).success);
        // Exactly one change, for C-1, shows that the change log neither lost the new insert nor
        // kept a leftover from the import.
        const ReportChanges added = store_->take_changes();
        QCOMPARE(added.changed.size(), 1);
        QCOMPARE(added.changed.front().id, QStringLiteral("C-1"));
        QCOMPARE(store_->find_matching_bug(ReportBuilder().description("roof LEAKS").build()),
                 std::optional<QString>(QStringLiteral("C-1")));
    }
};

QTEST_GUILESS_MAIN(TestCsvImporter)
#include "test_csv_importer.moc"
