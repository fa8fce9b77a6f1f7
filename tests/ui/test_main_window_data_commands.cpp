/*
 * Drives the main window's data commands end to end: creating and editing reports, managing
 * versions, importing and exporting CSV, dropped files and backups. Before each test, init opens a
 * temporary home whose store holds two versions, installs a recording file launcher and shows a
 * fresh window. After each test, cleanup undoes this in reverse and fails if any queued answer
 * went unused. Dialogs and message boxes are answered by handlers queued through dialog_support
 * and message_boxes before a command runs. The answered boxes and file requests are then taken
 * back and checked. The helpers below build reports and CSV files, and they pin the report form's
 * clock so new IDs and times are predictable.
 */
#include "core/csv/csv.h"
#include "core/store/data_manager.h"
#include "support/test_support.h"
#include "support/window_test_support.h"
#include "ui/dialogs/new_bug_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// Fixed instant for the report form's clock. Its minute gives the stored time 12:00 with the
// seconds dropped, and adding 30 seconds stays within the same minute.
const QDateTime kNoon(QDate(2026, 3, 2), QTime(12, 0, 10));

// Every field except id and description is fixed. Two reports with the same id therefore differ
// only where a test changes the description, which is how the import tests make a stored ID carry
// different data.
BugReport make_report(const QString &id, const QString &description = QStringLiteral("Crashes on load")) {
    BugReport report;
    report.id = id;
    report.date = QStringLiteral("2026-03-01");
    report.time = QStringLiteral("09:30");
    report.type = QStringLiteral("UI");
    report.priority = QStringLiteral("Normal");
    report.location = QStringLiteral("Main menu");
    report.description = description;
    report.status = QStringLiteral("Open");
    report.system = QStringLiteral("Windows 11");
    return report;
}

// QVERIFY inside a void helper returns from this helper only when it fails. The failure is
// recorded, but the calling test goes on.
void write_csv(const QString &path, const QList<BugReport> &reports) {
    QString text;
    // The header row comes first, so the rows below line up with CSV_HEADERS.
    csv::append_record(text, csv::CSV_HEADERS);
    for (const BugReport &report : reports) {
        QStringList fields;
        // Fields are read by index from 0 to FieldCount - 1, so each record's column order is the
        // report's own field order.
        for (int i = 0; i < BugReport::FieldCount; ++i)
            fields.append(report[i]);
        csv::append_record(text, fields);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text is encoded as UTF-8, and the file closes when it leaves scope, before the caller
    // reads it.
    file.write(text.toUtf8());
}

// The accept button is found by object name; clicking it is how these tests submit each dialog.
QPushButton *dialog_primary_button(QDialog &dialog) {
    return test_support::find_child<QPushButton>(dialog, "PrimaryButton");
}

// Fills the report form's required fields and saves; the form's clock is fixed at now.
std::function<void(QDialog &)> fill_form(const QString &type, const QString &where,
                                         const QString &description, QDateTime now = kNoon) {
    // Captures by copy, so the queued handler still holds its strings and clock after fill_form
    // has returned.
    return [=](QDialog &shown) {
        auto *form = qobject_cast<NewBugDialog *>(&shown);
        // An edit-mode form here would mean the command edited an existing report instead of
        // creating one.
        QVERIFY(form && !form->is_edit_mode());
        // Pinning the clock before saving makes the stored date and time come from now rather than
        // from the wall clock.
        form->set_clock([now] { return now; });
        test_support::find_child<QComboBox>(shown, "type_input")->setCurrentText(type);
        test_support::find_child<QTextEdit>(shown, "where_input")->setPlainText(where);
        test_support::find_child<QTextEdit>(shown, "description_input")->setPlainText(description);
        dialog_primary_button(shown)->click();
    };
}

} // namespace

// The window's report, catalogue, import, export and backup commands, driven through the
// real window offscreen on a temporary store and settings file.
class TestMainWindowDataCommands : public QObject, test_support::WindowTestHome {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // Member of the test object, so it lives across all tests. It records each path asked to be
    // opened in calls, and the backups-folder test shows that setting refuse makes the open fail.
    test_support::RecordingLauncher launcher;

    // Fires a window action by its object name, taking the same path as the menu.
    void trigger(const char *action) { test_support::find_child<QAction>(*window, action)->trigger(); }

    QTableView *table() { return test_support::find_child<QTableView>(*window, "table_view"); }

    // Reads column 0 of every model row and sorts the IDs, so comparisons do not depend on the
    // table's sort order.
    QStringList table_ids() {
        QStringList ids;
        for (int row = 0; row < table()->model()->rowCount(); ++row)
            ids << table()->model()->index(row, 0).data().toString();
        ids.sort();
        return ids;
    }

