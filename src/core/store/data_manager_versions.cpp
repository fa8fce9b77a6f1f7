/*
 * Keeps the versions table of program and version pairs: reads them all sorted, adds or rewrites
 * one after trimming both fields and checking for a duplicate that ignores letter case, and
 * deletes one by id. Rejected input comes back as an OperationResult with its message.
 */
#include "core/store/data_manager.h"

#include "core/text_rules.h"

#include <SQLiteCpp/Statement.h>

namespace {

// Shared by add_version and update_version, so both report an empty field and a clash in the same
// words.
const QString kRequired = QStringLiteral("Program and version are required.");
const QString kDuplicate = QStringLiteral("This program and version already exist.");

// The duplicate rule folds only the letters A to Z, as SQLite's lower() does.
const char kDuplicateQuery[] =
    "SELECT 1 FROM versions WHERE lower(program)=lower(?) AND lower(version)=lower(?)";

} // namespace

// Returns every row ordered by program, then version; an empty table gives an empty list.
QList<VersionEntry> DataManager::get_all_versions() {
    SQLite::Statement query(db(), "SELECT id, program, version FROM versions ORDER BY program, version");
    QList<VersionEntry> entries;
    while (query.executeStep()) {
        entries.append({query.getColumn(0).getInt64(), QString::fromStdString(query.getColumn(1).getString()),
                        QString::fromStdString(query.getColumn(2).getString())});
    }
    return entries;
}

OperationResult DataManager::add_version(const QString &program, const QString &version) {
    // Both fields are trimmed before the check and the write, so "  Editor " is stored as "Editor"
    // and a field of only spaces counts as empty.
    const std::string name = text_rules::trimmed(program).toStdString();
    const std::string number = text_rules::trimmed(version).toStdString();
    if (name.empty() || number.empty())
        return {false, kRequired};

    SQLite::Statement duplicate(db(), kDuplicateQuery);
    duplicate.bind(1, name);
    duplicate.bind(2, number);
    if (duplicate.executeStep())
        return {false, kDuplicate};

    SQLite::Statement insert(db(), "INSERT INTO versions (program, version) VALUES (?, ?)");
    insert.bind(1, name);
    insert.bind(2, number);
    insert.exec();
    return {true, QStringLiteral("Program and version added.")};
}

OperationResult DataManager::update_version(qint64 v_id, const QString &program, const QString &version) {
    const std::string name = text_rules::trimmed(program).toStdString();
    const std::string number = text_rules::trimmed(version).toStdString();
    if (name.empty() || number.empty())
        return {false, kRequired};

    // Leaving out the row itself lets a version be saved with its own values or in other letter
    // case: changing id 5 from "Editor" to "EDITOR" finds only row 5 and passes.
    SQLite::Statement duplicate(db(), std::string(kDuplicateQuery) + " AND id != ?");
    duplicate.bind(1, name);
    duplicate.bind(2, number);
    duplicate.bind(3, static_cast<int64_t>(v_id));
    if (duplicate.executeStep())
        return {false, kDuplicate};

    SQLite::Statement update(db(), "UPDATE versions SET program = ?, version = ? WHERE id = ?");
    update.bind(1, name);
    update.bind(2, number);
    update.bind(3, static_cast<int64_t>(v_id));
    // exec gives the number of rows changed. Zero means no row has v_id, because SQLite counts a
    // matched row as changed even when its values stay the same.
    if (update.exec() == 0)
        return {false, QStringLiteral("The selected program version no longer exists.")};
    return {true, QStringLiteral("Program and version updated.")};
}

bool DataManager::delete_version(qint64 v_id) {
    SQLite::Statement remove(db(), "DELETE FROM versions WHERE id = ?");
    remove.bind(1, static_cast<int64_t>(v_id));
    // False for an id no row has.
    return remove.exec() > 0;
}
