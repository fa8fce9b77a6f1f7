#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace bench {

// Times the main window in this process (offscreen) and prints one line per case and
// the process's peak memory; argv is "--window-cases <database> [--scale-cases]
// [--figures <file>]". --scale-cases keeps to the figures that grow with the number
// of reports (start-up, refresh, search, memory); --figures writes those figures to
// the file. Returns the exit status.
int run_window_cases(int argc, char **argv);

struct WindowStore {
    QString path;
    int reports = 0;
};

// Runs the window cases on each store in a child process of its own, so that each
// peak memory is the window's own: every case on the first, the growing figures on the
// others. With more than one store, prints those figures side by side with their
// growth and goals. Returns the exit status.
int run_window_benchmarks(const std::vector<WindowStore> &stores);

// One case's line: the median and the slowest of the runs (in ns), and with a goal
// whether the median meets it. Each returns the median in ms.
double print_case(const char *name, std::vector<qint64> nanos);
double print_goal_case(const char *name, std::vector<qint64> nanos, double goal_ms);

} // namespace bench
