/*
 * Tests IdHints, which gives the first unused number of an ID form (prefix, digit width, first
 * number) and may keep a hint in the id_hints table. The rows check the number itself and when a
 * hint is kept. Further tests check that a delete, a rename, another connection's commit or a
 * rollback makes the next answer see a freed number, while an insert simply moves the answer on.
 * init builds a fresh schema database and IdHints for every row, and cleanup destroys them in
 * reverse order.
 */
#include "core/store/data_manager.h"
#include "core/store/id_hints.h"
#include "support/test_support.h"

#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

namespace {

// One prepared statement is reused for every ID; reset clears its last run before the next bind.
void store_ids(SQLite::Database &db, const QStringList &ids) {
    SQLite::Statement insert(db, "INSERT INTO bugs (id, description) VALUES (?, 'text')");
    for (const QString &id : ids) {
        insert.reset();
        insert.bind(1, id.toStdString());
        insert.exec();
    }
}

} // namespace

// The free-ID hints on a connection of their own: the first free number of a form, and
// hints forgotten when a report leaves, changes its ID or another connection commits.
class TestIdHints : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new database for each test function and data row keeps stored IDs and hints from leaking
    // between rows.
    void init() {
        schema_ = std::make_unique<test_support::SchemaDatabase>(QStringLiteral("hints.db"));
        hints_ = std::make_unique<IdHints>(schema_->db());
    }
    void cleanup() {
        // hints_ goes first because it was built on schema_'s connection.
        hints_.reset();
        schema_.reset();
    }

    void first_free_number_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("none stored") << QStringList{} << "BUG-" << 1 << qint64(1) << qint64(1);
        QTest::newRow("a run") << QStringList{"BUG-1", "BUG-2", "BUG-3"} << "BUG-" << 1 << qint64(1)
                               << qint64(4);
        QTest::newRow("a gap") << QStringList{"BUG-1", "BUG-3"} << "BUG-" << 1 << qint64(1) << qint64(2);
        // Numbers below first do not count: with first 2 and both 2 and 3 taken, the answer is 4.
        QTest::newRow("from a later first")
            << QStringList{"BUG-2", "BUG-3"} << "BUG-" << 1 << qint64(2) << qint64(4);
        // With width 3, T-001 and T-002 are taken, so the answer is 3.
        QTest::newRow("padded") << QStringList{"T-001", "T-002"} << "T-" << 3 << qint64(1) << qint64(3);
        // T-10 is wider than width 1 yet still counts, so with 8, 9 and 10 taken the answer is 11.
        QTest::newRow("one digit wider")
            << QStringList{"T-8", "T-9", "T-10"} << "T-" << 1 << qint64(8) << qint64(11);
        // BUG-1a is another form and BUG-10 lies beyond the run, so with 1 and 2 taken the answer
        // is 3.
        QTest::newRow("other forms between")
            << QStringList{"BUG-1", "BUG-1a", "BUG-10", "BUG-2"} << "BUG-" << 1 << qint64(1) << qint64(3);
        // Only BUGS-1 matches the prefix "BUGS-"; BUG-1 does not, so the answer is 2.
        QTest::newRow("other prefix")
            << QStringList{"BUGS-1", "BUG-1"} << "BUGS-" << 1 << qint64(1) << qint64(2);
    }
    void first_free_number() {
        QFETCH(QStringList, stored);
        QFETCH(QString, prefix);
        QFETCH(int, width);
        QFETCH(qint64, first);
        QFETCH(qint64, expected);
        store_ids(schema_->db(), stored);
        const report_ids::IdForm form{prefix, width, first};
        QCOMPARE(hints_->first_free_number(form), expected);
        // The hint answers the second call alike.
        QCOMPARE(hints_->first_free_number(form), expected);
        // A hint row is expected only when the answer moved past first: "a run" gives 4, not 1,
        // and so one row.
        QCOMPARE(test_support::count(schema_->db(), "SELECT count(*) FROM id_hints"),
                 expected == first ? 0 : 1);
    }

    // A kept hint must not hide a number that became free again.
    void hint_forgotten_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("other_connection");
        QTest::addColumn<qint64>("expected");
        // Deleting BUG-2 frees 2, below the 4 the hint holds.
        QTest::newRow("delete") << "DELETE FROM bugs WHERE id = 'BUG-2'" << false << qint64(2);
        // The rename frees 1.
        QTest::newRow("rename") << "UPDATE bugs SET id = 'X' WHERE id = 'BUG-1'" << false << qint64(1);
        QTest::newRow("another connection's delete")
            << "DELETE FROM bugs WHERE id = 'BUG-1'" << true << qint64(1);
        // After the insert the answer is 5, one past the new BUG-4.
        QTest::newRow("insert keeps the hint")
            << "INSERT INTO bugs (id, description) VALUES ('BUG-4', 't')" << false << qint64(5);
    }
    void hint_forgotten() {
        QFETCH(QString, write);
        QFETCH(bool, other_connection);
        QFETCH(qint64, expected);
        store_ids(schema_->db(), {QStringLiteral("BUG-1"), QStringLiteral("BUG-2"), QStringLiteral("BUG-3")});
        const report_ids::IdForm form{QStringLiteral("BUG-"), 1, 1};
        // BUG-1 to BUG-3 are taken, so this first call answers 4.
        QCOMPARE(hints_->first_free_number(form), qint64(4));
        if (other_connection) {
            // The write is committed on a second connection to the same file, not on the
            // connection IdHints uses.
            SQLite::Database other(schema_->path().toStdString(), SQLite::OPEN_READWRITE);
            other.exec(write.toStdString());
        } else {
            schema_->db().exec(write.toStdString());
        }
        QCOMPARE(hints_->first_free_number(form), expected);
    }

    // Hints written inside a rolled-back transaction go with it.
    void rollback_takes_back_the_hint() {
        store_ids(schema_->db(), {QStringLiteral("BUG-1")});
        const report_ids::IdForm form{QStringLiteral("BUG-"), 1, 1};
        {
            // The transaction is never committed, so SQLiteCpp rolls it back when the scope ends.
            SQLite::Transaction transaction(schema_->db());
            store_ids(schema_->db(), {QStringLiteral("BUG-2")});
            QCOMPARE(hints_->first_free_number(form), qint64(3));
        }
        // With the rollback, both BUG-2 and the hint written for 3 are gone, so 2 is free again.
        QCOMPARE(test_support::count(schema_->db(), "SELECT count(*) FROM id_hints"), 0);
        QCOMPARE(hints_->first_free_number(form), qint64(2));
    }

private:
    std::unique_ptr<test_support::SchemaDatabase> schema_;
    std::unique_ptr<IdHints> hints_;
};

QTEST_GUILESS_MAIN(TestIdHints)
#include "test_id_hints.moc"
