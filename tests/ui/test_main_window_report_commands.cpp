/*
 * Drives a real MainWindow offscreen over the temporary store and settings that WindowTestHome
 * provides, and checks the window's context menu, select-by-status buttons, single and bulk
 * deletion, dialog commands, first-run welcome and attachment list. Each test seeds reports with
 * add and make_report, builds the window, and then queues answers for the next menu, dialog, file
 * chooser or message box before it triggers a command, since those prompts are answered while the
 * command runs. Afterwards the test reads back which boxes were answered and what the table, store
 * and launcher hold. init installs a RecordingLauncher, so opening a file only records its path.
 * cleanup counts the queued answers that nothing consumed and fails the test if any remain.
 */
#include "core/locked_file.h"
#include "core/store/data_manager.h"
#include "support/test_support.h"
#include "support/window_test_support.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/help_dialog.h"
#include "ui/dialogs/report_details_dialog.h"
#include "ui/dialogs/report_history_dialog.h"
#include "ui/dialogs/version_dialog.h"
#include "ui/dialogs/welcome_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/table/bug_filter_proxy_model.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>

namespace {

// Fills every field with a fixed value except id, status and description. An empty description
// becomes "Description of " plus the id, so each row's description differs: make_report("B-2")
// gets "Description of B-2".
BugReport make_report(const QString &id, const QString &status = QStringLiteral("Open"),
                      const QString &description = QString()) {
    BugReport report;
    report.id = id;
    report.date = QStringLiteral("2025-01-31");
    report.time = QStringLiteral("14:05");
    report.type = QStringLiteral("UI");
    report.priority = QStringLiteral("Normal");
    report.location = QStringLiteral("Main menu");
    report.description = description.isEmpty() ? QStringLiteral("Description of ") + id : description;
    report.status = status;
    report.system = QStringLiteral("Windows 11");
    return report;
}

// Looks the table up by object name on every call, so the helpers below always reach the live view
// of the window passed in.
QTableView *table(MainWindow &window) {
    return test_support::find_child<QTableView>(window, "table_view");
}

// Row numbers from test_support::row_of index this model. They follow the table's current sort and
// search, not the order in which the reports were added.
QAbstractItemModel *proxy(MainWindow &window) {
    return table(window)->model();
}

// The detail panel's attachments list, which holds the files of the report shown in the panel.
QListWidget *files(MainWindow &window) {
    return test_support::find_child<QListWidget>(window, "attachments_list");
}

// Writes each separator as "-" so the expected lists in the data rows can mark where the groups of
// entries break, and compares entries by their visible text.
QStringList entry_texts(const QMenu &menu) {
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Answers the next context menu: records its entries and chooses the entry with this
// text (none when empty).
void answer_menu(QStringList *entries, const QString &choice = QString()) {
    // The answer runs while the window's menu handler is active. It copies the entries first, so
    // the list is recorded even when nothing is chosen. Then it returns the matching action, or
    // nullptr so that no action is chosen.
    dialog_support::queue_menu_answer([entries, choice](QMenu &menu) -> QAction * {
        *entries = entry_texts(menu);
        for (QAction *action : menu.actions()) {
            // An empty choice never matches, even against entries whose text is empty, such as
            // separators.
            if (!choice.isEmpty() && action->text() == choice)
                return action;
        }
        return nullptr;
    });
}

// Answers the next dialog: records its class and closes it with result.
void answer_dialog(QString *class_name, int result = QDialog::Rejected) {
    // The class name comes from the meta-object, so the tests compare against names such as
    // WelcomeDialog. done(result) closes the dialog with that result code, which is Rejected
    // unless another is given.
    dialog_support::queue_dialog_answer([class_name, result](QDialog &dialog) {
        *class_name = QString::fromLatin1(dialog.metaObject()->className());
        dialog.done(result);
    });
}

} // namespace

// The report, dialog and attachment commands of the real window, offscreen.
class TestMainWindowReportCommands : public QObject, test_support::WindowTestHome {
    Q_OBJECT

    test_support::RecordingLauncher launcher;

    // Sorted so the comparisons don't depend on the order in which the selection model reports
    // rows.
    static QStringList selected(MainWindow &window) {
        QStringList ids = window.selected_report_ids();
        ids.sort();
        return ids;
    }

