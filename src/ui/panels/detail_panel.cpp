#include "ui/panels/detail_panel.h"

#include "core/text_rules.h"
#include "ui/panels/attachments_panel.h"
#include "ui/support/dialog_support.h"
#include "ui/support/scrolled_page.h"
#include "ui/widgets/eliding_combo_box.h"
#include "ui/widgets/eliding_line_edit.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/plain_text_fields.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A tab widget lays its bar out at the width the bar asks for, which for expanding tabs
// is only what their texts need. This bar asks for the tab widget's full width, so the
// tabs share it and the page keeps its framed pane.
class FullWidthTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;
    QSize sizeHint() const override {
        QSize hint = QTabBar::sizeHint();
        if (parentWidget())
            hint.setWidth(std::max(hint.width(), parentWidget()->width()));
        return hint;
    }
};

class DetailTabWidget : public QTabWidget {
public:
    DetailTabWidget() { setTabBar(new FullWidthTabBar(this)); }
};

// A scroll area that scrolls only downwards: it asks for the width its content needs
// beside the vertical scroll bar, so the panel is never narrower than its fields and
// buttons and never scrolls sideways.
class VerticalScrollArea : public QScrollArea {
public:
    VerticalScrollArea() { setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); }

    QSize minimumSizeHint() const override {
        QSize hint = QScrollArea::minimumSizeHint();
        if (widget()) {
            const int needed = widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() +
                               2 * frameWidth();
            hint.setWidth(std::max(hint.width(), needed));
        }
        return hint;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The content's needs change with the text size and style.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// A combo box that shows long entries shortened rather than widening the panel; its
// opened list shows them whole.
void let_shrink(QComboBox *combo) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(10);
    dialog_support::show_whole_list(combo);
}

// Average characters the report's values need at the least on a line of their own.
constexpr int kValueCharacters = 20;

// Marks combo entries that only show a stored value the list itself lacks.
constexpr int kExtraEntryRole = Qt::UserRole + 1;
constexpr int kStatusEntries = 4;

QLabel *bold_label(const QString &text) {
    auto *label = new QLabel(QStringLiteral("<b>") + text + QStringLiteral("</b>"));
    label->setTextFormat(Qt::RichText);
    return label;
}

