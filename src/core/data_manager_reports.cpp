#include "core/data_manager.h"

#include "core/content_hash.h"
#include "core/report_ids.h"
#include "core/report_reading.h"
#include "core/shared_read.h"
#include "core/store_error.h"
#include "core/store_statements.h"
#include "core/store_support.h"
#include "core/text_rules.h"

#include <QSet>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using store_support::data_version;

using store_statements::RawStatement;

constexpr int kSignatureSize = int(std::size(kSignatureFields));

// Adds one stored value, read as bytes: asking for text would copy a value just to add
// its terminator, for every column of every row. blob is NULL for an empty value.
void add_stored_value(SignatureHash &hash, int type, const void *blob, int size) {
    if (type == SQLITE_NULL || !blob)
        hash.add("", 0);
    else
        hash.add_value(static_cast<const char *>(blob), size_t(size));
}

// The SQL side of the content index: quorvin_content_hash() of a report's content
// columns in signature order.
void content_hash_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    SignatureHash hash;
    for (int i = 0; i < argc; ++i) {
        const int type = sqlite3_value_type(argv[i]); // before the value is read as bytes
        add_stored_value(hash, type, sqlite3_value_blob(argv[i]), sqlite3_value_bytes(argv[i]));
    }
    sqlite3_result_int64(context, hash.value());
}

// The content hashes of the reports with an ID, worked out in chunks of rowids.
struct HashedChunk {
    struct Entry {
        qint64 hash;
        size_t offset; // of the ID's bytes in ids
        size_t size;
        bool blob; // an ID stored as a blob keeps that type in the index
    };
    std::vector<Entry> entries;
    std::string ids;

    std::string_view id(const Entry &entry) const {
        return std::string_view(ids).substr(entry.offset, entry.size);
    }
    // Index order: by hash, then ID.
    bool less(const Entry &a, const Entry &b) const {
        return a.hash != b.hash ? a.hash < b.hash : id(a) < id(b);
    }
};

// Rowids to a chunk, where they lie close together.
constexpr sqlite3_uint64 kChunkRowids = 8192;

// The rowids of all reports cut into chunks: fewer, larger ones where rowids lie far apart.
struct RowidChunks {
    sqlite3_int64 lowest = 0;
    sqlite3_uint64 range = 0; // highest - lowest
    sqlite3_uint64 span = 1;  // rowids to a chunk
    size_t count = 0;

    // The chunk's first and last rowid (counted from lowest without overflow).
    std::pair<qint64, qint64> bounds(size_t chunk) const {
        const sqlite3_uint64 first = chunk * span;
        const sqlite3_uint64 last = std::min(range, first + (span - 1));
        return {qint64(sqlite3_uint64(lowest) + first), qint64(sqlite3_uint64(lowest) + last)};
    }
};

class HashTask : public shared_read::Task {
public:
    HashTask(sqlite3 *handle, const RowidChunks &chunks, std::vector<HashedChunk> &out)
        : chunks_(chunks), out_(out), scan_(handle, "SELECT " + store_statements::signature_columns() +
                                                        ", id FROM main.bugs WHERE rowid BETWEEN ? AND ?") {}

    bool read(size_t chunk) override {
        HashedChunk &out = out_[chunk];
        out.entries.clear();
        out.ids.clear();
        const size_t most_rows = size_t(std::min(chunks_.span, kChunkRowids));
        out.entries.reserve(most_rows);
        out.ids.reserve(most_rows * 16);
        const auto [first, last] = chunks_.bounds(chunk);
        scan_.reset();
        scan_.bind(1, first);
        scan_.bind(2, last);
        while (scan_.next_row()) {
            const int id_type = scan_.type(kSignatureSize);
            if (id_type == SQLITE_NULL)
                continue; // the index holds no entry without an ID
            SignatureHash hash;
            for (int i = 0; i < kSignatureSize; ++i) {
                const std::string_view value = scan_.bytes(i);
                add_stored_value(hash, scan_.type(i), value.data(), int(value.size()));
            }
            const std::string_view id = scan_.bytes(kSignatureSize);
            out.entries.push_back({hash.value(), out.ids.size(), id.size(), id_type == SQLITE_BLOB});
            out.ids.append(id);
        }
        // In index order here, on the reader's thread: the filler only merges the chunks.
        std::sort(out.entries.begin(), out.entries.end(),
                  [&](const HashedChunk::Entry &a, const HashedChunk::Entry &b) { return out.less(a, b); });
        return true;
    }

private:
    const RowidChunks &chunks_;
    std::vector<HashedChunk> &out_;
    RawStatement scan_;
};

