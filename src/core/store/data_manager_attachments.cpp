#include "core/store/data_manager.h"

#include "core/file_names.h"
#include "core/store/attachment_files.h"
#include "core/store/database_file.h"
#include "core/store/interrupted_copies.h"
#include "core/store/pending_removals.h"
#include "core/store/store_support.h"
#include "platform/file_lock.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

using store_support::error_text;
using store_support::text_of;

QString DataManager::resolve_attachment_path(const QString &stored_path) const {
    return attachment_files::resolve_stored_path(QFileInfo(database_path).absolutePath(), stored_path);
}

bool DataManager::_deletable_copy(const QString &resolved_path) const {
    // A stored path that is absolute or climbs out with ".." comes from an edited or
    // foreign database: the file it names is not ours to delete.
    return attachment_files::is_inside(attachment_files::canonical_path(attachments_root), resolved_path) &&
           QFileInfo(resolved_path).isFile();
}

void DataManager::_start_copy_settle() {
    if (!QFileInfo(attachments_root).isDir())
        return;
    // The task reads the rows through a connection of its own, and only from this file.
    const std::optional<database_file::FileId> file = database_file::open_file_id(db().getHandle());
    if (!file)
        return;
    copy_settle.start([root = attachments_root, database = database_path, file = *file] {
        try {
            interrupted_copies::settle(root, database, file);
        } catch (const std::exception &) {
            // What it could not settle waits for its folder's next use or the next opening.
        }
    });
}

std::optional<DataManager::CopyLeft>
DataManager::_remove_recorded(const QList<pending_removals::Removal> &removals) {
    // One copy that cannot be removed does not keep the others on disk.
    std::optional<CopyLeft> failure;
    QList<qint64> done;
    for (const pending_removals::Removal &removal : removals) {
        QString path = removal.stored_path;
        try {
            path = resolve_attachment_path(removal.stored_path);
            QString error;
            if (_deletable_copy(path)) {
                if (!attachment_files::remove_file(path, &error)) {
                    if (!failure)
                        failure = CopyLeft{path, error};
                    continue;
                }
                platform::fault_point("report copy removed");
            }
            done.append(removal.id);
        } catch (const std::exception &e) {
            if (!failure)
                failure = CopyLeft{path, error_text(e)};
        }
    }
    pending_removals::forget(db(), done);
    return failure;
}

void DataManager::_settle_report_folder(const QString &folder_name) {
    copy_settle.wait();
    const QString folder = QDir(attachments_root).filePath(folder_name);
    if (!QFileInfo(folder).isDir())
        return;
    interrupted_copies::CopyRows rows(db().getHandle(), QFileInfo(database_path).absolutePath());
    attachment_files::settle_partial_copies(
        folder, [&](const QString &partial) { return rows.naming(partial); }, QDateTime::currentDateTime());
}

QList<AttachmentEntry> DataManager::get_attachments(const QString &item_id) {
    _settle_report_folder(file_names::report_folder_name(item_id));
    SQLite::Statement query(db(), "SELECT id, original_name, stored_path, added_at\n"
                                  "FROM attachments WHERE bug_id = ? ORDER BY id");
    query.bind(1, item_id.toStdString());
    QList<AttachmentEntry> entries;
    while (query.executeStep()) {
        AttachmentEntry entry;
        entry.id = query.getColumn(0).getInt64();
        entry.original_name = text_of(query.getColumn(1));
        entry.stored_path = text_of(query.getColumn(2));
        entry.added_at = text_of(query.getColumn(3));
        entries.append(entry);
    }
    return entries;
}

