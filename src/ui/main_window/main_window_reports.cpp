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
    const int place = table_panel_->current_row();
    const QScopedValueRollback<bool> changing(table_changing_, true);
    feed_->show_everything_again();
    apply_priority_colors();
    if (!wanted_id.isEmpty())
        select_bug(wanted_id);
    follow_table_selection();
    keep_table_place(place);
}

bool MainWindow::refresh_changes(const QString &select_id) {
    const QString wanted_id = select_id.isEmpty() ? selected_id() : select_id;
    const int place = table_panel_->current_row();
    // Rows removed from a selection would each show the next selected report, one that
    // may be going too; the panel follows the selection once the table is done.
    const QScopedValueRollback<bool> changing(table_changing_, true);
    const bool in_place = feed_->show_what_changed();
    if (in_place) {
        // As after reading every report: the wanted report alone is selected.
        table_panel_->clear_selection();
    } else {
        apply_priority_colors();
    }
    if (!wanted_id.isEmpty())
        select_bug(wanted_id);
    follow_table_selection();
    keep_table_place(place);
    return in_place;
}

void MainWindow::keep_table_place(int place) {
    // A report gone from the table (deleted, or no longer matching the search) leaves no
    // row selected; a keyboard user in the table goes on from the row that took its place.
    if (table_panel_->current_id().isEmpty() && table_panel_->table_focused())
        table_panel_->set_current_row(place);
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
    // Everything is read before the panel changes, so that a failed read leaves no part
    // of another report in it (its files under this report's fields).
    std::optional<BugReport> report;
    QList<AttachmentEntry> attachments;
    try {
        report = data_manager_->get_bug(id);
        attachments = data_manager_->get_attachments(id);
    } catch (...) {
        // The panel keeps the report it showed, and the table goes back to it: the
        // panel's commands must act on the report the table highlights.
        table_panel_->after_input([this] { return_table_to_panel(); });
        throw;
    }
    detail_panel_->show_report(id, report.value_or(BugReport()));
    history_action_->setEnabled(true);
    history_btn_->setEnabled(true);
    attachments_panel_->show_attachments(attachments);
}

void MainWindow::return_table_to_panel() {
    const QScopedValueRollback<bool> changing(table_changing_, true);
    if (selected_id().isEmpty() || !table_panel_->select_report_alone(selected_id())) {
        // The shown report has no row to highlight: the panel lets it go.
        table_panel_->clear_selection();
        clear_details();
    }
}

void MainWindow::refresh_attachments() {
    if (selected_id().isEmpty()) {
        attachments_panel_->clear();
        return;
    }
    attachments_panel_->show_attachments(data_manager_->get_attachments(selected_id()));
}

void MainWindow::clear_details() {
    // Clearing disables the panel's buttons and History. A focused one would hand the
    // focus on along the chain to the window's first control, the search field, with its
    // text selected for replacing; the table takes it instead.
    if (QWidget *focused = focusWidget();
        focused && (detail_panel_->isAncestorOf(focused) || focused == history_btn_))
        table_panel_->focus_table();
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
