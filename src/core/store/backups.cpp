#include "core/store/backups.h"

#include "core/store/store_error.h"
#include "core/store/store_support.h"
#include "platform/file_lock.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QString kAutoPrefix = QStringLiteral("tracker_auto_");
const QString kBackupSuffix = QStringLiteral(".db");
const QString kJournalSuffix = QStringLiteral("-journal");
const QString kDayDone = QStringLiteral("Automatic backup already exists for today.");
const QString kDayBeingMade = QStringLiteral("Today's automatic backup is already being made.");
// Locked by whoever makes the day's backup (see claim_the_day); no backup has its name.
const QString kDayClaim = QStringLiteral("daily_backup.lock");

// What claim_the_day found.
enum class Claim {
    held,      // this copy makes the day's backup
    elsewhere, // another running copy makes it
    // No claim can be had here (something other than a file holds the name, or the file
    // system grants no lock): the backup is made, and another copy may be making one too.
    none,
};

// Backup names compare the way the file system compares names.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;
const QRegularExpression::PatternOptions kNameOptions = QRegularExpression::CaseInsensitiveOption;
#else
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
const QRegularExpression::PatternOptions kNameOptions = QRegularExpression::NoPatternOption;
#endif

// A backup is written under this name, which no backup has, and renamed only once
// complete, so a copy cut short never passes for a backup. Only files of exactly this
// form (and their journals) are the program's own leftovers.
const QString kUnfinishedPrefix = QStringLiteral("unfinished_backup_");
const QRegularExpression kUnfinishedName(
    QStringLiteral("^unfinished_backup_(auto|manual|pre_upgrade)_\\d{8}_\\d{6}_\\d{6}\\.db(-journal)?$"),
    kNameOptions);

fs::path to_path(const QString &text) {
    return fs::path(text.toStdU16String());
}

QString from_path(const fs::path &path) {
    return QString::fromStdU16String(path.u16string());
}

// "prefix*.db": any run of characters, the empty one included, between the two.
bool matches(const QString &name, const QString &prefix) {
    return name.size() >= prefix.size() + kBackupSuffix.size() && name.startsWith(prefix, kNameCase) &&
           name.endsWith(kBackupSuffix, kNameCase);
}

// Removes the unfinished copies that no running copy of the program is writing: their
// writers hold a lock on them until they are renamed, so a copy that is not held was
// cut short. The lock is taken here while a copy is removed, so its writer cannot take
// it up meanwhile; where the file system grants none, only copies certainly abandoned
// by now go. Returns an error text, empty on success.
QString remove_unfinished_backups(const QString &folder, const QDateTime &now) {
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!kUnfinishedName.match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        const QString copy = name.endsWith(kJournalSuffix, kNameCase)
                                 ? dir.filePath(name.chopped(kJournalSuffix.size()))
                                 : path;
        // The writer's lock on the copy covers its journal too; a journal whose copy is
        // gone has outlived it.
        platform::FileLock held;
        if (QFileInfo::exists(copy) && !held.lock_abandoned(copy, now))
            continue;
        QFile file(path);
        if (file.exists() && !file.remove())
            return store_error::failure(QStringLiteral("delete the unfinished backup"), file.fileName(),
                                        file.errorString());
    }
    return QString();
}

// Creates the folder and its parents; an existing folder is no error. Returns an
// error text, empty on success.
QString make_folder(const QString &folder) {
    std::error_code error;
    fs::create_directories(to_path(folder), error);
    if (error)
        return store_error::failure(QStringLiteral("create the folder"), folder,
                                    QString::fromStdString(error.message()));
    return QString();
}

struct BackupFile {
    fs::path path;
    fs::file_time_type modified;
    // Its file time or its name lies ahead of the clock.
    bool ahead = false;
};

// The local time a backup's name gives, "tracker_auto_20261214_135346_...": nothing
// for a name of another form.
std::optional<Backups::Time> name_time(const QString &name, const QString &prefix) {
    const QDateTime stamp =
        QDateTime::fromString(name.mid(prefix.size(), 15), QStringLiteral("yyyyMMdd_HHmmss"));
    if (!stamp.isValid())
        return std::nullopt;
    return Backups::Time(std::chrono::milliseconds(stamp.toMSecsSinceEpoch()));
}

// The day (yyyyMMdd) a backup's name was written for, "tracker_auto_20261214_...": the
// date of its stamp, which the day's check matches too. Nothing for a name that holds no
// date there.
std::optional<QString> name_day(const QString &name, const QString &prefix) {
    static const QRegularExpression dated(QStringLiteral("^\\d{8}_"));
    const QString day = name.mid(prefix.size(), 8);
    if (!dated.match(QStringView(name).mid(prefix.size())).hasMatch() ||
        !QDate::fromString(day, QStringLiteral("yyyyMMdd")).isValid())
        return std::nullopt;
    return day;
}

