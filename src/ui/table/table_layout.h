#pragma once

class QSettings;
class QTableView;

// How the report table's columns are sized, and how their order, the long-text widths
// and the sort are saved to and restored from the settings.
//
// Columns by kind: the concise ones (ID, Type, Priority, Status, Operating System) fit
// their contents, within a share of the table's width; the long-text ones (Where,
// Description, Solution, Program and Version) keep a width the user can drag; the others
// are left as they are.

namespace table_layout {

inline constexpr int CONCISE_COLUMNS[] = {0, 3, 4, 7, 10};

// The width a column takes whose contents need contents_width: a column fitting its contents
// takes no more than two thirds of the table's visible width, which leaves the other
// columns in view beside an imported ID of a thousand characters, cut in its middle by the
// table's delegate; any other column takes contents_width.
int fitted_width(const QTableView *table, int column, int contents_width);

// Sets the resize mode of every column by its kind (only columns the header has) and
// cuts long text off at the right.
void configure_column_sizing(QTableView *table);

// Applies the stored column order, the long-text widths and the sort. Returns false,
// changing nothing, when the stored order is not a permutation of all columns.
bool restore_explicit_layout(QTableView *table, const QSettings &settings);

// Stores the column order, the long-text widths, the sort and the layout version.
// Does not write the file; the callers do.
void save_explicit_layout(const QTableView *table, QSettings &settings);

// Lays the columns out when the table gets its first model: the stored explicit
// layout, else the stored header state, else (and always with reset) a fresh layout
// that fits the concise columns and gives every long-text column the configured width.
// A layout taken over from the header state or built afresh is stored at once.
void apply_column_settings(QTableView *table, QSettings &settings, bool reset = false);

} // namespace table_layout
