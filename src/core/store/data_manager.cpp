#include "core/store/data_manager.h"

#include "core/csv/csv_exporter.h"
#include "core/paths.h"
#include "core/report_statistics.h"
#include "core/store/backups.h"
#include "core/store/change_log.h"
#include "core/store/content_index.h"
#include "core/store/id_hints.h"
#include "core/store/pending_removals.h"
#include "core/store/store_error.h"
#include "core/store/store_statements.h"
#include "core/store/store_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <atomic>
#include <optional>
#include <string_view>

namespace {

// The absolute path of the database file with links resolved, also for a file that
// does not exist yet (its folder does).
QString canonical_database_path(const QString &path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir(folder).filePath(info.fileName());
}

// The names of SQLite's files beside a database, after the database's own name.
const QString kDatabaseFileSuffixes[] = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                         QStringLiteral("-journal")};

// How the platform's file systems compare file names: ignoring letter case on Windows
// and macOS, exactly elsewhere.
constexpr Qt::CaseSensitivity kFileNameCase =
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// The file that a write to path replaces: a link in the last place is followed, also
// when what it names does not exist yet, as a save file follows it.
QFileInfo written_file(const QString &path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info;
}

// The name as the file system stores it: Windows drops trailing dots and blanks.
QString stored_file_name(QString name) {
#ifdef Q_OS_WIN
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
#endif
    return name;
}

// Why the database file could not be opened. SQLite closes a connection it could not
// open, and the system's reason with it, so the file system is asked again.
QString open_failure_cause(const QString &path) {
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    if (info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            return file.errorString();
    }
    return store_error::database_cause(nullptr, SQLITE_CANTOPEN);
}

std::atomic<int> busy_timeout_ms{5000};

// The statistics of every report in the bugs table.
ReportStatistics read_statistics(SQLite::Database &db) {
    // One pass over the reports, counted by the same rules as SQL's lower(trim(status))
    // and lower(priority) would: grouping in SQL sorts every report, which grows faster
    // than the number of reports.
    store_statements::RawStatement scan(db, "SELECT status, priority FROM bugs");
    report_statistics::Counter counter;
    // Few distinct statuses: each one's key is worked out once.
    QHash<QByteArray, QString> keys;
    QByteArray status;
    while (scan.next_row()) {
        QString key;
        if (!scan.is_null(0)) {
            const std::string_view text = scan.bytes(0);
            status.setRawData(text.data() ? text.data() : "", qsizetype(text.size()));
            auto known = keys.constFind(status);
            if (known == keys.cend())
                known = keys.insert(QByteArray(status.constData(), status.size()),
                                    report_statistics::status_key(text));
            key = *known;
        } else {
            key = report_statistics::status_key(std::string_view());
        }
        const bool urgent = !scan.is_null(1) && report_statistics::is_urgent(scan.bytes(1));
        counter.count(key, urgent, 1);
    }
    return counter.statistics();
}

} // namespace

void DataManager::set_busy_timeout(int milliseconds) {
    busy_timeout_ms.store(milliseconds);
}

int DataManager::busy_timeout() {
    return busy_timeout_ms.load();
}

