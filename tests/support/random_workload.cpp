/*
 * Drives randomized writes against a DataManager for tests that check the store and window react
 * to every change. One QRandomGenerator feeds all choices, so seeding it through seed() replays
 * the same sequence. report() builds a random report from the configured texts, and step() picks
 * one write per call, with import_some() writing a CSV file beside the database and importing it.
 * IDs come either from the stored list the test passes in or from stems and numbers, so writes
 * both hit and miss existing rows.
 */
#include "support/random_workload.h"

#include "core/csv/csv.h"
#include "core/store/data_manager.h"
#include "support/report_builder.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <utility>

namespace test_support {

RandomWorkload::RandomWorkload(WorkloadTexts texts) : texts_(std::move(texts)) {}

// bounded(n) yields 0 to n-1, so every entry of list is equally likely.
QString RandomWorkload::pick(const QStringList &list) {
    return list.at(int(random_.bounded(quint32(list.size()))));
}

QString RandomWorkload::some_id() {
    // With the default id_numbers of 10, a stem gets one digit from 0 to 9, so drawn IDs repeat
    // often and collide with stored ones.
    return pick(texts_.id_stems) + QString::number(random_.bounded(texts_.id_numbers));
}

QString RandomWorkload::some_id(const QStringList &known) {
    return known.isEmpty() ? some_id() : pick(known);
}

BugReport RandomWorkload::report() {
    ReportBuilder builder;
    // The day runs from 1 to 3 and the minute digit from 0 to 9, and the solution is empty about
    // half the time.
    builder.id(some_id())
        .date(QStringLiteral("2026-01-0%1").arg(1 + random_.bounded(3)))
        .time(QStringLiteral("10:0%1").arg(random_.bounded(10)))
        .type(QStringLiteral("UI"))
        .priority(pick(texts_.priorities))
        .location(pick(texts_.words))
        .description(pick(texts_.words) + u' ' + pick(texts_.words) + u' ' +
                     QString::number(random_.bounded(1000)))
        .status(pick(texts_.statuses))
        .solution(random_.bounded(2) ? pick(texts_.words) : QString())
        .version(QLatin1String(""));
    return builder.build();
}

void RandomWorkload::import_some(DataManager &store) {
    // One import in eight is large_import rows when that is set; otherwise 1 to 4 rows.
    const int records = texts_.large_import > 0 && random_.bounded(8) == 0 ? texts_.large_import
                                                                           : 1 + int(random_.bounded(4));
    QString text;
    csv::append_record(text, csv::CSV_HEADERS);
    // With unique_import_ids and stems A and B, rows get A0, B0, A1, B1 in turn, so no ID repeats
    // within a file.
    for (int i = 0; i < records; ++i) {
        BugReport record = report();
        // Unique in the file, some of them stored already.
        if (texts_.unique_import_ids)
            record.id =
                texts_.id_stems[i % texts_.id_stems.size()] + QString::number(i / texts_.id_stems.size());
        QStringList fields;
        for (int f = 0; f < BugReport::FieldCount; ++f)
            fields << record[f];
        csv::append_record(text, fields);
    }
    // serial() gives each import file its own name beside the database.
    const QString path =
        QFileInfo(store.database_path).dir().filePath(QStringLiteral("import%1.csv").arg(serial()));
    QVERIFY(write_file(path, text.toUtf8()));
    const OperationResult result = store.import_csv_to_db(path, std::nullopt, pick(texts_.import_policies));
    // When imports are not meant to succeed, the result is ignored, so a rejected file does not
    // fail the test.
    if (texts_.imports_succeed)
        QVERIFY2(result.success, qPrintable(result.message));
}

void RandomWorkload::step(DataManager &store, const QStringList &stored) {
    // Of ten outcomes, 3 add, 2 edit status, 1 each edits details, deletes, bulk deletes, imports
    // or renames.
    switch (random_.bounded(10)) {
    case 0:
    case 1:
    case 2:
        store.add_bug(report());
        break;
    case 3:
    case 4:
        store.update_item(some_id(stored), pick(texts_.statuses), pick(texts_.words), QString());
        break;
    case 5: {
        BugReport values = report();
        // The sent values carry an empty ID, and the target is chosen separately from stored.
        values.id.clear();
        store.update_bug_details(some_id(stored), to_values(values));
        break;
    }
    case 6:
        store.delete_item(some_id(stored));
        break;
    case 7: {
        QStringList ids;
        // Two or three IDs, possibly repeated or unknown to the store.
        for (quint32 count = 2 + random_.bounded(2); count > 0; --count)
            ids.append(some_id(stored));
        store.bulk_delete_items(ids);
        break;
    }
    case 8:
        import_some(store);
        break;
    default: {
        // The rename goes through the connection directly, not through DataManager's operations,
        // so tests see a change the store did not make itself.
        SQLite::Statement rename(*store.conn, "UPDATE bugs SET id = ? WHERE id = ?");
        rename.bind(1, some_id().toStdString());
        rename.bind(2, some_id(stored).toStdString());
        try {
            rename.exec();
        } catch (const SQLite::Exception &) {
            // the new ID was taken, or attachments hold the old one
        }
        break;
    }
    }
}

} // namespace test_support