    // Returns an empty string when no row or several rows are selected, so comparing with an ID
    // also proves exactly one row is selected.
    QString selected_row_id() {
        const QModelIndexList rows = table()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().data().toString() : QString();
    }

    // Selects the first row whose ID column matches. An absent ID fails the test via QFAIL, which
    // returns from this helper only.
    void select(const QString &id) {
        for (int row = 0; row < table()->model()->rowCount(); ++row) {
            if (table()->model()->index(row, 0).data().toString() == id) {
                table()->selectRow(row);
                return;
            }
        }
        QFAIL(qPrintable("not in the table: " + id));
    }

    // All files a test writes live in the temporary home, so they disappear when close_home runs.
    QString path(const char *name) { return home->filePath(QLatin1String(name)); }

private Q_SLOTS:
    // The two versions are added before make_window, so the window's version combo starts with
    // them. That combo then counts 3 entries.
    void init() {
        open_home();
        store->add_version(QStringLiteral("Game"), QStringLiteral("1.0"));
        store->add_version(QStringLiteral("Game"), QStringLiteral("2.0"));
        // The launcher is installed before the window exists. Its record and refuse flag are reset
        // because they would otherwise carry over from the previous test.
        platform::set_file_launcher(&launcher);
        launcher.calls.clear();
        launcher.refuse = false;
        window = make_window();
        // Waiting for exposure ensures the window is laid out and shown before any widget is found
        // or clicked.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Unused answers are counted while the queues still hold them. The count is compared only
    // after teardown, because a failing QCOMPARE returns early and would otherwise leave the
    // launcher, window and home in place for the next test.
    void cleanup() {
        const int unused = test_support::take_unused_answers();
        // The launcher is unset before the window goes.
        platform::set_file_launcher(nullptr);
        window.reset();
        close_home();
        QCOMPARE(unused, 0);
    }

    // Each type has its own counter. The seeded BUG-UI-000001 makes the next UI report 000002,
    // while Crash starts at 000001. The typed type 'Save game' appears upper-cased, with its blank
    // turned into a hyphen.
    void new_report_gets_an_id_per_type_and_is_selected_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("listed type") << "Crash"
                                     << "BUG-CRASH-000001";
        QTest::newRow("own type with blanks") << "Save game"
                                              << "BUG-SAVE-GAME-000001";
        QTest::newRow("type after an existing report") << "UI"
                                                       << "BUG-UI-000002";
    }
    void new_report_gets_an_id_per_type_and_is_selected() {
        QFETCH(QString, type);
        QFETCH(QString, expected);
        // The seeded report must be in the table before the refresh, so the new row makes the row
        // count 2.
        add(make_report(QStringLiteral("BUG-UI-000001")));
        window->refresh_table();
        dialog_support::queue_dialog_answer(
            fill_form(type, QStringLiteral("Options"), QStringLiteral("Freezes")));
        // Here the form is opened by the window's own primary button rather than by
        // new_bug_action.
        test_support::find_child<QPushButton>(*window, "PrimaryButton")->click();

        // No message box was answered, so the save went through without a warning or error.
        QVERIFY(message_boxes::take_answered().isEmpty());
        QCOMPARE(window->selected_id(), expected);
        QCOMPARE(selected_row_id(), expected);
        QCOMPARE(table_ids().size(), 2);
        // The form's clock said 12:00 and ten seconds; only hours and minutes are stored.
        QCOMPARE(store->get_bug(expected)->time, QStringLiteral("12:00"));
    }

    // The first save at noon creates BUG-UI-000001. The second save, 30 seconds later at 12:00:40,
    // falls in the same minute with identical fields and is refused.
    void same_minute_duplicate_is_refused_with_the_stores_message() {
        dialog_support::queue_dialog_answer(fill_form("UI", "Menu", "Broken"));
        trigger("new_bug_action");
        QCOMPARE(window->selected_id(), QStringLiteral("BUG-UI-000001"));

        dialog_support::queue_dialog_answer(fill_form("UI", "Menu", "Broken", kNoon.addSecs(30)));
        // The refusal box needs one queued answer, or cleanup would count it as unused.
        message_boxes::queue_answer(QMessageBox::Ok);
        trigger("new_bug_action");

        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Cannot Create Bug"));
        QCOMPARE(boxes[0].text,
                 QStringLiteral("This report matches existing bug 'BUG-UI-000001' and was not added again."));
        QCOMPARE(table_ids(), QStringList{"BUG-UI-000001"});
        // Both the table and the store still hold the single first report.
        QCOMPARE(store->fetch_all().size(), 1);
    }

