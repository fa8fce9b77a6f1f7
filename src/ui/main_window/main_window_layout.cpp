// Appearance, table column layout and window state of the main window.
#include "ui/main_window/main_window.h"

#include "core/paths.h"
#include "core/store/data_manager.h"
#include "ui/panels/detail_panel.h"
#include "ui/panels/report_table_panel.h"
#include "ui/support/dialog_support.h"
#include "ui/theme/settings_store.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/theme_colors.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace ss = settings_store;

void MainWindow::apply_appearance_settings(bool reset_columns) {
    const QString theme = ss::read_text(*settings_, ss::THEME);
    QMap<QString, QString> colors;
    for (const auto &entry : theme_colors::palette_for(theme_colors::THEME_COLORS, theme))
        colors.insert(entry.key, theme_colors::effective_theme_color(*settings_, theme, entry.key));

    const QString family = ss::read_text(*settings_, ss::FONT_FAMILY);
    style_sheet::Appearance appearance;
    appearance.theme = theme;
    appearance.font_size = ss::read_int(*settings_, ss::FONT_SIZE);
    appearance.header_size = ss::read_int(*settings_, ss::HEADER_SIZE);
    appearance.cell_padding = ss::read_int(*settings_, ss::CELL_PADDING);

    // The fonts come before the sheet: setting it resolves every widget's font afresh
    // from its parent's, also where a rule makes the text bold, and a popup menu's from
    // the application's. Fonts set after it leave those at the size they had.
    const QFont interface_font(family, appearance.font_size);
    QApplication::setFont(interface_font);
    setFont(interface_font);

    // Set on the application, so every window and dialog takes the same look.
    qApp->setStyleSheet(style_sheet::build(
        colors, appearance, resource_path({QStringLiteral("resources"), QStringLiteral("ui")})));
    // A new sheet gives the window back the font it had when the first one styled it, and
    // what is sized from the window's font (the import summary) would keep that size.
    setFont(interface_font);

    // Rich-text links (the about box's web site) are drawn in the palette's link colour,
    // which the style sheet does not set: the default blue is unreadable on the dark theme.
    QPalette palette = QApplication::palette();
    const QColor link(colors.value(QStringLiteral("accent")));
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::LinkVisited, link);
    QApplication::setPalette(palette);

    is_dark_mode_ = theme == theme_colors::DARK_THEME;
    theme_btn_->setText(is_dark_mode_ ? QStringLiteral("Light Mode") : QStringLiteral("Dark Mode"));

    QFont header_font(family, appearance.header_size);
    header_font.setBold(true);
    for (QTableView *view : findChildren<QTableView *>()) {
        view->setFont(interface_font);
        view->verticalHeader()->setFont(interface_font);
        view->horizontalHeader()->setFont(header_font);
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    }

    // Rows are never lower than the text with its padding needs.
    const int requested_row_height = ss::read_int(*settings_, ss::ROW_HEIGHT);
    const int readable_row_height =
        std::min(52, QFontMetrics(interface_font).height() + 2 * appearance.cell_padding + 2);
    ReportTablePanel::RowLook look;
    look.row_height = std::max(requested_row_height, readable_row_height);
    look.word_wrap = ss::read_flag(*settings_, ss::WORD_WRAP);
    look.alternating_rows = ss::read_flag(*settings_, ss::ALTERNATING_ROWS);
    look.show_grid = ss::read_flag(*settings_, ss::SHOW_GRID);
    table_panel_->apply_row_look(look);

    if (reset_columns)
        apply_column_settings(true);
    apply_priority_colors();
}

void MainWindow::apply_priority_colors() {
    const QString theme = ss::read_text(*settings_, ss::THEME);
    std::array<ReportTableModel::PriorityColors, 4> colors;
    for (size_t i = 0; i < ReportTableModel::kPriorityKeys.size(); ++i) {
        const QString &key = ReportTableModel::kPriorityKeys[i];
        const QString background = theme_colors::effective_priority_color(*settings_, theme, key);
        colors[i] = {QBrush(QColor(background)), QBrush(QColor(_readable_on(background)))};
    }
    table_panel_->set_priority_colors(colors);
}

