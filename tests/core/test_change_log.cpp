/*
 * Tests ChangeLog against a fresh database seeded with reports A, B and C before the log is built,
 * so the seed rows never show up in a take (the "nothing" row checks this). Each test writes
 * through the shared connection, or through a second connection, then calls take and checks the
 * ReportChanges it returns: full_reload, the changed reports by ID, and the deleted IDs. The
 * suspend and resume tests run inside a transaction, so they check both commit and rollback.
 * cleanup destroys the log before the database it was built on.
 */
#include "core/store/change_log.h"
#include "core/store/data_manager.h"
#include "support/test_support.h"

#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Keeps take's order rather than sorting, so each comparison also checks that take lists changed
// reports in ID order, as D, E, F after inserting E, D shows.
QStringList ids_of(const QList<BugReport> &reports) {
    QStringList ids;
    for (const BugReport &report : reports)
        ids << report.id;
    return ids;
}

} // namespace

// The change log on a connection of its own: what one take reports after each kind of
// write, the full reload it asks for, and a bulk writer's suspended insert trigger.
class TestChangeLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The seed insert runs before the ChangeLog exists, so the seed rows are not in the first
    // take.
    void init() {
        schema_ = std::make_unique<test_support::SchemaDatabase>(QStringLiteral("changes.db"));
        schema_->db().exec("INSERT INTO bugs (id, description) VALUES ('A', 'a'), ('B', 'b'), ('C', 'c')");
        log_ = std::make_unique<ChangeLog>(schema_->db());
    }
    void cleanup() {
        // The log was built on schema_'s connection, so it is destroyed first.
        log_.reset();
        schema_.reset();
    }

    void take_data() {
        QTest::addColumn<QString>("write");
        // The limit passed to take: with 3 rows changed, a limit of 3 lists A, B, C, but a limit
        // of 2 returns a full reload and empty lists instead.
        QTest::addColumn<int>("most_rows");
        QTest::addColumn<bool>("full_reload");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("deleted");
        QTest::newRow("nothing") << "" << 10 << false << QStringList{} << QStringList{};
        QTest::newRow("insert") << "INSERT INTO bugs (id, description) VALUES ('D', 'd')" << 10 << false
                                << QStringList{"D"} << QStringList{};
        QTest::newRow("edit") << "UPDATE bugs SET description = 'x' WHERE id = 'B'" << 10 << false
                              << QStringList{"B"} << QStringList{};
        QTest::newRow("delete") << "DELETE FROM bugs WHERE id = 'A'" << 10 << false << QStringList{}
                                << QStringList{"A"};
        // Changing the key counts as a new report Z and a deletion of A in the same take.
        QTest::newRow("rename") << "UPDATE bugs SET id = 'Z' WHERE id = 'A'" << 10 << false
                                << QStringList{"Z"} << QStringList{"A"};
        // A report edited and then deleted before the take appears only as deleted, not in both
        // lists.
        QTest::newRow("edit then delete") << "UPDATE bugs SET description = 'x' WHERE id = 'C'; "
                                             "DELETE FROM bugs WHERE id = 'C'"
                                          << 10 << false << QStringList{} << QStringList{"C"};
        // A row stored with a NULL ID is not reported at all.
        QTest::newRow("no ID left out") << "INSERT INTO bugs (id, description) VALUES (NULL, 'n')" << 10
                                        << false << QStringList{} << QStringList{};
        QTest::newRow("as many as asked for") << "UPDATE bugs SET description = 'x'" << 3 << false
                                              << QStringList{"A", "B", "C"} << QStringList{};
        QTest::newRow("more than asked for")
            << "UPDATE bugs SET description = 'x'" << 2 << true << QStringList{} << QStringList{};
    }
    void take() {
        QFETCH(QString, write);
        QFETCH(int, most_rows);
        QFETCH(bool, full_reload);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, deleted);
        // The "nothing" row has no write, so it checks that a take on an untouched log is empty.
        if (!write.isEmpty())
            schema_->db().exec(write.toStdString());
        const ReportChanges changes = log_->take(most_rows);
        QCOMPARE(changes.full_reload, full_reload);
        QCOMPARE(ids_of(changes.changed), changed);
        QCOMPARE(changes.deleted, deleted);
        // The take cleared the log.
        const ReportChanges again = log_->take(most_rows);
        QVERIFY(!again.full_reload);
        QVERIFY(again.changed.isEmpty() && again.deleted.isEmpty());
    }

    // Another connection's commit may have changed any report: once a full reload.
    void other_connection_asks_for_reload() {
        {
            SQLite::Database other(schema_->path().toStdString(), SQLite::OPEN_READWRITE);
            other.exec("UPDATE bugs SET description = 'x' WHERE id = 'A'");
        }
        // This local edit of B is logged, but the full reload replaces it, so the changed list
        // stays empty.
        schema_->db().exec("UPDATE bugs SET description = 'y' WHERE id = 'B'");
        const ReportChanges changes = log_->take(10);
        QVERIFY(changes.full_reload);
        QVERIFY(changes.changed.isEmpty() && changes.deleted.isEmpty());
        // The reload is asked for once: the next take no longer reports the other connection's
        // commit.
        QVERIFY(!log_->take(10).full_reload);
    }

    // An ID stored as a blob, or one that reads without its leading byte-order mark, does
    // not read in SQLite's order: every take asks for a full reload while it is stored.
    void odd_id_asks_for_reload_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("blob") << "x'5A31'";
        QTest::newRow("byte-order mark") << "CAST(x'EFBBBF4131' AS TEXT)";
    }
    void odd_id_asks_for_reload() {
        QFETCH(QString, id);
        schema_->db().exec("INSERT INTO bugs (id, description) VALUES (" + id.toStdString() + ", 'odd')");
        // Both takes ask for a reload, so reporting it does not clear the condition while the row
        // stays stored.
        QVERIFY(log_->take(10).full_reload);
        QVERIFY(log_->take(10).full_reload);
        // The row is matched by description because its ID cannot be written as an ordinary text
        // literal.
        schema_->db().exec("DELETE FROM bugs WHERE description = 'odd'");
        QVERIFY(!log_->take(10).full_reload);
    }

    // A bulk writer's reports are logged when the insert trigger comes back, in whatever
    // order it passes them; a rollback takes back the entries and the trigger state.
    void suspended_insert_data() {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }
    void suspended_insert() {
        QFETCH(bool, commit);
        {
            // Leaving the scope without commit rolls the transaction back, which gives the "rolled
            // back" row.
            SQLite::Transaction transaction(schema_->db());
            // Rows E and D are inserted while the insert trigger is off, then passed back to
            // resume_insert in that order; F is inserted after the trigger is back on.
            log_->suspend_insert();
            schema_->db().exec("INSERT INTO bugs (id, description) VALUES ('E', 'e'), ('D', 'd')");
            const std::string e = "E", d = "D";
            log_->resume_insert({e, d});
            schema_->db().exec("INSERT INTO bugs (id, description) VALUES ('F', 'f')");
            if (commit)
                transaction.commit();
        }
        const ReportChanges changes = log_->take(10);
        QVERIFY(!changes.full_reload);
        // The IDs come back sorted however they were passed; after a rollback nothing is listed,
        // not even F, which the restored trigger logged.
        QCOMPARE(ids_of(changes.changed), commit ? QStringList({"D", "E", "F"}) : QStringList());
        // G is logged in both rows, so the rollback also restored the insert trigger.
        schema_->db().exec("INSERT INTO bugs (id, description) VALUES ('G', 'g')");
        QCOMPARE(ids_of(log_->take(10).changed), QStringList({"G"}));
    }

    // Many IDs back at once, around the number a statement inserts, in reverse order,
    // with one passed twice and one logged already by an edit: each is logged once.
    void resumed_insert_logs_every_id_data() {
        QTest::addColumn<int>("reports");
        // The counts lie just below, at and just above 64 and 128.
        for (int reports : {1, 2, 63, 64, 65, 128, 129, 200})
            QTest::addRow("%d reports", reports) << reports;
    }
    void resumed_insert_logs_every_id() {
        QFETCH(int, reports);
        // B is expected because it is edited before the trigger is suspended; passing it again
        // must not list it twice.
        QStringList expected{QStringLiteral("B")};
        std::vector<std::string> ids;
        {
            SQLite::Transaction transaction(schema_->db());
            schema_->db().exec("UPDATE bugs SET description = 'x' WHERE id = 'B'");
            log_->suspend_insert();
            SQLite::Statement insert(schema_->db(), "INSERT INTO bugs (id, description) VALUES (?, 'bulk')");
            // IDs are inserted from the highest down, so the log cannot depend on arriving in ID
            // order.
            for (int i = reports; i > 0; --i) {
                // Pads to three digits, so 7 gives "N-007".
                const QString id = QStringLiteral("N-%1").arg(i, 3, 10, QLatin1Char('0'));
                expected << id;
                ids.push_back(id.toStdString());
                insert.bind(1, ids.back());
                insert.exec();
                // Resets the statement so it can be bound and run again on the next pass.
                insert.reset();
            }
            // The views point into ids, which does not grow after this, so they stay valid through
            // resume_insert.
            std::vector<std::string_view> inserted(ids.begin(), ids.end());
            // Repeats the first ID, and adds B, which the edit already logged, to test duplicates.
            inserted.push_back(inserted.front());
            inserted.push_back("B");
            log_->resume_insert(inserted);
            transaction.commit();
        }
        // 1000 is above the largest count (200 plus B), so the take lists IDs instead of asking
        // for a reload.
        const ReportChanges changes = log_->take(1000);
        QVERIFY(!changes.full_reload);
        // Sorted because take returns changed reports in ID order.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ids_of(changes.changed), expected);
        QVERIFY(changes.deleted.isEmpty());
    }

private:
    std::unique_ptr<test_support::SchemaDatabase> schema_;
    std::unique_ptr<ChangeLog> log_;
};

QTEST_GUILESS_MAIN(TestChangeLog)
#include "test_change_log.moc"
