#pragma once

#include "core/records.h"

#include <QRandomGenerator>
#include <QString>

#include <array>

class DataManager;

namespace bench {

// Makes realistic reports: report IDs as the new-report form gives them
// ("BUG-UI-000042", numbered per type without gaps), dates over three years,
// descriptions of a sentence or a few, some text outside ASCII, catalogue labels,
// an operating system for System reports only. The same seed gives the same reports.
class ReportGenerator {
public:
    explicit ReportGenerator(quint32 seed = 1);

    // The next report; ticket_id stays empty (the store draws tickets).
    BugReport next();
    // A report with text no generated report carries, for "no match" cases.
    BugReport unique_report(int serial);

    // The type code of a generated type, as the form turns it into an ID ("Data loss" -> "DATA-LOSS").
    static QString type_code(const QString &type);

private:
    QString pick(const QStringList &list);
    QString sentence();

    QRandomGenerator random_;
    std::array<int, 16> counters_{};
};

// Stores count generated reports in one transaction through plain inserts (with a
// ticket ID and time stamps each, as the store would write them), far quicker than
// add_bug per report. Returns the reports in the order written.
QList<BugReport> populate(DataManager &store, int count, quint32 seed = 1);

} // namespace bench
