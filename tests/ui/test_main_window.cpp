/*
 * Tests the real main window offscreen, one slot per behaviour. Each slot seeds a temporary data
 * store through the inherited WindowTestHome helpers (add, set_ticket, store, settings), builds
 * the window with make_window, then drives it with selections, clicks, keys, wheel turns and
 * pastes. It checks the table, the statistics bar, the detail panel, the stored rows and their
 * history. The free helpers find named children and walk the Tab chain. Message boxes and dialogs
 * are answered from queues filled before the action that opens them. Reports added before
 * make_window are loaded at construction; later ones appear only after refresh_table.
 */
#include "core/store/data_manager.h"
#include "support/test_support.h"
#include "support/window_test_support.h"
#include "ui/main_window/main_window.h"
#include "ui/panels/report_table_panel.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/table/bug_filter_proxy_model.h"
#include "ui/widgets/statistics_bar.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Builds a report with fixed values in every field but id, priority, status and description. Tests
// rely on these values: the location is what the " menu" search matches, and the date and time are
// what the detail panel's created field joins. An empty description becomes "Description of " plus
// the id, e.g. "Description of BUG-UI-000001", so no two reports share one.
BugReport make_report(const QString &id, const QString &priority = QStringLiteral("Normal"),
                      const QString &status = QStringLiteral("Open"),
                      const QString &description = QString()) {
    // Version and solution are left at the type's defaults; tests that need them set them on the
    // returned copy before add.
    BugReport report;
    report.id = id;
    report.date = QStringLiteral("2025-01-31");
    report.time = QStringLiteral("14:05");
    report.type = QStringLiteral("UI");
    report.priority = priority;
    report.location = QStringLiteral("Main menu");
    report.description = description.isEmpty() ? QStringLiteral("Description of ") + id : description;
    report.status = status;
    report.system = QStringLiteral("Windows 11");
    return report;
}

// Row counts and indexes in the tests are read through the proxy, so they follow the table's
// current sort and filters, not the store's order.
BugFilterProxyModel *proxy(MainWindow &window) {
    return test_support::find_child<BugFilterProxyModel>(window, "proxy_model");
}

QTableView *table(MainWindow &window) {
    return test_support::find_child<QTableView>(window, "table_view");
}

// The statistics bar is read by key (total, resolved, urgent and the other keys in DEFINITIONS)
// through value_text, which gives the number as shown.
StatisticsBar *statistics(MainWindow &window) {
    return test_support::find_child<StatisticsBar>(window, "statistics_bar");
}

// The save and edit buttons carry the style sheet's hooks as their names, each once in
// the detail panel.
QPushButton *save_button(MainWindow &window) {
    // The lookup starts at the panel named DetailPanel, so a button elsewhere in the window with
    // the same style name is never picked.
    return test_support::find_child<QPushButton>(*test_support::find_child<QWidget>(window, "DetailPanel"),
                                                 "PrimaryButton");
}

QPushButton *edit_button(MainWindow &window) {
    return test_support::find_child<QPushButton>(*test_support::find_child<QWidget>(window, "DetailPanel"),
                                                 "SecondaryActionButton");
}

// The priority filter button for this value ("" is "All"); the buttons are marked by a
// property, not a name.
QPushButton *priority_button(MainWindow &window, const QString &value) {
    // An empty value stands for the button labelled All, which clears the priority filter.
    const QString text = value.isEmpty() ? QStringLiteral("All") : value;
    // Both tests must hold: a button only labelled like a priority but lacking the property is
    // skipped, and each filter button is told apart by its text.
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->property("priorityFilter").toBool() && button->text() == text)
            return button;
    }
    // qFatal ends the whole test run, not just the slot; the return after it only satisfies the
    // compiler.
    qFatal("no priority filter button %s", qPrintable(text));
    return nullptr;
}

// Gives the class and object name of a stop, e.g. "QLineEdit (search_bar)", for the problem
// messages.
QString describe_stop(const QWidget *widget) {
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(widget->metaObject()->className()),
                                         widget->objectName());
}

// Walks the keyboard focus with Tab from start round the whole chain of its window and
// says what is wrong with a stop: a container that only scrolls, a stop out of sight, or
// one that looks the same with the focus as without it.
QStringList stops_without_a_mark(QWidget *start) {
    // Each problem is one sentence naming the stop, so a failed check can print them all joined.
    QStringList problems;
    // The reason is Tab focus, so a widget that draws its focus mark only for keyboard focus shows
    // it from the start.
    start->setFocus(Qt::TabFocusReason);
    // The first stop is read back from the application rather than taken as start, because the
    // focus may land on a child or proxy of start; the walk ends when Tab returns to this widget.
    QWidget *const first = QApplication::focusWidget();
    QWidget *current = first;
    QStringList visited;
    // The cap of 100 stops ends a chain that cycles without ever coming back to the first stop.
    while (current && visited.size() < 100) {
        const QString name = describe_stop(current);
        visited.append(name);
        // A scroll area's viewport is a child of the area, so a focused viewport is found by
        // comparing it with its parent's viewport.
        const auto *area = qobject_cast<const QAbstractScrollArea *>(current->parentWidget());
        if (qobject_cast<const QScrollArea *>(current) || (area && area->viewport() == current))
            problems.append(name + QStringLiteral(" only scrolls"));
        // An empty visible region means no pixel of the stop can be seen, e.g. a button scrolled
        // out of a scroll area's viewport or hidden behind another page.
        if (current->visibleRegion().isEmpty())
            problems.append(name + QStringLiteral(" is out of sight"));
        // The image is grabbed while the stop still has the focus, to compare it with the same
        // widget once Tab has taken the focus away.
        const QImage focused = current->grab().toImage();
        QTest::keyClick(current, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        // Only compared when the focus really moved; if it stayed, both images would match
        // trivially, and that case is reported on its own below.
        if (next != current && current->grab().toImage() == focused)
            problems.append(name + QStringLiteral(" looks the same without the focus"));
        if (next == current)
            problems.append(name + QStringLiteral(" keeps the focus on Tab"));
        // Either Tab is trapped or it has come full circle; in both cases the walk is complete.
        if (next == current || next == first)
            return problems;
        current = next;
    }
    // Reached only after 100 stops without coming back, and the whole path is listed to show where
    // the chain loops.
    problems.append(QStringLiteral("Tab never came round: ") + visited.join(QStringLiteral(", ")));
    return problems;
}

} // namespace

// The real main window, offscreen, on a temporary data store and settings file.
class TestMainWindow : public QObject, test_support::WindowTestHome {
    Q_OBJECT

    // Runs SQL straight on the store's database, for states the window cannot make.
    void exec_sql(const char *sql, const QStringList &values) {
        // Binds every value as text in order; SQLite numbers its placeholders from one, so the
        // value at index 0 goes to the first question mark. Example: "UPDATE bugs SET time = ''
        // WHERE id = ?" with one id binds that id to placeholder 1. The write goes straight to the
        // connection, so the store adds no history row.
        SQLite::Statement statement(*store->conn, sql);
        for (int i = 0; i < values.size(); ++i)
            statement.bind(i + 1, values[i].toStdString());
        // Callers pass only UPDATE and DELETE statements, which return no rows, so exec is enough.
        statement.exec();
    }

