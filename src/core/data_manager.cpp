/*
 * Resolves the database location, creates its folder, and places the attachment and backup folders
 * beside the resolved file. The constructor then opens the connection, creating the file if
 * needed, and enables foreign keys. It creates the tables, then prepares the content index and
 * change log. After close, db() throws StoreError instead of handing out a null connection.
 */
#include "core/data_manager.h"

#include "core/paths.h"
#include "core/store_error.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// The absolute path of the database file with links resolved, also for a file that
// does not exist yet (its folder does).
QString canonical_database_path(const QString &path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // The file is missing, so its folder is resolved instead; the constructor creates that folder
    // before calling this.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir(folder).filePath(info.fileName());
}

} // namespace

DataManager::DataManager(const QString &db_name) {
    // An empty name selects the default file in the application folder.
    const QString path = db_name.isEmpty() ? QDir(application_dir()).filePath(DATABASE_FILE_NAME) : db_name;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw StoreError(
            QStringLiteral("Could not create the folder %1").arg(QDir::toNativeSeparators(folder)));

    database_path = canonical_database_path(path);
    // Derived from the resolved path, so a linked database keeps these folders beside the real
    // file.
    const QString root = QFileInfo(database_path).absolutePath();
    attachments_root = QDir(root).filePath(QStringLiteral("attachments"));
    backups_root = QDir(root).filePath(QStringLiteral("backups"));

    conn = std::make_unique<SQLite::Database>(
        database_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
    try {
        conn->exec("PRAGMA foreign_keys = ON");
        _create_tables();
    } catch (const SQLite::Exception &error) {
        // Only a file that is not a database becomes a StoreError; other SQLite failures propagate
        // unchanged.
        if (error.getErrorCode() != SQLITE_NOTADB)
            throw;
        throw StoreError(QStringLiteral("The file %1 is not a database this program can open.")
                             .arg(QDir::toNativeSeparators(database_path)));
    }
    _prepare_content_index();
    _prepare_change_log();
}

DataManager::~DataManager() {
    close();
}

void DataManager::close() {
    conn.reset();
}

SQLite::Database &DataManager::db() {
    if (!conn)
        throw StoreError(QStringLiteral("The database is closed."));
    return *conn;
}