DataManager::DataManager(const QString &db_name) {
    const QString path = db_name.isEmpty() ? QDir(application_dir()).filePath(DATABASE_FILE_NAME) : db_name;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw StoreError(
            QStringLiteral("Could not create the folder %1").arg(QDir::toNativeSeparators(folder)));

    database_path = canonical_database_path(path);
    const QString root = QFileInfo(database_path).absolutePath();
    attachments_root = QDir(root).filePath(QStringLiteral("attachments"));
    backups_root = QDir(root).filePath(QStringLiteral("backups"));

    try {
        // Another program may hold a lock on the file for a moment: every statement
        // waits for it up to the busy timeout before it fails.
        conn = std::make_unique<SQLite::Database>(
            database_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
            busy_timeout());
    } catch (const SQLite::Exception &error) {
        const QString cause = (error.getErrorCode() & 0xff) == SQLITE_CANTOPEN
                                  ? open_failure_cause(database_path)
                                  : store_error::database_cause(nullptr, error.getErrorCode());
        throw StoreError(store_error::failure(QStringLiteral("open the data file"), database_path, cause));
    }
    try {
        conn->exec("PRAGMA foreign_keys = ON");
        _create_tables();
        // In this order their triggers have always been made.
        id_hints_ = std::make_unique<IdHints>(*conn);
        content_index_ = std::make_unique<ContentIndex>(*conn);
        change_log_ = std::make_unique<ChangeLog>(*conn);
        // What a deletion ended after its commit left to remove, and nothing else.
        _remove_recorded(pending_removals::recorded(*conn));
    } catch (const SQLite::Exception &error) {
        if (error.getErrorCode() == SQLITE_NOTADB)
            throw StoreError(QStringLiteral("The file %1 is not a database this program can open.")
                                 .arg(QDir::toNativeSeparators(database_path)));
        // A refusal by the schema's own rules keeps SQLite's text, which names its cause.
        const std::optional<QString> cause = store_error::file_failure_cause(error, conn->getHandle());
        if (!cause)
            throw;
        throw StoreError(store_error::failure(QStringLiteral("open the data file"), database_path, *cause));
    }
    _start_copy_settle();
}

DataManager::~DataManager() {
    close();
}

void DataManager::close() {
    copy_settle.wait();
    change_log_.reset();
    id_hints_.reset();
    content_index_.reset();
    conn.reset();
}

bool DataManager::is_live_database_file(const QString &path) const {
    const QFileInfo database(database_path);
    const QFileInfo target = written_file(path);
    // A file that exists may be the database under another name the system knows.
    if (target.exists()) {
        const QString canonical = target.canonicalFilePath();
        for (const QString &suffix : kDatabaseFileSuffixes) {
            const QString live = QFileInfo(database_path + suffix).canonicalFilePath();
            if (!live.isEmpty() && canonical == live)
                return true;
        }
    }
    // SQLite makes its files when it needs them, so a name that is free now counts too.
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    const QString database_folder = QFileInfo(database.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || folder.compare(database_folder, kFileNameCase) != 0)
        return false;
    const QString name = stored_file_name(target.fileName());
    for (const QString &suffix : kDatabaseFileSuffixes) {
        if (name.compare(database.fileName() + suffix, kFileNameCase) == 0)
            return true;
    }
    return false;
}

SQLite::Database &DataManager::db() {
    if (!conn)
        throw StoreError(QStringLiteral("The database is closed."));
    return *conn;
}

QString DataManager::_operation_error(const std::exception &error, const QString &action) const {
    return store_error::operation_error(error, action, database_path, conn ? conn->getHandle() : nullptr);
}

QString DataManager::describe_error(const std::exception &error) const {
    return _operation_error(error, QStringLiteral("read or change"));
}

ReportChanges DataManager::take_changes(qsizetype most_rows) {
    db(); // throws once closed, when the log is gone too
    return change_log_->take(most_rows);
}

void DataManager::forget_changes() {
    db(); // throws once closed, when the log is gone too
    change_log_->forget();
}

OperationResult DataManager::export_to_csv(const QString &filepath) {
    try {
        return CsvExporter(fetch_all()).write(filepath);
    } catch (const std::exception &error) {
        return {false, store_support::error_text(error)};
    }
}

ReportStatistics DataManager::get_statistics() {
    return read_statistics(db());
}

OperationResult DataManager::create_backup(bool automatic, int retention) {
    return Backups(backups_root).create(db().getHandle(), automatic, retention);
}

OperationResult DataManager::create_daily_backup(int retention) {
    return Backups(backups_root).create_daily(db().getHandle(), retention);
}

std::function<OperationResult()> DataManager::daily_backup_task(int retention) const {
    return Backups(backups_root).daily_task(database_path, retention, busy_timeout());
}
