/*
 * Checks StatisticsBar::refresh. Each count is shown floored at 0 and capped, with anything above
 * 99999 shown as "99999+". The bar keeps a fixed height and card width.
 */
#include "ui/dashboard_widgets.h"

#include <QFrame>
#include <QLabel>
#include <QtTest>

class TestStatisticsBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statistics_bar_caps_and_floors_counts_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("cap") << qint64(99999) << "99999";
        QTest::newRow("above cap") << qint64(100000) << "99999+";
        QTest::newRow("negative") << qint64(-4) << "0";
    }
    void statistics_bar_caps_and_floors_counts() {
        QFETCH(qint64, count);
        QFETCH(QString, shown);
        StatisticsBar bar;
        bar.refresh(QMap<QString, qint64>{{QStringLiteral("closed"), count}, {QStringLiteral("other"), 7}});
        QCOMPARE(bar.values.value(QStringLiteral("closed"))->text(), shown);
        // The map has no "total" entry, and the row expects "0" there even though other counts are
        // given.
        QCOMPARE(bar.values.value(QStringLiteral("total"))->text(), QStringLiteral("0"));
        // The height of 76 and the urgent card's width of 120 must hold whatever the counts.
        QCOMPARE(bar.height(), 76);
        QCOMPARE(bar.cards.value(QStringLiteral("urgent"))->width(), 120);
    }
};

QTEST_MAIN(TestStatisticsBar)
#include "test_dashboard_widgets.moc"
