#pragma once

#include "core/records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AttachmentsPanel;
class ElidingComboBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;

// The editable values of the detail panel: status, solution, version label.
struct DetailValues {
    QString status;
    QString solution;
    QString version;
    bool operator==(const DetailValues &other) const {
        return status == other.status && solution == other.solution && version == other.version;
    }
    bool operator!=(const DetailValues &other) const { return !(*this == other); }
};

// The right side of the window: the shown report in the pages "Info", "Files" (the
// attachments panel) and "Ticket". Status, solution and version can be edited; "Save
// Changes" is enabled only while they differ from the values loaded for the report.
//
// Object names: "DetailPanel" (the panel, a style hook), "detail_tabs", "info_id",
// "info_created", "info_type", "info_system", "info_priority", "info_where",
// "info_description", "status_combo", "sol_edit", "ver_combo", "delete_report_btn",
// "ticket_id_view", "copy_ticket_button". The save button and the edit button carry the
// style hooks "PrimaryButton" and "SecondaryActionButton" as their names; each is the
// only one of that name in the panel.
class DetailPanel : public QWidget {
    Q_OBJECT
public:
    explicit DetailPanel(QWidget *parent = nullptr);

    // Shows report under id (the ID it was selected by) and enables the report buttons.
    void show_report(const QString &id, const BugReport &report);
    // Empties every field and disables the report buttons.
    void clear();
    // ID of the shown report; empty when none is shown.
    const QString &shown_id() const { return shown_id_; }

    DetailValues current_values() const;
    // The values to store over stored_now, the shown report as stored now: what the user
    // changed since the panel was filled; a field left alone keeps stored_now's value
    // when another program wrote it meanwhile.
    DetailValues values_to_save(const BugReport &stored_now) const;
    void update_save_button_state();

    // Refills the version list from the catalogue; the shown version stays selected,
    // also when the catalogue no longer holds it.
    void set_versions(const QList<VersionEntry> &versions);

    // The ticket ID shown, trimmed.
    QString ticket_id() const;

    int current_tab() const;
    void set_current_tab(int index);
    int tab_count() const;

    AttachmentsPanel *attachments() const { return attachments_; }

Q_SIGNALS:
    void save_requested();
    void edit_requested();
    void delete_requested();
    void copy_ticket_requested();
    void current_tab_changed();

private:
    // The panel's width unless its content needs more.
    static constexpr int kNarrowest = 340;

    void build_info_page();
    void build_ticket_page();
    // Combo entries added for stored values that the lists lack.
    void drop_extra_entries();
    // Selects the version entry with this data, adding it as an extra entry when the
    // list lacks it.
    void show_version(const QString &version);

    QString shown_id_;
    std::optional<DetailValues> saved_values_;
    // The shown report's status, solution and version exactly as stored when the panel
    // was filled: the text widget normalises line breaks, and a field left alone is saved
    // as it is stored.
    DetailValues stored_values_;

    QTabWidget *detail_tabs_ = nullptr;
    QLineEdit *info_id_ = nullptr;
    QLineEdit *info_created_ = nullptr;
    QLineEdit *info_type_ = nullptr;
    QLineEdit *info_system_ = nullptr;
    QLineEdit *info_priority_ = nullptr;
    QTextEdit *info_where_ = nullptr;
    QTextEdit *info_description_ = nullptr;
    ElidingComboBox *status_combo_ = nullptr;
    QTextEdit *sol_edit_ = nullptr;
    ElidingComboBox *ver_combo_ = nullptr;
    QPushButton *save_btn_ = nullptr;
    QPushButton *edit_report_btn_ = nullptr;
    QPushButton *delete_report_btn_ = nullptr;
    AttachmentsPanel *attachments_ = nullptr;
    QLineEdit *ticket_id_view_ = nullptr;
    QPushButton *copy_ticket_button_ = nullptr;
};
