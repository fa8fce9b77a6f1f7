#pragma once

#include "core/records.h"

#include <QString>

#include <functional>
#include <optional>

struct sqlite3;

// Owns the backups folder: copies through SQLite's online backup API, the day's one
// automatic backup, pruning the older automatic ones, and removing cut-short copies.
// DataManager's backup methods (and its pre-upgrade copy) are its only callers.
class Backups {
public:
    explicit Backups(QString backups_root);

    // Copies source's database into a new <root>/tracker_<kind>_<stamp>.db: written under
    // an unfinished name, synced, then renamed. A failed copy is removed. Sets destination
    // to the backup's path; returns an error text, empty on success.
    QString write_copy(sqlite3 *source, const QString &kind, QString &destination) const;
    // A manual or automatic backup of source; an automatic one prunes the older automatic
    // ones to retention.
    OperationResult create(sqlite3 *source, bool automatic, int retention) const;
    // The result to give when the day has its automatic backup already, or an error in
    // finding out; nothing when the day's backup is due (then create(source, true, ...)).
    std::optional<OperationResult> daily_done() const;
    // The day's backup (daily_done, then create) as a task for another thread: it reads database_path through
    // a read-only connection of its own, waiting busy_timeout milliseconds for a lock.
    std::function<OperationResult()> daily_task(const QString &database_path, int retention,
                                                int busy_timeout) const;

private:
    QString root_;
};
