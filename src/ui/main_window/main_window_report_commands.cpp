// The commands on reports as a whole: the table's context menu, selecting and deleting
// reports, the details, history and information dialogs, and the attached files.
#include "ui/main_window/main_window.h"

#include "core/report_rules.h"
#include "core/store/data_manager.h"
#include "platform/file_launcher.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/help_dialog.h"
#include "ui/dialogs/report_details_dialog.h"
#include "ui/dialogs/report_history_dialog.h"
#include "ui/dialogs/welcome_dialog.h"
#include "ui/panels/attachments_panel.h"
#include "ui/panels/detail_panel.h"
#include "ui/panels/report_table_panel.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/support/slot_guard.h"
#include "ui/theme/settings_store.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>

namespace {

// A wait cursor for the life of a long command.
class WaitCursor {
public:
    // Pushes the wait cursor onto Qt's override stack; the destructor pops it, so the normal
    // cursor comes back on every way out of the scope, a thrown store error included.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Copying is deleted so that each push is matched by exactly one pop.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

// Wires the table, detail and attachment panels and the menu actions to the commands below; the
// clipboard copy alone is connected without guarded(), as it never reaches the store.
void MainWindow::connect_report_commands() {
    connect(table_panel_, &ReportTablePanel::status_selection_requested, this,
            guarded(this, &MainWindow::select_reports_by_status));
    // This request carries no ids, so the empty list makes the command fall back to the table's
    // current selection; the next connection passes the ids it is given.
    connect(table_panel_, &ReportTablePanel::bulk_delete_requested, this,
            guarded([this] { bulk_delete_selected_reports(); }));
    connect(table_panel_, &ReportTablePanel::bulk_delete_ids_requested, this,
            guarded(this, &MainWindow::bulk_delete_selected_reports));
    connect(table_panel_, &ReportTablePanel::delete_requested, this,
            guarded(this, &MainWindow::delete_selected_report));
    // The report is selected first, so that the table highlights it and the panel shows it before
    // the edit command runs on it.
    connect(table_panel_, &ReportTablePanel::edit_requested, this, guarded([this](const QString &id) {
                select_bug(id);
                edit_selected_report(id);
            }));
    connect(table_panel_, &ReportTablePanel::copy_requested, this,
            [](const QString &text) { QApplication::clipboard()->setText(text); });
    connect(table_panel_, &ReportTablePanel::row_double_clicked, this,
            guarded(this, &MainWindow::open_report_details));

    // The empty id makes delete_selected_report fall back to the selected report, the one the
    // panel shows.
    connect(detail_panel_, &DetailPanel::delete_requested, this,
            guarded([this] { delete_selected_report(); }));

    connect(attachments_panel_, &AttachmentsPanel::add_requested, this,
            guarded(this, &MainWindow::add_attachment));
    connect(attachments_panel_, &AttachmentsPanel::open_requested, this,
            guarded(this, &MainWindow::open_selected_attachment));
    connect(attachments_panel_, &AttachmentsPanel::remove_requested, this,
            guarded(this, &MainWindow::remove_selected_attachment));

    connect(history_action_, &QAction::triggered, this, guarded([this] { open_report_history(); }));
    connect(history_btn_, &QPushButton::clicked, this, guarded([this] { open_report_history(); }));
    // Opened from the menu, the welcome is not a first run, so closing it leaves the seen flag as
    // it is.
    connect(welcome_action_, &QAction::triggered, this, guarded([this] { show_welcome(false); }));
    connect(help_action_, &QAction::triggered, this, guarded([this] { show_help(); }));
    connect(about_action_, &QAction::triggered, this, guarded([this] { show_about(); }));
}

// --- Context menu, selecting and deleting ----------------------------------------------------

void MainWindow::show_context_menu(const QPoint &pos) {
    table_panel_->show_context_menu(pos);
}

void MainWindow::select_reports_by_status(const QString &status) {
    // When the panel reports false for the status, the detail panel is cleared rather than left on
    // a report.
    if (!table_panel_->select_rows_with_status(status))
        clear_details();
}

void MainWindow::delete_selected_report(const QString &item_id) {
    // An empty item_id means the current selection; an id whose report is no longer in the store
    // is treated like no selection at all.
    const QString report_id = item_id.isEmpty() ? selected_id() : item_id;
    if (report_id.isEmpty() || !data_manager_->get_bug(report_id)) {
        message_boxes::information(this, QStringLiteral("No Bug Selected"),
                                   QStringLiteral("Select a bug report before deleting it."));
        return;
    }
    if (!message_boxes::question(this, QStringLiteral("Delete Bug Report"),
                                 QStringLiteral("Permanently delete bug report '%1'?"), {report_id}))
        return;
    // True means the report and all its files are gone: the panel is emptied and the table is
    // brought up to date.
    if (data_manager_->delete_item(report_id)) {
        clear_details();
        refresh_changes();
        return;
    }
    // False also comes after the report was deleted, when one of its files stayed.
    if (data_manager_->get_bug(report_id)) {
        message_boxes::warning(this, QStringLiteral("Delete Failed"),
                               QStringLiteral("The bug report could not be deleted."));
        return;
    }
    // The report is gone although false came back, so the views are updated before the warning
    // about the leftover files.
    clear_details();
    refresh_changes();
    message_boxes::warning(this, QStringLiteral("Files Not Removed"),
                           QStringLiteral("The bug report was deleted, but some of its attached files could "
                                          "not be removed from the data folder."));
}

void MainWindow::bulk_delete_selected_reports(const QStringList &item_ids) {
    // With fewer than two ids the single delete takes over: one id is passed on as it is, and an
    // empty list gives value(0) an empty string, which falls back to the selected report.
    const QStringList report_ids = item_ids.isEmpty() ? selected_report_ids() : item_ids;
    if (report_ids.size() < 2) {
        delete_selected_report(report_ids.value(0));
        return;
    }
    // Whether every report was there to delete: then none left afterwards means only
    // some of their files stayed.
    bool all_stored = true;
    // A report missing from the store is noted but does not stop the check; a single report with a
    // status that may not be bulk-deleted ends the command before anything is deleted.
    for (const QString &id : report_ids) {
        const std::optional<BugReport> report = data_manager_->get_bug(id);
        if (!report) {
            all_stored = false;
            continue;
        }
        if (!report_rules::bulk_deletable_status(report->status)) {
            message_boxes::information(
                this, QStringLiteral("Bulk Delete Protected"),
                QStringLiteral("Bulk delete is only available when every selected report is Resolved or "
                               "Closed.\n\nNo reports were deleted."));
            return;
        }
    }
    if (!message_boxes::question(
            this, QStringLiteral("Delete Selected Reports"),
            QStringLiteral("Permanently delete %1 selected bug reports?").arg(report_ids.size())))
        return;

    OperationResult result;
    {
        // The wait cursor covers only the store call, so it is gone again before any message box
        // appears.
        const WaitCursor wait;
        result = data_manager_->bulk_delete_items(report_ids);
    }
    if (result.success) {
        clear_details();
        refresh_changes();
        return;
    }
    // Some reports may be gone although the whole batch was not.
    qsizetype gone = 0;
    // Reports counted as gone include any that were missing before the delete.
    for (const QString &id : report_ids) {
        if (!data_manager_->get_bug(id))
            ++gone;
    }
    // The views are refreshed only when at least one report actually left the store.
    if (gone > 0) {
        clear_details();
        refresh_changes();
    }
    // Example: three ids, all present before and all gone after, means only files stayed behind.
    // If one was already missing, gone may reach three without this batch deleting all of them, so
    // the general failure is reported.
    if (all_stored && gone == report_ids.size())
        message_boxes::warning(this, QStringLiteral("Files Not Removed"), result.message);
    else
        message_boxes::warning(this, QStringLiteral("Bulk Delete Failed"), result.message);
}

// --- Dialogs ---------------------------------------------------------------------------------

void MainWindow::open_report_details(const QModelIndex &index) {
    QString report_id = selected_id();
    // A valid index, as from a double click, wins over the selection; column 0 of its row is read
    // as the report id.
    if (index.isValid())
        report_id = index.sibling(index.row(), 0).data().toString();
    if (report_id.isEmpty())
        return;
    const std::optional<BugReport> report = data_manager_->get_bug(report_id);
    // A report deleted in the meantime opens no dialog.
    if (!report)
        return;
    ReportDetailsDialog dialog(*report, this);
    dialog_support::run_dialog(dialog);
}

void MainWindow::open_report_history() {
    // Only a selected id is needed; no report lookup precedes the history read.
    if (selected_id().isEmpty()) {
        message_boxes::information(this, QStringLiteral("No Bug Selected"),
                                   QStringLiteral("Select a bug report before opening its history."));
        return;
    }
    // Entries outlive their report, so the report itself is not looked up.
    const QList<HistoryEntry> entries = data_manager_->get_history(selected_id());
    ReportHistoryDialog dialog(selected_id(), entries, this);
    dialog_support::run_dialog(dialog);
}

void MainWindow::show_help() {
    HelpDialog dialog(this);
    dialog_support::run_dialog(dialog);
}

void MainWindow::show_about() {
    AboutDialog dialog(this);
    dialog_support::run_dialog(dialog);
}

void MainWindow::show_first_run_welcome() {
    // Once the flag is stored, the first-run welcome is never shown again.
    if (settings_store::read_flag(*settings_, settings_store::WELCOME_SEEN))
        return;
    show_welcome(true);
}

void MainWindow::show_welcome(bool first_run) {
    // The dialog lives in its own scope, so it is destroyed before the settings are written or the
    // version manager opens.
    int result = QDialog::Rejected;
    {
        WelcomeDialog dialog(this);
        result = dialog_support::run_dialog(dialog);
    }
    // Only accepting or choosing to manage versions counts as having seen the welcome; closing it
    // otherwise on a first run leaves the flag unset, so it opens again next start.
    if (result != QDialog::Accepted && result != WelcomeDialog::MANAGE_VERSIONS)
        return;
    if (first_run) {
        settings_->setValue(settings_store::WELCOME_SEEN.key, true);
        // The flag is already set in memory; only a failed write of the settings file is reported,
        // with the file's path.
        if (!settings_store::write_file(*settings_))
            message_boxes::warning(
                this, QStringLiteral("Settings Not Saved"),
                QStringLiteral("The settings file could not be written, so the welcome will "
                               "open again at the next start:\n") +
                    QDir::toNativeSeparators(settings_store::file_path(*settings_)));
    }
    // The version manager opens only after the welcome dialog has closed.
    if (result == WelcomeDialog::MANAGE_VERSIONS)
        open_version_manager();
}

// --- Attached files --------------------------------------------------------------------------

void MainWindow::add_attachment() {
    if (selected_id().isEmpty()) {
        message_boxes::warning(this, QStringLiteral("No Bug Selected"),
                               QStringLiteral("Select a bug report before adding a file."));
        return;
    }
    // The filter offers images and logs first, with all files as a second choice.
    const QString path = dialog_support::get_open_file_name(
        this, QStringLiteral("Add File"), QString(),
        QStringLiteral("Images and logs (*.png *.jpg *.jpeg *.webp *.gif *.txt *.log);;All files (*.*)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    // On failure the attachment list is left unrefreshed and the store's message is shown.
    const OperationResult result = data_manager_->add_attachment(selected_id(), path);
    if (!result.success) {
        message_boxes::critical(this, QStringLiteral("File Could Not Be Added"), result.message);
        return;
    }
    refresh_attachments();
}

void MainWindow::open_selected_attachment() {
    const std::optional<AttachmentEntry> entry = attachments_panel_->current_attachment();
    if (!entry) {
        message_boxes::information(this, QStringLiteral("No File Selected"),
                                   QStringLiteral("Select a file first."));
        return;
    }
    const QString path = data_manager_->resolve_attachment_path(entry->stored_path);
    // A missing file is reported before the data-folder check, so the user learns the file is gone
    // rather than that it lies outside.
    if (!QFileInfo(path).isFile()) {
        message_boxes::warning(this, QStringLiteral("File Not Found"),
                               QStringLiteral("The attached file could not be found:\n") +
                                   QDir::toNativeSeparators(path));
        return;
    }
    // A stored path from an edited or foreign database may point anywhere; only the
    // program's own copies are handed to other programs.
    if (!platform::lies_inside(path, data_manager_->attachments_root)) {
        message_boxes::warning(this, QStringLiteral("File Not Opened"),
                               QStringLiteral("The attached file lies outside the data folder and was not "
                                              "opened:\n") +
                                   QDir::toNativeSeparators(path));
        return;
    }
    // Without a program for the file's kind the desktop opens nothing and says nothing.
    if (!platform::open_file(path))
        message_boxes::warning(this, QStringLiteral("File Not Opened"),
                               QStringLiteral("The attached file '") + entry->original_name +
                                   QStringLiteral("' could not be opened. There may be no program set up "
                                                  "for this kind of file:\n") +
                                   QDir::toNativeSeparators(path));
}

void MainWindow::remove_selected_attachment() {
    // The current entry in the attachments panel, not the table selection, decides which file is
    // removed.
    const std::optional<AttachmentEntry> entry = attachments_panel_->current_attachment();
    if (!entry) {
        message_boxes::information(this, QStringLiteral("No File Selected"),
                                   QStringLiteral("Select a file first."));
        return;
    }
    if (!message_boxes::question(this, QStringLiteral("Remove File"),
                                 QStringLiteral("Remove '%1' from this bug report?"), {entry->original_name}))
        return;
    bool copy_left = false;
    // copy_left is checked before success, so a file whose stored copy stayed gets a warning
    // instead of the error box.
    const OperationResult result = data_manager_->remove_attachment(entry->id, &copy_left);
    // The file left the report; only its stored copy waits to be deleted.
    if (copy_left)
        message_boxes::warning(this, QStringLiteral("File Removed"), result.message);
    else if (!result.success)
        message_boxes::critical(this, QStringLiteral("File Could Not Be Removed"), result.message);
    // The list is reread after every confirmed removal, failed ones too, so that it matches what
    // the store holds.
    refresh_attachments();
}
