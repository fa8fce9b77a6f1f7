#include "core/store/backups.h"

#include "core/store/store_error.h"
#include "core/store/store_support.h"
#include "platform/platform.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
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
// A backup is written under this prefix, which no backup name has, and renamed only
// once complete, so a copy cut short never passes for a backup.
const QString kUnfinishedPrefix = QStringLiteral("unfinished_backup_");
const QString kJournalSuffix = QStringLiteral("-journal");
const QStringList kBackupPrefixes = {kAutoPrefix, QStringLiteral("tracker_manual_"),
                                     QStringLiteral("tracker_pre_upgrade_")};

// Backup names compare the way the file system compares names.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
#endif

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

// The remains of backups that were cut short: unfinished copies, and backup-named files
// with a journal beside them (what earlier versions left when ended during the copy,
// which SQLite would roll back to an empty database).
bool is_unfinished_backup(const QDir &folder, const QString &name) {
    if (name.startsWith(kUnfinishedPrefix, kNameCase))
        return true;
    const bool journal = name.endsWith(kJournalSuffix, kNameCase);
    const QString database = journal ? name.chopped(kJournalSuffix.size()) : name;
    const bool backup_name = std::any_of(kBackupPrefixes.begin(), kBackupPrefixes.end(),
                                         [&](const QString &prefix) { return matches(database, prefix); });
    return backup_name && (journal || QFileInfo::exists(folder.filePath(name + kJournalSuffix)));
}

// Removes the remains of cut-short backups from folder. Returns an error text, empty on
// success.
QString remove_unfinished_backups(const QString &folder) {
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList doomed;
    for (const QString &name : names) {
        if (is_unfinished_backup(dir, name))
            doomed << name;
    }
    for (const QString &name : std::as_const(doomed)) {
        QFile file(dir.filePath(name));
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
};

// The entries directly in folder whose names match prefix*.db, in descending name
// order (so on equal times the newer name comes first). Returns an error text, empty
// on success.
QString list_backups(const QString &folder, const QString &prefix, std::vector<BackupFile> &found,
                     bool with_times) {
    std::error_code error;
    fs::directory_iterator it(to_path(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (!matches(from_path(it->path().filename()), prefix))
            continue;
        BackupFile file{it->path(), {}};
        if (with_times) {
            file.modified = fs::last_write_time(file.path, error);
            if (error)
                break;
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

// Copies the database of source into a new backups_root/tracker_<kind>_<stamp>.db (see
// Backups::write_copy). Returns an error text, empty on success.
QString copy_to_backup(sqlite3 *source, const QString &backups_root, const QString &kind,
                       QString &destination) {
    if (const QString error = make_folder(backups_root); !error.isEmpty())
        return error;
    if (const QString error = remove_unfinished_backups(backups_root); !error.isEmpty())
        return error;

    // The unfinished copy is created here, exclusively, so a failed copy removes only a
    // file this call made.
    const QDir folder(backups_root);
    QString unfinished;
    for (int attempt = 0;; ++attempt) {
        unfinished =
            folder.filePath(kUnfinishedPrefix + kind + u'_' + store_support::backup_stamp() + kBackupSuffix);
        QFile file(unfinished);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!file.exists() || attempt >= 10)
            return store_error::failure(QStringLiteral("create the backup"), unfinished, file.errorString());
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
    for (int attempt = 0;; ++attempt) {
        destination =
            folder.filePath(QStringLiteral("tracker_%1_%2.db").arg(kind, store_support::backup_stamp()));
        if (platform::rename_new(unfinished, destination, &error))
            break;
        if (!QFileInfo::exists(destination) || attempt >= 10)
            return discard(store_error::failure(QStringLiteral("name the backup"), destination, error));
    }
    if (!platform::sync_folder(backups_root, &error))
        return store_error::failure(QStringLiteral("write the backup"), destination, error);
    return QString();
}

} // namespace

Backups::Backups(QString backups_root) : root_(std::move(backups_root)) {}

QString Backups::write_copy(sqlite3 *source, const QString &kind, QString &destination) const {
    return copy_to_backup(source, root_, kind, destination);
}

OperationResult Backups::create(sqlite3 *source, bool automatic, int retention) const {
    QString destination;
    if (const QString error = copy_to_backup(
            source, root_, automatic ? QStringLiteral("auto") : QStringLiteral("manual"), destination);
        !error.isEmpty())
        return {false, error};

    if (automatic) {
        std::vector<BackupFile> backups;
        if (const QString error = list_backups(root_, kAutoPrefix, backups, true); !error.isEmpty())
            return {false, error};
        // The new backup is always kept, whatever the clock says about the others.
        const fs::path newest = to_path(destination).filename();
        backups.erase(std::remove_if(backups.begin(), backups.end(),
                                     [&](const BackupFile &file) { return file.path.filename() == newest; }),
                      backups.end());
        std::stable_sort(backups.begin(), backups.end(),
                         [](const BackupFile &a, const BackupFile &b) { return a.modified > b.modified; });
        const size_t keep_others = size_t(std::max(1, retention) - 1);
        for (size_t i = keep_others; i < backups.size(); ++i) {
            std::error_code error;
            fs::remove(backups[i].path, error);
            if (error)
                return {false, store_error::failure(QStringLiteral("delete the old backup"),
                                                    from_path(backups[i].path),
                                                    QString::fromStdString(error.message()))};
        }
    }
    return {true, QDir::toNativeSeparators(destination)};
}

std::optional<OperationResult> Backups::daily_done() const {
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    if (const QString error = make_folder(root_); !error.isEmpty())
        return OperationResult{false, error};
    // A copy cut short is no backup of today.
    if (const QString error = remove_unfinished_backups(root_); !error.isEmpty())
        return OperationResult{false, error};
    std::vector<BackupFile> todays;
    if (const QString error = list_backups(root_, kAutoPrefix + today + QLatin1Char('_'), todays, false);
        !error.isEmpty())
        return OperationResult{false, error};
    if (!todays.empty())
        return OperationResult{true, QStringLiteral("Automatic backup already exists for today.")};
    return std::nullopt;
}

std::function<OperationResult()> Backups::daily_task(const QString &database_path, int retention,
                                                     int busy_timeout) const {
    return [backups = *this, database = database_path, retention, timeout = busy_timeout] {
        if (std::optional<OperationResult> done = backups.daily_done())
            return *done;
        sqlite3 *raw = nullptr;
        const int status = sqlite3_open_v2(database.toUtf8().constData(), &raw,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> source(raw, sqlite3_close);
        if (status != SQLITE_OK)
            return OperationResult{false,
                                   store_error::failure(QStringLiteral("back up the data file"), database,
                                                        store_error::database_cause(raw, status))};
        // Waits for another program's lock as the store's own connection does.
        sqlite3_busy_timeout(raw, timeout);
        return backups.create(source.get(), true, retention);
    };
}
