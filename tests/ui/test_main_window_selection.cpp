// The detail panel and the report table agree on the report the window acts on: when a
// report cannot be shown (another program holds the data file), and where the focus goes
// when a command empties the panel.
#include "core/store/data_manager.h"
#include "support/test_support.h"
#include "support/window_test_support.h"
#include "ui/main_window/main_window.h"
#include "ui/support/message_boxes.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

namespace {

BugReport make_report(const QString &id) {
    BugReport report;
    report.id = id;
    report.date = QStringLiteral("2025-01-31");
    report.time = QStringLiteral("14:05");
    report.type = QStringLiteral("UI");
    report.priority = QStringLiteral("Normal");
    report.location = QStringLiteral("Main menu");
    report.description = QStringLiteral("Description of ") + id;
    report.status = QStringLiteral("Open");
    report.system = QStringLiteral("Windows 11");
    return report;
}

QTableView *table(MainWindow &window) {
    return test_support::find_child<QTableView>(window, "table_view");
}

QPushButton *save_button(MainWindow &window) {
    return test_support::find_child<QPushButton>(*test_support::find_child<QWidget>(window, "DetailPanel"),
                                                 "PrimaryButton");
}

// Clicks the row of the report with this ID as a user does, with modifiers held.
void click_row(MainWindow &window, const QString &id, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const int row = test_support::row_of(window, id);
    QVERIFY2(row >= 0, qPrintable(id));
    QTableView *view = table(window);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(view->model()->index(row, 6)).center());
}

// Answers for two boxes, so that a second one is counted rather than left open.
void answer_one_box_at_most() {
    message_boxes::queue_answer(QMessageBox::Ok);
    message_boxes::queue_answer(QMessageBox::Ok);
}

// The title of the one box answered since answer_one_box_at_most; empty unless one was.
QString one_box_title() {
    const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
    message_boxes::clear_queue();
    return boxes.size() == 1 ? boxes[0].title : QString::number(boxes.size()) + QStringLiteral(" boxes");
}

QString current_id(MainWindow &window) {
    return table(window)->currentIndex().siblingAtColumn(0).data().toString();
}

// What the table highlights, what the panel shows and what History and the report
// buttons act on name the same report, or none at all; empty when they do, else what
// differs.
QString disagreement(MainWindow &window) {
    const QString shown = window.selected_id();
    const QStringList highlighted = window.selected_report_ids();
    const QString info_id = test_support::find_child<QLineEdit>(window, "info_id")->text();
    const bool history = test_support::find_child<QPushButton>(window, "history_btn")->isEnabled();
    const bool delete_enabled =
        test_support::find_child<QPushButton>(window, "delete_report_btn")->isEnabled();
    const bool agree = shown.isEmpty()
                           ? highlighted.isEmpty() && info_id.isEmpty() && !history && !delete_enabled
                           // The keyboard goes on from the highlighted row.
                           : highlighted == QStringList{shown} && info_id == shown && history &&
                                 delete_enabled && current_id(window) == shown;
    if (agree)
        return QString();
    return QStringLiteral("shown '%1', info '%2', highlighted [%3], current '%4'")
        .arg(shown, info_id, highlighted.join(QLatin1Char(',')), current_id(window));
}

} // namespace

class TestMainWindowSelection : public QObject, test_support::WindowTestHome {
    Q_OBJECT

    // Reopens the store so that it waits only briefly for another program's lock.
    void reopen_store_with_short_wait() {
        const QString data_file = store->database_path;
        store.reset();
        store = std::make_unique<DataManager>(data_file);
    }

private Q_SLOTS:
    void init() { open_home(); }

    void cleanup() {
        const int unused = test_support::take_unused_answers();
        close_home();
        QCOMPARE(unused, 0);
    }

    void a_report_that_cannot_be_shown_leaves_table_and_panel_agreeing_data() {
        QTest::addColumn<bool>("shown_first"); // whether a report is shown before the lock
        QTest::newRow("a report shown") << true;
        QTest::newRow("nothing shown yet") << false;
    }

