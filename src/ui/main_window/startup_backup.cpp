#include "ui/main_window/startup_backup.h"

#include "core/store/data_manager.h"
#include "ui/theme/settings_store.h"

#include <limits>
#include <optional>

StartupBackup::StartupBackup(const DataManager &store, const QSettings &settings) {
    if (!settings_store::read_flag(settings, settings_store::BACKUPS_ENABLED))
        return;
    // A count not read from the file as written keeps every backup: the day's backup is
    // made, and a misread count deletes none the user meant to keep.
    const std::optional<int> retention =
        settings_store::read_int_as_written(settings, settings_store::BACKUP_RETENTION);
    // The outcome shows in the backups folder; the window has nothing to tell about it.
    thread_.start(store.daily_backup_task(retention.value_or(std::numeric_limits<int>::max())));
}
