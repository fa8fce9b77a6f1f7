#pragma once

class DataManager;
class MainWindow;

namespace bench {

// Changes to single reports made through the window, each timed until the table, the
// statistics and the selection show it; and a full refresh against a bare read.
void run_refresh_cases(MainWindow &window, DataManager &store);

} // namespace bench
