#include "core/data_manager.h"

#include "core/content_hash.h"
#include "core/csv.h"
#include "core/report_ids.h"
#include "core/text_rules.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Look-ups that bind one parameter per CSV row are split so that a file of any length
// stays below SQLite's limit on bound parameters (999 in older builds).
constexpr int kIdsPerLookup = 500;

// The export hands its text to the file in pieces of about this many characters.
constexpr qsizetype kWriteChunk = 1 << 20;

const QString kEmpty = QStringLiteral("");

// A column as report text: NULL stays "no value", anything else is its text.
QString column_text(SQLite::Statement &query, int index) {
    SQLite::Column column = query.getColumn(index);
    if (column.isNull())
        return QString();
    const int bytes = column.getBytes();
    if (bytes == 0)
        return kEmpty;
    return QString::fromUtf8(static_cast<const char *>(column.getBlob()), bytes);
}

std::string utf8(const QString &text) {
    return text.toStdString();
}

// A no-value field compares and is written as empty text.
const QString &text_of(const QString &value) {
    return value.isNull() ? kEmpty : value;
}

std::string report_columns() {
    return BUG_FIELDS.join(QStringLiteral(", ")).toStdString();
}

// IDs listed in messages: distinct, in code-point order.
QString sorted_id_list(QStringList ids) {
    std::sort(ids.begin(), ids.end(), text_rules::CodePointLess());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids.join(QStringLiteral(", "));
}

// Writes the UTF-8 of text into out, reusing its storage. ASCII, most of what is
// imported, is copied unit by unit: converting through a temporary costs an
// allocation for every field of every row.
void assign_utf8(std::string &out, const QString &text) {
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const size_t size = size_t(text.size());
    out.resize(size);
    for (size_t i = 0; i < size; ++i) {
        if (units[i] >= 0x80) {
            const QByteArray bytes = text.toUtf8();
            out.assign(bytes.constData(), size_t(bytes.size()));
            return;
        }
        out[i] = char(units[i]);
    }
}

// The trimmed UTF-8 of a CSV cell, as text_rules::trimmed would trim its text. Most
// cells are ASCII at both ends and are trimmed on their bytes; any other cell is
// decoded and trimmed by the text rules.
void append_trimmed(std::string &out, std::string_view cell) {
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
        for (BugReport::Field field : {BugReport::Date, BugReport::Time, BugReport::Type, BugReport::Location,
                                       BugReport::Description, BugReport::Version, BugReport::System}) {
            const std::string_view bytes = this->field(record, field);
            hash.add_value(bytes.data(), bytes.size());
        }
        return hash.value();
    }

private:
    std::string text_;
    std::vector<size_t> ends_;
};

// A statement for the import's per-record work, on SQLite's own interface: it binds
// text in place from any buffer, where SQLiteCpp copies it or wants it terminated.
class RecordStatement {
public:
    RecordStatement(sqlite3 *handle, const std::string &sql) : handle_(handle) {
        sqlite3_stmt *statement = nullptr;
        const int status = sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &statement, nullptr);
        statement_.reset(statement);
        if (status != SQLITE_OK)
            throw SQLite::Exception(handle, status);
    }

    // Binds UTF-8 text that stays alive until the statement ran.
    void bind(int index, std::string_view text) {
        const char *data = text.data() ? text.data() : ""; // a null pointer would bind NULL
        const int status = sqlite3_bind_text(statement_.get(), index, data, int(text.size()), SQLITE_STATIC);
        if (status != SQLITE_OK)
            throw SQLite::Exception(handle_, status);
    }
    void bind(int index, qint64 value) {
        const int status = sqlite3_bind_int64(statement_.get(), index, value);
        if (status != SQLITE_OK)
            throw SQLite::Exception(handle_, status);
    }
    // The next row: true for a row, false when done; SQLite's status on an error.
    int step() { return sqlite3_step(statement_.get()); }
    bool next_row() {
        const int status = step();
        if (status != SQLITE_ROW && status != SQLITE_DONE)
            throw SQLite::Exception(handle_, status);
        return status == SQLITE_ROW;
    }
    // Runs a statement that returns no rows.
    void run() {
        next_row();
        reset();
    }
    void reset() { sqlite3_reset(statement_.get()); }

    // A column as report text: NULL stays "no value", anything else is its text.
    QString text(int column) {
        if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL)
            return QString();
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement_.get(), column));
        const int size = sqlite3_column_bytes(statement_.get(), column);
        return size == 0 ? kEmpty : QString::fromUtf8(data, size);
    }

    sqlite3 *handle() const { return handle_; }

