#pragma once

#include <QtGlobal>

#include <vector>

struct sqlite3;

namespace bench {

// The store's figures that grow with the number of reports, measured side by side at
// each size in one run: opening the store, fetch_all, get_statistics, the statistics
// counted from the read reports, a bare prepared "SELECT *" of all reports as the
// baseline, the change feed after one edit and the first content look-up. Prints
// each figure with its goal and how it grows from the first size to the others.
void run_scale_benchmarks(const std::vector<int> &sizes);

// Steps a prepared "SELECT *" over all reports and touches every value as text, as the
// sqlite3 shell does before printing: the least any reader of all reports does. Returns
// the bytes seen, or -1 when the statement could not be prepared.
qint64 bare_select_all(sqlite3 *handle);

} // namespace bench