// The regular files (or links to them) directly in folder whose names match
// prefix*.db, in descending name order (so on equal times the newer name comes first).
// An entry that cannot be read is no backup: it is left out. With now, each file's
// time is read and judged against it. Returns an error text, empty on success.
QString list_backups(const QString &folder, const QString &prefix, std::vector<BackupFile> &found,
                     std::optional<Backups::Time> now = std::nullopt) {
    using std::chrono::system_clock;
    fs::file_time_type latest_file_time;
    if (now)
        latest_file_time =
            fs::file_time_type::clock::now() +
            std::chrono::duration_cast<fs::file_time_type::duration>(*now - system_clock::now());
    std::error_code error;
    fs::directory_iterator it(to_path(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const QString name = from_path(it->path().filename());
        std::error_code unreadable;
        if (!matches(name, prefix) || !it->is_regular_file(unreadable) || unreadable)
            continue;
        BackupFile file{it->path(), {}};
        if (now) {
            file.modified = fs::last_write_time(file.path, unreadable);
            if (unreadable)
                continue;
            const std::optional<Backups::Time> named = name_time(name, prefix);
            file.ahead = file.modified > latest_file_time || (named && *named > *now);
        }
        found.push_back(std::move(file));
    }
    if (error)
        return store_error::failure(QStringLiteral("read the backups in"), folder,
                                    QString::fromStdString(error.message()));
    std::sort(found.begin(), found.end(),
              [](const BackupFile &a, const BackupFile &b) { return a.path.filename() > b.path.filename(); });
    return QString();
}

// Copies the source's main database into a new file at destination through the online
// backup interface. Returns the failure's cause in plain words, empty on success.
QString copy_database(sqlite3 *source, const QString &destination) {
    sqlite3 *target = nullptr;
    int rc = sqlite3_open_v2(destination.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE, nullptr);
    QString error;
    if (rc != SQLITE_OK) {
        error = store_error::database_cause(target, rc);
    } else if (sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main")) {
        rc = sqlite3_backup_step(backup, -1);
        // A busy or locked source is no error to SQLite, but the copy is incomplete.
        const QString step_error = rc == SQLITE_DONE ? QString() : store_error::database_cause(target, rc);
        rc = sqlite3_backup_finish(backup);
        if (rc != SQLITE_OK)
            error = store_error::database_cause(target, rc);
        else
            error = step_error;
    } else {
        error = store_error::database_cause(target, sqlite3_errcode(target));
    }
    rc = sqlite3_close(target);
    if (error.isEmpty() && rc != SQLITE_OK)
        error = store_error::database_cause(nullptr, rc);
    return error;
}

QDateTime local_time(Backups::Time when) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count());
}

// The day (yyyyMMdd, local time) of when.
QString day_of(Backups::Time when) {
    return local_time(when).toString(QStringLiteral("yyyyMMdd"));
}

// Of automatic backups none of which is the new one or dated ahead, those a count of
// files prunes: all but the newest max(1, retention) - 1 by file time (the new backup is
// the one more kept), on equal times in the listing's order.
std::vector<BackupFile> older_than_files(std::vector<BackupFile> backups, int retention) {
    std::stable_sort(backups.begin(), backups.end(),
                     [](const BackupFile &a, const BackupFile &b) { return a.modified > b.modified; });
    const size_t keep = std::min(backups.size(), size_t(std::max(1, retention) - 1));
    backups.erase(backups.begin(), backups.begin() + std::ptrdiff_t(keep));
    return backups;
}

// Of the same backups, those a count of days prunes: each belongs to the day its name
// gives, and the newest max(1, retention) days are kept whole, today's (the new backup's)
// among them. A name that gives no day, or a day after today, is kept and not counted, as
// a backup dated ahead is.
std::vector<BackupFile> older_than_days(std::vector<BackupFile> backups, int retention, Backups::Time taken) {
    const QString today = day_of(taken);
    std::vector<QString> days{today};
    std::vector<std::pair<BackupFile, QString>> dated;
    for (BackupFile &file : backups) {
        std::optional<QString> day = name_day(from_path(file.path.filename()), kAutoPrefix);
        if (!day || *day > today)
            continue;
        days.push_back(*day);
        dated.emplace_back(std::move(file), std::move(*day));
    }
    std::sort(days.begin(), days.end(), std::greater<>());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    const size_t keep = std::min(days.size(), size_t(std::max(1, retention)));
    // yyyyMMdd compares as the days do.
    const QString oldest_kept = days[keep - 1];
    std::vector<BackupFile> pruned;
    for (auto &[file, day] : dated) {
        if (day < oldest_kept)
            pruned.push_back(std::move(file));
    }
    return pruned;
}

