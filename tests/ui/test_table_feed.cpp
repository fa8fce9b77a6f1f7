/*
 * Checks that TableFeed keeps a ReportTablePanel and a StatisticsBar equal to what a DataManager
 * holds. Each data row seeds ten reports and shows them all. It then adds and deletes through the
 * feed's own store, or adds through a second DataManager on the same database file.
 * show_what_changed must return true when it applied the changes in place and false when it read
 * everything again. Afterwards the table, the feed's counter and the bar must match a fresh read,
 * and a second call must find nothing left to show.
 */
#include "core/report_statistics.h"
#include "core/store/data_manager.h"
#include "support/test_support.h"
#include "support/window_test_support.h"
#include "ui/panels/report_table_panel.h"
#include "ui/table/table_feed.h"
#include "ui/widgets/statistics_bar.h"

#include <QSettings>
#include <QtTest>

namespace {

// Sets only id, status, priority and description; the id is zero-padded to four digits, so number
// 7 gives "BUG-0007" and number 100 gives "BUG-0100". Deletions rebuild an id this way with empty
// status and priority, since only the id is used.
BugReport report(int number, const QString &status, const QString &priority) {
    BugReport result;
    result.id = QStringLiteral("BUG-%1").arg(number, 4, 10, QLatin1Char('0'));
    result.status = status;
    result.priority = priority;
    result.description = QStringLiteral("Report number %1").arg(number);
    return result;
}

} // namespace

// The table's data owner: changes shown in place or by reading everything again, with
// statistics that always equal a fresh count of the store.
class TestTableFeed : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shows_the_store_data();
    void shows_the_store();
};

// added and deleted go through the feed's store, and added_elsewhere through a second DataManager.
// most_in_place is the limit passed to show_what_changed, and in_place is its expected result.
// Three additions against a limit of 2 expect false, and any change from the other connection
// expects false even with a limit of 200.
void TestTableFeed::shows_the_store_data() {
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("added_elsewhere");
    QTest::addColumn<int>("most_in_place");
    QTest::addColumn<bool>("in_place");

    QTest::newRow("nothing changed") << 0 << 0 << 0 << 200 << true;
    QTest::newRow("one added") << 1 << 0 << 0 << 200 << true;
    QTest::newRow("one deleted") << 0 << 1 << 0 << 200 << true;
    QTest::newRow("added and deleted") << 3 << 2 << 0 << 200 << true;
    QTest::newRow("more than in place") << 3 << 0 << 0 << 2 << false;
    QTest::newRow("another connection's change") << 0 << 0 << 1 << 200 << false;
    QTest::newRow("ours and another's") << 2 << 1 << 1 << 200 << false;
}

void TestTableFeed::shows_the_store() {
    QFETCH(int, added);
    QFETCH(int, deleted);
    QFETCH(int, added_elsewhere);
    QFETCH(int, most_in_place);
    QFETCH(bool, in_place);

    // A fresh temporary home per row, so every row starts from an empty database and settings
    // file.
    test_support::TempDataHome home;
    QVERIFY(home.isValid());
    const QString db_path = home.filePath(QStringLiteral("tracker_data.db"));
    QSettings settings(home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    DataManager store(db_path);
    // Statuses mix capitalisation, a leading space and an empty value, and priorities mix case.
    // With i % 4 and i % 3, report 3 gets the empty status and "High", so the counts compare
    // values that are not in one spelling.
    const QStringList statuses = {QStringLiteral("Open"), QStringLiteral(" closed"),
                                  QStringLiteral("Resolved"), QString()};
    const QStringList priorities = {QStringLiteral("High"), QStringLiteral("low"),
                                    QStringLiteral("Critical")};
    for (int i = 0; i < 10; ++i)
        QVERIFY(store.add_bug(report(i, statuses[i % 4], priorities[i % 3])).success);

    ReportTablePanel table(settings);
    StatisticsBar bar;
    TableFeed feed(store, table, bar);
    feed.show_everything_again();
    QCOMPARE(table.report_with_id(QStringLiteral("BUG-0009"))->description,
             QStringLiteral("Report number 9"));
    test_support::compare_statistics(feed.counter().statistics(), store.get_statistics());
    // compare_statistics records failures through QTest instead of returning, so the row stops
    // here rather than checking changes against a wrong starting count.
    if (QTest::currentTestFailed())
        return;

    for (int i = 0; i < added; ++i)
        QVERIFY(store.add_bug(report(100 + i, statuses[(i + 1) % 4], priorities[i % 3])).success);
    // Removes reports 0, 2, 4 and so on; with at most two deletions these are BUG-0000 and
    // BUG-0002, both among the ten seeded.
    for (int i = 0; i < deleted; ++i)
        QVERIFY(store.delete_item(report(2 * i, QString(), QString()).id));
    if (added_elsewhere > 0) {
        // Scoped so the second connection is gone before the feed looks for changes.
        DataManager other(db_path);
        for (int i = 0; i < added_elsewhere; ++i)
            QVERIFY(other.add_bug(report(200 + i, QStringLiteral("In Progress"), QStringLiteral("urgent")))
                        .success);
    }

    QCOMPARE(feed.show_what_changed(most_in_place), in_place);

    // What the table holds and the bar shows equals what a fresh read gives.
    const QList<BugReport> stored = store.fetch_all();
    for (const BugReport &expected : stored) {
        const BugReport *shown = table.report_with_id(expected.id);
        QVERIFY2(shown, qPrintable(expected.id));
        QCOMPARE(shown->status, expected.status);
    }
    for (int i = 0; i < deleted; ++i)
        QVERIFY(!table.report_with_id(report(2 * i, QString(), QString()).id));
    test_support::compare_statistics(feed.counter().statistics(), store.get_statistics());
    if (QTest::currentTestFailed())
        return;
    // Compares the counter with both the store's own statistics and a count computed from the
    // fetched list, two independent sources.
    test_support::compare_statistics(feed.counter().statistics(), report_statistics::of(stored));
    if (QTest::currentTestFailed())
        return;
    // A bar filled once from the store must render the same texts as the bar the feed kept
    // updated.
    StatisticsBar fresh;
    fresh.refresh(store.get_statistics());
    QCOMPARE(test_support::statistics_texts(bar), test_support::statistics_texts(fresh));

    // The feed starts afresh after either path: nothing more to show.
    QVERIFY(feed.show_what_changed(most_in_place));
    test_support::compare_statistics(feed.counter().statistics(), store.get_statistics());
}

QTEST_MAIN(TestTableFeed)
#include "test_table_feed.moc"
