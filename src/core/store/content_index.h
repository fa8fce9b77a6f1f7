#pragma once

#include "core/records.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

// The content index: the SQL hash function, the TEMP table bug_content of every report's
// content hash, its triggers on bugs and the data version it was filled at. Owned by
// DataManager (find_matching_bug); the CSV import suspends and resumes its insert trigger.
class ContentIndex {
public:
    // Registers the hash function and makes the empty table and its triggers: filling it
    // reads every report, so that waits for the first look-up. A bugs table without the
    // report columns gets no index; look-ups then walk the reports.
    explicit ContentIndex(SQLite::Database &database);
    ContentIndex(const ContentIndex &) = delete;
    ContentIndex &operator=(const ContentIndex &) = delete;

    // Whether this database has an index (false for a bugs table without report columns).
    bool ready() const { return ready_; }
    // Whether the index is filled and current (false while it waits for its first look-up).
    bool filled();
    // Fills the index before its first look-up, and again after another connection
    // committed changes; a rolled-back fill is done again next time.
    void sync();

    // The first report in ID order, other than exclude_id, whose content signature is
    // that of values, looked up in the index; none without an index (see ready()).
    std::optional<QString> find(const BugReport &values, const std::optional<QString> &exclude_id);

    // A bulk insert inside one transaction may take the insert trigger away and index its
    // new reports itself, all at once in hash order, which costs far less than one trigger
    // run and one random B-tree insert per report; it must resume before it commits. A
    // rollback puts back the trigger and the index as they were. Only while ready().
    void suspend_insert_trigger();
    // Indexes the inserted reports (content hash, UTF-8 ID) when the index is filled (an
    // index still waiting is filled with them by its first look-up), then puts the
    // trigger back.
    void resume_insert_trigger(std::vector<std::pair<qint64, std::string_view>> inserted);
    // The content hashes of all reports, sorted: from the index when it is filled, else
    // worked out from the reports, which costs less than filling it. For a bulk writer
    // that needs only to know which hashes are taken (a hash found asks the index).
    // nothing_written: the caller's transaction, which holds the write lock from its
    // start, has written nothing to the main database yet, so other connections see
    // what it sees.
    std::vector<qint64> stored_hashes(bool nothing_written);

private:
    SQLite::Database &database_;
    bool ready_ = false;
};
