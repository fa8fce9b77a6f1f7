#pragma once

#include "core/records.h"
#include "core/store/store_support.h"

#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The statements every writer of reports shares, and the column lists they are built
// from, so that the single-report operations and the CSV import cannot drift apart.
//
// The store speaks to SQLite through two interfaces, by one rule:
// - RawStatement (below) where a statement steps over many rows or binds from buffers
//   it does not own: the full report list, the CSV import, the content index fill and
//   look-up, the change log, the free-ID search, the statistics, the settle of
//   interrupted copies, and the statements that share their row reading with those
//   (read_report, the inserts).
// - SQLiteCpp (SQLite::Database, Statement, Transaction) for everything else: schema,
//   single values, versions, attachments, history, and every transaction.
// Both run on the same connection (DataManager::db()).
namespace store_statements {

// A prepared statement on SQLite's own interface: it binds text in place from any
// buffer, where SQLiteCpp copies it or wants it terminated.
class RawStatement {
public:
    RawStatement(sqlite3 *handle, const std::string &sql);
    RawStatement(SQLite::Database &database, const std::string &sql)
        : RawStatement(database.getHandle(), sql) {}

    // Binds UTF-8 text that stays alive, unchanged, until the statement is reset.
    void bind(int index, std::string_view text) {
        const char *data = text.data() ? text.data() : ""; // a null pointer would bind NULL
        check(sqlite3_bind_text(statement_.get(), index, data, int(text.size()), SQLITE_STATIC));
    }
    void bind(int index, qint64 value) { check(sqlite3_bind_int64(statement_.get(), index, value)); }
    // Binds bytes that stay alive, unchanged, until the statement is reset, as a blob.
    void bind_blob(int index, std::string_view bytes) {
        check(sqlite3_bind_blob(statement_.get(), index, bytes.data() ? bytes.data() : "", int(bytes.size()),
                                SQLITE_STATIC));
    }
    // The next step: SQLite's status, unchecked.
    int step() { return sqlite3_step(statement_.get()); }
    // The next row: true for a row, false when done; throws on an error.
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

    // A column's stored type: SQLITE_NULL, SQLITE_TEXT, SQLITE_BLOB...
    int type(int column) const { return sqlite3_column_type(statement_.get(), column); }
    bool is_null(int column) const { return type(column) == SQLITE_NULL; }
    qint64 integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }
    // A column's UTF-8 bytes, valid until the next step or reset; empty for NULL.
    std::string_view bytes(int column) const {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement_.get(), column));
        const int size = sqlite3_column_bytes(statement_.get(), column);
        return data ? std::string_view(data, size_t(size)) : std::string_view();
    }
    // A column as report text: NULL stays "no value", anything else is its text.
    QString text(int column) const {
        if (is_null(column))
            return QString();
        const std::string_view utf8 = bytes(column);
        return utf8.empty() ? store_support::empty_text
                            : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }

    sqlite3 *handle() const { return handle_; }

private:
    void check(int status) const {
        if (status != SQLITE_OK)
            throw SQLite::Exception(handle_, status);
    }

    struct Finalize {
        void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
    };
    sqlite3 *handle_;
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// The column names of fields joined by ", ", each between prefix and suffix
// ("new.date, new.time", "type = ?, priority = ?").
template <typename Fields>
std::string column_list(const Fields &fields, std::string_view prefix = {}, std::string_view suffix = {}) {
    std::string list;
    for (const BugReport::Field field : fields) {
        if (!list.empty())
            list += ", ";
        list += prefix;
        list += BUG_FIELDS[field].toStdString();
        list += suffix;
    }
    return list;
}

// "type = ?, priority = ?": the SET list of an UPDATE of fields.
template <typename Fields> std::string assignments(const Fields &fields) {
    return column_list(fields, {}, " = ?");
}

// Reads one whole report by its ID (bound as parameter 1), columns as read_report wants them.
std::string report_by_id_sql();

// Sets fields (parameters 1 to N), renews updated_at (N + 1) of the report with the ID
// bound last (N + 2).
template <typename Fields> std::string report_update_sql(const Fields &fields) {
    return "UPDATE bugs SET " + assignments(fields) + ", updated_at = ? WHERE id = ?";
}

// Many rows to one INSERT: each run of a statement has its own fixed cost.
constexpr size_t kRowsPerInsert = 64;
// The placeholder row of an INSERT of that many columns: "(?, ?, ?)".
std::string placeholder_row(size_t columns);

