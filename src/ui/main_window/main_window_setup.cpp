// Construction of the main window's widget tree: frame, menus, top bar, priority
// filter bar, statistics bar and the splitter with the two panels.
#include "ui/main_window/main_window.h"

#include "core/app_info.h"
#include "ui/panels/attachments_panel.h"
#include "ui/panels/detail_panel.h"
#include "ui/panels/report_table_panel.h"
#include "ui/support/dialog_support.h"
#include "ui/support/slot_guard.h"
#include "ui/table/table_feed.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/plain_text_fields.h"
#include "ui/widgets/statistics_bar.h"

#include <QAction>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QAction *add_action(QMenu *menu, const QString &text, const char *name) {
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

QPushButton *top_bar_button(const QString &text, const char *name) {
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    dialog_support::keep_minimum(button, QSize(0, 30));
    return button;
}

// A priority filter button as wide as its widest look: checked, the style sheet draws its
// text bold (weight 700), which Qt's size hint, taken at the regular weight, leaves out.
class PriorityFilterButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override { return with_bold_text(QPushButton::sizeHint()); }
    QSize minimumSizeHint() const override { return with_bold_text(QPushButton::minimumSizeHint()); }

private:
    QSize with_bold_text(QSize hint) const {
        QFont bold = font();
        bold.setWeight(QFont::Bold);
        const int extra =
            QFontMetrics(bold).horizontalAdvance(text()) - fontMetrics().horizontalAdvance(text());
        hint.rwidth() += std::max(0, extra);
        return hint;
    }
};

} // namespace

