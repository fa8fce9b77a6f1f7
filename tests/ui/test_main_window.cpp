#include "core/data_manager.h"
#include "support/test_support.h"
#include "ui/bug_filter_proxy_model.h"
#include "ui/dashboard_widgets.h"
#include "ui/main_window.h"
#include "ui/report_table_model.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

BugReport make_report(const QString &id, const QString &priority = QStringLiteral("Normal"),
                      const QString &status = QStringLiteral("Open"),
                      const QString &description = QString()) {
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

} // namespace

// The real main window, offscreen, on a temporary data store and settings file.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TempDataHome> home;
    std::unique_ptr<DataManager> store;
    std::unique_ptr<QSettings> settings;

    std::unique_ptr<MainWindow> make_window() {
        auto window = std::make_unique<MainWindow>(store.get(), settings.get());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return window;
    }

    void add(const BugReport &report) {
        const OperationResult result = store->add_bug(report);
        QVERIFY2(result.success, qPrintable(result.message));
    }

    // Runs SQL straight on the store's database, for states the window cannot make.
    void exec_sql(const char *sql, const QStringList &values) {
        SQLite::Statement statement(*store->conn, sql);
        for (int i = 0; i < values.size(); ++i)
            statement.bind(i + 1, values[i].toStdString());
        statement.exec();
    }

    static int row_of(MainWindow &window, const QString &id) {
        for (int row = 0; row < window.proxy_model->rowCount(); ++row) {
            if (window.proxy_model->index(row, 0).data().toString() == id)
                return row;
        }
        return -1;
    }

    static QStringList visible_ids(MainWindow &window) {
        QStringList ids;
        for (int row = 0; row < window.proxy_model->rowCount(); ++row)
            ids.append(window.proxy_model->index(row, 0).data().toString());
        ids.sort();
        return ids;
    }

    static void select(MainWindow &window, const QString &id) {
        const int row = row_of(window, id);
        QVERIFY2(row >= 0, qPrintable(id));
        window.table_view->selectRow(row);
    }

