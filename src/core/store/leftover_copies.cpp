#include "core/store/leftover_copies.h"

#include "core/store/attachment_files.h"
#include "core/store/store_statements.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace leftover_copies {

namespace fs = std::filesystem;

namespace {

// Names compare without letter case: on a file system that ignores case a row may name
// a file in other letters. Comparing so on every system keeps more, never less.
QString key_of(const QString &path) {
    return path.toCaseFolded();
}

// A stored path of the form the store writes, "attachments\<folder>\<file>", with
// plain names: the names, or false.
bool split_plain(const QString &stored_path, QString &folder, QString &file) {
    static const QString kStart = QStringLiteral("attachments\\");
    if (!stored_path.startsWith(kStart))
        return false;
    const qsizetype separator = stored_path.indexOf(u'\\', kStart.size());
    if (separator < 0)
        return false;
    folder = stored_path.mid(kStart.size(), separator - kStart.size());
    file = stored_path.mid(separator + 1);
    auto plain = [](const QString &name) {
        return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'\\') &&
               !name.contains(u'/');
    };
    return plain(folder) && plain(file);
}

} // namespace

void sweep(const QString &attachments_root, const QString &base,
           const std::function<std::optional<QStringList>()> &stored_paths) {
    QString root;
    try {
        root = attachment_files::canonical_path(attachments_root);
    } catch (const std::exception &) {
        return;
    }
    // Every regular file below the folder, by its key. The walk follows no link, so each
    // path found is already canonical.
    QHash<QString, QString> files;
    {
        std::error_code error;
        fs::recursive_directory_iterator it(fs::path(root.toStdU16String()),
                                            fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const fs::file_status status = it->symlink_status(error);
            if (error)
                break;
            if (fs::is_regular_file(status)) {
                const QString path =
                    QDir::fromNativeSeparators(QString::fromStdU16String(it->path().u16string()));
                files.insert(key_of(path), path);
            }
        }
        if (error || files.isEmpty())
            return; // nothing is deleted on a walk that could not be finished
    }

    const std::optional<QStringList> paths = stored_paths();
    if (!paths)
        return;
    QSet<QString> named;
    named.reserve(paths->size());
    try {
        QString folder, file;
        for (const QString &stored : *paths) {
            // The store's own form names the file found at that place directly, when it is
            // a file the walk found; any other form is resolved as opening it would.
            if (split_plain(stored, folder, file)) {
                const QString key = key_of(root + u'/' + folder + u'/' + file);
                if (files.contains(key)) {
                    named.insert(key);
                    continue;
                }
            }
            named.insert(key_of(attachment_files::resolve_stored_path(base, stored)));
        }
    } catch (const std::exception &) {
        return; // a row whose file cannot be told might name any of them
    }

    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (named.contains(it.key()))
            continue;
        const QString &path = it.value();
        const QFileInfo info(path);
        if (attachment_files::is_partial_name(info.fileName())) {
            // A named one's row was committed, the copy not yet renamed: it takes its name now.
            const QString own = QDir(info.path()).filePath(attachment_files::own_name(info.fileName()));
            attachment_files::settle_partial_copy(path, named.contains(key_of(own)));
            continue;
        }
        QString ignored;
        attachment_files::remove_file(path, &ignored); // one that stays is tried at the next opening
    }
}

std::optional<QStringList> read_stored_paths(const QString &path, const database_file::FileId &file) {
    sqlite3 *raw = nullptr;
    const int status =
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> connection(raw, sqlite3_close_v2);
    if (status != SQLITE_OK)
        return std::nullopt;
    // A writer of another connection holds its lock for a moment only.
    sqlite3_busy_timeout(raw, 2000);
    try {
        QStringList paths;
        store_statements::RawStatement query(raw, "SELECT stored_path FROM attachments");
        while (query.next_row()) {
            const std::string_view text = query.bytes(0);
            paths.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
        }
        // Asked once the rows are read: their file was open all along.
        if (database_file::open_file_id(raw) != file)
            return std::nullopt;
        return paths;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace leftover_copies
