/*
 * Decides where the program reads resources and keeps its data, using a LocationContext that holds
 * the executable folder, a development-run flag and the per-user local data base. Development
 * runs, and installs with a portable flag beside the executable, keep their data in the executable
 * folder. Other installs use an APP_NAME folder under the local data base, which is copied once
 * from the legacy folder when it is absent. The settings file lives in that data folder and is
 * seeded from the legacy settings file or the shipped defaults. Folder and copy failures surface
 * as StoreError.
 */
#include "core/paths.h"

#include "core/app_info.h"
#include "core/store/store_error.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

const QString kPortableFlag = QStringLiteral("portable.flag");
const QString kLegacyFolder = QStringLiteral("Sorvelin");
const QString kSettingsFile = QStringLiteral("quorvin_settings.ini");
const QString kLegacySettingsFile = QStringLiteral("sorvelin_settings.ini");

QString join(const QString &folder, const QString &name) {
    return QDir(folder).filePath(name);
}

// The isDir check also fails a path that exists but is not a folder.
void make_folder(const QString &folder) {
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw StoreError(
            QStringLiteral("Could not create the folder %1").arg(QDir::toNativeSeparators(folder)));
}

// Copies the legacy tree into a temporary sibling and renames it into place only when
// complete, so a failed copy never becomes a half data folder that blocks a retry.
void copy_legacy_folder(const QString &legacy, const QString &data_folder) {
    const QFileInfo target(data_folder);
    make_folder(target.absolutePath());
    // The staging name starts with a dot and carries a fresh UUID, so it sits beside the target
    // and does not meet leftovers of an earlier attempt.
    const QString staging = join(
        target.absolutePath(),
        QStringLiteral(".%1.partial-%2").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    QString error;
    if (!platform::copy_tree_keep_times(legacy, staging, &error)) {
        QDir(staging).removeRecursively();
        throw StoreError(error);
    }
    // If the finished copy cannot take the target's name, it is removed, so no half data folder
    // remains.
    if (!QDir().rename(staging, data_folder)) {
        QDir(staging).removeRecursively();
        throw StoreError(QStringLiteral("Could not move the copied data folder into place at %1")
                             .arg(QDir::toNativeSeparators(data_folder)));
    }
}

void copy_content(const QString &source, const QString &target) {
    QFile in(source);
    // QFile::copy does not overwrite an existing target, so callers only copy to a destination
    // they found absent.
    if (!in.copy(target))
        throw StoreError(
            QStringLiteral("Could not copy %1 to %2: %3")
                .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(target), in.errorString()));
}

} // namespace

namespace paths_detail {

// A development build uses the project root as its executable folder and, through data_folder, as
// its data folder too.
LocationContext current_context() {
    LocationContext context;
#ifdef QUORVIN_DEV_RUN
    context.development_run = true;
    context.executable_dir = QStringLiteral(QUORVIN_PROJECT_ROOT);
#else
    context.executable_dir = QFileInfo(platform::executable_file_path()).absolutePath();
#endif
    context.local_app_data_base = platform::local_app_data_base();
    return context;
}

bool is_portable(const LocationContext &context) {
    return QFileInfo(join(context.executable_dir, kPortableFlag)).isFile();
}

QString data_folder(const LocationContext &context) {
    if (context.development_run || is_portable(context))
        return context.executable_dir;
    return join(context.local_app_data_base, APP_NAME);
}

QString application_dir(const LocationContext &context) {
    const QString folder = data_folder(context);
    if (!context.development_run && !is_portable(context)) {
        const QString legacy = join(context.local_app_data_base, kLegacyFolder);
        // Seeding happens only when nothing is at the target, not even a dangling symlink, which
        // exists() alone would miss, and only when the legacy path is a folder.
        if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink() && QFileInfo(legacy).isDir())
            copy_legacy_folder(legacy, folder);
    }
    // This runs after seeding, so a copied folder passes and a fresh install gets an empty one.
    make_folder(folder);
    return folder;
}

QString resource_path(const LocationContext &context, const QStringList &parts) {
    QString result = context.executable_dir;
    for (const QString &part : parts)
        result = join(result, part);
    return result;
}

QString settings_path(const LocationContext &context) {
    const QString destination = join(application_dir(context), kSettingsFile);
    // A dangling symlink counts as present too, so it is never replaced.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        return destination;
    const QString legacy = join(application_dir(context), kLegacySettingsFile);
    if (QFileInfo(legacy).isFile()) {
        // The legacy file is copied, not moved, so it stays in place.
        copy_content(legacy, destination);
        return destination;
    }
    const QString defaults =
        resource_path(context, {QStringLiteral("resources"), QStringLiteral("defaults"), kSettingsFile});
    // When no defaults file is shipped, the path is returned even though nothing exists there.
    if (QFileInfo(defaults).isFile())
        copy_content(defaults, destination);
    return destination;
}

} // namespace paths_detail

QString display_version() {
    return QStringLiteral("Version ") + APP_VERSION;
}

QString executable_dir() {
    return paths_detail::current_context().executable_dir;
}

bool is_portable() {
    return paths_detail::is_portable(paths_detail::current_context());
}

QString application_dir() {
    return paths_detail::application_dir(paths_detail::current_context());
}

QString data_folder_path() {
    return paths_detail::data_folder(paths_detail::current_context());
}

QString resource_path(const QStringList &parts) {
    return paths_detail::resource_path(paths_detail::current_context(), parts);
}

QString settings_path() {
    return paths_detail::settings_path(paths_detail::current_context());
}
