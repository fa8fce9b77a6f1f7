#include "core/csv/csv_exporter.h"

#include "core/csv/csv.h"
#include "core/failure_text.h"
#include "platform/platform.h"

#include <QSaveFile>

#include <utility>

namespace {

// The export hands its text to the file in pieces of about this many characters.
constexpr qsizetype kWriteChunk = 1 << 20;

} // namespace

CsvExporter::CsvExporter(QList<BugReport> reports) : reports_(std::move(reports)) {}

OperationResult CsvExporter::write(const QString &path) const {
    if (reports_.isEmpty())
        return {false, QStringLiteral("There are no bug reports to export.")};

    // Written aside and moved into place at the end: a failed export leaves an
    // earlier file at the path as it was.
    QSaveFile file(path);
    auto failure = [&](const QString &reason) {
        return OperationResult{false, failure_text::failure(QStringLiteral("write"), path, reason)};
    };
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());

    QString buffer;
    buffer.reserve(kWriteChunk + 4096);
    QString reason;
    auto flush = [&]() {
        const QByteArray bytes = buffer.toUtf8();
        buffer.clear();
        return platform::write_all(file, bytes.constData(), bytes.size(), &reason);
    };

    csv::append_record(buffer, csv::CSV_HEADERS);
    QStringList fields;
    for (const BugReport &report : reports_) {
        fields.clear();
        for (int i = 0; i < BugReport::FieldCount; ++i)
            fields.append(report[i]); // no value is written as an empty field
        csv::append_record(buffer, fields);
        if (buffer.size() >= kWriteChunk && !flush())
            return failure(reason);
    }
    // Written through to the file here: commit() does not report every failed write
    // of the last buffered bytes.
    if (!flush())
        return failure(reason);
    if (!file.commit())
        return failure(file.errorString());
    return {true, QStringLiteral("Export complete.")};
}
