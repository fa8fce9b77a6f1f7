#pragma once

#include "core/records.h"

#include <QList>
#include <QString>

// Writes reports to a CSV file: the header row, one record a report, written aside and
// moved into place. Owns only the file's shape and the writing; DataManager::export_to_csv
// reads the reports and catches what the read or the write throws.
class CsvExporter {
public:
    explicit CsvExporter(QList<BugReport> reports);

    // "Export complete." or why nothing was written; an earlier file at path stays as it
    // was unless the whole export succeeds.
    OperationResult write(const QString &path) const;

private:
    QList<BugReport> reports_;
};
