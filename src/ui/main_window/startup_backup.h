#pragma once

#include "core/parallel.h"

class DataManager;
class QSettings;

// The day's backup, when backups are on, copied on a thread of its own while the window
// fills its table: until it is done the store is only read. MainWindow's constructor
// makes one before reading the reports and lets it go (waiting) once they are shown.
class StartupBackup {
public:
    // Starts the backup the settings ask for; runs it here at once when no thread can be
    // had.
    StartupBackup(const DataManager &store, const QSettings &settings);
    // Waits for the backup.
    ~StartupBackup() = default;

private:
    parallel::Thread thread_;
};
