/*
 * Runs Qt Test checks on the main window against a temporary data home seeded with five reports,
 * one per entry of kPriorities. The window's layout and appearance settings are checked, including
 * whether they are kept across restarts and how the window treats bad stored values. It also
 * covers full-screen toggling, theme switching, priority cell colours and how over-long cells are
 * cut short. init writes the base settings and adds the reports, then closes its DataManager. Each
 * test then writes further settings with store(), opens the window with start(), and reads back
 * what the window wrote through stored(). cleanup clears the application style sheet and drops the
 * data home.
 */
#include "core/paths.h"
#include "core/store/data_manager.h"
#include "support/test_support.h"
#include "support/window_test_support.h"
#include "ui/main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

namespace {

// These lookups find a window child by object name, so renaming any of these objects in MainWindow
// breaks every test that uses them.
QTableView *table(MainWindow &window) {
    return test_support::find_child<QTableView>(window, "table_view");
}

QSplitter *splitter(MainWindow &window) {
    return test_support::find_child<QSplitter>(window, "splitter");
}

QTabWidget *detail_tabs(MainWindow &window) {
    return test_support::find_child<QTabWidget>(window, "detail_tabs");
}

QTimer *layout_save_timer(MainWindow &window) {
    return test_support::find_child<QTimer>(window, "layout_save_timer");
}

// One report per priority, in ID order: Low, Normal, High, Critical, and one the
// table does not colour.
const QStringList kPriorities = {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High"),
                                 QStringLiteral("Critical"), QStringLiteral("Urgent")};

// Goes past the table's proxy to the source model, so row is the insertion row from init and does
// not change when the table is sorted; the cast assumes the view's model is a proxy.
QModelIndex source_index(MainWindow &window, int row, int column) {
    const auto *proxy = qobject_cast<QAbstractProxyModel *>(table(window)->model());
    return proxy->sourceModel()->index(row, column);
}

// The colour a grabbed Priority cell shows, sampled inside the cell away from its text.
QColor cell_pixel(MainWindow &window, int source_row) {
    // Column 4 is the Priority column; the source index is mapped back through the proxy so the
    // rectangle matches where the sorted view draws it.
    QTableView *view = table(window);
    const QModelIndex index = qobject_cast<QAbstractProxyModel *>(view->model())
                                  ->mapFromSource(source_index(window, source_row, 4));
    const QRect rect = view->visualRect(index);
    // visualRect is in viewport coordinates, so the viewport's own grab is sampled; a cell whose
    // top-left is at (500, 30) is read at (503, 33).
    return view->viewport()->grab().toImage().pixelColor(rect.topLeft() + QPoint(3, 3));
}

// Lists logical sections by visual position, hidden ones included; from 0,1,2,… moving section 7
// to visual position 1 gives 0,7,1,2,….
QList<int> visual_order(const QTableView *view) {
    QList<int> order;
    for (int visual = 0; visual < view->horizontalHeader()->count(); ++visual)
        order.append(view->horizontalHeader()->logicalIndex(visual));
    return order;
}

// The report IDs in the order the table shows them.
QStringList shown_ids(const QTableView *view) {
    QStringList ids;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        ids.append(view->model()->index(row, 0).data().toString());
    return ids;
}

} // namespace

