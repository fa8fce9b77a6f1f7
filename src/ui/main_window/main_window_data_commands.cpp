// The window's commands that create and edit reports, manage the program catalogue and
// move data in and out: CSV import (file dialog or a dropped file), CSV export, backups.
#include "ui/main_window/main_window.h"

#include "core/store/data_manager.h"
#include "platform/file_launcher.h"
#include "ui/dialogs/import_assignment_dialog.h"
#include "ui/dialogs/new_bug_dialog.h"
#include "ui/dialogs/version_dialog.h"
#include "ui/panels/detail_panel.h"
#include "ui/panels/report_table_panel.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/support/slot_guard.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Both the import and the export file dialogs use this filter; its second entry still lets any
// file be picked.
const QString kCsvFilter = QStringLiteral("CSV files (*.csv);;All files (*.*)");

} // namespace

// Each menu action and its matching top-bar button run the same command. The detail panel's edit
// request passes no ID, so the report shown in the panel is edited.
void MainWindow::connect_data_commands() {
    connect(new_bug_action_, &QAction::triggered, this, guarded([this] { open_new_bug(); }));
    connect(new_bug_btn_, &QPushButton::clicked, this, guarded([this] { open_new_bug(); }));
    connect(import_action_, &QAction::triggered, this, guarded([this] { choose_csv_import(); }));
    connect(import_btn_, &QPushButton::clicked, this, guarded([this] { choose_csv_import(); }));
    connect(export_action_, &QAction::triggered, this, guarded([this] { export_data(); }));
    connect(export_btn_, &QPushButton::clicked, this, guarded([this] { export_data(); }));
    connect(backup_action_, &QAction::triggered, this, guarded([this] { create_manual_backup(); }));
    connect(backup_folder_action_, &QAction::triggered, this, guarded([this] { open_backups_folder(); }));
    connect(manage_ver_action_, &QAction::triggered, this, guarded([this] { open_version_manager(); }));
    connect(detail_panel_, &DetailPanel::edit_requested, this, guarded([this] { edit_selected_report(); }));
}

// The table is refreshed only after an accepted dialog, and the new report's ID is passed so it
// ends up selected.
void MainWindow::open_new_bug() {
    NewBugDialog dialog(*data_manager_, this);
    if (dialog_support::run_dialog(dialog) == QDialog::Accepted)
        refresh_changes(dialog.created_id());
}

void MainWindow::edit_selected_report(const QString &item_id) {
    // An empty item_id falls back to the panel's report. If both are empty, or the store no longer
    // has that report, the user is told to select one and no dialog opens.
    const QString report_id = item_id.isEmpty() ? selected_id() : item_id;
    const std::optional<BugReport> report =
        report_id.isEmpty() ? std::nullopt : data_manager_->get_bug(report_id);
    if (!report) {
        message_boxes::information(this, QStringLiteral("No Bug Selected"),
                                   QStringLiteral("Select a bug report before editing it."));
        return;
    }
    // The dialog receives the stored report so it opens filled in; after an accepted edit the same
    // report stays selected.
    NewBugDialog dialog(*data_manager_, this, report);
    if (dialog_support::run_dialog(dialog) == QDialog::Accepted)
        refresh_changes(report_id);
}

void MainWindow::open_version_manager() {
    {
        // The inner block destroys the dialog before the combo is refilled. The dialog's result is
        // not checked, so the combo is refilled whether it was accepted or not.
        VersionDialog dialog(*data_manager_, this);
        dialog_support::run_dialog(dialog);
    }
    // Added, changed and deleted versions show in the detail panel at once.
    refresh_version_combo();
}

void MainWindow::choose_csv_import() {
    const QString path =
        dialog_support::get_open_file_name(this, QStringLiteral("Import CSV"), QString(), kCsvFilter);
    // An empty path ends the command without importing anything.
    if (!path.isEmpty())
        import_csv(path);
}

