/*
 * Helpers the CSV import keeps across its rows. They are: an ID list for messages, a prepared
 * statement owner, a scoped cache size, a clock text cached per second, random ticket numbers and
 * free report IDs. ImportPageCache raises both page caches for as long as it lives and puts back
 * the sizes it read. TicketDraws reads random words from the system generator in batches, and
 * FreeIds remembers the IDs handed out and where each search stopped, so later rows neither reuse
 * an ID nor search again from the start.
 */
#include "core/csv_import_support.h"

#include "core/data_manager.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace csv_import {

QString sorted_id_list(QStringList ids) {
    std::sort(ids.begin(), ids.end(), text_rules::CodePointLess());
    // unique drops only adjacent repeats, which sorting has brought together: {"B2", "A1", "B2"}
    // gives "A1, B2", and no IDs give an empty text.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids.join(QStringLiteral(", "));
}

RecordStatement::RecordStatement(sqlite3 *handle, const std::string &sql) : handle_(handle) {
    sqlite3_stmt *statement = nullptr;
    const int status = sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &statement, nullptr);
    statement_.reset(statement);
    if (status != SQLITE_OK)
        throw SQLite::Exception(handle, status);
}

ImportPageCache::ImportPageCache(SQLite::Database &database) : database_(database) {
    // The sizes in force before the import are read first, so the destructor can set them back.
    main_ = database.execAndGet("PRAGMA main.cache_size").getInt64();
    temp_ = database.execAndGet("PRAGMA temp.cache_size").getInt64();
    set("main", kImportCacheKiB);
    set("temp", kImportCacheKiB);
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
    if (second != second_ || text_.empty()) {
        text_ = utf8(DataManager::_now());
        // Keep the text for this second only when the clock did not move meanwhile.
        second_ = QDateTime::currentSecsSinceEpoch() == second ? second : -1;
    }
    return text_;
}

QString TicketDraws::next() {
    static const char kDigits[] = "0123456789";
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char ticket[13];
    // Builds T, four digits, a letter, a hyphen, five digits and a letter: 13 characters in all.
    ticket[0] = 'T';
    for (int i = 1; i <= 4; ++i)
        ticket[i] = kDigits[draw(10)];
    ticket[5] = kLetters[draw(26)];
    ticket[6] = '-';
    for (int i = 7; i <= 11; ++i)
        ticket[i] = kDigits[draw(10)];
    ticket[12] = kLetters[draw(26)];
    return QString::fromLatin1(ticket, 13);
}

quint32 TicketDraws::draw(quint32 range) {
    // Rejection sampling keeps every remainder equally likely: for range 10 the limit is
    // 4294967295 - 5 = 4294967290, and the six values from there up are drawn again.
    const quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % range;
    for (;;) {
        // The pool is refilled in one call to the system generator once every value in it has been
        // used.
        if (used_ == pool_.size()) {
            QRandomGenerator::system()->fillRange(pool_.data(), qsizetype(pool_.size()));
            used_ = 0;
        }
        const quint32 value = pool_[used_++];
        if (value < limit)
            return value % range;
    }
}

QString FreeIds::next(const QString &requested) {
    QString base = text_rules::trimmed(requested);
    if (base.isEmpty())
        base = QStringLiteral("BUG");
    // A requested ID that is still free is used as given; only a taken one looks for a numbered
    // candidate in its form.
    if (!taken_.contains(base))
        return take(base);

    return search(report_ids::form_of(base));
}

QString FreeIds::search(const report_ids::IdForm &form) {
    // U+001F separates the parts, so each distinct prefix, width and first number gets its own
    // resume point.
    const QString key =
        form.prefix + u'\x1f' + QString::number(form.width) + u'\x1f' + QString::number(form.first);
    QString candidate;
    qint64 number = std::max(form.first, resume_.value(key, form.first));
    for (;; ++number) {
        candidate = report_ids::candidate(form, number);
        if (!taken_.contains(candidate))
            break;
    }
    // The next search with the same key starts one past the number just taken, so IDs already
    // handed out are not tested again.
    resume_.insert(key, number + 1);
    return take(candidate);
}

QString FreeIds::take(const QString &id) {
    taken_.insert(id);
    return id;
}

} // namespace csv_import
