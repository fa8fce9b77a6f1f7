#include "core/records.h"
#include "ui/table/search_matcher.h"

#include <QtTest>

#include <optional>

// The search on its own: its answers must be QString::contains's over every field, whether
// it reads the rows afresh, on several threads, or reuses the hits of earlier texts.
class TestSearchMatcher : public QObject {
    Q_OBJECT

    // Whether any field holds the text as QString::contains finds it.
    static bool contained(const BugReport &report, const QString &text, Qt::CaseSensitivity cs) {
        for (int column = 0; column < BugReport::FieldCount; ++column) {
            if (report[column].contains(text, cs))
                return true;
        }
        return false;
    }

    // Reports whose texts come from a short list, spread over every field, so that texts
    // typed one letter at a time match fewer and fewer of them.
    static QList<BugReport> reports(int count) {
        const QStringList texts = {QStringLiteral("Crash in menu"),
                                   QStringLiteral("crate"),
                                   QStringLiteral("CRASH"),
                                   QStringLiteral("ca\u017fh \u212aey"),
                                   QStringLiteral("\u00c4pfel"),
                                   QStringLiteral("\U0001F600 crash"),
                                   QString(),
                                   QStringLiteral("menu")};
        QList<BugReport> list;
        for (int i = 0; i < count; ++i) {
            BugReport report;
            report.id = QStringLiteral("R%1").arg(i, 6, 10, QLatin1Char('0'));
            report[1 + i % (BugReport::FieldCount - 1)] = texts[(i * 7 + i / 11) % texts.size()];
            list.append(report);
        }
        return list;
    }

    // What changes between the two searches.
    enum Change { None, OtherCase, OtherRows, Dropped };

    // Every row's current hit against QString::contains.
    static void compare_hits(const SearchMatcher &matcher, const QList<BugReport> &list,
                             Qt::CaseSensitivity cs) {
        for (int row = 0; row < list.size(); ++row) {
            // The messages are built only for a failing row: this runs for many rows.
            const std::optional<bool> hit = matcher.known_hit(row, cs);
            if (!hit.has_value())
                QFAIL(qPrintable(QStringLiteral("row %1 undecided").arg(row)));
            if (*hit != contained(list[row], matcher.text(), cs))
                QFAIL(qPrintable(QStringLiteral("row %1, text \"%2\"").arg(row).arg(matcher.text())));
        }
    }

