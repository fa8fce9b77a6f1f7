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

namespace {

// An integer setting; text that is no whole number counts as absent.
int read_int(const QSettings &settings, const QString &key, int fallback) {
    bool ok = false;
    const int value = settings.value(key, fallback).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

void MainWindow::apply_appearance_settings(bool reset_columns) {
    const QFont font(settings_store::font_family(*settings), settings_store::font_size(*settings));
    QApplication::setFont(font);
    setFont(font);

    is_dark_mode = settings->value(QStringLiteral("appearance/theme"), QStringLiteral("Light")).toString() ==
                   QLatin1String("Dark");
    theme_btn->setText(is_dark_mode ? QStringLiteral("Light Mode") : QStringLiteral("Dark Mode"));

    table_view->setWordWrap(settings->value(QStringLiteral("appearance/word_wrap"), false).toBool());
    table_view->setAlternatingRowColors(
        settings->value(QStringLiteral("appearance/alternating_rows"), true).toBool());
    table_view->setShowGrid(settings->value(QStringLiteral("appearance/show_grid"), true).toBool());

    if (reset_columns)
        apply_column_settings(true);
    apply_priority_colors();
}

void MainWindow::apply_priority_colors() {
    if (!proxy_model || !report_model_)
        return;
    const QString theme =
        settings->value(QStringLiteral("appearance/theme"), QStringLiteral("Light")).toString();
    const QString table = theme == QLatin1String("Dark") ? QStringLiteral("Dark") : QStringLiteral("Light");
    std::array<ReportTableModel::PriorityColors, 4> colors;
    for (size_t i = 0; i < ReportTableModel::kPriorityKeys.size(); ++i) {
        const QString &key = ReportTableModel::kPriorityKeys[i];
        const QString background = _theme_color_value(QStringLiteral("priority_colors"), theme, key,
                                                      PRIORITY_COLORS.value(table).value(key));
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
    const QVariant geometry = settings->value(QStringLiteral("window/geometry"));
    if (geometry.metaType().id() == QMetaType::QByteArray && !geometry.toByteArray().isEmpty())
        restoreGeometry(geometry.toByteArray());

    const int minimum = detail_panel->minimumWidth();
    int detail_width = minimum;
    if (read_int(*settings, QStringLiteral("window/splitter_layout_version"), 0) >= 3)
        detail_width = qMax(minimum, read_int(*settings, QStringLiteral("window/detail_width"), minimum));
    preferred_detail_width = detail_width;
    splitter->setSizes({qMax(500, width() - detail_width), detail_width});

    const int tab = read_int(*settings, QStringLiteral("window/detail_tab"), 0);
    detail_tabs->setCurrentIndex(qBound(0, tab, detail_tabs->count() - 1));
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
    settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
    const int detail_width =
        preferred_detail_width.value_or(0) > 0 ? *preferred_detail_width : splitter->sizes().value(1);
    settings->setValue(QStringLiteral("window/detail_width"), detail_width);
    settings->setValue(QStringLiteral("window/splitter_layout_version"), 3);
    settings->setValue(QStringLiteral("window/detail_tab"), detail_tabs->currentIndex());
    if (settings->value(QStringLiteral("appearance/remember_columns"), true).toBool())
        settings->setValue(QStringLiteral("table/header_state"), table_view->horizontalHeader()->saveState());
    settings->sync();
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
    settings->setValue(QStringLiteral("appearance/theme"),
                       is_dark_mode ? QStringLiteral("Light") : QStringLiteral("Dark"));
    settings->sync();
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
