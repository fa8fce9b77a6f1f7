#include "core/store/csv_importer.h"

#include "core/csv/csv.h"
#include "core/store/change_log.h"
#include "core/store/content_hash.h"
#include "core/store/content_index.h"
#include "core/store/data_manager.h"
#include "core/store/store_error.h"
#include "core/store/store_support.h"
#include "core/text_rules.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

using csv_import::append_trimmed;
using csv_import::HashChains;
using csv_import::sorted_id_list;
using csv_import::utf8;
using store_statements::RawStatement;
using store_support::assign_utf8;
using store_support::text_of;

CsvImporter::CsvImporter(DataManager &store, const std::optional<QString> &assigned_version,
                         const QString &policy)
    : store_(store), assigned_version_(assigned_version), policy_(policy),
      history_created_(utf8(HistoryAction::created)) {}

// --- Reading the file -------------------------------------------------------------------

// Every record is checked; nothing is written before the whole file passed.
auto CsvImporter::read_and_check_file(const QString &filepath) -> Refusal {
    if (Refusal refusal = read_bytes(filepath))
        return refusal;
    csv::Reader reader(bytes_);
    if (Refusal refusal = read_header(reader))
        return refusal;
    if (Refusal refusal = read_records(reader))
        return refusal;
    bytes_.clear(); // every kept record is in records_
    return check_ids();
}

// The file is held as bytes and read once. Each kept record's fields stay as the UTF-8
// they are written in: most are never decoded into text at all.
auto CsvImporter::read_bytes(const QString &filepath) -> Refusal {
    auto failure = [&](const QString &cause) {
        return store_error::failure(QStringLiteral("import"), filepath, cause);
    };
    const QString not_regular = QStringLiteral("it is not a regular file but a device, pipe or socket");
    // Only a regular file has an end: a pipe or a device such as /dev/zero would be read
    // into memory without bound (and a pipe's opening waits for a writer). Links count
    // as what they point to.
    const QFileInfo info(filepath);
    if (info.isDir())
        return failure(QStringLiteral("it is a folder, not a CSV file"));
    if (info.exists() && !info.isFile())
        return failure(not_regular);
    {
        QFile file(filepath);
        if (!file.open(QIODevice::ReadOnly))
            return failure(file.errorString());
        // What was opened may have been put in the file's place since the check.
        if (file.isSequential())
            return failure(not_regular);
        bytes_ = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return failure(file.errorString());
    }
    if (!csv::is_valid_utf8(bytes_))
        return QStringLiteral("The CSV file is not valid UTF-8 text.");
    return std::nullopt;
}

auto CsvImporter::read_header(csv::Reader &reader) -> Refusal {
    QStringList header;
    reader.read_header(header);
    const csv::Columns columns(header);

    QStringList missing;
    static const QStringList kRequired = {QStringLiteral("Date"), QStringLiteral("Description"),
                                          QStringLiteral("ID"),   QStringLiteral("Priority"),
                                          QStringLiteral("Time"), QStringLiteral("Type"),
                                          QStringLiteral("Where")};
    for (const QString &name : kRequired) {
        if (!columns.contains(name))
            missing << name;
    }
    if (!missing.isEmpty())
        return QStringLiteral("Missing required CSV columns: ") + missing.join(QStringLiteral(", "));

    // "Where" holds the location.
    for (int i = 0; i < BugReport::FieldCount; ++i)
        column_of_[size_t(i)] = columns.index(csv::CSV_HEADERS[i]);
    version_given_ =
        assigned_version_ ? utf8(text_rules::trimmed(text_of(*assigned_version_))) : std::string();
    return std::nullopt;
}

