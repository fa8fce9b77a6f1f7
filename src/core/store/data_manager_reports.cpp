/*
 * Looks up, matches and adds reports in the bugs table. get_bug reads one row through a raw
 * prepared statement, and fetch_all reads them all, turning file failures into a StoreError that
 * names the file. find_matching_bug uses the content index when it is ready and otherwise compares
 * content signatures over every stored report. add_bug trims and checks the values, refuses a
 * taken id or a matching report, and then inserts the row with its creation history in one
 * immediate transaction.
 */
#include "core/store/data_manager.h"

#include "core/report_ids.h"
#include "core/store/content_hash.h"
#include "core/store/content_index.h"
#include "core/store/id_hints.h"
#include "core/store/report_reading.h"
#include "core/store/store_error.h"
#include "core/store/store_statements.h"
#include "core/text_rules.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <string>
#include <string_view>

namespace {

using store_statements::RawStatement;

} // namespace

// --- Lookup -----------------------------------------------------------------------------

bool DataManager::bug_exists(const QString &item_id) {
    SQLite::Statement query(db(), "SELECT 1 FROM bugs WHERE id = ?");
    query.bind(1, item_id.toStdString());
    return query.executeStep();
}

std::optional<BugReport> DataManager::get_bug(const QString &item_id) {
    const std::string id = item_id.toStdString();
    RawStatement query(db(), store_statements::report_by_id_sql());
    query.bind(1, id);
    if (!query.next_row())
        return std::nullopt;
    return store_statements::read_report(query);
}

QList<BugReport> DataManager::fetch_all() {
    try {
        return report_reading::read_all(db());
    } catch (const SQLite::Exception &error) {
        // A lock another program holds, a damaged file: say which file.
        if (!store_error::is_file_failure(error.getErrorCode()))
            throw;
        throw StoreError(_operation_error(error, QStringLiteral("read the reports from")));
    }
}

// --- Free IDs ---------------------------------------------------------------------------

QString DataManager::next_available_id(const QString &requested_id) {
    // One callback tells whether an id is taken; the other asks the id hints for the first free
    // number of an id form.
    return report_ids::next_free(
        requested_id, [this](const QString &base) { return bug_exists(base); },
        [this](const report_ids::IdForm &form) {
            db(); // throws once closed, when the hints are gone too
            return id_hints_->first_free_number(form);
        });
}

// --- Matching ---------------------------------------------------------------------------

bool DataManager::_same_record(const BugReport &left, const BugReport &right) {
    // Every field but the two ids is compared after trimming, so values differing only in
    // surrounding spaces count as the same record.
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        if (i == BugReport::Id || i == BugReport::TicketId)
            continue;
        // A null text (no value) compares equal to empty text.
        if (text_rules::trimmed(left[i]) != text_rules::trimmed(right[i]))
            return false;
    }
    return true;
}

std::optional<QString> DataManager::find_matching_bug(const BugReport &values,
                                                      const std::optional<QString> &exclude_id) {
    db(); // throws once closed, when the index is gone too
    if (content_index_->ready())
        return content_index_->find(values, exclude_id);
    // A bugs table from before the report columns has no index: a walk over the reports.
    const QStringList signature = content_signature(values);
    for (const BugReport &stored : fetch_all()) {
        if ((!exclude_id || stored.id != *exclude_id) && content_signature(stored) == signature)
            return stored.id;
    }
    return std::nullopt;
}

// --- Creation ---------------------------------------------------------------------------

OperationResult DataManager::add_bug(const BugReport &values) {
    BugReport record;
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        const QString text = text_rules::trimmed(values[i]);
        // A null trimmed value becomes empty, non-null text, so the record holds no null fields.
        record[i] = text.isNull() ? QString(QLatin1String("")) : text;
    }
    if (record.id.isEmpty())
        return {false, QStringLiteral("A unique bug ID is required.")};
    if (record.description.isEmpty())
        return {false, QStringLiteral("A description is required.")};

    // An existing id is always refused; the message only says whether its stored content is
    // identical.
    if (const auto existing = get_bug(record.id)) {
        if (_same_record(record, *existing))
            return {false, QStringLiteral("This exact report already exists as bug '%1'.").arg(record.id)};
        return {false, QStringLiteral("Bug ID '%1' already exists with different information. Choose a "
                                      "unique ID or edit the existing bug report.")
                           .arg(record.id)};
    }
    if (const auto matching = find_matching_bug(record))
        return {
            false,
            QStringLiteral("This report matches existing bug '%1' and was not added again.").arg(*matching)};

    // The default status is applied after the matching check, so a report with an empty status is
    // matched as given.
    if (record.status.isEmpty())
        record.status = QStringLiteral("Open");
    // Taken once, before the transaction, so the row and its history share one time stamp.
    const std::string now = _now().toStdString();

    try {
        SQLite::Database &database = db();
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        // values holds only views into texts, so texts must stay alive until the insert has run.
        std::array<std::string, BugReport::FieldCount> texts;
        std::array<std::string_view, BugReport::FieldCount> values;
        for (int i = 0; i < BugReport::FieldCount; ++i) {
            texts[size_t(i)] = record[i].toStdString();
            values[size_t(i)] = texts[size_t(i)];
        }
        // The insert calls generate_ticket_id when it needs a ticket, inside this transaction.
        store_statements::ReportInsert(database.getHandle()).insert(values, now, [this] {
            return generate_ticket_id();
        });
        // Written in the same transaction, so a failed commit leaves neither the row nor its
        // history.
        _record_history(record.id, QStringLiteral("record"), QString(), QStringLiteral("Created manually"),
                        HistoryAction::created);
        transaction.commit();
    } catch (const std::exception &error) {
        return {false, _operation_error(error, QStringLiteral("add the report '%1' to").arg(record.id))};
    }
    return {true, QStringLiteral("Bug '%1' was created.").arg(record.id)};
}
