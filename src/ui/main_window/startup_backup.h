#pragma once

#include "core/parallel.h"

class DataManager;
class QSettings;

// The day's backup, when backups are on, copied on a thread of its own while the window
// fills its table: until it is done the store is only read. MainWindow's constructor
// makes one before reading the reports and lets it go once they are shown; it waits for
// the backup when destroyed.
class StartupBackup {
public:
    // Starts the backup the settings ask for; runs it here at once when no thread can be
    // had.
    StartupBackup(const DataManager &store, const QSettings &settings);

private:
    parallel::Thread thread_;
};
