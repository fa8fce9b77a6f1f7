#include "ui/panels/attachments_panel.h"

#include "ui/widgets/flow_layout.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

AttachmentsPanel::AttachmentsPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("attachments_page"));
    auto *attachments_layout = new QVBoxLayout(this);
    auto *attachment_help =
        new QLabel(QStringLiteral("Attach screenshots, logs, or other files to the selected bug report."));
    attachment_help->setWordWrap(true);
    attachments_layout->addWidget(attachment_help);

    attachments_list_ = new QListWidget();
    attachments_list_->setObjectName(QStringLiteral("attachments_list"));
    attachments_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(attachments_list_, &QListWidget::itemDoubleClicked, this, [this] { Q_EMIT open_requested(); });
    // Open and Remove act on the selected file. The keyboard makes a file current without
    // selecting it (Tab into the list, Ctrl with the arrow keys), and then only a faint
    // outline marks it; it is selected as well, as a clicked one is.
    connect(attachments_list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current) {
        if (current && !current->isSelected())
            attachments_list_->setCurrentItem(current, QItemSelectionModel::ClearAndSelect);
    });
    // A click on empty space, or Ctrl with a click, leaves no file selected while one
    // stays current.
    connect(attachments_list_, &QListWidget::itemSelectionChanged, this, [this] { update_file_buttons(); });
    attachments_layout->addWidget(attachments_list_, 1);

    // The buttons share the row's width, and wrap where large text leaves no room for one row.
    auto *attachment_buttons = new FlowLayout();
    const auto add_button = [&](const QString &text, const char *name, void (AttachmentsPanel::*request)()) {
        auto *button = new QPushButton(text);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, [this, request] { Q_EMIT(this->*request)(); });
        attachment_buttons->add_widget(button);
        return button;
    };
    add_button(QStringLiteral("Add File..."), "attachment_add_btn", &AttachmentsPanel::add_requested);
    open_btn_ = add_button(QStringLiteral("Open"), "attachment_open_btn", &AttachmentsPanel::open_requested);
    remove_btn_ =
        add_button(QStringLiteral("Remove"), "attachment_remove_btn", &AttachmentsPanel::remove_requested);
    attachments_layout->addLayout(attachment_buttons);
    update_file_buttons();
}

void AttachmentsPanel::update_file_buttons() {
    const bool chosen = !attachments_list_->selectedItems().isEmpty();
    // A focused button that is disabled would hand the focus on along the chain, past the
    // panel's last control to the window's first one; the list keeps it instead.
    const QWidget *focused = window()->focusWidget();
    if (!chosen && (focused == open_btn_ || focused == remove_btn_))
        attachments_list_->setFocus(Qt::OtherFocusReason);
    open_btn_->setEnabled(chosen);
    remove_btn_->setEnabled(chosen);
}

void AttachmentsPanel::show_attachments(const QList<AttachmentEntry> &entries) {
    attachments_list_->clear();
    for (const AttachmentEntry &entry : entries) {
        // The list owns its items.
        auto *item = new QListWidgetItem(entry.original_name + QStringLiteral("\nAdded ") + entry.added_at,
                                         attachments_list_);
        item->setData(Qt::UserRole, entry.id);
        item->setData(Qt::UserRole + 1, entry.stored_path);
        item->setData(Qt::UserRole + 2, entry.original_name);
    }
    update_file_buttons();
}

void AttachmentsPanel::clear() {
    attachments_list_->clear();
    update_file_buttons();
}

std::optional<AttachmentEntry> AttachmentsPanel::current_attachment() const {
    const QList<QListWidgetItem *> selected = attachments_list_->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    const QListWidgetItem *item = selected.first();
    AttachmentEntry entry;
    entry.id = item->data(Qt::UserRole).toLongLong();
    entry.stored_path = item->data(Qt::UserRole + 1).toString();
    entry.original_name = item->data(Qt::UserRole + 2).toString();
    return entry;
}
