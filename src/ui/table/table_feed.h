#pragma once

#include "core/report_statistics.h"

#include <QtGlobal>

class DataManager;
class ReportTablePanel;
class StatisticsBar;

// Owns what the report table shows: the reports (through the panel and its model), the
// statistics counter the bar shows, the store's change feed and the freeing of replaced
// rows. MainWindow calls it from refresh_table / refresh_changes; nothing else reads them.
class TableFeed {
public:
    // More changed reports than this are shown by reading every report again: each row
    // inserted or removed in place costs the filter proxy a pass over all rows.
    static constexpr qsizetype kMostChangesInPlace = 200;

    TableFeed(DataManager &store, ReportTablePanel &table, StatisticsBar &bar);

    // Reads every report and shows them with their statistics; the change feed starts
    // afresh. A store error leaves the table and statistics as they were.
    void show_everything_again();
    // Shows what changed since the last call in place; false when that was not possible
    // and it showed everything again instead (the table's selection is then new).
    bool show_what_changed(qsizetype most_in_place = kMostChangesInPlace);

    // The statistics of the reports the table holds.
    const report_statistics::Counter &counter() const { return counter_; }

private:
    DataManager &store_;
    ReportTablePanel &table_;
    StatisticsBar &bar_;
    // Followed through each change, so that no change needs a count over every report.
    report_statistics::Counter counter_;
};
