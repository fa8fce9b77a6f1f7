#include "ui/main_window/main_window.h"

#include "core/app_info.h"
#include "core/paths.h"
#include "core/store/data_manager.h"
#include "ui/main_window/startup_backup.h"
#include "ui/support/slot_guard.h"
#include "ui/table/table_feed.h"
#include "ui/theme/settings_store.h"
#include "ui/theme/theme_colors.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QTimer>

MainWindow::MainWindow(DataManager *given_data_manager, QSettings *given_settings) {
    QSettings *store = given_settings;
    if (!store) {
        owned_settings_ = settings_store::open(settings_path());
        store = owned_settings_.get();
    }
    store->sync();

    // Every widget of the window is created after this, so all start with this font.
    QApplication::setFont(QFont(settings_store::read_text(*store, settings_store::FONT_FAMILY),
                                settings_store::read_int(*store, settings_store::FONT_SIZE)));

    setWindowTitle(APP_NAME + QStringLiteral(" \u2014 Version ") + APP_VERSION);
    resize(1300, 800);

    if (given_data_manager) {
        data_manager_ = given_data_manager;
    } else {
        owned_data_manager_ = std::make_unique<DataManager>();
        data_manager_ = owned_data_manager_.get();
    }
    settings_ = store;
    _migrate_legacy_theme_colors();

    layout_save_timer_ = new QTimer(this);
    layout_save_timer_->setObjectName(QStringLiteral("layout_save_timer"));
    layout_save_timer_->setSingleShot(true);
    layout_save_timer_->setInterval(350);
    connect(layout_save_timer_, &QTimer::timeout, this, &MainWindow::save_layout_settings);

    const QString icon = resource_path({QStringLiteral("resources"), QStringLiteral("quorvin.ico")});
    if (QFileInfo(icon).isFile())
        setWindowIcon(QIcon(icon));

    setup_ui();
    restore_window_settings();
    apply_appearance_settings();
    {
        // The day's backup is copied while the table is filled, and done before the
        // window goes on.
        const StartupBackup daily_backup(*data_manager_, *settings_);
        refresh_table();
        refresh_version_combo();
    }

    setAcceptDrops(true);
    // An error that ends a command is shown as the store words its own failures. Set once
    // the window stands, so a failed construction leaves no wording behind.
    slot_guard::set_wording(
        this, [this](const std::exception &error) { return data_manager_->describe_error(error); });
    QTimer::singleShot(0, this, &MainWindow::show_startup_maximized);
    QTimer::singleShot(0, this, guarded(this, &MainWindow::show_first_run_welcome));
}

MainWindow::~MainWindow() {
    slot_guard::drop_wording(this);
    // The widgets are destroyed after this object's own part; the signals they send on the
    // way out (a header resized as it is hidden) must not reach the window's slots then.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

const QString &MainWindow::selected_id() const {
    return detail_panel_->shown_id();
}

void MainWindow::suspend_layout_saving() {
    layout_saving_suspended_ = true;
    layout_save_timer_->stop();
}

QString MainWindow::_readable_on(const QString &color) {
    return theme_colors::_readable_on(color);
}

QString MainWindow::_valid_color(const QVariant &value, const QString &fallback) {
    return theme_colors::_valid_color(value, fallback);
}

QString MainWindow::_theme_color_value(const QString &group, const QString &theme, const QString &key,
                                       const QString &fallback) const {
    return theme_colors::_theme_color_value(*settings_, group, theme, key, fallback);
}

void MainWindow::_migrate_legacy_theme_colors() {
    theme_colors::_migrate_legacy_theme_colors(*settings_);
}
