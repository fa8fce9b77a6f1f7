/*
 * Turns SQLite values into the store's text form, where NULL becomes a null QString and empty text
 * becomes empty_text, both through the wrapper's Column and through raw sqlite3 statements used
 * for bulk reading. It also builds the report SELECT list, backup name stamps and the connection's
 * data version. RawStatement owns a raw statement, and its deleter finalizes it.
 */
#include "core/store_support.h"

#include "core/records.h"

#include <QDateTime>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <chrono>

namespace store_support {

QString text_of(const SQLite::Column &column) {
    if (column.isNull())
        return QString();
    // Read in place: a copy through std::string would cost an allocation per long value.
    const int bytes = column.getBytes();
    if (bytes == 0)
        return empty_text; // SQLite hands no pointer for empty text
    return QString::fromUtf8(static_cast<const char *>(column.getBlob()), bytes);
}

std::string report_columns() {
    return BUG_FIELDS.join(QStringLiteral(", ")).toStdString();
}

QString backup_stamp() {
    using namespace std::chrono;
    // One microsecond count serves both parts: micros / 1000 gives the date and time, and micros %
    // 1000000 gives the six-digit suffix, so a count ending in 123456 yields "_123456".
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return local.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral("_%1").arg(qlonglong(micros % 1000000), 6, 10, QLatin1Char('0'));
}

void StatementDeleter::operator()(sqlite3_stmt *statement) const {
    sqlite3_finalize(statement);
}

qint64 data_version(SQLite::Database &database) {
    return database.execAndGet("PRAGMA data_version").getInt64();
}

void read_report_row(sqlite3_stmt *statement, int first, BugReport &report) {
    // Report field i comes from column first + i; with first 1, fields 0..FieldCount-1 are read
    // from columns 1..FieldCount.
    for (int i = 0; i < BugReport::FieldCount; ++i) {
        const int column = first + i;
        if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
            report[i] = QString();
            continue;
        }
        // The text is fetched before its byte count so that the count is that of the UTF-8 form
        // just read.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        const int bytes = sqlite3_column_bytes(statement, column);
        report[i] = bytes ? QString::fromUtf8(text, bytes) : empty_text;
    }
}

RawStatement prepare(sqlite3 *handle, const char *sql) {
    sqlite3_stmt *statement = nullptr;
    const int status = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    // Ownership is taken before the status check, so a statement that was allocated is still
    // finalized when the throw follows.
    RawStatement owned(statement);
    if (status != SQLITE_OK)
        throw SQLite::Exception(handle, status);
    return owned;
}

} // namespace store_support
