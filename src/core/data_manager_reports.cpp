#include "core/data_manager.h"

#include "core/content_hash.h"
#include "core/report_ids.h"
#include "core/store_support.h"
#include "core/text_rules.h"

#include <QHash>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using store_support::data_version;
using store_support::prepare;
using store_support::RawStatement;

void bind_text(sqlite3 *handle, sqlite3_stmt *statement, int index, const std::string &text) {
    const int status = sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    if (status != SQLITE_OK)
        throw SQLite::Exception(handle, status);
}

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

using store_support::report_columns;
using store_support::text_of;

BugReport read_report(SQLite::Statement &query) {
    BugReport report;
    for (int i = 0; i < BugReport::FieldCount; ++i)
        report[i] = text_of(query.getColumn(i));
    return report;
}

constexpr int kSignatureSize = int(std::size(kSignatureFields));

// Adds one stored value, read as bytes: asking for text would copy a value just to add
// its terminator, for every column of every row. blob is NULL for an empty value.
void add_stored_value(SignatureHash &hash, int type, const void *blob, int size) {
    if (type == SQLITE_NULL || !blob)
        hash.add("", 0);
    else
        hash.add_value(static_cast<const char *>(blob), size_t(size));
}

// The SQL side of the content index: quorvin_content_hash(date, time, type,
// location, description, version, system).
void content_hash_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    SignatureHash hash;
    for (int i = 0; i < argc; ++i) {
        const int type = sqlite3_value_type(argv[i]); // before the value is read as bytes
        add_stored_value(hash, type, sqlite3_value_blob(argv[i]), sqlite3_value_bytes(argv[i]));
    }
    sqlite3_result_int64(context, hash.value());
}

// The content hash of every report with an ID, in storage order; calls add(hash, type
// of the ID, its bytes, their size) for each.
template <typename Add> void scan_content_hashes(sqlite3 *handle, Add add) {
    const RawStatement scan =
        prepare(handle, "SELECT date, time, type, location, description, version, system, id FROM main.bugs");
    int status;
    while ((status = sqlite3_step(scan.get())) == SQLITE_ROW) {
        const int id_type = sqlite3_column_type(scan.get(), kSignatureSize);
        if (id_type == SQLITE_NULL)
            continue; // the index holds no entry without an ID
        SignatureHash hash;
        for (int i = 0; i < kSignatureSize; ++i) {
            const int type = sqlite3_column_type(scan.get(), i);
            add_stored_value(hash, type, sqlite3_column_blob(scan.get(), i),
                             sqlite3_column_bytes(scan.get(), i));
        }
        const auto *id = static_cast<const char *>(sqlite3_column_blob(scan.get(), kSignatureSize));
        add(hash.value(), id_type, id ? id : "", sqlite3_column_bytes(scan.get(), kSignatureSize));
    }
    if (status != SQLITE_DONE)
        throw SQLite::Exception(handle, status);
}

// Fills the (empty) content index from every report: the hashes are worked out here
// and the entries inserted in index order, each next to the one before, which costs
// far less than the same work through the SQL function and SQLite's sorter.
void fill_content_index(sqlite3 *handle) {
    struct Entry {
        qint64 hash;
        size_t offset; // of the ID's bytes in ids
        int size;
        bool blob;
    };
    std::vector<Entry> entries;
    std::string ids;
    scan_content_hashes(handle, [&](qint64 hash, int id_type, const char *id, int size) {
        entries.push_back({hash, ids.size(), size, id_type == SQLITE_BLOB});
        ids.append(id, size_t(size));
    });
    auto id_of = [&](const Entry &entry) {
        return std::string_view(ids).substr(entry.offset, size_t(entry.size));
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        return a.hash != b.hash ? a.hash < b.hash : id_of(a) < id_of(b);
    });
    const RawStatement insert = prepare(handle, "INSERT OR IGNORE INTO bug_content (hash, id) VALUES (?, ?)");
    for (const Entry &entry : entries) {
        sqlite3_bind_int64(insert.get(), 1, entry.hash);
        const char *id = ids.data() + entry.offset;
        // The ID keeps its stored type, as the triggers' entries do.
        const int bound = entry.blob ? sqlite3_bind_blob(insert.get(), 2, id, entry.size, SQLITE_STATIC)
                                     : sqlite3_bind_text(insert.get(), 2, id, entry.size, SQLITE_STATIC);
        if (bound != SQLITE_OK)
            throw SQLite::Exception(handle, bound);
        const int status = sqlite3_step(insert.get());
        if (status != SQLITE_DONE)
            throw SQLite::Exception(handle, status);
        sqlite3_reset(insert.get());
    }
}

