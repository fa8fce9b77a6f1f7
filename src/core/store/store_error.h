#pragma once

#include "core/failure_text.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

struct sqlite3;

// An error that the data store lets reach its caller: a database, folder or file
// failure outside the guarded part of a writing operation.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// How the store words a failure: what could not be done, the file it concerns and the
// cause in plain words (see failure_text).
namespace store_error {

using failure_text::failure;

// Whether a SQLite result code (primary or extended) is a failure of the database file or
// its disk (locked, full, damaged, unreadable), as opposed to a refusal by the data's own
// rules, such as a constraint or a trigger, whose text is the cause already.
bool is_file_failure(int code);

// The cause of a failed SQLite call in plain words: the system's text for a failed open,
// read or write when SQLite kept it (handle may be null), a plain sentence for the other
// file failures, else SQLite's own text.
QString database_cause(sqlite3 *handle, int code);

// The cause in plain words (see database_cause) when error is a SQLite failure of the
// database file or its disk (see is_file_failure); nothing for any other error.
std::optional<QString> file_failure_cause(const std::exception &error, sqlite3 *handle);

// The text a writing operation answers for a caught error: for a file failure of SQLite
// (see is_file_failure), the failure of action on path with its cause; any other error
// keeps its own text.
QString operation_error(const std::exception &error, const QString &action, const QString &path,
                        sqlite3 *handle);

} // namespace store_error
