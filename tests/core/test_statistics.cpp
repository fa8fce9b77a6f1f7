/*
 * Checks the report statistics the store computes on the StoreTestCase database, which starts
 * empty. Statuses are grouped after SQLite's trim and lower, so " open " and "OPEN" join "open",
 * while a leading tab stays part of the key. Missing, empty, all-space and "Unspecified" statuses
 * all end up under "unspecified".
 */
#include "core/store/data_manager.h"
#include "support/test_support.h"

#include <QtTest>

#include <optional>

class TestStatistics : public test_support::StoreTestCase {
    Q_OBJECT

private Q_SLOTS:
    void empty_database_counts_nothing() {
        const ReportStatistics stats = store_->get_statistics();
        QCOMPARE(stats.total, 0);
        // With no rows, every counter is zero and the per-status map has no keys.
        QCOMPARE(stats.open + stats.in_progress + stats.resolved + stats.closed + stats.urgent, 0);
        QVERIFY(stats.by_status.isEmpty());
    }

    void statistics_use_sqlite_trim_and_lower() {
        add_report("1", QStringLiteral("Open"), QStringLiteral("High"));
        add_report("2", QStringLiteral(" open "), QStringLiteral("CRITICAL"));
        add_report("3", QStringLiteral("OPEN"), QStringLiteral("Urgent"));
        add_report("4", QStringLiteral("In Progress"), QStringLiteral("blocking"));
        add_report("5", QStringLiteral("Offen"), QStringLiteral(" High"));
        add_report("6", QStringLiteral("\tClosed"), QStringLiteral("Normal"));
        add_report("7", QStringLiteral("Resolved"), QStringLiteral("Low"));
        add_report("8", std::nullopt, QString());
        add_report("9", std::nullopt, QString());
        add_report("10", QString(""), QString());
        add_report("11", QStringLiteral("   "), QString());
        add_report("12", QStringLiteral("Unspecified"), QString());

        const ReportStatistics stats = store_->get_statistics();
        // Open is 3 from rows 1, 2 and 3; "Offen" gets a key of its own and is not counted as
        // open.
        QCOMPARE(stats.total, 12);
        QCOMPARE(stats.open, 3);
        QCOMPARE(stats.in_progress, 1);
        QCOMPARE(stats.resolved, 1);
        // A tab is no blank to SQLite's trim.
        QCOMPARE(stats.closed, 0);
        QCOMPARE(stats.urgent, 4);
        // Rows 8 and 9 (no status), 10 (empty), 11 (spaces) and 12 ("Unspecified") give
        // unspecified 5.
        const QMap<QString, qint64> expected{
            {QStringLiteral("open"), 3},     {QStringLiteral("in progress"), 1},
            {QStringLiteral("offen"), 1},    {QStringLiteral("\tclosed"), 1},
            {QStringLiteral("resolved"), 1}, {QStringLiteral("unspecified"), 5}};
        QCOMPARE(stats.by_status, expected);
    }
};

QTEST_GUILESS_MAIN(TestStatistics)
#include "test_statistics.moc"