    // How many rows of the list hold the text.
    static qsizetype count_matching(const QList<BugReport> &list, const QString &text,
                                    Qt::CaseSensitivity cs) {
        return std::count_if(list.cbegin(), list.cend(),
                             [&](const BugReport &report) { return contained(report, text, cs); });
    }

private Q_SLOTS:
    void matches_as_contains_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("expected");
        const int description = BugReport::Description, ticket = BugReport::TicketId, time = BugReport::Time;
        QTest::newRow("empty text") << "" << description << "" << false << true;
        QTest::newRow("ascii, other case") << "Crash in MENU" << description << "menu" << false << true;
        QTest::newRow("ascii, case kept") << "Crash in MENU" << description << "menu" << true << false;
        QTest::newRow("last field") << "T1234A-00003B" << ticket << "00003b" << false << true;
        QTest::newRow("last searched field") << "12:30" << time << "2:3" << false << true;
        QTest::newRow("regex characters") << "a.*b" << description << ".*" << false << true;
        QTest::newRow("longer than the cell") << "crash" << description << "crash!" << false << false;
        QTest::newRow("at the very end")
            << "a long text ending in xyz" << description << "XYZ" << false << true;
        QTest::newRow("past eight units") << "0123456789abcdefghij" << description << "GHIJ" << false << true;
        QTest::newRow("no value") << QString() << description << "a" << false << false;
        // Units outside ASCII that fold to ASCII ones, and the reverse.
        QTest::newRow("kelvin sign in cell") << "\u212aey" << description << "key" << false << true;
        QTest::newRow("long s in cell") << "ma\u017f\u017f" << description << "MASS" << false << true;
        QTest::newRow("long s, case kept") << "ma\u017f\u017f" << description << "mass" << true << false;
        QTest::newRow("kelvin sign in text") << "key" << description << "\u212a" << false << true;
        QTest::newRow("sharp s is not ss") << "Stra\u00dfe" << description << "STRASSE" << false << false;
        QTest::newRow("umlaut, other case") << "\u00c4pfel" << description << "\u00e4PFEL" << false << true;
        QTest::newRow("dotted capital I") << "\u0130stanbul" << description << "istanbul" << false << false;
        QTest::newRow("first unit folds") << "\u212a\u212a" << description << "kk" << false << true;
        // A match never takes part of a surrogate pair.
        QTest::newRow("after a surrogate pair")
            << "\U0001F600 Kiosk" << description << "kiosk" << false << true;
        QTest::newRow("surrogate pair in text")
            << "\U0001F600 Kiosk" << description << "\U0001F600 k" << false << true;
        QTest::newRow("lone surrogate")
            << QString(QChar(0xd83d)) + "x" << description << "X" << false << true;
        QTest::newRow("delete character") << "x\x7fy" << description << "X\x7fY" << false << true;
    }
    void matches_as_contains() {
        QFETCH(QString, cell);
        QFETCH(int, column);
        QFETCH(QString, search);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, expected);
        const Qt::CaseSensitivity cs = case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        BugReport report;
        report[column] = cell;
        SearchMatcher matcher;
        matcher.set_text(search);
        QCOMPARE(contained(report, search, cs), expected);
        QCOMPARE(matcher.matches(report, cs), expected);
    }

    // Enough rows for the search to be cut over several threads, and a number of them
    // that does not divide evenly.
    void many_rows_match_as_contains() {
        const QList<BugReport> list = reports(100003);
        SearchMatcher matcher;
        for (const QString &text : {QStringLiteral("crash"), QStringLiteral("K"), QStringLiteral("\u00e4"),
                                    QStringLiteral("\U0001F600")}) {
            for (Qt::CaseSensitivity cs : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
                matcher.drop_hits();
                matcher.set_text(text);
                QCOMPARE(matcher.update_hits(list, cs), list.size());
                compare_hits(matcher, list, cs);
            }
        }
    }

    // Typing narrows the rows read to the earlier text's matches; erasing widens from the
    // text that leaves the fewest rows undecided; a text searched before reads nothing.
    void earlier_hits_narrow_and_widen() {
        const QList<BugReport> list = reports(5000);
        const int rows = int(list.size());
        const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
        SearchMatcher matcher;
        struct Step {
            QString text;
            qsizetype read;
        };
        const std::vector<Step> steps = {
            {QStringLiteral("c"), rows},
            {QStringLiteral("cr"), count_matching(list, QStringLiteral("c"), cs)},
            {QStringLiteral("cra"), count_matching(list, QStringLiteral("cr"), cs)},
            {QStringLiteral("cras"), count_matching(list, QStringLiteral("cra"), cs)},
            {QStringLiteral("cra"), 0},
            {QStringLiteral("cr"), 0},
            // Not searched before: only the rows "cr" did not match are read.
            {QStringLiteral("r"), rows - count_matching(list, QStringLiteral("cr"), cs)},
            {QStringLiteral(""), 0},
            {QStringLiteral("cras"), 0},
        };
        for (const Step &step : steps) {
            matcher.set_text(step.text);
            QCOMPARE(matcher.update_hits(list, cs), step.read);
            compare_hits(matcher, list, cs);
        }
    }

    // Hits are reused only for the same rows and case sensitivity, and not across texts
    // with surrogates, which fold by code point.
    void earlier_hits_not_reused_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("change");
        QTest::newRow("other case sensitivity") << "cr"
                                                << "cra" << int(OtherCase);
        QTest::newRow("other number of rows") << "cr"
                                              << "cra" << int(OtherRows);
        QTest::newRow("dropped") << "cr"
                                 << "cr" << int(Dropped);
        QTest::newRow("surrogates in the text") << "\U0001F600"
                                                << "\U0001F600 c" << int(None);
        QTest::newRow("surrogates in the earlier text") << "\U0001F600 crash"
                                                        << "crash" << int(None);
    }
    void earlier_hits_not_reused() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, change);
        const QList<BugReport> list = reports(3000);
        int rows = int(list.size());
        Qt::CaseSensitivity cs = Qt::CaseInsensitive;
        SearchMatcher matcher;
        matcher.set_text(first);
        matcher.update_hits(list, cs);
        // The rows searched the second time.
        QList<BugReport> searched = list;
        if (change == OtherCase)
            cs = Qt::CaseSensitive;
        if (change == OtherRows) {
            rows -= 7;
            searched = list.mid(0, rows);
        }
        if (change == Dropped)
            matcher.drop_hits();
        if (change == OtherCase || change == Dropped)
            QVERIFY(!matcher.known_hit(0, cs).has_value());
        matcher.set_text(second);
        QCOMPARE(matcher.update_hits(searched, cs), qsizetype(rows));
        for (int row = 0; row < rows; ++row)
            QCOMPARE(matcher.known_hit(row, cs), std::optional<bool>(contained(list[row], second, cs)));
        QVERIFY(!matcher.known_hit(rows, cs).has_value());
    }

    // A hit is known only for the text and case sensitivity it was decided for.
    void known_hit_only_for_its_text() {
        const QList<BugReport> list = reports(100);
        SearchMatcher matcher;
        QVERIFY(!matcher.known_hit(0, Qt::CaseInsensitive).has_value());
        matcher.set_text(QStringLiteral("crash"));
        matcher.update_hits(list, Qt::CaseInsensitive);
        QVERIFY(matcher.known_hit(0, Qt::CaseInsensitive).has_value());
        QVERIFY(!matcher.known_hit(0, Qt::CaseSensitive).has_value());
        matcher.set_text(QStringLiteral("crash!"));
        QVERIFY(!matcher.known_hit(0, Qt::CaseInsensitive).has_value());
    }
};

QTEST_MAIN(TestSearchMatcher)
#include "test_search_matcher.moc"