    // Replaces the whole selection: it clears first, then adds the full row of each id. An id that
    // is not shown records a failure naming that id.
    static void select(MainWindow &window, const QStringList &ids) {
        table(window)->clearSelection();
        for (const QString &id : ids) {
            const int row = test_support::row_of(window, id);
            QVERIFY2(row >= 0, qPrintable(id));
            // Select combined with Rows widens the column-0 index to the whole row, as a click
            // does under row selection.
            table(window)->selectionModel()->select(proxy(window)->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // The viewport point of a row's Description cell; below the rows when row is -1.
    static QPoint point_of(MainWindow &window, int row) {
        // A row of -1 stands for the empty strip under the last row: 5 pixels from the left and 3
        // above the viewport's bottom edge, which stays below the few seeded rows.
        if (row < 0)
            return QPoint(5, table(window)->viewport()->height() - 3);
        // visualRect follows the current sort and scroll position, so the point lands on the row
        // as it is drawn.
        return table(window)->visualRect(proxy(window)->index(row, 6)).center();
    }

    static void right_click(MainWindow &window, int row) {
        // Emitting the signal directly runs the window's context-menu handler with this point,
        // without a real mouse event. The menu answer queued beforehand is used inside this call.
        Q_EMIT table(window)->customContextMenuRequested(point_of(window, row));
    }

    // The later button clicks act on this row, so it serves as the chosen file. The check fails
    // when the list has no entry to make current.
    static void choose_first_file(MainWindow &window) {
        files(window)->setCurrentRow(0);
        QVERIFY(files(window)->currentItem());
    }

    // Writes a source file under sources/ in the home. The store keeps its own copy under
    // attachments_root, so the path given here and the stored path differ, as
    // add_open_and_remove_a_file checks.
    QString source_file(const QString &name, const QByteArray &content = "content") {
        const QString path = home->filePath(QStringLiteral("sources/") + name);
        test_support::write_file(path, content);
        return path;
    }

private Q_SLOTS:
    // Each test starts from a fresh home and a launcher with no recorded calls that accepts every
    // file. The window's open commands go to this launcher while it is installed.
    void init() {
        open_home();
        launcher.calls.clear();
        launcher.refuse = false;
        platform::set_file_launcher(&launcher);
    }

    void cleanup() {
        // The unused answers are counted before anything is torn down. The comparison comes last,
        // because a failing QCOMPARE returns from cleanup, and placing it last means the launcher
        // is still uninstalled and the home still closed.
        const int unused = test_support::take_unused_answers();
        platform::set_file_launcher(nullptr);
        close_home();
        QCOMPARE(unused, 0);
    }

    // --- Context menu ---------------------------------------------------------------------

    void context_menu_offers_what_applies_data() {
        // Each row gives the selection before the right click, the clicked view row (-1 for below
        // the rows), the selection after the click, and the menu entries in order.
        QTest::addColumn<QStringList>("selected_before");
        QTest::addColumn<int>("clicked_row");
        QTest::addColumn<QStringList>("selected_after");
        QTest::addColumn<QStringList>("entries");
        // Both select entries lead every menu. The row entries appear only when a row is under the
        // click, and a delete entry closes the menu only when something is selected after the
        // click.
        const QStringList select_entries{QStringLiteral("Select All Resolved Reports"),
                                         QStringLiteral("Select All Closed Reports")};
        const QStringList row_entries{QStringLiteral("-"), QStringLiteral("Edit Report..."),
                                      QStringLiteral("-"), QStringLiteral("Copy ID"),
                                      QStringLiteral("Copy Description")};
        // With nothing selected and no row under the click, only the two select entries are
        // offered.
        QTest::newRow("below the rows, nothing selected")
            << QStringList() << -1 << QStringList() << select_entries;
        QTest::newRow("below the rows, one selected")
            << QStringList{"B-2"} << -1 << QStringList{"B-2"}
            << select_entries + QStringList{"-", "Delete Bug Report"};
        // Clicking a row outside the selection moves the selection to that row: B-1 sits at view
        // row 0 in the default order, replacing B-2.
        QTest::newRow("a row outside the selection")
            << QStringList{"B-2"} << 0 << QStringList{"B-1"}
            << select_entries + row_entries + QStringList{"-", "Delete Bug Report"};
        // Clicking inside a selection of several rows keeps it, and the delete entry names the
        // count, 3 here, along with the status rule.
        QTest::newRow("a row inside a selection of three")
            << QStringList{"B-1", "B-2", "B-3"} << 1 << QStringList{"B-1", "B-2", "B-3"}
            << select_entries + row_entries +
                   QStringList{"-", "Delete 3 Selected Reports (Resolved/Closed only)"};
    }
    void context_menu_offers_what_applies() {
        QFETCH(QStringList, selected_before);
        QFETCH(int, clicked_row);
        QFETCH(QStringList, selected_after);
        QFETCH(QStringList, entries);
        // Three open reports, so the wording of the bulk entry depends only on how many are
        // selected.
        for (const char *id : {"B-1", "B-2", "B-3"})
            add(make_report(QLatin1String(id)));
        auto window = make_window();
        select(*window, selected_before);

        QStringList shown;
        // Queued before the click, because the menu is answered while right_click's handler is
        // still running.
        answer_menu(&shown);
        right_click(*window, clicked_row);
        QCOMPARE(shown, entries);
        QCOMPARE(selected(*window), selected_after);
    }

    void context_menu_entries_act() {
        // A multi-line text of more than 500 characters checks that Copy Description copies the
        // whole stored description rather than the text drawn in the cell.
        const QString long_text = QStringLiteral("First line of a long description\n") + QString(500, u'x');
        // An id holding markup checks that ids reach the clipboard and the question text as plain
        // characters.
        add(make_report(QStringLiteral("<b>B-1</b>"), QStringLiteral("Open"), long_text));
        add(make_report(QStringLiteral("B-2"), QStringLiteral("Resolved")));
        add(make_report(QStringLiteral("B-3"), QStringLiteral("Closed")));
        auto window = make_window();
        // rich_row stays valid below, because nothing is added or removed before the final delete.
        const int rich_row = test_support::row_of(*window, QStringLiteral("<b>B-1</b>"));
        QStringList shown;

        answer_menu(&shown, QStringLiteral("Copy ID"));
        right_click(*window, rich_row);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("<b>B-1</b>"));

        answer_menu(&shown, QStringLiteral("Copy Description"));
        right_click(*window, rich_row);
        QCOMPARE(QApplication::clipboard()->text(), long_text);

        // B-2 is Resolved rather than Closed, so only B-3 is picked, and selected_id then follows
        // the new selection.
        answer_menu(&shown, QStringLiteral("Select All Closed Reports"));
        right_click(*window, -1);
        QCOMPARE(selected(*window), QStringList{"B-3"});
        QCOMPARE(window->selected_id(), QStringLiteral("B-3"));

        // "Edit Report..." shows the clicked row and opens the edit form for it.
        QString form;
        QString edited;
        // Queued before the menu answer: choosing the entry opens the form while the menu handler
        // runs, and this answer records the form's class and which report was shown at that
        // moment.
        dialog_support::queue_dialog_answer([&](QDialog &dialog) {
            form = QString::fromLatin1(dialog.metaObject()->className());
            edited = window->selected_id();
        });
        answer_menu(&shown, QStringLiteral("Edit Report..."));
        right_click(*window, test_support::row_of(*window, QStringLiteral("B-2")));
        QCOMPARE(form, QStringLiteral("NewBugDialog"));
        QCOMPARE(edited, QStringLiteral("B-2"));
        QCOMPARE(window->selected_id(), QStringLiteral("B-2"));

        // One report of any status goes through the single question.
        message_boxes::queue_answer(QMessageBox::Yes);
        // Yes answers the delete question for the open report. value(0) below yields an empty box
        // when none was shown, so the comparison fails instead of going out of range.
        answer_menu(&shown, QStringLiteral("Delete Bug Report"));
        right_click(*window, rich_row);
        QCOMPARE(message_boxes::take_answered().value(0).text,
                 QStringLiteral("Permanently delete bug report '<b>B-1</b>'?"));
        QCOMPARE(test_support::shown_ids(*window), (QStringList{"B-2", "B-3"}));
    }

    // --- Select by status -----------------------------------------------------------------

    void select_by_status_selects_shown_matches_at_once_data() {
        // button is the object name of a status button, search is the text typed into the search
        // bar, and expected lists the sorted ids selected after the click.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // " resolved " and "RESOLVED" still count as Resolved, so the match ignores padding and
        // case, and A-1, A-3 and A-4 are all picked.
        QTest::newRow("resolved in any case and padding") << "select_resolved_btn"
                                                          << "" << QStringList{"A-1", "A-3", "A-4"};
        QTest::newRow("closed") << "select_closed_btn"
                                << "" << QStringList{"A-5"};
        // The search leaves only A-3 shown, so the hidden A-1 and A-4 must not be selected.
        QTest::newRow("hidden by the search") << "select_resolved_btn"
                                              << "A-3" << QStringList{"A-3"};
        // Searching for A-1 leaves only a resolved report shown, so Closed finds nothing, and the
        // earlier A-2 selection is dropped as well.
        QTest::newRow("no match") << "select_closed_btn"
                                  << "A-1" << QStringList();
    }
    void select_by_status_selects_shown_matches_at_once() {
        QFETCH(QString, button);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        add(make_report(QStringLiteral("A-1"), QStringLiteral("Resolved")));
        add(make_report(QStringLiteral("A-2"), QStringLiteral("Open")));
        add(make_report(QStringLiteral("A-3"), QStringLiteral(" resolved ")));
        add(make_report(QStringLiteral("A-4"), QStringLiteral("RESOLVED")));
        add(make_report(QStringLiteral("A-5"), QStringLiteral("Closed")));
        // The search covers the hidden Ticket ID column too, where a drawn ticket could
        // hold the ID searched for; these hold none of the IDs.
        for (int i = 1; i <= 5; ++i)
            set_ticket(QStringLiteral("A-%1").arg(i), QStringLiteral("T000%1X-00000X").arg(i));
        auto window = make_window();
        // A-2 is selected first, so the test sees the click replace an existing selection rather
        // than add to it.
        select(*window, {QStringLiteral("A-2")});
        QCOMPARE(window->selected_id(), QStringLiteral("A-2"));
        test_support::find_child<QLineEdit>(*window, "search_bar")->setText(search);

        // The spy starts after the search has been typed, so only the click's own selection
        // changes are counted.
        QSignalSpy changes(table(*window)->selectionModel(), &QItemSelectionModel::selectionChanged);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, button.toLatin1().constData()),
                          Qt::LeftButton);
        // At most a clearing and one selecting change, however many rows match.
        QVERIFY(changes.count() <= 2);
        QCOMPARE(selected(*window), expected);
        // expected.value(0) is the empty string when nothing matched, so selected_id must then be
        // empty. With several matches it is the first sorted id, for example A-1.
        QCOMPARE(window->selected_id(), expected.value(0));
        // Bulk delete is enabled exactly when the click selected something.
        QCOMPARE(test_support::find_child<QPushButton>(*window, "bulk_delete_btn")->isEnabled(),
                 !expected.isEmpty());
    }