// Takes the one claim on making the day's backup, into claim: a lock on a fixed file in
// the backups folder (which exists) that any user who may read the file can take (see
// FileLock::lock_claim), taken without waiting and held from the day's check until the
// backup is made, so that of copies of the program started together one makes it and
// the others make none.
// The file is made once and never removed, so no removal comes between another copy's
// making and locking it.
Claim claim_the_day(const QString &folder, platform::FileLock &claim) {
    const QString path = QDir(folder).filePath(kDayClaim);
    // A file removed by hand between its making and its lock is made again. Only a
    // missing file is made: whatever has the name already (a link, say) is never written.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.close();
        QString ignored;
        switch (claim.lock_claim(path, &ignored)) {
        case platform::FileLock::Result::taken:
            return Claim::held;
        case platform::FileLock::Result::busy:
            return Claim::elsewhere;
        case platform::FileLock::Result::unavailable:
            return Claim::none;
        case platform::FileLock::Result::gone:
            break;
        }
    }
    return Claim::none;
}

// Copies the database of source into a new backups_root/tracker_<kind>_<stamp>.db, the
// stamp from taken (see Backups::write_copy). Returns an error text, empty on success.
QString copy_to_backup(sqlite3 *source, const QString &backups_root, const QString &kind, Backups::Time taken,
                       QString &destination) {
    if (const QString error = make_folder(backups_root); !error.isEmpty())
        return error;
    if (const QString error = remove_unfinished_backups(backups_root, local_time(taken)); !error.isEmpty())
        return error;
    platform::fault_point("backup to create");

    // The unfinished copy is created here, exclusively, so a failed copy removes only a
    // file this call made; its lock, held until the copy has its name, keeps other
    // copies' clean-ups away from it. A name that is taken is never used again: the next
    // microsecond is tried instead.
    const QDir folder(backups_root);
    QString unfinished;
    platform::FileLock writing;
    for (int attempt = 0;; ++attempt, taken += std::chrono::microseconds(1)) {
        unfinished = folder.filePath(kUnfinishedPrefix + kind + u'_' + store_support::backup_stamp(taken) +
                                     kBackupSuffix);
        QFile file(unfinished);
        QString error;
        const bool created = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (created) {
            file.close();
            // Where the file system grants no lock, the copy is made without it.
            const platform::FileLock::Result lock = writing.lock(unfinished, &error);
            if (lock == platform::FileLock::Result::taken || lock == platform::FileLock::Result::unavailable)
                break;
        } else {
            error = file.errorString();
        }
        // A name in use, or a copy another clean-up cleared away before its lock was
        // taken, tries the next name; any other failure ends here.
        if ((!created && !file.exists()) || attempt >= 10)
            return store_error::failure(QStringLiteral("create the backup"), unfinished, error);
    }
    auto discard = [&](const QString &error) {
        QFile::remove(unfinished + kJournalSuffix);
        QFile::remove(unfinished);
        return error;
    };

    if (const QString cause = copy_database(source, unfinished); !cause.isEmpty()) {
        // The unfinished copy goes: the folder it was in is named.
        const QString source_path = QString::fromUtf8(sqlite3_db_filename(source, "main"));
        return discard(store_error::failure(
            QStringLiteral("copy the data file %1 to a backup in").arg(QDir::toNativeSeparators(source_path)),
            backups_root, cause));
    }
    QString error;
    if (!platform::sync_file(unfinished, &error))
        return discard(store_error::failure(QStringLiteral("write the backup"), unfinished, error));
    platform::fault_point("backup written");

    // Only a complete copy takes a backup's name, never one an earlier backup has.
    for (int attempt = 0;; ++attempt, taken += std::chrono::microseconds(1)) {
        destination =
            folder.filePath(QStringLiteral("tracker_%1_%2.db").arg(kind, store_support::backup_stamp(taken)));
        if (platform::rename_new(unfinished, destination, &error))
            break;
        if (!QFileInfo::exists(destination) || attempt >= 10)
            return discard(store_error::failure(QStringLiteral("name the backup"), destination, error));
    }
    writing.release();
    if (!platform::sync_folder(backups_root, &error))
        return store_error::failure(QStringLiteral("write the backup"), destination, error);
    return QString();
}

} // namespace

