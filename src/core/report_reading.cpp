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
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace report_reading {

namespace {

using store_statements::RawStatement;

// Most columns repeat a few short texts (dates, types, priorities, statuses, versions).
// Sharing one copy of each saves an allocation per cell, both when all reports are read
// and again when they are freed. A small direct-mapped table is enough for that and
// costs far less per cell than a full hash map.
class SharedTexts {
public:
    QString get(const char *text, int bytes) {
        if (bytes > kMaxBytes)
            return QString::fromUtf8(text, bytes);
        Entry &entry = entries_[qHashBits(text, size_t(bytes)) % entries_.size()];
        if (entry.bytes.size() != size_t(bytes) ||
            std::memcmp(entry.bytes.data(), text, size_t(bytes)) != 0) {
            entry.bytes.assign(text, size_t(bytes));
            entry.text = QString::fromUtf8(text, bytes);
        }
        return entry.text;
    }

private:
    static constexpr int kMaxBytes = 48;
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

// Reads the rows with the places [first, last) into their positions in out. rows is
// "SELECT rowid, <report columns> ... ORDER BY rowid" over the range of those rowids,
// not stepped yet. Answers whether every place got its row and no other row came;
// stops early when stop is set.
bool read_rows(RawStatement &rows, const ReportPlace *first, const ReportPlace *last, BugReport *out,
               const std::atomic<bool> *stop = nullptr) {
    // IDs and ticket IDs never repeat.
    std::array<std::unique_ptr<SharedTexts>, BugReport::FieldCount> shared_texts;
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        if (i != BugReport::Id && i != BugReport::TicketId)
            shared_texts[size_t(i)] = std::make_unique<SharedTexts>();
    }
    const ReportPlace *place = first;
    bool exact = true;
    for (size_t row = 0; rows.next_row(); ++row) {
        if (stop && row % 1024 == 0 && stop->load(std::memory_order_relaxed))
            return false;
        const sqlite3_int64 rowid = rows.integer(0);
        while (place != last && place->rowid < rowid) {
            ++place;
            exact = false; // a place without its row
        }
        if (place == last || place->rowid != rowid) {
            exact = false; // a row without a place
            continue;
        }
        BugReport &report = out[(place++)->position];
        for (int i = 0; i < BugReport::FieldCount; ++i) {
            const int column = i + 1;
            // The bytes first: only an empty value needs its type, to tell no value apart.
            const std::string_view text = rows.bytes(column);
            if (text.empty()) {
                // Every field is written, also over what a failed read left there.
                report[i] = rows.is_null(column) ? QString() : store_support::empty_text;
            } else if (shared_texts[size_t(i)]) {
                report[i] = shared_texts[size_t(i)]->get(text.data(), int(text.size()));
            } else {
                report[i] = QString::fromUtf8(text.data(), qsizetype(text.size()));
            }
        }
    }
    return exact && place == last;
}

// The statement read_rows wants, over the rowids of [first, last).
RawStatement rows_statement(sqlite3 *handle) {
    return RawStatement(handle, "SELECT rowid, " + store_support::report_columns() +
                                    " FROM bugs WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
}

void read_range(sqlite3 *handle, const ReportPlace *first, const ReportPlace *last, BugReport *out) {
    if (first == last)
        return;
    RawStatement rows = rows_statement(handle);
    rows.bind(1, qint64(first->rowid));
    rows.bind(2, qint64((last - 1)->rowid));
    read_rows(rows, first, last, out);
}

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

// Reads one range of reports on a thread of its own through a read-only connection of
// its own. The caller starts it while holding its read lock, in rollback-journal mode:
// no writer can commit until both reads let go, so both see the same state. In case
// the file at the path is no longer the caller's (replaced under the same name), the
// read counts only when its file header and its rows are exactly what the caller saw.
class RangeReader {
public:
    RangeReader() = default;
    RangeReader(const RangeReader &) = delete;
    RangeReader &operator=(const RangeReader &) = delete;
    ~RangeReader() {
        stop_.store(true, std::memory_order_relaxed);
        if (thread_.joinable())
            thread_.join();
    }

    void start(std::string path, const FileHeader &header, const ReportPlace *first, const ReportPlace *last,
               BugReport *out) {
        if (path.empty() || !sqlite3_threadsafe())
            return; // no file another connection could open, or no threads
        try {
            thread_ = std::thread([this, path = std::move(path), header, first, last, out] {
                succeeded_ = read(path, header, first, last, out);
            });
        } catch (const std::system_error &) {
            // No thread to be had: the caller reads the range itself.
        }
    }

    // Waits for the read: true when the whole range was read.
    bool finish() {
        if (!thread_.joinable())
            return false;
        thread_.join();
        return succeeded_;
    }

private:
    bool read(const std::string &path, const FileHeader &header, const ReportPlace *first,
              const ReportPlace *last, BugReport *out) {
        sqlite3 *handle = nullptr;
        const int status =
            sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> connection(handle, sqlite3_close_v2);
        if (status != SQLITE_OK)
            return false;
        try {
            // A transaction keeps the read lock from the first step to the end: taken at
            // once or refused (no busy wait) when a writer is about to commit.
            RawStatement(handle, "BEGIN").run();
            RawStatement rows = rows_statement(handle);
            rows.bind(1, qint64(first->rowid));
            rows.bind(2, qint64((last - 1)->rowid));
            return read_rows(rows, first, last, out, &stop_) && file_header(handle) == header;
        } catch (...) {
            // Anything that stops this read makes the caller read the range itself, in
            // its own transaction: a real fault shows there.
            return false;
        }
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool succeeded_ = false;
};

// Below this many reports a second reader costs more than it saves.
constexpr size_t kParallelReadRows = 20000;

} // namespace

QList<BugReport> read_all(SQLite::Database &database) {
    sqlite3 *handle = database.getHandle();
    // Both reads see one state: inside the caller's transaction, or else in one of
    // their own (a report another program deletes between them must leave no gap).
    std::optional<SQLite::Transaction> transaction;
    if (sqlite3_get_autocommit(handle))
        transaction.emplace(database);
    const std::vector<ReportPlace> places = read_places(handle);

    QList<BugReport> reports(qsizetype(places.size()));
    BugReport *const out = reports.data();
    const ReportPlace *const first = places.data();
    const ReportPlace *const last = first + places.size();
    // A large read is split by rowid: a second connection reads the upper half on a
    // worker thread while this one reads the lower half. Its read must see exactly this
    // transaction's state: so only in a transaction of our own (the caller's uncommitted
    // rows are this connection's alone), and not in WAL mode, where each reader keeps a
    // snapshot of its own.
    const ReportPlace *split = last;
    RangeReader worker;
    if (transaction && places.size() >= kParallelReadRows && !in_wal_mode(handle)) {
        if (const auto header = file_header(handle)) {
            split = first + places.size() / 2;
            worker.start(sqlite3_db_filename(handle, "main"), *header, split, last, out);
        }
    }
    read_range(handle, first, split, out);
    // When the worker could not read its half, this connection reads it.
    if (split != last && !worker.finish())
        read_range(handle, split, last, out);
    if (transaction)
        transaction->commit();
    return reports;
}

} // namespace report_reading