    // Looks up the report's row as the table shows it now, after sorting and filtering. An absent
    // id records a failure naming it. Selecting the row runs the window's own selection handling,
    // as a click would.
    static void select(MainWindow &window, const QString &id) {
        const int row = test_support::row_of(window, id);
        QVERIFY2(row >= 0, qPrintable(id));
        table(window)->selectRow(row);
    }

private Q_SLOTS:
    // QtTest calls init before every test slot. The two versions of the same program give the
    // version drop-down three entries: "Not assigned", "Game - 1.0" and "Game - 2.0", in that
    // order.
    void init() {
        open_home();
        store->add_version(QStringLiteral("Game"), QStringLiteral("1.0"));
        store->add_version(QStringLiteral("Game"), QStringLiteral("2.0"));
    }

    // The unused answers are taken before the home is closed and compared after it, so a failed
    // comparison, which returns at once, still leaves the home closed and the queues empty for the
    // next slot.
    void cleanup() {
        const int unused = test_support::take_unused_answers();
        close_home();
        QCOMPARE(unused, 0);
    }

    void construction_gives_an_empty_window_ready_for_input() {
        auto window = make_window();
        // With an empty store there are no rows, yet the source model still reports all twelve
        // columns and their headings.
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvin \u2014 Version 1.0.0"));
        QCOMPARE(window->minimumSize(), QSize(900, 600));
        QCOMPARE(proxy(*window)->rowCount(), 0);
        QCOMPARE(proxy(*window)->sourceModel()->columnCount(), 12);
        QCOMPARE(proxy(*window)->headerData(9, Qt::Horizontal).toString(),
                 QStringLiteral("Program and Version"));
        // Every statistic starts at zero when the store holds no reports.
        for (const auto &definition : StatisticsBar::DEFINITIONS)
            QCOMPARE(statistics(*window)->value_text(definition.first), QStringLiteral("0"));
        QVERIFY(priority_button(*window, QString())->isChecked());
        // Three entries: "Not assigned" first, then one per catalogue version as "Program -
        // Version".
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->count(), 3);
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->itemText(0),
                 QStringLiteral("Not assigned"));
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->itemText(2),
                 QStringLiteral("Game - 2.0"));
        // With nothing selected, every control that acts on a report is disabled, Save and Edit
        // included.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 save_button(*window), edit_button(*window),
                 test_support::find_child<QPushButton>(*window, "delete_report_btn"),
                 test_support::find_child<QPushButton>(*window, "bulk_delete_btn"),
                 test_support::find_child<QPushButton>(*window, "copy_ticket_button"),
                 test_support::find_child<QPushButton>(*window, "history_btn")})
            QVERIFY(!control->isEnabled());
        QVERIFY(!test_support::find_child<QAction>(*window, "history_action")->isEnabled());
        QVERIFY(window->selected_id().isEmpty());
        // The window is maximized after it is shown, so the state is polled until the patience
        // runs out rather than read once.
        QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), test_support::kPatience);
    }

    // The stored font size is clamped to a range from 9 to 18 points: 30 gives 18, 4 gives 9, and
    // a missing or non-numeric value falls back to 10.
    void application_font_is_clamped_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("points");
        QTest::newRow("absent") << QVariant() << 10;
        QTest::newRow("too large") << QVariant(30) << 18;
        QTest::newRow("too small") << QVariant(4) << 9;
        QTest::newRow("not a number") << QVariant(QStringLiteral("big")) << 10;
    }
    void application_font_is_clamped() {
        QFETCH(QVariant, stored);
        QFETCH(int, points);
        // The absent row writes nothing, so the window sees no key at all rather than an invalid
        // value.
        if (stored.isValid())
            settings->setValue(QStringLiteral("appearance/font_size"), stored);
        auto window = make_window();
        QCOMPARE(QApplication::font().pointSize(), points);
        // Compared with the family QFont resolves for the requested name, so the check holds where
        // the system substitutes another font.
        QCOMPARE(QApplication::font().family(), QFont(QStringLiteral("Segoe UI")).family());
    }

    void closing_the_window_ends_the_event_loop_with_status_zero() {
        auto window = make_window();
        // The close is delayed so it runs inside the event loop that QApplication::exec starts
        // below. The window is the timer's context, so the call is dropped if the window is gone
        // first.
        QTimer::singleShot(50, window.get(), &QWidget::close);
        QCOMPARE(QApplication::exec(), 0);
        // Closing the window also closed the store's connection and wrote the splitter layout
        // version into the settings.
        QVERIFY(!store->conn);
        QCOMPARE(settings->value(QStringLiteral("window/splitter_layout_version")).toInt(), 3);
    }

    // The first report exists before construction; the second is added afterwards and only appears
    // once refresh_table is given its id.
    void new_report_appears_in_table_and_statistics() {
        add(make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("High")));
        auto window = make_window();
        QCOMPARE(proxy(*window)->rowCount(), 1);
        add(make_report(QStringLiteral("BUG-UI-000002"), QStringLiteral("Low"), QStringLiteral("Resolved")));
        // Given an id, the rebuild also selects that report, as the selected id checks below show.
        window->refresh_table(QStringLiteral("BUG-UI-000002"));

        QCOMPARE(proxy(*window)->rowCount(), 2);
        // The row is looked up, not assumed, since the table's sort decides where the new report
        // lands.
        const int row = test_support::row_of(*window, QStringLiteral("BUG-UI-000002"));
        QCOMPARE(proxy(*window)->index(row, 4).data().toString(), QStringLiteral("Low"));
        // Column 4 holds the priority: centred, read-only and painted with a fixed background
        // colour for Low.
        QCOMPARE(proxy(*window)->index(row, 4).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        QVERIFY(!(proxy(*window)->index(row, 4).flags() & Qt::ItemIsEditable));
        QCOMPARE(proxy(*window)->index(row, 4).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(QStringLiteral("#d8eadc")));
        QCOMPARE(statistics(*window)->value_text(QStringLiteral("total")), QStringLiteral("2"));
        QCOMPARE(statistics(*window)->value_text(QStringLiteral("resolved")), QStringLiteral("1"));
        // Urgent counts one of the two reports: the High one, not the Low one.
        QCOMPARE(statistics(*window)->value_text(QStringLiteral("urgent")), QStringLiteral("1"));
        QCOMPARE(window->selected_id(), QStringLiteral("BUG-UI-000002"));
        QCOMPARE(window->selected_report_ids(), QStringList{QStringLiteral("BUG-UI-000002")});
        // Columns 1, 2 and 11 are hidden by default; the rebuild keeps them hidden.
        for (int column : {1, 2, 11})
            QVERIFY(table(*window)->isColumnHidden(column));
    }

    void rebuild_keeps_layout_and_connects_selection_once() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        add(make_report(QStringLiteral("BUG-UI-000002")));
        auto window = make_window();
        // The user's sort and the columns hidden or shown by hand are changed before the rebuilds.
        table(*window)->sortByColumn(0, Qt::DescendingOrder);
        table(*window)->setColumnHidden(0, true);
        table(*window)->setColumnHidden(1, false);
        // Five rebuilds: if each one added another selection connection, one click below would
        // emit several signals instead of one.
        for (int i = 0; i < 5; ++i)
            window->refresh_table();

        // The descending sort survives every rebuild, but the column visibility set by hand does
        // not: column 0 is shown again and column 1 hidden, as by default.
        QCOMPARE(proxy(*window)->index(0, 0).data().toString(), QStringLiteral("BUG-UI-000002"));
        QCOMPARE(table(*window)->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(!table(*window)->isColumnHidden(0));
        QVERIFY(table(*window)->isColumnHidden(1));
        // The selection is connected once: one click, one report shown.
        QSignalSpy selections(test_support::find_child<ReportTablePanel>(*window, "table_panel"),
                              &ReportTablePanel::selection_changed);
        select(*window, QStringLiteral("BUG-UI-000001"));
        QCOMPARE(selections.count(), 1);
    }

    // A cell of a column whose width the user sets (the table's long texts), narrowed until
    // it cuts its text, shows the whole text in its tooltip; wide enough, it shows none.
    void cut_cells_of_user_set_width_show_whole_in_the_tooltip_data() {
        // Columns 9 and 6 are resized by the user. Narrowed means half the text's width, which
        // cannot hold the text. Wide enough means the text's width plus 100 pixels, which leaves
        // room for the cell's margins.
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("narrowed");
        QTest::newRow("Program and Version, narrowed") << 9 << true;
        QTest::newRow("Program and Version, wide enough") << 9 << false;
        QTest::newRow("Description, narrowed") << 6 << true;
    }

    void cut_cells_of_user_set_width_show_whole_in_the_tooltip() {
        QFETCH(int, column);
        QFETCH(bool, narrowed);
        BugReport report =
            make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("Normal"), QStringLiteral("Open"),
                        QStringLiteral("Crash when the renderer loads the map tiles"));
        // A long version makes the cell text clearly wider than half of itself, whatever font the
        // view uses.
        report.version = QStringLiteral("Northwind Cartography Suite - 2024.1.0-beta.3");
        add(report);
        auto window = make_window();
        QTableView *view = table(*window);
        QHeaderView *header = view->horizontalHeader();
        QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
        const QModelIndex cell = view->model()->index(0, column);
        const QString text = cell.data().toString();
        // Measured with the view's own font metrics, the same ones it paints with, so half of this
        // width always cuts the text.
        const int text_width = view->fontMetrics().horizontalAdvance(text);
        header->resizeSection(column, narrowed ? text_width / 2 : text_width + 100);
        // Scrolling first puts the cell inside the viewport, so the tooltip is asked for at a
        // point that really shows the cell.
        view->scrollTo(cell);
        QCOMPARE(test_support::tooltip_at(view->viewport(), view->visualRect(cell).center()),
                 narrowed ? text : QString());
    }

    // The description holds markup and a line break. The panel must show it as plain text, tags
    // and break intact, not rendered as HTML.
    void selecting_fills_the_detail_panel() {
        BugReport report =
            make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("High"),
                        QStringLiteral("In progress"), QStringLiteral("<b>not bold</b>\nline two"));
        report.version = QStringLiteral("Game - 1.0");
        report.solution = QStringLiteral("Restart");
        add(report);
        add(make_report(QStringLiteral("BUG-UI-000002")));
        // The window cannot save a report without a time, so the second report's time is blanked
        // in the database directly.
        exec_sql("UPDATE bugs SET time = '' WHERE id = ?", {QStringLiteral("BUG-UI-000002")});
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));

        QCOMPARE(window->selected_id(), QStringLiteral("BUG-UI-000001"));
        // The created field joins date and time with a blank; for the second report, whose time is
        // empty, it shows the date alone.
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "info_id")->text(),
                 QStringLiteral("BUG-UI-000001"));
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "info_created")->text(),
                 QStringLiteral("2025-01-31 14:05"));
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "info_type")->text(), QStringLiteral("UI"));
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "info_system")->text(),
                 QStringLiteral("Windows 11"));
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "info_priority")->text(),
                 QStringLiteral("High"));
        QCOMPARE(test_support::find_child<QTextEdit>(*window, "info_where")->toPlainText(),
                 QStringLiteral("Main menu"));
        QCOMPARE(test_support::find_child<QTextEdit>(*window, "info_description")->toPlainText(),
                 QStringLiteral("<b>not bold</b>\nline two"));
        QCOMPARE(test_support::find_child<QComboBox>(*window, "status_combo")->currentText(),
                 QStringLiteral("In progress"));
        QCOMPARE(test_support::find_child<QTextEdit>(*window, "sol_edit")->toPlainText(),
                 QStringLiteral("Restart"));
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->currentText(),
                 QStringLiteral("Game - 1.0"));
        // The ticket id is made by the store, so the expected text is read back from it rather
        // than written here.
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "ticket_id_view")->text(),
                 store->get_bug(QStringLiteral("BUG-UI-000001"))->ticket_id);
        // Once a report is selected, every action on it is enabled, but Save stays off until a
        // field differs from the stored value.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 edit_button(*window), test_support::find_child<QPushButton>(*window, "delete_report_btn"),
                 test_support::find_child<QPushButton>(*window, "bulk_delete_btn"),
                 test_support::find_child<QPushButton>(*window, "copy_ticket_button"),
                 test_support::find_child<QPushButton>(*window, "history_btn")})
            QVERIFY(control->isEnabled());
        QVERIFY(test_support::find_child<QAction>(*window, "history_action")->isEnabled());
        QVERIFY(!save_button(*window)->isEnabled());

        // Copying puts exactly the shown ticket text on the system clipboard.
        window->copy_ticket_id();
        QCOMPARE(QApplication::clipboard()->text(),
                 test_support::find_child<QLineEdit>(*window, "ticket_id_view")->text());

        // The second report has no version, so the drop-down falls back to its "Not assigned"
        // entry.
        select(*window, QStringLiteral("BUG-UI-000002"));
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "info_created")->text(),
                 QStringLiteral("2025-01-31"));
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->currentText(),
                 QStringLiteral("Not assigned"));

        // Clearing the details drops the selected id, empties the ticket and disables the actions
        // that need a report.
        window->clear_details();
        QVERIFY(window->selected_id().isEmpty());
        QVERIFY(test_support::find_child<QLineEdit>(*window, "ticket_id_view")->text().isEmpty());
        QVERIFY(!test_support::find_child<QPushButton>(*window, "copy_ticket_button")->isEnabled());
        QVERIFY(!test_support::find_child<QAction>(*window, "history_action")->isEnabled());
    }

    // Field 0 is the status, 1 the solution and 2 the version; each row changes one field and then
    // puts it back.
    void save_is_enabled_only_by_a_real_change_data() {
        QTest::addColumn<int>("field");
        QTest::newRow("status") << 0;
        QTest::newRow("solution") << 1;
        QTest::newRow("version") << 2;
    }
    void save_is_enabled_only_by_a_real_change() {
        QFETCH(int, field);
        BugReport report = make_report(QStringLiteral("BUG-UI-000001"));
        report.solution = QStringLiteral("Fixed");
        add(report);
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        QVERIFY(!save_button(*window)->isEnabled());

        // Each change differs from the stored value only a little: "Fixed " with a trailing blank
        // counts as a change. Index 2 is "Game - 2.0" against the report's empty version.
        if (field == 0)
            test_support::find_child<QComboBox>(*window, "status_combo")
                ->setCurrentText(QStringLiteral("Closed"));
        else if (field == 1)
            test_support::find_child<QTextEdit>(*window, "sol_edit")->setPlainText(QStringLiteral("Fixed "));
        else
            test_support::find_child<QComboBox>(*window, "ver_combo")->setCurrentIndex(2);
        QVERIFY(save_button(*window)->isEnabled());

        // Putting the stored value back, e.g. index 0 for "Not assigned", must disable Save again.
        // Save follows the difference from the stored report, not whether an edit happened.
        if (field == 0)
            test_support::find_child<QComboBox>(*window, "status_combo")
                ->setCurrentText(QStringLiteral("Open"));
        else if (field == 1)
            test_support::find_child<QTextEdit>(*window, "sol_edit")->setPlainText(QStringLiteral("Fixed"));
        else
            test_support::find_child<QComboBox>(*window, "ver_combo")->setCurrentIndex(0);
        QVERIFY(!save_button(*window)->isEnabled());
    }

    void save_stores_the_change_with_history_and_reselects() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        test_support::find_child<QComboBox>(*window, "status_combo")
            ->setCurrentText(QStringLiteral("Resolved"));
        test_support::find_child<QTextEdit>(*window, "sol_edit")->setPlainText(QStringLiteral("Patched "));
        // Index 1 is "Game - 1.0", the first catalogue version after "Not assigned".
        test_support::find_child<QComboBox>(*window, "ver_combo")->setCurrentIndex(1);

        // The answer is queued before the click, because the confirmation box opens while the
        // click is being handled and takes its answer from the queue.
        message_boxes::queue_answer(QMessageBox::Ok);
        save_button(*window)->click();
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().icon, QMessageBox::Information);
        QCOMPARE(boxes.first().title, QStringLiteral("Changes Saved"));
        QCOMPARE(boxes.first().text, QStringLiteral("Bug report updated."));

        const BugReport stored = *store->get_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(stored.status, QStringLiteral("Resolved"));
        // The trailing blank in the solution is stored as entered, not trimmed.
        QCOMPARE(stored.solution, QStringLiteral("Patched "));
        QCOMPARE(stored.version, QStringLiteral("Game - 1.0"));
        // One edited history entry per changed field; they are sorted first because the check is
        // on which fields, not in what order.
        QStringList fields;
        for (const HistoryEntry &entry : store->get_history(QStringLiteral("BUG-UI-000001"))) {
            if (entry.action == HistoryAction::edited)
                fields.append(entry.field);
        }
        fields.sort();
        QCOMPARE(fields, (QStringList{QStringLiteral("solution"), QStringLiteral("status"),
                                      QStringLiteral("version")}));
        // After saving, the same report is selected again, the statistics count it as resolved,
        // and Save is off because nothing differs any more.
        QCOMPARE(window->selected_report_ids(), QStringList{QStringLiteral("BUG-UI-000001")});
        QCOMPARE(statistics(*window)->value_text(QStringLiteral("resolved")), QStringLiteral("1"));
        QVERIFY(!save_button(*window)->isEnabled());
    }

    // A solution typed or pasted into the panel is saved as typed, its no-break spaces
    // too; a blank the user made a no-break space is a change that enables Save. Text
    // without one is saved as before.
    void solution_is_saved_as_typed_data() {
        // held has no-break spaces where plain has ordinary blanks. The third row stores plain and
        // enters held, so the two differ only in the kind of space. That difference alone must
        // count as a change.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("pasted");
        const QString held = QStringLiteral("Patch\u00a01.2, then restart\u00a0the game");
        const QString plain = QStringLiteral("Patch 1.2, then restart the game");
        QTest::newRow("typed") << QStringLiteral("Old") << held << false;
        QTest::newRow("pasted") << QStringLiteral("Old") << held + QStringLiteral("\nand\u00a0log in")
                                << true;
        QTest::newRow("blanks made no-break spaces") << plain << held << false;
        QTest::newRow("plain text") << QStringLiteral("Old") << plain << false;
        QTest::newRow("plain text pasted")
            << QStringLiteral("Old") << plain + QStringLiteral("\nand log in") << true;
    }

    void solution_is_saved_as_typed() {
        QFETCH(QString, stored);
        QFETCH(QString, entered);
        QFETCH(bool, pasted);
        BugReport report = make_report(QStringLiteral("BUG-UI-000001"));
        report.solution = stored;
        add(report);
        auto window = make_window();
        select(*window, report.id);
        // The text enters by typing or by pasting, as the row says, so both paths must keep the
        // no-break spaces.
        test_support::replace_text(*test_support::find_child<QTextEdit>(*window, "sol_edit"), entered,
                                   pasted ? test_support::Entry::pasted : test_support::Entry::typed);
        QVERIFY(save_button(*window)->isEnabled());

        message_boxes::queue_answer(QMessageBox::Ok);
        save_button(*window)->click();
        QCOMPARE(message_boxes::take_answered().value(0).title, QStringLiteral("Changes Saved"));
        // The stored solution must equal the entered text character for character, no-break spaces
        // and line break included.
        QCOMPARE(store->get_bug(report.id)->solution, entered);
        QVERIFY(!save_button(*window)->isEnabled());
    }

    // Text pasted from a web page is stored as the page's plain text gives it: the page's
    // markup (a no-break space written for its layout, say) does not reach the report. A
    // page copied as HTML alone, with no plain text beside it, pastes the HTML's text.
    void solution_pasted_from_a_web_page_is_stored_as_its_text_data() {
        // The page's HTML uses entities for no-break spaces. with_text adds the plain text a
        // browser would put beside it, and both rows expect the same stored result with ordinary
        // spaces.
        QTest::addColumn<bool>("with_text");
        QTest::newRow("with its own text") << true;
        QTest::newRow("HTML alone") << false;
    }

    void solution_pasted_from_a_web_page_is_stored_as_its_text() {
        QFETCH(bool, with_text);
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        auto *edit = test_support::find_child<QTextEdit>(*window, "sol_edit");
        // The clipboard takes ownership of the mime data once it is set, so it is never deleted
        // here.
        auto *page = new QMimeData;
        page->setHtml(QStringLiteral("<span>Restart&nbsp;the&nbsp;<b>service</b></span> then&nbsp; retry"));
        if (with_text)
            page->setText(QStringLiteral("Restart the service then  retry"));
        QGuiApplication::clipboard()->setMimeData(page);
        edit->setFocus();
        edit->paste();

        message_boxes::queue_answer(QMessageBox::Ok);
        save_button(*window)->click();
        QCOMPARE(message_boxes::take_answered().value(0).title, QStringLiteral("Changes Saved"));
        // Two ordinary blanks stay between "then" and "retry": one from the entity and one typed
        // after it, so blanks are not collapsed.
        QCOMPARE(store->get_bug(QStringLiteral("BUG-UI-000001"))->solution,
                 QStringLiteral("Restart the service then  retry"));
    }

    // Another copy of the program on the same data folder saves this report while the
    // panel shows it: the save writes what this panel's user changed, nothing else.
    void save_writes_only_what_the_user_changed_data() {
        // A null entry means the field is left alone; "" in expected stands for an empty stored
        // value, which compares equal to the null version the store keeps.
        QTest::addColumn<QStringList>("edited");  // status, solution, version; null: left alone
        QTest::addColumn<QStringList>("written"); // by the other copy meanwhile; null: unchanged
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("history"); // fields of the edit history rows of both copies
        const QString none;
        // For example, this row: the panel sets status Closed while the other copy writes a
        // solution, so both changes are kept and each copy leaves one history row.
        QTest::newRow("status, another's solution")
            << QStringList{"Closed", none, none} << QStringList{none, "Fixed elsewhere", none}
            << QStringList{"Closed", "Fixed elsewhere", ""} << QStringList{"solution", "status"};
        QTest::newRow("solution, another's status and version")
            << QStringList{none, "Patched", none} << QStringList{"Resolved", none, "Game - 2.0"}
            << QStringList{"Resolved", "Patched", "Game - 2.0"}
            << QStringList{"solution", "status", "version"};
        QTest::newRow("version, another's solution")
            << QStringList{none, none, "Game - 1.0"} << QStringList{none, "Fixed elsewhere", none}
            << QStringList{"Open", "Fixed elsewhere", "Game - 1.0"} << QStringList{"solution", "version"};
        // When both copies change the same field, this panel's later save wins, and both edits
        // appear in the history.
        QTest::newRow("the same field")
            << QStringList{"Closed", none, none} << QStringList{"Resolved", none, none}
            << QStringList{"Closed", "", ""} << QStringList{"status", "status"};
        QTest::newRow("nothing written meanwhile")
            << QStringList{"Closed", "Patched", none} << QStringList{none, none, none}
            << QStringList{"Closed", "Patched", ""} << QStringList{"solution", "status"};
    }
    void save_writes_only_what_the_user_changed() {
        QFETCH(QStringList, edited);
        QFETCH(QStringList, written);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, history);
        const QString id = QStringLiteral("BUG-UI-000001");
        add(make_report(id));
        auto window = make_window();
        select(*window, id);

        // The other copy is opened only when a row writes something; the "nothing written
        // meanwhile" row never opens it.
        if (std::any_of(written.cbegin(), written.cend(),
                        [](const QString &value) { return !value.isNull(); })) {
            // A second DataManager on the same database file stands for the other copy of the
            // program, while this window's panel still shows the values it loaded before.
            DataManager other(home->filePath(QStringLiteral("data/tracker_data.db")));
            const BugReport now = *other.get_bug(id);
            // It starts from the report as stored, overlays the row's written values and updates
            // all three fields at once, like a full save would.
            QStringList values{now.status, now.solution, now.version};
            for (int i = 0; i < 3; ++i) {
                if (!written[i].isNull())
                    values[i] = written[i];
            }
            QVERIFY(other.update_item(id, values[0], values[1], values[2]).success);
        }
        auto *status = test_support::find_child<QComboBox>(*window, "status_combo");
        auto *solution = test_support::find_child<QTextEdit>(*window, "sol_edit");
        auto *version = test_support::find_child<QComboBox>(*window, "ver_combo");
        // The panel's edits come after the other copy's write, so the fields the user leaves alone
        // still show the stale values loaded before it.
        if (!edited[0].isNull())
            status->setCurrentText(edited[0]);
        if (!edited[1].isNull())
            solution->setPlainText(edited[1]);
        // The version is chosen by the item data, the stored "Program - Version" text, not by
        // position.
        if (!edited[2].isNull())
            version->setCurrentIndex(version->findData(edited[2]));

        message_boxes::queue_answer(QMessageBox::Ok);
        save_button(*window)->click();
        QCOMPARE(message_boxes::take_answered().value(0).title, QStringLiteral("Changes Saved"));
        const BugReport stored = *store->get_bug(id);
        QCOMPARE((QStringList{stored.status, stored.solution, stored.version}), expected);
        QStringList fields;
        for (const HistoryEntry &entry : store->get_history(id)) {
            if (entry.action == HistoryAction::edited)
                fields.append(entry.field);
        }
        fields.sort();
        QCOMPARE(fields, history);
        // The panel shows the report as stored now.
        QCOMPARE(
            (QStringList{status->currentText(), solution->toPlainText(), version->currentData().toString()}),
            expected);
        // Save is off because the panel now matches the stored report, the other copy's values
        // included.
        QVERIFY(!save_button(*window)->isEnabled());
    }

    void save_failure_is_shown() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        // The report is deleted directly while the panel still shows it, so the save has nothing
        // left to update.
        exec_sql("DELETE FROM bugs WHERE id = ?", {QStringLiteral("BUG-UI-000001")});
        test_support::find_child<QComboBox>(*window, "status_combo")
            ->setCurrentText(QStringLiteral("Closed"));

        message_boxes::queue_answer(QMessageBox::Ok);
        // save_to_db is called directly; it shows the same boxes a click would.
        window->save_to_db();
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(boxes.first().title, QStringLiteral("Save Failed"));
        QCOMPARE(boxes.first().text, QStringLiteral("The selected bug no longer exists."));
        // Save stays enabled after the failure, so the unsaved change is kept on screen rather
        // than dropped.
        QVERIFY(save_button(*window)->isEnabled());
    }

    // Values the drop-downs do not offer can only be written with SQL: a status in lower case with
    // a trailing blank, and a version missing from the catalogue.
    void stored_values_the_lists_lack_are_shown_and_kept() {
        BugReport odd =
            make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("Normal"), QStringLiteral("Open"));
        // The solution holds a Windows line end and a no-break space; it is never edited, so it
        // must be stored back exactly as it was.
        odd.solution = QStringLiteral("line one\r\nline\u00a0two");
        add(odd);
        add(make_report(QStringLiteral("BUG-UI-000002")));
        exec_sql(
            "UPDATE bugs SET status = ?, version = ? WHERE id = ?",
            {QStringLiteral("resolved "), QStringLiteral("Retired - 0.9"), QStringLiteral("BUG-UI-000001")});
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));

        // Each unknown value is added as an extra entry and selected, so the status drop-down
        // holds five entries instead of four.
        QCOMPARE(test_support::find_child<QComboBox>(*window, "status_combo")->currentText(),
                 QStringLiteral("resolved "));
        QCOMPARE(test_support::find_child<QComboBox>(*window, "status_combo")->count(), 5);
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->currentText(),
                 QStringLiteral("Retired - 0.9"));
        // Showing the stored values as they are is not a change, so Save stays off.
        QVERIFY(!save_button(*window)->isEnabled());

        // Another field changes; the unusual values and the untouched solution stay as stored.
        test_support::find_child<QComboBox>(*window, "status_combo")
            ->setCurrentText(QStringLiteral("resolved "));
        // Setting the status to the value it already has does not count; index 1, still "Game -
        // 1.0", is the real change that enables Save.
        test_support::find_child<QComboBox>(*window, "ver_combo")->setCurrentIndex(1);
        QVERIFY(save_button(*window)->isEnabled());
        message_boxes::queue_answer(QMessageBox::Ok);
        window->save_to_db();
        BugReport stored = *store->get_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(stored.status, QStringLiteral("resolved "));
        QCOMPARE(stored.solution, odd.solution);
        QCOMPARE(stored.version, QStringLiteral("Game - 1.0"));

        // Saved again with the retired version back: reselected, the extra entries come back once.
        exec_sql("UPDATE bugs SET version = ? WHERE id = ?",
                 {QStringLiteral("Retired - 0.9"), QStringLiteral("BUG-UI-000001")});
        // The rebuild and the cleared selection make the next selection a real change, so the
        // panel reloads from the store.
        window->refresh_table();
        table(*window)->clearSelection();
        select(*window, QStringLiteral("BUG-UI-000001"));
        // Four entries: "Not assigned", the two catalogue versions and the retired one, added once
        // and not again on a reload.
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->count(), 4);
        test_support::find_child<QTextEdit>(*window, "sol_edit")->setPlainText(QStringLiteral("new"));
        message_boxes::queue_answer(QMessageBox::Ok);
        window->save_to_db();
        stored = *store->get_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(stored.status, QStringLiteral("resolved "));
        QCOMPARE(stored.version, QStringLiteral("Retired - 0.9"));
        QCOMPARE(stored.solution, QStringLiteral("new"));

        // The next report drops the extra entries.
        select(*window, QStringLiteral("BUG-UI-000002"));
        // Another report drops the extra entries: back to four statuses and three versions, and
        // its own status shown.
        QCOMPARE(test_support::find_child<QComboBox>(*window, "status_combo")->count(), 4);
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->count(), 3);
        QCOMPARE(test_support::find_child<QComboBox>(*window, "status_combo")->currentText(),
                 QStringLiteral("Open"));
    }

    // The report's version must stay shown after its catalogue entry is deleted and the drop-down
    // is rebuilt.
    void version_leaving_the_catalogue_stays_shown() {
        BugReport report = make_report(QStringLiteral("BUG-UI-000001"));
        report.version = QStringLiteral("Game - 2.0");
        add(report);
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->currentText(),
                 QStringLiteral("Game - 2.0"));

        const QList<VersionEntry> versions = store->get_all_versions();
        // The deleted entry is the last one the store lists; the drop-down is then rebuilt from
        // the catalogue.
        QVERIFY(store->delete_version(versions.last().id));
        window->refresh_version_combo();
        QCOMPARE(test_support::find_child<QComboBox>(*window, "ver_combo")->currentText(),
                 QStringLiteral("Game - 2.0"));
        // Keeping the value shown is not a change, so Save stays off.
        QVERIFY(!save_button(*window)->isEnabled());
    }

    void store_error_during_a_rebuild_leaves_the_table() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        add(make_report(QStringLiteral("BUG-UI-000002")));
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000002"));
        // Once the store is closed, the rebuild's read throws. Unlike a command, refresh_table
        // lets the exception out to the caller.
        store->close(); // every read now fails
        QVERIFY_THROWS_EXCEPTION(std::exception, window->refresh_table());
        // The failed rebuild must leave the rows, the selected id and the one selected row just as
        // they were.
        QCOMPARE(proxy(*window)->rowCount(), 2);
        QCOMPARE(window->selected_id(), QStringLiteral("BUG-UI-000002"));
        QCOMPARE(table(*window)->selectionModel()->selectedRows().size(), 1);
    }

    void search_and_priority_filter_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QStringList>("visible");
        // Priorities: a is " high " with blanks and in lower case, b is "HIGH", c is "Urgent" and
        // d is "Highest", and d alone has a date in another year. Lists are sorted before the
        // comparison, so their order here does not matter.
        const QString a = QStringLiteral("BUG-UI-000001"), b = QStringLiteral("BUG-SYS-000002"),
                      c = QStringLiteral("BUG-UI-000003"), d = QStringLiteral("BUG-UI-000004");
        QTest::newRow("nothing") << ""
                                 << "" << QStringList{b, a, c, d};
        QTest::newRow("id in other case") << "bug-ui"
                                          << "" << QStringList{a, c, d};
        // The search reads the hidden date column too; only d's date begins with this year.
        QTest::newRow("hidden date column") << "2024-"
                                            << "" << QStringList{d};
        // The leading blank is kept: " menu" matches the location of all four, while " ui" matches
        // nothing, since "UI" never follows a blank in any field.
        QTest::newRow("leading blank") << " menu"
                                       << "" << QStringList{a, b, c, d};
        QTest::newRow("leading blank no match") << " ui"
                                                << "" << QStringList{};
        // The priority filter trims and folds case, so a and b match High. It matches whole values
        // only, so d's "Highest" is left out.
        QTest::newRow("high, trimmed and folded") << ""
                                                  << "High" << QStringList{a, b};
        // No report is Critical, and c's Urgent is not taken for it.
        QTest::newRow("urgent only under all") << ""
                                               << "Critical" << QStringList{};
        QTest::newRow("both filters") << "sys"
                                      << "High" << QStringList{b};
        // A filter of blanks counts as no filter.
        QTest::newRow("blanks clear priority") << ""
                                               << "   " << QStringList{b, a, c, d};
    }
    void search_and_priority_filter() {
        QFETCH(QString, search);
        QFETCH(QString, priority);
        QFETCH(QStringList, visible);
        add(make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral(" high ")));
        add(make_report(QStringLiteral("BUG-SYS-000002"), QStringLiteral("HIGH")));
        add(make_report(QStringLiteral("BUG-UI-000003"), QStringLiteral("Urgent")));
        BugReport dated = make_report(QStringLiteral("BUG-UI-000004"), QStringLiteral("Highest"));
        dated.date = QStringLiteral("2024-06-01");
        add(dated);
        auto window = make_window();
        // Typed one key at a time, so the filter follows the search field's text edits.
        QTest::keyClicks(test_support::find_child<QLineEdit>(*window, "search_bar"), search);
        window->set_priority_filter(priority);
        visible.sort();
        QCOMPARE(test_support::shown_ids(*window), visible);
    }

    void ticket_search_and_priority_buttons() {
        add(make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("Low")));
        add(make_report(QStringLiteral("BUG-UI-000002"), QStringLiteral("Critical")));
        // Tickets set by the test, so no draw gives the other report the part searched for.
        set_ticket(QStringLiteral("BUG-UI-000001"), QStringLiteral("T1234A-56789B"));
        set_ticket(QStringLiteral("BUG-UI-000002"), QStringLiteral("T9876Z-54321Y"));
        auto window = make_window();
        // Part of the hidden ticket, in another case.
        test_support::find_child<QLineEdit>(*window, "search_bar")->setText(QStringLiteral("876z-5"));
        QCOMPARE(test_support::shown_ids(*window), QStringList{QStringLiteral("BUG-UI-000002")});
        test_support::find_child<QLineEdit>(*window, "search_bar")->clear();

        priority_button(*window, QStringLiteral("Low"))->click();
        QCOMPARE(test_support::shown_ids(*window), QStringList{QStringLiteral("BUG-UI-000001")});
        // Clicking the checked Low button again keeps it checked and the filter on; the buttons do
        // not toggle off.
        priority_button(*window, QStringLiteral("Low"))->click();
        QVERIFY(priority_button(*window, QStringLiteral("Low"))->isChecked());
        QCOMPARE(test_support::shown_ids(*window), QStringList{QStringLiteral("BUG-UI-000001")});
        // Filters survive a rebuild.
        window->refresh_table();
        QCOMPARE(test_support::shown_ids(*window), QStringList{QStringLiteral("BUG-UI-000001")});
        // The All button clears the filter, so both reports are shown again.
        priority_button(*window, QString())->click();
        QCOMPARE(proxy(*window)->rowCount(), 2);
    }

    void select_bug_matches_exact_ids_only() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        // The match is exact: another case, a leading blank or an unknown id each select nothing.
        for (const QString &id : {QStringLiteral("bug-ui-000001"), QStringLiteral(" BUG-UI-000001"),
                                  QStringLiteral("BUG-UI-000009")}) {
            window->select_bug(id);
            QVERIFY(window->selected_report_ids().isEmpty());
        }
        window->select_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(window->selected_id(), QStringLiteral("BUG-UI-000001"));
    }

    void select_bug_finds_the_shown_row_after_sorting_and_filtering() {
        add(make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("Low")));
        add(make_report(QStringLiteral("BUG-UI-000002"), QStringLiteral("High")));
        add(make_report(QStringLiteral("BUG-UI-000003"), QStringLiteral("Low")));
        auto window = make_window();
        // Sorted in descending order, the lowest id is shown last, at row 2 of three.
        table(*window)->sortByColumn(0, Qt::DescendingOrder);
        window->select_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(window->selected_report_ids(), QStringList{QStringLiteral("BUG-UI-000001")});
        QCOMPARE(table(*window)->selectionModel()->selectedRows().first().row(), 2);

        // A report the filter hides is not selected; the selection stays as it was.
        window->set_priority_filter(QStringLiteral("Low"));
        // The High report is hidden by the Low filter, so selecting it leaves the earlier
        // selection unchanged.
        window->select_bug(QStringLiteral("BUG-UI-000003"));
        window->select_bug(QStringLiteral("BUG-UI-000002"));
        QCOMPARE(window->selected_report_ids(), QStringList{QStringLiteral("BUG-UI-000003")});
    }

    // Filters, searches and rebuilds change the selection without selectionChanged;
    // the bulk delete button follows the selection all the same, while the detail
    // panel keeps its report through a filter or search and shows none once a rebuild
    // no longer has it.
    void bulk_delete_follows_the_selection_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("priority filter") << QStringLiteral("priority");
        QTest::newRow("search") << QStringLiteral("search");
        QTest::newRow("rebuild without the report") << QStringLiteral("rebuild");
    }
    void bulk_delete_follows_the_selection() {
        QFETCH(QString, change);
        add(make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("High")));
        add(make_report(QStringLiteral("BUG-UI-000002"), QStringLiteral("Low")));
        auto window = make_window();
        QPushButton *bulk_delete = test_support::find_child<QPushButton>(*window, "bulk_delete_btn");
        select(*window, QStringLiteral("BUG-UI-000001"));
        QVERIFY(bulk_delete->isEnabled());

        // Each change hides the selected row and shows it again, or deletes it. The Low filter
        // hides the High report and All brings it back; the search shows only 000002 and then
        // everything again.
        if (change == QLatin1String("priority")) {
            priority_button(*window, QStringLiteral("Low"))->click();
            priority_button(*window, QString())->click();
        } else if (change == QLatin1String("search")) {
            test_support::find_child<QLineEdit>(*window, "search_bar")->setText(QStringLiteral("000002"));
            test_support::find_child<QLineEdit>(*window, "search_bar")->clear();
        } else {
            // Deleted behind the window's back, so only the rebuild finds that it is gone.
            exec_sql("DELETE FROM bugs WHERE id = ?", {QStringLiteral("BUG-UI-000001")});
            window->refresh_table();
        }
        // One row is left after the rebuild; the filter and search changes end with both rows
        // shown.
        QCOMPARE(proxy(*window)->rowCount(), change == QLatin1String("rebuild") ? 1 : 2);
        QVERIFY(window->selected_report_ids().isEmpty());
        QVERIFY(!bulk_delete->isEnabled());
        // The detail panel still holds the report after a filter or search, but none after the
        // rebuild.
        QCOMPARE(window->selected_id(),
                 change == QLatin1String("rebuild") ? QString() : QStringLiteral("BUG-UI-000001"));

        // A real selection enables the bulk delete again.
        select(*window, QStringLiteral("BUG-UI-000002"));
        QVERIFY(bulk_delete->isEnabled());
    }

    void detail_tabs_share_the_full_width() {
        auto window = make_window();
        auto *tabs = test_support::find_child<QTabWidget>(*window, "detail_tabs");
        QTabBar *bar = tabs->tabBar();
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(bar->width(), tabs->width());
        int covered = 0;
        for (int i = 0; i < bar->count(); ++i)
            covered += bar->tabRect(i).width();
        // The tabs together fill the bar, allowing one pixel of rounding per tab.
        QVERIFY2(covered >= bar->width() - bar->count(), qPrintable(QString::number(covered)));
        // No tab is much wider than another.
        QVERIFY(qAbs(bar->tabRect(0).width() - bar->tabRect(2).width()) <= bar->width() / 3);
    }

    // One row per multi-line box of the detail panel.
    void tab_leaves_the_detail_text_boxes_data() {
        QTest::addColumn<QString>("box");
        QTest::newRow("Where") << "info_where";
        QTest::newRow("Description") << "info_description";
        QTest::newRow("Solution") << "sol_edit";
    }

    void tab_leaves_the_detail_text_boxes() {
        QFETCH(QString, box);
        BugReport report = make_report(QStringLiteral("BUG-UI-000001"));
        report.solution = QStringLiteral("Restart");
        add(report);
        auto window = make_window();
        // The focus checks need the window to be the active one, so the test waits for it first.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        select(*window, QStringLiteral("BUG-UI-000001"));
        auto *edit = test_support::find_child<QTextEdit>(*window, qPrintable(box));
        const QString before = edit->toPlainText();
        edit->setFocus(Qt::MouseFocusReason);
        // The cursor goes to the end, so a Tab typed into the box would show as added text.
        edit->moveCursor(QTextCursor::End);
        QVERIFY(edit->hasFocus());

        // The focus moves on; nothing is typed into the box, so there is nothing to save.
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(!edit->hasFocus());
        QCOMPARE(edit->toPlainText(), before);
        QVERIFY(!save_button(*window)->isEnabled());
    }

    void store_error_in_a_command_ends_only_that_command() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        add(make_report(QStringLiteral("BUG-UI-000002")));
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        store->close(); // every read now fails
        // The selection's command fails inside its guard, which tells the user; nothing
        // reaches the caller.
        message_boxes::queue_answer(QMessageBox::Ok);
        // The selection's command fails in its guard: one critical box, and the window keeps
        // showing the report it had before.
        select(*window, QStringLiteral("BUG-UI-000002"));
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].text, QStringLiteral("The database is closed."));
        QCOMPARE(window->selected_id(), QStringLiteral("BUG-UI-000001"));
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "info_id")->text(),
                 QStringLiteral("BUG-UI-000001"));
    }

    void save_on_a_locked_data_file_says_so() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        // The short busy wait holds for the rest of the test, so the locked save fails quickly
        // instead of waiting long.
        const test_support::ShortBusyTimeout short_wait;
        const QString data_file = store->database_path;
        // The store is reopened after the short wait is set, so its connection is made while the
        // short wait is in force.
        store.reset();
        store = std::make_unique<DataManager>(data_file);
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        test_support::find_child<QComboBox>(*window, "status_combo")
            ->setCurrentText(QStringLiteral("Resolved"));
        {
            // Another program holds the data file past the wait.
            SQLite::Database other(data_file.toStdString(), SQLite::OPEN_READWRITE);
            // The exclusive transaction is held only inside this scope; destroying the other
            // connection at the closing brace ends it and frees the file for the second click.
            other.exec("BEGIN EXCLUSIVE");
            message_boxes::queue_answer(QMessageBox::Ok);
            QTest::mouseClick(save_button(*window), Qt::LeftButton);
        }
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        // The message names the data file with the platform's path separators.
        QCOMPARE(boxes[0].text, QStringLiteral("Could not read or change %1: the data file is in use by "
                                               "another program.")
                                    .arg(QDir::toNativeSeparators(data_file)));

        // The window goes on: once the file is free the same click saves.
        QVERIFY(save_button(*window)->isEnabled());
        message_boxes::queue_answer(QMessageBox::Ok);
        QTest::mouseClick(save_button(*window), Qt::LeftButton);
        QCOMPARE(message_boxes::take_answered().value(0).title, QStringLiteral("Changes Saved"));
        QCOMPARE(store->get_bug(QStringLiteral("BUG-UI-000001"))->status, QStringLiteral("Resolved"));
    }

    // A closed drop-down never takes the wheel, with the focus or without it.
    void wheel_scrolls_the_panel_past_its_drop_downs_data() {
        // One row per drop-down on the Info page.
        QTest::addColumn<QString>("name");
        QTest::newRow("Status") << "status_combo";
        QTest::newRow("Program and Version") << "ver_combo";
    }

    void wheel_scrolls_the_panel_past_its_drop_downs() {
        QFETCH(QString, name);
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // At this size the Info page is taller than its scroll area, which the next check
        // confirms.
        window->resize(1100, 560);
        select(*window, QStringLiteral("BUG-UI-000001"));
        QScrollBar *page = test_support::find_child<QScrollArea>(*window, "info_scroll")->verticalScrollBar();
        QVERIFY2(page->maximum() > 0, "the Info page must scroll");
        page->setValue(0);
        auto *combo = test_support::find_child<QComboBox>(*window, qPrintable(name));
        const int index = combo->currentIndex();

        // Rolled over the box without the focus: the page scrolls, the value stays.
        test_support::roll_wheel(combo, -1);
        QCOMPARE(combo->currentIndex(), index);
        QVERIFY(!combo->hasFocus());
        QVERIFY(page->value() > 0);
        QVERIFY(!save_button(*window)->isEnabled());

        // The user chooses the next entry from the opened list and, the pointer still
        // over the box, rolls on towards Save: the page scrolls, the choice stays.
        test_support::choose_in_list(combo, 1);
        QVERIFY(!combo->view()->isVisible());
        QVERIFY(combo->hasFocus());
        QCOMPARE(combo->currentIndex(), index + 1);
        QVERIFY(save_button(*window)->isEnabled());
        page->setValue(0);
        // With the focus, the wheel still scrolls the page and does not change the choice.
        test_support::roll_wheel(combo, -1);
        QCOMPARE(combo->currentIndex(), index + 1);
        QVERIFY(page->value() > 0);

        // The keyboard's arrows still choose.
        QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(combo->currentIndex(), index);
    }

    void tab_leaves_the_table_and_arrows_move_within_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Tab with or without Ctrl goes on into the detail panel; Shift+Tab goes back into the
        // table panel, whose bulk buttons sit above the table. Down stays in the table.
        QTest::addColumn<QString>("reached"); // where the focus goes: an ancestor's name, or the table
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "DetailPanel";
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "table_panel";
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << "DetailPanel";
        QTest::newRow("Ctrl+Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << "table_panel";
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << "table_view";
    }

    void tab_leaves_the_table_and_arrows_move_within() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, reached);
        add(make_report(QStringLiteral("BUG-UI-000001")));
        add(make_report(QStringLiteral("BUG-UI-000002")));
        auto window = make_window();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        select(*window, QStringLiteral("BUG-UI-000001"));
        QTableView *view = table(*window);
        view->setFocus(Qt::MouseFocusReason);
        const QModelIndex current = view->currentIndex();

        // Sent to whatever holds the focus, so the key goes where a user's key would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QWidget *focused = QApplication::focusWidget();
        if (reached == QLatin1String("table_view")) {
            // Down moves within the table and selects the next report.
            QCOMPARE(focused, view);
            QCOMPARE(window->selected_id(), QStringLiteral("BUG-UI-000002"));
            return;
        }
        // The focus goes on to the detail panel after the table, or back to the bulk
        // buttons above it, as from any other control; the table's current cell stays.
        QVERIFY(focused && focused != view);
        QVERIFY2(test_support::find_child<QWidget>(*window, qPrintable(reached))->isAncestorOf(focused),
                 qPrintable(focused->objectName()));
        // Leaving the table by keyboard must not move its current cell.
        QCOMPARE(view->currentIndex(), current);
    }

    // Tab walks the window's controls round, whichever page the detail panel shows, and
    // the report form's; every stop is a control that shows the focus.
    void every_tab_stop_shows_the_focus_data() {
        // Pages 0 to 2 are Info, Files and Ticket. The form row opens the new-report dialog and
        // walks its chain instead of the window's.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("form");
        QTest::newRow("window, Info") << 0 << false;
        QTest::newRow("window, Files") << 1 << false;
        QTest::newRow("window, Ticket") << 2 << false;
        QTest::newRow("report form") << 0 << true;
    }

    void every_tab_stop_shows_the_focus() {
        QFETCH(int, page);
        QFETCH(bool, form);
        add(make_report(QStringLiteral("BUG-UI-000001")));
        add(make_report(QStringLiteral("BUG-UI-000002")));
        auto window = make_window();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The smaller size makes the Info page scroll, so a stop below its shown part is found out
        // of sight.
        window->resize(1100, 560);
        select(*window, QStringLiteral("BUG-UI-000001"));
        test_support::find_child<QTabWidget>(*window, "detail_tabs")->setCurrentIndex(page);
        QStringList problems;
        if (form) {
            // The placeholder problem remains only if the dialog never opens; the callback
            // replaces the whole list.
            problems.append(QStringLiteral("the form did not open"));
            // The callback runs with the dialog shown, so it is queued before the action that
            // opens it.
            dialog_support::queue_dialog_answer([&problems](QDialog &dialog) {
                // Shown without its modal loop, the form is made the active window as a
                // modal one is.
                dialog.activateWindow();
                QCoreApplication::processEvents();
                QCOMPARE(QApplication::activeWindow(), &dialog);
                problems = stops_without_a_mark(test_support::find_child<QWidget>(dialog, "type_input"));
                // Shift+Tab from the first field goes round to the buttons.
                auto *type = test_support::find_child<QComboBox>(dialog, "type_input");
                type->setFocus(Qt::TabFocusReason);
                // Shift+Tab from the first field must wrap round to the dialog's button box.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
                auto *buttons = test_support::find_child<QWidget>(dialog, "buttons");
                if (!buttons->isAncestorOf(QApplication::focusWidget()))
                    problems.append(QStringLiteral("Shift+Tab from Type went to ") +
                                    describe_stop(QApplication::focusWidget()));
                // Rejecting closes the dialog, so the trigger below returns.
                dialog.reject();
            });
            test_support::find_child<QAction>(*window, "new_bug_action")->trigger();
        } else {
            // The window's walk starts at the search field.
            problems = stops_without_a_mark(test_support::find_child<QWidget>(*window, "search_bar"));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    void keyboard_focus_in_the_panel_is_scrolled_into_view() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->resize(1100, 560);
        select(*window, QStringLiteral("BUG-UI-000001"));
        auto *scroll = test_support::find_child<QScrollArea>(*window, "info_scroll");
        QVERIFY2(scroll->verticalScrollBar()->maximum() > 0, "the Info page must scroll");
        // The page is scrolled to the top, so the last buttons lie below the part shown.
        scroll->verticalScrollBar()->setValue(0);

        // Shift+Tab from the search field comes round to the panel's last buttons, which
        // lie below the part of the page shown.
        auto *search = test_support::find_child<QLineEdit>(*window, "search_bar");
        search->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(search, Qt::Key_Backtab);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QVERIFY2(scroll->widget()->isAncestorOf(focused), qPrintable(focused->objectName()));
        // The focused widget's rectangle in viewport coordinates; it must lie wholly inside the
        // viewport, not just touch it.
        const QRect shown(focused->mapTo(scroll->viewport(), QPoint(0, 0)), focused->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("%1 at %2").arg(focused->objectName()).arg(shown.y())));
    }

    void focus_stays_in_the_panel_after_a_save() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        select(*window, QStringLiteral("BUG-UI-000001"));
        test_support::find_child<QComboBox>(*window, "status_combo")
            ->setCurrentText(QStringLiteral("Resolved"));
        save_button(*window)->setFocus(Qt::TabFocusReason);
        message_boxes::queue_answer(QMessageBox::Ok);
        // Space on the focused Save button clicks it, as the keyboard user would.
        QTest::keyClick(save_button(*window), Qt::Key_Space);
        QCOMPARE(message_boxes::take_answered().value(0).title, QStringLiteral("Changes Saved"));

        // The button is disabled now; the focus stays beside it, not on the search field.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QVERIFY2(test_support::find_child<QWidget>(*window, "DetailPanel")->isAncestorOf(focused),
                 qPrintable(focused->objectName()));
        QVERIFY(focused->isVisible());
    }
};

// QTEST_MAIN creates the application and runs every private slot with its data rows. The moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