Backups::Backups(QString backups_root, Clock clock)
    : root_(std::move(backups_root)), clock_(std::move(clock)) {}

Backups::Time Backups::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

QString Backups::write_copy(sqlite3 *source, const QString &kind, QString &destination) const {
    return copy_to_backup(source, root_, kind, now(), destination);
}

OperationResult Backups::create(sqlite3 *source, bool automatic, int retention) const {
    return create_at(source, automatic, retention, now());
}

OperationResult Backups::create_at(sqlite3 *source, bool automatic, int retention, Time taken,
                                   Count count) const {
    QString destination;
    if (const QString error = copy_to_backup(
            source, root_, automatic ? QStringLiteral("auto") : QStringLiteral("manual"), taken, destination);
        !error.isEmpty())
        return {false, error};

    if (automatic) {
        std::vector<BackupFile> backups;
        if (const QString error = list_backups(root_, kAutoPrefix, backups, now()); !error.isEmpty())
            return {false, error};
        // The new backup is always kept, whatever the clock says about the others. A
        // backup dated ahead of the clock was made while the clock was wrong, or the clock
        // is wrong now, which cannot be told apart: it is neither deleted nor counted
        // until the clock passes it, so only backups certainly older are pruned.
        const fs::path newest = to_path(destination).filename();
        backups.erase(std::remove_if(backups.begin(), backups.end(),
                                     [&](const BackupFile &file) {
                                         return file.ahead || file.path.filename() == newest;
                                     }),
                      backups.end());
        const std::vector<BackupFile> pruned = count == Count::days
                                                   ? older_than_days(std::move(backups), retention, taken)
                                                   : older_than_files(std::move(backups), retention);
        for (const BackupFile &file : pruned) {
            std::error_code error;
            fs::remove(file.path, error);
            if (error)
                return {false,
                        store_error::failure(QStringLiteral("delete the old backup"), from_path(file.path),
                                             QString::fromStdString(error.message()))};
        }
    }
    return {true, QDir::toNativeSeparators(destination)};
}

OperationResult Backups::create_daily(sqlite3 *source, int retention) const {
    return daily(retention, [source](QString &) { return Source(source, [](sqlite3 *) { return 0; }); });
}

OperationResult Backups::daily(int retention,
                               const std::function<Source(QString &error)> &open_source) const {
    // The day is judged and the backup named by one reading of the clock, taken before
    // the copy.
    const Time taken = now();
    platform::FileLock claim;
    if (std::optional<OperationResult> done = daily_done_at(taken, claim))
        return *done;
    QString error;
    const Source source = open_source(error);
    if (!source)
        return {false, error};
    // With the claim or without it: counted by days, a backup another copy makes today
    // beside this one takes no older day's place.
    return create_at(source.get(), true, retention, taken, Count::days);
}

std::optional<OperationResult> Backups::daily_done() const {
    platform::FileLock claim;
    return daily_done_at(now(), claim);
}

std::optional<OperationResult> Backups::daily_done_at(Time when, platform::FileLock &claim) const {
    if (const QString error = make_folder(root_); !error.isEmpty())
        return OperationResult{false, error};
    if (claim_the_day(root_, claim) == Claim::elsewhere)
        return OperationResult{true, kDayBeingMade};
    // A copy cut short is no backup of today.
    if (const QString error = remove_unfinished_backups(root_, local_time(when)); !error.isEmpty())
        return OperationResult{false, error};
    std::vector<BackupFile> todays;
    if (const QString error = list_backups(root_, kAutoPrefix + day_of(when) + QLatin1Char('_'), todays);
        !error.isEmpty())
        return OperationResult{false, error};
    if (!todays.empty())
        return OperationResult{true, kDayDone};
    return std::nullopt;
}

std::function<OperationResult()> Backups::daily_task(const QString &database_path, int retention,
                                                     int busy_timeout) const {
    return [backups = *this, database = database_path, retention, timeout = busy_timeout] {
        return backups.daily(retention, [&](QString &error) {
            sqlite3 *raw = nullptr;
            const int status = sqlite3_open_v2(database.toUtf8().constData(), &raw,
                                               SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
            Source source(raw, sqlite3_close);
            if (status != SQLITE_OK) {
                error = store_error::failure(QStringLiteral("back up the data file"), database,
                                             store_error::database_cause(raw, status));
                return Source(nullptr, sqlite3_close);
            }
            // Waits for another program's lock as the store's own connection does.
            sqlite3_busy_timeout(raw, timeout);
            return source;
        });
    };
}
