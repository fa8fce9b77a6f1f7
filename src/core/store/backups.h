#pragma once

#include "core/records.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace platform {
class FileLock;
}

// Owns the backups folder: copies through SQLite's online backup API, the day's one
// automatic backup, pruning the older automatic ones, and removing cut-short copies.
// DataManager's backup methods (and its pre-upgrade copy) are its only callers.
class Backups {
public:
    using Time = std::chrono::system_clock::time_point;
    // Tells the time that names a backup and against which the others' times are judged:
    // the system clock unless a test sets another.
    using Clock = std::function<Time()>;

    explicit Backups(QString backups_root, Clock clock = {});

    // Copies source's database into a new <root>/tracker_<kind>_<stamp>.db, the stamp
    // taken before the copy: written under an unfinished name, locked until renamed, synced,
    // then renamed. A failed copy is removed. Sets destination to the backup's path;
    // returns an error text, empty on success.
    QString write_copy(sqlite3 *source, const QString &kind, QString &destination) const;
    // A manual or automatic backup of source; an automatic one prunes the older automatic
    // ones to retention, leaving alone (and not counting) those dated ahead of the clock.
    OperationResult create(sqlite3 *source, bool automatic, int retention) const;
    // The day's automatic backup of source (daily_done, then create), made under the
    // day's claim, held from the check until the backup is made; the day and the
    // backup's name read from the clock once. Where no claim can be had, the backup is
    // made all the same. Unlike create, it keeps the automatic backups of the newest
    // retention days, all those whose names give one day counting as one, so that a
    // backup another copy makes beside it the same day never costs an older day's.
    OperationResult create_daily(sqlite3 *source, int retention) const;
    // The result to give when the day has its automatic backup already, or another
    // running copy of the program holds the claim on making it, or an error in finding
    // out; nothing when the day's backup is due (then create(source, true, ...)).
    std::optional<OperationResult> daily_done() const;
    // create_daily as a task for another thread: it reads database_path through a
    // read-only connection of its own, waiting busy_timeout milliseconds for a lock.
    std::function<OperationResult()> daily_task(const QString &database_path, int retention,
                                                int busy_timeout) const;

private:
    // What pruning counts to retention: backup files, or days.
    enum class Count { files, days };
    // A connection to copy from, closed by its deleter (which may leave it open).
    using Source = std::unique_ptr<sqlite3, int (*)(sqlite3 *)>;

    Time now() const;
    OperationResult create_at(sqlite3 *source, bool automatic, int retention, Time taken,
                              Count count = Count::files) const;
    // create_daily of the connection open_source gives once the day's backup is due;
    // without one it answers the error it sets.
    OperationResult daily(int retention, const std::function<Source(QString &error)> &open_source) const;
    // daily_done as of when, taking the day's claim into claim where it can be had.
    std::optional<OperationResult> daily_done_at(Time when, platform::FileLock &claim) const;

    QString root_;
    Clock clock_;
};
