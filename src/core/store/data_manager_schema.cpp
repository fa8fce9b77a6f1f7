#include "core/store/data_manager.h"

#include "core/store/backups.h"
#include "core/store/store_error.h"
#include "core/store/store_support.h"

#include <QDir>
#include <QSet>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <initializer_list>
#include <string>

namespace {

const char kSchemaScript[] = R"sql(
CREATE TABLE IF NOT EXISTS bugs (
    id TEXT PRIMARY KEY,
    date TEXT,
    time TEXT,
    type TEXT,
    priority TEXT,
    location TEXT,
    description TEXT,
    status TEXT,
    solution TEXT,
    version TEXT,
    system TEXT,
    ticket_id TEXT,
    created_at TEXT,
    updated_at TEXT
);
CREATE TABLE IF NOT EXISTS versions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    program TEXT NOT NULL,
    version TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS bug_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bug_id TEXT NOT NULL,
    changed_at TEXT NOT NULL,
    field TEXT NOT NULL,
    old_value TEXT,
    new_value TEXT,
    action TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bug_id TEXT NOT NULL,
    original_name TEXT NOT NULL,
    stored_path TEXT NOT NULL,
    added_at TEXT NOT NULL,
    FOREIGN KEY (bug_id) REFERENCES bugs(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_history_bug ON bug_history(bug_id, id DESC);
CREATE INDEX IF NOT EXISTS idx_attachments_bug ON attachments(bug_id, id);
)sql";

// The columns the store reads and writes in each of its tables; the upgrade adds only
// the newer report columns, so a table without one of these is no tracker database.
struct NeededColumns {
    const char *table;
    std::initializer_list<const char *> columns;
};
const NeededColumns kNeeded[] = {
    {"bugs", {"id", "date", "time", "type", "priority", "description", "status", "solution", "version"}},
    {"versions", {"id", "program", "version"}},
    {"bug_history", {"id", "bug_id", "changed_at", "field", "old_value", "new_value", "action"}},
    {"attachments", {"id", "bug_id", "original_name", "stored_path", "added_at"}},
    // Made by the first deletion that records a copy to remove (see pending_removals).
    {"pending_removals", {"id", "stored_path"}},
};

// Checks the tables that exist before anything is changed. Returns the refusal, empty
// when the store can work with the file.
QString foreign_schema(SQLite::Database &db, const QString &path) {
    for (const NeededColumns &needed : kNeeded) {
        const QSet<QString> columns = store_support::table_columns(db, needed.table);
        if (columns.isEmpty())
            continue; // made below, or when first needed
        for (const char *column : needed.columns) {
            if (!columns.contains(QLatin1String(column)))
                return QStringLiteral("The file %1 is not a database this program can open: its table "
                                      "\"%2\" has no column \"%3\".")
                    .arg(QDir::toNativeSeparators(path), QLatin1String(needed.table), QLatin1String(column));
        }
    }
    return QString();
}

bool has_old_schema(const QSet<QString> &columns) {
    static const char *const kNewer[] = {"location", "system", "ticket_id", "created_at", "updated_at"};
    for (const char *name : kNewer) {
        if (!columns.contains(QLatin1String(name)))
            return true;
    }
    return columns.contains(QStringLiteral("studio"));
}

void add_column(SQLite::Database &db, QSet<QString> &columns, const char *name) {
    // Only the program's own column names are ever spliced into SQL.
    db.exec(std::string("ALTER TABLE bugs ADD COLUMN ") + name + " TEXT");
    columns.insert(QLatin1String(name));
}

} // namespace

using store_support::bug_columns;

void DataManager::_create_tables() {
    SQLite::Database &database = db();
    if (const QString refusal = foreign_schema(database, database_path); !refusal.isEmpty())
        throw StoreError(refusal);
    const bool has_bugs =
        SQLite::Statement(database, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='bugs'")
            .executeStep();
    if (has_bugs && has_old_schema(bug_columns(database)))
        make_pre_upgrade_copy();

    // One transaction, so an upgrade that stops part-way leaves the database as it was.
    SQLite::Transaction transaction(database);
    database.exec(kSchemaScript);

    QSet<QString> columns = bug_columns(database);
    if (!columns.contains(QStringLiteral("location"))) {
        add_column(database, columns, "location");
        if (columns.contains(QStringLiteral("studio")))
            database.exec("UPDATE bugs SET location = studio WHERE location IS NULL OR location = ''");
    }
    if (columns.remove(QStringLiteral("studio")))
        database.exec("ALTER TABLE bugs DROP COLUMN studio");
    for (const char *name : {"created_at", "updated_at", "system", "ticket_id"}) {
        if (!columns.contains(QLatin1String(name)))
            add_column(database, columns, name);
    }

    backfill_ticket_ids();

    try {
        database.exec("CREATE UNIQUE INDEX IF NOT EXISTS idx_bugs_ticket_id ON bugs(ticket_id)");
    } catch (const SQLite::Exception &error) {
        SQLite::Statement duplicate(database, "SELECT ticket_id FROM bugs WHERE ticket_id IS NOT NULL "
                                              "GROUP BY ticket_id HAVING COUNT(*) > 1 LIMIT 1");
        if (duplicate.executeStep())
            throw StoreError(
                QStringLiteral("The database cannot be opened: several reports share the ticket ID "
                               "'%1', and ticket IDs must be unique.")
                    .arg(QString::fromStdString(duplicate.getColumn(0).getString())));
        throw;
    }
    transaction.commit();
}

void DataManager::make_pre_upgrade_copy() {
    // A copy that fails is removed and the upgrade does not run.
    QString destination;
    if (const QString error =
            Backups(backups_root).write_copy(db().getHandle(), QStringLiteral("pre_upgrade"), destination);
        !error.isEmpty())
        throw StoreError(error);
}

void DataManager::backfill_ticket_ids() {
    SQLite::Database &database = db();
    QStringList ids;
    {
        // This runs at each open, so it reads only the few ticket index entries that can be
        // blank (once the index exists): no value, texts before '!' (empty and all-space
        // texts sort there) and blobs, which sort after all texts.
        SQLite::Statement blank(database,
                                "SELECT id FROM bugs WHERE rowid IN ("
                                "SELECT rowid FROM bugs WHERE ticket_id IS NULL UNION ALL "
                                "SELECT rowid FROM bugs WHERE ticket_id < '!' AND trim(ticket_id) = '' "
                                "UNION ALL "
                                "SELECT rowid FROM bugs WHERE ticket_id >= x'' AND trim(ticket_id) = '')");
        while (blank.executeStep())
            ids.append(QString::fromStdString(blank.getColumn(0).getString()));
    }
    if (ids.isEmpty())
        return;

    // Before the unique index exists a ticket look-up scans the table, so the tickets
    // already given are read once and kept in a set.
    QSet<QString> taken;
    {
        SQLite::Statement existing(database, "SELECT ticket_id FROM bugs WHERE ticket_id IS NOT NULL");
        while (existing.executeStep())
            taken.insert(QString::fromStdString(existing.getColumn(0).getString()));
    }
    SQLite::Statement update(database, "UPDATE bugs SET ticket_id = ? WHERE id = ?");
    for (const QString &id : std::as_const(ids)) {
        QString ticket;
        do {
            ticket = draw_ticket_candidate();
        } while (taken.contains(ticket));
        taken.insert(ticket);
        update.reset();
        update.bind(1, ticket.toStdString());
        update.bind(2, id.toStdString());
        update.exec();
    }
}
