/*
 * Checks CsvExporter against real files in a temporary folder. Each data row first fills out.csv
 * with "earlier", runs write on a list of reports, and compares the success flag, the message and
 * the bytes left at the path. An empty list fails and leaves the earlier bytes in place. Any other
 * list replaces them with the header line and one CRLF-ended record per report, in list order. A
 * separate case writes into folders that do not exist and expects a failure message that begins
 * with "Could not write " and names the file.
 */
#include "core/csv/csv_exporter.h"
#include "support/report_builder.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using test_support::ReportBuilder;

// Registers QList<BugReport> so it can be a column type in the data-driven rows below.
Q_DECLARE_METATYPE(QList<BugReport>)

namespace {

// Semicolon-separated, CRLF-ended header that each successful export begins with; every expected
// file below is this plus the records.
const QByteArray kHeader =
    "ID;Date;Time;Type;Priority;Where;Description;Status;Solution;Version;System;Ticket ID\r\n";

} // namespace

// The exporter on its own: the reports it is given, in the order given, to one file.
class TestCsvExporter : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;

private Q_SLOTS:
    void writes_the_reports_given_data() {
        QTest::addColumn<QList<BugReport>>("reports");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("file"); // what the path holds afterwards
        const QByteArray earlier = "earlier";
        QTest::newRow("none: the earlier file stays")
            << QList<BugReport>{} << false << QStringLiteral("There are no bug reports to export.")
            << earlier;
        // B-2 is written before A-1 because the exporter keeps the given order instead of sorting;
        // unset fields are nothing between delimiters, and only the description holding a
        // delimiter is quoted.
        QTest::newRow("in the order given, no value as an empty field")
            << QList<BugReport>{ReportBuilder().id("B-2").status("Open").build(),
                                ReportBuilder().id("A-1").description("a;b").ticket_id("T1").build()}
            << true << QStringLiteral("Export complete.")
            << kHeader + "B-2;;;;;;;Open;;;;\r\nA-1;;;;;;\"a;b\";;;;;T1\r\n";
        QTest::newRow("quotes and line breaks")
            << QList<BugReport>{ReportBuilder()
                                    .id("Q")
                                    .description("say \"hi\"")
                                    .solution("one\r\ntwo")
                                    .build()}
            << true << QStringLiteral("Export complete.")
            << kHeader + "Q;;;;;;\"say \"\"hi\"\"\";;\"one\r\ntwo\";;;\r\n";
    }
    void writes_the_reports_given() {
        QFETCH(QList<BugReport>, reports);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QByteArray, file);
        const QString path = tmp_.filePath(QStringLiteral("out.csv"));
        // Pre-filling the path is what lets the empty-list row show that a refused export leaves
        // the earlier file untouched.
        QVERIFY(test_support::write_file(path, "earlier"));
        const OperationResult result = CsvExporter(reports).write(path);
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, message);
        QCOMPARE(test_support::read_file(path), file);
    }

    void a_folder_that_is_not_there_names_the_path() {
        const QString path = tmp_.filePath(QStringLiteral("no/such/folder/out.csv"));
        const OperationResult result = CsvExporter({ReportBuilder().id("B-1").build()}).write(path);
        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(QStringLiteral("Could not write ")), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("out.csv")), qPrintable(result.message));
    }
};

QTEST_GUILESS_MAIN(TestCsvExporter)
#include "test_csv_exporter.moc"
