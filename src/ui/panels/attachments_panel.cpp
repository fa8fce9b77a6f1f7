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
    // Open and Remove act on the current file. The keyboard makes a file current without
    // selecting it (Tab into the list, Ctrl with the arrow keys), and then only a faint
    // outline marks it; selected as well, it is marked as a clicked one is.
    connect(attachments_list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current) {
        if (current && !current->isSelected())
            attachments_list_->setCurrentItem(current, QItemSelectionModel::ClearAndSelect);
    });
    attachments_layout->addWidget(attachments_list_, 1);

    // The buttons share the row's width, and wrap where large text leaves no room for one row.
    auto *attachment_buttons = new FlowLayout();
    const auto add_button = [&](const QString &text, const char *name, void (AttachmentsPanel::*request)()) {
        auto *button = new QPushButton(text);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, [this, request] { Q_EMIT(this->*request)(); });
        attachment_buttons->add_widget(button);
    };
    add_button(QStringLiteral("Add File..."), "attachment_add_btn", &AttachmentsPanel::add_requested);
    add_button(QStringLiteral("Open"), "attachment_open_btn", &AttachmentsPanel::open_requested);
    add_button(QStringLiteral("Remove"), "attachment_remove_btn", &AttachmentsPanel::remove_requested);
    attachments_layout->addLayout(attachment_buttons);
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
}

void AttachmentsPanel::clear() {
    attachments_list_->clear();
}

std::optional<AttachmentEntry> AttachmentsPanel::current_attachment() const {
    const QListWidgetItem *item = attachments_list_->currentItem();
    if (!item)
        return std::nullopt;
    AttachmentEntry entry;
    entry.id = item->data(Qt::UserRole).toLongLong();
    entry.stored_path = item->data(Qt::UserRole + 1).toString();
    entry.original_name = item->data(Qt::UserRole + 2).toString();
    return entry;
}