void MainWindow::apply_column_settings(bool reset) {
    table_panel_->apply_column_settings(reset);
}

void MainWindow::configure_table_column_sizing() {
    table_panel_->configure_column_sizing();
}

bool MainWindow::restore_explicit_table_layout() {
    return table_panel_->restore_explicit_layout();
}

void MainWindow::save_explicit_table_layout() {
    table_panel_->save_explicit_layout();
}

void MainWindow::restore_window_settings() {
    const QByteArray geometry = ss::read_bytes(*settings_, ss::WINDOW_GEOMETRY);
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // The window is maximised at start whatever the stored state; what counts of the
    // stored geometry is the size and place it is restored to, which must fit the screen
    // it is on now, not the larger one it may have been stored on.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        const QRect normal = normalGeometry();
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        if (normal.isValid())
            setGeometry(normal);
    }
    dialog_support::fit_on_screen(*this);

    const int minimum = detail_panel_->minimumWidth();
    int detail_width = minimum;
    if (ss::read_int(*settings_, ss::SPLITTER_LAYOUT_VERSION) >= ss::CURRENT_SPLITTER_LAYOUT_VERSION)
        detail_width = std::max(minimum, ss::read_int(*settings_, ss::DETAIL_WIDTH, minimum));
    preferred_detail_width_ = detail_width;
    splitter_->setSizes({std::max(500, width() - detail_width), detail_width});

    const int tab =
        ss::read_int(*settings_, ss::DETAIL_TAB, 0, 0, std::max(0, detail_panel_->tab_count() - 1));
    detail_panel_->set_current_tab(tab);
}

void MainWindow::show_startup_maximized() {
    // The size the restore button returns to: the start size or the stored one, no larger
    // than the screen the window was shown on, which it now knows with its frame.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        dialog_support::fit_on_screen(*this);
    showMaximized();
    // Split once the maximised size has taken effect.
    QTimer::singleShot(0, this, &MainWindow::restore_saved_detail_width);
}

void MainWindow::restore_saved_detail_width() {
    const int detail_width =
        preferred_detail_width_.value_or(0) > 0 ? *preferred_detail_width_ : detail_panel_->minimumWidth();
    splitter_->setSizes({std::max(500, splitter_->width() - detail_width), detail_width});
}

void MainWindow::save_layout_settings() {
    if (layout_saving_suspended_ || !splitter_)
        return;
    settings_->setValue(ss::WINDOW_GEOMETRY, saveGeometry());
    const int detail_width =
        preferred_detail_width_.value_or(0) > 0 ? *preferred_detail_width_ : splitter_->sizes().value(1);
    settings_->setValue(ss::DETAIL_WIDTH, detail_width);
    settings_->setValue(ss::SPLITTER_LAYOUT_VERSION.key, ss::CURRENT_SPLITTER_LAYOUT_VERSION);
    settings_->setValue(ss::DETAIL_TAB, detail_panel_->current_tab());
    if (ss::read_flag(*settings_, ss::REMEMBER_COLUMNS)) {
        settings_->setValue(ss::HEADER_STATE, table_panel_->header_state());
        save_explicit_table_layout();
    }
    ss::write_file(*settings_);
}

void MainWindow::schedule_layout_save() {
    // Restarting the single-shot timer makes a burst of changes one save.
    if (layout_save_timer_ && !layout_saving_suspended_)
        layout_save_timer_->start();
}

void MainWindow::record_splitter_position() {
    preferred_detail_width_ = std::max(detail_panel_->minimumWidth(), splitter_->sizes().value(1));
    schedule_layout_save();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    save_layout_settings();
    data_manager_->close();
    event->accept();
}

void MainWindow::moveEvent(QMoveEvent *event) {
    QMainWindow::moveEvent(event);
    schedule_layout_save();
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    schedule_layout_save();
}
