#include "core/report_reading.h"

#include "core/store_statements.h"
#include "core/store_support.h"

#include <QHash>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace report_reading {

namespace {

using store_statements::RawStatement;

// Asks the processor to start loading address into its cache.
inline void prefetch(const void *address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Most columns repeat a few short texts (dates, types, priorities, statuses, versions).
// Sharing one copy of each saves an allocation per cell, both when all reports are read
// and again when they are freed. A small direct-mapped table is enough for that and
// costs far less per cell than a full hash map. A look-up comes in two steps, so that
// the entries of a whole row load at once rather than one after another.
class SharedTexts {
public:
    static constexpr size_t kMaxBytes = 48;

    // The entry for text (of at most kMaxBytes), which starts loading.
    size_t slot(std::string_view text) const {
        const size_t slot = qHashBits(text.data(), text.size()) % entries_.size();
        prefetch(&entries_[slot]);
        return slot;
    }
    // The shared copy of text, whose entry is slot.
    const QString &get(size_t slot, std::string_view text) {
        Entry &entry = entries_[slot];
        if (entry.bytes != text) {
            entry.bytes.assign(text);
            entry.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
        return entry.text;
    }

private:
    struct Entry {
        std::string bytes;
        QString text;
    };
    std::array<Entry, 4096> entries_;
};

// A report's row and its position in ID order.
struct ReportPlace {
    sqlite3_int64 rowid;
    qsizetype position;
};

// Every report's place, sorted by rowid. "ORDER BY id" over whole rows walks the ID
// index and seeks every row in the table, several times the cost of the read itself.
// So the order comes from the ID index alone (a covering scan), and the rows are read
// in storage order and put in their places. The order is SQLite's own.
std::vector<ReportPlace> read_places(sqlite3 *handle) {
    std::vector<sqlite3_int64> rowids; // in ID order
    sqlite3_int64 lowest = 0, highest = 0;
    {
        RawStatement order(handle, "SELECT rowid FROM bugs ORDER BY id");
        while (order.next_row()) {
            const sqlite3_int64 rowid = order.integer(0);
            if (rowids.empty() || rowid < lowest)
                lowest = rowid;
            if (rowids.empty() || rowid > highest)
                highest = rowid;
            rowids.push_back(rowid);
        }
    }
    std::vector<ReportPlace> places;
    places.reserve(rowids.size());
    // Rowids are mostly dense: then a table by rowid puts them in order in one pass,
    // where a sort of a million places costs several times that.
    const auto count = sqlite3_uint64(rowids.size());
    if (!rowids.empty() && sqlite3_uint64(highest) - sqlite3_uint64(lowest) < 4 * count) {
        std::vector<qsizetype> by_rowid(size_t(highest - lowest) + 1, -1);
        for (size_t i = 0; i < rowids.size(); ++i)
            by_rowid[size_t(rowids[i] - lowest)] = qsizetype(i);
        for (size_t offset = 0; offset < by_rowid.size(); ++offset) {
            if (by_rowid[offset] >= 0)
                places.push_back({lowest + sqlite3_int64(offset), by_rowid[offset]});
        }
    } else {
        for (size_t i = 0; i < rowids.size(); ++i)
            places.push_back({rowids[i], qsizetype(i)});
        std::sort(places.begin(), places.end(),
                  [](const ReportPlace &a, const ReportPlace &b) { return a.rowid < b.rowid; });
    }
    return places;
}

// Turns rows into reports for one connection, a chunk of places at a time; its statement
// and its shared texts serve every chunk it reads.
class ChunkReader {
public:
    explicit ChunkReader(sqlite3 *handle)
        : rows_(handle, "SELECT rowid, " + store_support::report_columns() +
                            " FROM bugs WHERE rowid BETWEEN ? AND ? ORDER BY rowid") {
        // IDs and ticket IDs never repeat.
        for (int i = 0; i < BugReport::FieldCount; ++i) {
            if (i != BugReport::Id && i != BugReport::TicketId)
                shared_texts_[size_t(i)] = std::make_unique<SharedTexts>();
        }
    }

    // Reads the rows of the places [first, last) (sorted by rowid, not empty) into their
    // positions in out. Answers whether every place got its row and no other row came.
    bool read(const ReportPlace *first, const ReportPlace *last, BugReport *out) {
        rows_.reset();
        rows_.bind(1, qint64(first->rowid));
        rows_.bind(2, qint64((last - 1)->rowid));
        const ReportPlace *place = first;
        bool exact = true;
        while (rows_.next_row()) {
            const sqlite3_int64 rowid = rows_.integer(0);
            while (place != last && place->rowid < rowid) {
                ++place;
                exact = false; // a place without its row
            }
            if (place == last || place->rowid != rowid) {
                exact = false; // a row without a place
                continue;
            }
            // The next report's memory starts loading while this one is read.
            if (place + 1 != last) {
                const char *next = reinterpret_cast<const char *>(&out[place[1].position]);
                for (size_t offset = 0; offset < sizeof(BugReport); offset += 64)
                    prefetch(next + offset);
            }
            read_row(out[(place++)->position]);
        }
        return exact && place == last;
    }

private:
    static constexpr size_t kNoSlot = size_t(-1);

    void read_row(BugReport &report) {
        std::array<std::string_view, BugReport::FieldCount> texts;
        std::array<size_t, BugReport::FieldCount> slots;
        for (size_t i = 0; i < texts.size(); ++i) {
            texts[i] = rows_.bytes(int(i) + 1);
            const bool shared =
                shared_texts_[i] && !texts[i].empty() && texts[i].size() <= SharedTexts::kMaxBytes;
            slots[i] = shared ? shared_texts_[i]->slot(texts[i]) : kNoSlot;
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].empty()) {
                // Only an empty value needs its type, to tell no value apart. Every field
                // is written, also over what a failed read left there.
                report[int(i)] = rows_.is_null(int(i) + 1) ? QString() : store_support::empty_text;
            } else if (slots[i] == kNoSlot) {
                report[int(i)] = QString::fromUtf8(texts[i].data(), qsizetype(texts[i].size()));
            }
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            if (slots[i] != kNoSlot)
                report[int(i)] = shared_texts_[i]->get(slots[i], texts[i]);
        }
    }

    RawStatement rows_;
    std::array<std::unique_ptr<SharedTexts>, BugReport::FieldCount> shared_texts_;
};

// The places cut into chunks of consecutive rowids, which readers take in turn: a reader
// that starts late or runs slowly takes fewer.
class Chunks {
public:
    static constexpr size_t kNone = size_t(-1);