void MainWindow::import_csv(const QString &filepath) {
    QString version;
    QString policy;
    {
        // The dialog is scoped so it is gone before the import runs; its version and duplicate
        // policy are copied out first. Cancelling leaves the store untouched.
        ImportAssignmentDialog dialog(*data_manager_, QFileInfo(filepath).fileName(), this);
        if (dialog_support::run_dialog(dialog) != QDialog::Accepted)
            return;
        version = dialog.selected_version();
        policy = dialog.duplicate_policy();
    }
    const OperationResult result = data_manager_->import_csv_to_db(filepath, version, policy);
    // On failure only the store's message is shown, and the table is not refreshed.
    if (!result.success) {
        message_boxes::critical(this, QStringLiteral("Import Failed"), result.message);
        return;
    }
    // The imported reports show before the summary opens, in columns fitted to them: rows
    // added in place do not make the table fit its columns again, as reading every report
    // again does.
    if (refresh_changes())
        table_panel_->fit_columns_to_contents();
    QFont box_font = font();
    // The summary font is two points larger than the window's, clamped to 12 through 20. For
    // example, 9 becomes 12, 14 becomes 16 and 19 becomes 20; a font sized in pixels reports -1
    // and gets 12.
    box_font.setPointSize(std::clamp(box_font.pointSize() + 2, 12, 20));
    message_boxes::BoxOptions options;
    options.font = box_font;
    options.centred_on_screen = true;
    message_boxes::information(this, QStringLiteral("Import Complete"), result.message, options);
}

void MainWindow::export_data() {
    const QString path = dialog_support::get_save_file_name(this, QStringLiteral("Export to CSV"),
                                                            QStringLiteral("quorvin_export.csv"), kCsvFilter);
    // An empty path ends the command with no message.
    if (path.isEmpty())
        return;
    // Replacing the open database with a CSV file would destroy every report.
    if (data_manager_->is_live_database_file(path)) {
        message_boxes::critical(this, QStringLiteral("Export Failed"),
                                QStringLiteral("The data could not be exported:\n") +
                                    QStringLiteral("The chosen file is the tracker's own database. "
                                                   "Choose another file name."));
        return;
    }
    const OperationResult result = data_manager_->export_to_csv(path);
    if (result.success) {
        // On success the chosen path is shown rather than the store's message, which is shown only
        // on failure.
        message_boxes::information(this, QStringLiteral("Export Complete"),
                                   QStringLiteral("Your data was exported to:\n") + path);
    } else {
        message_boxes::critical(this, QStringLiteral("Export Failed"),
                                QStringLiteral("The data could not be exported:\n") + result.message);
    }
}

void MainWindow::create_manual_backup() {
    const OperationResult result = data_manager_->create_backup(false);
    // The message of a successful backup is shown after "Backup saved to:".
    if (result.success) {
        message_boxes::information(this, QStringLiteral("Backup Created"),
                                   QStringLiteral("Backup saved to:\n") + result.message);
    } else {
        message_boxes::critical(this, QStringLiteral("Backup Failed"), result.message);
    }
}

void MainWindow::open_backups_folder() {
    const QString folder = data_manager_->backups_root;
    // mkpath also returns true when the folder already exists, so made is false only when it could
    // not be created.
    const bool made = QDir().mkpath(folder);
    // Without a file manager, or without the folder, the menu entry would do nothing at all.
    if (made && platform::file_launcher().open_file_url(QUrl::fromLocalFile(folder)))
        return;
    // The warning names the step that failed, creating the folder or opening it, and shows the
    // path with the platform's separators.
    message_boxes::warning(this, QStringLiteral("Backups Folder Not Opened"),
                           (made ? QStringLiteral("The backups folder could not be opened:\n")
                                 : QStringLiteral("The backups folder could not be created:\n")) +
                               QDir::toNativeSeparators(folder));
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
    // Any drag carrying URLs is accepted here. The CSV check waits for the drop, so a wrong file
    // gets a warning instead of a refused cursor.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts. A URL that is not a local file gives an empty path, which fails
    // the check below; the lower-casing lets "BUGS.CSV" pass.
    const QString path = urls.isEmpty() ? QString() : urls.first().toLocalFile();
    if (!path.toLower().endsWith(QLatin1String(".csv"))) {
        message_boxes::warning(this, QStringLiteral("Unsupported File"),
                               QStringLiteral("Drop a valid CSV file to import bug reports."));
        return;
    }
    // Accepted now and imported on the next turn of the loop, so the drag source is not
    // held while the import's dialogs run.
    event->acceptProposedAction();
    // The path is captured by value because the drop event does not outlive this handler.
    QTimer::singleShot(0, this, guarded([this, path] { import_csv(path); }));
}
