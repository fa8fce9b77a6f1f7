/*
 * Builds a BugReport in tests by naming only the fields a test cares about, each setter returning
 * the builder so calls chain. All setters go through one private helper taking a pointer to the
 * BugReport member.
 */
#pragma once

#include "core/records.h"

#include <QString>

#include <utility>

namespace test_support {

// A report for a test, field by field by name; a field not set holds no value.
//   ReportBuilder().id("BUG-1").status("Open").build()
class ReportBuilder {
public:
    ReportBuilder &id(QString value) { return set(&BugReport::id, std::move(value)); }
    ReportBuilder &date(QString value) { return set(&BugReport::date, std::move(value)); }
    ReportBuilder &time(QString value) { return set(&BugReport::time, std::move(value)); }
    ReportBuilder &type(QString value) { return set(&BugReport::type, std::move(value)); }
    ReportBuilder &priority(QString value) { return set(&BugReport::priority, std::move(value)); }
    ReportBuilder &location(QString value) { return set(&BugReport::location, std::move(value)); }
    ReportBuilder &description(QString value) { return set(&BugReport::description, std::move(value)); }
    ReportBuilder &status(QString value) { return set(&BugReport::status, std::move(value)); }
    ReportBuilder &solution(QString value) { return set(&BugReport::solution, std::move(value)); }
    ReportBuilder &version(QString value) { return set(&BugReport::version, std::move(value)); }
    ReportBuilder &system(QString value) { return set(&BugReport::system, std::move(value)); }
    ReportBuilder &ticket_id(QString value) { return set(&BugReport::ticket_id, std::move(value)); }

    // Returns a copy, so the same builder can go on to build further reports.
    BugReport build() const { return report_; }

private:
    // field is a pointer to a QString member of BugReport, so one helper serves every setter; the
    // value is moved in.
    ReportBuilder &set(QString BugReport::*field, QString value) {
        report_.*field = std::move(value);
        return *this;
    }

    BugReport report_;
};

} // namespace test_support
