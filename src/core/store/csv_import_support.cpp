/*
 * Helpers for the CSV import: an ID list for messages, a compact set of a file's UTF-8 IDs, a
 * scoped change of the page-cache sizes, a timestamp text cached per second, and an allocator of
 * free report IDs. FileIds stores each ID once, end to end in one byte buffer, and finds it
 * through an open-addressed table of slots. ImportPageCache tries on destruction to restore the
 * cache sizes it changed on construction. FreeIds remembers the IDs it gave out and where each ID
 * form's numbering stopped.
 */
#include "core/store/csv_import_support.h"

#include "core/message_lists.h"
#include "core/store/data_manager.h"

#include <QDateTime>

#include <algorithm>

namespace csv_import {

QString sorted_id_list(QStringList ids) {
    std::sort(ids.begin(), ids.end(), text_rules::CodePointLess());
    // std::unique drops only adjacent equal IDs, so the sort must come first: b, a, b lists as a,
    // b.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return message_lists::listed(ids);
}

void FileIds::reserve(size_t ids) {
    ends_.reserve(ids);
    // Twice as many slots as IDs keeps the table at most half full, the same rule insert keeps.
    if (ids * 2 > slots_.size())
        rehash(ids * 2);
}

bool FileIds::insert(std::string_view id) {
    // Grows before the table would pass half full, so the probe below always reaches an empty slot
    // and stops.
    if ((ends_.size() + 1) * 2 > slots_.size())
        rehash(std::max<size_t>(16, slots_.size() * 2));
    // rehash always makes the slot count a power of two, so this mask wraps the index as a modulo
    // would.
    const size_t mask = slots_.size() - 1;
    size_t index = hash(id) & mask;
    // Linear probing: a slot holds an item's index plus one, so 0 marks an empty slot.
    for (; slots_[index] != 0; index = (index + 1) & mask) {
        if (at(slots_[index] - 1) == id)
            return false;
    }
    bytes_.append(id);
    // ends_ records the byte offset where each ID ends.
    ends_.push_back(bytes_.size());
    slots_[index] = ends_.size();
    return true;
}

QSet<QString> FileIds::texts() const {
    QSet<QString> texts;
    texts.reserve(qsizetype(ends_.size()));
    for (size_t item = 0; item < ends_.size(); ++item) {
        const std::string_view id = at(item);
        texts.insert(csv::decode(id.data(), qsizetype(id.size())));
    }
    return texts;
}

void FileIds::rehash(size_t least) {
    // The smallest power of two that is at least 16 and at least least: a least of 40 gives 64.
    size_t size = 16;
    while (size < least)
        size *= 2;
    slots_.assign(size, 0);
    const size_t mask = size - 1;
    // The IDs stay in bytes_; only their slots are placed again under the new mask.
    for (size_t item = 0; item < ends_.size(); ++item) {
        size_t index = hash(at(item)) & mask;
        while (slots_[index] != 0)
            index = (index + 1) & mask;
        slots_[index] = item + 1;
    }
}

ImportPageCache::ImportPageCache(SQLite::Database &database) : database_(database) {
    main_ = database.execAndGet("PRAGMA main.cache_size").getInt64();
    temp_ = database.execAndGet("PRAGMA temp.cache_size").getInt64();
    const qint64 file_kib = database.execAndGet("PRAGMA main.page_count").getInt64() *
                            database.execAndGet("PRAGMA main.page_size").getInt64() / 1024;
    // A quarter of the main file's size, kept within the limits: 1000 pages of 4096 bytes give
    // 4000 KiB, which asks for 1000 KiB.
    const qint64 size = -std::clamp(file_kib / 4, kLeastKiB, kMostKiB); // negative: a size in KiB
    set("main", size);
    set("temp", size);
}

ImportPageCache::~ImportPageCache() {
    try {
        set("main", main_);
        set("temp", temp_);
    } catch (const std::exception &) {
        // Only a size setting; the import's own result stands.
    }
}

// PRAGMA takes no bound parameters; the value is a number of our own.
void ImportPageCache::set(const char *schema, qint64 size) {
    database_.exec(std::string("PRAGMA ") + schema + ".cache_size = " + std::to_string(size));
}

const std::string &HistoryClock::now() {
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // An empty text_ forces formatting on the first call, whatever second_ holds.
    if (second != second_ || text_.empty()) {
        text_ = utf8(DataManager::_now());
        // Keep the text for this second only when the clock did not move meanwhile.
        second_ = QDateTime::currentSecsSinceEpoch() == second ? second : -1;
    }
    return text_;
}

QString FreeIds::next(const QString &requested) {
    const QString id = report_ids::next_free(
        requested, [this](const QString &base) { return taken_.contains(base); },
        [this](const report_ids::IdForm &form) { return first_free_number(form); });
    // Recorded so that later requests in this import neither reuse it as a base nor hand it out
    // again.
    taken_.insert(id);
    return id;
}

qint64 FreeIds::first_free_number(const report_ids::IdForm &form) {
    // One resume point per ID form; the 0x1F separator keeps prefix, width and first number from
    // running together.
    const QString key =
        form.prefix + u'\x1f' + QString::number(form.width) + u'\x1f' + QString::number(form.first);
    qint64 number = std::max(form.first, resume_.value(key, form.first));
    // Starts where this form last stopped, never below form.first, and skips numbers whose
    // candidate ID is taken.
    while (taken_.contains(report_ids::candidate(form, number)))
        ++number;
    // The next call for this form starts past the number returned, so it does not scan again from
    // form.first.
    resume_.insert(key, number + 1);
    return number;
}

} // namespace csv_import