    explicit Chunks(const std::vector<ReportPlace> &places)
        : places_(places), count_((places.size() + kSize - 1) / kSize) {}

    // The next chunk no reader took yet, or kNone.
    size_t take() {
        const size_t chunk = next_.fetch_add(1, std::memory_order_relaxed);
        return chunk < count_ ? chunk : kNone;
    }
    const ReportPlace *begin(size_t chunk) const { return places_.data() + chunk * kSize; }
    const ReportPlace *end(size_t chunk) const {
        return places_.data() + std::min(places_.size(), (chunk + 1) * kSize);
    }

private:
    static constexpr size_t kSize = 4096;
    const std::vector<ReportPlace> &places_;
    const size_t count_;
    std::atomic<size_t> next_{0};
};

// Whether the connection's database is in WAL mode (asked inside a read, when the
// connection knows its file's mode).
bool in_wal_mode(sqlite3 *handle) {
    RawStatement mode(handle, "PRAGMA main.journal_mode");
    return !mode.next_row() || mode.bytes(0) == "wal";
}

// The first 100 bytes of the connection's database file, as its file holds them now.
using FileHeader = std::array<unsigned char, 100>;
std::optional<FileHeader> file_header(sqlite3 *handle) {
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return std::nullopt;
    FileHeader header;
    if (file->pMethods->xRead(file, header.data(), int(header.size()), 0) != SQLITE_OK)
        return std::nullopt;
    return header;
}

// Reads chunks of reports on a thread of its own through a read-only connection of its
// own. The caller starts it while holding its read lock, in rollback-journal mode: no
// writer can commit until both readers let go, so both see the same state. In case the
// file at the path is no longer the caller's (replaced under the same name), it reads
// only when the file's header is exactly what the caller saw. It opens its connection
// while the caller works out the order, and reads once handed the chunks.
class ChunkWorker {
public:
    ChunkWorker() = default;
    ChunkWorker(const ChunkWorker &) = delete;
    ChunkWorker &operator=(const ChunkWorker &) = delete;
    ~ChunkWorker() {
        stop_.store(true, std::memory_order_relaxed);
        hand_over(nullptr, nullptr); // when it still waits
        if (thread_.joinable())
            thread_.join();
    }

    void start(std::string path, const FileHeader &header) {
        if (path.empty() || !sqlite3_threadsafe())
            return; // no file another connection could open, or no threads
        try {
            thread_ = std::thread([this, path = std::move(path), header] { read(path, header); });
        } catch (const std::system_error &) {
            // No thread to be had: the caller reads every chunk.
        }
    }