private:
    struct Finalize {
        void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
    };
    sqlite3 *handle_;
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// Items numbered 0, 1, 2, ... in the order they are added, found by a 64-bit hash: a
// map to the last item of each hash and a chain back through the earlier ones. A
// multi-map would allocate an entry per item, a large part of a big import's time.
class HashChains {
public:
    void reserve(size_t items) {
        last_.reserve(qsizetype(items));
        earlier_.reserve(items);
    }
    // Adds the next item under hash; returns its number.
    size_t add(qint64 hash) {
        const size_t item = earlier_.size();
        auto it = last_.find(hash);
        if (it == last_.end()) {
            earlier_.push_back(kNone);
            last_.insert(hash, item);
        } else {
            earlier_.push_back(*it);
            *it = item;
        }
        return item;
    }
    bool contains(qint64 hash) const { return last_.contains(hash); }
    // Calls visit(item) for each item under hash, latest first, until visit returns true.
    template <typename Visit> bool any_of(qint64 hash, Visit &&visit) const {
        for (size_t item = last_.value(hash, kNone); item != kNone; item = earlier_[item]) {
            if (visit(item))
                return true;
        }
        return false;
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    QHash<qint64, size_t> last_;
    std::vector<size_t> earlier_;
};

// A page cache that holds an import's working set, for the length of the import:
// with the default one, the random inserts into the ticket index evict and read back
// pages all along, the more so the more reports are stored. Only the memory limit
// changes (durability does not), and the earlier sizes are put back.
class ImportPageCache {
public:
    explicit ImportPageCache(SQLite::Database &database) : database_(database) {
        main_ = database.execAndGet("PRAGMA main.cache_size").getInt64();
        temp_ = database.execAndGet("PRAGMA temp.cache_size").getInt64();
        set("main", kImportCacheKiB);
        set("temp", kImportCacheKiB);
    }
    ~ImportPageCache() {
        try {
            set("main", main_);
            set("temp", temp_);
        } catch (const std::exception &) {
            // Only a size setting; the import's own result stands.
        }
    }
    ImportPageCache(const ImportPageCache &) = delete;
    ImportPageCache &operator=(const ImportPageCache &) = delete;

private:
    static constexpr qint64 kImportCacheKiB = -65536; // negative: a size in KiB

    // PRAGMA takes no bound parameters; the value is a number of our own.
    void set(const char *schema, qint64 size) {
        database_.exec(std::string("PRAGMA ") + schema + ".cache_size = " + std::to_string(size));
    }

