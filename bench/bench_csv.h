#pragma once

namespace bench {

// The CSV cases: export of count reports; import of a count-row file into an empty
// store and into one holding count other reports, under each duplicate policy, beside
// the sqlite3 shell's ".import" of the same file. Each import runs in a child process
// of this program, so that its peak memory is its own.
void run_csv_benchmarks(int count);

// The child's side: when the arguments ask for one import case, runs it, prints its
// figures and returns true (exit status in *status).
bool run_csv_import_child(int argc, char **argv, int *status);

} // namespace bench
