// libFuzzer target for the CSV reader: every input is read in both of the reader's forms
// (records as text, and records as their fields' bytes decoded one by one).

#include "core/csv/csv.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (!csv::is_valid_utf8(bytes))
        return 0;
    {
        csv::Reader reader(bytes);
        QStringList record;
        if (reader.read_header(record)) {
            const csv::Columns columns(record);
            while (reader.read_record(record))
                csv::Columns::cell(record, columns.index(QStringLiteral("ID")));
        }
    }
    csv::Reader reader(bytes);
    QStringList header;
    if (!reader.read_header(header))
        return 0;
    std::string fields;
    std::vector<size_t> ends;
    while (reader.read_record(fields, ends)) {
        size_t start = 0;
        for (const size_t end : ends) {
            csv::decode(fields.data() + start, static_cast<qsizetype>(end - start));
            start = end;
        }
    }
    return 0;
}