    SQLite::Database &database_;
    qint64 main_ = 0;
    qint64 temp_ = 0;
};

// The time stamp of history rows: _now() text, computed again only when the second
// changes, so that a large import does not format the clock once per row.
class HistoryClock {
public:
    // As UTF-8, ready to bind.
    const std::string &now() {
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        if (second != second_ || text_.empty()) {
            text_ = utf8(DataManager::_now());
            // Keep the text for this second only when the clock did not move meanwhile.
            second_ = QDateTime::currentSecsSinceEpoch() == second ? second : -1;
        }
        return text_;
    }

private:
    qint64 second_ = -1;
    std::string text_;
};

// Ticket IDs for a large import: the same form and the same secure source as the
// store's own, but its random numbers are fetched in batches, not one system call per
// character. Each character is an unbiased draw (values beyond the last whole cycle of
// the alphabet are thrown away).
class TicketDraws {
public:
    QString next() {
        static const char kDigits[] = "0123456789";
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        char ticket[13];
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

private:
    quint32 draw(quint32 range) {
        const quint32 limit =
            std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % range;
        for (;;) {
            if (used_ == pool_.size()) {
                QRandomGenerator::system()->fillRange(pool_.data(), qsizetype(pool_.size()));
                used_ = 0;
            }
            const quint32 value = pool_[used_++];
            if (value < limit)
                return value % range;
        }
    }

    std::array<quint32, 1024> pool_{};
    size_t used_ = pool_.size();
};

// Free report IDs for one import, derived as the store derives them for a single ID,
// but among the stored IDs, the IDs the file carries and the IDs this import gave out.
// Nothing is deleted during an import, so the lowest free number of a form can only
// rise: the search for a form resumes where its last answer was found.
class FreeIds {
public:
    explicit FreeIds(QSet<QString> taken) : taken_(std::move(taken)) {}

    QString next(const QString &requested) {
        QString base = text_rules::trimmed(requested);
        if (base.isEmpty())
            base = QStringLiteral("BUG");
        if (!taken_.contains(base))
            return take(base);

        return search(report_ids::form_of(base));
    }

private:
    QString search(const report_ids::IdForm &form) {
        const QString key =
            form.prefix + u'\x1f' + QString::number(form.width) + u'\x1f' + QString::number(form.first);
        QString candidate;
        qint64 number = std::max(form.first, resume_.value(key, form.first));
        for (;; ++number) {
            candidate = report_ids::candidate(form, number);
            if (!taken_.contains(candidate))
                break;
        }
        resume_.insert(key, number + 1);
        return take(candidate);
    }

    QString take(const QString &id) {
        taken_.insert(id);
        return id;
    }

