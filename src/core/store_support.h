#pragma once

#include <QString>

#include <exception>
#include <string>

namespace SQLite {
class Column;
}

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

} // namespace store_support
