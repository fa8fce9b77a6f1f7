#pragma once

#include "core/records.h"

#include <QList>
#include <QWidget>

#include <optional>

class QListWidget;

// The "Files" page of the detail panel: the files attached to the shown report and the
// buttons that add, open and remove them.
//
// Object names: "attachments_page" (the panel), "attachments_list",
// "attachment_add_btn", "attachment_open_btn", "attachment_remove_btn".
class AttachmentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentsPanel(QWidget *parent = nullptr);

    // Lists these files, each with its name and when it was added.
    void show_attachments(const QList<AttachmentEntry> &entries);
    void clear();
    // The entry of the current file (its id, stored_path and original_name); no value
    // when no file is current.
    std::optional<AttachmentEntry> current_attachment() const;

Q_SIGNALS:
    void add_requested();
    // "Open", or a double click on a file (which makes it the current one).
    void open_requested();
    void remove_requested();

private:
    QListWidget *attachments_list_ = nullptr;
};