    void a_report_that_cannot_be_shown_leaves_table_and_panel_agreeing() {
        QFETCH(bool, shown_first);
        const QStringList ids{QStringLiteral("BUG-000007"), QStringLiteral("BUG-000008"),
                              QStringLiteral("BUG-000009")};
        for (const QString &id : ids)
            add(make_report(id));
        const test_support::ShortBusyTimeout short_wait;
        reopen_store_with_short_wait();
        auto window = make_window();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        if (shown_first)
            click_row(*window, ids[0]);
        const QString shown = shown_first ? ids[0] : QString();
        QCOMPARE(window->selected_id(), shown);

        {
            // Another program holds the data file past the wait.
            SQLite::Database other(store->database_path.toStdString(), SQLite::OPEN_READWRITE);
            other.exec("BEGIN EXCLUSIVE");

            // A click on the next report, then Down: each change fails with one box.
            answer_one_box_at_most();
            click_row(*window, ids[1]);
            QCOMPARE(one_box_title(), QStringLiteral("Command Failed"));
            QVERIFY2(disagreement(*window).isEmpty(), qPrintable(disagreement(*window)));
            QCOMPARE(window->selected_id(), shown);

            answer_one_box_at_most();
            QTest::keyClick(table(*window), Qt::Key_Down);
            QCOMPARE(one_box_title(), QStringLiteral("Command Failed"));
            QVERIFY2(disagreement(*window).isEmpty(), qPrintable(disagreement(*window)));
            QCOMPARE(window->selected_id(), shown);
        }

        // Once the file is free, an edit is saved to the report the table highlights.
        if (shown_first) {
            test_support::find_child<QTextEdit>(*window, "sol_edit")
                ->setPlainText(QStringLiteral("Restarted"));
            message_boxes::queue_answer(QMessageBox::Ok);
            QTest::mouseClick(save_button(*window), Qt::LeftButton);
            QCOMPARE(message_boxes::take_answered().value(0).title, QStringLiteral("Changes Saved"));
            QCOMPARE(window->selected_report_ids(), QStringList{shown});
            for (const QString &id : ids)
                QCOMPARE(store->get_bug(id)->solution,
                         id == shown ? QStringLiteral("Restarted") : QStringLiteral(""));
        }
        // And the keyboard goes on from there.
        QTest::keyClick(table(*window), Qt::Key_Down);
        QVERIFY2(disagreement(*window).isEmpty(), qPrintable(disagreement(*window)));
        QCOMPARE(window->selected_id(), shown_first ? ids[1] : ids[0]);
    }

    void files_of_a_report_that_cannot_be_shown_stay_with_the_shown_one() {
        add(make_report(QStringLiteral("BUG-000001")));
        add(make_report(QStringLiteral("BUG-000002")));
        const QString source = home->filePath(QStringLiteral("sources/one.txt"));
        test_support::write_file(source, "one");
        QVERIFY(store->add_attachment(QStringLiteral("BUG-000001"), source).success);
        const test_support::ShortBusyTimeout short_wait;
        reopen_store_with_short_wait();
        auto window = make_window();
        click_row(*window, QStringLiteral("BUG-000001"));
        auto *files = test_support::find_child<QListWidget>(*window, "attachments_list");
        QCOMPARE(files->count(), 1);
        {
            SQLite::Database other(store->database_path.toStdString(), SQLite::OPEN_READWRITE);
            other.exec("BEGIN EXCLUSIVE");
            message_boxes::queue_answer(QMessageBox::Ok);
            click_row(*window, QStringLiteral("BUG-000002"));
            QCOMPARE(message_boxes::take_answered().size(), 1);
        }
        QVERIFY2(disagreement(*window).isEmpty(), qPrintable(disagreement(*window)));
        QCOMPARE(files->count(), 1);
        QVERIFY(files->item(0)->text().startsWith(QStringLiteral("one.txt\n")));
    }

    void a_command_that_empties_the_panel_leaves_the_focus_in_the_table_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("in_its_place"); // current row afterwards
        QTest::newRow("save, no longer found") << "save"
                                               << "BUG-000002"
                                               << "BUG-000003";
        QTest::newRow("delete") << "delete"
                                << "BUG-000002"
                                << "BUG-000003";
        QTest::newRow("delete the last row") << "delete"
                                             << "BUG-000003"
                                             << "BUG-000002";
    }

    void a_command_that_empties_the_panel_leaves_the_focus_in_the_table() {
        QFETCH(QString, command);
        QFETCH(QString, chosen);
        QFETCH(QString, in_its_place);
        for (const char *id : {"BUG-000001", "BUG-000002", "BUG-000003"})
            add(make_report(QLatin1String(id)));
        auto window = make_window();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *search = test_support::find_child<QLineEdit>(*window, "search_bar");
        search->setText(QStringLiteral("Open"));
        QCOMPARE(test_support::shown_ids(*window).size(), 3);
        click_row(*window, chosen);
        QCOMPARE(window->selected_id(), chosen);

        QPushButton *button = nullptr;
        if (command == QLatin1String("save")) {
            test_support::find_child<QComboBox>(*window, "status_combo")
                ->setCurrentText(QStringLiteral("Resolved"));
            button = save_button(*window);
            message_boxes::queue_answer(QMessageBox::Ok); // "Changes Saved"
        } else {
            button = test_support::find_child<QPushButton>(*window, "delete_report_btn");
            message_boxes::queue_answer(QMessageBox::Yes);
        }
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(message_boxes::take_answered().size(), 1);
        QCOMPARE(window->selected_id(), QString());
        QVERIFY(row_gone(*window, chosen));

        // The focus is in the table, on the row that took the report's place, and the
        // search is neither focused nor selected for replacing.
        QCOMPARE(QApplication::focusWidget(), table(*window));
        QCOMPARE(current_id(*window), in_its_place);
        QVERIFY(window->selected_report_ids().isEmpty());
        QCOMPARE(search->text(), QStringLiteral("Open"));
        QVERIFY(!search->hasSelectedText());
        // The next key moves on from there.
        QTest::keyClick(table(*window), Qt::Key_Space);
        QCOMPARE(window->selected_id(), in_its_place);
    }

private:
    static bool row_gone(MainWindow &window, const QString &id) {
        return test_support::row_of(window, id) < 0;
    }
};

QTEST_MAIN(TestMainWindowSelection)
#include "test_main_window_selection.moc"
