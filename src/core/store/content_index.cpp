#include "core/store/content_index.h"

#include "core/store/content_hash.h"
#include "core/store/shared_read.h"
#include "core/store/store_statements.h"
#include "core/store/store_support.h"

#include <QSet>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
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
    store_statements::BatchInsert batch(handle, "INSERT OR IGNORE INTO bug_content (hash, id) VALUES ", 2);
    std::array<Cursor, kBatch> pending;
    size_t pending_count = 0;
    // Inserts the pending entries, kBatch of them with one statement.
    auto insert_pending = [&] {
        RawStatement *insert = &batch.rows(pending_count);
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

// The data version the index was filled at; none before the first fill.
std::optional<qint64> filled_at(SQLite::Database &database) {
    SQLite::Statement filled(database, "SELECT data_version FROM temp.bug_content_state");
    if (!filled.executeStep())
        return std::nullopt;
    return filled.getColumn(0).getInt64();
}

} // namespace

ContentIndex::ContentIndex(SQLite::Database &database) : database_(database) {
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
    if (has_report_columns) {
        SQLite::Transaction transaction(database);
        database.exec(content_index_script());
        database.exec(content_insert_trigger());
        transaction.commit();
    }
    ready_ = has_report_columns;
}

bool ContentIndex::filled() {
    if (!ready_)
        return false;
    return filled_at(database_) == data_version(database_);
}

void ContentIndex::sync() {
    // The triggers keep a filled index current with this connection's writes (a rollback
    // undoes their work with the rest); it is filled the first time, and again after
    // another connection committed changes.
    if (!ready_)
        return;
    const qint64 version = data_version(database_);
    if (filled_at(database_) == version)
        return;
    // A savepoint works inside the caller's transaction and outside one alike.
    // Asked before the savepoint, which writes to the TEMP tables only.
    const bool committed_view = !main_written(database_.getHandle());
    database_.exec("SAVEPOINT content_index_fill");
    try {
        database_.exec("DELETE FROM bug_content");
        fill_content_index(database_.getHandle(), committed_view);
        database_.exec("DELETE FROM bug_content_state");
        SQLite::Statement mark(database_, "INSERT INTO bug_content_state (data_version) VALUES (?)");
        mark.bind(1, static_cast<int64_t>(version));
        mark.exec();
        database_.exec("RELEASE content_index_fill");
    } catch (...) {
        try {
            database_.exec("ROLLBACK TO content_index_fill");
            database_.exec("RELEASE content_index_fill");
        } catch (const SQLite::Exception &) {
            // The failure may have ended the transaction already; the first error counts.
        }
        throw;
    }
}

std::optional<QString> ContentIndex::find(const BugReport &values, const std::optional<QString> &exclude_id) {
    if (!ready_)
        return std::nullopt;
    sync();
    const QStringList signature = content_signature(values);
    RawStatement candidates(database_, "SELECT " + store_support::report_columns("b.") +
                                           " FROM bug_content c JOIN main.bugs b ON b.id = c.id "
                                           "WHERE c.hash = ? ORDER BY c.id");
    candidates.bind(1, signature_hash(signature));
    while (candidates.next_row()) {
        const BugReport stored = store_statements::read_report(candidates);
        if (exclude_id && stored.id == *exclude_id)
            continue;
        if (content_signature(stored) == signature)
            return stored.id;
    }
    return std::nullopt;
}

void ContentIndex::suspend_insert_trigger() {
    if (!ready_)
        return;
    database_.exec("DROP TRIGGER temp.bug_content_insert");
}

void ContentIndex::resume_insert_trigger(std::vector<std::pair<qint64, std::string_view>> inserted) {
    if (!ready_)
        return;
    if (filled()) {
        // In hash order each entry lands next to the one before instead of at a random
        // place in the index.
        std::sort(inserted.begin(), inserted.end());
        store_statements::BatchInsert insert(database_.getHandle(),
                                             "INSERT OR IGNORE INTO bug_content (hash, id) VALUES ", 2);
        insert.insert_all(inserted.size(), [&](RawStatement &statement, int first, size_t row) {
            statement.bind(first, inserted[row].first);
            statement.bind(first + 1, inserted[row].second);
        });
    }
    database_.exec(content_insert_trigger());
}

std::vector<qint64> ContentIndex::stored_hashes(bool nothing_written) {
    std::vector<qint64> hashes;
    if (filled()) {
        // In order as the index's key keeps them.
        RawStatement stored(database_, "SELECT hash FROM bug_content ORDER BY hash");
        while (stored.next_row())
            hashes.push_back(stored.integer(0));
        return hashes;
    }
    // Filling the index would cost more than the hashes alone; a hash found fills it,
    // and an index still not filled at the end is filled by its first look-up.
    for (const HashedChunk &chunk : hash_all_reports(database_.getHandle(), nothing_written)) {
        for (const HashedChunk::Entry &entry : chunk.entries)
            hashes.push_back(entry.hash);
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}
