// Construction of the main window's widget tree: frame, menus, top bar, priority
// filter bar and report table panel.
#include "ui/main_window.h"

#include "core/app_info.h"
#include "ui/bug_filter_proxy_model.h"
#include "ui/dashboard_widgets.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

// Builds the whole window once. Each part added to main_layout stacks below the one before, so the
// call order sets the screen order: top bar, priority bar, statistics bar, then the splitter. The
// view gets no model here; the first refresh_table attaches proxy_model.
void MainWindow::setup_ui() {
    auto *central_widget = new QWidget(this);
    setCentralWidget(central_widget);

    build_menus();

    auto *main_layout = new QVBoxLayout(central_widget);
    build_top_bar(main_layout);
    build_priority_bar(main_layout);

    statistics_bar = new StatisticsBar();
    main_layout->addWidget(statistics_bar);

    splitter = new QSplitter(Qt::Horizontal);
    // A drag of the handle stops at each panel's minimum width, 500 for the table panel, instead
    // of collapsing a panel to nothing.
    splitter->setChildrenCollapsible(false);
    build_table_panel();
    splitter->addWidget(table_panel);
    build_detail_panel();
    splitter->addWidget(detail_panel);
    main_layout->addWidget(splitter);
    // When the window resizes, the table (index 0) takes all extra width and the detail panel
    // keeps its own.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // The splitter keeps its own total width and shares any difference out in proportion to these
    // two values.
    splitter->setSizes({960, detail_panel->minimumWidth()});
    // Connected after setSizes, so only later moves of the handle reach record_splitter_position.
    connect(splitter, &QSplitter::splitterMoved, this, &MainWindow::record_splitter_position);
}

// Apart from Full Screen, the actions get no handler here; they are kept in members so their
// triggered signals can be connected to slots.
void MainWindow::build_menus() {
    QMenuBar *menubar = menuBar();

    QMenu *file_menu = menubar->addMenu(QStringLiteral("File"));
    new_bug_action = file_menu->addAction(QStringLiteral("New Bug..."));
    // The shortcut belongs to the action in the window's menu bar, so Ctrl+N works while the menu
    // is closed.
    new_bug_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    import_action = file_menu->addAction(QStringLiteral("Import CSV..."));
    export_action = file_menu->addAction(QStringLiteral("Export to CSV..."));
    file_menu->addSeparator();
    backup_action = file_menu->addAction(QStringLiteral("Create Backup Now"));
    backup_folder_action = file_menu->addAction(QStringLiteral("Open Backups Folder"));

    QMenu *settings_menu = menubar->addMenu(QStringLiteral("Settings"));
    appearance_action = settings_menu->addAction(QStringLiteral("Appearance & Readability..."));
    color_action = settings_menu->addAction(QStringLiteral("Color Themes..."));
    backup_settings_action = settings_menu->addAction(QStringLiteral("Automatic Backups..."));
    settings_menu->addSeparator();
    manage_ver_action = settings_menu->addAction(QStringLiteral("Manage Versions..."));

    QMenu *view_menu = menubar->addMenu(QStringLiteral("View"));
    fullscreen_action = view_menu->addAction(QStringLiteral("Full Screen"));
    fullscreen_action->setShortcut(QKeySequence(QStringLiteral("F11")));
    // Checkable, starting unchecked, so the menu's check mark shows the state that F11 toggles.
    fullscreen_action->setCheckable(true);
    fullscreen_action->setChecked(false);
    fullscreen_action->setStatusTip(QStringLiteral("Use the entire screen; press F11 again to return."));
    connect(fullscreen_action, &QAction::triggered, this, &MainWindow::toggle_fullscreen);
    history_action = view_menu->addAction(QStringLiteral("Selected Report History..."));
    // Starts disabled, as no report is selected when the window is built; the History button in
    // the top bar starts the same way.
    history_action->setEnabled(false);

    QMenu *help_menu = menubar->addMenu(QStringLiteral("Help"));
    welcome_action = help_menu->addAction(QStringLiteral("Welcome / Getting Started..."));
    help_action = help_menu->addAction(QStringLiteral("User Guide..."));
    help_menu->addSeparator();
    about_action = help_menu->addAction(QStringLiteral("About ") + APP_NAME + QStringLiteral("..."));
}

