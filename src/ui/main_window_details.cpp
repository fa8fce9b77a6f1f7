// The detail panel: fill from the selection, track and save the editable values.
#include "ui/main_window.h"

#include "core/data_manager.h"
#include "core/text_rules.h"
#include "ui/message_boxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>

namespace {

// Marks combo entries that only show a stored value the list itself lacks.
constexpr int kExtraEntryRole = Qt::UserRole + 1;
// Must equal the number of fixed status entries added in build_info_page; every entry at index 4
// or later is an extra one.
constexpr int kStatusEntries = 4;

// Joins date and time with one space and skips an empty part: a date with no time gives the date
// alone, and two empty parts give an empty string.
QString created_text(const BugReport &report) {
    QStringList parts;
    for (const QString &part : {report.date, report.time}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Status extras are always appended after the four fixed entries, so trimming the count is enough.
// Version extras are found by their role flag, and the loop runs backwards so a removal never
// shifts an index still to be visited.
void MainWindow::drop_extra_detail_entries() {
    while (status_combo->count() > kStatusEntries)
        status_combo->removeItem(status_combo->count() - 1);
    for (int i = ver_combo->count() - 1; i >= 0; --i) {
        if (ver_combo->itemData(i, kExtraEntryRole).toBool())
            ver_combo->removeItem(i);
    }
}

// Matches on item data, not on the label. An empty version with no match falls back to "Not
// assigned" at index 0. An unknown version is appended, flagged as extra and selected, so it
// survives a save.
void MainWindow::show_version(const QString &version) {
    if (const int index = ver_combo->findData(version); index >= 0) {
        ver_combo->setCurrentIndex(index);
    } else if (version.isEmpty()) {
        ver_combo->setCurrentIndex(0);
    } else {
        ver_combo->addItem(version, version);
        ver_combo->setItemData(ver_combo->count() - 1, true, kExtraEntryRole);
        ver_combo->setCurrentIndex(ver_combo->count() - 1);
    }
}

// Only the first selected row fills the panel; with several rows selected, only bulk delete acts
// on all of them.
void MainWindow::on_select() {
    const QModelIndexList rows = table_view->selectionModel()->selectedRows();
    bulk_delete_btn->setEnabled(!rows.isEmpty());
    if (rows.isEmpty())
        return;

    // Clearing the snapshot first means the change signals fired while the widgets are filled
    // cannot enable Save, because update_save_button_state needs a snapshot.
    _saved_detail_values.reset();
    const QAbstractItemModel *model = table_view->model();
    // Column 0 of the view's model holds the report id used for all store lookups.
    selected_id = model->data(model->index(rows.first().row(), 0)).toString();

    // When no report is found, a default BugReport is used, so every field is blanked instead of
    // keeping the last report's text.
    const BugReport report = data_manager->get_bug(selected_id).value_or(BugReport());
    // Extras left by the previous report are removed before the new values are matched against the
    // lists.
    drop_extra_detail_entries();

    info_id->setText(report.id);
    info_created->setText(created_text(report));
    info_type->setText(report.type);
    info_system->setText(report.system);
    info_priority->setText(report.priority);
    info_where->setPlainText(report.location);
    info_description->setPlainText(report.description);
    ticket_id_view->setText(report.ticket_id);
    copy_ticket_button->setEnabled(!ticket_id_view->text().isEmpty());
    edit_report_btn->setEnabled(true);
    delete_report_btn->setEnabled(true);

    // A status other than the four entries, or a version the catalogue lacks, is
    // shown as it is stored, so saving another field keeps it.
    if (report.status.isEmpty()) {
        status_combo->setCurrentIndex(0);
    } else if (const int index = status_combo->findText(report.status); index >= 0) {
        status_combo->setCurrentIndex(index);
    } else {
        status_combo->addItem(report.status);
        status_combo->setCurrentIndex(status_combo->count() - 1);
    }

    stored_solution_ = report.solution.isNull() ? QString(QLatin1String("")) : report.solution;
    sol_edit->setPlainText(stored_solution_);

    show_version(report.version.isNull() ? QString(QLatin1String("")) : report.version);

    history_action->setEnabled(true);
    history_btn->setEnabled(true);
    refresh_attachments();
    // The snapshot is taken only after every widget holds the stored values, so it becomes the
    // baseline that Save compares against.
    _saved_detail_values = current_detail_values();
    update_save_button_state();
}

void MainWindow::refresh_attachments() {
    attachments_list->clear();
    if (selected_id.isEmpty())
        return;
    for (const AttachmentEntry &entry : data_manager->get_attachments(selected_id)) {
        auto *item = new QListWidgetItem(entry.original_name + QStringLiteral("\nAdded ") + entry.added_at);
        item->setData(Qt::UserRole, entry.id);
        item->setData(Qt::UserRole + 1, entry.stored_path);
        attachments_list->addItem(item);
    }
}

// update_save_button_state runs last; since selected_id is now empty, Save is disabled.
void MainWindow::clear_details() {
    _saved_detail_values.reset();
    selected_id.clear();
    stored_solution_.clear();
    for (QLineEdit *field : {info_id, info_created, info_type, info_system, info_priority})
        field->clear();
    info_where->clear();
    info_description->clear();
    drop_extra_detail_entries();
    status_combo->setCurrentIndex(0);
    sol_edit->clear();
    ver_combo->setCurrentIndex(0);
    attachments_list->clear();
    ticket_id_view->clear();
    for (QPushButton *button : {copy_ticket_button, edit_report_btn, delete_report_btn, bulk_delete_btn})
        button->setEnabled(false);
    history_action->setEnabled(false);
    history_btn->setEnabled(false);
    update_save_button_state();
}

// The version comes from the item data, not the label, so "Not assigned" gives an empty string
// rather than its label text.
MainWindow::DetailValues MainWindow::current_detail_values() const {
    const QString version = ver_combo->currentData().toString();
    return {status_combo->currentText(), sol_edit->toPlainText(),
            version.isEmpty() ? QString(QLatin1String("")) : version};
}

// For example, changing the status from Open to Resolved enables Save, and changing it back to
// Open disables it again.
void MainWindow::update_save_button_state() {
    save_btn->setEnabled(!selected_id.isEmpty() && _saved_detail_values &&
                         current_detail_values() != *_saved_detail_values);
}

void MainWindow::save_to_db() {
    if (selected_id.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("No Bug Selected"),
                               QStringLiteral("Select a bug report before saving changes."));
        return;
    }
    const DetailValues values = current_detail_values();
    // The text widget turns CR LF into LF and no-break spaces into blanks: a solution
    // the user did not touch goes back exactly as it was stored.
    const QString solution = _saved_detail_values && values.solution == _saved_detail_values->solution
                                 ? stored_solution_
                                 : values.solution;
    // The status and version are sent as shown, while the solution goes through the substitution
    // above.
    const OperationResult result =
        data_manager->update_item(selected_id, values.status, solution, values.version);
    // On failure the table is not reloaded and the edits stay in the widgets, so the user can try
    // again.
    if (!result.success) {
        message_boxes::critical(this, QStringLiteral("Save Failed"), result.message);
        return;
    }
    refresh_table(selected_id);
    message_boxes::information(this, QStringLiteral("Changes Saved"), result.message);
}

void MainWindow::copy_ticket_id() {
    const QString ticket = text_rules::trimmed(ticket_id_view->text());
    if (!ticket.isEmpty())
        QApplication::clipboard()->setText(ticket);
}

// The rebuild keeps the current selection by its data; a label of "program - version" doubles as
// the data, so a stored version matches only when it has exactly that form.
void MainWindow::refresh_version_combo() {
    const QString remembered = ver_combo->currentData().toString();
    // One state check at the end instead of one per intermediate change.
    const QSignalBlocker blocker(ver_combo);
    ver_combo->clear();
    ver_combo->addItem(QStringLiteral("Not assigned"), QString(QLatin1String("")));
    for (const VersionEntry &entry : data_manager->get_all_versions()) {
        const QString label = entry.program + QStringLiteral(" - ") + entry.version;
        ver_combo->addItem(label, label);
    }
    // A version the catalogue no longer holds stays shown as it was.
    show_version(remembered);
    update_save_button_state();
}