    // Priority 'high' in lower case and a free-form status are values the form's lists may not
    // offer. The edit changes only the location, and both values must come back unchanged.
    void edit_keeps_untouched_unusual_values() {
        BugReport report = make_report(QStringLiteral("BUG-UI-000001"));
        report.priority = QStringLiteral("high");
        report.status = QStringLiteral("Waiting for reply");
        add(report);
        window->refresh_table();
        select(QStringLiteral("BUG-UI-000001"));

        dialog_support::queue_dialog_answer([](QDialog &shown) {
            QVERIFY(qobject_cast<NewBugDialog *>(&shown)->is_edit_mode());
            test_support::find_child<QTextEdit>(shown, "where_input")->setPlainText("Options screen");
            dialog_primary_button(shown)->click();
        });
        // The edit is started from the detail panel's secondary action button, which opens the
        // form in edit mode for the selected report.
        test_support::find_child<QPushButton>(*test_support::find_child<QWidget>(*window, "DetailPanel"),
                                              "SecondaryActionButton")
            ->click();

        const BugReport stored = *store->get_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(stored.location, QStringLiteral("Options screen"));
        QCOMPARE(stored.priority, QStringLiteral("high"));
        QCOMPARE(stored.status, QStringLiteral("Waiting for reply"));
        QCOMPARE(window->selected_id(), QStringLiteral("BUG-UI-000001"));
        // The detail panel shows the new location after the save, so it was refreshed from the
        // stored report.
        QCOMPARE(test_support::find_child<QTextEdit>(*window, "info_where")->toPlainText(),
                 QStringLiteral("Options screen"));
    }

    // The description holds a CRLF line break and a non-breaking space. Saving the form unchanged
    // must add no history entry and keep those characters exactly.
    void untouched_edit_writes_nothing() {
        BugReport report =
            make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("Line one\r\nline\u00a0two"));
        add(report);
        window->refresh_table();
        // History length is taken before the edit; an equal length afterwards means nothing was
        // written.
        const int history = store->get_history(QStringLiteral("BUG-UI-000001")).size();

        dialog_support::queue_dialog_answer([](QDialog &shown) { dialog_primary_button(shown)->click(); });
        // The ID is passed directly, without selecting a row first.
        window->edit_selected_report(QStringLiteral("BUG-UI-000001"));