// Below this many rowids more readers cost more than they save.
constexpr sqlite3_uint64 kSharedHashRows = 20000;

// Whether this connection's open transaction has written to the main database: worker
// connections cannot see what it wrote.
bool main_written(sqlite3 *handle) {
    return sqlite3_txn_state(handle, "main") == SQLITE_TXN_WRITE;
}

// The content hash of every report with an ID. While this connection has written nothing
// to the main database, worker connections share a large read (see shared_read).
std::vector<HashedChunk> hash_all_reports(sqlite3 *handle, bool committed_view) {
    RowidChunks chunks;
    {
        // Two look-ups; the first read of the transaction, it takes the read lock.
        RawStatement bounds(handle, "SELECT min(rowid), max(rowid) FROM main.bugs");
        if (!bounds.next_row() || bounds.is_null(0))
            return {};
        chunks.lowest = bounds.integer(0);
        chunks.range = sqlite3_uint64(bounds.integer(1)) - sqlite3_uint64(chunks.lowest);
    }
    constexpr sqlite3_uint64 kMostChunks = 4096;
    chunks.span = std::max(kChunkRowids, chunks.range / kMostChunks + 1);
    chunks.count = size_t(chunks.range / chunks.span) + 1;
    std::vector<HashedChunk> out(chunks.count);
    // Workers need this connection to hold its read lock throughout: a transaction.
    const bool share = committed_view && !sqlite3_get_autocommit(handle) && chunks.range >= kSharedHashRows;
    shared_read::SharedRead read(handle, share, [&](sqlite3 *connection) {
        return std::make_unique<HashTask>(connection, chunks, out);
    });
    read.run(chunks.count);
    return out;
}

// Fills the (empty) content index from every report: the hashes are worked out here
// and the entries inserted in index order, each next to the one before and many to a
// statement, which costs far less than the same work through the SQL function and
// SQLite's sorter.
void fill_content_index(sqlite3 *handle, bool committed_view) {
    const std::vector<HashedChunk> chunks = hash_all_reports(handle, committed_view);
    // The chunks come sorted: a merge of them gives every entry in index order.
    struct Cursor {
        const HashedChunk *chunk;
        size_t next;
        const HashedChunk::Entry &entry() const { return chunk->entries[next]; }
    };
    auto later = [](const Cursor &a, const Cursor &b) {
        const HashedChunk::Entry &x = a.entry(), &y = b.entry();
        return x.hash != y.hash ? x.hash > y.hash : a.chunk->id(x) > b.chunk->id(y);
    };
    std::vector<Cursor> heap;
    for (const HashedChunk &chunk : chunks) {
        if (!chunk.entries.empty())
            heap.push_back({&chunk, 0});
    }
    std::make_heap(heap.begin(), heap.end(), later);

    constexpr size_t kBatch = store_statements::kRowsPerInsert;
    auto insert_sql = [](size_t rows) {
        return store_statements::multi_row_insert_sql("INSERT OR IGNORE INTO bug_content (hash, id) VALUES ",
                                                      "(?, ?)", rows);
    };
    std::optional<RawStatement> batch;
    std::array<Cursor, kBatch> pending;
    size_t pending_count = 0;
    // Inserts the pending entries, kBatch of them with one statement.
    auto insert_pending = [&] {
        std::optional<RawStatement> rest;
        RawStatement *insert = nullptr;
        if (pending_count == kBatch) {
            if (!batch)
                batch.emplace(handle, insert_sql(kBatch));
            insert = &*batch;
        } else {
            insert = &rest.emplace(handle, insert_sql(pending_count));
        }
        for (size_t i = 0; i < pending_count; ++i) {
            const HashedChunk::Entry &entry = pending[i].entry();
            const std::string_view id = pending[i].chunk->id(entry);
            insert->bind(int(2 * i + 1), entry.hash);
            // The ID keeps its stored type, as the triggers' entries do.
            if (entry.blob)
                insert->bind_blob(int(2 * i + 2), id);
            else
                insert->bind(int(2 * i + 2), id);
        }
        insert->run();
        pending_count = 0;
    };
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        pending[pending_count++] = heap.back();
        if (++heap.back().next < heap.back().chunk->entries.size())
            std::push_heap(heap.begin(), heap.end(), later);
        else
            heap.pop_back();
        if (pending_count == kBatch)
            insert_pending();
    }
    if (pending_count > 0)
        insert_pending();
}

