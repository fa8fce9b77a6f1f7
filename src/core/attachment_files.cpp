/*
 * Implements the attachment file steps: copying under a fresh random prefix without overwriting,
 * resolving stored paths to canonical ones through std::filesystem, the containment test and
 * deletion. Paths cross between QString and std::filesystem as UTF-16, so names outside ASCII keep
 * their characters, and come back with forward slashes. canonical_path, and so
 * resolve_stored_path, throws StoreError; the other steps report failure through their return
 * value and *error.
 */
#include "core/attachment_files.h"

#include "core/store_error.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QUuid>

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

} // namespace

QString random_prefix() {
    // The first ten of the 32 hex digits come before the UUID's version digit, so all 40 bits they
    // carry are random.
    return QUuid::createUuid().toString(QUuid::Id128).left(10);
}

QString copy_with_fresh_prefix(const QString &source, const QString &folder, const QString &name,
                               const std::function<QString()> &draw_prefix, QString *error) {
    // A repeat of a 40-bit prefix is rare; a few draws are plenty.
    constexpr int kTries = 5;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const QString target = QDir(folder).filePath(draw_prefix() + u'_' + name);
        bool created = false;
        // A taken name draws a new prefix; on failure only a target this call created is removed,
        // so a file that was already there is never deleted.
        switch (platform::copy_to_new_file(source, target, error, &created)) {
        case platform::CopyResult::copied:
            return target;
        case platform::CopyResult::target_exists:
            continue;
        case platform::CopyResult::failed:
            if (created)
                QFile::remove(target);
            return QString();
        }
    }
    *error = QStringLiteral("Could not find a free file name for %1 in %2")
                 .arg(name, QDir::toNativeSeparators(folder));
    // Reached after kTries draws all found their names taken; *error has been set just above.
    return QString();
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
    // The added slash keeps "/a/bc" from counting as inside "/a/b", and the strict size test keeps
    // root itself out: for root "/a/b", "/a/b/" is not inside but "/a/b/x" is.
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