// Keeps each record with its fields trimmed, absent ones empty. A record whose content
// an earlier one of the file already carries is dropped and counted.
auto CsvImporter::read_records(csv::Reader &reader) -> Refusal {
    // Counted, not guessed from the line breaks: a quoted cell may hold any number of them.
    const qsizetype most_records = reader.count_records();
    file_ids_.reserve(size_t(most_records));
    rows_.reserve(size_t(most_records));
    // Trimmed fields are no longer than the file's, but for a given version and "Open".
    records_.reserve(size_t(bytes_.size()) + size_t(most_records) * (version_given_.size() + 4),
                     size_t(most_records));

    HashChains seen_content; // item i is rows_[i]
    seen_content.reserve(size_t(most_records));
    std::string fields;
    std::vector<size_t> ends;
    auto cell = [&](qsizetype column) {
        if (column < 0 || size_t(column) >= ends.size())
            return std::string_view(); // absent, or a record too short to reach it
        const size_t begin = column == 0 ? 0 : ends[size_t(column) - 1];
        return std::string_view(fields).substr(begin, ends[size_t(column)] - begin);
    };
    qint64 row_number = 1;
    while (reader.read_record(fields, ends)) {
        ++row_number;
        const size_t index = records_.size();
        for (int i = 0; i < BugReport::FieldCount; ++i) {
            const std::string_view value = cell(column_of_[size_t(i)]);
            if (i == BugReport::Version && assigned_version_)
                records_.buffer() += version_given_;
            else if (i == BugReport::Status && value.empty())
                records_.buffer() += "Open"; // a cell of blanks only gives empty text
            else
                append_trimmed(records_.buffer(), value);
            records_.end_field();
        }
        const std::string_view id = records_.field(index, BugReport::Id);
        if (id.empty())
            return QStringLiteral("Row %1 has no ID.").arg(row_number);
        if (!file_ids_.insert(id))
            repeated_in_file_ << id_of(index);

        const qint64 key = records_.content_hash(index);
        std::optional<QStringList> signature; // built only when a hash repeats
        const bool repeated = seen_content.any_of(key, [&](size_t earlier) {
            if (!signature)
                signature = content_signature(records_.report(index));
            return content_signature(records_.report(earlier)) == *signature;
        });
        if (repeated) {
            ++repeated_content_;
            records_.drop_last();
            continue;
        }
        seen_content.add(key);
        rows_.push_back(Row{key});
    }
    return std::nullopt;
}

auto CsvImporter::check_ids() const -> Refusal {
    if (rows_.empty())
        return QStringLiteral("The CSV file contains no bug records.");
    if (!repeated_in_file_.isEmpty())
        return QStringLiteral("Duplicate IDs were found within the CSV file: ") +
               sorted_id_list(repeated_in_file_) + u'.';
    return std::nullopt;
}

// --- The stored reports under the file's IDs --------------------------------------------

// One look-up per record through the ID index: cheaper than lists of IDs, which SQLite
// first sorts into a table of their own. The transaction that applies the records
// starts here: the look-ups then share one read lock instead of taking the file's lock
// once per record. Nothing is written before every record has been looked up. It takes
// the write lock at once: a lock taken later could not wait for another program's.
auto CsvImporter::classify_stored_reports() -> Refusal {
    database_ = &store_.db();
    page_cache_.emplace(*database_);
    transaction_.emplace(*database_, SQLite::TransactionBehavior::IMMEDIATE);
    QStringList conflicting_ids;
    {
        RawStatement lookup(*database_, store_statements::report_by_id_sql());
        for (size_t i = 0; i < rows_.size(); ++i) {
            lookup.reset();
            lookup.bind(1, records_.field(i, BugReport::Id));
            if (!lookup.next_row())
                continue;
            const BugReport stored = store_statements::read_report(lookup);
            Row &row = rows_[i];
            if (DataManager::_same_record(stored, records_.report(i))) {
                row.stored = Row::Stored::Same;
            } else {
                row.stored = Row::Stored::Conflict;
                conflicting_ids << id_of(i);
            }
        }
    }
    if (!conflicting_ids.isEmpty() && policy_ == DuplicatePolicy::stop)
        return QStringLiteral("Import stopped. These IDs already exist but contain different data: ") +
               sorted_id_list(conflicting_ids) + u'.';
    return std::nullopt;
}

// --- Applying the records ---------------------------------------------------------------

void CsvImporter::apply_records() {
    now_ = utf8(DataManager::_now());
    load_stored_hashes();
    written_.reserve(rows_.size());
    written_entries_.reserve(rows_.size());
    store_.change_log_->suspend_insert();
    statements_.emplace(*database_);
    for (size_t index = 0; index < rows_.size(); ++index)
        apply_record(index);
    statements_->history.flush();
}