        QVERIFY(message_boxes::take_answered().isEmpty());
        QCOMPARE(store->get_history(QStringLiteral("BUG-UI-000001")).size(), history);
        QCOMPARE(store->get_bug(QStringLiteral("BUG-UI-000001"))->description, report.description);
        QCOMPARE(window->selected_id(), QStringLiteral("BUG-UI-000001"));
    }

    // An empty ID and an ID absent from the store both lead to the same information box.
    void edit_without_a_report_says_so_data() {
        QTest::addColumn<QString>("item_id");
        QTest::newRow("nothing selected") << QString();
        QTest::newRow("deleted meanwhile") << QStringLiteral("BUG-UI-000009");
    }
    void edit_without_a_report_says_so() {
        QFETCH(QString, item_id);
        message_boxes::queue_answer(QMessageBox::Ok);
        window->edit_selected_report(item_id);
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(boxes[0].title, QStringLiteral("No Bug Selected"));
        QCOMPARE(boxes[0].text, QStringLiteral("Select a bug report before editing it."));
    }

    // The combo starts with 3 entries. The version manager adds 'Editor - 0.9', and a find result
    // above 0 shows the entry exists and is not at index 0.
    void version_manager_changes_show_in_the_detail_panel() {
        auto *ver_combo = test_support::find_child<QComboBox>(*window, "ver_combo");
        QCOMPARE(ver_combo->count(), 3);
        dialog_support::queue_dialog_answer([](QDialog &shown) {
            test_support::find_child<QLineEdit>(shown, "prog_input")->setText("Editor");
            test_support::find_child<QLineEdit>(shown, "ver_input")->setText("0.9");
            dialog_primary_button(shown)->click();
        });
        trigger("manage_ver_action");
        QCOMPARE(ver_combo->count(), 4);
        QVERIFY(ver_combo->findData(QStringLiteral("Editor - 0.9")) > 0);
    }

    // The file holds BUG-UI-000001 with a different description, which conflicts, and a new
    // BUG-CRASH-000001. With the skip policy, one report is added and one is skipped.
    void import_assigns_the_version_and_shows_the_centred_summary() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        window->refresh_table();
        const QString file = path("reports.csv");
        write_csv(file, {make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("Other text")),
                         make_report(QStringLiteral("BUG-CRASH-000001"), QStringLiteral("Sound stops"))});

        // The file answer is queued for the open dialog, which comes before the assignment dialog
        // whose handler follows.
        dialog_support::queue_file_answer(file);
        dialog_support::queue_dialog_answer([](QDialog &shown) {
            QCOMPARE(test_support::find_child<QLabel>(shown, "filename_label")->text(),
                     QStringLiteral("reports.csv"));
            test_support::find_child<QComboBox>(shown, "version_combo")->setCurrentText("Game - 2.0");
            auto *policies = test_support::find_child<QComboBox>(shown, "duplicate_combo");
            policies->setCurrentIndex(policies->findData(QStringLiteral("skip")));
            test_support::find_child<QPushButton>(shown, "import_button")->click();
        });
        message_boxes::queue_answer(QMessageBox::Ok);
        test_support::find_child<QPushButton>(*window, "import_btn")->click();

        const auto requests = dialog_support::take_file_requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].caption, QStringLiteral("Import CSV"));
        QCOMPARE(requests[0].filter, QStringLiteral("CSV files (*.csv);;All files (*.*)"));
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(boxes[0].title, QStringLiteral("Import Complete"));
        QVERIFY2(boxes[0].text.contains(QStringLiteral("Reports added: 1\n")), qPrintable(boxes[0].text));
        QVERIFY(boxes[0].text.contains(QStringLiteral("Conflicting IDs skipped: 1\n")));
        QVERIFY(boxes[0].options.centred_on_screen);
        QVERIFY(boxes[0].options.font.has_value());
        // The summary font is the window's size plus two, clamped to 12..20. For example, a 10 pt
        // window gives 12 and a 19 pt window is capped at 20.
        QCOMPARE(boxes[0].options.font->pointSize(), qBound(12, window->font().pointSize() + 2, 20));
        // The table was rebuilt before the summary opened.
        QCOMPARE(table_ids(), (QStringList{"BUG-CRASH-000001", "BUG-UI-000001"}));
        // The version chosen in the assignment dialog is stored on the imported report.
        QCOMPARE(store->get_bug(QStringLiteral("BUG-CRASH-000001"))->version, QStringLiteral("Game - 2.0"));
        // Skipping left the stored report's original description in place.
        QCOMPARE(store->get_bug(QStringLiteral("BUG-UI-000001"))->description,
                 QStringLiteral("Crashes on load"));
    }

    // The columns that fit their contents fit the imported rows once the import shows them,
    // before any search: a longer ID widens the ID column, whether the import adds a few
    // rows in place or so many that the table reads every report again.
    void import_refits_the_columns_data() {
        // The rows cover importing into an empty table and a filled one, 6 rows against 250, and
        // text sizes of 10 and 14 pt.
        QTest::addColumn<bool>("shown_before");
        QTest::addColumn<int>("imported");
        QTest::addColumn<int>("size");
        QTest::newRow("a few, to an empty table") << false << 6 << 10;
        QTest::newRow("a few") << true << 6 << 10;
        QTest::newRow("many") << true << 250 << 10;
        QTest::newRow("many, to an empty table") << false << 250 << 10;
        QTest::newRow("a few, 14 pt") << true << 6 << 14;
        QTest::newRow("a few, to an empty table, 14 pt") << false << 6 << 14;
    }

    void import_refits_the_columns() {
        QFETCH(bool, shown_before);
        QFETCH(int, imported);
        QFETCH(int, size);
        // The size is written to settings and applied before the window is shown, so the header
        // metrics match that font.
        settings->setValue(QStringLiteral("appearance/font_size"), size);
        window->apply_appearance_settings();
        window->showNormal();
        window->resize(1024, 768);
        // Processing events lets the show and resize settle before the starting column width is
        // read.
        QCoreApplication::processEvents();
        if (shown_before) {
            add(make_report(QStringLiteral("BUG-UI-000001")));
            window->refresh_table();
        }
        QHeaderView *header = table()->horizontalHeader();
        // The ID column width before the import; the longer imported IDs must widen it.
        const int before = header->sectionSize(BugReport::Id);
        QList<BugReport> reports;
        // Each ID is far longer than BUG-UI-000001, zero-padded to six digits, for example
        // BUG-LOCALIZATION-AND-TRANSLATION-000001.
        for (int number = 1; number <= imported; ++number)
            reports.append(make_report(
                QStringLiteral("BUG-LOCALIZATION-AND-TRANSLATION-%1").arg(number, 6, 10, QLatin1Char('0')),
                QStringLiteral("Crash %1").arg(number)));
        const QString file = path("reports.csv");
        write_csv(file, reports);
        dialog_support::queue_dialog_answer(
            [](QDialog &shown) { test_support::find_child<QPushButton>(shown, "import_button")->click(); });
        message_boxes::queue_answer(QMessageBox::Ok);
        window->import_csv(file);
        // One extra row is expected only when a report was added before the import.
        QCOMPARE(table()->model()->rowCount(), imported + (shown_before ? 1 : 0));
        // What the header asks of the table for a column fitting its contents.
        const int fitted = static_cast<const QAbstractItemView *>(table())->sizeHintForColumn(BugReport::Id);
        QVERIFY(fitted > before);
        QCOMPARE(header->sectionSize(BugReport::Id), fitted);
    }

    // The summary is two points larger than the text, also after the text size was
    // changed in the appearance settings while the program runs.
    void import_summary_follows_a_text_size_changed_at_run_time_data() {
        // The summary is the new size plus two within 12..20. So 18 gives 20, and 11 gives 13.
        QTest::addColumn<int>("start_size");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("summary_size");
        QTest::newRow("10 to 18 pt") << 10 << 18 << 20;
        QTest::newRow("12 to 18 pt") << 12 << 18 << 20;
        QTest::newRow("18 to 11 pt") << 18 << 11 << 13;
    }

    void import_summary_follows_a_text_size_changed_at_run_time() {
        QFETCH(int, start_size);
        QFETCH(int, size);
        QFETCH(int, summary_size);
        // A window started at that size, which sets the first style sheet as the program does.
        window.reset();
        // The previous window's application-wide style sheet is cleared so the new window applies
        // its first one from nothing.
        qApp->setStyleSheet(QString());
        settings->setValue(QStringLiteral("appearance/font_size"), start_size);
        window = make_window();
        dialog_support::queue_dialog_answer([size](QDialog &shown) {
            test_support::find_child<QSpinBox>(shown, "font_size")->setValue(size);
            test_support::find_child<QPushButton>(shown, "apply_button")->click();
        });
        // The appearance dialog's apply button changes the size while the window runs.
        trigger("appearance_action");
        // Both the application font and the window font must follow, since the summary size is
        // derived from the window's font.
        QCOMPARE(QApplication::font().pointSize(), size);
        QCOMPARE(window->font().pointSize(), size);

        write_csv(path("reports.csv"), {make_report(QStringLiteral("BUG-UI-000001"))});
        dialog_support::queue_dialog_answer(
            [](QDialog &shown) { test_support::find_child<QPushButton>(shown, "import_button")->click(); });
        message_boxes::queue_answer(QMessageBox::Ok);
        window->import_csv(path("reports.csv"));
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Import Complete"));
        QVERIFY(boxes[0].options.font.has_value());
        // For the 18 to 11 row, this shows the summary follows the current size rather than the
        // size the window started with.
        QCOMPARE(boxes[0].options.font->pointSize(), summary_size);
    }

    // A file whose header lacks an ID column is refused with a critical box, and the table keeps
    // its one report.
    void refused_import_leaves_the_table() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        window->refresh_table();
        const QString file = path("no_ids.csv");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Written by hand rather than through write_csv, because that helper always writes the
            // full standard header.
            out.write("Type;Description\r\nUI;Broken\r\n");
        }
        dialog_support::queue_dialog_answer(
            [](QDialog &shown) { test_support::find_child<QPushButton>(shown, "import_button")->click(); });
        message_boxes::queue_answer(QMessageBox::Ok);
        window->import_csv(file);
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].title, QStringLiteral("Import Failed"));
        QVERIFY(!boxes[0].text.isEmpty());
        QCOMPARE(table_ids(), QStringList{"BUG-UI-000001"});
    }

    // The store is seeded by importing the 5000 reports directly, which avoids 5000 separate adds.
    // The same IDs with other descriptions are then refused under the stop policy.
    void import_stopped_by_thousands_of_conflicts_shows_a_box_that_fits() {
        // Every ID of the file is stored already, with other data.
        QList<BugReport> stored;
        QList<BugReport> changed;
        for (int i = 1; i <= 5000; ++i) {
            const QString id = QStringLiteral("BUG-UI-%1").arg(i, 6, 10, QLatin1Char('0'));
            stored << make_report(id, QStringLiteral("Crash %1").arg(i));
            changed << make_report(id, QStringLiteral("Other crash %1").arg(i));
        }
        write_csv(path("stored.csv"), stored);
        // The skip policy on an empty store adds all 5000 reports.
        QVERIFY(
            store->import_csv_to_db(path("stored.csv"), QStringLiteral("Game - 1.0"), QStringLiteral("skip"))
                .success);
        write_csv(path("changed.csv"), changed);
        // Calling the store directly gives the exact message that the window's box must then show.
        const OperationResult refused = store->import_csv_to_db(
            path("changed.csv"), QStringLiteral("Game - 1.0"), QStringLiteral("stop"));
        QVERIFY(!refused.success);
        // Refreshing is required because the seeding bypassed the window.
        window->refresh_table();

        dialog_support::queue_dialog_answer([](QDialog &shown) {
            auto *policies = test_support::find_child<QComboBox>(shown, "duplicate_combo");
            policies->setCurrentIndex(policies->findData(QStringLiteral("stop")));
            test_support::find_child<QPushButton>(shown, "import_button")->click();
        });
        // The box as shown at the largest text size.
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(18);
        QApplication::setFont(large);
        QString title;
        QString text;
        QSize size;
        // No answer is queued for this box, so this zero-delay timer reads and accepts it once the
        // modal box's own event loop runs. The lambda captures the locals by reference, which is
        // fine because import_csv returns only after the box is closed.
        QTimer::singleShot(0, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                // Without the invisible characters the box adds to break or hold names.
                text = box->text().remove(QChar(0x200B)).remove(QChar(0x2060));
                size = box->frameGeometry().size();
                box->accept();
            }
        });
        window->import_csv(path("changed.csv"));
        // The font is restored before any assertion, since a failing QCOMPARE returns early and
        // would leave 18 pt for the following tests.
        QApplication::setFont(before);
        QCOMPARE(title, QStringLiteral("Import Failed"));
        // The store names the first ten IDs and how many more; the box shows that whole.
        const QString named =
            QStringLiteral("Import stopped. These IDs already exist but contain different data: "
                           "BUG-UI-000001, BUG-UI-000002, BUG-UI-000003, BUG-UI-000004, "
                           "BUG-UI-000005, BUG-UI-000006, BUG-UI-000007, BUG-UI-000008, "
                           "BUG-UI-000009, BUG-UI-000010 and 4990 more.");
        // Ten IDs are named, and 5000 minus 10 gives the 4990 more.
        QCOMPARE(refused.message, named);
        QCOMPARE(text, named);
        // It fits a 1024x768 screen with its title bar.
        QVERIFY2(size.width() <= 1024 && size.height() <= 768 - 40,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        // Stopping the import left the first stored report unchanged.
        QCOMPARE(store->get_bug(QStringLiteral("BUG-UI-000001"))->description, QStringLiteral("Crash 1"));
    }

    // A null file answer means no file dialog is asked at all, an empty one means the file dialog
    // is cancelled, and 'reports.csv' means the file is chosen and the assignment dialog is
    // cancelled.
    void cancelled_commands_change_nothing_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("file_answer");
        QTest::addColumn<bool>("dialog_runs");
        QTest::newRow("report form") << "new_bug_action" << QString() << true;
        QTest::newRow("import file dialog") << "import_action"
                                            << "" << false;
        QTest::newRow("import assignment dialog") << "import_action"
                                                  << "reports.csv" << true;
        QTest::newRow("export file dialog") << "export_action"
                                            << "" << false;
    }
    void cancelled_commands_change_nothing() {
        QFETCH(QString, action);
        QFETCH(QString, file_answer);
        QFETCH(bool, dialog_runs);
        add(make_report(QStringLiteral("BUG-UI-000001")));
        window->refresh_table();
        select(QStringLiteral("BUG-UI-000001"));
        write_csv(path("reports.csv"), {make_report(QStringLiteral("BUG-CRASH-000001"))});
        const QStringList files_before = QDir(home->path()).entryList(QDir::Files);

        // An empty string from the data row is not null, which is how the empty row is told apart
        // from the rows with no file answer.
        if (!file_answer.isNull())
            dialog_support::queue_file_answer(file_answer.isEmpty() ? QString() : path("reports.csv"));
        if (dialog_runs) {
            dialog_support::queue_dialog_answer([](QDialog &shown) {
                // Filled in, then cancelled.
                if (auto *where = shown.findChild<QTextEdit *>(QStringLiteral("where_input")))
                    where->setPlainText("Menu");
                shown.reject();
            });
        }
        trigger(qPrintable(action));

        QVERIFY(message_boxes::take_answered().isEmpty());
        QCOMPARE(table_ids(), QStringList{"BUG-UI-000001"});
        // The selection survives the cancelled command.
        QCOMPARE(selected_row_id(), QStringLiteral("BUG-UI-000001"));
        QCOMPARE(store->fetch_all().size(), 1);
        // No file appeared in or vanished from the home, so a cancelled export wrote nothing.
        QCOMPARE(QDir(home->path()).entryList(QDir::Files), files_before);
    }

    // The save dialog offers a default file name. The box names the chosen path, and that file
    // holds the report.
    void export_writes_the_chosen_file() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        const QString target = path("out.csv");
        dialog_support::queue_file_answer(target);
        message_boxes::queue_answer(QMessageBox::Ok);
        test_support::find_child<QPushButton>(*window, "export_btn")->click();

        const auto requests = dialog_support::take_file_requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].save);
        QCOMPARE(requests[0].caption, QStringLiteral("Export to CSV"));
        QCOMPARE(requests[0].selection, QStringLiteral("quorvin_export.csv"));
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Export Complete"));
        QCOMPARE(boxes[0].text, QStringLiteral("Your data was exported to:\n") + target);
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("BUG-UI-000001"));
    }

    // The live database, its SQLite side files, a symlink to it, a dotted path and a linked folder
    // must all be refused as export targets.
    void export_refuses_the_live_database_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("database file") << "data/tracker_data.db";
        QTest::newRow("other spelling") << "data/../data/./tracker_data.db";
        QTest::newRow("link to it") << "link.db";
        QTest::newRow("journal beside it") << "data/tracker_data.db-wal";
        // SQLite's files are refused also while they do not exist.
        QTest::newRow("absent rollback journal") << "data/tracker_data.db-journal";
        QTest::newRow("absent shared memory file") << "data/tracker_data.db-shm";
        QTest::newRow("absent journal through a linked folder") << "linked/tracker_data.db-journal";
    }
    void export_refuses_the_live_database() {
        QFETCH(QString, target);
        add(make_report(QStringLiteral("BUG-UI-000001")));
        // Two symlinks are made in the home: one to the database file and one to its folder.
        QVERIFY(QFile::link(store->database_path, path("link.db")));
        QVERIFY(QFile::link(QFileInfo(store->database_path).absolutePath(), path("linked")));
        // The rollback journal and shared-memory file must be absent before the export and still
        // absent after it, so a refused export creates neither.
        const QStringList absent = {store->database_path + "-journal", store->database_path + "-shm"};
        for (const QString &name : absent)
            QVERIFY(!QFile::exists(name));
        // An empty WAL file is created if absent, so the 'journal beside it' row targets a file
        // that exists.
        QFile wal(store->database_path + "-wal");
        if (!wal.exists()) {
            QVERIFY(wal.open(QIODevice::WriteOnly));
            wal.close();
        }
        // The database bytes are read before the export so the test can prove afterwards that
        // nothing overwrote them.
        QFile database(store->database_path);
        QVERIFY(database.open(QIODevice::ReadOnly));
        const QByteArray before = database.readAll();
        database.close();

        // Targets are relative to the temporary home.
        dialog_support::queue_file_answer(home->filePath(target));
        message_boxes::queue_answer(QMessageBox::Ok);
        trigger("export_action");

        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].title, QStringLiteral("Export Failed"));
        QVERIFY(boxes[0].text.startsWith(QStringLiteral("The data could not be exported:\n")));
        // The error text must mention the database as the reason.
        QVERIFY(boxes[0].text.contains(QStringLiteral("database")));
        QVERIFY(database.open(QIODevice::ReadOnly));
        QCOMPARE(database.readAll(), before);
        QCOMPARE(store->fetch_all().size(), 1);
        for (const QString &name : absent)
            QVERIFY(!QFile::exists(name));
    }

    // The extension check ignores case. Any non-CSV file in the list refuses the whole drop, and a
    // web URL is refused.
    void dropped_files_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("imports");
        QTest::newRow("csv in capitals") << QList<QUrl>{QUrl::fromLocalFile("REPORTS.CSV")} << true;
        QTest::newRow("text file") << QList<QUrl>{QUrl::fromLocalFile("reports.txt")} << false;
        QTest::newRow("text file before a csv file")
            << QList<QUrl>{QUrl::fromLocalFile("notes.txt"), QUrl::fromLocalFile("REPORTS.CSV")} << false;
        QTest::newRow("web link") << QList<QUrl>{QUrl("https://example.invalid/reports.csv")} << false;
    }
    void dropped_files() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, imports);
        write_csv(path("REPORTS.CSV"), {make_report(QStringLiteral("BUG-CRASH-000001"))});
        // Local names are rewritten to paths inside the home; the web URL keeps its original form.
        for (QUrl &url : urls) {
            if (url.isLocalFile())
                url = QUrl::fromLocalFile(path(qPrintable(url.toLocalFile())));
        }
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        // Drag enter is accepted for any URL list here, including unsupported ones, which are
        // refused only at drop.
        QVERIFY(enter.isAccepted());

        // Only an import reaches the assignment dialog. Refused drops queue no dialog answer, or
        // cleanup would count it as unused.
        if (imports) {
            dialog_support::queue_dialog_answer([](QDialog &shown) {
                test_support::find_child<QPushButton>(shown, "import_button")->click();
            });
        }
        // One OK is queued in both cases: for the warning or for the import summary.
        message_boxes::queue_answer(QMessageBox::Ok);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);

        if (!imports) {
            const auto boxes = message_boxes::take_answered();
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].icon, QMessageBox::Warning);
            QCOMPARE(boxes[0].title, QStringLiteral("Unsupported File"));
            QCOMPARE(boxes[0].text, QStringLiteral("Drop a valid CSV file to import bug reports."));
            return;
        }
        // The drop returns at once; the import follows on the next turn of the loop.
        QVERIFY(drop.isAccepted());
        // The dialog answer is still pending right after the drop, so the import has not started
        // yet.
        QCOMPARE(dialog_support::pending_dialog_answers(), 1);
        QVERIFY(table_ids().isEmpty());
        // This turn of the event loop runs the deferred import, consuming the dialog answer and
        // the summary's OK.
        QCoreApplication::processEvents();
        QCOMPARE(dialog_support::pending_dialog_answers(), 0);
        QCOMPARE(message_boxes::take_answered()[0].title, QStringLiteral("Import Complete"));
        QCOMPARE(table_ids(), QStringList{"BUG-CRASH-000001"});
    }

    // Drag data carrying only text, with no URLs, must be refused.
    void drag_without_files_is_refused() {
        QMimeData data;
        data.setText(QStringLiteral("BUG-UI-000001"));
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Qt events start out accepted, so clearing the flag first makes the check prove the
        // window did not accept it.
        enter.setAccepted(false);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(!enter.isAccepted());
    }

    void manual_backup_and_backups_folder() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        message_boxes::queue_answer(QMessageBox::Ok);
        trigger("backup_action");
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Backup Created"));
        QVERIFY(boxes[0].text.startsWith(QStringLiteral("Backup saved to:\n")));
        // The backup path is everything after the first newline of the box text.
        const QString copy = boxes[0].text.section(u'\n', 1);
        QVERIFY(QFileInfo(copy).isFile());
        // The copy lies directly in the store's backups folder.
        QCOMPARE(QFileInfo(copy).absolutePath(), QDir(store->backups_root).absolutePath());

        // A removed backups folder is made again, empty, and opened.
        QVERIFY(QDir(store->backups_root).removeRecursively());
        // The folder is recreated and then handed to the launcher.
        trigger("backup_folder_action");
        QVERIFY(QFileInfo(store->backups_root).isDir());
        // The launcher received the local path of the backups folder.
        QCOMPARE(launcher.calls, QStringList{QUrl::fromLocalFile(store->backups_root).toLocalFile()});
    }

    void backups_folder_not_opened_is_said_data() {
        QTest::addColumn<bool>("folder_made");
        QTest::newRow("no file manager") << true;
        QTest::newRow("folder cannot be made") << false;
    }

    // Two failures are tested: the launcher refusing a folder that was made, and a file sitting
    // where the folder belongs.
    void backups_folder_not_opened_is_said() {
        QFETCH(bool, folder_made);
        QVERIFY(QDir(store->backups_root).removeRecursively());
        if (folder_made)
            launcher.refuse = true;
        else // a file where the folder belongs
            QVERIFY(test_support::write_file(store->backups_root, "not a folder"));
        message_boxes::queue_answer(QMessageBox::Ok);
        trigger("backup_folder_action");
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        // The path is shown with native separators after a line break, and the first line says
        // which step failed.
        QCOMPARE(boxes[0].text, (folder_made ? QStringLiteral("The backups folder could not be opened:\n")
                                             : QStringLiteral("The backups folder could not be created:\n")) +
                                    QDir::toNativeSeparators(store->backups_root));
        // The launcher is asked only when the folder exists.
        QCOMPARE(launcher.calls.size(), folder_made ? 1 : 0);
    }

    // A plain widget stands in for the result box.
    void result_box_is_centred_on_the_screen() {
        QWidget box;
        box.resize(300, 120);
        box.move(0, 0);
        box.show();
        // The box is centred within the window's screen rather than over the window.
        message_boxes::centre_on_screen(box, window.get());
        QScreen *screen = window->screen();
        QVERIFY(screen);
        const QPoint centre = box.frameGeometry().center();
        const QPoint wanted = screen->availableGeometry().center();
        // A tolerance of 2 pixels, measured as Manhattan distance, covers the rounding of odd
        // sizes when centring.
        QVERIFY2((centre - wanted).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    }
};

// QTEST_MAIN supplies main with an application object. The Q_OBJECT class is declared in this
// .cpp, so its moc output is included below.
QTEST_MAIN(TestMainWindowDataCommands)
#include "test_main_window_data_commands.moc"
