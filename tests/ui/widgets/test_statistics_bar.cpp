/*
 * Checks that StatisticsBar shows counts above 99999 as 99999+ and negative ones as 0, keeps a
 * height of 76 with six cards each 120 wide, and shows a key absent from the refreshed map as 0.
 */
#include "ui/widgets/statistics_bar.h"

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
        QCOMPARE(bar.value_text(QStringLiteral("closed")), shown);
        // Total stays 0 even though closed and other are given, so it is not summed from them.
        QCOMPARE(bar.value_text(QStringLiteral("total")), QStringLiteral("0"));
        QCOMPARE(bar.height(), 76);
        const QList<QFrame *> cards = bar.findChildren<QFrame *>(QStringLiteral("StatCard"));
        QCOMPARE(cards.size(), 6);
        for (const QFrame *card : cards)
            QCOMPARE(card->width(), 120);
    }
};

QTEST_MAIN(TestStatisticsBar)
#include "test_statistics_bar.moc"