// The hash and ID of every report, one B-tree ordered by hash. Rows leave by their
// old hash, so no second index on the ID is needed.
const char kContentInsertTrigger[] = R"sql(
CREATE TEMP TRIGGER bug_content_insert AFTER INSERT ON main.bugs BEGIN
    INSERT OR IGNORE INTO bug_content (hash, id) VALUES (quorvin_content_hash(
        new.date, new.time, new.type, new.location, new.description, new.version, new.system), new.id);
END;
)sql";

// bug_content_state holds the data version the index was filled at (no row before the
// first fill). Being a TEMP table, a rollback of the fill takes the mark back with it.
const char kContentIndexScript[] = R"sql(
CREATE TEMP TABLE bug_content (hash INTEGER NOT NULL, id TEXT, PRIMARY KEY (hash, id)) WITHOUT ROWID;
CREATE TEMP TABLE bug_content_state (data_version INTEGER NOT NULL);
CREATE TEMP TRIGGER bug_content_update
AFTER UPDATE OF id, date, time, type, location, description, version, system ON main.bugs BEGIN
    DELETE FROM bug_content WHERE id = old.id AND hash = quorvin_content_hash(
        old.date, old.time, old.type, old.location, old.description, old.version, old.system);
    INSERT OR IGNORE INTO bug_content (hash, id) VALUES (quorvin_content_hash(
        new.date, new.time, new.type, new.location, new.description, new.version, new.system), new.id);
END;
CREATE TEMP TRIGGER bug_content_delete AFTER DELETE ON main.bugs BEGIN
    DELETE FROM bug_content WHERE id = old.id AND hash = quorvin_content_hash(
        old.date, old.time, old.type, old.location, old.description, old.version, old.system);
END;
)sql";

