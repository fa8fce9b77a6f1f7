#include "core/store/data_manager.h"

#include "core/file_names.h"
#include "core/report_rules.h"
#include "core/store/pending_removals.h"
#include "core/store/store_error.h"
#include "core/store/store_statements.h"
#include "core/store/store_support.h"
#include "core/text_rules.h"
#include "platform/platform.h"

#include <SQLiteCpp/Savepoint.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <array>
#include <optional>
#include <utility>

namespace {

// The fields a full edit may change, in the order their history rows are written.
constexpr std::array<BugReport::Field, 8> kEditableFields = {
    BugReport::Type,   BugReport::Priority, BugReport::Location, BugReport::Description,
    BugReport::Status, BugReport::Solution, BugReport::Version,  BugReport::System,
};

// The fields a quick edit changes, in the order their history rows are written.
constexpr std::array<BugReport::Field, 3> kQuickFields = {BugReport::Status, BugReport::Solution,
                                                          BugReport::Version};

// Sets the fields of one report to texts and renews its updated_at, inside the
// caller's transaction. All the fields are written, changed or not.
template <size_t N>
void update_fields(SQLite::Database &database, const QString &item_id,
                   const std::array<BugReport::Field, N> &fields, const std::array<QString, N> &texts,
                   const QString &now) {
    SQLite::Statement update(database, store_statements::report_update_sql(fields));
    int index = 1;
    for (const QString &text : texts)
        update.bind(index++, text.toStdString());
    update.bind(index++, now.toStdString());
    update.bind(index, item_id.toStdString());
    update.exec();
}

const QString kNoLongerExists = QStringLiteral("The selected bug no longer exists.");

// What an edit that failed could not do, before the data file's name.
QString changes_to(const QString &item_id) {
    return QStringLiteral("save the changes to the report '%1' in").arg(item_id);
}

} // namespace

using store_support::text_of;

std::optional<OperationResult> DataManager::_begin_edit(std::optional<SQLite::Transaction> &transaction,
                                                        const QString &item_id) {
    try {
        transaction.emplace(db(), SQLite::TransactionBehavior::IMMEDIATE);
    } catch (const std::exception &e) {
        return OperationResult{false, _operation_error(e, changes_to(item_id))};
    }
    return std::nullopt;
}

OperationResult DataManager::update_item(const QString &item_id, const QString &status,
                                         const QString &solution, const QString &version) {
    std::optional<SQLite::Transaction> transaction;
    if (std::optional<OperationResult> refused = _begin_edit(transaction, item_id))
        return *refused;
    // A failed read reaches the caller; the transaction rolls back.
    const std::optional<BugReport> stored = get_bug(item_id);
    if (!stored)
        return {false, kNoLongerExists};

    const std::array<QString, kQuickFields.size()> new_texts = {text_of(status), text_of(solution),
                                                                text_of(version)};
    try {
        update_fields(db(), item_id, kQuickFields, new_texts, _now());
        for (size_t i = 0; i < kQuickFields.size(); ++i) {
            const BugReport::Field field = kQuickFields[i];
            const QString old_text = text_of(stored->field(field));
            if (old_text != new_texts[i])
                _record_history(item_id, BUG_FIELDS[field], old_text, new_texts[i], HistoryAction::edited);
        }
        transaction->commit();
    } catch (const std::exception &e) {
        return {false, _operation_error(e, changes_to(item_id))};
    }
    return {true, QStringLiteral("Bug report updated.")};
}

OperationResult DataManager::update_bug_details(const QString &item_id, const BugValues &values) {
    std::optional<SQLite::Transaction> transaction;
    if (std::optional<OperationResult> refused = _begin_edit(transaction, item_id))
        return *refused;
    // A failed read or matching scan reaches the caller; the transaction rolls back.
    const std::optional<BugReport> stored = get_bug(item_id);
    if (!stored)
        return {false, kNoLongerExists};

    BugReport updated = *stored;
    for (const BugReport::Field field : kEditableFields) {
        const QString &name = BUG_FIELDS[field];
        const QString value = values.contains(name) ? values.value(name) : stored->field(field);
        updated.field(field) = text_rules::trimmed(text_of(value));
    }
    if (updated.description.isEmpty())
        return {false, QStringLiteral("A description is required.")};
    if (const std::optional<QString> matching = find_matching_bug(updated, item_id))
        return {false,
                QStringLiteral("These details match existing bug '") + *matching + QStringLiteral("'.")};

    QList<BugReport::Field> changed;
    for (const BugReport::Field field : kEditableFields) {
        if (text_of(stored->field(field)) != updated.field(field))
            changed.append(field);
    }
    if (changed.isEmpty())
        return {true, QStringLiteral("No report details changed.")};

    std::array<QString, kEditableFields.size()> new_texts;
    for (size_t i = 0; i < kEditableFields.size(); ++i)
        new_texts[i] = updated.field(kEditableFields[i]);
    try {
        update_fields(db(), item_id, kEditableFields, new_texts, _now());
        for (const BugReport::Field field : changed)
            _record_history(item_id, BUG_FIELDS[field], text_of(stored->field(field)), updated.field(field),
                            HistoryAction::edited_report);
        transaction->commit();
    } catch (const std::exception &e) {
        return {false, _operation_error(e, changes_to(item_id))};
    }
    return {true, QStringLiteral("Bug report details updated.")};
}

