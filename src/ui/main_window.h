#pragma once

#include <QMainWindow>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class BugFilterProxyModel;
class DataManager;
class QAction;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTextEdit;
class QTimer;
class ReportTableModel;
class StatisticsBar;

// The one main window of the program: report table with search and priority filter,
// statistics, and the detail panel of the selected report.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Uses the given store and settings when present, else opens the defaults.
    explicit MainWindow(DataManager *data_manager = nullptr, QSettings *settings = nullptr);
    ~MainWindow() override;

    // The editable values of the detail panel: status, solution, version label.
    struct DetailValues {
        QString status;
        QString solution;
        QString version;
        bool operator==(const DetailValues &other) const {
            return status == other.status && solution == other.solution && version == other.version;
        }
        bool operator!=(const DetailValues &other) const { return !(*this == other); }
    };

    DataManager *data_manager = nullptr;
    QSettings *settings = nullptr;

    // ID of the report in the detail panel; empty when none is shown.
    QString selected_id;
    std::optional<DetailValues> _saved_detail_values;
    bool is_dark_mode = false;
    bool was_maximized_before_fullscreen = true;
    std::optional<int> preferred_detail_width;
    QTimer *layout_save_timer = nullptr;

    // --- Widgets ---------------------------------------------------------------------------
    QAction *new_bug_action = nullptr;
    QAction *import_action = nullptr;
    QAction *export_action = nullptr;
    QAction *backup_action = nullptr;
    QAction *backup_folder_action = nullptr;
    QAction *appearance_action = nullptr;
    QAction *color_action = nullptr;
    QAction *backup_settings_action = nullptr;
    QAction *manage_ver_action = nullptr;
    QAction *fullscreen_action = nullptr;
    QAction *history_action = nullptr;
    QAction *welcome_action = nullptr;
    QAction *help_action = nullptr;
    QAction *about_action = nullptr;

    QLineEdit *search_bar = nullptr;
    QPushButton *history_btn = nullptr;
    QPushButton *new_bug_btn = nullptr;
    QPushButton *theme_btn = nullptr;
    QPushButton *import_btn = nullptr;
    QPushButton *export_btn = nullptr;

    QButtonGroup *priority_filter_group = nullptr;
    QMap<QString, QPushButton *> priority_filter_buttons;
    StatisticsBar *statistics_bar = nullptr;
    QSplitter *splitter = nullptr;

    QWidget *table_panel = nullptr;
    QPushButton *select_resolved_btn = nullptr;
    QPushButton *select_closed_btn = nullptr;
    QPushButton *bulk_delete_btn = nullptr;
    QTableView *table_view = nullptr;
    BugFilterProxyModel *proxy_model = nullptr;

    QWidget *detail_panel = nullptr;
    QTabWidget *detail_tabs = nullptr;
    QLineEdit *info_id = nullptr;
    QLineEdit *info_created = nullptr;
    QLineEdit *info_type = nullptr;
    QLineEdit *info_system = nullptr;
    QLineEdit *info_priority = nullptr;
    QTextEdit *info_where = nullptr;
    QTextEdit *info_description = nullptr;
    QComboBox *status_combo = nullptr;
    QTextEdit *sol_edit = nullptr;
    QComboBox *ver_combo = nullptr;
    QPushButton *save_btn = nullptr;
    QPushButton *edit_report_btn = nullptr;
    QPushButton *delete_report_btn = nullptr;
    QListWidget *attachments_list = nullptr;
    QPushButton *attachment_add_btn = nullptr;
    QPushButton *attachment_open_btn = nullptr;
    QPushButton *attachment_remove_btn = nullptr;
    QLineEdit *ticket_id_view = nullptr;
    QPushButton *copy_ticket_button = nullptr;

    // The report model behind proxy_model; refresh_table reloads its reports.
    ReportTableModel *report_model() const { return report_model_.get(); }

    // --- Construction ----------------------------------------------------------------------
    void setup_ui();

    // --- Colours of the themes ---------------------------------------------------------------
    static QString _readable_on(const QString &color);
    static QString _valid_color(const QVariant &value, const QString &fallback);
    QString _theme_color_value(const QString &group, const QString &theme, const QString &key,
                               const QString &fallback) const;
    void _migrate_legacy_theme_colors();

    // --- Report table ------------------------------------------------------------------------
    void refresh_table(const QString &select_id = QString());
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
    void save_to_db();
    void copy_ticket_id();
    void refresh_version_combo();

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
    void toggle_theme();
    void toggle_fullscreen(bool checked = false);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Parts of setup_ui.
    void build_menus();
    void build_top_bar(class QBoxLayout *main_layout);
    void build_priority_bar(class QBoxLayout *main_layout);
    void build_table_panel();
    void build_detail_panel();
    void build_info_page();
    void build_files_page();
    void build_ticket_page();

    // Detail panel: combo entries added for stored values that the lists lack.
    void drop_extra_detail_entries();
    // Selects the version entry with this data, adding it as an extra entry when the
    // list lacks it.
    void show_version(const QString &version);

    std::unique_ptr<DataManager> owned_data_manager_;
    std::unique_ptr<QSettings> owned_settings_;
    std::unique_ptr<ReportTableModel> report_model_;
    // The solution of the shown report exactly as stored: the text widget normalises
    // line breaks and no-break spaces, and an untouched solution is saved unchanged.
    QString stored_solution_;
    bool selection_connected_ = false;
};
