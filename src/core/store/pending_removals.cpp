/*
 * Keeps the pending_removals table, a list of attachment stored paths that are due for removal.
 * record_report and record_attachment copy the stored paths of the selected attachment rows into
 * it and return them with their new ids. recorded reads the list back in id order, and forget
 * deletes done entries by id. Only a record call that finds a row creates the table, so recorded
 * first checks that it exists.
 */
#include "core/store/pending_removals.h"

#include "core/store/store_support.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <exception>

namespace pending_removals {

namespace {

const char kCreateTable[] = "CREATE TABLE IF NOT EXISTS pending_removals (\n"
                            "    id INTEGER PRIMARY KEY,\n"
                            "    stored_path TEXT NOT NULL\n"
                            ")";

// Records the stored paths of the attachment rows that where_rows (a condition with one
// parameter) selects; the table is made only when there is something to record.
template <typename Key>
QList<Removal> record(SQLite::Database &database, const char *where_rows, const Key &key) {
    // where_rows is joined into the SQL text and key is bound as its one parameter, so each caller
    // passes a fixed condition with a single placeholder.
    const std::string where = where_rows;
    {
        // The LIMIT 1 probe keeps a deletion with no attachments from creating the table.
        SQLite::Statement any(database, "SELECT 1 FROM attachments WHERE " + where + " LIMIT 1");
        any.bind(1, key);
        if (!any.executeStep())
            return {};
    }
    database.exec(kCreateTable);
    // RETURNING gives each new record's id with its path, in the same step as the insert.
    SQLite::Statement insert(database, "INSERT INTO pending_removals (stored_path) SELECT stored_path FROM "
                                       "attachments WHERE " +
                                           where + " ORDER BY id RETURNING id, stored_path");
    insert.bind(1, key);
    QList<Removal> removals;
    while (insert.executeStep())
        removals.append({insert.getColumn(0).getInt64(), store_support::text_of(insert.getColumn(1))});
    return removals;
}

} // namespace

QList<Removal> record_report(SQLite::Database &database, const QString &bug_id) {
    return record(database, "bug_id = ?", bug_id.toStdString());
}

QList<Removal> record_attachment(SQLite::Database &database, qint64 attachment_id) {
    return record(database, "id = ?", static_cast<int64_t>(attachment_id));
}

QList<Removal> recorded(SQLite::Database &database) {
    // Without this check, preparing a select on a table that was never created would throw.
    if (!SQLite::Statement(database,
                           "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'pending_removals'")
             .executeStep())
        return {};
    SQLite::Statement query(database, "SELECT id, stored_path FROM pending_removals ORDER BY id");
    QList<Removal> removals;
    while (query.executeStep())
        removals.append({query.getColumn(0).getInt64(), store_support::text_of(query.getColumn(1))});
    return removals;
}

bool forget(SQLite::Database &database, const QList<qint64> &ids) {
    // An empty list succeeds without opening a transaction.
    if (ids.isEmpty())
        return true;
    try {
        SQLite::Transaction transaction(database);
        SQLite::Statement remove(database, "DELETE FROM pending_removals WHERE id = ?");
        for (const qint64 id : ids) {
            // One prepared statement serves every id, reset before each bind. An id that no row
            // has deletes nothing and is no error.
            remove.reset();
            remove.bind(1, static_cast<int64_t>(id));
            remove.exec();
        }
        transaction.commit();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace pending_removals