OperationResult DataManager::add_attachment(const QString &item_id, const QString &source_path) {
    copy_settle.wait();
    if (!bug_exists(item_id))
        return {false, QStringLiteral("Select an existing bug report first.")};
    const QFileInfo source(source_path);
    if (!source.isFile())
        return {false, QStringLiteral("The selected file does not exist.")};

    const QString original_name = source.fileName();
    const QString folder_name = file_names::report_folder_name(item_id);
    const QString folder = QDir(attachments_root).filePath(folder_name);
    // A failed call leaves no folder it made: neither the report's nor the attachments
    // folder (innermost first; a folder something else has filled meanwhile stays).
    QStringList new_folders;
    for (const QString &path : {folder, attachments_root}) {
        if (!QFileInfo(path).isDir())
            new_folders.append(path);
    }
    auto remove_new_folders = [&] {
        for (const QString &path : std::as_const(new_folders))
            QDir().rmdir(path);
    };
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), ec);
    if (ec) {
        remove_new_folders();
        return {false, QStringLiteral("Could not create the folder %1: %2")
                           .arg(QDir::toNativeSeparators(folder), QString::fromStdString(ec.message()))};
    }

    QString error;
    QString target;
    // Held on the copy until it has its own name: another running program's settle leaves
    // it alone meanwhile.
    platform::FileLock copy_lock;
    try {
        _settle_report_folder(folder_name);
        target = attachment_files::copy_with_fresh_prefix(
            source.filePath(), folder, file_names::copy_file_name(original_name),
            attachment_files::random_prefix, &copy_lock, &error);
    } catch (const std::exception &e) {
        remove_new_folders();
        return {false, error_text(e)};
    }
    if (target.isEmpty()) {
        remove_new_folders();
        return {false, error};
    }
    platform::fault_point("attachment copied");

    // The row is committed while the copy still has its partial name, and the copy takes
    // its name after: ended at any point, the next use of the folder finishes a copy
    // whose row exists and deletes one whose row does not (see _settle_report_folder).
    qint64 attachment_row = 0;
    qint64 history_row = 0;
    try {
        SQLite::Transaction transaction(db());
        SQLite::Statement insert(db(),
                                 "INSERT INTO attachments (bug_id, original_name, stored_path, added_at)\n"
                                 "VALUES (?, ?, ?, ?)");
        insert.bind(1, item_id.toStdString());
        insert.bind(2, original_name.toStdString());
        insert.bind(3,
                    attachment_files::stored_path(folder_name, QFileInfo(target).fileName()).toStdString());
        insert.bind(4, _now().toStdString());
        insert.exec();
        attachment_row = db().getLastInsertRowid();
        _record_history(item_id, QStringLiteral("attachment"), QString(), original_name,
                        HistoryAction::attached);
        history_row = db().getLastInsertRowid();
        transaction.commit();
    } catch (const std::exception &e) {
        // The copy was made by this call under a name no other copy had.
        QFile::remove(attachment_files::partial_path(target));
        remove_new_folders();
        return {
            false,
            _operation_error(
                e, QStringLiteral("attach the file '%1' to the report '%2' in").arg(original_name, item_id))};
    }
    platform::fault_point("attachment committed");

    const OperationResult attached{true,
                                   QStringLiteral("File '") + original_name + QStringLiteral("' attached.")};
    if (attachment_files::finish_copy(target, &error)) {
        // Another running program may have deleted the row meanwhile (with its report, say),
        // and its removal then found no copy of this name yet: the copy goes here.
        bool row_gone = false;
        try {
            SQLite::Statement row(db(), "SELECT 1 FROM attachments WHERE id = ?");
            row.bind(1, static_cast<int64_t>(attachment_row));
            row_gone = !row.executeStep();
        } catch (const std::exception &) {
            // The row cannot be asked for: in doubt the copy stays.
        }
        if (row_gone) {
            QString ignored;
            attachment_files::remove_file(target, &ignored);
            remove_new_folders();
            return {false, QStringLiteral("The file '%1' was removed by another program while it was being "
                                          "attached.")
                               .arg(original_name)};
        }
        return attached;
    }
    // Only the copy's own name is missing. A whole copy whose name is free gets it at the
    // folder's next settle, which listing the report's files runs: it is attached.
    const QString partial = attachment_files::partial_path(target);
    const QFileInfo own(target);
    if (QFileInfo(partial).isFile() && !own.exists() && !own.isSymLink())
        return attached;
    // The copy is gone, or another file took its name: its row goes again, with its
    // history entry, so that the answer is true.
    try {
        SQLite::Transaction transaction(db(), SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement row(db(), "DELETE FROM attachments WHERE id = ?");
        row.bind(1, static_cast<int64_t>(attachment_row));
        row.exec();
        SQLite::Statement history(db(), "DELETE FROM bug_history WHERE id = ?");
        history.bind(1, static_cast<int64_t>(history_row));
        history.exec();
        transaction.commit();
    } catch (const std::exception &) {
        return {false, error}; // the row stays, naming a copy that is not there
    }
    // Still held by this call's lock, a copy left under the partial name is this call's.
    QFile::remove(partial);
    remove_new_folders();
    return {false, error};
}

OperationResult DataManager::remove_attachment(qint64 attachment_id, bool *copy_left) {
    if (copy_left)
        *copy_left = false;
    copy_settle.wait();
    QString bug_id;
    QString original_name;
    {
        SQLite::Statement query(db(), "SELECT * FROM attachments WHERE id = ?");
        query.bind(1, static_cast<int64_t>(attachment_id));
        if (!query.executeStep())
            return {false, QStringLiteral("The attached file could not be found.")};
        bug_id = text_of(query.getColumn("bug_id"));
        original_name = text_of(query.getColumn("original_name"));
    }

    try {
        // A write from the start: a read first could not wait for another program's write.
        SQLite::Transaction transaction(db(), SQLite::TransactionBehavior::IMMEDIATE);
        const QList<pending_removals::Removal> removals =
            pending_removals::record_attachment(db(), attachment_id);
        SQLite::Statement remove(db(), "DELETE FROM attachments WHERE id = ?");
        remove.bind(1, static_cast<int64_t>(attachment_id));
        remove.exec();
        _record_history(bug_id, QStringLiteral("attachment"), original_name, QString(),
                        HistoryAction::removed);
        transaction.commit();
        platform::fault_point("attachment removal committed");

        // The entry is gone either way; its copy waits for the next opening.
        if (const std::optional<CopyLeft> left = _remove_recorded(removals)) {
            if (copy_left)
                *copy_left = true;
            return {false,
                    QStringLiteral("'%1' is no longer attached to this bug report, but its stored copy "
                                   "could not be deleted (%2):\n%3\n\nThe copy will be deleted when "
                                   "the data is next opened.")
                        .arg(original_name, left->cause, QDir::toNativeSeparators(left->path))};
        }
    } catch (const std::exception &e) {
        return {false,
                _operation_error(e, QStringLiteral("remove the attached file '%1' from").arg(original_name))};
    }
    return {true, QStringLiteral("Attached file removed.")};
}