    QSet<QString> taken_;
    QHash<QString, qint64> resume_;
};

} // namespace

OperationResult DataManager::export_to_csv(const QString &filepath) {
    try {
        const QList<BugReport> reports = fetch_all();
        if (reports.isEmpty())
            return {false, QStringLiteral("There are no bug reports to export.")};

        // Written aside and moved into place at the end: a failed export leaves an
        // earlier file at the path as it was.
        QSaveFile file(filepath);
        if (!file.open(QIODevice::WriteOnly))
            return {false, file.errorString()};

        QString buffer;
        buffer.reserve(kWriteChunk + 4096);
        auto flush = [&]() {
            const QByteArray bytes = buffer.toUtf8();
            buffer.clear();
            return file.write(bytes) == bytes.size();
        };

        csv::append_record(buffer, csv::CSV_HEADERS);
        QStringList fields;
        for (const BugReport &report : reports) {
            fields.clear();
            for (int i = 0; i < BugReport::FieldCount; ++i)
                fields.append(text_of(report[i]));
            csv::append_record(buffer, fields);
            if (buffer.size() >= kWriteChunk && !flush())
                return {false, file.errorString()};
        }
        if (!flush() || !file.commit())
            return {false, file.errorString()};
        return {true, QStringLiteral("Export complete.")};
    } catch (const std::exception &error) {
        return {false, QString::fromUtf8(error.what())};
    }
}

OperationResult DataManager::import_csv_to_db(const QString &filepath,
                                              const std::optional<QString> &assigned_version,
                                              const QString &duplicate_policy) {
    const QString &policy = duplicate_policy;
    if (policy != DuplicatePolicy::new_id && policy != DuplicatePolicy::skip &&
        policy != DuplicatePolicy::update && policy != DuplicatePolicy::stop)
        return {false, QStringLiteral("The selected duplicate-handling option is not supported.")};

    try {
        // The file is held as bytes and read once. Each kept record's fields stay as the
        // UTF-8 they are written in: most are never decoded into text at all.
        QByteArray bytes;
        {
            QFile file(filepath);
            if (!file.open(QIODevice::ReadOnly))
                return {false, file.errorString()};
            bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                return {false, file.errorString()};
        }
        if (!csv::is_valid_utf8(bytes))
            return {false, QStringLiteral("The CSV file is not valid UTF-8 text.")};

        csv::Reader reader(bytes);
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
            return {false,
                    QStringLiteral("Missing required CSV columns: ") + missing.join(QStringLiteral(", "))};

        // The column of each report field ("Where" holds the location); -1 when absent.
        std::array<qsizetype, BugReport::FieldCount> column_of{};
        for (int i = 0; i < BugReport::FieldCount; ++i)
            column_of[size_t(i)] = columns.index(csv::CSV_HEADERS[i]);
        const std::string version_given =
            assigned_version ? utf8(text_rules::trimmed(text_of(*assigned_version))) : std::string();

        // --- Check every record; nothing is written before the whole file passed. ---
        struct Row {
            QString id;
            qint64 content_hash;
            enum class Stored : char { No, Same, Conflict } stored = Stored::No;
        };
        std::vector<Row> rows; // rows[i] is records' record i
        ImportRecords records;
        QHash<QString, qsizetype> seen; // ID -> its index in rows, -1 for a dropped record
        const qsizetype most_records = bytes.count('\n') + 1;
        seen.reserve(most_records);
        rows.reserve(size_t(most_records));
        // Trimmed fields are no longer than the file's, but for a given version and "Open".
        records.reserve(size_t(bytes.size()) + size_t(most_records) * (version_given.size() + 4),
                        size_t(most_records));
        QStringList repeated_in_file;
        qsizetype repeated_content = 0;
        {
            HashChains seen_content; // item i is rows[i]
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
                // The incoming report: every value trimmed, absent ones empty.
                const size_t index = records.size();
                for (int i = 0; i < BugReport::FieldCount; ++i) {
                    const std::string_view value = cell(column_of[size_t(i)]);
                    if (i == BugReport::Version && assigned_version)
                        records.buffer() += version_given;
                    else if (i == BugReport::Status && value.empty())
                        records.buffer() += "Open"; // a cell of blanks only gives empty text
                    else
                        append_trimmed(records.buffer(), value);
                    records.end_field();
                }
                const QString id = records.text(index, BugReport::Id);
                if (id.isEmpty())
                    return {false, QStringLiteral("Row %1 has no ID.").arg(row_number)};
                const bool repeated_id = seen.contains(id);
                if (repeated_id)
                    repeated_in_file << id;
                else
                    seen.insert(id, -1);

                const qint64 key = records.content_hash(index);
                std::optional<QStringList> signature; // built only when a hash repeats
                const bool repeated = seen_content.any_of(key, [&](size_t earlier) {
                    if (!signature)
                        signature = _content_signature(records.report(index));
                    return _content_signature(records.report(earlier)) == *signature;
                });
                if (repeated) {
                    ++repeated_content;
                    records.drop_last();
                    continue;
                }
                seen_content.add(key);
                if (!repeated_id)
                    seen[id] = qsizetype(rows.size());
                rows.push_back(Row{id, key});
            }
        }
        bytes.clear(); // every kept record is in records
        if (rows.empty())
            return {false, QStringLiteral("The CSV file contains no bug records.")};
        if (!repeated_in_file.isEmpty())
            return {false, QStringLiteral("Duplicate IDs were found within the CSV file: ") +
                               sorted_id_list(repeated_in_file) + u'.'};

        // --- The stored reports under the file's IDs, read before any write. ---
        // One look-up per record through the ID index: cheaper than lists of IDs, which
        // SQLite first sorts into a table of their own.
        // The transaction that applies the records starts here: the look-ups then share
        // one read lock instead of taking the file's lock once per record. Nothing is
        // written before every record has been looked up.
        SQLite::Database &database = db();
        const ImportPageCache page_cache(database);
        SQLite::Transaction transaction(database);
        QStringList conflicting_ids;
        {
            RecordStatement lookup(database.getHandle(),
                                   "SELECT " + report_columns() + " FROM bugs WHERE id = ?");
            for (size_t i = 0; i < rows.size(); ++i) {
                lookup.reset();
                lookup.bind(1, records.field(i, BugReport::Id));
                if (!lookup.next_row())
                    continue;
                BugReport stored;
                for (int f = 0; f < BugReport::FieldCount; ++f)
                    stored[f] = lookup.text(f);
                Row &row = rows[i];
                if (_same_record(stored, records.report(i))) {
                    row.stored = Row::Stored::Same;
                } else {
                    row.stored = Row::Stored::Conflict;
                    conflicting_ids << row.id;
                }
            }
        }
        if (!conflicting_ids.isEmpty() && policy == DuplicatePolicy::stop)
            return {false,
                    QStringLiteral("Import stopped. These IDs already exist but contain different data: ") +
                        sorted_id_list(conflicting_ids) + u'.'};

        qint64 inserted = 0, updated = 0, identical = 0, matched = 0, skipped = 0, renamed = 0;
        const std::string now = utf8(_now());
        HistoryClock clock;

        // --- Apply every record in the one transaction. ---

        // Content matches go through the store's kept content index. A per-row query of
        // it would cost about as much as the insert itself, so the hashes it holds are
        // kept in memory for the transaction: a hash found neither there nor among the
        // reports written here cannot match, and only a hash found (rare) asks the index
        // and the reports written here for candidates. The import indexes the reports it
        // inserts itself, in hash order before it commits (see content_index).
        _sync_content_index();
        std::vector<qint64> stored_hashes;
        // The reports inserted here: their content hashes and IDs (UTF-8).
        HashChains written;
        std::vector<std::pair<qint64, std::string_view>> written_entries;
        std::deque<std::string> new_ids; // the UTF-8 of IDs given here, kept in place
        QSet<qint64> updated_hashes;     // new content of reports updated here (indexed)
        if (content_index_ready) {
            stored_hashes.reserve(size_t(database.execAndGet("SELECT count(*) FROM bug_content").getInt64()));
            SQLite::Statement hashes(database, "SELECT hash FROM bug_content");
            while (hashes.executeStep())
                stored_hashes.push_back(hashes.getColumn(0).getInt64());
            std::sort(stored_hashes.begin(), stored_hashes.end());
            written.reserve(rows.size());
            written_entries.reserve(rows.size());
            content_index::suspend_insert_trigger(database);
        }

        RecordStatement insert(database.getHandle(),
                               "INSERT INTO bugs\n"
                               "(id, date, time, type, priority, location, description, status,\n"
                               "solution, version, system, ticket_id, created_at, updated_at)\n"
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        RecordStatement history(
            database.getHandle(),
            "INSERT INTO bug_history (bug_id, changed_at, field, old_value, new_value, action) "
            "VALUES (?, ?, ?, ?, ?, ?)");
        SQLite::Statement read_stored(database, "SELECT * FROM bugs WHERE id=?");
        std::array<int, BugReport::FieldCount> stored_column{};
        for (int f = 0; f < BugReport::FieldCount; ++f)
            stored_column[size_t(f)] = read_stored.getColumnIndex(BUG_FIELDS[f].toUtf8().constData());
        SQLite::Statement update(database, "UPDATE bugs SET date = ?, time = ?, type = ?, priority = ?, "
                                           "location = ?, description = ?, status = ?, solution = ?, "
                                           "version = ?, system = ?, updated_at = ? WHERE id = ?");
        SQLite::Statement read_content(database, "SELECT date, time, type, location, description, version, "
                                                 "system FROM bugs WHERE id = ?");

        // The texts must stay alive until the statement ran.
        auto write_history = [&](std::string_view bug_id, std::string_view field, std::string_view old_value,
                                 std::string_view new_value, std::string_view action) {
            history.bind(1, bug_id);
            history.bind(2, clock.now());
            history.bind(3, field);
            history.bind(4, old_value);
            history.bind(5, new_value);
            history.bind(6, action);
            history.run();
        };
        std::array<std::string, 5> history_values;
        auto record_history = [&](const QString &bug_id, const QString &field, const QString &old_value,
                                  const QString &new_value, const QString &action) {
            assign_utf8(history_values[0], bug_id);
            assign_utf8(history_values[1], field);
            assign_utf8(history_values[2], old_value);
            assign_utf8(history_values[3], new_value);
            assign_utf8(history_values[4], action);
            write_history(history_values[0], history_values[1], history_values[2], history_values[3],
                          history_values[4]);
        };
        const std::string history_record = "record", history_imported = "Imported from CSV",
                          history_created = utf8(HistoryAction::created);

        // Inserts a report of the given field values under a fresh ticket ID. The
        // unique index on the ticket column is the check: a drawn ticket that some
        // report holds already fails only this statement (the transaction goes on), and
        // another one is drawn.
        TicketDraws tickets;
        std::string ticket;
        auto insert_report = [&](const std::array<std::string_view, BugReport::FieldCount> &values) {
            for (;;) {
                assign_utf8(ticket, tickets.next());
                for (int i = 0; i < BugReport::FieldCount; ++i)
                    insert.bind(i + 1, i == BugReport::TicketId ? ticket : values[size_t(i)]);
                insert.bind(BugReport::FieldCount + 1, now);
                insert.bind(BugReport::FieldCount + 2, now);
                const int status = insert.step();
                if (status == SQLITE_DONE) {
                    insert.reset();
                    return;
                }
                const SQLite::Exception error(insert.handle(), status);
                insert.reset(); // after a refused ticket, a fresh start
                if (error.getExtendedErrorCode() != SQLITE_CONSTRAINT_UNIQUE ||
                    std::string_view(error.what()).find("bugs.ticket_id") == std::string_view::npos)
                    throw error;
            }
        };
        auto record_values = [&](size_t index) {
            std::array<std::string_view, BugReport::FieldCount> values;
            for (int i = 0; i < BugReport::FieldCount; ++i)
                values[size_t(i)] = records.field(index, i);
            return values;
        };

        SQLite::Statement candidates(database, "SELECT id FROM bug_content WHERE hash = ?");
        auto stored_signature = [&](const QString &id) {
            read_content.reset();
            read_content.bind(1, utf8(id));
            BugReport stored;
            if (read_content.executeStep()) {
                stored.date = column_text(read_content, 0);
                stored.time = column_text(read_content, 1);
                stored.type = column_text(read_content, 2);
                stored.location = column_text(read_content, 3);
                stored.description = column_text(read_content, 4);
                stored.version = column_text(read_content, 5);
                stored.system = column_text(read_content, 6);
            }
            return _content_signature(stored);
        };
        // Whether a report other than the incoming one's ID carries its content.
        auto matches_other = [&](size_t index) {
            const Row &row = rows[index];
            if (!content_index_ready)
                return find_matching_bug(records.report(index), row.id).has_value();
            const bool stored =
                std::binary_search(stored_hashes.cbegin(), stored_hashes.cend(), row.content_hash);
            if (!stored && !written.contains(row.content_hash) && !updated_hashes.contains(row.content_hash))
                return false;
            std::optional<QStringList> signature;
            auto same_content = [&](const QString &id) {
                if (id == row.id)
                    return false;
                if (!signature)
                    signature = _content_signature(records.report(index));
                return stored_signature(id) == *signature;
            };
            if (written.any_of(row.content_hash, [&](size_t item) {
                    const std::string_view id = written_entries[item].second;
                    return same_content(csv::decode(id.data(), qsizetype(id.size())));
                }))
                return true;
            candidates.reset();
            candidates.bind(1, static_cast<int64_t>(row.content_hash));
            while (candidates.executeStep()) {
                if (same_content(column_text(candidates, 0))) {
                    candidates.reset();
                    return true;
                }
            }
            return false;
        };

        // Stored IDs are loaded only when the first conflict needs a new ID.
        std::optional<FreeIds> free_ids;

        for (size_t index = 0; index < rows.size(); ++index) {
            const Row &row = rows[index];
            if (row.stored == Row::Stored::Same) {
                ++identical;
                continue;
            }
            const QString &id = row.id;
            if (matches_other(index)) {
                ++matched;
                continue;
            }
            if (row.stored == Row::Stored::No) {
                insert_report(record_values(index));
                if (content_index_ready) {
                    written.add(row.content_hash);
                    written_entries.emplace_back(row.content_hash, records.field(index, BugReport::Id));
                }
                write_history(records.field(index, BugReport::Id), history_record, std::string_view(),
                              history_imported, history_created);
                ++inserted;
            } else if (policy == DuplicatePolicy::new_id) {
                if (!free_ids) {
                    QSet<QString> taken;
                    taken.reserve(seen.size());
                    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                        taken.insert(it.key());
                    SQLite::Statement ids(database, "SELECT id FROM bugs");
                    while (ids.executeStep())
                        taken.insert(column_text(ids, 0));
                    free_ids.emplace(std::move(taken));
                }
                const QString new_id = free_ids->next(id);
                const std::string &new_id_bytes = new_ids.emplace_back(utf8(new_id));
                std::array<std::string_view, BugReport::FieldCount> values = record_values(index);
                values[BugReport::Id] = new_id_bytes;
                insert_report(values);
                if (content_index_ready) {
                    written.add(row.content_hash);
                    written_entries.emplace_back(row.content_hash, new_id_bytes);
                }
                record_history(new_id, QStringLiteral("id"), id, new_id, HistoryAction::created_with_new_id);
                ++inserted;
                ++renamed;
            } else if (policy == DuplicatePolicy::skip) {
                ++skipped;
            } else {
                const BugReport incoming = records.report(index);
                read_stored.reset();
                read_stored.bind(1, utf8(id));
                BugReport before;
                if (read_stored.executeStep()) {
                    for (int f = 0; f < BugReport::FieldCount; ++f)
                        before[f] = column_text(read_stored, stored_column[size_t(f)]);
                }
                update.reset();
                int index = 1;
                for (int f = BugReport::Date; f <= BugReport::System; ++f)
                    update.bind(index++, utf8(incoming[f]));
                update.bind(index++, now);
                update.bind(index, utf8(id));
                update.exec(); // the content index's update trigger follows it
                updated_hashes.insert(row.content_hash);
                for (int f = BugReport::Date; f <= BugReport::System; ++f) {
                    // A field with no value compares as empty text.
                    if (text_of(before[f]) != incoming[f])
                        record_history(id, BUG_FIELDS[f], before[f], incoming[f], HistoryAction::csv_update);
                }
                ++updated;
            }
        }
        if (content_index_ready) {
            // The reports inserted here, indexed in hash order: each entry lands next to
            // the one before instead of at a random place in the index.
            std::sort(written_entries.begin(), written_entries.end());
            RecordStatement index_entry(database.getHandle(),
                                        "INSERT OR IGNORE INTO bug_content (hash, id) VALUES (?, ?)");
            for (const auto &[hash, bug_id] : written_entries) {
                index_entry.bind(1, hash);
                index_entry.bind(2, bug_id);
                index_entry.run();
            }
            content_index::resume_insert_trigger(database);
        }
        transaction.commit();

        const QStringList summary = {
            QStringLiteral("CSV import finished successfully."),
            QString(),
            QStringLiteral("Reports added: %1").arg(inserted),
            QStringLiteral("Reports updated: %1").arg(updated),
            QStringLiteral("Exact duplicates skipped: %1").arg(identical),
            QStringLiteral("Matching reports skipped: %1").arg(matched + repeated_content),
            QStringLiteral("Conflicting IDs skipped: %1").arg(skipped),
            QStringLiteral("New IDs assigned: %1").arg(renamed),
        };
        return {true, summary.join(u'\n')};
    } catch (const std::exception &error) {
        return {false, QString::fromUtf8(error.what())};
    }
}