private Q_SLOTS:
    void init() {
        home = std::make_unique<test_support::TempDataHome>();
        store = std::make_unique<DataManager>(home->filePath(QStringLiteral("data/tracker_data.db")));
        settings =
            std::make_unique<QSettings>(home->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings->setValue(QStringLiteral("startup/welcome_seen"), true);
        store->add_version(QStringLiteral("Game"), QStringLiteral("1.0"));
        store->add_version(QStringLiteral("Game"), QStringLiteral("2.0"));
    }

    void cleanup() {
        settings.reset();
        store.reset();
        home.reset();
    }

    void construction_gives_an_empty_window_ready_for_input() {
        auto window = make_window();
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvin \u2014 Version 1.0.0"));
        QCOMPARE(window->minimumSize(), QSize(900, 600));
        QCOMPARE(window->proxy_model->rowCount(), 0);
        QCOMPARE(window->report_model()->columnCount(), 12);
        QCOMPARE(window->proxy_model->headerData(9, Qt::Horizontal).toString(),
                 QStringLiteral("Program and Version"));
        for (QLabel *value : std::as_const(window->statistics_bar->values))
            QCOMPARE(value->text(), QStringLiteral("0"));
        QVERIFY(window->priority_filter_buttons.value(QString())->isChecked());
        QCOMPARE(window->ver_combo->count(), 3);
        QCOMPARE(window->ver_combo->itemText(0), QStringLiteral("Not assigned"));
        QCOMPARE(window->ver_combo->itemText(2), QStringLiteral("Game - 2.0"));
        for (QWidget *control : std::initializer_list<QWidget *>{
                 window->save_btn, window->edit_report_btn, window->delete_report_btn,
                 window->bulk_delete_btn, window->copy_ticket_button, window->history_btn})
            QVERIFY(!control->isEnabled());
        QVERIFY(!window->history_action->isEnabled());
        QVERIFY(window->selected_id.isEmpty());
        QTRY_VERIFY(window->isMaximized());
    }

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
        if (stored.isValid())
            settings->setValue(QStringLiteral("appearance/font_size"), stored);
        auto window = make_window();
        QCOMPARE(QApplication::font().pointSize(), points);
        QCOMPARE(QApplication::font().family(), QFont(QStringLiteral("Segoe UI")).family());
    }

    void closing_the_window_ends_the_event_loop_with_status_zero() {
        auto window = make_window();
        QTimer::singleShot(50, window.get(), &QWidget::close);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!store->conn);
        QCOMPARE(settings->value(QStringLiteral("window/splitter_layout_version")).toInt(), 3);
    }

    void new_report_appears_in_table_and_statistics() {
        add(make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("High")));
        auto window = make_window();
        QCOMPARE(window->proxy_model->rowCount(), 1);
        add(make_report(QStringLiteral("BUG-UI-000002"), QStringLiteral("Low"), QStringLiteral("Resolved")));
        window->refresh_table(QStringLiteral("BUG-UI-000002"));

        QCOMPARE(window->proxy_model->rowCount(), 2);
        const int row = row_of(*window, QStringLiteral("BUG-UI-000002"));
        QCOMPARE(window->proxy_model->index(row, 4).data().toString(), QStringLiteral("Low"));
        QCOMPARE(window->proxy_model->index(row, 4).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignCenter));
        QVERIFY(!(window->proxy_model->index(row, 4).flags() & Qt::ItemIsEditable));
        QCOMPARE(window->proxy_model->index(row, 4).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(QStringLiteral("#d8eadc")));
        QCOMPARE(window->statistics_bar->values.value(QStringLiteral("total"))->text(), QStringLiteral("2"));
        QCOMPARE(window->statistics_bar->values.value(QStringLiteral("resolved"))->text(),
                 QStringLiteral("1"));
        QCOMPARE(window->statistics_bar->values.value(QStringLiteral("urgent"))->text(), QStringLiteral("1"));
        QCOMPARE(window->selected_id, QStringLiteral("BUG-UI-000002"));
        QCOMPARE(window->selected_report_ids(), QStringList{QStringLiteral("BUG-UI-000002")});
        for (int column : {1, 2, 11})
            QVERIFY(window->table_view->isColumnHidden(column));
    }

    void rebuild_keeps_layout_and_connects_selection_once() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        add(make_report(QStringLiteral("BUG-UI-000002")));
        auto window = make_window();
        window->table_view->sortByColumn(0, Qt::DescendingOrder);
        window->table_view->setColumnHidden(0, true);
        window->table_view->setColumnHidden(1, false);
        for (int i = 0; i < 5; ++i)
            window->refresh_table();

        QCOMPARE(window->proxy_model->index(0, 0).data().toString(), QStringLiteral("BUG-UI-000002"));
        QCOMPARE(window->table_view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(!window->table_view->isColumnHidden(0));
        QVERIFY(window->table_view->isColumnHidden(1));
        // Exactly one connection: the first disconnect finds it, a second finds none.
        QItemSelectionModel *selection = window->table_view->selectionModel();
        QVERIFY(disconnect(selection, &QItemSelectionModel::selectionChanged, window.get(),
                           &MainWindow::on_select));
        QVERIFY(!disconnect(selection, &QItemSelectionModel::selectionChanged, window.get(),
                            &MainWindow::on_select));
    }

    void selecting_fills_the_detail_panel() {
        BugReport report =
            make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("High"),
                        QStringLiteral("In progress"), QStringLiteral("<b>not bold</b>\nline two"));
        report.version = QStringLiteral("Game - 1.0");
        report.solution = QStringLiteral("Restart");
        add(report);
        add(make_report(QStringLiteral("BUG-UI-000002")));
        exec_sql("UPDATE bugs SET time = '' WHERE id = ?", {QStringLiteral("BUG-UI-000002")});
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));

        QCOMPARE(window->selected_id, QStringLiteral("BUG-UI-000001"));
        QCOMPARE(window->info_id->text(), QStringLiteral("BUG-UI-000001"));
        QCOMPARE(window->info_created->text(), QStringLiteral("2025-01-31 14:05"));
        QCOMPARE(window->info_type->text(), QStringLiteral("UI"));
        QCOMPARE(window->info_system->text(), QStringLiteral("Windows 11"));
        QCOMPARE(window->info_priority->text(), QStringLiteral("High"));
        QCOMPARE(window->info_where->toPlainText(), QStringLiteral("Main menu"));
        QCOMPARE(window->info_description->toPlainText(), QStringLiteral("<b>not bold</b>\nline two"));
        QCOMPARE(window->status_combo->currentText(), QStringLiteral("In progress"));
        QCOMPARE(window->sol_edit->toPlainText(), QStringLiteral("Restart"));
        QCOMPARE(window->ver_combo->currentText(), QStringLiteral("Game - 1.0"));
        QCOMPARE(window->ticket_id_view->text(), store->get_bug(QStringLiteral("BUG-UI-000001"))->ticket_id);
        for (QWidget *control : std::initializer_list<QWidget *>{
                 window->edit_report_btn, window->delete_report_btn, window->bulk_delete_btn,
                 window->copy_ticket_button, window->history_btn})
            QVERIFY(control->isEnabled());
        QVERIFY(window->history_action->isEnabled());
        QVERIFY(!window->save_btn->isEnabled());

        window->copy_ticket_id();
        QCOMPARE(QApplication::clipboard()->text(), window->ticket_id_view->text());

        select(*window, QStringLiteral("BUG-UI-000002"));
        QCOMPARE(window->info_created->text(), QStringLiteral("2025-01-31"));
        QCOMPARE(window->ver_combo->currentText(), QStringLiteral("Not assigned"));

        window->clear_details();
        QVERIFY(window->selected_id.isEmpty());
        QVERIFY(window->ticket_id_view->text().isEmpty());
        QVERIFY(!window->copy_ticket_button->isEnabled());
        QVERIFY(!window->history_action->isEnabled());
    }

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
        QVERIFY(!window->save_btn->isEnabled());

        if (field == 0)
            window->status_combo->setCurrentText(QStringLiteral("Closed"));
        else if (field == 1)
            window->sol_edit->setPlainText(QStringLiteral("Fixed "));
        else
            window->ver_combo->setCurrentIndex(2);
        QVERIFY(window->save_btn->isEnabled());

        if (field == 0)
            window->status_combo->setCurrentText(QStringLiteral("Open"));
        else if (field == 1)
            window->sol_edit->setPlainText(QStringLiteral("Fixed"));
        else
            window->ver_combo->setCurrentIndex(0);
        QVERIFY(!window->save_btn->isEnabled());
    }

    void save_stores_the_change_with_history_and_reselects() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        window->status_combo->setCurrentText(QStringLiteral("Resolved"));
        window->sol_edit->setPlainText(QStringLiteral("Patched "));
        window->ver_combo->setCurrentIndex(1);

        QString text, title;
        test_support::answer_next_message_box(QMessageBox::Ok, &text, &title);
        window->save_btn->click();
        QCOMPARE(title, QStringLiteral("Changes Saved"));
        QCOMPARE(text, QStringLiteral("Bug report updated."));

        const BugReport stored = *store->get_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(stored.status, QStringLiteral("Resolved"));
        QCOMPARE(stored.solution, QStringLiteral("Patched "));
        QCOMPARE(stored.version, QStringLiteral("Game - 1.0"));
        QStringList fields;
        for (const HistoryEntry &entry : store->get_history(QStringLiteral("BUG-UI-000001"))) {
            if (entry.action == HistoryAction::edited)
                fields.append(entry.field);
        }
        fields.sort();
        QCOMPARE(fields, (QStringList{QStringLiteral("solution"), QStringLiteral("status"),
                                      QStringLiteral("version")}));
        QCOMPARE(window->selected_report_ids(), QStringList{QStringLiteral("BUG-UI-000001")});
        QCOMPARE(window->statistics_bar->values.value(QStringLiteral("resolved"))->text(),
                 QStringLiteral("1"));
        QVERIFY(!window->save_btn->isEnabled());
    }

    void save_failure_is_shown_as_plain_text() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        exec_sql("DELETE FROM bugs WHERE id = ?", {QStringLiteral("BUG-UI-000001")});
        window->status_combo->setCurrentText(QStringLiteral("Closed"));

        QString title, text;
        Qt::TextFormat format = Qt::AutoText;
        test_support::answer_next_modal([&](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            box->button(QMessageBox::Ok)->click();
        });
        window->save_to_db();
        QCOMPARE(title, QStringLiteral("Save Failed"));
        QCOMPARE(text, QStringLiteral("The selected bug no longer exists."));
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(window->save_btn->isEnabled());
    }

    void stored_values_the_lists_lack_are_shown_and_kept() {
        BugReport odd =
            make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("Normal"), QStringLiteral("Open"));
        odd.solution = QStringLiteral("line one\r\nline\u00a0two");
        add(odd);
        add(make_report(QStringLiteral("BUG-UI-000002")));
        exec_sql(
            "UPDATE bugs SET status = ?, version = ? WHERE id = ?",
            {QStringLiteral("resolved "), QStringLiteral("Retired - 0.9"), QStringLiteral("BUG-UI-000001")});
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));

        QCOMPARE(window->status_combo->currentText(), QStringLiteral("resolved "));
        QCOMPARE(window->status_combo->count(), 5);
        QCOMPARE(window->ver_combo->currentText(), QStringLiteral("Retired - 0.9"));
        QVERIFY(!window->save_btn->isEnabled());

        // Another field changes; the unusual values and the untouched solution stay as stored.
        window->status_combo->setCurrentText(QStringLiteral("resolved "));
        window->ver_combo->setCurrentIndex(1);
        QVERIFY(window->save_btn->isEnabled());
        test_support::answer_next_message_box(QMessageBox::Ok);
        window->save_to_db();
        BugReport stored = *store->get_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(stored.status, QStringLiteral("resolved "));
        QCOMPARE(stored.solution, odd.solution);
        QCOMPARE(stored.version, QStringLiteral("Game - 1.0"));

        // Saved again with the retired version back: reselected, the extra entries come back once.
        exec_sql("UPDATE bugs SET version = ? WHERE id = ?",
                 {QStringLiteral("Retired - 0.9"), QStringLiteral("BUG-UI-000001")});
        window->refresh_table();
        window->table_view->clearSelection();
        select(*window, QStringLiteral("BUG-UI-000001"));
        QCOMPARE(window->ver_combo->count(), 4);
        window->sol_edit->setPlainText(QStringLiteral("new"));
        test_support::answer_next_message_box(QMessageBox::Ok);
        window->save_to_db();
        stored = *store->get_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(stored.status, QStringLiteral("resolved "));
        QCOMPARE(stored.version, QStringLiteral("Retired - 0.9"));
        QCOMPARE(stored.solution, QStringLiteral("new"));

        // The next report drops the extra entries.
        select(*window, QStringLiteral("BUG-UI-000002"));
        QCOMPARE(window->status_combo->count(), 4);
        QCOMPARE(window->ver_combo->count(), 3);
        QCOMPARE(window->status_combo->currentText(), QStringLiteral("Open"));
    }

    void version_leaving_the_catalogue_stays_shown() {
        BugReport report = make_report(QStringLiteral("BUG-UI-000001"));
        report.version = QStringLiteral("Game - 2.0");
        add(report);
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000001"));
        QCOMPARE(window->ver_combo->currentText(), QStringLiteral("Game - 2.0"));

        const QList<VersionEntry> versions = store->get_all_versions();
        QVERIFY(store->delete_version(versions.last().id));
        window->refresh_version_combo();
        QCOMPARE(window->ver_combo->currentText(), QStringLiteral("Game - 2.0"));
        QVERIFY(!window->save_btn->isEnabled());
    }

    void store_error_during_a_rebuild_leaves_the_table() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        add(make_report(QStringLiteral("BUG-UI-000002")));
        auto window = make_window();
        select(*window, QStringLiteral("BUG-UI-000002"));
        store->close(); // every read now fails
        QVERIFY_THROWS_EXCEPTION(std::exception, window->refresh_table());
        QCOMPARE(window->proxy_model->rowCount(), 2);
        QCOMPARE(window->selected_id, QStringLiteral("BUG-UI-000002"));
        QCOMPARE(window->table_view->selectionModel()->selectedRows().size(), 1);
    }

    void search_and_priority_filter_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QStringList>("visible");
        const QString a = QStringLiteral("BUG-UI-000001"), b = QStringLiteral("BUG-SYS-000002"),
                      c = QStringLiteral("BUG-UI-000003"), d = QStringLiteral("BUG-UI-000004");
        QTest::newRow("nothing") << ""
                                 << "" << QStringList{b, a, c, d};
        QTest::newRow("id in other case") << "bug-ui"
                                          << "" << QStringList{a, c, d};
        QTest::newRow("hidden date column") << "2024-"
                                            << "" << QStringList{d};
        QTest::newRow("leading blank") << " menu"
                                       << "" << QStringList{a, b, c, d};
        QTest::newRow("leading blank no match") << " ui"
                                                << "" << QStringList{};
        QTest::newRow("high, trimmed and folded") << ""
                                                  << "High" << QStringList{a, b};
        QTest::newRow("urgent only under all") << ""
                                               << "Critical" << QStringList{};
        QTest::newRow("both filters") << "sys"
                                      << "High" << QStringList{b};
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
        QTest::keyClicks(window->search_bar, search);
        window->set_priority_filter(priority);
        visible.sort();
        QCOMPARE(visible_ids(*window), visible);
    }

    void ticket_search_and_priority_buttons() {
        add(make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("Low")));
        add(make_report(QStringLiteral("BUG-UI-000002"), QStringLiteral("Critical")));
        auto window = make_window();
        const QString ticket = store->get_bug(QStringLiteral("BUG-UI-000002"))->ticket_id;
        window->search_bar->setText(ticket.mid(2, 6).toLower());
        QCOMPARE(visible_ids(*window), QStringList{QStringLiteral("BUG-UI-000002")});
        window->search_bar->clear();

        window->priority_filter_buttons.value(QStringLiteral("Low"))->click();
        QCOMPARE(visible_ids(*window), QStringList{QStringLiteral("BUG-UI-000001")});
        window->priority_filter_buttons.value(QStringLiteral("Low"))->click();
        QVERIFY(window->priority_filter_buttons.value(QStringLiteral("Low"))->isChecked());
        QCOMPARE(visible_ids(*window), QStringList{QStringLiteral("BUG-UI-000001")});
        // Filters survive a rebuild.
        window->refresh_table();
        QCOMPARE(visible_ids(*window), QStringList{QStringLiteral("BUG-UI-000001")});
        window->priority_filter_buttons.value(QString())->click();
        QCOMPARE(window->proxy_model->rowCount(), 2);
    }

    void select_bug_matches_exact_ids_only() {
        add(make_report(QStringLiteral("BUG-UI-000001")));
        auto window = make_window();
        for (const QString &id : {QStringLiteral("bug-ui-000001"), QStringLiteral(" BUG-UI-000001"),
                                  QStringLiteral("BUG-UI-000009")}) {
            window->select_bug(id);
            QVERIFY(window->selected_report_ids().isEmpty());
        }
        window->select_bug(QStringLiteral("BUG-UI-000001"));
        QCOMPARE(window->selected_id, QStringLiteral("BUG-UI-000001"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
