// Appearance, table column layout and window state of the main window.
#include "ui/main_window.h"

#include "core/data_manager.h"
#include "core/paths.h"
#include "ui/bug_filter_proxy_model.h"
#include "ui/report_table_model.h"
#include "ui/settings_store.h"
#include "ui/style_sheet.h"
#include "ui/table_layout.h"
#include "ui/theme_colors.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace ss = settings_store;

// Reads the theme, colours and fonts from the settings and builds one application-wide style
// sheet. It then sets fonts on every table view child and the main table's row height and display
// flags. Columns are reset only on request, and priority colours are always applied last.
void MainWindow::apply_appearance_settings(bool reset_columns) {
    const QString theme = ss::read_text(*settings, ss::THEME);
    QMap<QString, QString> colors;
    // Each palette key goes through effective_theme_color, which resolves the colour from the
    // settings for this theme.
    for (const auto &entry : theme_colors::palette_for(theme_colors::THEME_COLORS, theme))
        colors.insert(entry.key, theme_colors::effective_theme_color(*settings, theme, entry.key));

    const QString family = ss::read_text(*settings, ss::FONT_FAMILY);
    style_sheet::Appearance appearance;
    appearance.theme = theme;
    appearance.font_size = ss::read_int(*settings, ss::FONT_SIZE);
    appearance.header_size = ss::read_int(*settings, ss::HEADER_SIZE);
    appearance.cell_padding = ss::read_int(*settings, ss::CELL_PADDING);

    const QFont interface_font(family, appearance.font_size);
    QApplication::setFont(interface_font);
    setFont(interface_font);

    // Set on the application, so every window and dialog takes the same look.
    qApp->setStyleSheet(style_sheet::build(
        colors, appearance, resource_path({QStringLiteral("resources"), QStringLiteral("ui")})));

    // The button names the theme it switches to, and toggle_theme reads is_dark_mode to choose the
    // opposite one.
    is_dark_mode = theme == theme_colors::DARK_THEME;
    theme_btn->setText(is_dark_mode ? QStringLiteral("Light Mode") : QStringLiteral("Dark Mode"));

    QFont header_font(family, appearance.header_size);
    header_font.setBold(true);
    for (QTableView *view : findChildren<QTableView *>()) {
        view->setFont(interface_font);
        view->verticalHeader()->setFont(interface_font);
        view->horizontalHeader()->setFont(header_font);
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    }

    // Rows are never lower than the text with its padding needs.
    const int requested_row_height = ss::read_int(*settings, ss::ROW_HEIGHT);
    // For example, a font height of 16 with padding 4 gives 16 + 8 + 2 = 26, capped at 52. A
    // requested 20 is raised to 26, while a requested 30 is kept.
    const int readable_row_height =
        std::min(52, QFontMetrics(interface_font).height() + 2 * appearance.cell_padding + 2);
    table_view->verticalHeader()->setDefaultSectionSize(std::max(requested_row_height, readable_row_height));
    table_view->setWordWrap(ss::read_flag(*settings, ss::WORD_WRAP));
    table_view->setAlternatingRowColors(ss::read_flag(*settings, ss::ALTERNATING_ROWS));
    table_view->setShowGrid(ss::read_flag(*settings, ss::SHOW_GRID));

    if (reset_columns)
        apply_column_settings(true);
    apply_priority_colors();
}

// Returns early until the proxy has a source model. Each priority key gets its background from the
// settings and a foreground from _readable_on for that background.
void MainWindow::apply_priority_colors() {
    if (!proxy_model || !report_model_ || proxy_model->sourceModel() == nullptr)
        return;
    const QString theme = ss::read_text(*settings, ss::THEME);
    std::array<ReportTableModel::PriorityColors, 4> colors;
    for (size_t i = 0; i < ReportTableModel::kPriorityKeys.size(); ++i) {
        const QString &key = ReportTableModel::kPriorityKeys[i];
        const QString background = theme_colors::effective_priority_color(*settings, theme, key);
        colors[i] = {QBrush(QColor(background)), QBrush(QColor(_readable_on(background)))};
    }
    report_model_->set_priority_colors(colors);
}

// This and the next three methods pass the table and settings to table_layout, which does the
// work.
void MainWindow::apply_column_settings(bool reset) {
    table_layout::apply_column_settings(table_view, *settings, reset);
}

void MainWindow::configure_table_column_sizing() {
    table_layout::configure_column_sizing(table_view);
}

bool MainWindow::restore_explicit_table_layout() {
    return table_layout::restore_explicit_layout(table_view, *settings);
}