// Content matches go through the store's kept content index. A per-row query of it
// would cost about as much as the insert itself, so the hashes it holds are kept in
// memory for the transaction: a hash found neither there nor among the reports written
// here cannot match, and only a hash found (rare) asks the index and the reports
// written here for candidates. The import indexes the reports it inserts itself, in
// hash order before it commits (see content_index).
void CsvImporter::load_stored_hashes() {
    ContentIndex &index = *store_.content_index_;
    if (!index.ready())
        return;
    // An index not filled yet stays so: a hash found fills it (see matches_other), and
    // one still not filled at the end is filled, with this import's reports, by its
    // first look-up.
    stored_hashes_ = index.stored_hashes(true); // before the first write
    index.suspend_insert_trigger();
}

namespace {

// The fields a record brings to a stored report it updates: all but the ID and the ticket.
const std::vector<BugReport::Field> kUpdatedFields = [] {
    std::vector<BugReport::Field> fields;
    for (int f = BugReport::Date; f <= BugReport::System; ++f)
        fields.push_back(BugReport::Field(f));
    return fields;
}();

} // namespace

CsvImporter::Statements::Statements(SQLite::Database &database)
    : insert(database.getHandle()), history(database.getHandle()),
      read_stored(database, store_statements::report_by_id_sql()),
      update(database, store_statements::report_update_sql(kUpdatedFields)),
      read_content(database, "SELECT " + store_statements::signature_columns() + " FROM bugs WHERE id = ?"),
      candidates(database, "SELECT id FROM bug_content WHERE hash = ?") {}

void CsvImporter::apply_record(size_t index) {
    const Row &row = rows_[index];
    if (row.stored == Row::Stored::Same) {
        ++identical_;
        return;
    }
    if (matches_other(index)) {
        ++matched_;
        return;
    }
    if (row.stored == Row::Stored::No)
        insert_new(index);
    else if (policy_ == DuplicatePolicy::new_id)
        insert_under_new_id(index);
    else if (policy_ == DuplicatePolicy::skip)
        ++skipped_;
    else
        update_stored(index);
}

// Whether a report other than the incoming one's ID carries its content.
bool CsvImporter::matches_other(size_t index) {
    const Row &row = rows_[index];
    if (!store_.content_index_->ready())
        return store_.find_matching_bug(records_.report(index), id_of(index)).has_value();
    const bool stored = std::binary_search(stored_hashes_.cbegin(), stored_hashes_.cend(), row.content_hash);
    if (!stored && !written_.contains(row.content_hash) && !updated_hashes_.contains(row.content_hash))
        return false;
    const QString own_id = id_of(index);
    std::optional<QStringList> signature;
    auto same_content = [&](const QString &id) {
        if (id == own_id)
            return false;
        if (!signature)
            signature = content_signature(records_.report(index));
        return stored_signature(id) == *signature;
    };
    if (written_.any_of(row.content_hash, [&](size_t item) {
            const std::string_view id = written_entries_[item].second;
            return same_content(csv::decode(id.data(), qsizetype(id.size())));
        }))
        return true;
    // Fills the index when it waits for its first look-up, this import's reports so far
    // included (the fill reads them; indexing them again at the end changes nothing).
    store_.content_index_->sync();
    SQLite::Statement &candidates = statements_->candidates;
    candidates.reset();
    candidates.bind(1, static_cast<int64_t>(row.content_hash));
    while (candidates.executeStep()) {
        if (same_content(text_of(candidates.getColumn(0)))) {
            candidates.reset();
            return true;
        }
    }
    return false;
}

QStringList CsvImporter::stored_signature(const QString &id) {
    RawStatement &read_content = statements_->read_content;
    const std::string id_bytes = utf8(id);
    read_content.reset();
    read_content.bind(1, id_bytes);
    BugReport stored;
    if (read_content.next_row()) {
        for (size_t i = 0; i < std::size(kSignatureFields); ++i)
            stored.field(kSignatureFields[i]) = read_content.text(int(i));
    }
    read_content.reset(); // before id_bytes goes
    return content_signature(stored);
}

void CsvImporter::insert_new(size_t index) {
    const std::string_view id = records_.field(index, BugReport::Id);
    insert_report(record_values(index));
    note_written(rows_[index].content_hash, id);
    write_history(id, "record", std::string_view(), "Imported from CSV", history_created_);
    ++inserted_;
}