bool DataManager::delete_item(const QString &item_id) {
    const DeleteOutcome outcome = _delete_report(item_id);
    return outcome.deleted && !outcome.files_left;
}

DataManager::DeleteOutcome DataManager::_delete_report(const QString &item_id) {
    // The report's copies are finished first, so that their removal finds them.
    _settle_report_folder(file_names::report_folder_name(item_id));

    DeleteOutcome outcome;
    QList<pending_removals::Removal> removals;
    try {
        SQLite::Transaction transaction(db(), SQLite::TransactionBehavior::IMMEDIATE);
        if (!_delete_report_row(item_id, &removals))
            return outcome;
        transaction.commit();
    } catch (const std::exception &) {
        return outcome;
    }
    platform::fault_point("report deleted");
    outcome.deleted = true;
    outcome.files_left = _remove_recorded(removals).has_value();
    return outcome;
}

bool DataManager::_delete_report_row(const QString &item_id, QList<pending_removals::Removal> *removals) {
    // Recorded before the rows go: the schema's cascade deletes the attachment rows.
    const QList<pending_removals::Removal> recorded = pending_removals::record_report(db(), item_id);
    SQLite::Statement remove(db(), "DELETE FROM bugs WHERE id = ?");
    remove.bind(1, item_id.toStdString());
    if (remove.exec() == 0)
        return false;
    _record_history(item_id, QStringLiteral("record"), QStringLiteral("Existing record"),
                    QStringLiteral("Deleted"), HistoryAction::deleted);
    removals->append(recorded);
    return true;
}

OperationResult DataManager::bulk_delete_items(const QStringList &item_ids) {
    QStringList unique_ids;
    for (const QString &element : item_ids) {
        if (!element.isEmpty() && !unique_ids.contains(element))
            unique_ids.append(element);
    }
    if (unique_ids.isEmpty())
        return {false, QStringLiteral("Select at least one bug report.")};
    copy_settle.wait();

    QList<BugReport> reports;
    for (const QString &id : unique_ids) {
        const std::optional<BugReport> report = get_bug(id);
        if (!report)
            return {false,
                    QStringLiteral("One or more selected bug reports no longer exist. Refresh the table "
                                   "and try again.")};
        reports.append(*report);
    }
    for (const BugReport &report : reports) {
        if (!report_rules::bulk_deletable_status(text_of(report.status)))
            return {false, QStringLiteral("Bulk delete is only available for Resolved or Closed reports. No "
                                          "reports were deleted.")};
    }

    // A report whose row went counts as deleted even when some of its copies stayed on
    // disk; the message then says so, and the result is a failure so that it is shown.
    //
    // All the rows go in one transaction, so the whole deletion costs one sync to disk.
    // Each report has a savepoint of its own: a failed report rolls back only its own
    // rows, and the others are still tried and kept. Copies are removed only once the
    // commit has made their reports' deletion final.
    qsizetype deleted = 0;
    QList<pending_removals::Removal> removals;
    // The first failure of the data file, which the message names with its cause.
    std::optional<QString> file_failure;
    auto note_failure = [&](const std::exception &error) {
        if (!file_failure)
            file_failure = store_error::file_failure_cause(error, conn ? conn->getHandle() : nullptr);
    };
    try {
        SQLite::Transaction transaction(db(), SQLite::TransactionBehavior::IMMEDIATE);
        for (const QString &id : unique_ids) {
            try {
                SQLite::Savepoint savepoint(db(), "delete_report");
                _settle_report_folder(file_names::report_folder_name(id));
                QList<pending_removals::Removal> recorded;
                if (!_delete_report_row(id, &recorded))
                    continue;
                savepoint.release();
                ++deleted;
                removals.append(recorded);
            } catch (const std::exception &error) {
                // The savepoint has rolled back this report's rows only, unless SQLite
                // gave up the whole transaction (a full disk, say): then none went.
                note_failure(error);
                if (sqlite3_get_autocommit(db().getHandle()))
                    throw;
            }
        }
        transaction.commit();
        platform::fault_point("reports deleted");
    } catch (const std::exception &error) {
        note_failure(error);
        deleted = 0;
        removals.clear();
    }

    const bool files_left = _remove_recorded(removals).has_value();
    QString message =
        deleted == unique_ids.size()
            ? QStringLiteral("%1 bug reports were deleted.").arg(deleted)
            : QStringLiteral("Only %1 of %2 reports could be deleted.").arg(deleted).arg(unique_ids.size());
    if (deleted != unique_ids.size() && file_failure) {
        const qsizetype kept = unique_ids.size() - deleted;
        const QString reports =
            kept == 1 ? QStringLiteral("1 report") : QStringLiteral("%1 reports").arg(kept);
        message += u' ' + store_error::failure(QStringLiteral("delete %1 from").arg(reports), database_path,
                                               *file_failure);
    }
    if (files_left)
        message += QStringLiteral(" Some attached files could not be removed.");
    return {deleted == unique_ids.size() && !files_left, message};
}
