#pragma once

#include "core/records.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class DataManager;
class ElidingComboBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTextEdit;

// The form that records a new report (no record given) or edits the details of one
// (a record given). Accepted only after the store took the report; created_id() then
// names it.
class NewBugDialog : public QDialog {
    Q_OBJECT

public:
    explicit NewBugDialog(DataManager &data_manager, QWidget *parent = nullptr,
                          const std::optional<BugReport> &report = std::nullopt);

    // The ID of the report added (create mode, empty until then) or edited.
    const QString &created_id() const { return created_id_; }
    bool is_edit_mode() const { return report_.has_value(); }

    // The clock read once per new report for its date and time.
    void set_clock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // The save command of the "Create Bug" / "Save Changes" button.
    void create_bug();

private:
    // What the form showed right after it was filled from the record, so that a field
    // the user left alone is saved as stored.
    struct LoadedState {
        QString type;
        QString system;
        int priority_index = -1;
        int status_index = -1;
        int version_index = -1;
        QString location;
        QString description;
        QString solution;
    };

    bool _validate_required_fields();
    BugValues _editable_values() const;
    void _load_report();
    QString _next_id_for_type() const;
    void _update_system_visibility();
    bool type_is_system() const;
    // Edit mode: whether values differ from the record in any editable field.
    bool changes_record(const BugValues &values) const;

    DataManager &data_manager;
    std::optional<BugReport> report_;
    std::optional<LoadedState> loaded_;
    QString created_id_;
    std::function<QDateTime()> clock_ = &QDateTime::currentDateTime;

    QFormLayout *form = nullptr;
    QComboBox *type_input = nullptr;
    QComboBox *system_input = nullptr;
    QLabel *system_label = nullptr;
    QComboBox *priority_input = nullptr;
    QTextEdit *where_input = nullptr;
    QComboBox *status_input = nullptr;
    ElidingComboBox *version_input = nullptr;
    QTextEdit *description_input = nullptr;
    QTextEdit *solution_input = nullptr;
    QPushButton *create_button = nullptr;
};