// The caller adds the priority bar after this one, so this row shows above it.
void MainWindow::build_top_bar(QBoxLayout *main_layout) {
    auto *top_bar_layout = new QHBoxLayout();

    // Rich text: the name is bold, and the version is in normal weight.
    auto *title_label = new QLabel(QStringLiteral("<b>") + APP_NAME +
                                   QStringLiteral("</b> <span style='font-weight:400'>Version ") +
                                   APP_VERSION + QStringLiteral("</span>"));
    title_label->setTextFormat(Qt::RichText);
    title_label->setToolTip(QStringLiteral("Drag and drop a CSV file anywhere in this window to import it."));
    title_label->setObjectName(QStringLiteral("TitleLabel"));
    // The selector matches this label's object name only, so the style reaches no other label.
    title_label->setStyleSheet(QStringLiteral("QLabel#TitleLabel { font-weight: 700; margin-right: 20px; }"));

    search_bar = new QLineEdit();
    search_bar->setPlaceholderText(QStringLiteral("Search in all columns..."));
    search_bar->setMinimumHeight(30);
    search_bar->setMinimumWidth(200);
    // Every keystroke narrows the table: filter_table hands the text to the proxy, which
    // build_table_panel sets to match case-insensitively in all columns.
    connect(search_bar, &QLineEdit::textChanged, this, &MainWindow::filter_table);

    theme_btn = new QPushButton(QStringLiteral("Dark Mode"));
    theme_btn->setMinimumHeight(30);
    // The lambda drops the clicked signal's checked argument and calls toggle_theme with none.
    connect(theme_btn, &QPushButton::clicked, this, [this] { toggle_theme(); });

    export_btn = new QPushButton(QStringLiteral("Export to CSV"));
    export_btn->setMinimumHeight(30);
    export_btn->setStyleSheet(QStringLiteral("font-weight: bold;"));

    import_btn = new QPushButton(QStringLiteral("Import CSV"));
    import_btn->setMinimumHeight(30);
    import_btn->setToolTip(QStringLiteral("Import bug reports from a CSV file."));

    new_bug_btn = new QPushButton(QStringLiteral("New Bug"));
    new_bug_btn->setMinimumHeight(30);
    // The same object name marks the detail panel's Save Changes button.
    new_bug_btn->setObjectName(QStringLiteral("PrimaryButton"));

    history_btn = new QPushButton(QStringLiteral("History"));
    history_btn->setMinimumHeight(30);
    history_btn->setEnabled(false);
    history_btn->setToolTip(QStringLiteral("Open the change history for the selected bug report."));

    top_bar_layout->addWidget(title_label);
    top_bar_layout->addWidget(search_bar);
    // The stretch takes the spare width between the search field and the buttons, keeping the
    // buttons at the right edge.
    top_bar_layout->addStretch();
    top_bar_layout->addWidget(history_btn);
    top_bar_layout->addWidget(new_bug_btn);
    top_bar_layout->addWidget(theme_btn);
    top_bar_layout->addWidget(import_btn);
    top_bar_layout->addWidget(export_btn);
    main_layout->addLayout(top_bar_layout);
}

