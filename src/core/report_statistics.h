#pragma once

#include "core/records.h"

#include <QHash>
#include <QString>

#include <string_view>

// The report statistics as pure functions of the reports, with exactly the text rules of
// SQLite's built-in trim() and lower() that the store's counts follow: trim() removes
// only blanks (U+0020, not tabs or other white space) and lower() folds only ASCII
// letters. So a window holding the reports can count them, or follow one changed
// report, and get what DataManager::get_statistics gives.
namespace report_statistics {

// The status key a report counts under: lower(trim(status)), "unspecified" for no value
// or a status of blanks only (a literal "unspecified" counts there too).
QString status_key(const QString &status);
// The same for a status's UTF-8 bytes.
QString status_key(std::string_view status_utf8);

// Whether lower(priority) is "high", "critical", "urgent" or "blocking" (not trimmed).
bool is_urgent(const QString &priority);
bool is_urgent(std::string_view priority_utf8);

// Counts reports one by one; remove() takes back what add() counted for the same
// values, so a changed report is removed with its old values and added with its new.
class Counter {
public:
    void add(const BugReport &report) { count(report, 1); }
    void remove(const BugReport &report) { count(report, -1); }
    // One report's key and urgency, added or (with weight -1) taken back.
    void count(const QString &key, bool urgent, qint64 weight);

    // Equal to get_statistics() over the same reports.
    ReportStatistics statistics() const;

private:
    void count(const BugReport &report, qint64 weight) {
        count(status_key(report.status), is_urgent(report.priority), weight);
    }

    qint64 total_ = 0;
    qint64 urgent_ = 0;
    QHash<QString, qint64> by_status_;
};

// A counter holding the given reports.
Counter counted(const QList<BugReport> &reports);

// The statistics of the given reports.
ReportStatistics of(const QList<BugReport> &reports);

} // namespace report_statistics