void MainWindow::setup_ui() {
    auto *central_widget = new QWidget(this);
    setCentralWidget(central_widget);

    build_menus();

    auto *main_layout = new QVBoxLayout(central_widget);
    build_top_bar(main_layout);
    build_priority_bar(main_layout);

    auto *statistics_bar = new StatisticsBar();
    statistics_bar->setObjectName(QStringLiteral("statistics_bar"));
    main_layout->addWidget(statistics_bar);

    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName(QStringLiteral("splitter"));
    splitter_->setChildrenCollapsible(false);
    // All the height the rows above leave goes to the table and the panel; rows that wrap
    // take only what their lines need.
    splitter_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    table_panel_ = new ReportTablePanel(*settings_);
    splitter_->addWidget(table_panel_);
    detail_panel_ = new DetailPanel();
    attachments_panel_ = detail_panel_->attachments();
    splitter_->addWidget(detail_panel_);
    main_layout->addWidget(splitter_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setSizes({960, detail_panel_->minimumWidth()});
    connect(splitter_, &QSplitter::splitterMoved, this, &MainWindow::record_splitter_position);
    feed_ = std::make_unique<TableFeed>(*data_manager_, *table_panel_, *statistics_bar);

    connect_panels();

    // The window is at least 900 x 600, and more when larger text needs it, so that no
    // control is ever squeezed below its text.
    dialog_support::follow_layout(this, Qt::Horizontal, 900, dialog_support::SideHold::Minimum);
    dialog_support::follow_layout(this, Qt::Vertical, 600, dialog_support::SideHold::Minimum);
}

void MainWindow::build_menus() {
    QMenuBar *menubar = menuBar();

    QMenu *file_menu = menubar->addMenu(QStringLiteral("File"));
    new_bug_action_ = add_action(file_menu, QStringLiteral("New Bug..."), "new_bug_action");
    new_bug_action_->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    import_action_ = add_action(file_menu, QStringLiteral("Import CSV..."), "import_action");
    export_action_ = add_action(file_menu, QStringLiteral("Export to CSV..."), "export_action");
    file_menu->addSeparator();
    backup_action_ = add_action(file_menu, QStringLiteral("Create Backup Now"), "backup_action");
    backup_folder_action_ =
        add_action(file_menu, QStringLiteral("Open Backups Folder"), "backup_folder_action");

    QMenu *settings_menu = menubar->addMenu(QStringLiteral("Settings"));
    appearance_action_ =
        add_action(settings_menu, QStringLiteral("Appearance && Readability..."), "appearance_action");
    color_action_ = add_action(settings_menu, QStringLiteral("Color Themes..."), "color_action");
    backup_settings_action_ =
        add_action(settings_menu, QStringLiteral("Automatic Backups..."), "backup_settings_action");
    settings_menu->addSeparator();
    manage_ver_action_ = add_action(settings_menu, QStringLiteral("Manage Versions..."), "manage_ver_action");

    QMenu *view_menu = menubar->addMenu(QStringLiteral("View"));
    fullscreen_action_ = add_action(view_menu, QStringLiteral("Full Screen"), "fullscreen_action");
    fullscreen_action_->setShortcut(QKeySequence(QStringLiteral("F11")));
    fullscreen_action_->setCheckable(true);
    fullscreen_action_->setChecked(false);
    fullscreen_action_->setStatusTip(QStringLiteral("Use the entire screen; press F11 again to return."));
    connect(fullscreen_action_, &QAction::triggered, this, guarded(this, &MainWindow::toggle_fullscreen));
    history_action_ = add_action(view_menu, QStringLiteral("Selected Report History..."), "history_action");
    history_action_->setEnabled(false);

    QMenu *help_menu = menubar->addMenu(QStringLiteral("Help"));
    welcome_action_ = add_action(help_menu, QStringLiteral("Welcome / Getting Started..."), "welcome_action");
    help_action_ = add_action(help_menu, QStringLiteral("User Guide..."), "help_action");
    help_menu->addSeparator();
    about_action_ =
        add_action(help_menu, QStringLiteral("About ") + APP_NAME + QStringLiteral("..."), "about_action");
}

void MainWindow::build_top_bar(QBoxLayout *main_layout) {
    // Wraps onto a second line where large text or a small screen leaves no room for one.
    auto *top_bar_layout = new FlowLayout();

    auto *title_label = new QLabel(QStringLiteral("<b>") + APP_NAME +
                                   QStringLiteral("</b> <span style='font-weight:400'>Version ") +
                                   APP_VERSION + QStringLiteral("</span>"));
    title_label->setTextFormat(Qt::RichText);
    title_label->setToolTip(QStringLiteral("Drag and drop a CSV file anywhere in this window to import it."));
    title_label->setObjectName(QStringLiteral("TitleLabel"));
    title_label->setStyleSheet(QStringLiteral("QLabel#TitleLabel { font-weight: 700; margin-right: 20px; }"));

    search_bar_ = new PlainLineEdit();
    search_bar_->setObjectName(QStringLiteral("search_bar"));
    search_bar_->setPlaceholderText(QStringLiteral("Search in all columns..."));
    dialog_support::keep_minimum(search_bar_, QSize(200, 30));
    connect(search_bar_, &QLineEdit::textChanged, this, guarded(this, &MainWindow::filter_table));

    theme_btn_ = top_bar_button(QStringLiteral("Dark Mode"), "theme_btn");
    connect(theme_btn_, &QPushButton::clicked, this, guarded([this] { toggle_theme(); }));

    export_btn_ = top_bar_button(QStringLiteral("Export to CSV"), "export_btn");
    export_btn_->setStyleSheet(QStringLiteral("font-weight: bold;"));

    import_btn_ = top_bar_button(QStringLiteral("Import CSV"), "import_btn");
    import_btn_->setToolTip(QStringLiteral("Import bug reports from a CSV file."));

    // The style sheet finds this button by its name.
    new_bug_btn_ = top_bar_button(QStringLiteral("New Bug"), "PrimaryButton");

    history_btn_ = top_bar_button(QStringLiteral("History"), "history_btn");
    history_btn_->setEnabled(false);
    history_btn_->setToolTip(QStringLiteral("Open the change history for the selected bug report."));

    top_bar_layout->add_widget(title_label);
    top_bar_layout->add_widget(search_bar_);
    // The buttons go to the next line together, kept at the right by the stretch.
    top_bar_layout->begin_group();
    top_bar_layout->add_stretch();
    top_bar_layout->add_widget(history_btn_);
    top_bar_layout->add_widget(new_bug_btn_);
    top_bar_layout->add_widget(theme_btn_);
    top_bar_layout->add_widget(import_btn_);
    top_bar_layout->add_widget(export_btn_);
    top_bar_layout->end_group();
    main_layout->addLayout(top_bar_layout);
}

void MainWindow::build_priority_bar(QBoxLayout *main_layout) {
    // Wraps like the top bar.
    auto *priority_bar = new FlowLayout();
    priority_bar->setSpacing(5);
    priority_bar->add_widget(new QLabel(QStringLiteral("Priority:")));

    priority_filter_group_ = new QButtonGroup(this);
    priority_filter_group_->setExclusive(true);
    priority_filter_buttons_.clear();
    static const QPair<const char *, const char *> kFilters[] = {
        {"All", ""}, {"Low", "Low"}, {"Normal", "Normal"}, {"High", "High"}, {"Critical", "Critical"}};
    for (const auto &[text, raw_value] : kFilters) {
        const QString label = QString::fromLatin1(text);
        const QString value = QString::fromLatin1(raw_value);
        auto *button = new PriorityFilterButton(label);
        // The style sheet's hook; the buttons carry no name.
        button->setProperty("priorityFilter", true);
        button->setCheckable(true);
        // At least 28 high, higher and wider when the text needs it.
        dialog_support::keep_minimum(button, QSize(label == QLatin1String("Critical") ? 68 : 58, 28));
        connect(button, &QPushButton::clicked, this, guarded([this, value](bool checked) {
                    if (checked)
                        set_priority_filter(value);
                }));
        priority_filter_group_->addButton(button);
        priority_filter_buttons_.insert(value, button);
        priority_bar->add_widget(button);
    }
    priority_filter_buttons_.value(QString())->setChecked(true);
    priority_bar->add_stretch();
    main_layout->addLayout(priority_bar);
}

void MainWindow::connect_panels() {
    // Every command that can reach the store is connected through guarded(): a store
    // error ends that command and never unwinds through Qt's signal delivery.
    connect(table_panel_, &ReportTablePanel::selection_changed, this, guarded(this, &MainWindow::on_select));
    connect(table_panel_, &ReportTablePanel::layout_changed, this, &MainWindow::schedule_layout_save);
    // The bulk bar's requests (status_selection_requested, bulk_delete_requested) and
    // the table's context menu are connected with the report commands.

    connect(detail_panel_, &DetailPanel::save_requested, this, guarded(this, &MainWindow::save_to_db));
    connect(detail_panel_, &DetailPanel::copy_ticket_requested, this,
            guarded(this, &MainWindow::copy_ticket_id));
    connect(detail_panel_, &DetailPanel::current_tab_changed, this, &MainWindow::schedule_layout_save);
    // edit_requested is connected with the data commands; delete_requested and the
    // attachments panel's requests with the report and attachment commands.

    connect_settings_commands();
    connect_data_commands();
    connect_report_commands();
}