// quorvin_content_hash(<prefix>date, <prefix>time, ...): the content hash of a row.
std::string content_hash_of(std::string_view prefix) {
    return "quorvin_content_hash(" + store_statements::signature_columns(prefix) + ")";
}

// Keeps the content index current as a report arrives.
std::string content_insert_trigger() {
    return "CREATE TEMP TRIGGER bug_content_insert AFTER INSERT ON main.bugs BEGIN "
           "INSERT OR IGNORE INTO bug_content (hash, id) VALUES (" +
           content_hash_of("new.") + ", new.id); END";
}

// The hash and ID of every report, one B-tree ordered by hash. Rows leave by their
// old hash, so no second index on the ID is needed.
std::string content_index_script() {
    const std::string leave =
        "DELETE FROM bug_content WHERE id = old.id AND hash = " + content_hash_of("old.") + ";";
    return "CREATE TEMP TABLE bug_content (hash INTEGER NOT NULL, id TEXT, PRIMARY KEY (hash, id)) WITHOUT "
           "ROWID;"
           "CREATE TEMP TRIGGER bug_content_update AFTER UPDATE OF id, " +
           store_statements::signature_columns() + " ON main.bugs BEGIN " + leave +
           " INSERT OR IGNORE INTO bug_content (hash, id) VALUES (" + content_hash_of("new.") +
           ", new.id); END;"
           "CREATE TEMP TRIGGER bug_content_delete AFTER DELETE ON main.bugs BEGIN " +
           leave +
           " END;"
           // The data version the index was filled at (no row before the first fill).
           // Being a TEMP table, a rollback of the fill takes the mark back with it.
           "CREATE TEMP TABLE bug_content_state (data_version INTEGER NOT NULL);";
}

// The smallest power of ten with more digits than width, or no limit.
qint64 first_number_wider_than(int width) {
    qint64 limit = 1;
    for (int i = 0; i < width; ++i) {
        if (limit > std::numeric_limits<qint64>::max() / 10)
            return std::numeric_limits<qint64>::max();
        limit *= 10;
    }
    return limit;
}

// The first number n >= start whose candidate of form is no report's ID. Walks the
// primary-key index over the IDs that start with the form's prefix and a digit,
// stopping at the first gap: among numbers of one written length, byte order is
// number order, so a stored ID that sorts after the candidate proves it free.
qint64 first_free_number(SQLite::Database &database, const report_ids::IdForm &form, qint64 start) {
    RawStatement range(database, "SELECT id FROM bugs WHERE id >= ? AND id < ? ORDER BY id");
    const std::string upper = form.prefix.toStdString() + ':'; // ':' follows '9'
    qint64 number = start;
    for (;;) {
        const int digits = std::max(form.width, int(std::to_string(number).size()));
        const qint64 limit = first_number_wider_than(digits);
        const std::string from = report_ids::candidate(form, number).toStdString(); // bound while stepping
        std::string candidate = from;
        range.reset();
        range.bind(1, from);
        range.bind(2, upper);
        bool wider = false;
        while (range.next_row()) {
            const int order = range.bytes(0).compare(candidate);
            if (order > 0)
                return number; // the candidate would sort before this ID: it is free
            if (order < 0)
                continue; // an ID of some other form between two candidates
            if (++number >= limit) {
                wider = true; // the next candidate has one digit more: restart from it
                break;
            }
            candidate = report_ids::candidate(form, number).toStdString();
        }
        if (!wider)
            return number;
    }
}

// Numbered IDs remembered per form: every candidate from start up to (not including)
// next is taken. Inserts only take more numbers, so a hint stays true until a report
// leaves or changes its ID, when the triggers forget all hints; being a TEMP table,
// a rollback takes back the hints written inside the rolled-back transaction too.
const char kIdHintScript[] = R"sql(
CREATE TEMP TABLE id_hints (
    prefix TEXT NOT NULL, width INTEGER NOT NULL, start INTEGER NOT NULL, next INTEGER NOT NULL,
    PRIMARY KEY (prefix, width, start)) WITHOUT ROWID;
CREATE TEMP TRIGGER id_hints_delete AFTER DELETE ON main.bugs BEGIN
    DELETE FROM id_hints;
