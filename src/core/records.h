#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Plain records that cross between the data store and the windows.

// The result of every writing operation: a flag and a text shown to the user as it is.
struct OperationResult {
    bool success = false;
    QString message;
};

// The report field names in their order: the CSV columns and the table columns follow it.
inline const QStringList BUG_FIELDS = {
    QStringLiteral("id"),          QStringLiteral("date"),     QStringLiteral("time"),
    QStringLiteral("type"),        QStringLiteral("priority"), QStringLiteral("location"),
    QStringLiteral("description"), QStringLiteral("status"),   QStringLiteral("solution"),
    QStringLiteral("version"),     QStringLiteral("system"),   QStringLiteral("ticket_id"),
};

// One report. A null QString is "no value" (a column an upgrade added to an older
// row); an empty, non-null QString is empty text.
struct BugReport {
    enum Field {
        Id,
        Date,
        Time,
        Type,
        Priority,
        Location,
        Description,
        Status,
        Solution,
        Version,
        System,
        TicketId,
        FieldCount
    };

    QString id;
    QString date;
    QString time;
    QString type;
    QString priority;
    QString location;
    QString description;
    QString status;
    QString solution;
    QString version;
    QString system;
    QString ticket_id;

    // The members in BUG_FIELDS order, for code that walks every field.
    static const std::array<QString BugReport::*, FieldCount> kMembers;

    QString &field(Field f) { return this->*kMembers[f]; }
    const QString &field(Field f) const { return this->*kMembers[f]; }
    QString &operator[](int index) { return this->*kMembers[size_t(index)]; }
    const QString &operator[](int index) const { return this->*kMembers[size_t(index)]; }

    // The field's index for a BUG_FIELDS name, or no value for any other name.
    static std::optional<Field> field_index(const QString &name);
    // Value by field name; a null text for an unknown name.
    QString value(const QString &name) const;

    bool operator==(const BugReport &other) const;
    bool operator!=(const BugReport &other) const { return !(*this == other); }
};

// Partial report values keyed by field name, as forms and edits hand them in: a
// missing key is a missing field, a null text is no value.
using BugValues = QMap<QString, QString>;

BugValues to_values(const BugReport &report);

// One catalogue row.
struct VersionEntry {
    qint64 id = 0;
    QString program;
    QString version;

    // The text a report stores for it: the program, " - ", the version.
    QString label() const { return program + separator() + version; }
    static QString separator() { return QStringLiteral(" - "); }
};

// One change-history row.
struct HistoryEntry {
    qint64 id = 0;
    QString changed_at;
    QString field;
    QString old_value;
    QString new_value;
    QString action;
};

// One attachment row; stored_path is relative to the database file's folder.
struct AttachmentEntry {
    qint64 id = 0;
    QString original_name;
    QString stored_path;
    QString added_at;
};

struct ReportStatistics {
    qint64 total = 0;
    qint64 open = 0;
    qint64 in_progress = 0;
    qint64 resolved = 0;
    qint64 closed = 0;
    qint64 urgent = 0;
    QMap<QString, qint64> by_status;
};

// What changed in the reports since the last DataManager::take_changes().
struct ReportChanges {
    // Read all reports again (fetch_all): another connection committed changes, more
    // reports changed than was asked for, or a report ID that is not text or reads
    // otherwise than stored (the IDs as read do not give SQLite's order then). changed
    // and deleted are empty then.
    bool full_reload = false;
    // Reports added or changed, in ID order, read as fetch_all reads them.
    QList<BugReport> changed;
    // IDs of reports that no longer exist (deleted, or renamed away), in ID order.
    QStringList deleted;
};

// What a CSV import does with a report whose ID exists with different data.
namespace DuplicatePolicy {
inline const QString new_id = QStringLiteral("new_id");
inline const QString skip = QStringLiteral("skip");
inline const QString update = QStringLiteral("update");
inline const QString stop = QStringLiteral("stop");
} // namespace DuplicatePolicy
