#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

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

// The names of the columns one of the store's own tables has now; empty when the table
// does not exist. Only the program's own table names may be passed.
QSet<QString> table_columns(SQLite::Database &database, const char *table);
// The names of the columns the bugs table has now.
QSet<QString> bug_columns(SQLite::Database &database);

// The SELECT list of a whole report, in BUG_FIELDS order, each column after prefix.
std::string report_columns(std::string_view prefix = {});

// Writes the UTF-8 of text into out, reusing its storage. ASCII, most of what is
// stored, is copied unit by unit: converting through a temporary costs an allocation
// for every field of every row of a large import.
inline void assign_utf8(std::string &out, const QString &text) {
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

// An exception's text as the store reports it in an OperationResult.
inline QString error_text(const std::exception &error) {
    return QString::fromUtf8(error.what());
}

// "20261214_135346_123456": the local date and time of when, with microseconds, so two
// backup copies made in one second still get different names.
QString backup_stamp(std::chrono::system_clock::time_point when);

// The connection's PRAGMA data_version: it changes when another connection commits.
qint64 data_version(SQLite::Database &database);

} // namespace store_support
