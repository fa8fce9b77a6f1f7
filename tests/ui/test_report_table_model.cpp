#include "core/records.h"
#include "ui/report_table_model.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QtTest>

namespace {

BugReport report(const QString &id, const QString &priority) {
    BugReport result;
    result.id = id;
    result.priority = priority;
    result.description = QStringLiteral("About ") + id;
    return result;
}

} // namespace

// The report table's model under Qt's model checks, with its ID index.
class TestReportTableModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reload_and_colours_keep_the_model_consistent() {
        ReportTableModel model({report(QStringLiteral("BUG-1"), QStringLiteral("High")),
                                report(QStringLiteral("BUG-2"), QStringLiteral(" low "))});
        const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), int(BugReport::FieldCount));
        QCOMPARE(model.headerData(9, Qt::Horizontal).toString(), QStringLiteral("Program and Version"));
        QCOMPARE(model.index(0, BugReport::Solution).data().toString(), QStringLiteral(""));

        std::array<ReportTableModel::PriorityColors, 4> colors;
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = {QBrush(QColor(int(i) * 10, 0, 0)), QBrush(Qt::white)};
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.set_priority_colors(colors);
        QCOMPARE(changed.count(), 1);
        model.set_priority_colors(colors); // unchanged: no repaint
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.index(1, ReportTableModel::kPriorityColumn).data(Qt::BackgroundRole).value<QBrush>(),
                 colors[0].background);

        model.reload({report(QStringLiteral("BUG-3"), QStringLiteral("Critical"))});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, ReportTableModel::kPriorityColumn).data(Qt::BackgroundRole).value<QBrush>(),
                 colors[3].background);
        model.reload({});
        QCOMPARE(model.rowCount(), 0);
    }

    void rows_are_found_by_exact_id() {
        ReportTableModel model({report(QStringLiteral("BUG-1"), QString()),
                                report(QStringLiteral("BUG-2"), QString()),
                                report(QStringLiteral("BUG-1"), QString())});
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-2")), 1);
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-1")), 0); // the first of two
        for (const QString &id : {QStringLiteral("bug-2"), QStringLiteral(" BUG-2"), QString()})
            QCOMPARE(model.row_of_id(id), -1);

        // The index follows a reload.
        model.reload(
            {report(QStringLiteral("BUG-3"), QString()), report(QStringLiteral("BUG-2"), QString())});
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-2")), 1);
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-3")), 0);
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-1")), -1);
    }
};

QTEST_MAIN(TestReportTableModel)
#include "test_report_table_model.moc"