END;
CREATE TEMP TRIGGER id_hints_rename AFTER UPDATE OF id ON main.bugs WHEN old.id IS NOT new.id BEGIN
    DELETE FROM id_hints;
END;
)sql";

qint64 first_free_number_with_hint(SQLite::Database &db, const report_ids::IdForm &form) {
    const std::string prefix = form.prefix.toStdString();
    SQLite::Statement hint(db, "SELECT next FROM id_hints WHERE prefix = ? AND width = ? AND start = ?");
    hint.bind(1, prefix);
    hint.bind(2, form.width);
    hint.bind(3, static_cast<int64_t>(form.first));
    const qint64 from =
        hint.executeStep() ? std::max<qint64>(form.first, hint.getColumn(0).getInt64()) : form.first;
    const qint64 number = first_free_number(db, form, from);
    if (number != from) {
        SQLite::Statement remember(db, "INSERT OR REPLACE INTO id_hints (prefix, width, start, next) "
                                       "VALUES (?, ?, ?, ?)");
        remember.bind(1, prefix);
        remember.bind(2, form.width);
        remember.bind(3, static_cast<int64_t>(form.first));
        remember.bind(4, static_cast<int64_t>(number));
        remember.exec();
    }
    return number;
}

} // namespace

namespace content_index {

void suspend_insert_trigger(SQLite::Database &database) {
    database.exec("DROP TRIGGER temp.bug_content_insert");
}

void resume_insert_trigger(SQLite::Database &database) {
    database.exec(content_insert_trigger());
}

std::vector<qint64> stored_hashes(SQLite::Database &database, bool nothing_written) {
    sqlite3 *handle = database.getHandle();
    const std::vector<HashedChunk> chunks = hash_all_reports(handle, nothing_written);
    std::vector<qint64> hashes;
    for (const HashedChunk &chunk : chunks) {
        for (const HashedChunk::Entry &entry : chunk.entries)
            hashes.push_back(entry.hash);
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

} // namespace content_index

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
    return report_ids::next_free(
        requested_id, [this](const QString &base) { return bug_exists(base); },
        [this](const report_ids::IdForm &form) {
            _sync_id_hints();
            return first_free_number_with_hint(db(), form);
        });
}

// --- Matching ---------------------------------------------------------------------------

bool DataManager::_same_record(const BugReport &left, const BugReport &right) {
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        if (i == BugReport::Id || i == BugReport::TicketId)
            continue;
        // A null text (no value) compares equal to empty text.
        if (text_rules::trimmed(left[i]) != text_rules::trimmed(right[i]))
            return false;
    }
    return true;
}

QStringList DataManager::_content_signature(const BugReport &values) {
    QStringList signature;
    signature.reserve(kSignatureSize);
    for (BugReport::Field field : kSignatureFields) {
        QString text = text_rules::normalized(values.field(field));
        signature.append(text.isNull() ? QString(QLatin1String("")) : text);
    }
    return signature;
}

void DataManager::_prepare_content_index() {
    SQLite::Database &database = db();
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    const int status =
        sqlite3_create_function_v2(database.getHandle(), "quorvin_content_hash", kSignatureSize, flags,
                                   nullptr, content_hash_function, nullptr, nullptr, nullptr);
    if (status != SQLITE_OK)
        throw SQLite::Exception(database.getHandle(), status);
    // A bugs table from before the report columns existed cannot be indexed; its
    // report statements fail as they always did, and the match walks the reports.
    bool has_report_columns = false;
    {
        const QSet<QString> columns = store_support::bug_columns(database);
        has_report_columns =
            columns.contains(BUG_FIELDS[BugReport::Id]) &&
            std::all_of(std::begin(kSignatureFields), std::end(kSignatureFields),
                        [&](BugReport::Field field) { return columns.contains(BUG_FIELDS[field]); });
    }
    // Only the empty tables and their triggers: filling the index reads every report,
    // so it waits for the first look-up (see _sync_content_index).
    SQLite::Transaction transaction(database);
    database.exec(kIdHintScript);
    if (has_report_columns) {
        database.exec(content_index_script());
        database.exec(content_insert_trigger());
    }
    transaction.commit();
    content_index_ready = has_report_columns;
    id_hints_data_version = data_version(database);
}

void DataManager::_sync_id_hints() {
    // The triggers see this connection's writes (and a rollback undoes their work with
    // the rest); only a commit by another connection can leave the hints behind.
    SQLite::Database &database = db();
    const qint64 version = data_version(database);
    if (version == id_hints_data_version)
        return;
    database.exec("DELETE FROM id_hints");
    // Inside an open transaction the clearing may yet be rolled back: check again next time.
    if (sqlite3_get_autocommit(database.getHandle()))
        id_hints_data_version = version;
}

