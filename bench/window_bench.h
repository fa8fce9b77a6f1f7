#pragma once

#include <QString>

namespace bench {

// Times the main window on the database at db_path in this process (offscreen) and
// prints one line per case and the process's peak memory. Returns the exit status.
int run_window_cases(const QString &db_path, int argc, char **argv);

} // namespace bench