void CsvImporter::insert_under_new_id(size_t index) {
    const Row &row = rows_[index];
    if (!free_ids_) {
        QSet<QString> taken = file_ids_.texts();
        SQLite::Statement ids(*database_, "SELECT id FROM bugs");
        while (ids.executeStep())
            taken.insert(text_of(ids.getColumn(0)));
        free_ids_.emplace(std::move(taken));
    }
    const QString id = id_of(index);
    const QString new_id = free_ids_->next(id);
    const std::string &new_id_bytes = new_ids_.emplace_back(utf8(new_id));
    std::array<std::string_view, BugReport::FieldCount> values = record_values(index);
    values[BugReport::Id] = new_id_bytes;
    insert_report(values);
    note_written(row.content_hash, new_id_bytes);
    record_history(new_id, QStringLiteral("id"), id, new_id, HistoryAction::created_with_new_id);
    ++inserted_;
    ++renamed_;
}

void CsvImporter::update_stored(size_t index) {
    const Row &row = rows_[index];
    const QString id = id_of(index);
    Statements &statements = *statements_;
    const BugReport incoming = records_.report(index);
    statements.read_stored.reset();
    statements.read_stored.bind(1, records_.field(index, BugReport::Id));
    BugReport before;
    if (statements.read_stored.next_row())
        before = store_statements::read_report(statements.read_stored);
    statements.read_stored.reset();
    statements.update.reset();
    int parameter = 1;
    for (const BugReport::Field f : kUpdatedFields)
        statements.update.bind(parameter++, utf8(incoming[f]));
    statements.update.bind(parameter++, now_);
    statements.update.bind(parameter, utf8(id));
    statements.update.exec(); // the content index's update trigger follows it
    updated_hashes_.insert(row.content_hash);
    for (const BugReport::Field f : kUpdatedFields) {
        // A field with no value compares as empty text.
        if (text_of(before[f]) != incoming[f])
            record_history(id, BUG_FIELDS[f], before[f], incoming[f], HistoryAction::csv_update);
    }
    ++updated_;
}

// Inserts a report of the given field values under a fresh ticket ID.
void CsvImporter::insert_report(const std::array<std::string_view, BugReport::FieldCount> &values) {
    statements_->insert.insert(values, now_, [this] { return tickets_.next(); });
}

auto CsvImporter::record_values(size_t index) const -> std::array<std::string_view, BugReport::FieldCount> {
    std::array<std::string_view, BugReport::FieldCount> values;
    for (int i = 0; i < BugReport::FieldCount; ++i)
        values[size_t(i)] = records_.field(index, i);
    return values;
}

// A report inserted here, for the change log, and for matching and the index (when the
// store keeps one).
void CsvImporter::note_written(qint64 content_hash, std::string_view id) {
    written_.add(content_hash);
    written_entries_.emplace_back(content_hash, id);
}

// The texts must stay alive until the statement ran.
void CsvImporter::write_history(std::string_view bug_id, std::string_view field, std::string_view old_value,
                                std::string_view new_value, std::string_view action) {
    statements_->history.write(bug_id, clock_.now(), field, old_value, new_value, action);
}

void CsvImporter::record_history(const QString &bug_id, const QString &field, const QString &old_value,
                                 const QString &new_value, const QString &action) {
    assign_utf8(history_values_[0], bug_id);
    assign_utf8(history_values_[1], field);
    assign_utf8(history_values_[2], old_value);
    assign_utf8(history_values_[3], new_value);
    assign_utf8(history_values_[4], action);
    write_history(history_values_[0], history_values_[1], history_values_[2], history_values_[3],
                  history_values_[4]);
}

// --- Indexing and the result ------------------------------------------------------------

// The reports inserted here, logged as changed and indexed in hash order: each entry
// lands next to the one before instead of at a random place in the index.
void CsvImporter::index_written_reports() {
    std::vector<std::string_view> ids;
    ids.reserve(written_entries_.size());
    for (const auto &entry : written_entries_)
        ids.push_back(entry.second);
    store_.change_log_->resume_insert(std::move(ids));
    store_.content_index_->resume_insert_trigger(std::move(written_entries_));
}

QString CsvImporter::summary() const {
    const QStringList lines = {
        QStringLiteral("CSV import finished successfully."),
        QString(),
        QStringLiteral("Reports added: %1").arg(inserted_),
        QStringLiteral("Reports updated: %1").arg(updated_),
        QStringLiteral("Exact duplicates skipped: %1").arg(identical_),
        QStringLiteral("Matching reports skipped: %1").arg(matched_ + repeated_content_),
        QStringLiteral("Conflicting IDs skipped: %1").arg(skipped_),
        QStringLiteral("New IDs assigned: %1").arg(renamed_),
    };
    return lines.join(u'\n');
}
