/*
 * Turns SQLite failures into the store's plain-language error texts. is_file_failure sorts result
 * codes into failures of the file or disk versus refusals by the data's rules. database_cause
 * words a code, preferring the system's own text when SQLite kept one. file_failure_cause joins
 * the two for a caught exception, and operation_error wraps that cause into a failure of an action
 * on a path, leaving every other error's text as it is.
 */
#include "core/store/store_error.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <system_error>

namespace store_error {

bool is_file_failure(int code) {
    // Masking with 0xff reduces an extended code to its primary code: SQLITE_IOERR_READ (266)
    // becomes SQLITE_IOERR (10), so every extended variant lands on its family's case.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
        return true;
    default:
        return false;
    }
}

QString database_cause(sqlite3 *handle, int code) {
    // SQLite keeps the system's error number only for failed opens, reads and writes.
    const int primary = code & 0xff;
    // With a null handle, another primary code, or a system number of zero, the fixed sentences
    // below answer instead.
    const int system_error =
        handle && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) ? sqlite3_system_errno(handle) : 0;
    if (system_error != 0)
        return QString::fromStdString(std::generic_category().message(system_error));
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("the data file is in use by another program");
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_IOERR:
        return QStringLiteral("the disk could not be read or written");
    case SQLITE_CANTOPEN:
        return QStringLiteral("the file could not be opened");
    case SQLITE_READONLY:
        return QStringLiteral("the file can only be read, not written");
    case SQLITE_CORRUPT:
        return QStringLiteral("the file is damaged");
    case SQLITE_NOTADB:
        return QStringLiteral("the file is not a database");
    case SQLITE_PERM:
        return QStringLiteral("access to the file was refused");
    case SQLITE_NOMEM:
        return QStringLiteral("there is not enough memory");
    default:
        // The full code goes to sqlite3_errstr here, so an extended code keeps its own text.
        return QString::fromUtf8(sqlite3_errstr(code));
    }
}

std::optional<QString> file_failure_cause(const std::exception &error, sqlite3 *handle) {
    // Any exception that is not a SQLiteCpp one answers nothing here, whatever its kind.
    const auto *database_error = dynamic_cast<const SQLite::Exception *>(&error);
    if (!database_error || !is_file_failure(database_error->getErrorCode()))
        return std::nullopt;
    return database_cause(handle, database_error->getErrorCode());
}

QString operation_error(const std::exception &error, const QString &action, const QString &path,
                        sqlite3 *handle) {
    if (const std::optional<QString> cause = file_failure_cause(error, handle))
        return failure(action, path, *cause);
    // Refusals such as constraint or trigger failures keep their own text unchanged.
    return QString::fromUtf8(error.what());
}

} // namespace store_error