// Each test function, and each data row, runs between init and cleanup, so every run starts from
// fresh settings and the same five reports.
class TestMainWindowLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TempDataHome> home_;

    // store() and stored() both open this file, the one the tests expect the window to read and
    // write.
    QString ini_path() const { return home_->dataFolder() + QStringLiteral("/quorvin_settings.ini"); }

    // A store on the settings file, as a later start reads it.
    std::unique_ptr<QSettings> stored() const {
        return std::make_unique<QSettings>(ini_path(), QSettings::IniFormat);
    }

    void store(const QString &key, const QVariant &value) {
        QSettings settings(ini_path(), QSettings::IniFormat);
        settings.setValue(key, value);
        // sync() writes the value out before returning, so a window started afterwards can read
        // it.
        settings.sync();
    }

    // Starts the window as the program does, and waits until its deferred maximise and
    // split have taken effect: the window fills its screen and the detail panel is
    // detail_width wide (its least width when 0). Null when they do not.
    std::unique_ptr<MainWindow> start(int detail_width = 0) {
        // show() comes first: maximising and setting the split happen after the window is shown,
        // so the conditions below are polled rather than read at once.
        auto window = std::make_unique<MainWindow>();
        window->show();
        QSplitter *split = splitter(*window);
        // Widget 1 of the splitter is the detail panel; its width is the second entry of sizes().
        const QWidget *panel = split->widget(1);
        const auto wanted = [&] {
            return detail_width > 0 ? detail_width : panel->minimumWidth();
        };
        // All three must hold together: maximised, the frame filling the screen's available area,
        // and the panel at the wanted width.
        const auto laid_out = [&] {
            return window->isMaximized() &&
                   window->frameGeometry() == window->screen()->availableGeometry() &&
                   split->sizes().value(1) == wanted();
        };
        // On timeout the actual state is logged and null is returned, so the caller's
        // QVERIFY(window) fails with this message before it.
        if (!QTest::qWaitFor(laid_out, test_support::kPatience)) {
            const QRect frame = window->frameGeometry();
            qWarning("window %s, %dx%d at %d,%d; detail panel %d wide, %d wanted",
                     window->isMaximized() ? "maximised" : "not maximised", frame.width(), frame.height(),
                     frame.x(), frame.y(), split->sizes().value(1), wanted());
            return nullptr;
        }
        return window;
    }