void MainWindow::build_priority_bar(QBoxLayout *main_layout) {
    auto *priority_bar = new QHBoxLayout();
    priority_bar->setSpacing(5);
    priority_bar->addWidget(new QLabel(QStringLiteral("Priority:")));

    // Exclusive: checking one priority button unchecks the checked one, so exactly one filter
    // shows as active.
    priority_filter_group = new QButtonGroup(this);
    priority_filter_group->setExclusive(true);
    // Emptied first, so the map holds only the buttons built in this call.
    priority_filter_buttons.clear();
    // Pairs of button text and filter value; All's value is the empty string, the key its button
    // is stored under.
    static const QPair<const char *, const char *> kFilters[] = {
        {"All", ""}, {"Low", "Low"}, {"Normal", "Normal"}, {"High", "High"}, {"Critical", "Critical"}};
    for (const auto &[text, raw_value] : kFilters) {
        const QString label = QString::fromLatin1(text);
        const QString value = QString::fromLatin1(raw_value);
        auto *button = new QPushButton(label);
        button->setProperty("priorityFilter", true);
        button->setCheckable(true);
        button->setFixedHeight(28);
        button->setMinimumWidth(label == QLatin1String("Critical") ? 68 : 58);
        // Only a click that leaves the button checked changes the filter; each lambda holds its
        // own copy of the value.
        connect(button, &QPushButton::clicked, this, [this, value](bool checked) {
            if (checked)
                set_priority_filter(value);
        });
        priority_filter_group->addButton(button);
        priority_filter_buttons.insert(value, button);
        priority_bar->addWidget(button);
    }
    // setChecked does not emit clicked, so this only marks All as active and does not call
    // set_priority_filter.
    priority_filter_buttons.value(QString())->setChecked(true);
    priority_bar->addStretch(1);
    main_layout->addLayout(priority_bar);
}

// The panel has zero margins, so the bulk buttons and table line up with the splitter's edge.
void MainWindow::build_table_panel() {
    table_panel = new QWidget();
    table_panel->setMinimumWidth(500);
    auto *table_layout = new QVBoxLayout(table_panel);
    table_layout->setContentsMargins(0, 0, 0, 0);
    table_layout->setSpacing(4);

    auto *bulk_select_bar = new QHBoxLayout();
    bulk_select_bar->setSpacing(4);
    select_resolved_btn = new QPushButton(QStringLiteral("Resolved"));
    select_resolved_btn->setToolTip(QStringLiteral("Select all visible Resolved reports"));
    select_closed_btn = new QPushButton(QStringLiteral("Closed"));
    select_closed_btn->setToolTip(QStringLiteral("Select all visible Closed reports"));
    for (QPushButton *button : {select_resolved_btn, select_closed_btn}) {
        button->setFixedHeight(28);
        button->setFixedWidth(82);
        bulk_select_bar->addWidget(button);
    }
    bulk_delete_btn = new QPushButton(QStringLiteral("Delete Selected"));
    bulk_delete_btn->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    bulk_delete_btn->setFixedHeight(28);
    bulk_delete_btn->setToolTip(QStringLiteral("Delete selected Resolved or Closed reports"));
    // Starts disabled, as nothing is selected when the table is built.
    bulk_delete_btn->setEnabled(false);
    bulk_select_bar->addWidget(bulk_delete_btn);
    bulk_select_bar->addStretch(1);
    table_layout->addLayout(bulk_select_bar);

    table_view = new QTableView();
    table_view->setMinimumWidth(500);
    // A new header's indicator says "descending" while the rows arrive in ascending ID
    // order; start it on what is shown, so the first layout saved matches the screen.
    table_view->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the current indicator, so it comes after the indicator is
    // set to column 0 ascending.
    table_view->setSortingEnabled(true);
    table_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_view->setAlternatingRowColors(true);
    QHeaderView *header = table_view->horizontalHeader();
    // Users may drag columns into another order; sectionMoved below then schedules a save of that
    // order.
    header->setSectionsMovable(true);
    // Any resize, column move or sort change schedules a save of the header layout, which
    // refresh_table restores from its saved state.
    connect(header, &QHeaderView::sectionResized, this, &MainWindow::schedule_layout_save);
    connect(header, &QHeaderView::sectionMoved, this, &MainWindow::schedule_layout_save);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &MainWindow::schedule_layout_save);
    // A right click emits customContextMenuRequested instead of showing a default menu.
    table_view->setContextMenuPolicy(Qt::CustomContextMenu);

    // Parented to the window, which owns it; refresh_table sets its source model and puts it on
    // the view.
    proxy_model = new BugFilterProxyModel(this);
    proxy_model->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A key column of -1 makes the filter match text in every column.
    proxy_model->setFilterKeyColumn(-1);

    // Stretch factor 1: the table takes all spare height, the bulk bar keeps its 28-pixel buttons.
    table_layout->addWidget(table_view, 1);
}
