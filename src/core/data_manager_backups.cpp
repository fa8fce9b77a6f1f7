#include "core/data_manager.h"

#include "core/report_statistics.h"
#include "core/store_support.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QString kAutoPrefix = QStringLiteral("tracker_auto_");
const QString kBackupSuffix = QStringLiteral(".db");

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

// Creates the folder and its parents; an existing folder is no error. Returns an
// error text, empty on success.
QString make_folder(const QString &folder) {
    std::error_code error;
    fs::create_directories(to_path(folder), error);
    if (error)
        return QStringLiteral("Could not create the folder %1: %2")
            .arg(QDir::toNativeSeparators(folder), QString::fromStdString(error.message()));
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
        return QStringLiteral("Could not read the backups in %1: %2")
            .arg(QDir::toNativeSeparators(folder), QString::fromStdString(error.message()));
    std::sort(found.begin(), found.end(),
              [](const BackupFile &a, const BackupFile &b) { return a.path.filename() > b.path.filename(); });
    return QString();
}

// Copies the source's main database into a new file at destination through the online
// backup interface. Returns an error text, empty on success.
QString copy_database(sqlite3 *source, const QString &destination) {
    sqlite3 *target = nullptr;
    int rc = sqlite3_open_v2(destination.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE, nullptr);
    QString error;
    if (rc != SQLITE_OK) {
        error = QString::fromUtf8(target ? sqlite3_errmsg(target) : sqlite3_errstr(rc));
    } else if (sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main")) {
        rc = sqlite3_backup_step(backup, -1);
        // A busy or locked source is no error to SQLite, but the copy is incomplete.
        const QString step_error = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errstr(rc));
        if (sqlite3_backup_finish(backup) != SQLITE_OK)
            error = QString::fromUtf8(sqlite3_errmsg(target));
        else
            error = step_error;
    } else {
        error = QString::fromUtf8(sqlite3_errmsg(target));
    }
    rc = sqlite3_close(target);
    if (error.isEmpty() && rc != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errstr(rc));
    return error;
}

} // namespace

ReportStatistics DataManager::get_statistics() {
    // One pass over the reports, counted by the same rules as SQL's lower(trim(status))
    // and lower(priority) would (see report_statistics): grouping in SQL sorts every
    // report, which grows faster than the number of reports.
    sqlite3 *handle = db().getHandle();
    const store_support::RawStatement scan =
        store_support::prepare(handle, "SELECT status, priority FROM bugs");
    report_statistics::Counter counter;
    // Few distinct statuses: each one's key is worked out once.
    QHash<QByteArray, QString> keys;
    QByteArray status;
    int rc;
    while ((rc = sqlite3_step(scan.get())) == SQLITE_ROW) {
        QString key;
        if (sqlite3_column_type(scan.get(), 0) != SQLITE_NULL) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(scan.get(), 0));
            status.setRawData(text ? text : "", text ? sqlite3_column_bytes(scan.get(), 0) : 0);
            auto known = keys.constFind(status);
            if (known == keys.cend())
                known = keys.insert(QByteArray(status.constData(), status.size()),
                                    report_statistics::status_key(
                                        std::string_view(status.constData(), size_t(status.size()))));
            key = *known;
        } else {
            key = report_statistics::status_key(std::string_view());
        }
        bool urgent = false;
        if (sqlite3_column_type(scan.get(), 1) != SQLITE_NULL) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(scan.get(), 1));
            urgent = text && report_statistics::is_urgent(
                                 std::string_view(text, size_t(sqlite3_column_bytes(scan.get(), 1))));
        }
        counter.count(key, urgent, 1);
    }
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(handle, rc);
    return counter.statistics();
}

QString DataManager::write_backup_copy(const QString &kind, QString &destination) {
    sqlite3 *source = db().getHandle();
    if (const QString error = make_folder(backups_root); !error.isEmpty())
        return error;

    // The file is created here, exclusively, so a failed copy removes only a file this
    // call made and never an earlier backup that happens to share the name.
    for (int attempt = 0;; ++attempt) {
        destination =
            QDir(backups_root)
                .filePath(QStringLiteral("tracker_%1_%2.db").arg(kind, store_support::backup_stamp()));
        QFile file(destination);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!file.exists() || attempt >= 10)
            return QStringLiteral("Could not create the backup %1: %2")
                .arg(QDir::toNativeSeparators(destination), file.errorString());
    }

    if (const QString error = copy_database(source, destination); !error.isEmpty()) {
        // A broken copy must never pass for a backup.
        QFile::remove(destination);
        return error;
    }
    return QString();
}

OperationResult DataManager::create_backup(bool automatic, int retention) {
    QString destination;
    if (const QString error =
            write_backup_copy(automatic ? QStringLiteral("auto") : QStringLiteral("manual"), destination);
        !error.isEmpty())
        return {false, error};

    if (automatic) {
        std::vector<BackupFile> backups;
        if (const QString error = list_backups(backups_root, kAutoPrefix, backups, true); !error.isEmpty())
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
                return {false, QStringLiteral("Could not delete the old backup %1: %2")
                                   .arg(QDir::toNativeSeparators(from_path(backups[i].path)),
                                        QString::fromStdString(error.message()))};
        }
    }
    return {true, QDir::toNativeSeparators(destination)};
}

OperationResult DataManager::create_daily_backup(int retention) {
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    if (const QString error = make_folder(backups_root); !error.isEmpty())
        return {false, error};
    std::vector<BackupFile> todays;
    if (const QString error =
            list_backups(backups_root, kAutoPrefix + today + QLatin1Char('_'), todays, false);
        !error.isEmpty())
        return {false, error};
    if (!todays.empty())
        return {true, QStringLiteral("Automatic backup already exists for today.")};
    return create_backup(true, retention);
}
