#include "core/store/report_reading.h"

#include "core/store/shared_read.h"
#include "core/store/store_statements.h"
#include "core/store/store_support.h"
#include "platform/platform.h"

#include <QHash>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
class ReportTask : public shared_read::Task {
public:
    static constexpr size_t kChunkRows = 4096;

    // places and out are read when a chunk is: the task may be made before they are set.
    ReportTask(sqlite3 *handle, const std::vector<ReportPlace> &places, BugReport *const &out)
        : places_(places), out_(out),
          rows_(handle, "SELECT rowid, " + store_support::report_columns() +
                            " FROM bugs WHERE rowid BETWEEN ? AND ? ORDER BY rowid") {
        // IDs and ticket IDs never repeat.
        for (int i = 0; i < BugReport::FieldCount; ++i) {
            if (i != BugReport::Id && i != BugReport::TicketId)
                shared_texts_[size_t(i)] = std::make_unique<SharedTexts>();
        }
    }

    // Reads the rows of the chunk's places into their positions in out: whether every
    // place got its row and no other row came.
    bool read(size_t chunk) override {
        const ReportPlace *first = places_.data() + chunk * kChunkRows;
        const ReportPlace *last = places_.data() + std::min(places_.size(), (chunk + 1) * kChunkRows);
        BugReport *const out = out_;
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

    const std::vector<ReportPlace> &places_;
    BugReport *const &out_;
    RawStatement rows_;
    std::array<std::unique_ptr<SharedTexts>, BugReport::FieldCount> shared_texts_;
};

// Below this many reports more readers cost more than they save.
constexpr sqlite3_int64 kParallelReadRows = 20000;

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
    // Declared before the shared read, so that its workers have stopped before these go.
    std::vector<ReportPlace> places;
    QList<BugReport> reports;
    BugReport *out = nullptr;
    // A large read is shared with worker connections, which open while the order is read.
    const bool use_workers = transaction && may_be_large(handle);
    shared_read::SharedRead read(handle, use_workers, [&](sqlite3 *connection) {
        return std::make_unique<ReportTask>(connection, places, out);
    });
    places = read_places(handle);
    reports.reserve(qsizetype(places.size()));
    platform::advise_large_pages(reports.data(), places.size() * sizeof(BugReport));
    reports.resize(qsizetype(places.size()));
    out = reports.data();
    read.run((places.size() + ReportTask::kChunkRows - 1) / ReportTask::kChunkRows);
    if (transaction)
        transaction->commit();
    return reports;
}

} // namespace report_reading
