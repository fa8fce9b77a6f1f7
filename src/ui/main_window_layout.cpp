// Appearance, table column layout and window state of the main window.
#include "ui/main_window.h"

#include "core/data_manager.h"
#include "core/text_rules.h"
#include "ui/bug_filter_proxy_model.h"
#include "ui/report_table_model.h"
#include "ui/settings_store.h"
#include "ui/theme_colors.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

using namespace settings_store;

void MainWindow::apply_appearance_settings(bool reset_columns) {
    const QFont font(read_text(*settings, FONT_FAMILY), read_int(*settings, FONT_SIZE));
    QApplication::setFont(font);
    setFont(font);

    is_dark_mode = read_text(*settings, THEME) == theme_colors::DARK_THEME;
    theme_btn->setText(is_dark_mode ? QStringLiteral("Light Mode") : QStringLiteral("Dark Mode"));

    table_view->setWordWrap(read_flag(*settings, WORD_WRAP));
    table_view->setAlternatingRowColors(read_flag(*settings, ALTERNATING_ROWS));
    table_view->setShowGrid(read_flag(*settings, SHOW_GRID));

    if (reset_columns)
        apply_column_settings(true);
    apply_priority_colors();
}

void MainWindow::apply_priority_colors() {
    if (!proxy_model || !report_model_)
        return;
    const QString theme = read_text(*settings, THEME);
    std::array<ReportTableModel::PriorityColors, 4> colors;
    for (size_t i = 0; i < ReportTableModel::kPriorityKeys.size(); ++i) {
        const QString &key = ReportTableModel::kPriorityKeys[i];
        const QString background =
            _theme_color_value(PRIORITY_COLORS_GROUP, theme, key,
                               theme_colors::default_color(theme_colors::PRIORITY_COLORS, theme, key));
        colors[i] = {QBrush(QColor(background)), QBrush(QColor(_readable_on(background)))};
    }
    report_model_->set_priority_colors(colors);
}

void MainWindow::apply_column_settings(bool /*reset*/) {
    if (!table_view->model())
        return;
    table_view->resizeColumnsToContents();
    configure_table_column_sizing();
}

void MainWindow::configure_table_column_sizing() {
    QHeaderView *header = table_view->horizontalHeader();
    for (int column : {0, 3, 4, 7, 10}) {
        if (column < header->count())
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    for (int column : {5, 6, 8, 9}) {
        if (column < header->count())
            header->setSectionResizeMode(column, QHeaderView::Interactive);
    }
    table_view->setTextElideMode(Qt::ElideRight);
}

void MainWindow::restore_window_settings() {
    const QByteArray geometry = read_bytes(*settings, WINDOW_GEOMETRY);
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    const int minimum = detail_panel->minimumWidth();
    int detail_width = minimum;
    if (read_int(*settings, SPLITTER_LAYOUT_VERSION) >= CURRENT_SPLITTER_LAYOUT_VERSION)
        detail_width = read_int(*settings, DETAIL_WIDTH, minimum, minimum);
    preferred_detail_width = detail_width;
    splitter->setSizes({qMax(500, width() - detail_width), detail_width});

    detail_tabs->setCurrentIndex(read_int(*settings, DETAIL_TAB, 0, 0, detail_tabs->count() - 1));
}

void MainWindow::show_startup_maximized() {
    showMaximized();
    QTimer::singleShot(0, this, &MainWindow::restore_saved_detail_width);
}

void MainWindow::restore_saved_detail_width() {
    const int detail_width =
        preferred_detail_width.value_or(0) > 0 ? *preferred_detail_width : detail_panel->minimumWidth();
    splitter->setSizes({qMax(500, splitter->width() - detail_width), detail_width});
}

void MainWindow::save_layout_settings() {
    if (!settings || !splitter)
        return;
    const int detail_width =
        preferred_detail_width.value_or(0) > 0 ? *preferred_detail_width : splitter->sizes().value(1);
    Batch batch = {
        {WINDOW_GEOMETRY, saveGeometry()},
        {DETAIL_WIDTH, detail_width},
        {SPLITTER_LAYOUT_VERSION.key, CURRENT_SPLITTER_LAYOUT_VERSION},
        {DETAIL_TAB, detail_tabs->currentIndex()},
    };
    if (read_flag(*settings, REMEMBER_COLUMNS))
        batch.append({HEADER_STATE, table_view->horizontalHeader()->saveState()});
    write_batch(*settings, batch);
}

void MainWindow::schedule_layout_save() {
    if (layout_save_timer)
        layout_save_timer->start();
}

void MainWindow::record_splitter_position() {
    preferred_detail_width = qMax(detail_panel->minimumWidth(), splitter->sizes().value(1));
    schedule_layout_save();
}

void MainWindow::toggle_theme() {
    write_batch(*settings, {{THEME.key, is_dark_mode ? theme_colors::LIGHT_THEME : theme_colors::DARK_THEME}});
    apply_appearance_settings();
}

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
    save_layout_settings();
    data_manager->close();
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
