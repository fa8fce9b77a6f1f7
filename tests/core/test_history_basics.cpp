/*
 * Checks three DataManager details: the stamp from _now carries the local offset, generated
 * tickets match TICKET_PATTERN and never repeat, and a history row stores empty text for a missing
 * old value. ScopedTimeZone sets TZ for one test row and restores it afterwards, so no row's zone
 * reaches the rows after it.
 */
#include "core/store/data_manager.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <ctime>

namespace {

// Switches the process's time zone for one scope.
class ScopedTimeZone {
public:
    // Both the old value and whether TZ was set are kept, so that an unset TZ is unset again
    // rather than left empty.
    explicit ScopedTimeZone(const QByteArray &zone)
        : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ; without it, local time could still follow the old
        // zone.
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

} // namespace

class TestHistoryBasics : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;

private Q_SLOTS:
    void time_stamp_carries_its_offset_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QStringList>("offsets");
        QTest::newRow("UTC") << QByteArray("UTC") << QStringList{QStringLiteral("+00:00")};
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << QStringList{QStringLiteral("+05:30")};
        // This zone keeps daylight saving time, so the offset depends on the date the test runs
        // and either value is accepted.
        QTest::newRow("St Johns") << QByteArray("America/St_Johns")
                                  << QStringList{QStringLiteral("-03:30"), QStringLiteral("-02:30")};
    }
    void time_stamp_carries_its_offset() {
        QFETCH(QByteArray, zone);
        QFETCH(QStringList, offsets);
        ScopedTimeZone scoped(zone);
        const QString stamp = DataManager::_now();
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"))
                .match(stamp)
                .hasMatch(),
            qPrintable(stamp));
        // The last six characters are the offset, as in "+05:30".
        QVERIFY2(offsets.contains(stamp.right(6)), qPrintable(stamp));
    }

    void tickets_have_the_form_and_never_repeat() {
        DataManager store(tmp_.filePath(QStringLiteral("t.db")));
        const QRegularExpression pattern(TICKET_PATTERN);
        // A single transaction spares the 2000 inserts a commit each.
        SQLite::Transaction transaction(*store.conn);
        SQLite::Statement insert(*store.conn, "INSERT INTO bugs (id, ticket_id) VALUES (?, ?)");
        QSet<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString ticket = store.generate_ticket_id();
            QVERIFY2(pattern.match(ticket).hasMatch(), qPrintable(ticket));
            QVERIFY(!seen.contains(ticket));
            seen.insert(ticket);
            // Each ticket is stored before the next call, so later tickets must differ from the
            // ones already in bugs.
            insert.reset();
            insert.bind(1, "BUG-" + std::to_string(i));
            insert.bind(2, ticket.toStdString());
            insert.exec();
        }
    }

    void history_rows_store_empty_text_for_no_value() {
        DataManager store(tmp_.filePath(QStringLiteral("h.db")));
        // A null QString is given as the old value.
        store._record_history(QStringLiteral("BUG-1"), QStringLiteral("status"), QString(),
                              QString::number(42), HistoryAction::edited);
        SQLite::Statement row(*store.conn, "SELECT bug_id, field, old_value, new_value, action, changed_at, "
                                           "typeof(old_value) FROM bug_history");
        QVERIFY(row.executeStep());
        QCOMPARE(row.getColumn(0).getString(), std::string("BUG-1"));
        QCOMPARE(row.getColumn(2).getString(), std::string(""));
        // typeof shows that the column holds text, not NULL.
        QCOMPARE(row.getColumn(6).getString(), std::string("text"));
        QCOMPARE(row.getColumn(3).getString(), std::string("42"));
        QCOMPARE(row.getColumn(4).getString(), std::string("edited"));
        // 25 characters is the length of the form "2024-01-01T12:00:00+05:30" that the pattern
        // above checks.
        QCOMPARE(row.getColumn(5).getString().size(), size_t(25));
    }
};

QTEST_GUILESS_MAIN(TestHistoryBasics)
#include "test_history_basics.moc"
