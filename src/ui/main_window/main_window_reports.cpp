// The report table and the detail panel: the store's reports handed to the panels.
#include "ui/main_window/main_window.h"

#include "core/store/data_manager.h"
#include "ui/panels/attachments_panel.h"
#include "ui/panels/detail_panel.h"
#include "ui/panels/report_table_panel.h"
#include "ui/table/table_feed.h"

#include <QAction>
#include <QPushButton>
#include <QScopedValueRollback>

void MainWindow::refresh_table(const QString &select_id) {
    const QString wanted_id = select_id.isEmpty() ? selected_id() : select_id;
    const QScopedValueRollback<bool> changing(table_changing_, true);
    feed_->show_everything_again();
    apply_priority_colors();
    if (!wanted_id.isEmpty())
        select_bug(wanted_id);
    follow_table_selection();
}

void MainWindow::refresh_changes(const QString &select_id) {
    const QString wanted_id = select_id.isEmpty() ? selected_id() : select_id;
    // Rows removed from a selection would each show the next selected report, one that
    // may be going too; the panel follows the selection once the table is done.
    const QScopedValueRollback<bool> changing(table_changing_, true);
    if (feed_->show_what_changed()) {
        // As after reading every report: the wanted report alone is selected.
        table_panel_->clear_selection();
    } else {
        apply_priority_colors();
    }
    if (!wanted_id.isEmpty())
        select_bug(wanted_id);
    follow_table_selection();
}

void MainWindow::select_bug(const QString &item_id) {
    table_panel_->select_report(item_id);
}

void MainWindow::filter_table(const QString &text) {
    table_panel_->set_search_text(text);
}

void MainWindow::set_priority_filter(const QString &priority) {
    table_panel_->set_priority_filter(priority);
}

QStringList MainWindow::selected_report_ids() const {
    return table_panel_->selected_ids();
}

void MainWindow::on_select() {
    if (table_changing_)
        return;
    const QString id = table_panel_->current_id();
    // An emptied selection keeps the shown report.
    if (!id.isEmpty())
        show_details(id);
}

void MainWindow::follow_table_selection() {
    const QString id = table_panel_->current_id();
    if (id.isEmpty())
        clear_details();
    else
        show_details(id);
}

void MainWindow::show_details(const QString &id) {
    detail_panel_->show_report(id, data_manager_->get_bug(id).value_or(BugReport()));
    history_action_->setEnabled(true);
    history_btn_->setEnabled(true);
    refresh_attachments();
}

void MainWindow::refresh_attachments() {
    if (selected_id().isEmpty()) {
        attachments_panel_->clear();
        return;
    }
    attachments_panel_->show_attachments(data_manager_->get_attachments(selected_id()));
}

void MainWindow::clear_details() {
    detail_panel_->clear();
    history_action_->setEnabled(false);
    history_btn_->setEnabled(false);
}

MainWindow::DetailValues MainWindow::current_detail_values() const {
    return detail_panel_->current_values();
}

void MainWindow::update_save_button_state() {
    detail_panel_->update_save_button_state();
}

void MainWindow::refresh_version_combo() {
    // Read first: a store error leaves the list and the shown version as they were.
    detail_panel_->set_versions(data_manager_->get_all_versions());
}
