/*
 * Table test of report_rules::bulk_deletable_status. The rows expect Resolved and Closed to count
 * in any letter case and with blanks, tabs or line feeds around them. They expect Open, In
 * Progress and an empty status to be refused.
 */
#include "core/report_rules.h"

#include <QtTest>

class TestReportRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bulk_deletable_status_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("deletable");
        QTest::newRow("Resolved") << QStringLiteral("Resolved") << true;
        QTest::newRow("Closed") << QStringLiteral("Closed") << true;
        QTest::newRow("upper case") << QStringLiteral("CLOSED") << true;
        QTest::newRow("blanks around") << QStringLiteral("  resolved ") << true;
        QTest::newRow("tab around") << QStringLiteral("\tClosed\n") << true;
        QTest::newRow("Open") << QStringLiteral("Open") << false;
        QTest::newRow("In Progress") << QStringLiteral("In Progress") << false;
        QTest::newRow("empty") << QString() << false;
        // A status that only begins with Closed must be refused, so the comparison has to cover
        // the whole trimmed text, not a prefix.
        QTest::newRow("longer word") << QStringLiteral("Closed later") << false;
    }
    void bulk_deletable_status() {
        QFETCH(QString, status);
        QFETCH(bool, deletable);
        QCOMPARE(report_rules::bulk_deletable_status(status), deletable);
    }
};

QTEST_GUILESS_MAIN(TestReportRules)
#include "test_report_rules.moc"
