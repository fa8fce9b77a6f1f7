#include "core/records.h"
#include "ui/bug_filter_proxy_model.h"
#include "ui/report_table_model.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>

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
            if (i == 2)
                report.location = QStringLiteral("Ma\u017f\u017f \u212aey");
            if (i == 4)
                report.system = QStringLiteral("\U0001F600 Kiosk");
            list.append(report);
        }
        return list;
    }

    static QStringList accepted(QAbstractItemModel *source, const QString &search, const QString &priority) {
        BugFilterProxyModel proxy;
        const QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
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
        // Letters outside ASCII that fold to ASCII ones, and the reverse.
        QTest::newRow("kelvin sign") << "k"
                                     << "";
        QTest::newRow("long s") << "SS"
                                << "";
        QTest::newRow("needle folds to ascii") << "\u212a"
                                               << "";
        QTest::newRow("whole cell") << "crash in menu"
                                    << "";
        QTest::newRow("longer than every cell") << "crash in menu and more text than any cell holds"
                                                << "";
    }
    // Texts that order differently by case, ties, no value against empty text, and
    // characters past U+FFFF against ones just below it.
    static QList<BugReport> sort_reports() {
        const QStringList texts = {QStringLiteral("beta"),    QStringLiteral("Alpha"),
                                   QStringLiteral("alpha"),   QString(),
                                   QStringLiteral(""),        QStringLiteral("\U0001F600"),
                                   QStringLiteral("\uFF21"),  QStringLiteral("\u00c4pfel"),
                                   QStringLiteral("ALPHA"),   QStringLiteral("beta"),
                                   QStringLiteral("alpha 2"), QStringLiteral("Beta")};
        QList<BugReport> list;
        for (int i = 0; i < 24; ++i) {
            BugReport report;
            for (int column = 0; column < BugReport::FieldCount; ++column)
                report[column] = texts[(i * (column + 1) + column) % texts.size()];
            // IDs in an order of their own, to tell the rows apart.
            report.id = QStringLiteral("ID-%1").arg((i * 7) % 24, 2, 10, QLatin1Char('0'));
            list.append(report);
        }
        return list;
    }

    static QStringList sorted_ids(QSortFilterProxyModel &proxy, int column, Qt::SortOrder order,
                                  Qt::CaseSensitivity cs) {
        proxy.setSortCaseSensitivity(cs);
        proxy.sort(column, order);
        QStringList ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids.append(proxy.index(row, 0).data().toString());
        return ids;
    }

    // The shown texts of the report model in a generic model.
    static void copy_texts(const ReportTableModel &from, QStandardItemModel &to) {
        to.clear();
        for (int row = 0; row < from.rowCount(); ++row) {
            QList<QStandardItem *> items;
            for (int column = 0; column < from.columnCount(); ++column)
                items.append(new QStandardItem(from.index(row, column).data().toString()));
            to.appendRow(items);
        }
    }

    void sort_matches_base_class() {
        ReportTableModel report_model(sort_reports());
        BugFilterProxyModel proxy;
        const QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&report_model);
        QStandardItemModel generic;
        QSortFilterProxyModel reference;
        reference.setSourceModel(&generic);

        // The second pass reloads the model: its ranks must follow the new texts.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                QList<BugReport> list = sort_reports();
                std::reverse(list.begin(), list.end());
                list[3].description = QStringLiteral("aardvark");
                report_model.reload(std::move(list));
            }
            copy_texts(report_model, generic);
            for (int column = 0; column < BugReport::FieldCount; ++column) {
                for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                        // Equal texts stay in the model's order whatever was sorted
                        // before: the base class keeps them so only from a fresh start.
                        reference.sort(-1);
                        QCOMPARE(sorted_ids(proxy, column, order, cs),
                                 sorted_ids(reference, column, order, cs));
                    }
                }
            }
        }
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
