#include "core/store/data_manager.h"
#include "support/random_workload.h"
#include "support/report_builder.h"
#include "support/test_support.h"
#include "support/window_test_support.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/statistics_bar.h"

#include <QBrush>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// What a user sees of the table and the statistics, and what the window would act on.
struct WindowView {
    QList<QStringList> rows; // every column's text, then the Priority colours, per row shown
    QStringList selected_ids;
    QString current_id;
    QString shown_id;
    int sort_section = -1;
    Qt::SortOrder sort_order = Qt::AscendingOrder;
    QList<int> visual_order;
    QList<bool> hidden;
    QStringList statistics;

    bool operator==(const WindowView &other) const {
        return rows == other.rows && selected_ids == other.selected_ids && current_id == other.current_id &&
               shown_id == other.shown_id && sort_section == other.sort_section &&
               sort_order == other.sort_order && visual_order == other.visual_order &&
               hidden == other.hidden && statistics == other.statistics;
    }
};

QString brush_name(const QVariant &value) {
    return value.isValid() ? value.value<QBrush>().color().name(QColor::HexArgb) : QStringLiteral("none");
}

WindowView view_of(MainWindow &window) {
    WindowView view;
    const QTableView *table = test_support::find_child<QTableView>(window, "table_view");
    const QAbstractItemModel *shown = table->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < shown->columnCount(); ++column)
            cells.append(shown->index(row, column).data().toString());
        const QModelIndex priority = shown->index(row, BugReport::Priority);
        cells.append(brush_name(priority.data(Qt::BackgroundRole)));
        cells.append(brush_name(priority.data(Qt::ForegroundRole)));
        view.rows.append(cells);
    }
    const QItemSelectionModel *selection = table->selectionModel();
    for (const QModelIndex &index : selection->selectedRows())
        view.selected_ids.append(index.data().toString());
    view.selected_ids.sort();
    view.current_id = selection->currentIndex().siblingAtColumn(0).data().toString();
    // After a change the detail panel shows the report the table selects, or nothing.
    view.shown_id = window.selected_id();
    const QHeaderView *header = table->horizontalHeader();
    view.sort_section = header->sortIndicatorSection();
    view.sort_order = header->sortIndicatorOrder();
    for (int visual = 0; visual < header->count(); ++visual) {
        view.visual_order.append(header->logicalIndex(visual));
        view.hidden.append(header->isSectionHidden(visual));
    }
    view.statistics =
        test_support::statistics_texts(*test_support::find_child<StatisticsBar>(window, "statistics_bar"));
    return view;
}

// Names the first difference, for a readable failure.
QString difference(const WindowView &actual, const WindowView &expected) {
    if (actual.rows.size() != expected.rows.size())
        return QStringLiteral("%1 rows shown, a rebuilt table shows %2")
            .arg(actual.rows.size())
            .arg(expected.rows.size());
    for (qsizetype row = 0; row < actual.rows.size(); ++row) {
        if (actual.rows[row] != expected.rows[row])
            return QStringLiteral("row %1: [%2] against [%3]")
                .arg(row)
                .arg(actual.rows[row].join(u'|'), expected.rows[row].join(u'|'));
    }
    if (actual.selected_ids != expected.selected_ids || actual.current_id != expected.current_id ||
        actual.shown_id != expected.shown_id)
        return QStringLiteral("selection [%1] current %2 shown %3, against [%4] current %5 shown %6")
            .arg(actual.selected_ids.join(u','), actual.current_id, actual.shown_id,
                 expected.selected_ids.join(u','), expected.current_id, expected.shown_id);
    if (actual.statistics != expected.statistics)
        return QStringLiteral("statistics %1 against %2")
            .arg(actual.statistics.join(u','), expected.statistics.join(u','));
    return QStringLiteral("header state differs");
}

