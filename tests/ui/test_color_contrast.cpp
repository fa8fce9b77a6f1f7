/*
 * Tests the colour contrast helpers. _contrast gives the ratio between two colour strings, and
 * MIN_TEXT_CONTRAST is the bar that ratio must reach for text to be readable. _luminance gives the
 * value each ratio rests on. standing_out picks a colour along a blend that reaches a minimum
 * ratio against one background, or against several at once. Each *_data slot feeds rows by column
 * name to the test slot of the same name through QFETCH.
 */
#include "ui/theme/color_contrast.h"

#include <QtTest>

class TestColorContrast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows pin the ratios of the default light and dark palettes and the cases around the
    // readability bar. The "just" rows, at 4.504 and 4.445, fall on either side of
    // MIN_TEXT_CONTRAST.
    void contrast_data() {
        QTest::addColumn<QString>("foreground");
        QTest::addColumn<QString>("background");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("readable");
        // The default palettes: text on window background, panels and fields; header
        // text on header background.
        QTest::newRow("light text on background") << "#1d2733"
                                                  << "#f4f6f8" << 13.94 << true;
        QTest::newRow("light text on panel") << "#1d2733"
                                             << "#ffffff" << 15.11 << true;
        QTest::newRow("light header") << "#15202b"
                                      << "#dce4ec" << 12.84 << true;
        QTest::newRow("dark text on background") << "#e7edf5"
                                                 << "#1b2027" << 13.90 << true;
        QTest::newRow("dark text on panel") << "#e7edf5"
                                            << "#242b34" << 12.13 << true;
        QTest::newRow("dark text on field") << "#e7edf5"
                                            << "#161b21" << 14.70 << true;
        QTest::newRow("dark header") << "#f3f6fa"
                                     << "#11161c" << 16.77 << true;
        QTest::newRow("just readable") << "#76767e"
                                       << "#ffffff" << 4.504 << true;
        QTest::newRow("just unreadable") << "#77777e"
                                         << "#ffffff" << 4.445 << false;
        // Unrounded: a ratio that shows as 4.50 to two places still fails.
        QTest::newRow("below by a hair") << "#677b75"
                                         << "#ffffff" << 4.4999 << false;
        // Identical colours give the lowest possible ratio, 1.0, so they are never readable.
        QTest::newRow("equal colours") << "#4d769b"
                                       << "#4d769b" << 1.0 << false;
        QTest::newRow("black on white") << "#000000"
                                        << "#ffffff" << 21.0 << true;
        // Colour names parse like their hex forms, so black on white gives the same 21.0 as the
        // row above.
        QTest::newRow("colour names") << "black"
                                      << "white" << 21.0 << true;
        // Text that is no colour counts as black.
        QTest::newRow("no colour") << "nonsense"
                                   << "#ffffff" << 21.0 << true;
    }

    void contrast() {
        QFETCH(QString, foreground);
        QFETCH(QString, background);
        QFETCH(double, ratio);
        QFETCH(bool, readable);
        const double measured = color_contrast::_contrast(foreground, background);
        // A tolerance of 0.005 lets the table give ratios to two or three places; a failure prints
        // the measured ratio to six.
        QVERIFY2(qAbs(measured - ratio) < 0.005, qPrintable(QString::number(measured, 'f', 6)));
        // The ratio must be exactly the same with foreground and background swapped.
        QCOMPARE(color_contrast::_contrast(background, foreground), measured);
        // Readability is judged on the unrounded ratio, which is why 4.4999 fails.
        QCOMPARE(measured >= color_contrast::MIN_TEXT_CONTRAST, readable);
    }

    void luminance_bounds() {
        // Black has a luminance of exactly 0; white reaches 1 only within floating-point error.
        QCOMPARE(color_contrast::_luminance(QStringLiteral("#000000")), 0.0);
        QVERIFY(qAbs(color_contrast::_luminance(QStringLiteral("#ffffff")) - 1.0) < 1e-9);
        // The low end is linear: 10/255 is below the 0.04045 threshold.
        QVERIFY(qAbs(color_contrast::_luminance(QStringLiteral("#0a0a0a")) - (10.0 / 255.0) / 12.92) < 1e-7);
    }

    // Each row gives a background, a colour to blend toward, and the ratio the chosen colour must
    // reach.
    void standing_out_data() {
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("toward");
        QTest::addColumn<double>("minimum");
        QTest::newRow("light track") << "#f4f6f8"
                                     << "#1d2733" << 3.0;
        QTest::newRow("dark track") << "#1b2027"
                                    << "#e7edf5" << 3.0;
        QTest::newRow("channels apart") << "#ff0000"
                                        << "#00ff00" << 3.0;
        // Out of reach along the blend: black or white, whichever stands out more.
        QTest::newRow("toward too faint") << "#777777"
                                          << "#787878" << 3.0;
        // As in the contrast rows, text that is no colour counts as black, so the result must
        // reach 3.0 against black.
        QTest::newRow("no colour") << "nonsense"
                                   << "#ffffff" << 3.0;
    }

    void standing_out() {
        QFETCH(QString, background);
        QFETCH(QString, toward);
        QFETCH(double, minimum);
        const QString color = color_contrast::standing_out(background, toward, minimum);
        // The result must be a valid colour name already in QColor's own #rrggbb form, since
        // name() must return it unchanged.
        QVERIFY(QColor::isValidColorName(color));
        QCOMPARE(color, QColor(color).name());
        QVERIFY2(color_contrast::_contrast(color, background) >= minimum, qPrintable(color));
    }

    void standing_out_of_several_data() {
        QTest::addColumn<QStringList>("backgrounds");
        QTest::addColumn<QStringList>("towards");
        QTest::addColumn<QString>("expected"); // empty: any colour that stands out
        QTest::newRow("light surfaces")
            << QStringList{"#f4f6f8", "#ffffff", "#ffffff"} << QStringList{"#4d769b", "#1d2733"} << QString();
        // The selection's blue is too faint on the dark panel: the text's tone is next.
        QTest::newRow("dark surfaces")
            << QStringList{"#1b2027", "#242b34", "#161b21"} << QStringList{"#3e6688", "#e7edf5"} << QString();
        // Light and dark surfaces at once: only a grey between them stands out from both.
        QTest::newRow("apart") << QStringList{"#ffffff", "#000000"} << QStringList{"#808080"} << QString();
        // With no colour to blend toward, the row expects exactly #000000 rather than any colour
        // that stands out.
        QTest::newRow("nothing to blend") << QStringList{"#777777"} << QStringList{} << "#000000";
    }

    void standing_out_of_several() {
        QFETCH(QStringList, backgrounds);
        QFETCH(QStringList, towards);
        QFETCH(QString, expected);
        const QString color = color_contrast::standing_out(backgrounds, towards, 3.0);
        QCOMPARE(color, QColor(color).name());
        if (!expected.isEmpty()) {
            QCOMPARE(color, expected);
            return;
        }
        for (const QString &background : backgrounds)
            QVERIFY2(color_contrast::_contrast(color, background) >= 3.0,
                     qPrintable(color + " on " + background));
        // least_contrast of the result over every background must reach 3.0 as well, agreeing with
        // the checks for each background.
        QCOMPARE(color_contrast::least_contrast(color, backgrounds) >= 3.0, true);
    }

    void standing_out_is_the_gentlest_blend() {
        // Near the track rather than the text itself: one step less would not do.
        const QString color =
            color_contrast::standing_out(QStringLiteral("#f4f6f8"), QStringLiteral("#1d2733"), 3.0);
        // The result must not be the far end of the blend, and its ratio stays below 3.5. So
        // standing_out stops near the minimum rather than jumping to the text colour.
        QVERIFY(color != QStringLiteral("#1d2733"));
        QVERIFY(color_contrast::_contrast(color, QStringLiteral("#f4f6f8")) < 3.5);
    }
};

QTEST_MAIN(TestColorContrast)
#include "test_color_contrast.moc"