void MainWindow::save_explicit_table_layout() {
    table_layout::save_explicit_layout(table_view, *settings);
}

// Geometry is restored only when some is stored. A stored detail width counts only under the
// current splitter layout version, and it is never below the panel minimum. The list side gets at
// least 500: a 1200-wide window with a 400-wide panel splits 800/400. The tab index is clamped to
// the existing tabs.
void MainWindow::restore_window_settings() {
    const QByteArray geometry = ss::read_bytes(*settings, ss::WINDOW_GEOMETRY);
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    const int minimum = detail_panel->minimumWidth();
    int detail_width = minimum;
    if (ss::read_int(*settings, ss::SPLITTER_LAYOUT_VERSION) >= ss::CURRENT_SPLITTER_LAYOUT_VERSION)
        detail_width = std::max(minimum, ss::read_int(*settings, ss::DETAIL_WIDTH, minimum));
    preferred_detail_width = detail_width;
    splitter->setSizes({std::max(500, width() - detail_width), detail_width});

    const int tab = ss::read_int(*settings, ss::DETAIL_TAB, 0, 0, std::max(0, detail_tabs->count() - 1));
    detail_tabs->setCurrentIndex(tab);
}

// The split is deferred by a zero-delay timer, because right after showMaximized the splitter
// still has its old width.
void MainWindow::show_startup_maximized() {
    showMaximized();
    // Split once the maximised size has taken effect.
    QTimer::singleShot(0, this, &MainWindow::restore_saved_detail_width);
}

void MainWindow::restore_saved_detail_width() {
    // A positive remembered width wins over the minimum; the list side again keeps at least 500.
    const int detail_width =
        preferred_detail_width.value_or(0) > 0 ? *preferred_detail_width : detail_panel->minimumWidth();
    splitter->setSizes({std::max(500, splitter->width() - detail_width), detail_width});
}

// Returns while settings or splitter is still null. The remembered width is preferred over the
// live splitter size, so a panel squeezed by a small window does not overwrite it. Writing the
// layout version lets restore_window_settings trust the width. Column state is saved only when
// REMEMBER_COLUMNS is set.
void MainWindow::save_layout_settings() {
    if (!settings || !splitter)
        return;
    settings->setValue(ss::WINDOW_GEOMETRY, saveGeometry());
    const int detail_width =
        preferred_detail_width.value_or(0) > 0 ? *preferred_detail_width : splitter->sizes().value(1);
    settings->setValue(ss::DETAIL_WIDTH, detail_width);
    settings->setValue(ss::SPLITTER_LAYOUT_VERSION.key, ss::CURRENT_SPLITTER_LAYOUT_VERSION);
    settings->setValue(ss::DETAIL_TAB, detail_tabs->currentIndex());
    if (ss::read_flag(*settings, ss::REMEMBER_COLUMNS)) {
        settings->setValue(ss::HEADER_STATE, table_view->horizontalHeader()->saveState());
        save_explicit_table_layout();
    }
    ss::write_file(*settings);
}

// The timer may not exist yet during construction, so the null check keeps early move and resize
// events from failing.
void MainWindow::schedule_layout_save() {
    // Restarting the single-shot timer makes a burst of changes one save.
    if (layout_save_timer)
        layout_save_timer->start();
}

void MainWindow::record_splitter_position() {
    // The width is clamped to the panel minimum before it is remembered.
    preferred_detail_width = std::max(detail_panel->minimumWidth(), splitter->sizes().value(1));
    schedule_layout_save();
}

// Writes the opposite theme, saves the file at once, then reapplies the appearance.
void MainWindow::toggle_theme() {
    settings->setValue(ss::THEME.key, is_dark_mode ? theme_colors::LIGHT_THEME : theme_colors::DARK_THEME);
    ss::write_file(*settings);
    apply_appearance_settings();
}

// Remembers whether the window was maximised, so leaving full screen returns to that state. The
// final setChecked keeps the action in step with the actual state.
void MainWindow::toggle_fullscreen(bool checked) {
    if (checked) {
        was_maximized_before_fullscreen = isMaximized();
        showFullScreen();
    } else if (was_maximized_before_fullscreen) {
        showMaximized();
    } else {
        showNormal();
    }
    fullscreen_action->setChecked(isFullScreen());
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // Layout is saved before the store is closed, and the close is always accepted.
    save_layout_settings();
    data_manager->close();
    event->accept();
}

// Moves and resizes, like tab changes and splitter drags, feed the same debounced save.
void MainWindow::moveEvent(QMoveEvent *event) {
    QMainWindow::moveEvent(event);
    schedule_layout_save();
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    schedule_layout_save();
}