// Texts chosen to meet the rules the table and the statistics follow: IDs whose order
// differs between UTF-16 and code points, letter case and blanks in statuses and
// priorities, and words the search finds.
test_support::WorkloadTexts window_texts() {
    test_support::WorkloadTexts texts;
    texts.id_stems = {QStringLiteral("BUG-"),        QStringLiteral("bug-"),    QStringLiteral("Ä-"),
                      QStringLiteral("\U0001F41B-"), QStringLiteral("\uFF21-"), QStringLiteral("Z-"),
                      QStringLiteral("BUG-UI-0000")};
    texts.id_numbers = 12;
    texts.statuses = {QStringLiteral("Open"),
                      QStringLiteral(" open "),
                      QStringLiteral("Resolved"),
                      QStringLiteral("RESOLVED"),
                      QStringLiteral("Closed"),
                      QStringLiteral("In Progress"),
                      QString(),
                      QStringLiteral("  "),
                      QStringLiteral("Ünknown")};
    texts.priorities = {QStringLiteral("Low"),
                        QStringLiteral("normal"),
                        QStringLiteral(" HIGH "),
                        QStringLiteral("Critical"),
                        QStringLiteral("urgent"),
                        QStringLiteral("Blocking"),
                        QString(),
                        QStringLiteral("hïgh")};
    texts.words = {QStringLiteral("crash"),  QStringLiteral("Crash"), QStringLiteral("menu"),
                   QStringLiteral("straße"), QStringLiteral("sound"), QStringLiteral("löad")};
    // IDs unique in a file, some of them stored already; now and then more reports than
    // are applied in place.
    texts.import_policies = {DuplicatePolicy::new_id, DuplicatePolicy::update};
    texts.unique_import_ids = true;
    texts.imports_succeed = true;
    texts.large_import = 260;
    return texts;
}

} // namespace

// A window that applies the store's changes in place shows, after each change, exactly
// what a window built afresh on the same store shows.
class TestRefreshChanges : public QObject, public test_support::WindowTestHome {
    Q_OBJECT

    test_support::RandomWorkload workload_{window_texts()};

    QStringList stored_ids() const {
        QStringList ids;
        for (const BugReport &report : store->fetch_all())
            ids.append(report.id);
        return ids;
    }
    QString stored_id() { return workload_.some_id(stored_ids()); }

    static void show_like(MainWindow &window, const QString &search, const QString &priority, int sort_column,
                          Qt::SortOrder order) {
        test_support::find_child<QLineEdit>(window, "search_bar")->setText(search);
        window.set_priority_filter(priority);
        test_support::find_child<QTableView>(window, "table_view")->sortByColumn(sort_column, order);
    }

    // What a window built afresh on the store shows, filtered and sorted like the one
    // under test, with selected chosen.
    WindowView rebuilt_view(const QString &search, const QString &priority, int sort_column,
                            Qt::SortOrder order, const QString &selected) {
        MainWindow fresh(store.get(), settings.get());
        fresh.suspend_layout_saving();
        show_like(fresh, search, priority, sort_column, order);
        fresh.refresh_table(selected);
        return view_of(fresh);
    }

private Q_SLOTS:
    void init() { open_home(); }
    void cleanup() { close_home(); }

    void changes_show_as_a_rebuilt_window_shows_them_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<int>("sort_column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::newRow("ID order") << 1u << QString() << QString() << 0 << Qt::AscendingOrder;
        QTest::newRow("ID descending") << 2u << QString() << QString() << 0 << Qt::DescendingOrder;
        QTest::newRow("priority, ties")
            << 3u << QString() << QString() << int(BugReport::Priority) << Qt::AscendingOrder;
        QTest::newRow("status descending")
            << 4u << QString() << QString() << int(BugReport::Status) << Qt::DescendingOrder;
        QTest::newRow("searched") << 5u << QStringLiteral("crash") << QString() << int(BugReport::Description)
                                  << Qt::AscendingOrder;
        QTest::newRow("non-ASCII search")
            << 6u << QStringLiteral("STRASSE") << QString() << 0 << Qt::AscendingOrder;
        QTest::newRow("priority filter")
            << 7u << QString() << QStringLiteral("High") << int(BugReport::Time) << Qt::DescendingOrder;
        QTest::newRow("both filters")
            << 8u << QStringLiteral("1") << QStringLiteral("low") << 0 << Qt::AscendingOrder;
    }

