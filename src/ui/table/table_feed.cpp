#include "ui/table/table_feed.h"

#include "core/store/data_manager.h"
#include "ui/panels/report_table_panel.h"
#include "ui/widgets/statistics_bar.h"

#include <utility>

TableFeed::TableFeed(DataManager &store, ReportTablePanel &table, StatisticsBar &bar)
    : store_(store), table_(table), bar_(bar) {}

void TableFeed::show_everything_again() {
    // Read first: a store error then leaves the table and statistics as they were. What
    // changed before this read is in it: the change log starts afresh. The reports
    // replaced last time are freed first: three lists of a million reports would not fit
    // in memory together.
    table_.finish_freeing();
    QList<BugReport> reports = store_.fetch_all();
    store_.forget_changes();
    report_statistics::Counter counter = report_statistics::counted(reports);
    table_.show_reports(std::move(reports));
    counter_ = std::move(counter);
    bar_.refresh(counter_.statistics());
}

bool TableFeed::show_what_changed(qsizetype most_in_place) {
    const ReportChanges changes = store_.take_changes(most_in_place);
    // The old rows are taken back from the counter before the table lets them go.
    report_statistics::Counter counter = counter_;
    for (const QString &id : changes.deleted) {
        if (const BugReport *old = table_.report_with_id(id))
            counter.remove(*old);
    }
    for (const BugReport &report : changes.changed) {
        if (const BugReport *old = table_.report_with_id(report.id))
            counter.remove(*old);
        counter.add(report);
    }
    if (changes.full_reload || !table_.apply_changes(changes)) {
        show_everything_again();
        return false;
    }
    counter_ = std::move(counter);
    bar_.refresh(counter_.statistics());
    return true;
}
