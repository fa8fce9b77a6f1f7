#pragma once

#include <QDialog>
#include <QString>

class DataManager;
class ElidingComboBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;

// Asks, before a CSV file is read, for the program and version every imported report
// receives and for what to do with an incoming ID that exists with other data. Writes
// nothing itself.
class ImportAssignmentDialog : public QDialog {
    Q_OBJECT

public:
    ImportAssignmentDialog(DataManager &data_manager, const QString &filename, QWidget *parent = nullptr);

    // The chosen program and version label, trimmed; empty unless accepted.
    const QString &selected_version() const { return selected_version_; }
    // "new_id", "skip", "update" or "stop": the second combo box's current choice.
    QString duplicate_policy() const;

    void refresh_versions();
    // Opens the program and version manager, then offers the changed list.
    void manage_versions();
    // "Import CSV": accepts when a program and version is chosen.
    void accept_selection();

private:
    DataManager &data_manager;
    QString selected_version_;

    QLabel *filename_label = nullptr;
    ElidingComboBox *version_combo = nullptr;
    QPushButton *manage_button = nullptr;
    QComboBox *duplicate_combo = nullptr;
    QLabel *guidance = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QPushButton *cancel_button = nullptr;
    QPushButton *import_button = nullptr;
};
