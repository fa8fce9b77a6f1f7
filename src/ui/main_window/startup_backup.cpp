#include "ui/main_window/startup_backup.h"

#include "core/store/data_manager.h"
#include "ui/theme/settings_store.h"

StartupBackup::StartupBackup(const DataManager &store, const QSettings &settings) {
    if (!settings_store::read_flag(settings, settings_store::BACKUPS_ENABLED))
        return;
    // The outcome shows in the backups folder; the window has nothing to tell about it.
    thread_.start(
        store.daily_backup_task(settings_store::read_int(settings, settings_store::BACKUP_RETENTION)));
}
