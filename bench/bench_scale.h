#pragma once

#include <vector>

namespace bench {

// The store's figures that grow with the number of reports, measured side by side at
// each size in one run: opening the store, fetch_all, get_statistics, the statistics
// counted from the read reports, a bare prepared "SELECT *" of all reports as the
// baseline, the change feed after one edit and the first content look-up. Prints
// each figure with its goal and how it grows from the first size to the others.
void run_scale_benchmarks(const std::vector<int> &sizes);

} // namespace bench
