#include "core/store/change_log.h"

#include "core/store/store_statements.h"
#include "core/store/store_support.h"

#include <SQLiteCpp/Database.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using store_statements::RawStatement;
using store_support::data_version;
using store_support::report_columns;

// The IDs of the reports written since the last take_changes, old and new ID of a
// renamed one. TEMP objects: not in the file, and a rollback takes back the entries
// of the rolled-back writes with them. A report without an ID is left out (OR IGNORE).
const char kChangeLogScript[] = R"sql(
CREATE TEMP TABLE report_changes (id TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TEMP TRIGGER report_changes_update AFTER UPDATE ON main.bugs BEGIN
    INSERT OR IGNORE INTO report_changes (id) VALUES (old.id), (new.id);
END;
CREATE TEMP TRIGGER report_changes_delete AFTER DELETE ON main.bugs BEGIN
    INSERT OR IGNORE INTO report_changes (id) VALUES (old.id);
END;
)sql";

const char kChangeLogInsertTrigger[] = R"sql(
CREATE TEMP TRIGGER report_changes_insert AFTER INSERT ON main.bugs BEGIN
    INSERT OR IGNORE INTO report_changes (id) VALUES (new.id);
END;
)sql";

// Whether the IDs as read give SQLite's order of the IDs as stored, as far as the ID
// index tells at a glance. SQLite orders numbers before all texts and blobs after them,
// whatever their bytes say, and a text that starts with a byte-order mark reads without
// it. Each is found at one place in the index: its two ends and the mark's range.
bool ids_read_in_order(SQLite::Database &database) {
    RawStatement look(database, "SELECT (SELECT min(id) FROM bugs), (SELECT max(id) FROM bugs), "
                                "EXISTS (SELECT 1 FROM bugs WHERE id >= CAST(x'EFBBBF' AS TEXT) "
                                "AND id < CAST(x'EFBBC0' AS TEXT))");
    if (!look.next_row())
        return true;
    for (int column : {0, 1}) {
        const int type = look.type(column);
        if (type != SQLITE_TEXT && type != SQLITE_NULL)
            return false;
    }
    return look.integer(2) == 0;
}

} // namespace

ChangeLog::ChangeLog(SQLite::Database &database) : database_(database) {
    database.exec(kChangeLogScript);
    database.exec(kChangeLogInsertTrigger);
    data_version_ = data_version(database);
}

void ChangeLog::suspend_insert() {
    database_.exec("DROP TRIGGER temp.report_changes_insert");
}

void ChangeLog::resume_insert(std::vector<std::string_view> inserted_ids) {
    // In ID order each entry lands next to the one before; a file's IDs often come in
    // that order already.
    if (!std::is_sorted(inserted_ids.begin(), inserted_ids.end()))
        std::sort(inserted_ids.begin(), inserted_ids.end());
    store_statements::BatchInsert insert(database_.getHandle(),
                                         "INSERT OR IGNORE INTO report_changes (id) VALUES ", 1);
    insert.insert_all(inserted_ids.size(), [&](RawStatement &statement, int first, size_t row) {
        statement.bind(first, inserted_ids[row]);
    });
    database_.exec(kChangeLogInsertTrigger);
}

ReportChanges ChangeLog::take(qsizetype most_rows) {
    ReportChanges changes;
    const qint64 version = data_version(database_);
    // Another connection's commit may have changed any report.
    changes.full_reload = version != data_version_ || !ids_read_in_order(database_);
    if (!changes.full_reload) {
        // Each logged ID with its report as it is now; none means the report is gone.
        RawStatement query(database_, "SELECT c.id, b.rowid, " + report_columns("b.") +
                                          " FROM temp.report_changes c LEFT JOIN main.bugs b ON b.id = c.id "
                                          "ORDER BY c.id LIMIT ?");
        query.bind(1, qint64(most_rows) + 1);
        while (query.next_row()) {
            if (changes.changed.size() + changes.deleted.size() >= most_rows) {
                changes.full_reload = true;
                break;
            }
            if (query.is_null(1))
                changes.deleted.append(query.text(0));
            else
                changes.changed.append(store_statements::read_report(query, 2));
        }
        if (changes.full_reload) {
            changes.changed.clear();
            changes.deleted.clear();
        }
    }
    clear(version);
    return changes;
}

void ChangeLog::forget() {
    clear(data_version(database_));
}

void ChangeLog::clear(qint64 version) {
    database_.exec("DELETE FROM temp.report_changes");
    data_version_ = version;
}
