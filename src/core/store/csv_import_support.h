#pragma once

#include "core/csv/csv.h"
#include "core/records.h"
#include "core/report_ids.h"
#include "core/store/content_hash.h"
#include "core/text_rules.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// The building blocks of the CSV import. Most are on its per-record path and are
// defined here, in the header, so that they stay inlined there.
namespace csv_import {

inline std::string utf8(const QString &text) {
    return text.toStdString();
}

// IDs listed in messages: distinct, in code-point order, a long list shortened as
// message_lists words it.
QString sorted_id_list(QStringList ids);

// The trimmed UTF-8 of a CSV cell, as text_rules::trimmed would trim its text. Most
// cells are ASCII at both ends and are trimmed on their bytes; any other cell is
// decoded and trimmed by the text rules.
inline void append_trimmed(std::string &out, std::string_view cell) {
    auto ascii_space = [](char c) {
        return SignatureHash::is_ascii_space(static_cast<unsigned char>(c));
    };
    std::string_view text = cell;
    while (!text.empty() && ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && ascii_space(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 ||
                          static_cast<unsigned char>(text.back()) >= 0x80)) {
        out += text_rules::trimmed(csv::decode(cell.data(), qsizetype(cell.size()))).toStdString();
        return;
    }
    out += text;
}

// The records an import keeps, as the trimmed UTF-8 of their report fields one after
// another. They are bound to the statements as they are; only a record that has to be
// compared or changed is decoded into a BugReport. Held as bytes, a large file takes
// little more memory than its own size.
class ImportRecords {
public:
    void reserve(size_t bytes, size_t records) {
        text_.reserve(bytes);
        ends_.reserve(records * BugReport::FieldCount);
    }
    // The text the next field is appended to; end_field() closes it.
    std::string &buffer() { return text_; }
    void end_field() { ends_.push_back(text_.size()); }
    size_t size() const { return ends_.size() / BugReport::FieldCount; }
    // Forgets the last record, whose fields are all appended.
    void drop_last() {
        ends_.resize(ends_.size() - BugReport::FieldCount);
        text_.resize(ends_.empty() ? 0 : ends_.back());
    }

