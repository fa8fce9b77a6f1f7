#pragma once

#include "core/records.h"

#include <QList>
#include <QWidget>

#include <optional>

class QListWidget;
class QPushButton;

// The "Files" page of the detail panel: the files attached to the shown report and the
// buttons that add, open and remove them.
//
// Object names: "attachments_page" (the panel), "attachments_list",
// "attachment_add_btn", "attachment_open_btn", "attachment_remove_btn". Open and Remove
// act on the selected file only, and are disabled while none is selected.
class AttachmentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentsPanel(QWidget *parent = nullptr);

    // Lists these files, each with its name and when it was added.
    void show_attachments(const QList<AttachmentEntry> &entries);
    void clear();
    // The entry of the selected file (its id, stored_path and original_name); no value
    // when no file is selected.
    std::optional<AttachmentEntry> current_attachment() const;

Q_SIGNALS:
    void add_requested();
    // "Open", or a double click on a file (which makes it the current one).
    void open_requested();
    void remove_requested();

private:
    // Open and Remove are enabled while a file is selected.
    void update_file_buttons();

    QListWidget *attachments_list_ = nullptr;
    QPushButton *open_btn_ = nullptr;
    QPushButton *remove_btn_ = nullptr;
};