    void changes_show_as_a_rebuilt_window_shows_them() {
        QFETCH(quint32, seed);
        QFETCH(QString, search);
        QFETCH(QString, priority);
        QFETCH(int, sort_column);
        QFETCH(Qt::SortOrder, order);
        workload_.seed(seed);
        // Many commits: the disk's wait for each would only slow the test.
        store->conn->exec("PRAGMA synchronous = OFF");
        for (int i = 0; i < 30; ++i)
            store->add_bug(workload_.report());

        auto window = make_window();
        window->suspend_layout_saving();
        show_like(*window, search, priority, sort_column, order);
        for (int step = 0; step < 20; ++step) {
            const int changes = 1 + int(workload_.bounded(3));
            for (int i = 0; i < changes; ++i)
                workload_.step(*store, stored_ids());
            // Select a stored report, one that may be filtered out or gone, or keep the shown one.
            const quint32 choice = workload_.bounded(3);
            const QString select = choice == 0 ? stored_id() : choice == 1 ? workload_.some_id() : QString();
            const QString wanted = select.isEmpty() ? window->selected_id() : select;
            window->refresh_changes(select);

            const WindowView expected = rebuilt_view(search, priority, sort_column, order, wanted);
            const WindowView actual = view_of(*window);
            QVERIFY2(actual == expected,
                     qPrintable(QStringLiteral("step %1: ").arg(step) + difference(actual, expected)));

            // The counted statistics are the store's own.
            StatisticsBar from_store;
            from_store.refresh(store->get_statistics());
            QCOMPARE(actual.statistics, test_support::statistics_texts(from_store));
        }
    }

    void an_add_next_to_ids_that_are_not_text_shows_as_a_rebuilt_window_data() {
        QTest::addColumn<QByteArray>("odd_id");
        QTest::addColumn<bool>("blob");
        QTest::addColumn<QString>("added");
        // Each odd ID reads as a text that SQLite's order does not follow: invalid bytes
        // and an encoded surrogate read as U+FFFD, a blob sorts after every text, and a
        // byte-order mark is not read.
        QTest::newRow("invalid UTF-8") << QByteArray("B\x80") << false << QStringLiteral("B\u00e9");
        QTest::newRow("encoded lone surrogate")
            << QByteArray("B\xED\xA0\x80") << false << QStringLiteral("B\uFF21");
        QTest::newRow("blob") << QByteArray("Z1") << true << QStringLiteral("Zz");
        QTest::newRow("leading byte-order mark")
            << QByteArray("\xEF\xBB\xBFZ1") << false << QStringLiteral("Zz");
    }
    // Another program wrote the odd ID; this window then adds a report beside it.
    void an_add_next_to_ids_that_are_not_text_shows_as_a_rebuilt_window() {
        QFETCH(QByteArray, odd_id);
        QFETCH(bool, blob);
        QFETCH(QString, added);
        for (const char *id : {"A1", "C1"})
            add(test_support::ReportBuilder()
                    .id(QString::fromLatin1(id))
                    .type(QStringLiteral("UI"))
                    .description(QStringLiteral("Written here as %1").arg(QLatin1String(id)))
                    .status(QStringLiteral("Open"))
                    .build());
        {
            SQLite::Statement insert(*store->conn,
                                     "INSERT INTO bugs (id, type, description, status, ticket_id) "
                                     "VALUES (?, ?, ?, ?, ?)");
            if (blob)
                insert.bind(1, odd_id.constData(), int(odd_id.size()));
            else
                insert.bind(1, odd_id.toStdString());
            insert.bind(2, "UI");
            insert.bind(3, "Written by another program");
            insert.bind(4, "Open");
            insert.bind(5, "ODD-TICKET");
            insert.exec();
        }
        // Sorted by a column in which all rows tie, the rows keep the store's order.
        auto window = make_window();
        window->suspend_layout_saving();
        show_like(*window, QString(), QString(), int(BugReport::Type), Qt::AscendingOrder);
        add(test_support::ReportBuilder()
                .id(added)
                .type(QStringLiteral("UI"))
                .description(QStringLiteral("Added beside it"))
                .status(QStringLiteral("Open"))
                .build());
        window->refresh_changes(added);

        const WindowView expected =
            rebuilt_view(QString(), QString(), int(BugReport::Type), Qt::AscendingOrder, added);
        const WindowView actual = view_of(*window);
        QCOMPARE(expected.rows.size(), 4);
        QVERIFY2(actual == expected, qPrintable(difference(actual, expected)));
    }
};

QTEST_MAIN(TestRefreshChanges)
#include "test_refresh_changes.moc"
