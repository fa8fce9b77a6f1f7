#pragma once

#include <QString>
#include <QStringList>

// Where the program finds its read-only resources and keeps its writable data.
// Nothing is cached: every call resolves the locations again.

QString display_version();
QString executable_dir();
bool is_portable();
// The data folder; created when missing, seeded once from the legacy folder.
QString application_dir();
// Where application_dir() is, without creating or seeding it.
QString data_folder_path();
// The resource root joined with the given parts; the result need not exist.
QString resource_path(const QStringList &parts = {});
// The settings file, seeded from the legacy or the default file when missing.
QString settings_path();

namespace paths_detail {

// Everything the location rules take from outside, so they can be exercised in tests
// without touching the real user folders.
struct LocationContext {
    QString executable_dir;
    bool development_run = false;
    QString local_app_data_base;
};

LocationContext current_context();
bool is_portable(const LocationContext &context);
QString data_folder(const LocationContext &context);
QString application_dir(const LocationContext &context);
QString resource_path(const LocationContext &context, const QStringList &parts);
QString settings_path(const LocationContext &context);

} // namespace paths_detail