// "000042" for (42, 6); a number wider than width is written in full.
std::string padded_number(qint64 number, int width) {
    std::string digits = std::to_string(number);
    if (int(digits.size()) < width)
        digits.insert(0, size_t(width) - digits.size(), '0');
    return digits;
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

// The first number n >= start for which prefix + padded_number(n, width) is no report's
// ID. Walks the primary-key index over the IDs that start with prefix and a digit,
// stopping at the first gap: among numbers of one written length, byte order is
// number order, so a stored ID that sorts after the candidate proves it free.
qint64 first_free_number(sqlite3 *handle, const std::string &prefix, int width, qint64 start) {
    RawStatement range = prepare(handle, "SELECT id FROM bugs WHERE id >= ? AND id < ? ORDER BY id");
    const std::string upper = prefix + ':'; // ':' follows '9'
    qint64 number = start;
    for (;;) {
        const std::string digits = padded_number(number, width);
        const qint64 limit = first_number_wider_than(int(digits.size()));
        std::string candidate = prefix + digits;
        sqlite3_reset(range.get());
        bind_text(handle, range.get(), 1, candidate);
        bind_text(handle, range.get(), 2, upper);
        int status;
        bool wider = false;
        while ((status = sqlite3_step(range.get())) == SQLITE_ROW) {
            const auto *id = reinterpret_cast<const char *>(sqlite3_column_text(range.get(), 0));
            const size_t size = size_t(sqlite3_column_bytes(range.get(), 0));
            const int order = std::string_view(id, size).compare(candidate);
            if (order > 0)
                return number; // the candidate would sort before this ID: it is free
            if (order < 0)
                continue; // an ID of some other form between two candidates
            if (++number >= limit) {
                wider = true; // the next candidate has one digit more: restart from it
                break;
            }
            candidate = prefix + padded_number(number, width);
        }
        if (status != SQLITE_ROW && status != SQLITE_DONE)
            throw SQLite::Exception(handle, status);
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

qint64 first_free_number_with_hint(SQLite::Database &db, const std::string &prefix, int width, qint64 start) {
    SQLite::Statement hint(db, "SELECT next FROM id_hints WHERE prefix = ? AND width = ? AND start = ?");
    hint.bind(1, prefix);
    hint.bind(2, width);
    hint.bind(3, static_cast<int64_t>(start));
    const qint64 from = hint.executeStep() ? std::max<qint64>(start, hint.getColumn(0).getInt64()) : start;
    const qint64 number = first_free_number(db.getHandle(), prefix, width, from);
    if (number != from) {
        SQLite::Statement remember(db, "INSERT OR REPLACE INTO id_hints (prefix, width, start, next) "
                                       "VALUES (?, ?, ?, ?)");
        remember.bind(1, prefix);
        remember.bind(2, width);
        remember.bind(3, static_cast<int64_t>(start));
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
    database.exec(kContentInsertTrigger);
}

std::vector<qint64> stored_hashes(SQLite::Database &database) {
    std::vector<qint64> hashes;
    scan_content_hashes(database.getHandle(),
                        [&](qint64 hash, int, const char *, int) { hashes.push_back(hash); });
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

} // namespace content_index

// --- Lookup -----------------------------------------------------------------------------

bool DataManager::bug_exists(const QString &item_id) {
    SQLite::Statement query(db(), "SELECT 1 FROM bugs WHERE id = ?");
    query.bind(1, text_rules::trimmed(item_id).toStdString());
    return query.executeStep();
}

std::optional<BugReport> DataManager::get_bug(const QString &item_id) {
    SQLite::Statement query(db(), "SELECT " + report_columns() + " FROM bugs WHERE id = ?");
    query.bind(1, text_rules::trimmed(item_id).toStdString());
    if (!query.executeStep())
        return std::nullopt;
    return read_report(query);
}

QList<BugReport> DataManager::fetch_all() {
    SQLite::Database &database = db();
    sqlite3 *handle = database.getHandle();
    // "ORDER BY id" over whole rows walks the ID index and seeks every row in the
    // table, several times the cost of the read itself at 100,000 reports. So the
    // order comes from the ID index alone (a covering scan), and the rows are read
    // in storage order and put in their places. The order is SQLite's own.
    std::vector<std::pair<sqlite3_int64, qsizetype>> places; // (rowid, position), by rowid
    {
        RawStatement order = prepare(handle, "SELECT rowid FROM bugs ORDER BY id");
        int status;
        while ((status = sqlite3_step(order.get())) == SQLITE_ROW)
            places.emplace_back(sqlite3_column_int64(order.get(), 0), qsizetype(places.size()));
        if (status != SQLITE_DONE)
            throw SQLite::Exception(handle, status);
    }
    std::sort(places.begin(), places.end());

    QList<BugReport> reports(qsizetype(places.size()));
    const std::string sql = "SELECT rowid, " + report_columns() + " FROM bugs ORDER BY rowid";
    RawStatement query = prepare(handle, sql.c_str());
    // IDs and ticket IDs never repeat.
    std::array<std::unique_ptr<SharedTexts>, BugReport::FieldCount> shared_texts;
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        if (i != BugReport::Id && i != BugReport::TicketId)
            shared_texts[size_t(i)] = std::make_unique<SharedTexts>();
    }
    auto place = places.cbegin();
    int status;
    while ((status = sqlite3_step(query.get())) == SQLITE_ROW) {
        const sqlite3_int64 rowid = sqlite3_column_int64(query.get(), 0);
        while (place != places.cend() && place->first < rowid)
            ++place;
        if (place == places.cend() || place->first != rowid)
            continue;
        BugReport &report = reports[place->second];
        for (int i = 0; i < BugReport::FieldCount; ++i) {
            const int column = i + 1;
            if (sqlite3_column_type(query.get(), column) == SQLITE_NULL)
                continue; // no value
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(query.get(), column));
            const int bytes = sqlite3_column_bytes(query.get(), column);
            if (!bytes)
                report[i] = QString(QLatin1String(""));
            else if (shared_texts[size_t(i)])
                report[i] = shared_texts[size_t(i)]->get(text, bytes);
            else
                report[i] = QString::fromUtf8(text, bytes);
        }
    }
    if (status != SQLITE_DONE)
        throw SQLite::Exception(handle, status);
    return reports;
}

// --- Free IDs ---------------------------------------------------------------------------

QString DataManager::next_available_id(const QString &requested_id) {
    QString base = text_rules::trimmed(requested_id);
    if (base.isEmpty())
        base = QStringLiteral("BUG");
    if (!bug_exists(base))
        return base;
    _sync_id_hints();

    const report_ids::IdForm form = report_ids::form_of(base);
    const std::string prefix_bytes = form.prefix.toStdString();
    const qint64 number = first_free_number_with_hint(db(), prefix_bytes, form.width, form.first);
    return QString::fromStdString(prefix_bytes + padded_number(number, form.width));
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
    bool has_report_columns = true;
    {
        SQLite::Statement columns(database, "SELECT count(*) FROM pragma_table_info('bugs') WHERE name IN "
                                            "('id', 'date', 'time', 'type', 'location', 'description', "
                                            "'version', 'system')");
        has_report_columns = columns.executeStep() && columns.getColumn(0).getInt() == 8;
    }
    // Only the empty tables and their triggers: filling the index reads every report,
    // so it waits for the first look-up (see _sync_content_index).
    SQLite::Transaction transaction(database);
    database.exec(kIdHintScript);
    if (has_report_columns) {
        database.exec(kContentIndexScript);
        database.exec(kContentInsertTrigger);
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
    database.exec("SAVEPOINT content_index_fill");
    try {
        database.exec("DELETE FROM bug_content");
        fill_content_index(database.getHandle());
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
    SQLite::Statement candidates(db(), "SELECT b." + BUG_FIELDS.join(QStringLiteral(", b.")).toStdString() +
                                           " FROM bug_content c JOIN main.bugs b ON b.id = c.id "
                                           "WHERE c.hash = ? ORDER BY c.id");
    candidates.bind(1, static_cast<int64_t>(signature_hash(signature)));
    while (candidates.executeStep()) {
        const BugReport stored = read_report(candidates);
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
    record.ticket_id = generate_ticket_id();
    const std::string now = _now().toStdString();

    try {
        SQLite::Database &database = db();
        SQLite::Transaction transaction(database);
        SQLite::Statement insert(database, "INSERT INTO bugs\n"
                                           "(id, date, time, type, priority, location, description, status,\n"
                                           "solution, version, system, ticket_id, created_at, updated_at)\n"
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < BugReport::FieldCount; ++i)
            insert.bind(i + 1, record[i].toStdString());
        insert.bind(BugReport::FieldCount + 1, now);
        insert.bind(BugReport::FieldCount + 2, now);
        insert.exec();
        _record_history(record.id, QStringLiteral("record"), QString(), QStringLiteral("Created manually"),
                        HistoryAction::created);
        transaction.commit();
    } catch (const std::exception &error) {
        return {false, QString::fromUtf8(error.what())};
    }
    return {true, QStringLiteral("Bug '%1' was created.").arg(record.id)};
}
