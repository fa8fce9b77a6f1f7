#include "core/store/store_support.h"

#include "core/records.h"

#include <QDateTime>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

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

QSet<QString> table_columns(SQLite::Database &database, const char *table) {
    QSet<QString> columns;
    // PRAGMA takes no bound parameter; only the program's own table names reach here.
    SQLite::Statement query(database, std::string("PRAGMA table_info(") + table + ")");
    while (query.executeStep())
        columns.insert(QString::fromStdString(query.getColumn("name").getString()));
    return columns;
}

QSet<QString> bug_columns(SQLite::Database &database) {
    return table_columns(database, "bugs");
}

std::string report_columns(std::string_view prefix) {
    std::string list;
    for (const QString &field : BUG_FIELDS) {
        if (!list.empty())
            list += ", ";
        list += prefix;
        list += field.toStdString();
    }
    return list;
}

QString backup_stamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return local.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral("_%1").arg(qlonglong(micros % 1000000), 6, 10, QLatin1Char('0'));
}

qint64 data_version(SQLite::Database &database) {
    return database.execAndGet("PRAGMA data_version").getInt64();
}

} // namespace store_support
