#include "core/records.h"
#include "ui/bug_filter_proxy_model.h"
#include "ui/report_table_model.h"

#include <QStandardItemModel>
#include <QtTest>

// The proxy on its own, over the report model and over a generic model: the direct
// path for the report model must give the base class's results.
class TestBugFilterProxyModel : public QObject {
    Q_OBJECT

    static QList<BugReport> reports() {
        QList<BugReport> list;
        const QStringList priorities = {QStringLiteral("High"),        QStringLiteral(" high "),
                                        QStringLiteral("Highest"),     QString(),
                                        QStringLiteral("Stra\u00dfe"), QStringLiteral("LOW")};
        for (int i = 0; i < priorities.size(); ++i) {
            BugReport report;
            report.id = QStringLiteral("ID-%1").arg(i);
            report.priority = priorities[i];
            report.description = i % 2 ? QStringLiteral("Crash in MENU") : QStringLiteral("Äpfel und Birnen");
            report.ticket_id = QStringLiteral("T1234A-0000%1B").arg(i);
            list.append(report);
        }
        return list;
    }

    static QStringList accepted(QAbstractItemModel *source, const QString &search, const QString &priority) {
        BugFilterProxyModel proxy;
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setFilterKeyColumn(-1);
        proxy.setSourceModel(source);
        proxy.set_search_text(search);
        proxy.set_priority_filter(priority);
        proxy.sort(5, Qt::DescendingOrder);
        QStringList ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids.append(proxy.index(row, 0).data().toString());
        return ids;
    }

private Q_SLOTS:
    void direct_path_matches_base_class_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("priority");
        QTest::newRow("all") << ""
                             << "";
        QTest::newRow("menu") << "menu"
                              << "";
        QTest::newRow("umlaut case") << "äPFEL"
                                     << "";
        QTest::newRow("ticket") << "00003b"
                                << "";
        QTest::newRow("regex characters") << "T1234A-.*"
                                          << "";
        QTest::newRow("high") << ""
                              << "HIGH";
        QTest::newRow("folded sharp s") << ""
                                        << "STRASSE";
        QTest::newRow("both") << "crash"
                              << "high";
    }
    void direct_path_matches_base_class() {
        QFETCH(QString, search);
        QFETCH(QString, priority);
        const QList<BugReport> list = reports();
        ReportTableModel report_model(list);
        QStandardItemModel generic;
        for (const BugReport &report : list) {
            QList<QStandardItem *> row;
            for (int column = 0; column < BugReport::FieldCount; ++column)
                row.append(new QStandardItem(report[column]));
            generic.appendRow(row);
        }
        QCOMPARE(accepted(&report_model, search, priority), accepted(&generic, search, priority));
    }
};

QTEST_MAIN(TestBugFilterProxyModel)
#include "test_bug_filter_proxy_model.moc"
