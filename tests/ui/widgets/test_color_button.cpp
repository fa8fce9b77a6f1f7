/*
 * Checks that ColorButton turns colour text into a lower-case #rrggbb value, shows that value
 * upper case as its label, and styles itself with it as the background and a black or white text
 * colour chosen by lightness. Text that is not a colour leaves a new button blank and an existing
 * one as it was. A click opens the colour dialog at the current colour, and only an accepted
 * choice becomes the new colour. The dialog is answered by a callback queued with dialog_support
 * before the click.
 */
#include "ui/support/dialog_support.h"
#include "ui/widgets/color_button.h"

#include <QApplication>
#include <QColorDialog>
#include <QStandardPaths>
#include <QtTest>

class TestColorButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The colour dialog keeps custom colours in the user's Qt settings.
        QStandardPaths::setTestModeEnabled(true);
        // Uses Qt's own colour dialog rather than the platform's, so the queued answer gets a
        // QColorDialog it can read and set.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    // Each row gives the text passed in, the colour the button should keep, and the text colour
    // its sheet should use.
    void shows_the_colour_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("text_color");
        QTest::newRow("light") << "#f4f6f8"
                               << "#f4f6f8"
                               << "#000000";
        QTest::newRow("name") << "red"
                              << "#ff0000"
                              << "#ffffff";
        QTest::newRow("upper case") << "#ABCDEF"
                                    << "#abcdef"
                                    << "#000000";
        // Each of the three digits is doubled, so #abc becomes #aabbcc.
        QTest::newRow("three digits") << "#abc"
                                      << "#aabbcc"
                                      << "#000000";
        // Eight digits are read as alpha, then red, green and blue; the alpha 80 is dropped,
        // leaving #ff0000.
        QTest::newRow("alpha dropped") << "#80ff0000"
                                       << "#ff0000"
                                       << "#ffffff";
        // Lightness 0.6196 and 0.6235 either side of the 0.62 threshold.
        QTest::newRow("grey below") << "#9e9e9e"
                                    << "#9e9e9e"
                                    << "#ffffff";
        QTest::newRow("grey above") << "#9f9f9f"
                                    << "#9f9f9f"
                                    << "#000000";
    }

    void shows_the_colour() {
        QFETCH(QString, given);
        QFETCH(QString, color);
        QFETCH(QString, text_color);
        ColorButton button(given);
        // The style sheet's rule selects the button by this object name.
        QCOMPARE(button.objectName(), QStringLiteral("ColorSwatchButton"));
        QCOMPARE(button.color(), color);
        QCOMPARE(button.text(), color.toUpper());
        QCOMPARE(button.styleSheet(),
                 QStringLiteral("QPushButton#ColorSwatchButton {background-color: %1; color: %2; "
                                "border: 1px solid #78838f; padding: 5px 12px;}")
                     .arg(color, text_color));
    }

    void text_that_is_no_colour_changes_nothing() {
        ColorButton blank(QStringLiteral("nonsense"));
        QCOMPARE(blank.color(), QString());
        QCOMPARE(blank.text(), QString());
        QCOMPARE(blank.styleSheet(), QString());

        ColorButton button(QStringLiteral("#123456"));
        const QString sheet = button.styleSheet();
        // Text that would read as more style rules is refused like any other text that is not a
        // colour.
        button.set_color(QStringLiteral("nonsense; background: url(x)"));
        button.set_color(QString());
        QCOMPARE(button.color(), QStringLiteral("#123456"));
        QCOMPARE(button.text(), QStringLiteral("#123456").toUpper());
        QCOMPARE(button.styleSheet(), sheet);
    }

    void picks_a_colour_in_the_dialog_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("expected");
        QTest::newRow("OK") << true << "#abcdef";
        QTest::newRow("Cancel") << false << "#f4f6f8";
    }

    void picks_a_colour_in_the_dialog() {
        QFETCH(bool, accept);
        QFETCH(QString, expected);
        ColorButton button(QStringLiteral("#f4f6f8"));
        button.show();
        QString title;
        QColor initial;
        // The answer runs while the click's dialog is open, so title and initial are filled in by
        // the time click returns.
        dialog_support::queue_dialog_answer([&](QDialog &shown) {
            auto *dialog = qobject_cast<QColorDialog *>(&shown);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            initial = dialog->currentColor();
            // A new colour is set in both rows, so the Cancel row shows that a changed but
            // rejected choice is not kept.
            dialog->setCurrentColor(QColor(QStringLiteral("#abcdef")));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        button.click();
        // No answer left means the click did show a dialog and that dialog took the queued answer.
        QCOMPARE(dialog_support::pending_dialog_answers(), 0);
        QCOMPARE(title, QStringLiteral("Choose Color"));
        QCOMPARE(initial, QColor(QStringLiteral("#f4f6f8")));
        QCOMPARE(button.color(), expected);
        QCOMPARE(button.text(), expected.toUpper());
    }
};

QTEST_MAIN(TestColorButton)
#include "test_color_button.moc"
