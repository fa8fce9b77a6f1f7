// The Settings menu's dialogs. The appearance and colour dialogs store their keys and
// then have the window restyle itself at once; the backup settings are read at the next
// start.
#include "ui/main_window/main_window.h"

#include "ui/dialogs/appearance_settings_dialog.h"
#include "ui/dialogs/backup_settings_dialog.h"
#include "ui/dialogs/color_settings_dialog.h"
#include "ui/support/dialog_support.h"
#include "ui/support/slot_guard.h"

#include <QAction>

void MainWindow::connect_settings_commands() {
    connect(appearance_action_, &QAction::triggered, this, guarded([this] { open_appearance_settings(); }));
    connect(color_action_, &QAction::triggered, this, guarded([this] { open_color_settings(); }));
    connect(backup_settings_action_, &QAction::triggered, this, guarded([this] { open_backup_settings(); }));
}

void MainWindow::open_appearance_settings() {
    // Sizes and padding change, so the columns are laid out afresh.
    AppearanceSettingsDialog dialog(
        *settings_, font(), [this] { apply_appearance_settings(true); }, this);
    dialog_support::run_dialog(dialog);
}

void MainWindow::open_color_settings() {
    ColorSettingsDialog dialog(
        *settings_, [this] { apply_appearance_settings(); }, this);
    dialog_support::run_dialog(dialog);
}

void MainWindow::open_backup_settings() {
    BackupSettingsDialog dialog(*settings_, this);
    dialog_support::run_dialog(dialog);
}