bool DataManager::_content_index_filled() {
    if (!content_index_ready)
        return false;
    SQLite::Database &database = db();
    SQLite::Statement filled(database, "SELECT data_version FROM temp.bug_content_state");
    return filled.executeStep() && filled.getColumn(0).getInt64() == data_version(database);
}

void DataManager::_sync_content_index() {
    // The triggers keep a filled index current with this connection's writes (a rollback
    // undoes their work with the rest); it is filled the first time, and again after
    // another connection committed changes.
    if (!content_index_ready)
        return;
    SQLite::Database &database = db();
    const qint64 version = data_version(database);
    {
        SQLite::Statement filled(database, "SELECT data_version FROM temp.bug_content_state");
        if (filled.executeStep() && filled.getColumn(0).getInt64() == version)
            return;
    }
    // A savepoint works inside the caller's transaction and outside one alike.
    // Asked before the savepoint, which writes to the TEMP tables only.
    const bool committed_view = !main_written(database.getHandle());
    database.exec("SAVEPOINT content_index_fill");
    try {
        database.exec("DELETE FROM bug_content");
        fill_content_index(database.getHandle(), committed_view);
        database.exec("DELETE FROM bug_content_state");
        SQLite::Statement mark(database, "INSERT INTO bug_content_state (data_version) VALUES (?)");
        mark.bind(1, static_cast<int64_t>(version));
        mark.exec();
        database.exec("RELEASE content_index_fill");
    } catch (...) {
        try {
            database.exec("ROLLBACK TO content_index_fill");
            database.exec("RELEASE content_index_fill");
        } catch (const SQLite::Exception &) {
            // The failure may have ended the transaction already; the first error counts.
        }
        throw;
    }
}

std::optional<QString> DataManager::find_matching_bug(const BugReport &values,
                                                      const std::optional<QString> &exclude_id) {
    _sync_content_index();
    const QStringList signature = _content_signature(values);
    if (!content_index_ready) {
        for (const BugReport &stored : fetch_all()) {
            if ((!exclude_id || stored.id != *exclude_id) && _content_signature(stored) == signature)
                return stored.id;
        }
        return std::nullopt;
    }
    RawStatement candidates(db(), "SELECT b." + BUG_FIELDS.join(QStringLiteral(", b.")).toStdString() +
                                      " FROM bug_content c JOIN main.bugs b ON b.id = c.id "
                                      "WHERE c.hash = ? ORDER BY c.id");
    candidates.bind(1, signature_hash(signature));
    while (candidates.next_row()) {
        const BugReport stored = store_statements::read_report(candidates);
        if (exclude_id && stored.id == *exclude_id)
            continue;
        if (_content_signature(stored) == signature)
            return stored.id;
    }
    return std::nullopt;
}

// --- Creation ---------------------------------------------------------------------------

OperationResult DataManager::add_bug(const BugReport &values) {
    BugReport record;
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        const QString text = text_rules::trimmed(values[i]);
        record[i] = text.isNull() ? QString(QLatin1String("")) : text;
    }
    if (record.id.isEmpty())
        return {false, QStringLiteral("A unique bug ID is required.")};
    if (record.description.isEmpty())
        return {false, QStringLiteral("A description is required.")};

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

    if (record.status.isEmpty())
        record.status = QStringLiteral("Open");
    const std::string now = _now().toStdString();

    try {
        SQLite::Database &database = db();
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        std::array<std::string, BugReport::FieldCount> texts;
        std::array<std::string_view, BugReport::FieldCount> values;
        for (int i = 0; i < BugReport::FieldCount; ++i) {
            texts[size_t(i)] = record[i].toStdString();
            values[size_t(i)] = texts[size_t(i)];
        }
        store_statements::ReportInsert(database.getHandle()).insert(values, now, [this] {
            return generate_ticket_id();
        });
        _record_history(record.id, QStringLiteral("record"), QString(), QStringLiteral("Created manually"),
                        HistoryAction::created);
        transaction.commit();
    } catch (const std::exception &error) {
        return {false, _operation_error(error, QStringLiteral("add the report '%1' to").arg(record.id))};
    }
    return {true, QStringLiteral("Bug '%1' was created.").arg(record.id)};
}
