#include "core/store/attachment_files.h"

#include "core/store/store_error.h"
#include "platform/file_lock.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace attachment_files {

namespace {

std::filesystem::path to_fs_path(const QString &path) {
    return std::filesystem::path(path.toStdU16String());
}

QString from_fs_path(const std::filesystem::path &path) {
    return QDir::fromNativeSeparators(QString::fromStdU16String(path.u16string()));
}

const QString kPartialPrefix = QStringLiteral("partial_");

} // namespace

QString random_prefix() {
    return QUuid::createUuid().toString(QUuid::Id128).left(10);
}

QString copy_with_fresh_prefix(const QString &source, const QString &folder, const QString &name,
                               const std::function<QString()> &draw_prefix, platform::FileLock *lock,
                               QString *error) {
    // A repeat of a 40-bit prefix is rare; a few draws are plenty.
    constexpr int kTries = 5;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const QString target = QDir(folder).filePath(draw_prefix() + u'_' + name);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        const QString partial = partial_path(target);
        bool created = false;
        QString reason;
        platform::CopyResult result = platform::CopyResult::failed;
        try {
            result = platform::copy_to_new_file(source, partial, &reason, &created, lock);
        } catch (...) {
            // Out of memory part-way, say: the half-made copy goes all the same.
            lock->release();
            if (created)
                QFile::remove(partial);
            throw;
        }
        switch (result) {
        case platform::CopyResult::copied:
            return target;
        case platform::CopyResult::target_exists:
        case platform::CopyResult::lost:
            continue;
        case platform::CopyResult::failed:
            lock->release();
            if (created)
                QFile::remove(partial);
            *error = QStringLiteral("Could not copy %1 to %2: %3.")
                         .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(target), reason);
            return QString();
        }
    }
    *error = QStringLiteral("Could not find a free file name for %1 in %2")
                 .arg(name, QDir::toNativeSeparators(folder));
    return QString();
}

QString stored_path(const QString &folder_name, const QString &file_name) {
    return QStringLiteral("attachments\\") + folder_name + u'\\' + file_name;
}

QString partial_path(const QString &path) {
    const QFileInfo info(path);
    return QDir(info.path()).filePath(kPartialPrefix + info.fileName());
}

bool is_partial_name(const QString &file_name) {
    constexpr qsizetype kPrefixDigits = 10;
    const qsizetype start = kPartialPrefix.size();
    if (!file_name.startsWith(kPartialPrefix) || file_name.size() < start + kPrefixDigits + 2 ||
        file_name[start + kPrefixDigits] != u'_')
        return false;
    for (qsizetype i = start; i < start + kPrefixDigits; ++i) {
        const char16_t c = file_name[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

QString own_name(const QString &partial_name) {
    return partial_name.mid(kPartialPrefix.size());
}

bool finish_copy(const QString &path, QString *error) {
    QString reason;
    if (platform::rename_new(partial_path(path), path, &reason))
        return true;
    *error = QStringLiteral("Could not finish the copy %1: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

Naming naming_of(const QString &partial, const QString &base, const QStringList &stored_paths) {
    const QFileInfo info(partial);
    const QString own = own_name(info.fileName());
    if (stored_paths.contains(stored_path(info.dir().dirName(), own)))
        return Naming::named;
    Naming naming = Naming::unnamed;
    for (const QString &stored : stored_paths) {
        const QString name = stored.mid(std::max(stored.lastIndexOf(u'\\'), stored.lastIndexOf(u'/')) + 1);
        try {
            std::error_code error;
            if (std::filesystem::equivalent(
                    to_fs_path(partial), to_fs_path(partial_path(resolve_stored_path(base, stored))), error))
                return Naming::named;
        } catch (const std::exception &) {
            naming = Naming::in_doubt;
            continue;
        }
        // A copy's own name starts with ten random digits: a row that gives it is this
        // copy's, unless it leads to another file.
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            naming = Naming::in_doubt;
    }
    return naming;
}

void settle_partial_copy(const QString &partial, const NamingOf &naming, const QDateTime &now) {
    platform::fault_point("partial copy found");
    // Held while the row is asked for and the copy settled: a writer still at work holds
    // the copy until its row is committed or it has given the copy up, and finds the copy
    // taken from it rather than losing it unnoticed.
    platform::FileLock lock;
    if (!lock.lock_abandoned(partial, now))
        return;
    const Naming found = naming(partial);
    if (found == Naming::in_doubt)
        return;
    const QFileInfo info(partial);
    if (found == Naming::named) {
        // A copy that cannot take its name now is settled at a later use, unless a file
        // holds that name already.
        const QString own = QDir(info.path()).filePath(own_name(info.fileName()));
        QString ignored;
        if (finish_copy(own, &ignored) || !QFileInfo::exists(own))
            return;
    }
    QString ignored;
    remove_file(partial, &ignored);
}

void settle_partial_copies(const QString &folder, const NamingOf &naming, const QDateTime &now) {
    // Names are looked at first: the file's kind is asked only of the few in the partial
    // form, as a folder is listed for every report at each opening.
    QStringList partials;
    std::error_code error;
    for (std::filesystem::directory_iterator it(to_fs_path(folder), error), end; !error && it != end;
         it.increment(error)) {
        const QString name = from_fs_path(it->path().filename());
        std::error_code kind_error;
        if (is_partial_name(name) &&
            it->symlink_status(kind_error).type() == std::filesystem::file_type::regular)
            partials.append(name);
    }
    const QDir dir(folder);
    for (const QString &partial : std::as_const(partials))
        settle_partial_copy(dir.filePath(partial), naming, now);
}

void settle_report_folders(const QString &root, const NamingOf &naming, const QDateTime &now) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(to_fs_path(root), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind_error;
        if (it->symlink_status(kind_error).type() != std::filesystem::file_type::directory)
            continue;
        settle_partial_copies(from_fs_path(it->path()), naming, now);
    }
}

QString canonical_path(const QString &path) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(to_fs_path(path), ec);
    if (ec)
        throw StoreError(QString::fromStdString(ec.message()) + QStringLiteral(": ") +
                         QDir::toNativeSeparators(path));
    return from_fs_path(resolved);
}

QString resolve_stored_path(const QString &base, const QString &stored_path) {
    QString relative = stored_path;
    // Paths are stored with backslashes; on Windows both are separators already.
    relative.replace(u'\\', u'/');
    return canonical_path(from_fs_path(to_fs_path(base) / to_fs_path(relative)));
}

bool is_inside(const QString &root, const QString &path) {
    if (root.isEmpty())
        return false;
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return path.size() > prefix.size() && path.startsWith(prefix);
}

bool remove_file(const QString &path, QString *error) {
    QFile file(path);
    if (file.remove())
        return true;
#ifdef Q_OS_WIN
    // A copy of a read-only file is read-only too, and Windows refuses to delete it.
    if (!(file.permissions() & QFileDevice::WriteOwner) &&
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner) && file.remove())
        return true;
#endif
    *error = file.errorString();
    return false;
}

} // namespace attachment_files