    // --- Deleting -------------------------------------------------------------------------

    void single_delete_asks_first_data() {
        // answer is the button the queued box returns, and Escape stands for closing the box
        // without pressing a button.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("closed") << int(QMessageBox::Escape) << false;
    }
    void single_delete_asks_first() {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        add(make_report(QStringLiteral("D-1")));
        add(make_report(QStringLiteral("D-2")));
        auto window = make_window();
        select(*window, {QStringLiteral("D-1")});

        // The int column is turned back into a standard button before it is queued.
        message_boxes::queue_answer(QMessageBox::StandardButton(answer));
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "delete_report_btn"),
                          Qt::LeftButton);
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Delete Bug Report"));
        // get_bug's result is tested as found or not found, so the report must exist exactly when
        // it was not deleted.
        QCOMPARE(bool(store->get_bug(QStringLiteral("D-1"))), !deleted);
        // After a deletion, nothing is selected, no report is shown and bulk delete is disabled. A
        // refusal leaves D-1 selected and both rows in place.
        if (deleted) {
            QCOMPARE(test_support::shown_ids(*window), QStringList{"D-2"});
            QVERIFY(window->selected_id().isEmpty());
            QVERIFY(selected(*window).isEmpty());
            QVERIFY(!test_support::find_child<QPushButton>(*window, "bulk_delete_btn")->isEnabled());
        } else {
            QCOMPARE(window->selected_id(), QStringLiteral("D-1"));
            QCOMPARE(test_support::shown_ids(*window), (QStringList{"D-1", "D-2"}));
        }
    }

    void bulk_delete_follows_the_status_rule_data() {
        // statuses gives one status per report, R-0, R-1 and so on in order. titles gives every
        // box title in the order shown. deleted says whether the selected reports go.
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("deleted");
        // A single Open report among three blocks the whole bulk delete, and only the protection
        // box appears, answered with Ok.
        QTest::newRow("an open one protects all")
            << QStringList{"Resolved", "Resolved", "Open"} << QStringList{"Bulk Delete Protected"} << false;
        // Padding and case are ignored as in select by status, so " closed" and "CLOSED" both
        // qualify.
        QTest::newRow("resolved and closed go")
            << QStringList{"Resolved", " closed", "CLOSED"} << QStringList{"Delete Selected Reports"} << true;
        // A selection of one report takes the single-delete path, which allows any status.
        QTest::newRow("one open report alone asks singly")
            << QStringList{"Open"} << QStringList{"Delete Bug Report"} << true;
    }
    void bulk_delete_follows_the_status_rule() {
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, titles);
        QFETCH(bool, deleted);
        QStringList ids;
        for (int i = 0; i < statuses.size(); ++i) {
            ids << QStringLiteral("R-%1").arg(i);
            add(make_report(ids.last(), statuses[i]));
        }
        // KEEP is never selected, so every outcome must leave it in the table.
        add(make_report(QStringLiteral("KEEP")));
        auto window = make_window();
        select(*window, ids);

        // The protection box is answered with Ok and the delete questions with Yes, matching the
        // buttons each kind of box offers here.
        if (titles.first() != QLatin1String("Bulk Delete Protected"))
            message_boxes::queue_answer(QMessageBox::Yes);
        else
            message_boxes::queue_answer(QMessageBox::Ok);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "bulk_delete_btn"), Qt::LeftButton);
        QStringList shown_titles;
        for (const auto &box : message_boxes::take_answered())
            shown_titles << box.title;
        QCOMPARE(shown_titles, titles);
        // The expected ids are sorted before the comparison, since shown_ids is compared as a
        // sorted list. The protected case expects KEEP, R-0, R-1 and R-2.
        QStringList left = deleted ? QStringList{"KEEP"} : ids + QStringList{"KEEP"};
        left.sort();
        QCOMPARE(test_support::shown_ids(*window), left);
        if (deleted)
            QVERIFY(window->selected_id().isEmpty());
    }

    // A bulk delete of the rows "Resolved" selects, in every shape the selection takes:
    // afterwards the detail panel shows nothing, as the table selects nothing.
    void bulk_delete_leaves_no_report_shown_data() {
        QTest::addColumn<QStringList>("statuses"); // of S-1, S-2, ...
        QTest::addColumn<QStringList>("hidden");   // kept out of view by the search
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("refused"); // a report the store will not delete
        QTest::addColumn<QStringList>("left_shown");
        QTest::addColumn<QString>("title"); // of the box after the question, if any
        // R and O keep the rows short. The ids run from S-1 upward in the order of statuses.
        const QString R = QStringLiteral("Resolved");
        const QString O = QStringLiteral("Open");
        // S-2 and S-3 form one contiguous block of selected rows between two rows that are kept.
        QTest::newRow("one run") << QStringList{O, R, R, O} << QStringList() << false << QString()
                                 << QStringList{"S-1", "S-4"} << QString();
        QTest::newRow("several runs") << QStringList{O, R, O, R, R} << QStringList() << false << QString()
                                      << QStringList{"S-1", "S-3"} << QString();
        // The selected rows sit at both ends of the table, so the block touches the first and last
        // rows.
        QTest::newRow("first and last rows") << QStringList{R, O, O, R} << QStringList() << false << QString()
                                             << QStringList{"S-2", "S-3"} << QString();
        // The descending sort reverses the view, so the selected S-5, S-3 and S-1 come in reverse
        // order. The remaining ids are still compared sorted.
        QTest::newRow("under a descending sort") << QStringList{R, O, R, O, R} << QStringList() << true
                                                 << QString() << QStringList{"S-2", "S-4"} << QString();
        // S-3 and S-6 are resolved but hidden by the search, so they are neither selected nor
        // deleted, and they don't count as shown. Only S-1 and S-4 are selected, which leaves S-2
        // and S-5 shown.
        QTest::newRow("under a search") << QStringList{R, O, R, R, O, R} << QStringList{"S-3", "S-6"} << false
                                        << QString() << QStringList{"S-2", "S-5"} << QString();
        // The store refuses S-4, so it stays shown beside the open S-1 and S-3, and a second box
        // reports the failure, while S-2 and S-5 still go.
        QTest::newRow("one report refused")
            << QStringList{O, R, O, R, R} << QStringList() << false << QStringLiteral("S-4")
            << QStringList{"S-1", "S-3", "S-4"} << QStringLiteral("Bulk Delete Failed");
    }
    void bulk_delete_leaves_no_report_shown() {
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, hidden);
        QFETCH(bool, descending);
        QFETCH(QString, refused);
        QFETCH(QStringList, left_shown);
        QFETCH(QString, title);
        for (int i = 0; i < statuses.size(); ++i) {
            const QString id = QStringLiteral("S-%1").arg(i + 1);
            add(make_report(id, statuses[i],
                            hidden.contains(id) ? QStringLiteral("Out of view ") + id
                                                : QStringLiteral("Seen ") + id));
        }
        if (!refused.isEmpty()) {
            // The trigger aborts any delete of an id listed in refused. The store's delete of that
            // one report therefore fails while the other deletions go through. The table and the
            // trigger exist only in this test's database.
            store->conn->exec("CREATE TABLE refused (id TEXT)");
            SQLite::Statement keep(*store->conn, "INSERT INTO refused (id) VALUES (?)");
            keep.bind(1, refused.toStdString());
            keep.exec();
            store->conn->exec(
                "CREATE TRIGGER refuse_delete BEFORE DELETE ON bugs "
                "WHEN old.id IN (SELECT id FROM refused) BEGIN SELECT RAISE(ABORT, 'kept'); END");
        }
        auto window = make_window();
        // The sort direction is the only thing the descending rows vary.
        table(*window)->sortByColumn(0, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        if (!hidden.isEmpty())
            test_support::find_child<QLineEdit>(*window, "search_bar")->setText(QStringLiteral("Seen"));
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "select_resolved_btn"),
                          Qt::LeftButton);
        // The click must have selected a report and shown it, or the emptiness checks after the
        // delete would prove nothing.
        QVERIFY(!window->selected_id().isEmpty());

        // Yes answers the question, and Ok answers the failure box when the data row expects one.
        message_boxes::queue_answer(QMessageBox::Yes);
        if (!title.isEmpty())
            message_boxes::queue_answer(QMessageBox::Ok);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "bulk_delete_btn"), Qt::LeftButton);
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.value(0).title, QStringLiteral("Delete Selected Reports"));
        // value(1) is an empty box when only the question appeared, which matches the empty title
        // of the rows without a failure.
        QCOMPARE(boxes.value(1).title, title);
        QCOMPARE(test_support::shown_ids(*window), left_shown);

        // Whatever rows remain, the table selects none of them, and the panel's id field is empty.
        QVERIFY(selected(*window).isEmpty());
        QCOMPARE(window->selected_id(), QString());
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "info_id")->text(), QString());
        QVERIFY(!test_support::find_child<QPushButton>(*window, "history_btn")->isEnabled());
        // The commands on the shown report find none.
        message_boxes::queue_answer(QMessageBox::Ok);
        // One Ok each for history and Add. The loop below requires every answered box to be the
        // no-selection one.
        message_boxes::queue_answer(QMessageBox::Ok);
        window->open_report_history();
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_add_btn"),
                          Qt::LeftButton);
        for (const auto &box : message_boxes::take_answered())
            QCOMPARE(box.title, QStringLiteral("No Bug Selected"));
    }

    void deletion_that_leaves_a_file_still_updates_the_table_data() {
        QTest::addColumn<bool>("bulk");
        QTest::addColumn<QString>("title");
        QTest::newRow("single") << false << "Files Not Removed";
        // Every report went, only a file stayed: the same situation as the single one.
        QTest::newRow("bulk") << true << "Files Not Removed";
    }
    void deletion_that_leaves_a_file_still_updates_the_table() {
        QFETCH(bool, bulk);
        QFETCH(QString, title);
        add(make_report(QStringLiteral("F-1"), QStringLiteral("Resolved")));
        add(make_report(QStringLiteral("F-2"), QStringLiteral("Resolved")));
        // The attachment is added through the store before the window exists, so the window loads
        // it when it starts.
        QVERIFY(store->add_attachment(QStringLiteral("F-1"), source_file(QStringLiteral("a.txt"))).success);
        const QString copy = store->resolve_attachment_path(
            store->get_attachments(QStringLiteral("F-1")).value(0).stored_path);
        // Holding the stored copy through LockedFile keeps it from being deleted where the
        // platform allows. When it cannot be locked, the test is skipped, since nothing would keep
        // the file.
        LockedFile lock(copy);
        if (!lock.locked())
            QSKIP("No way to make a file undeletable here");
        auto window = make_window();
        select(*window, bulk ? QStringList{"F-1", "F-2"} : QStringList{"F-1"});

        // Yes answers the question, and Ok answers the warning about the file left behind.
        message_boxes::queue_answer(QMessageBox::Yes);
        message_boxes::queue_answer(QMessageBox::Ok);
        if (bulk)
            QTest::mouseClick(test_support::find_child<QPushButton>(*window, "bulk_delete_btn"),
                              Qt::LeftButton);
        else
            window->delete_selected_report();
        const auto boxes = message_boxes::take_answered();
        // Exactly two boxes appear: the question and a warning about the file, with no failure
        // that keeps the row in the table.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].title, title);
        QCOMPARE(boxes[1].icon, QMessageBox::Warning);
        QVERIFY(!store->get_bug(QStringLiteral("F-1")));
        // The bulk case removes both F-1 and F-2. The single case removes only F-1 and leaves F-2
        // shown.
        QCOMPARE(test_support::shown_ids(*window), bulk ? QStringList() : QStringList{"F-2"});
        QVERIFY(window->selected_id().isEmpty());
    }

    void delete_without_report_says_so() {
        auto window = make_window();
        message_boxes::queue_answer(QMessageBox::Ok);
        // An id the store doesn't hold gets the same box as having no selection.
        window->delete_selected_report(QStringLiteral("GONE"));
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.value(0).title, QStringLiteral("No Bug Selected"));
        QCOMPARE(boxes.value(0).text, QStringLiteral("Select a bug report before deleting it."));
    }

    // --- Dialogs --------------------------------------------------------------------------

    void double_click_opens_the_rows_details() {
        // Markup in the id checks that the details dialog shows it as plain text in its id field.
        add(make_report(QStringLiteral("<i>X-1</i>")));
        add(make_report(QStringLiteral("X-2")));
        auto window = make_window();
        select(*window, {QStringLiteral("X-2")});
        QString opened;
        QString shown_id;
        // This answer doesn't call done. It only reads the dialog's class and id field while the
        // dialog is open.
        dialog_support::queue_dialog_answer([&](QDialog &dialog) {
            opened = QString::fromLatin1(dialog.metaObject()->className());
            shown_id = test_support::find_child<QLineEdit>(dialog, "id_field")->text();
        });
        // Column 6 of X-1's view row: double-clicking a cell opens that row's report, not the
        // selected X-2.
        const QModelIndex cell =
            proxy(*window)->index(test_support::row_of(*window, QStringLiteral("<i>X-1</i>")), 6);
        Q_EMIT table(*window)->doubleClicked(cell);
        QCOMPARE(opened, QStringLiteral("ReportDetailsDialog"));
        QCOMPARE(shown_id, QStringLiteral("<i>X-1</i>"));

        // A row whose report went meanwhile opens nothing.
        QVERIFY(store->delete_item(QStringLiteral("X-2")));
        QString none;
        answer_dialog(&none);
        // X-2's row is still in the table, but its report was just deleted from the store, so no
        // dialog may open.
        Q_EMIT table(*window)->doubleClicked(
            proxy(*window)->index(test_support::row_of(*window, QStringLiteral("X-2")), 6));
        // The queued answer is still pending, which shows that no dialog opened. It is then
        // cleared so cleanup doesn't count it as unused.
        QCOMPARE(dialog_support::pending_dialog_answers(), 1);
        dialog_support::clear_dialog_answers();
    }

    void history_needs_a_selected_report() {
        add(make_report(QStringLiteral("H-1")));
        auto window = make_window();
        // Without a selection, the history command shows only a box.
        message_boxes::queue_answer(QMessageBox::Ok);
        window->open_report_history();
        QCOMPARE(message_boxes::take_answered().value(0).text,
                 QStringLiteral("Select a bug report before opening its history."));

        select(*window, {QStringLiteral("H-1")});
        QString opened;
        int rows = -1;
        dialog_support::queue_dialog_answer([&](QDialog &dialog) {
            opened = QString::fromLatin1(dialog.metaObject()->className());
            // findChild returns the dialog's list of history entries. A report that was just added
            // already has at least one entry.
            rows = dialog.findChild<QListWidget *>()->count();
        });
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "history_btn"), Qt::LeftButton);
        QCOMPARE(opened, QStringLiteral("ReportHistoryDialog"));
        QVERIFY(rows > 0);
    }

    void help_menu_opens_its_dialogs_data() {
        // action is the object name of the menu action, and dialog is the class name expected to
        // open.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("guide") << "help_action"
                               << "HelpDialog";
        QTest::newRow("about") << "about_action"
                               << "AboutDialog";
        QTest::newRow("welcome") << "welcome_action"
                                 << "WelcomeDialog";
    }
    void help_menu_opens_its_dialogs() {
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        // The flag is removed first, so any write made by the menu's dialogs would show up in the
        // check at the end.
        settings->remove(QStringLiteral("startup/welcome_seen"));
        // Kept from the first-run check by the flag; the menu's welcome must not set it.
        auto window = std::make_unique<MainWindow>(store.get(), settings.get());
        QString opened;
        answer_dialog(&opened, QDialog::Accepted);
        // trigger() runs the action's handler at once, so the queued answer is used before trigger
        // returns.
        test_support::find_child<QAction>(*window, action.toLatin1().constData())->trigger();
        QCOMPARE(opened, dialog);
        // Even after the welcome is accepted from the menu, the flag stays unset.
        QVERIFY(!settings->contains(QStringLiteral("startup/welcome_seen")));
    }

    // --- First-run welcome ----------------------------------------------------------------

    void first_run_welcome_shows_once_data() {
        // result is how the welcome closes, seen is the expected flag in the settings file, and
        // dialogs lists the class names opened in order.
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("seen");
        QTest::addColumn<QStringList>("dialogs");
        // The start button accepts the dialog, which marks the welcome as seen.
        QTest::newRow("start button") << int(QDialog::Accepted) << true << QStringList{"WelcomeDialog"};
        // Closing without the button leaves the flag unset, so the welcome comes back on the next
        // start.
        QTest::newRow("closed") << int(QDialog::Rejected) << false << QStringList{"WelcomeDialog"};
        // MANAGE_VERSIONS is a result of its own. It also marks the welcome as seen and then opens
        // the version manager.
        QTest::newRow("manage versions")
            << int(WelcomeDialog::MANAGE_VERSIONS) << true << QStringList{"WelcomeDialog", "VersionDialog"};
    }
    void first_run_welcome_shows_once() {
        QFETCH(int, result);
        QFETCH(bool, seen);
        QFETCH(QStringList, dialogs);
        settings->remove(QStringLiteral("startup/welcome_seen"));
        QStringList opened;
        bool seen_when_manager_opened = false;
        // result is captured by value. This first answer closes the welcome with it.
        dialog_support::queue_dialog_answer([&, result](QDialog &dialog) {
            opened << QString::fromLatin1(dialog.metaObject()->className());
            dialog.done(result);
        });
        if (dialogs.size() > 1) {
            // The second answer reads the flag straight from the settings file, which shows the
            // flag reaches the file before the manager opens.
            dialog_support::queue_dialog_answer([&](QDialog &dialog) {
                opened << QString::fromLatin1(dialog.metaObject()->className());
                QSettings file(settings->fileName(), QSettings::IniFormat);
                seen_when_manager_opened = file.value(QStringLiteral("startup/welcome_seen")).toBool();
            });
        }
        {
            auto window = make_window();
            // The welcome appears some time after construction, so the test waits until every
            // queued answer has been used. The window is destroyed at the end of the block.
            QTRY_COMPARE_WITH_TIMEOUT(dialog_support::pending_dialog_answers(), 0, test_support::kPatience);
        }
        QCOMPARE(opened, dialogs);
        QCOMPARE(seen_when_manager_opened, dialogs.size() > 1);
        // A separate QSettings reads the file as stored, with false when the key is absent.
        QSettings file(settings->fileName(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("startup/welcome_seen"), false).toBool(), seen);

        // The next start shows it again only when it was not marked as seen.
        QString again;
        answer_dialog(&again);
        // A second window on the same settings. Waiting until it is maximized gives its start-up
        // the chance to show the welcome or not.
        auto window = make_window();
        QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), test_support::kPatience);
        if (seen) {
            // When the welcome was seen, calling show_first_run_welcome directly shows nothing, so
            // the answer is still queued.
            window->show_first_run_welcome();
            QCOMPARE(dialog_support::pending_dialog_answers(), 1);
            dialog_support::clear_dialog_answers();
        } else {
            // When it was not seen, the start-up itself opens the welcome and uses the answer.
            QTRY_COMPARE_WITH_TIMEOUT(dialog_support::pending_dialog_answers(), 0, test_support::kPatience);
            QCOMPARE(again, QStringLiteral("WelcomeDialog"));
        }
    }

    void welcome_flag_that_cannot_be_written_is_reported() {
        // A folder where the settings file should be: every write fails.
        QVERIFY(QDir().mkpath(home->filePath(QStringLiteral("settings_folder"))));
        settings = std::make_unique<QSettings>(home->filePath(QStringLiteral("settings_folder")),
                                               QSettings::IniFormat);
        // Built directly on the settings that cannot be written, with the welcome then called by
        // hand.
        auto window = std::make_unique<MainWindow>(store.get(), settings.get());
        QString opened;
        answer_dialog(&opened, QDialog::Accepted);
        message_boxes::queue_answer(QMessageBox::Ok);
        // Accepting the welcome tries to store the flag, and the failed write shows up as exactly
        // one box.
        window->show_first_run_welcome();
        QCOMPARE(opened, QStringLiteral("WelcomeDialog"));
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Settings Not Saved"));
        window.reset();
    }

    // --- Attached files -------------------------------------------------------------------

    void add_open_and_remove_a_file() {
        add(make_report(QStringLiteral("T-1")));
        auto window = make_window();
        select(*window, {QStringLiteral("T-1")});
        // The file name holds markup and spaces, so the list entry and the remove question must
        // show it unchanged.
        const QString path = source_file(QStringLiteral("crash <b>1.log"), "log text");

        // An empty path stands for a cancelled file chooser, and nothing is attached.
        dialog_support::queue_file_answer(QString()); // cancelled
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_add_btn"),
                          Qt::LeftButton);
        QCOMPARE(files(*window)->count(), 0);
        dialog_support::queue_file_answer(path);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_add_btn"),
                          Qt::LeftButton);
        QCOMPARE(files(*window)->count(), 1);
        // Each entry shows the name, a line break and then "Added " followed by more text. Only
        // the start is compared.
        QVERIFY2(files(*window)->item(0)->text().startsWith(QStringLiteral("crash <b>1.log\nAdded ")),
                 qPrintable(files(*window)->item(0)->text()));

        choose_first_file(*window);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_open_btn"),
                          Qt::LeftButton);
        // The recording launcher received one path, and reading that path back gives the source's
        // content.
        QCOMPARE(launcher.calls.size(), 1);
        QFile opened(launcher.calls[0]);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), QByteArray("log text"));
        // The opened path lies inside the store's attachments root, so the stored copy was opened,
        // not the source file.
        QVERIFY(platform::lies_inside(launcher.calls[0], store->attachments_root));

        // No keeps the file. choose_first_file is called again before each click so the row is
        // chosen afresh.
        message_boxes::queue_answer(QMessageBox::No);
        choose_first_file(*window);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_remove_btn"),
                          Qt::LeftButton);
        QCOMPARE(message_boxes::take_answered().value(0).text,
                 QStringLiteral("Remove 'crash <b>1.log' from this bug report?"));
        QCOMPARE(files(*window)->count(), 1);

        message_boxes::queue_answer(QMessageBox::Yes);
        choose_first_file(*window);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_remove_btn"),
                          Qt::LeftButton);
        // A successful removal shows only the question and no further box.
        QCOMPARE(message_boxes::take_answered().size(), 1);
        QCOMPARE(files(*window)->count(), 0);
        QVERIFY(store->get_attachments(QStringLiteral("T-1")).isEmpty());
    }

    void file_the_keyboard_makes_current_is_marked_as_chosen() {
        add(make_report(QStringLiteral("T-1")));
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(store->add_attachment(QStringLiteral("T-1"), source_file(QLatin1String(name))).success);
        auto window = make_window();
        // Key clicks only move focus inside an active window, so the test waits for one.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        select(*window, {QStringLiteral("T-1")});
        auto *tabs = test_support::find_child<QTabWidget>(*window, "detail_tabs");
        // Index 1 is the page holding the files list, which makes the list visible and able to
        // take focus.
        tabs->setCurrentIndex(1);
        QListWidget *list = files(*window);
        QCOMPARE(list->count(), 3);

        // Tab from the tab strip into the list makes its first file current; Ctrl with an
        // arrow key moves on. The file the buttons act on is marked as a clicked one is.
        tabs->tabBar()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(tabs->tabBar(), Qt::Key_Tab);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(0)});
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(1)});

        // The question names b.txt, so Remove acts on the file the keyboard made current, not the
        // first one.
        message_boxes::queue_answer(QMessageBox::No);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_remove_btn"),
                          Qt::LeftButton);
        QCOMPARE(message_boxes::take_answered().value(0).text,
                 QStringLiteral("Remove 'b.txt' from this bug report?"));
    }

    void file_commands_need_a_report_and_a_file() {
        // A window over an empty store, so no report can be selected.
        auto window = make_window();
        // Open and Remove wait for a selected file; Add says what it needs.
        QVERIFY(!test_support::find_child<QPushButton>(*window, "attachment_open_btn")->isEnabled());
        // With no report selected, Add still answers with a box rather than being disabled.
        QVERIFY(!test_support::find_child<QPushButton>(*window, "attachment_remove_btn")->isEnabled());
        message_boxes::queue_answer(QMessageBox::Ok);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_add_btn"),
                          Qt::LeftButton);
        // Reached another way, the commands say so too.
        message_boxes::queue_answer(QMessageBox::Ok);
        // Called directly, past the disabled buttons, open and remove both ask for a file, while
        // Add's box asked for a report.
        message_boxes::queue_answer(QMessageBox::Ok);
        window->open_selected_attachment();
        window->remove_selected_attachment();
        QStringList titles;
        for (const auto &box : message_boxes::take_answered())
            titles << box.title;
        QCOMPARE(titles, (QStringList{"No Bug Selected", "No File Selected", "No File Selected"}));
    }

    void files_list_acts_only_on_a_selected_file_data() {
        QTest::addColumn<bool>("on_the_file"); // the second click: on the file, or below the files
        // modifiers holds the keyboard modifiers of the second click, kept as an int in the data
        // table.
        QTest::addColumn<int>("modifiers");
        QTest::newRow("click on empty space") << false << int(Qt::NoModifier);
        // Ctrl+click on the selected file deselects it, which ends the same way as a click on
        // empty space.
        QTest::newRow("Ctrl+click on the file") << true << int(Qt::ControlModifier);
    }

    void files_list_acts_only_on_a_selected_file() {
        QFETCH(bool, on_the_file);
        QFETCH(int, modifiers);
        add(make_report(QStringLiteral("T-1")));
        QVERIFY(store->add_attachment(QStringLiteral("T-1"), source_file(QStringLiteral("a.txt"))).success);
        auto window = make_window();
        select(*window, {QStringLiteral("T-1")});
        test_support::find_child<QTabWidget>(*window, "detail_tabs")->setCurrentIndex(1);
        QListWidget *list = files(*window);
        auto *open = test_support::find_child<QPushButton>(*window, "attachment_open_btn");
        auto *remove = test_support::find_child<QPushButton>(*window, "attachment_remove_btn");
        QCOMPARE(list->count(), 1);
        // Selecting the report chooses no file, so Open and Remove start disabled.
        QVERIFY(!open->isEnabled() && !remove->isEnabled());

        const QPoint file = list->visualItemRect(list->item(0)).center();
        // A plain click on the file selects it and enables both buttons.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, file);
        QCOMPARE(list->selectedItems().size(), 1);
        QVERIFY(open->isEnabled() && remove->isEnabled());

        // The same point below the rows that point_of uses for the table.
        const QPoint empty(5, list->viewport()->height() - 3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                          on_the_file ? file : empty);
        // Nothing shows as selected, though the file stays current: nothing acts on it.
        QVERIFY(list->selectedItems().isEmpty());
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(!open->isEnabled() && !remove->isEnabled());
        // Both direct calls must answer with No File Selected and do nothing else: the launcher
        // records no call and the attachment stays in the store.
        message_boxes::queue_answer(QMessageBox::Ok);
        message_boxes::queue_answer(QMessageBox::Ok);
        window->open_selected_attachment();
        window->remove_selected_attachment();
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 2);
        for (const auto &box : boxes)
            QCOMPARE(box.title, QStringLiteral("No File Selected"));
        QVERIFY(launcher.calls.isEmpty());
        QCOMPARE(store->get_attachments(QStringLiteral("T-1")).size(), 1);
    }

    void removing_the_last_file_keeps_the_focus_in_the_files_page() {
        add(make_report(QStringLiteral("T-1")));
        QVERIFY(store->add_attachment(QStringLiteral("T-1"), source_file(QStringLiteral("a.txt"))).success);
        auto window = make_window();
        // The focus check below needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        select(*window, {QStringLiteral("T-1")});
        test_support::find_child<QTabWidget>(*window, "detail_tabs")->setCurrentIndex(1);
        choose_first_file(*window);
        auto *remove = test_support::find_child<QPushButton>(*window, "attachment_remove_btn");
        // Focus is placed on the button, and Space presses it, as a keyboard user would.
        remove->setFocus(Qt::TabFocusReason);
        message_boxes::queue_answer(QMessageBox::Yes);
        QTest::keyClick(remove, Qt::Key_Space);
        QCOMPARE(message_boxes::take_answered().size(), 1);
        QCOMPARE(files(*window)->count(), 0);
        // With no files left, the button disables itself, which is why the focus has to move
        // somewhere.
        QVERIFY(!remove->isEnabled());
        // The disabled button hands the focus to the list, not on to the search field.
        QCOMPARE(QApplication::focusWidget(), files(*window));
    }

    // A stored copy that cannot be deleted: the entry leaves the list all the same, and a
    // warning says the file was removed, naming the copy that waits for the next opening.
    // A removal that fails (the entry gone meanwhile) keeps its critical box.
    void remove_box_says_what_became_of_the_file_data() {
        // situation names the case, and icon and title describe the box that follows the question.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<QString>("title");
        // Locking the copy keeps the file on disk, yet the entry still goes and the box is a
        // warning.
        QTest::newRow("stored copy cannot be deleted")
            << "copy locked" << QMessageBox::Warning << QStringLiteral("File Removed");
        // Every attachment row is deleted before the removal, so the store finds no entry and a
        // critical box follows.
        QTest::newRow("entry removed by another program")
            << "entry gone" << QMessageBox::Critical << QStringLiteral("File Could Not Be Removed");
    }
    void remove_box_says_what_became_of_the_file() {
        QFETCH(QString, situation);
        QFETCH(QMessageBox::Icon, icon);
        QFETCH(QString, title);
        add(make_report(QStringLiteral("T-1")));
        QVERIFY(store->add_attachment(QStringLiteral("T-1"), source_file(QStringLiteral("a.txt"))).success);
        const QString copy =
            store->resolve_attachment_path(store->get_attachments(QStringLiteral("T-1"))[0].stored_path);
        auto window = make_window();
        select(*window, {QStringLiteral("T-1")});
        choose_first_file(*window);
        // Held in an optional so that only the locked case takes the lock, and it lasts past the
        // removal to the end of the test.
        std::optional<LockedFile> locked;
        if (situation == u"copy locked") {
            locked.emplace(copy);
            if (!locked->locked())
                QSKIP("No way to make a file undeletable here");
        } else {
            // The list still shows the entry loaded earlier, though the store no longer has it.
            store->conn->exec("DELETE FROM attachments");
        }
        message_boxes::queue_answer(QMessageBox::Yes);
        message_boxes::queue_answer(QMessageBox::Ok);
        window->remove_selected_attachment();
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].icon, icon);
        QCOMPARE(boxes[1].title, title);
        const QString &text = boxes[1].text;
        if (locked) {
            QVERIFY2(text.startsWith(QStringLiteral("'a.txt' is no longer attached to this bug report")),
                     qPrintable(text));
            // The native form of the copy's path stands on a line of its own inside the text.
            QVERIFY2(text.contains(QLatin1Char('\n') + QDir::toNativeSeparators(copy) + QLatin1Char('\n')),
                     qPrintable(text));
            QVERIFY2(text.endsWith(QStringLiteral("The copy will be deleted when the data is next opened.")),
                     qPrintable(text));
        } else {
            QCOMPARE(text, QStringLiteral("The attached file could not be found."));
        }
        // Both cases clear the entry from the list, and in both the copy is still on disk
        // afterwards.
        QCOMPARE(files(*window)->count(), 0);
        QVERIFY(QFileInfo::exists(copy));
    }

    void open_says_when_no_program_opens_the_file() {
        add(make_report(QStringLiteral("T-1")));
        QVERIFY(
            store->add_attachment(QStringLiteral("T-1"), source_file(QStringLiteral("notes.txt"))).success);
        auto window = make_window();
        select(*window, {QStringLiteral("T-1")});
        choose_first_file(*window);
        // refuse makes the launcher report failure while it still records the path.
        launcher.refuse = true;
        message_boxes::queue_answer(QMessageBox::Ok);
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_open_btn"),
                          Qt::LeftButton);
        QCOMPARE(launcher.calls.size(), 1);
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral("File Not Opened"));
        QVERIFY2(boxes[0].text.contains(QStringLiteral("'notes.txt'")), qPrintable(boxes[0].text));
        // The box ends with the native form of the path that was handed to the launcher.
        QVERIFY(boxes[0].text.endsWith(QDir::toNativeSeparators(launcher.calls[0])));

        // A program that takes it: no box.
        launcher.refuse = false;
        QTest::mouseClick(test_support::find_child<QPushButton>(*window, "attachment_open_btn"),
                          Qt::LeftButton);
        // The second open records a second call and shows no box.
        QCOMPARE(launcher.calls.size(), 2);
        QVERIFY(message_boxes::take_answered().isEmpty());
    }

    void open_refuses_a_file_outside_the_attachments_folder_data() {
        // stored is the path written into the attachment row, with <home> replaced by the home
        // folder. title is the expected box.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("title");
        QTest::newRow("absolute path outside") << "<home>/outside.txt"
                                               << "File Not Opened";
        // A relative path whose .. climbs out of attachments is refused like an absolute path
        // outside the folder.
        QTest::newRow("climbing out") << "attachments\\..\\outside.txt"
                                      << "File Not Opened";
        // A path inside the folder whose file doesn't exist gets File Not Found instead.
        QTest::newRow("missing copy") << "attachments\\T-1\\gone.txt"
                                      << "File Not Found";
    }
    void open_refuses_a_file_outside_the_attachments_folder() {
        QFETCH(QString, stored);
        QFETCH(QString, title);
        add(make_report(QStringLiteral("T-1")));
        QVERIFY(store->add_attachment(QStringLiteral("T-1"), source_file(QStringLiteral("a.txt"))).success);
        // outside.txt exists in both home and data, so a refusal can't come from a missing file.
        test_support::write_file(home->filePath(QStringLiteral("outside.txt")), "outside");
        test_support::write_file(home->filePath(QStringLiteral("data/outside.txt")), "outside");
        stored.replace(QStringLiteral("<home>"), home->path());
        // Overwrites stored_path on every attachment row. Only the single row just added exists.
        SQLite::Statement update(*store->conn, "UPDATE attachments SET stored_path = ?");
        update.bind(1, stored.toStdString());
        update.exec();
        auto window = make_window();
        select(*window, {QStringLiteral("T-1")});

        message_boxes::queue_answer(QMessageBox::Ok);
        choose_first_file(*window);
        // A double click opens as "Open" does.
        Q_EMIT files(*window)->itemDoubleClicked(files(*window)->item(0));
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, title);
        // The box ends with the resolved path in native form, the path the command would otherwise
        // have opened.
        QVERIFY(boxes[0].text.endsWith(QDir::toNativeSeparators(store->resolve_attachment_path(stored))));
        // Nothing reaches the launcher in any of the three cases.
        QVERIFY(launcher.calls.isEmpty());
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn, with init before and
// cleanup after each one. Each _data function feeds the slot of the same name without that suffix.
QTEST_MAIN(TestMainWindowReportCommands)
#include "test_main_window_report_commands.moc"