// One multi-row INSERT, run a batch of up to kRowsPerInsert rows at a time. The
// statement for a full batch is prepared once and kept; a shorter (last) batch gets
// one of its own.
class BatchInsert {
public:
    // head ends in "VALUES "; each row binds that many columns.
    BatchInsert(sqlite3 *handle, std::string head, size_t columns)
        : handle_(handle), head_(std::move(head)), row_(placeholder_row(columns)), columns_(columns) {}

    // The statement for `rows` rows (1 to kRowsPerInsert), ready to bind and run.
    RawStatement &rows(size_t rows);

    // Inserts rows 0 to count - 1 in that order, as few statements as the batches allow:
    // bind_row(statement, first_parameter, row) binds the row's columns from
    // first_parameter on.
    template <class BindRow> void insert_all(size_t count, BindRow bind_row) {
        for (size_t next = 0; next < count;) {
            const size_t batch = std::min(kRowsPerInsert, count - next);
            RawStatement &statement = rows(batch);
            for (size_t i = 0; i < batch; ++i)
                bind_row(statement, int(i * columns_) + 1, next + i);
            statement.run();
            next += batch;
        }
    }

private:
    sqlite3 *handle_;
    std::string head_;
    std::string row_;
    size_t columns_;
    std::optional<RawStatement> full_;
    std::optional<RawStatement> short_;
};

// The seven content columns, in signature order, each after prefix.
std::string signature_columns(std::string_view prefix = {});

// A whole report from the columns first, first + 1, ... in BUG_FIELDS order, as the
// SELECT list store_support::report_columns() gives them.
BugReport read_report(const RawStatement &row, int first = 0);

// The store's one INSERT of a report, with its creation and change times.
class ReportInsert {
public:
    explicit ReportInsert(sqlite3 *handle);

    // Inserts values (their ticket field is not used) under a ticket from draw(), which
    // answers text. The unique index on the ticket column is the check: a drawn ticket
    // that some report holds already fails only this statement (an open transaction
    // goes on), and another one is drawn. Answers the ticket stored.
    template <typename Draw>
    const std::string &insert(const std::array<std::string_view, BugReport::FieldCount> &values,
                              std::string_view now, Draw &&draw) {
        for (;;) {
            store_support::assign_utf8(ticket_, draw());
            for (int i = 0; i < BugReport::FieldCount; ++i)
                statement_.bind(i + 1,
                                i == BugReport::TicketId ? std::string_view(ticket_) : values[size_t(i)]);
            statement_.bind(BugReport::FieldCount + 1, now);
            statement_.bind(BugReport::FieldCount + 2, now);
            const int status = statement_.step();
            if (status == SQLITE_DONE) {
                statement_.reset();
                return ticket_;
            }
            const SQLite::Exception error(statement_.handle(), status);
            statement_.reset(); // after a refused ticket, a fresh start
            if (!is_taken_ticket(error))
                throw error;
        }
    }

private:
    static bool is_taken_ticket(const SQLite::Exception &error);

    RawStatement statement_;
    std::string ticket_;
};

// The columns of a change-history row: bug_id, changed_at, field, old_value, new_value
// and action, bound in that order.
constexpr size_t kHistoryColumns = 6;

// Writes one change-history row. It writes what it is given: callers pass no value as
// empty text.
class HistoryInsert {
public:
    explicit HistoryInsert(sqlite3 *handle);

    // The texts need only live until the call returns.
    void write(std::string_view bug_id, std::string_view changed_at, std::string_view field,
               std::string_view old_value, std::string_view new_value, std::string_view action) {
        statement_.bind(1, bug_id);
        statement_.bind(2, changed_at);
        statement_.bind(3, field);
        statement_.bind(4, old_value);
        statement_.bind(5, new_value);
        statement_.bind(6, action);
        statement_.run();
    }

private:
    RawStatement statement_;
};

// Writes change-history rows a batch at a time, for a writer of many (the CSV import): a
// statement per row would also update the table's AUTOINCREMENT counter once per row.
// The rows keep their order, so they get the numbers they would get one by one. Texts
// are copied until written; flush() writes what is left, and must come before anything
// reads the history.
class HistoryBatch {
public:
    explicit HistoryBatch(sqlite3 *handle);

    void write(std::string_view bug_id, std::string_view changed_at, std::string_view field,
               std::string_view old_value, std::string_view new_value, std::string_view action) {
        std::string *row = &texts_[rows_ * kHistoryColumns];
        for (const std::string_view text : {bug_id, changed_at, field, old_value, new_value, action})
            (row++)->assign(text.data(), text.size());
        if (++rows_ == kRows)
            flush();
    }
    void flush();

private:
    static constexpr size_t kRows = kRowsPerInsert;

    BatchInsert insert_;
    std::array<std::string, kHistoryColumns * kRows> texts_;
    size_t rows_ = 0;
};

} // namespace store_statements
