#pragma once

#include <QString>

#include <exception>
#include <string>

#include <memory>

struct BugReport;
struct sqlite3;
struct sqlite3_stmt;

namespace SQLite {
class Column;
class Database;
} // namespace SQLite

// Small helpers the data store's files share.
namespace store_support {

// Empty text, as opposed to no value (a null QString).
inline const QString empty_text = QStringLiteral("");

// A column as text: NULL stays "no value" (a null QString).
QString text_of(const SQLite::Column &column);
// A value as text: no value reads as empty text.
inline const QString &text_of(const QString &value) {
    return value.isNull() ? empty_text : value;
}

// The SELECT list of a whole report, in BUG_FIELDS order.
std::string report_columns();

// An exception's text as the store reports it in an OperationResult.
inline QString error_text(const std::exception &error) {
    return QString::fromUtf8(error.what());
}

// "20261214_135346_123456": local date and time with microseconds, so two backup
// copies made in one second still get different names.
QString backup_stamp();

// The connection's PRAGMA data_version: it changes when another connection commits.
qint64 data_version(SQLite::Database &database);

// Reads the report in BUG_FIELDS order from the statement's row, starting at column
// first: NULL stays "no value" (a null QString), empty text is empty, non-null text.
void read_report_row(sqlite3_stmt *statement, int first, BugReport &report);

// A prepared statement used through SQLite's own interface, where reading many rows
// through the wrapper's objects would cost more than the reading itself.
struct StatementDeleter {
    void operator()(sqlite3_stmt *statement) const;
};
using RawStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
// Throws SQLite::Exception when the statement does not compile.
RawStatement prepare(sqlite3 *handle, const char *sql);

} // namespace store_support
