/*
 * Checks the text_rules helpers with Qt Test: trimming of Unicode white space, comparison through
 * full case folding, null handling, and ordering by code point. Each data-driven check pairs a
 * `_data` slot that declares columns and rows with a slot of the same base name, which Qt Test
 * runs once per row after fetching that row's values.
 */
#include "core/text_rules.h"

#include <QtTest>

#include <algorithm>

using namespace text_rules;

class TestTextRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows expect white space to be removed from both ends only, including no-break space
    // U+00A0, narrow no-break space U+202F and ideographic space U+3000, while runs inside the
    // text stay as they are.
    void trimming_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks and tabs") << QStringLiteral(" \t a b \n") << QStringLiteral("a b");
        QTest::newRow("no-break spaces")
            << QStringLiteral("\u00a0Straße\u202f\u3000") << QStringLiteral("Straße");
        QTest::newRow("CR LF") << QStringLiteral("\r\nx\r\n") << QStringLiteral("x");
        // Information separators are not white space in the Unicode sense.
        QTest::newRow("U+001C..U+001F stay")
            << QStringLiteral("\u001cx\u001f") << QStringLiteral("\u001cx\u001f");
        QTest::newRow("inner space stays") << QStringLiteral("a\u00a0 b") << QStringLiteral("a\u00a0 b");
    }
    void trimming() {
        // QFETCH looks columns up by name and type, so these must match the addColumn calls
        // exactly, or the row fails at run time.
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(trimmed(input), expected);
    }

    // Each row asks whether both sides normalize to the same string; for example "ß" must fold to
    // "ss", so "Straße" and "STRASSE" meet, and the last row shows trimming happens before
    // folding.
    void full_case_folding_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("equal");
        QTest::newRow("sharp s") << QStringLiteral("Straße") << QStringLiteral("STRASSE") << true;
        QTest::newRow("capital sharp s") << QStringLiteral("\u1e9e") << QStringLiteral("ss") << true;
        QTest::newRow("fi ligature") << QStringLiteral("\ufb01le") << QStringLiteral("FILE") << true;
        QTest::newRow("dotted capital I") << QStringLiteral("\u0130") << QStringLiteral("i\u0307") << true;
        QTest::newRow("final sigma") << QStringLiteral("\u03c2") << QStringLiteral("\u03a3") << true;
        QTest::newRow("ascii") << QStringLiteral("Login Screen") << QStringLiteral("login screen") << true;
        // Folding keeps diacritics, so "Ä" and "A" must stay distinct.
        QTest::newRow("different letters") << QStringLiteral("Äpp") << QStringLiteral("App") << false;
        QTest::newRow("trimmed first")
            << QStringLiteral("\u00a0Straße ") << QStringLiteral("strasse") << true;
    }
    void full_case_folding() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, equal);
        QCOMPARE(normalized(left) == normalized(right), equal);
    }

    // Only trimmed is required to keep a null string null; for normalized, an empty result is
    // enough.
    void null_stays_null() {
        QVERIFY(trimmed(QString()).isNull());
        QVERIFY(normalized(QString()).isEmpty());
    }

    void code_point_order() {
        // U+FF10 (fullwidth zero) comes before U+1F600 by code point, although its
        // UTF-16 unit is larger than the surrogate pair's.
        const QString fullwidth = QStringLiteral("\uff10");
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QVERIFY(code_point_less(fullwidth, emoji));
        QVERIFY(!code_point_less(emoji, fullwidth));
        QVERIFY(emoji < fullwidth); // what QString's own order says

        QStringList ids = {QStringLiteral("bug-1"), QStringLiteral("BUG-9"), QStringLiteral("BUG-10"), emoji,
                           fullwidth};
        // Expected order: "BUG-10" before "BUG-9" because '1' precedes '9' at the first differing
        // position, and both before "bug-1" because 'B' (0x42) precedes 'b' (0x62).
        std::sort(ids.begin(), ids.end(), CodePointLess());
        QCOMPARE(ids, QStringList({QStringLiteral("BUG-10"), QStringLiteral("BUG-9"), QStringLiteral("bug-1"),
                                   fullwidth, emoji}));
        // Equal strings compare as 0, and a proper prefix sorts before the longer string.
        QCOMPARE(code_point_compare(QStringLiteral("ab"), QStringLiteral("ab")), 0);
        QVERIFY(code_point_less(QStringLiteral("ab"), QStringLiteral("abc")));
    }
};

QTEST_GUILESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
