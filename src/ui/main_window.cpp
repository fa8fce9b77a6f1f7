/*
 * Uses the given settings store and data manager, or creates its own when the argument is null. A
 * unique_ptr owns each one it creates so it lives as long as the window. The settings are synced
 * before anything else reads them.
 */
#include "ui/main_window.h"

#include "core/app_info.h"
#include "core/data_manager.h"
#include "core/paths.h"

MainWindow::MainWindow(DataManager *given_data_manager, QSettings *given_settings) {
    if (given_settings) {
        settings = given_settings;
    } else {
        owned_settings_ = std::make_unique<QSettings>(settings_path(), QSettings::IniFormat);
        settings = owned_settings_.get();
    }
    settings->sync();

    setWindowTitle(APP_NAME + QStringLiteral(" \u2014 Version ") + APP_VERSION);
    resize(1300, 800);
    setMinimumSize(900, 600);

    if (given_data_manager) {
        data_manager = given_data_manager;
    } else {
        owned_data_manager_ = std::make_unique<DataManager>();
        data_manager = owned_data_manager_.get();
    }
}

MainWindow::~MainWindow() = default;
