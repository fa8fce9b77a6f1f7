#pragma once

#include "ui/panels/detail_panel.h"

#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class AttachmentsPanel;
class DataManager;
class QAction;
class QBoxLayout;
class QButtonGroup;
class QLineEdit;
class QPoint;
class QPushButton;
class QSplitter;
class QTimer;
class ReportTablePanel;
class TableFeed;

// The one main window of the program: a shell over its panels. The top bar holds the
// search and the commands, then come the priority filter, the statistics bar and the
// splitter with the report table panel and the detail panel. Commands read and write
// the store here and hand the results to the panels.
//
// Object names of the window's own widgets: "search_bar", "history_btn", "theme_btn",
// "import_btn", "export_btn", "statistics_bar", "splitter", "layout_save_timer", and
// each menu action under its name ("new_bug_action", "fullscreen_action",
// "history_action", ...). The "New Bug" button carries the style hook "PrimaryButton";
// the priority filter buttons are marked by the property priorityFilter.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using DetailValues = ::DetailValues;

    // Uses the given store and settings when present, else opens the defaults.
    explicit MainWindow(DataManager *given_data_manager = nullptr, QSettings *given_settings = nullptr);
    ~MainWindow() override;

    // The settings store every reader and writer of the window shares.
    QSettings *settings() const { return settings_; }
    // ID of the report in the detail panel; empty when none is shown.
    const QString &selected_id() const;
    bool is_dark_mode() const { return is_dark_mode_; }
    // For a run that must leave the stored layout alone (the smoke test): from now on
    // the window saves no layout.
    void suspend_layout_saving();

    // --- Colours of the themes ---------------------------------------------------------------
    static QString _readable_on(const QString &color);
    static QString _valid_color(const QVariant &value, const QString &fallback);
    QString _theme_color_value(const QString &group, const QString &theme, const QString &key,
                               const QString &fallback) const;
    void _migrate_legacy_theme_colors();

    // --- Report table ------------------------------------------------------------------------
    // Reads every report again and shows them; select_id (or else the shown report)
    // is selected afterwards.
    void refresh_table(const QString &select_id = QString());
    // Shows what the store changed since the table was last filled, in place: the same
    // outcome as refresh_table (rows, order, colours, selection, statistics), which it
    // falls back to after large changes or another program's. Returns whether it showed
    // the changes in place.
    bool refresh_changes(const QString &select_id = QString());
    void select_bug(const QString &item_id);
    void filter_table(const QString &text);
    void set_priority_filter(const QString &priority);
    QStringList selected_report_ids() const;

    // --- Detail panel ------------------------------------------------------------------------
    void on_select();
    void refresh_attachments();
    void clear_details();
    DetailValues current_detail_values() const;
    void update_save_button_state();
    void refresh_version_combo();

    // --- Commands (main_window_commands.cpp) ---------------------------------------------------
    void save_to_db();
    void copy_ticket_id();
    void toggle_theme();
    void toggle_fullscreen(bool checked = false);

    // --- Settings commands (main_window_settings_commands.cpp) ----------------------------------
    void open_appearance_settings();
    void open_color_settings();
    void open_backup_settings();

    // --- Report commands (main_window_report_commands.cpp) -------------------------------------
    void show_context_menu(const QPoint &pos);
    void select_reports_by_status(const QString &status);
    void delete_selected_report(const QString &item_id = QString());
    void bulk_delete_selected_reports(const QStringList &item_ids = QStringList());
    void open_report_details(const QModelIndex &index = QModelIndex());
    void open_report_history();
    void show_help();
    void show_about();
    void show_first_run_welcome();
    void show_welcome(bool first_run = false);
    void add_attachment();
    void open_selected_attachment();
    void remove_selected_attachment();

    // --- Appearance, column layout and window state --------------------------------------------
    void apply_appearance_settings(bool reset_columns = false);
    void apply_priority_colors();
    void apply_column_settings(bool reset = false);
    void configure_table_column_sizing();
    bool restore_explicit_table_layout();
    void save_explicit_table_layout();
    void restore_window_settings();
    void show_startup_maximized();
    void restore_saved_detail_width();
    void save_layout_settings();
    void schedule_layout_save();
    void record_splitter_position();

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Parts of setup_ui.
    void setup_ui();
    void build_menus();
    void build_top_bar(QBoxLayout *main_layout);
    void build_priority_bar(QBoxLayout *main_layout);
    // Connects the panels' requests to the window's commands.
    void connect_panels();
    // Connects the Settings menu's dialog entries (main_window_settings_commands.cpp).
    void connect_settings_commands();

    // Connects the report, dialog and attachment commands.
    void connect_report_commands();
    // Fills the detail panel with the report stored under id.
    void show_details(const QString &id);
    // After the table changed: the panel shows the report the table selects, or nothing.
    void follow_table_selection();
    // After the table changed with no row selected while it has the focus: the row at
    // place (the current row before the change) becomes the current one.
    void keep_table_place(int place);
    // After a report could not be shown: the table highlights the report the panel
    // shows, or else neither shows one.
    void return_table_to_panel();

    std::unique_ptr<DataManager> owned_data_manager_;
    std::unique_ptr<QSettings> owned_settings_;
    DataManager *data_manager_ = nullptr;
    QSettings *settings_ = nullptr;

    bool is_dark_mode_ = false;
    bool was_maximized_before_fullscreen_ = true;
    bool layout_saving_suspended_ = false;
    // While the table changes, its passing selections do not fill the detail panel.
    bool table_changing_ = false;
    std::optional<int> preferred_detail_width_;
    QTimer *layout_save_timer_ = nullptr;

    QAction *new_bug_action_ = nullptr;
    QAction *import_action_ = nullptr;
    QAction *export_action_ = nullptr;
    QAction *backup_action_ = nullptr;
    QAction *backup_folder_action_ = nullptr;
    QAction *appearance_action_ = nullptr;
    QAction *color_action_ = nullptr;
    QAction *backup_settings_action_ = nullptr;
    QAction *manage_ver_action_ = nullptr;
    QAction *fullscreen_action_ = nullptr;
    QAction *history_action_ = nullptr;
    QAction *welcome_action_ = nullptr;
    QAction *help_action_ = nullptr;
    QAction *about_action_ = nullptr;

    QLineEdit *search_bar_ = nullptr;
    QPushButton *history_btn_ = nullptr;
    QPushButton *new_bug_btn_ = nullptr;
    QPushButton *theme_btn_ = nullptr;
    QPushButton *import_btn_ = nullptr;
    QPushButton *export_btn_ = nullptr;

    QButtonGroup *priority_filter_group_ = nullptr;
    QMap<QString, QPushButton *> priority_filter_buttons_;
    // What the table shows and the statistics of it, fed from the store's changes.
    std::unique_ptr<TableFeed> feed_;
    QSplitter *splitter_ = nullptr;
    ReportTablePanel *table_panel_ = nullptr;
    DetailPanel *detail_panel_ = nullptr;
    AttachmentsPanel *attachments_panel_ = nullptr;

    // --- Data commands (main_window_data_commands.cpp) ---
public:
    void open_new_bug();
    // Edits item_id, or the report in the detail panel when item_id is empty.
    void edit_selected_report(const QString &item_id = QString());
    void open_version_manager();
    void choose_csv_import();
    void import_csv(const QString &filepath);
    void export_data();
    void create_manual_backup();
    void open_backups_folder();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void connect_data_commands();
};