    std::string_view field(size_t record, int field) const {
        const size_t index = record * BugReport::FieldCount + size_t(field);
        const size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(begin, ends_[index] - begin);
    }
    QString text(size_t record, int field) const {
        const std::string_view bytes = this->field(record, field);
        return csv::decode(bytes.data(), qsizetype(bytes.size()));
    }
    BugReport report(size_t record) const {
        BugReport report;
        for (int i = 0; i < BugReport::FieldCount; ++i)
            report[i] = text(record, i);
        return report;
    }
    qint64 content_hash(size_t record) const {
        SignatureHash hash;
        for (BugReport::Field field : kSignatureFields) {
            const std::string_view bytes = this->field(record, field);
            hash.add_value(bytes.data(), bytes.size());
        }
        return hash.value();
    }

private:
    std::string text_;
    std::vector<size_t> ends_;
};

// Items numbered 0, 1, 2, ... in the order they are added, found by a 64-bit hash: a
// table of the last item of each hash and a chain back through the earlier ones. The
// table is open-addressed in one block: a hash map would allocate or probe further
// per item, a large part of a big import's time.
class HashChains {
public:
    void reserve(size_t items) {
        earlier_.reserve(items);
        if (items * 2 > slots_.size())
            rehash(items * 2);
    }
    // Adds the next item under hash; returns its number.
    size_t add(qint64 hash) {
        if ((used_ + 1) * 2 > slots_.size())
            rehash(std::max<size_t>(16, slots_.size() * 2));
        const size_t item = earlier_.size();
        Slot &slot = find(hash);
        if (slot.last == kNone) {
            slot.hash = hash;
            ++used_;
        }
        earlier_.push_back(slot.last);
        slot.last = item;
        return item;
    }
    bool contains(qint64 hash) const { return last(hash) != kNone; }
    // Calls visit(item) for each item under hash, latest first, until visit returns true.
    template <typename Visit> bool any_of(qint64 hash, Visit &&visit) const {
        for (size_t item = last(hash); item != kNone; item = earlier_[item]) {
            if (visit(item))
                return true;
        }
        return false;
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    struct Slot {
        qint64 hash = 0;
        size_t last = kNone; // kNone: a free slot
    };

    // The slot of hash, or the free slot where it would go. The table is never full.
    template <typename Self> static auto &find_in(Self &self, qint64 hash) {
        const size_t mask = self.slots_.size() - 1;
        // Fibonacci hashing spreads any kind of hash over the slots.
        size_t index = size_t((quint64(hash) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (self.slots_[index].last != kNone && self.slots_[index].hash != hash)
            index = (index + 1) & mask;
        return self.slots_[index];
    }
    Slot &find(qint64 hash) { return find_in(*this, hash); }
    size_t last(qint64 hash) const { return slots_.empty() ? kNone : find_in(*this, hash).last; }

    void rehash(size_t least) {
        size_t size = 16;
        while (size < least)
            size *= 2;
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot &slot : old) {
            if (slot.last != kNone)
                find(slot.hash) = slot;
        }
    }

    std::vector<Slot> slots_; // a power of two in size, at most half used
    size_t used_ = 0;
    std::vector<size_t> earlier_;
};

// The IDs a file carries, as UTF-8: a valid UTF-8 text decodes to that text alone, so
// equal bytes are equal IDs. Kept in one block and found through an open-addressed
// table: a set of texts would allocate and decode each of them.
class FileIds {
public:
    void reserve(size_t ids);
    // Adds id; false when the file carried it already.
    bool insert(std::string_view id);
    // Every ID, as text.
    QSet<QString> texts() const;

private:
    static size_t hash(std::string_view id) { return qHashBits(id.data(), id.size()); }
    std::string_view at(size_t item) const {
        const size_t begin = item == 0 ? 0 : ends_[item - 1];
        return std::string_view(bytes_).substr(begin, ends_[item] - begin);
    }
    void rehash(size_t least);

    std::string bytes_;
    std::vector<size_t> ends_;
    std::vector<size_t> slots_; // item + 1, 0 when free; a power of two in size, at most half used
};

// A page cache that holds an import's working set, for the length of the import:
// with the default one, the random inserts into the ticket index evict and read back
// pages all along, the more so the more reports are stored. Its size follows the
// store's: for a small store a large cache only costs memory to fill, and the new pages
// are better written out as they fill up. Only the memory limit changes (durability
// does not), and the earlier sizes are put back.
class ImportPageCache {
public:
    explicit ImportPageCache(SQLite::Database &database);
    ~ImportPageCache();
    ImportPageCache(const ImportPageCache &) = delete;
    ImportPageCache &operator=(const ImportPageCache &) = delete;

private:
    // A quarter of the database file, within these bounds.
    static constexpr qint64 kLeastKiB = 8192;
    static constexpr qint64 kMostKiB = 65536;

    void set(const char *schema, qint64 size);

    SQLite::Database &database_;
    qint64 main_ = 0;
    qint64 temp_ = 0;
};

// The time stamp of history rows: _now() text, computed again only when the second
// changes, so that a large import does not format the clock once per row.
class HistoryClock {
public:
    // As UTF-8, ready to bind.
    const std::string &now();

private:
    qint64 second_ = -1;
    std::string text_;
};

// Free report IDs for one import, derived as the store derives them for a single ID,
// but among the stored IDs, the IDs the file carries and the IDs this import gave out.
// Nothing is deleted during an import, so the lowest free number of a form can only
// rise: the search for a form resumes where its last answer was found.
class FreeIds {
public:
    explicit FreeIds(QSet<QString> taken) : taken_(std::move(taken)) {}

    QString next(const QString &requested);

private:
    qint64 first_free_number(const report_ids::IdForm &form);

    QSet<QString> taken_;
    QHash<QString, qint64> resume_;
};

} // namespace csv_import
