// Construction of the detail panel: the Info, Files and Ticket pages.
#include "ui/main_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Wraps the text in <b> tags and sets rich-text format, so the tags render as bold rather than
// showing as literal characters; the text is not escaped, and the callers here pass only fixed
// label strings.
QLabel *bold_label(const QString &text) {
    auto *label = new QLabel(QStringLiteral("<b>") + text + QStringLiteral("</b>"));
    label->setTextFormat(Qt::RichText);
    return label;
}

// Returns an unparented line edit, which gets its parent when a layout takes it; the user can
// select and copy its text but cannot change it.
QLineEdit *read_only_line() {
    auto *edit = new QLineEdit();
    edit->setReadOnly(true);
    return edit;
}

} // namespace

// Creates the panel and its tab widget, then the three pages; their addTab order fixes the tab
// indices (Info 0, Files 1, Ticket 2) that the saved DETAIL_TAB value refers to.
void MainWindow::build_detail_panel() {
    detail_panel = new QWidget();
    detail_panel->setObjectName(QStringLiteral("DetailPanel"));
    // restore_window_settings, restore_saved_detail_width and record_splitter_position all use
    // this minimum as the floor and default width for the detail side of the splitter.
    detail_panel->setMinimumWidth(340);
    auto *details_layout = new QVBoxLayout(detail_panel);
    details_layout->setContentsMargins(8, 8, 8, 8);

    detail_tabs = new QTabWidget();
    // Tabs share the full bar width and no scroll arrows appear, so all three tabs stay visible at
    // the panel's width.
    detail_tabs->tabBar()->setExpanding(true);
    detail_tabs->setUsesScrollButtons(false);
    // Changing tabs goes through the debounced layout save, which stores the current tab index for
    // the next start.
    connect(detail_tabs, &QTabWidget::currentChanged, this, &MainWindow::schedule_layout_save);
    details_layout->addWidget(detail_tabs);

    build_info_page();
    build_files_page();
    build_ticket_page();
}

// The form sits in a frameless scroll area so it can scroll when the panel is short;
// widgetResizable keeps the body as wide as the viewport.
void MainWindow::build_info_page() {
    auto *details_page = new QWidget();
    auto *details_page_layout = new QVBoxLayout(details_page);
    details_page_layout->setContentsMargins(0, 0, 0, 0);
    auto *info_scroll = new QScrollArea();
    info_scroll->setWidgetResizable(true);
    info_scroll->setFrameShape(QFrame::NoFrame);
    auto *info_body = new QWidget();
    auto *detail_form = new QVBoxLayout(info_body);

    auto *metadata_form = new QFormLayout();
    metadata_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    info_id = read_only_line();
    info_created = read_only_line();
    info_type = read_only_line();
    info_system = read_only_line();
    info_priority = read_only_line();
    metadata_form->addRow(QStringLiteral("ID:"), info_id);
    metadata_form->addRow(QStringLiteral("Created:"), info_created);
    metadata_form->addRow(QStringLiteral("Type:"), info_type);
    metadata_form->addRow(QStringLiteral("Operating system:"), info_system);
    metadata_form->addRow(QStringLiteral("Priority:"), info_priority);
    detail_form->addLayout(metadata_form);

    info_where = new QTextEdit();
    info_where->setReadOnly(true);
    info_where->setMinimumHeight(64);
    info_where->setMaximumHeight(100);
    info_description = new QTextEdit();
    info_description->setReadOnly(true);
    info_description->setMinimumHeight(120);

    // The position of these four fixed entries matters: kStatusEntries counts them, and
    // drop_extra_detail_entries removes every entry after them, which on_select appends for a
    // stored status outside this list.
    status_combo = new QComboBox();
    status_combo->addItems({QStringLiteral("Open"), QStringLiteral("In progress"), QStringLiteral("Resolved"),
                            QStringLiteral("Closed")});

    sol_edit = new QTextEdit();
    sol_edit->setPlaceholderText(QStringLiteral("Describe the solution here..."));
    // Left empty here; refresh_version_combo fills it, with "Not assigned" first.
    ver_combo = new QComboBox();
    ver_combo->setToolTip(QStringLiteral("Assign the selected report to a configured program and version."));

    save_btn = new QPushButton(QStringLiteral("Save Changes"));
    save_btn->setObjectName(QStringLiteral("PrimaryButton"));
    save_btn->setMinimumHeight(40);
    // Disabled until update_save_button_state sees a selected report whose editable values differ
    // from the snapshot taken at selection.
    save_btn->setEnabled(false);
    connect(save_btn, &QPushButton::clicked, this, [this] { save_to_db(); });

    // Each of the three editable widgets re-runs the Save check on every change, so undoing an
    // edit by hand disables Save again.
    connect(status_combo, &QComboBox::currentTextChanged, this, &MainWindow::update_save_button_state);
    connect(sol_edit, &QTextEdit::textChanged, this, &MainWindow::update_save_button_state);
    connect(ver_combo, &QComboBox::currentIndexChanged, this, &MainWindow::update_save_button_state);

    edit_report_btn = new QPushButton(QStringLiteral("Edit Report..."));
    edit_report_btn->setObjectName(QStringLiteral("SecondaryActionButton"));
    edit_report_btn->setMinimumHeight(40);
    // on_select enables this once a report is shown; clear_details disables it again.
    edit_report_btn->setEnabled(false);

    // The button shows only an icon, so the tooltip and accessible name are its only text.
    delete_report_btn = new QPushButton();
    delete_report_btn->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    delete_report_btn->setFixedSize(40, 40);
    delete_report_btn->setToolTip(QStringLiteral("Delete the selected bug report"));
    delete_report_btn->setAccessibleName(QStringLiteral("Delete selected bug report"));
    delete_report_btn->setEnabled(false);

    detail_form->addWidget(bold_label(QStringLiteral("Where:")));
    detail_form->addWidget(info_where);
    detail_form->addWidget(bold_label(QStringLiteral("Description:")));
    detail_form->addWidget(info_description);
    detail_form->addWidget(bold_label(QStringLiteral("Status:")));
    detail_form->addWidget(status_combo);
    detail_form->addWidget(bold_label(QStringLiteral("Solution:")));
    detail_form->addWidget(sol_edit);
    detail_form->addWidget(bold_label(QStringLiteral("Program and Version:")));
    detail_form->addWidget(ver_combo);
    auto *report_actions = new QHBoxLayout();
    report_actions->addWidget(delete_report_btn);
    report_actions->addWidget(edit_report_btn);
    // Stretch factor 1 gives Save the rest of the row, while the delete and edit buttons keep
    // their sizes.
    report_actions->addWidget(save_btn, 1);
    detail_form->addLayout(report_actions);
    detail_form->addStretch(1);

    info_scroll->setWidget(info_body);
    details_page_layout->addWidget(info_scroll);
    detail_tabs->addTab(details_page, QStringLiteral("Info"));
}

