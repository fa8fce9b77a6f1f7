#pragma once

#include "core/records.h"

#include <QtGlobal>

#include <string_view>
#include <vector>

namespace SQLite {
class Database;
}

// The change log: a TEMP table report_changes of the IDs written since the last take,
// its triggers on bugs and the data version it was last taken at. Owned by DataManager
// (take_changes, forget_changes); the CSV import suspends and resumes its insert trigger.
class ChangeLog {
public:
    // Makes the empty table and its triggers.
    explicit ChangeLog(SQLite::Database &database);
    ChangeLog(const ChangeLog &) = delete;
    ChangeLog &operator=(const ChangeLog &) = delete;

    // What changed since the last call, as DataManager::take_changes describes it, and
    // clears the log.
    ReportChanges take(qsizetype most_rows);
    // Clears the log, as take() does, without reading it.
    void forget();

    // For a bulk insert: the insert trigger stops, and the inserted reports' IDs (UTF-8)
    // are logged in one go when it starts again. A rollback undoes both.
    void suspend_insert();
    void resume_insert(std::vector<std::string_view> inserted_ids);

private:
    // Empties the log, which then starts from the data version given.
    void clear(qint64 version);

    SQLite::Database &database_;
    qint64 data_version_ = -1;
};