private Q_SLOTS:
    // The welcome box and daily backup are turned off before any window starts, so no dialog or
    // backup job interferes with the layout.
    void init() {
        home_ = std::make_unique<test_support::TempDataHome>();
        QVERIFY(home_->isValid());
        // No welcome box and no daily backup in these runs.
        store(QStringLiteral("startup/welcome_seen"), true);
        store(QStringLiteral("backups/enabled"), false);
        DataManager data;
        // IDs are zero-padded to six digits: i = 0 gives BUG-UI-000001, i = 4 gives BUG-UI-000005.
        for (int i = 0; i < kPriorities.size(); ++i) {
            BugReport report;
            report.id = QStringLiteral("BUG-UI-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            report.date = QStringLiteral("2024-05-0%1").arg(i + 1);
            report.time = QStringLiteral("10:00");
            report.type = QStringLiteral("UI");
            report.priority = kPriorities.at(i);
            report.location = QStringLiteral("Main window");
            report.description = QStringLiteral("Report number %1 with a longer description").arg(i + 1);
            report.status = QStringLiteral("Open");
            report.solution = QString();
            report.version = QString();
            report.system = QString();
            // A failed insert stops init with the report's ID as the message.
            QVERIFY2(data.add_bug(report).success, qPrintable(report.id));
        }
        // The store is closed before any window starts.
        data.close();
    }

    void cleanup() {
        // The style sheet belongs to the application and outlives the window, so a dark theme set
        // by one test would otherwise carry into the next.
        qApp->setStyleSheet(QString());
        home_.reset();
    }

    void layout_survives_a_restart() {
        QList<int> order;
        {
            auto window = start();
            QVERIFY(window);
            QVERIFY(window->isMaximized());
            // With nothing stored, the detail panel starts at 340.
            QCOMPARE(splitter(*window)->sizes().value(1), 340);

            // The user drags the splitter, picks a tab, moves, widens and sorts columns.
            const int total = splitter(*window)->sizes().value(0) + splitter(*window)->sizes().value(1);
            splitter(*window)->setSizes({total - 450, 450});
            Q_EMIT splitter(*window)->splitterMoved(total - 450, 1);
            detail_tabs(*window)->setCurrentIndex(2);
            QHeaderView *header = table(*window)->horizontalHeader();
            header->moveSection(header->visualIndex(7), 1);
            table(*window)->setColumnWidth(6, 420);
            table(*window)->sortByColumn(4, Qt::DescendingOrder);
            order = visual_order(table(*window));
            // The active timer shows the changes were picked up; the settings are read right after
            // close while that save was still pending, so closing must write the layout.
            QVERIFY(layout_save_timer(*window)->isActive());
            window->close();
        }
        auto settings = stored();
        QCOMPARE(settings->value(QStringLiteral("window/detail_width")).toInt(), 450);
        // The two version keys are written with the layout; stored_window_values_are_guarded shows
        // a splitter version other than 3 makes the stored width ignored.
        QCOMPARE(settings->value(QStringLiteral("window/splitter_layout_version")).toInt(), 3);
        QCOMPARE(settings->value(QStringLiteral("window/detail_tab")).toInt(), 2);
        QCOMPARE(settings->value(QStringLiteral("table/layout_version")).toInt(), 5);

        // start(450) makes the wait itself require the restored width, not the default.
        auto window = start(450);
        QVERIFY(window);
        QCOMPARE(splitter(*window)->sizes().value(1), 450);
        QCOMPARE(detail_tabs(*window)->currentIndex(), 2);
        QCOMPARE(visual_order(table(*window)), order);
        QCOMPARE(table(*window)->columnWidth(6), 420);
        QCOMPARE(table(*window)->horizontalHeader()->sortIndicatorSection(), 4);
        QCOMPARE(table(*window)->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // These columns end up hidden though this test never hid them.
        for (int column : {1, 2, 11})
            QVERIFY(table(*window)->isColumnHidden(column));
        window->close();
    }

    // With no stored sort, the first start shows BUG-UI-000001 first and a restart keeps that
    // order, with an ascending indicator.
    void first_start_order_is_kept_by_the_next_start() {
        QStringList first_ids;
        {
            auto window = start();
            QVERIFY(window);
            first_ids = shown_ids(table(*window));
            QCOMPARE(first_ids.first(), QStringLiteral("BUG-UI-000001"));
            window->close();
        }
        auto window = start();
        QVERIFY(window);
        QCOMPARE(shown_ids(table(*window)), first_ids);
        QCOMPARE(table(*window)->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        window->close();
    }

    // Waits for the save that follows start-up, so the tab change below starts a new round of the
    // timer.
    void changes_are_saved_once_after_a_pause() {
        auto window = start();
        QVERIFY(window);
        // The save after start-up.
        QTRY_VERIFY_WITH_TIMEOUT(!layout_save_timer(*window)->isActive(), test_support::kPatience);
        // One 350 ms single-shot timer means a run of changes restarts the countdown and is
        // written once when it fires.
        QCOMPARE(layout_save_timer(*window)->interval(), 350);
        QVERIFY(layout_save_timer(*window)->isSingleShot());
        detail_tabs(*window)->setCurrentIndex(1);
        QVERIFY(layout_save_timer(*window)->isActive());
        // Right after the change the file still holds 0, whether from the start-up save or from
        // the key being absent, so nothing was written yet.
        QCOMPARE(stored()->value(QStringLiteral("window/detail_tab")).toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stored()->value(QStringLiteral("window/detail_tab")).toInt(), 1,
                                  test_support::kPatience);
        window->close();
    }

    // With remember_columns off, the column order is still written once at start-up but later
    // moves are not, and other layout values such as the tab are still saved.
    void columns_not_remembered() {
        store(QStringLiteral("appearance/remember_columns"), false);
        QString fresh_order;
        {
            auto window = start();
            QVERIFY(window);
            // The fresh layout is stored even so; the moved column is not.
            fresh_order = stored()->value(QStringLiteral("table/visual_order")).toString();
            QVERIFY(!fresh_order.isEmpty());
            QHeaderView *header = table(*window)->horizontalHeader();
            header->moveSection(header->visualIndex(10), 0);
            detail_tabs(*window)->setCurrentIndex(1);
            window->close();
        }
        auto settings = stored();
        QCOMPARE(settings->value(QStringLiteral("window/detail_tab")).toInt(), 1);
        // No header state is written at all in this mode.
        QVERIFY(!settings->contains(QStringLiteral("table/header_state")));
        QCOMPARE(settings->value(QStringLiteral("table/visual_order")).toString(), fresh_order);
    }

    // Rows: a width of 200 is raised to 340 and tab 7 ends on 2; tab -3 becomes 0 and width 360 is
    // kept; a splitter version of 2, or none, drops the stored width but keeps the tab; text
    // values fall back to 340 and tab 0.
    void stored_window_values_are_guarded_data() {
        QTest::addColumn<QVariant>("layout_version");
        QTest::addColumn<QVariant>("detail_width");
        QTest::addColumn<QVariant>("detail_tab");
        QTest::addColumn<int>("expected_width");
        QTest::addColumn<int>("expected_tab");
        QTest::newRow("stored values") << QVariant(3) << QVariant(500) << QVariant(1) << 500 << 1;
        QTest::newRow("narrow panel") << QVariant(3) << QVariant(200) << QVariant(7) << 340 << 2;
        QTest::newRow("tab below range") << QVariant(3) << QVariant(360) << QVariant(-3) << 360 << 0;
        QTest::newRow("older layout") << QVariant(2) << QVariant(600) << QVariant(1) << 340 << 1;
        QTest::newRow("no layout version") << QVariant() << QVariant(600) << QVariant(1) << 340 << 1;
        QTest::newRow("not numbers") << QVariant(3) << QVariant(QStringLiteral("wide"))
                                     << QVariant(QStringLiteral("x")) << 340 << 0;
    }

    void stored_window_values_are_guarded() {
        QFETCH(QVariant, layout_version);
        QFETCH(QVariant, detail_width);
        QFETCH(QVariant, detail_tab);
        QFETCH(int, expected_width);
        QFETCH(int, expected_tab);
        // An invalid QVariant is skipped rather than stored, so the "no layout version" row leaves
        // the key absent.
        if (layout_version.isValid())
            store(QStringLiteral("window/splitter_layout_version"), layout_version);
        store(QStringLiteral("window/detail_width"), detail_width);
        store(QStringLiteral("window/detail_tab"), detail_tab);
        // Passing the expected width makes start() wait for it, so a wrong width shows as a
        // timeout warning.
        auto window = start(expected_width);
        QVERIFY(window);
        QCOMPARE(splitter(*window)->sizes().value(1), expected_width);
        QCOMPARE(detail_tabs(*window)->currentIndex(), expected_tab);
        window->close();
    }

    void full_screen_returns_to_the_previous_state() {
        auto window = start();
        QVERIFY(window);
        // Key clicks reach the window only once it is active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // F11 from maximised goes full screen and a second F11 returns to maximised, with the
        // action's check state following.
        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(window->isFullScreen());
        QVERIFY(test_support::find_child<QAction>(*window, "fullscreen_action")->isChecked());
        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(window->isMaximized());
        QVERIFY(!test_support::find_child<QAction>(*window, "fullscreen_action")->isChecked());

        // From a normal window the action's trigger must return to normal, not to maximised, so
        // the window remembers the state it left.
        window->showNormal();
        test_support::find_child<QAction>(*window, "fullscreen_action")->trigger();
        QVERIFY(window->isFullScreen());
        test_support::find_child<QAction>(*window, "fullscreen_action")->trigger();
        QVERIFY(!window->isFullScreen());
        QVERIFY(!window->isMaximized());
        QVERIFY(!test_support::find_child<QAction>(*window, "fullscreen_action")->isChecked());
        window->close();
    }

    void theme_button_switches_and_restyles() {
        auto window = start();
        QVERIFY(window);
        // The light style sheet is kept to show that switching back restores it exactly.
        const QString light_sheet = qApp->styleSheet();
        const int high = kPriorities.indexOf(QStringLiteral("High"));
        // The button names the theme it switches to, not the current one.
        QCOMPARE(test_support::find_child<QPushButton>(*window, "theme_btn")->text(),
                 QStringLiteral("Dark Mode"));
        QCOMPARE(source_index(*window, high, 4).data(Qt::BackgroundRole).value<QBrush>().color().name(),
                 QStringLiteral("#f6d49b"));

        test_support::find_child<QPushButton>(*window, "theme_btn")->click();
        // Read at once after the click, with no wait, so the theme is written at once rather than
        // through the layout timer.
        QCOMPARE(stored()->value(QStringLiteral("appearance/theme")).toString(), QStringLiteral("Dark"));
        QVERIFY(window->is_dark_mode());
        QCOMPARE(test_support::find_child<QPushButton>(*window, "theme_btn")->text(),
                 QStringLiteral("Light Mode"));
        // The dark sheet carries the accent colour and the light chevron icon.
        QVERIFY(qApp->styleSheet().contains(QLatin1String("#e04b55")));
        QVERIFY(qApp->styleSheet().contains(QLatin1String("chevron_down_light.svg")));
        // The model's own colour data changes with the theme: High goes from #f6d49b to #755321,
        // with white text.
        QCOMPARE(source_index(*window, high, 4).data(Qt::BackgroundRole).value<QBrush>().color().name(),
                 QStringLiteral("#755321"));
        QCOMPARE(source_index(*window, high, 4).data(Qt::ForegroundRole).value<QBrush>().color().name(),
                 QStringLiteral("#ffffff"));
        // Links (the about box's web site) follow the theme's accent, not the default blue.
        QCOMPARE(QApplication::palette().color(QPalette::Link).name(), QStringLiteral("#e04b55"));

        test_support::find_child<QPushButton>(*window, "theme_btn")->click();
        QCOMPARE(stored()->value(QStringLiteral("appearance/theme")).toString(), QStringLiteral("Light"));
        QVERIFY(!window->is_dark_mode());
        // Switching back gives exactly the light sheet from before.
        QCOMPARE(qApp->styleSheet(), light_sheet);
        window->close();
    }

    // Four rows for Low, Normal, High and Critical; Urgent has no entry and is checked separately.
    void priority_cells_show_their_colour_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QStringList>("expected"); // Low, Normal, High, Critical
        QTest::newRow("Light") << QStringLiteral("Light")
                               << QStringList{"#d8eadc", "#d8e6f3", "#f6d49b", "#e99ba3"};
        QTest::newRow("Dark") << QStringLiteral("Dark")
                              << QStringList{"#285038", "#294b67", "#755321", "#762f3a"};
    }

    void priority_cells_show_their_colour() {
        QFETCH(QString, theme);
        QFETCH(QStringList, expected);
        // The theme is stored before start so the window opens in it.
        store(QStringLiteral("appearance/theme"), theme);
        auto window = start();
        QVERIFY(window);
        // A selected row would be drawn in the selection colour, so it is cleared before sampling.
        table(*window)->clearSelection();
        for (int row = 0; row < expected.size(); ++row)
            QCOMPARE(cell_pixel(*window, row).name(), expected.at(row));
        // Any other priority keeps the table's own look.
        QVERIFY(!source_index(*window, 4, 4).data(Qt::BackgroundRole).isValid());
        window->close();
    }

    // A column fitting its contents keeps within a share of the table's width: beside an
    // imported ID of 1,287 characters the next column lies whole in the table, and the ID,
    // cut short, shows whole in its tooltip. A generated ID is shown whole, without one.
    void long_id_leaves_the_other_columns_in_view_data() {
        QTest::addColumn<int>("size");
        // An empty size keeps the maximised window start() waits for.
        QTest::addColumn<QSize>("window_size"); // empty: maximised
        QTest::newRow("maximised, 10 pt") << 10 << QSize();
        QTest::newRow("1024x700, 18 pt") << 18 << QSize(1024, 700);
    }

    void long_id_leaves_the_other_columns_in_view() {
        QFETCH(int, size);
        QFETCH(QSize, window_size);
        // Both the table text and the header text are set to the row's size, so long text widens
        // columns.
        store(QStringLiteral("appearance/font_size"), size);
        store(QStringLiteral("appearance/header_size"), size);
        // Words, and characters that markup would read as its own.
        const QString long_id = (QStringLiteral("Imported <b>report</b> & notes ").repeated(41) +
                                 QStringLiteral("from the old tracker"))
                                    .left(1287);
        QCOMPARE(long_id.size(), 1287);
        const QString generated = QStringLiteral("BUG-PERFORMANCE-000001");
        {
            DataManager data;
            // These two reports come on top of the five from init.
            for (const QString &id : {long_id, generated}) {
                BugReport report;
                report.id = id;
                report.type = QStringLiteral("Performance");
                report.priority = QStringLiteral("Critical");
                report.location = QStringLiteral("Report table");
                report.description = QStringLiteral("Report %1").arg(id.size());
                report.status = QStringLiteral("In progress");
                QVERIFY2(data.add_bug(report).success, qPrintable(id.left(40)));
            }
            data.close();
        }
        auto window = start();
        QVERIFY(window);
        // Going back to a normal window before resizing, since a maximised one keeps the screen's
        // size.
        if (!window_size.isEmpty()) {
            window->showNormal();
            window->resize(window_size);
            QCoreApplication::processEvents();
        }
        QTableView *view = table(*window);
        QHeaderView *header = view->horizontalHeader();
        int next = -1;
        // Finds the first column after the ID in visual order that is not hidden; that column must
        // end inside the viewport.
        for (int visual = header->visualIndex(BugReport::Id) + 1; visual < header->count() && next < 0;
             ++visual) {
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                next = header->logicalIndex(visual);
        }
        QVERIFY(next >= 0);
        const int next_end = header->sectionViewportPosition(next) + header->sectionSize(next);
        // The message reports where the column ends and how wide the ID column grew.
        QVERIFY2(next_end <= view->viewport()->width(),
                 qPrintable(QStringLiteral("column %1 ends at %2 in a table %3 wide, the ID column %4 wide")
                                .arg(next)
                                .arg(next_end)
                                .arg(view->viewport()->width())
                                .arg(header->sectionSize(BugReport::Id))));

        // The tooltip a pointer resting on the ID cell gets, as plain text; empty for none.
        const auto tooltip_of = [&](const QString &id) {
            // Finds the row by its ID text, whatever the sort, then asks test_support for the
            // tooltip at the centre of that cell.
            QModelIndex cell;
            for (int row = 0; row < view->model()->rowCount() && !cell.isValid(); ++row) {
                if (view->model()->index(row, BugReport::Id).data().toString() == id)
                    cell = view->model()->index(row, BugReport::Id);
            }
            return test_support::tooltip_at(view->viewport(), view->visualRect(cell).center());
        };
        // A generated ID fits, so its cell has no tooltip.
        QCOMPARE(tooltip_of(generated), QString());
        // Too long to show whole beside the pointer, the ID keeps its start and its end.
        const QString long_tip = tooltip_of(long_id);
        // Only the first and last 40 characters are checked, so the tooltip may drop text from the
        // middle.
        QVERIFY2(long_tip.startsWith(long_id.left(40)) && long_tip.endsWith(long_id.right(40)),
                 qPrintable(long_tip));
        window->close();
    }

    // Generated IDs that differ only in their number, in an ID column too narrow for them
    // (the text size, the window's size and the type make them long), and versions of one
    // long program in the Program and Version column: each row's cell looks different, as
    // its number or version stays in view, with word wrap off and on.
    void cut_cells_keep_what_tells_them_apart_data() {
        // Each row picks a text size, an ID code, an optional program name, word wrap, and the
        // column whose cells are compared.
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("program"); // empty for none
        QTest::addColumn<bool>("word_wrap");
        QTest::addColumn<int>("column");
        QTest::newRow("IDs, 14 pt") << 14 << "LOCALIZATION-AND-TRANSLATION" << QString() << false
                                    << int(BugReport::Id);
        QTest::newRow("IDs, 18 pt") << 18 << "PERFORMANCE-REGRESSION" << QString() << false
                                    << int(BugReport::Id);
        QTest::newRow("IDs, 14 pt, word wrap")
            << 14 << "LOCALIZATION-AND-TRANSLATION" << QString() << true << int(BugReport::Id);
        // Versions come out as "<program> - 1.0" to "<program> - 6.0", alike up to their last
        // characters.
        const QString program = QStringLiteral("Sternenwacht Chronicles Deluxe Edition for Windows");
        QTest::newRow("versions, 14 pt") << 14 << "AUDIO" << program << false << int(BugReport::Version);
        QTest::newRow("versions, 14 pt, word wrap")
            << 14 << "AUDIO" << program << true << int(BugReport::Version);
    }

    void cut_cells_keep_what_tells_them_apart() {
        QFETCH(int, size);
        QFETCH(QString, code);
        QFETCH(QString, program);
        QFETCH(bool, word_wrap);
        QFETCH(int, column);
        store(QStringLiteral("appearance/font_size"), size);
        store(QStringLiteral("appearance/header_size"), size);
        store(QStringLiteral("appearance/word_wrap"), word_wrap);
        // Alternating row colours are off so cells differ only by their text, not by their
        // background.
        store(QStringLiteral("appearance/alternating_rows"), false);
        QStringList ids;
        {
            DataManager data;
            for (int number = 1; number <= 6; ++number) {
                BugReport report;
                // IDs such as BUG-PERFORMANCE-REGRESSION-000003 share all but their last digits.
                report.id = QStringLiteral("BUG-%1-%2").arg(code).arg(number, 6, 10, QLatin1Char('0'));
                report.type = QStringLiteral("Performance Regression");
                report.priority = QStringLiteral("Normal");
                report.location = QStringLiteral("Report table");
                report.description = QStringLiteral("Report %1").arg(number);
                report.status = QStringLiteral("Open");
                if (!program.isEmpty())
                    report.version = QStringLiteral("%1 - %2.0").arg(program).arg(number);
                QVERIFY2(data.add_bug(report).success, qPrintable(report.id));
                ids.append(report.id);
            }
            data.close();
        }
        auto window = start();
        QVERIFY(window);
        window->showNormal();
        // A fixed 1024 by 768 window keeps the column narrower than the texts across screens.
        window->resize(1024, 768);
        QCoreApplication::processEvents();
        QTableView *view = table(*window);
        // Brings the compared column into view before the viewport is grabbed once for all rows.
        view->scrollTo(view->model()->index(0, column));
        QCoreApplication::processEvents();
        const QImage shown = view->viewport()->grab().toImage();
        QList<QImage> cells;
        for (const QString &id : ids) {
            QModelIndex cell;
            // The row is found by its ID and the cell taken from the chosen column, so the order
            // of ids is kept whatever the sort.
            for (int row = 0; row < view->model()->rowCount() && !cell.isValid(); ++row) {
                if (view->model()->index(row, BugReport::Id).data().toString() == id)
                    cell = view->model()->index(row, column);
            }
            QVERIFY(cell.isValid());
            // Only a column narrower than its text tests anything, so a case where the text fits
            // fails here rather than passing.
            QVERIFY2(view->columnWidth(column) <
                         view->fontMetrics().horizontalAdvance(cell.data().toString()),
                     "the column shows its texts whole");
            // The cell's text, away from the grid and the selection's edge.
            const QImage image = shown.copy(view->visualRect(cell).adjusted(2, 2, -2, -2));
            // QImage equality compares pixels, so two cells cut to the same visible text fail
            // here.
            QVERIFY2(!cells.contains(image),
                     qPrintable(cell.data().toString() + QStringLiteral(" looks like one before")));
            cells.append(image);
        }
        window->close();
    }

    // All appearance values are stored before start, since the window applies them when it opens.
    void table_look_follows_the_settings() {
        store(QStringLiteral("appearance/font_size"), 12);
        store(QStringLiteral("appearance/header_size"), 14);
        store(QStringLiteral("appearance/row_height"), 24);
        store(QStringLiteral("appearance/cell_padding"), 12);
        store(QStringLiteral("appearance/word_wrap"), true);
        store(QStringLiteral("appearance/show_grid"), false);
        store(QStringLiteral("appearance/alternating_rows"), false);
        auto window = start();
        QVERIFY(window);
        // The stored text size is applied to the whole application, not only the table.
        const QFont font = QApplication::font();
        QCOMPARE(font.pointSize(), 12);
        QCOMPARE(window->font().pointSize(), 12);
        QTableView *view = table(*window);
        // Expected row height is the font height plus twice the padding plus 2, capped at 52: a
        // font 19 pixels high gives 19 + 24 + 2 = 45.
        QCOMPARE(view->verticalHeader()->defaultSectionSize(),
                 std::min(52, QFontMetrics(font).height() + 2 * 12 + 2));
        QCOMPARE(view->horizontalHeader()->font().pointSize(), 14);
        // The header uses its own size and is bold and centred.
        QVERIFY(view->horizontalHeader()->font().bold());
        QCOMPARE(view->horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
        QVERIFY(view->wordWrap());
        QVERIFY(!view->showGrid());
        QVERIFY(!view->alternatingRowColors());
        window->close();
    }
};

// QTEST_MAIN builds the QApplication and runs the private slots in order, feeding each test its
// _data rows; the .moc include is needed since the Q_OBJECT class lives in this file.
QTEST_MAIN(TestMainWindowLayout)
#include "test_main_window_layout.moc"