// A value too long for the field shows cut in its middle, so that the number of an ID
// stays in view, and whole in the tooltip.
QLineEdit *read_only_line(const char *name) {
    auto *edit = new ElidingLineEdit();
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

// Sets a one-line field's text with the cursor at its start, where one reads from: Qt puts
// it at the end, and a field in use shows its text scrolled to the cursor.
void show_from_start(QLineEdit *field, const QString &text) {
    field->setText(text);
    field->setCursorPosition(0);
}

QString created_text(const BugReport &report) {
    QStringList parts;
    for (const QString &part : {report.date, report.time}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

QString empty_if_null(const QString &text) {
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

DetailPanel::DetailPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DetailPanel"));
    auto *details_layout = new QVBoxLayout(this);
    details_layout->setContentsMargins(8, 8, 8, 8);

    detail_tabs_ = new DetailTabWidget();
    detail_tabs_->setObjectName(QStringLiteral("detail_tabs"));
    detail_tabs_->tabBar()->setExpanding(true);
    detail_tabs_->setUsesScrollButtons(false);
    // Connected before the pages are added: adding the first page is a change too.
    connect(detail_tabs_, &QTabWidget::currentChanged, this, [this] { Q_EMIT current_tab_changed(); });
    details_layout->addWidget(detail_tabs_);

    build_info_page();
    attachments_ = new AttachmentsPanel();
    detail_tabs_->addTab(attachments_, QStringLiteral("Files"));
    build_ticket_page();
    // 340 wide at the least, wider when larger text needs it.
    dialog_support::follow_layout(this, Qt::Horizontal, kNarrowest, dialog_support::SideHold::Minimum);
}

void DetailPanel::build_info_page() {
    auto *details_page = new QWidget();
    auto *details_page_layout = new QVBoxLayout(details_page);
    details_page_layout->setContentsMargins(0, 0, 0, 0);
    auto *info_scroll = new VerticalScrollArea();
    info_scroll->setObjectName(QStringLiteral("info_scroll"));
    info_scroll->setWidgetResizable(true);
    info_scroll->setFrameShape(QFrame::NoFrame);
    auto *info_body = new QWidget();
    auto *detail_form = new QVBoxLayout(info_body);
    // Narrow side margins: the page's frame already sets the fields off, and the width
    // goes to the button row.
    detail_form->setContentsMargins(4, 6, 4, 6);

    auto *metadata_form = new QFormLayout();
    metadata_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A narrow panel or large text puts a field below its label.
    metadata_form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    info_id_ = read_only_line("info_id");
    info_created_ = read_only_line("info_created");
    info_type_ = read_only_line("info_type");
    info_system_ = read_only_line("info_system");
    info_priority_ = read_only_line("info_priority");
    // Wide enough for a report ID or a date and time: where the label leaves too little
    // room beside it, the field goes below its label rather than cutting the value.
    for (QLineEdit *field : {info_id_, info_created_, info_type_, info_system_, info_priority_})
        dialog_support::keep_characters(field, kValueCharacters);
    metadata_form->addRow(QStringLiteral("ID:"), info_id_);
    metadata_form->addRow(QStringLiteral("Created:"), info_created_);
    metadata_form->addRow(QStringLiteral("Type:"), info_type_);
    metadata_form->addRow(QStringLiteral("Operating system:"), info_system_);
    metadata_form->addRow(QStringLiteral("Priority:"), info_priority_);
    detail_form->addLayout(metadata_form);

    info_where_ = new QTextEdit();
    info_where_->setObjectName(QStringLiteral("info_where"));
    info_where_->setReadOnly(true);
    info_where_->setTabChangesFocus(true);
    info_where_->setMinimumHeight(64);
    info_where_->setMaximumHeight(100);
    info_description_ = new QTextEdit();
    info_description_->setObjectName(QStringLiteral("info_description"));
    info_description_->setReadOnly(true);
    info_description_->setTabChangesFocus(true);
    info_description_->setMinimumHeight(120);

    // Both may shrink below their entries: a cut entry ends in an ellipsis and shows whole
    // in the tooltip.
    status_combo_ = new ElidingComboBox();
    status_combo_->setObjectName(QStringLiteral("status_combo"));
    status_combo_->addItems({QStringLiteral("Open"), QStringLiteral("In progress"),
                             QStringLiteral("Resolved"), QStringLiteral("Closed")});

    // The solution is stored as plain text: a paste takes the text, not a page's markup.
    sol_edit_ = new PlainTextBox();
    sol_edit_->setObjectName(QStringLiteral("sol_edit"));
    // Tab moves on, as in the report form: a tab typed here would be saved unseen.
    sol_edit_->setTabChangesFocus(true);
    sol_edit_->setPlaceholderText(QStringLiteral("Describe the solution here..."));
    ver_combo_ = new ElidingComboBox();
    ver_combo_->setObjectName(QStringLiteral("ver_combo"));
    for (QComboBox *combo : {status_combo_, ver_combo_})
        let_shrink(combo);
    ver_combo_->setToolTip(QStringLiteral("Assign the selected report to a configured program and version."));

    save_btn_ = new QPushButton(QStringLiteral("Save Changes"));
    save_btn_->setObjectName(QStringLiteral("PrimaryButton"));
    save_btn_->setMinimumHeight(40);
    save_btn_->setEnabled(false);
    connect(save_btn_, &QPushButton::clicked, this, [this] { Q_EMIT save_requested(); });

    connect(status_combo_, &QComboBox::currentTextChanged, this, [this] { update_save_button_state(); });
    connect(sol_edit_, &QTextEdit::textChanged, this, [this] { update_save_button_state(); });
    connect(ver_combo_, &QComboBox::currentIndexChanged, this, [this] { update_save_button_state(); });

    edit_report_btn_ = new QPushButton(QStringLiteral("Edit Report..."));
    edit_report_btn_->setObjectName(QStringLiteral("SecondaryActionButton"));
    edit_report_btn_->setMinimumHeight(40);
    edit_report_btn_->setEnabled(false);
    connect(edit_report_btn_, &QPushButton::clicked, this, [this] { Q_EMIT edit_requested(); });

    delete_report_btn_ = new QPushButton();
    delete_report_btn_->setObjectName(QStringLiteral("delete_report_btn"));
    delete_report_btn_->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    delete_report_btn_->setFixedSize(40, 40);
    delete_report_btn_->setToolTip(QStringLiteral("Delete the selected bug report"));
    delete_report_btn_->setAccessibleName(QStringLiteral("Delete selected bug report"));
    delete_report_btn_->setEnabled(false);
    connect(delete_report_btn_, &QPushButton::clicked, this, [this] { Q_EMIT delete_requested(); });

    detail_form->addWidget(bold_label(QStringLiteral("Where:")));
    detail_form->addWidget(info_where_);
    detail_form->addWidget(bold_label(QStringLiteral("Description:")));
    detail_form->addWidget(info_description_);
    detail_form->addWidget(bold_label(QStringLiteral("Status:")));
    detail_form->addWidget(status_combo_);
    detail_form->addWidget(bold_label(QStringLiteral("Solution:")));
    detail_form->addWidget(sol_edit_);
    detail_form->addWidget(bold_label(QStringLiteral("Program and Version:")));
    detail_form->addWidget(ver_combo_);
    // Wraps in a narrow panel or at large text, so the panel never grows wider for it.
    auto *report_actions = new FlowLayout();
    report_actions->add_widget(delete_report_btn_);
    report_actions->add_widget(edit_report_btn_);
    report_actions->add_widget(save_btn_, 1);
    detail_form->addLayout(report_actions);
    detail_form->addStretch(1);

    info_scroll->setWidget(info_body);
    scrolled_page::settle(*info_scroll);
    details_page_layout->addWidget(info_scroll);
    detail_tabs_->addTab(details_page, QStringLiteral("Info"));
}

void DetailPanel::build_ticket_page() {
    auto *ticket_page = new QWidget();
    auto *ticket_layout = new QVBoxLayout(ticket_page);
    auto *ticket_help =
        new QLabel(QStringLiteral("This unique ticket number is generated automatically and can "
                                  "be used when sharing or discussing the report."));
    ticket_help->setWordWrap(true);
    ticket_layout->addWidget(ticket_help);
    ticket_layout->addWidget(bold_label(QStringLiteral("Ticket ID:")));

    ticket_id_view_ = read_only_line("ticket_id_view");
    ticket_id_view_->setPlaceholderText(QStringLiteral("Select a bug report"));
    ticket_layout->addWidget(ticket_id_view_);

    copy_ticket_button_ = new QPushButton(QStringLiteral("Copy Ticket ID"));
    copy_ticket_button_->setObjectName(QStringLiteral("copy_ticket_button"));
    copy_ticket_button_->setEnabled(false);
    connect(copy_ticket_button_, &QPushButton::clicked, this, [this] { Q_EMIT copy_ticket_requested(); });
    ticket_layout->addWidget(copy_ticket_button_);
    ticket_layout->addStretch(1);

    detail_tabs_->addTab(ticket_page, QStringLiteral("Ticket"));
}

void DetailPanel::drop_extra_entries() {
    while (status_combo_->count() > kStatusEntries)
        status_combo_->removeItem(status_combo_->count() - 1);
    for (int i = ver_combo_->count() - 1; i >= 0; --i) {
        if (ver_combo_->itemData(i, kExtraEntryRole).toBool())
            ver_combo_->removeItem(i);
    }
}

void DetailPanel::show_version(const QString &version) {
    if (const int index = ver_combo_->findData(version); index >= 0) {
        ver_combo_->setCurrentIndex(index);
    } else if (version.isEmpty()) {
        ver_combo_->setCurrentIndex(0);
    } else {
        ver_combo_->addItem(version, version);
        ver_combo_->setItemData(ver_combo_->count() - 1, true, kExtraEntryRole);
        ver_combo_->setCurrentIndex(ver_combo_->count() - 1);
    }
}

void DetailPanel::show_report(const QString &id, const BugReport &report) {
    saved_values_.reset();
    shown_id_ = id;
    drop_extra_entries();

    show_from_start(info_id_, report.id);
    show_from_start(info_created_, created_text(report));
    show_from_start(info_type_, report.type);
    show_from_start(info_system_, report.system);
    show_from_start(info_priority_, report.priority);
    info_where_->setPlainText(report.location);
    info_description_->setPlainText(report.description);
    show_from_start(ticket_id_view_, report.ticket_id);
    copy_ticket_button_->setEnabled(!ticket_id_view_->text().isEmpty());
    edit_report_btn_->setEnabled(true);
    delete_report_btn_->setEnabled(true);

    // A status other than the four entries, or a version the catalogue lacks, is
    // shown as it is stored, so saving another field keeps it.
    if (report.status.isEmpty()) {
        status_combo_->setCurrentIndex(0);
    } else if (const int index = status_combo_->findText(report.status); index >= 0) {
        status_combo_->setCurrentIndex(index);
    } else {
        status_combo_->addItem(report.status);
        status_combo_->setCurrentIndex(status_combo_->count() - 1);
    }

    stored_values_ = {report.status, report.solution, report.version};
    sol_edit_->setPlainText(empty_if_null(report.solution));
    show_version(empty_if_null(report.version));

    saved_values_ = current_values();
    update_save_button_state();
}

void DetailPanel::clear() {
    saved_values_.reset();
    shown_id_.clear();
    stored_values_ = DetailValues();
    // Disabled first: resetting the fields disables Save, whose focus would otherwise move
    // to one of these just before it is disabled too.
    for (QPushButton *button : {copy_ticket_button_, edit_report_btn_, delete_report_btn_})
        button->setEnabled(false);
    for (QLineEdit *field : {info_id_, info_created_, info_type_, info_system_, info_priority_})
        field->clear();
    info_where_->clear();
    info_description_->clear();
    drop_extra_entries();
    status_combo_->setCurrentIndex(0);
    sol_edit_->clear();
    ver_combo_->setCurrentIndex(0);
    attachments_->clear();
    ticket_id_view_->clear();
    update_save_button_state();
}

DetailValues DetailPanel::current_values() const {
    return {status_combo_->currentText(), dialog_support::typed_text(*sol_edit_),
            empty_if_null(ver_combo_->currentData().toString())};
}

DetailValues DetailPanel::values_to_save(const BugReport &stored_now) const {
    DetailValues values = current_values();
    if (!saved_values_)
        return values;
    // A field left alone (as the panel was filled: the text widget turns CR LF into LF)
    // keeps what another program stored since. The solution goes back exactly as stored;
    // an untouched status or version nobody else changed is saved as shown, an empty
    // status as "Open".
    if (values.status == saved_values_->status && stored_now.status != stored_values_.status)
        values.status = stored_now.status;
    if (values.solution == saved_values_->solution)
        values.solution = stored_now.solution;
    if (values.version == saved_values_->version && stored_now.version != stored_values_.version)
        values.version = stored_now.version;
    return values;
}

void DetailPanel::update_save_button_state() {
    const bool enabled = !shown_id_.isEmpty() && saved_values_ && current_values() != *saved_values_;
    if (!enabled && save_btn_->hasFocus()) {
        // Qt would hand the focus on to the next control, which after the panel's last
        // button is the window's first one, the search field: it stays in the panel on
        // the control before the button.
        for (QWidget *before = save_btn_->previousInFocusChain(); before != save_btn_;
             before = before->previousInFocusChain()) {
            if (isAncestorOf(before) && before->isEnabled() && before->isVisible() &&
                (before->focusPolicy() & Qt::TabFocus)) {
                before->setFocus(Qt::BacktabFocusReason);
                break;
            }
        }
    }
    save_btn_->setEnabled(enabled);
}

void DetailPanel::set_versions(const QList<VersionEntry> &versions) {
    const QString remembered = ver_combo_->currentData().toString();
    {
        // One state check at the end instead of one per intermediate change.
        const QSignalBlocker blocker(ver_combo_);
        ver_combo_->clear();
        ver_combo_->addItem(QStringLiteral("Not assigned"), QString(QLatin1String("")));
        for (const VersionEntry &entry : versions)
            ver_combo_->add_version(entry, entry.label());
        // A version the catalogue no longer holds stays shown as it was.
        show_version(remembered);
    }
    update_save_button_state();
}

QString DetailPanel::ticket_id() const {
    return text_rules::trimmed(ticket_id_view_->text());
}

int DetailPanel::current_tab() const {
    return detail_tabs_->currentIndex();
}

void DetailPanel::set_current_tab(int index) {
    detail_tabs_->setCurrentIndex(index);
}

int DetailPanel::tab_count() const {
    return detail_tabs_->count();
}