    // Lets the worker read chunks into out.
    void hand_over(Chunks *chunks, BugReport *out) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (handed_over_)
                return;
            handed_over_ = true;
            chunks_ = chunks;
            out_ = out;
        }
        handed_.notify_one();
    }

    // Waits for the worker: the chunk it took but could not read, or Chunks::kNone.
    size_t finish() {
        if (thread_.joinable())
            thread_.join();
        return unfinished_;
    }

private:
    void read(const std::string &path, const FileHeader &header) {
        sqlite3 *handle = nullptr;
        const int status =
            sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> connection(handle, sqlite3_close_v2);
        if (status != SQLITE_OK)
            return;
        try {
            // The read lock, kept by the transaction until the connection closes: taken at
            // once or refused (no busy wait) when a writer is about to commit.
            RawStatement(handle, "BEGIN").run();
            RawStatement(handle, "SELECT 1 FROM bugs LIMIT 1").next_row();
            if (file_header(handle) != header)
                return;
            ChunkReader reader(handle);
            Chunks *chunks = nullptr;
            BugReport *out = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                handed_.wait(lock, [this] { return handed_over_; });
                chunks = chunks_;
                out = out_;
            }
            while (chunks && !stop_.load(std::memory_order_relaxed)) {
                const size_t chunk = chunks->take();
                if (chunk == Chunks::kNone)
                    return;
                unfinished_ = chunk;
                if (!reader.read(chunks->begin(chunk), chunks->end(chunk), out))
                    return;
                unfinished_ = Chunks::kNone;
            }
        } catch (...) {
            // Anything that stops this reader leaves its chunk to the caller, which reads
            // it in its own transaction: a real fault shows there.
        }
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable handed_;
    bool handed_over_ = false;
    Chunks *chunks_ = nullptr;
    BugReport *out_ = nullptr;
    size_t unfinished_ = Chunks::kNone;
};

// Below this many reports more readers cost more than they save.
constexpr sqlite3_int64 kParallelReadRows = 20000;
// Readers beside this thread's, where the processor has the cores: a third reader still
// gains clearly, a fourth little (the ID order is read by this thread alone).
constexpr unsigned kMostWorkers = 2;

// Whether the table may hold enough reports for more readers, from its rowid range
// (two index look-ups). Asked first, it also takes this connection's read lock.
bool may_be_large(sqlite3 *handle) {
    RawStatement range(handle, "SELECT max(rowid) - min(rowid) FROM bugs");
    return range.next_row() && range.integer(0) >= kParallelReadRows - 1;
}

} // namespace

QList<BugReport> read_all(SQLite::Database &database) {
    sqlite3 *handle = database.getHandle();
    // Both reads see one state: inside the caller's transaction, or else in one of
    // their own (a report another program deletes between them must leave no gap).
    std::optional<SQLite::Transaction> transaction;
    if (sqlite3_get_autocommit(handle))
        transaction.emplace(database);
    // Declared before the workers, so that they have stopped before these go.
    std::vector<ReportPlace> places;
    QList<BugReport> reports;
    std::optional<Chunks> chunks;
    // A large read is shared with other connections on worker threads. Their reads must
    // see exactly this transaction's state: so only in a transaction of our own (the
    // caller's uncommitted rows are this connection's alone), and not in WAL mode, where
    // each reader keeps a snapshot of its own.
    std::array<ChunkWorker, kMostWorkers> workers;
    if (transaction && may_be_large(handle) && !in_wal_mode(handle)) {
        const unsigned cores = std::thread::hardware_concurrency(); // 0 when not known
        const unsigned count = cores == 1 ? 0 : std::min(kMostWorkers, cores == 0 ? 1 : cores - 1);
        if (const auto header = file_header(handle)) {
            for (unsigned i = 0; i < count; ++i)
                workers[i].start(sqlite3_db_filename(handle, "main"), *header);
        }
    }
    places = read_places(handle);
    reports.resize(qsizetype(places.size()));
    BugReport *const out = reports.data();
    chunks.emplace(places);
    for (ChunkWorker &worker : workers)
        worker.hand_over(&*chunks, out);
    ChunkReader reader(handle);
    for (size_t chunk = chunks->take(); chunk != Chunks::kNone; chunk = chunks->take())
        reader.read(chunks->begin(chunk), chunks->end(chunk), out);
    for (ChunkWorker &worker : workers) {
        if (const size_t chunk = worker.finish(); chunk != Chunks::kNone)
            reader.read(chunks->begin(chunk), chunks->end(chunk), out);
    }
    if (transaction)
        transaction->commit();
    return reports;
}

} // namespace report_reading