// refresh_attachments fills the list: each item carries the attachment id in Qt::UserRole and its
// stored path in Qt::UserRole + 1.
void MainWindow::build_files_page() {
    auto *attachments_page = new QWidget();
    auto *attachments_layout = new QVBoxLayout(attachments_page);
    auto *attachment_help =
        new QLabel(QStringLiteral("Attach screenshots, logs, or other files to the selected bug report."));
    attachment_help->setWordWrap(true);
    attachments_layout->addWidget(attachment_help);

    attachments_list = new QListWidget();
    // Single selection means at most one attachment is selected at a time.
    attachments_list->setSelectionMode(QAbstractItemView::SingleSelection);
    attachments_layout->addWidget(attachments_list, 1);

    auto *attachment_buttons = new QHBoxLayout();
    attachment_add_btn = new QPushButton(QStringLiteral("Add File..."));
    attachment_open_btn = new QPushButton(QStringLiteral("Open"));
    attachment_remove_btn = new QPushButton(QStringLiteral("Remove"));
    attachment_buttons->addWidget(attachment_add_btn);
    attachment_buttons->addWidget(attachment_open_btn);
    attachment_buttons->addWidget(attachment_remove_btn);
    attachments_layout->addLayout(attachment_buttons);

    detail_tabs->addTab(attachments_page, QStringLiteral("Files"));
}

void MainWindow::build_ticket_page() {
    auto *ticket_page = new QWidget();
    auto *ticket_layout = new QVBoxLayout(ticket_page);
    auto *ticket_help =
        new QLabel(QStringLiteral("This unique ticket number is generated automatically and can "
                                  "be used when sharing or discussing the report."));
    ticket_help->setWordWrap(true);
    ticket_layout->addWidget(ticket_help);
    ticket_layout->addWidget(bold_label(QStringLiteral("Ticket ID:")));

    // The placeholder shows while no report is selected, because clear_details empties this field.
    ticket_id_view = read_only_line();
    ticket_id_view->setPlaceholderText(QStringLiteral("Select a bug report"));
    ticket_layout->addWidget(ticket_id_view);

    copy_ticket_button = new QPushButton(QStringLiteral("Copy Ticket ID"));
    // on_select enables it only when the report's ticket text is not empty.
    copy_ticket_button->setEnabled(false);
    // copy_ticket_id trims the text and copies nothing when it is blank.
    connect(copy_ticket_button, &QPushButton::clicked, this, [this] { copy_ticket_id(); });
    ticket_layout->addWidget(copy_ticket_button);
    ticket_layout->addStretch(1);

    detail_tabs->addTab(ticket_page, QStringLiteral("Ticket"));
}
