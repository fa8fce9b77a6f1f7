#pragma once

#include "core/records.h"

#include <QRandomGenerator>
#include <QString>

#include <array>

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

// Stores count generated reports in the database file at database_path, whose schema
// the store has made, in one transaction through one prepared insert on a connection of
// its own (with a ticket ID and time stamps each, as the store would write them): a
// million reports take seconds, not the minutes of add_bug per report. A store open on
// the file sees another connection's commit. The reports written, in their order, go
// to written when given.
void populate(const QString &database_path, int count, QList<BugReport> *written = nullptr, quint32 seed = 1);

} // namespace bench
