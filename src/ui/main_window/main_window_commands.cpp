// The commands the window runs for its buttons, menus and panels. Each is connected
// through guarded() (see connect_panels and the menu and top-bar construction).
#include "ui/main_window/main_window.h"

#include "core/store/data_manager.h"
#include "ui/panels/detail_panel.h"
#include "ui/support/message_boxes.h"
#include "ui/theme/settings_store.h"
#include "ui/theme/theme_colors.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>

void MainWindow::save_to_db() {
    if (selected_id().isEmpty()) {
        message_boxes::warning(this, QStringLiteral("No Bug Selected"),
                               QStringLiteral("Select a bug report before saving changes."));
        return;
    }
    // Only what the user changed in the panel is written: the fields left alone keep what
    // is stored now, also when another program wrote them after the panel was filled.
    const std::optional<BugReport> stored = data_manager_->get_bug(selected_id());
    const DetailValues values =
        stored ? detail_panel_->values_to_save(*stored) : detail_panel_->current_values();
    const OperationResult result =
        data_manager_->update_item(selected_id(), values.status, values.solution, values.version);
    if (!result.success) {
        message_boxes::critical(this, QStringLiteral("Save Failed"), result.message);
        return;
    }
    refresh_changes(selected_id());
    message_boxes::information(this, QStringLiteral("Changes Saved"), result.message);
}

void MainWindow::copy_ticket_id() {
    const QString ticket = detail_panel_->ticket_id();
    if (!ticket.isEmpty())
        QApplication::clipboard()->setText(ticket);
}

void MainWindow::toggle_theme() {
    settings_->setValue(settings_store::THEME.key,
                        is_dark_mode_ ? theme_colors::LIGHT_THEME : theme_colors::DARK_THEME);
    settings_store::write_file(*settings_);
    apply_appearance_settings();
}

void MainWindow::toggle_fullscreen(bool checked) {
    if (checked) {
        was_maximized_before_fullscreen_ = isMaximized();
        showFullScreen();
    } else if (was_maximized_before_fullscreen_) {
        showMaximized();
    } else {
        showNormal();
    }
    fullscreen_action_->setChecked(isFullScreen());
}
