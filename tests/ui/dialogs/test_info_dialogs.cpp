/*
 * Tests the welcome, help and about dialogs: titles and labels built from APP_NAME and the other
 * app-info constants, the guide documents in their text browsers, and the result code each way of
 * closing gives. Data-driven tests pass std::function answers through QTest columns; each answer
 * is queued with dialog_support before run_dialog shows the dialog and acts on it. cleanup()
 * clears queued answers after each test so an answer left unused cannot drive the next dialog
 * shown.
 */
#include "core/app_info.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/help_dialog.h"
#include "ui/dialogs/welcome_dialog.h"
#include "ui/support/dialog_support.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include <functional>

// Lets QTest data columns hold std::function answers.
Q_DECLARE_METATYPE(std::function<void(QDialog &)>)

namespace {

// Returns "<missing>" instead of failing on null, so an absent label shows up as a readable
// QCOMPARE mismatch.
QString label_text(const QDialog &dialog, const QString &name) {
    auto *label = dialog.findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

// The second-level headings of a browser's document, in order.
QStringList section_headings(const QTextBrowser &browser) {
    QStringList headings;
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 2)
            headings << block.text();
    }
    return headings;
}

// The bold first line of every step block of the welcome guide.
QStringList step_headings(const QTextBrowser &browser) {
    QStringList headings;
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // A step block keeps its lines in one block split by line separators; only the text before
        // the first separator counts, and only when it starts with a digit, e.g. "1. Your database
        // is ready automatically".
        const QString first = text.section(QChar::LineSeparator, 0, 0);
        if (!first.isEmpty() && first.at(0).isDigit())
            headings << first;
    }
    return headings;
}

} // namespace

class TestInfoDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and data row, so no queued answer outlives its test.
    void cleanup() { dialog_support::clear_dialog_answers(); }

    void welcome_shows_the_guide() {
        WelcomeDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Welcome to ") + APP_NAME);
        QCOMPARE(label_text(dialog, "heading"), QStringLiteral("WELCOME TO ") + APP_NAME.toUpper());
        QVERIFY(label_text(dialog, "intro").contains(APP_NAME + QStringLiteral(" works with any program")));
        auto *start = dialog.findChild<QPushButton *>("start_button");
        QCOMPARE(start->text(), QStringLiteral("Start Using ") + APP_NAME);
        // Being the default button is what makes Return accept in welcome_result.
        QVERIFY(start->isDefault());
        QCOMPARE(dialog.findChild<QPushButton *>("manage_versions_button")->text(),
                 QStringLiteral("Manage Versions Now\u2026"));
        const auto *steps = dialog.findChild<QTextBrowser *>("steps_browser");
        // Links in the guide must not be opened externally.
        QVERIFY(!steps->openExternalLinks());
        QCOMPARE(step_headings(*steps),
                 (QStringList{"1. Your database is ready automatically", "2. Add your programs and versions",
                              "3. Add your bug reports", "4. Assign the correct version",
                              "5. Review and resolve"}));
    }

    // Each row scripts one way of ending the welcome dialog and the exec result it must give; the
    // manage button returns the custom code WelcomeDialog::MANAGE_VERSIONS rather than Accepted or
    // Rejected.
    void welcome_result_data() {
        QTest::addColumn<std::function<void(QDialog &)>>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("start button") << std::function<void(QDialog &)>([](QDialog &shown) {
            shown.findChild<QPushButton *>("start_button")->click();
        }) << int(QDialog::Accepted);
        QTest::newRow("manage versions") << std::function<void(QDialog &)>([](QDialog &shown) {
            shown.findChild<QPushButton *>("manage_versions_button")->click();
        }) << int(WelcomeDialog::MANAGE_VERSIONS);
        // Return triggers the default start button, hence Accepted.
        QTest::newRow("return key") << std::function<void(QDialog &)>([](QDialog &shown) {
            QTest::keyClick(&shown, Qt::Key_Return);
        }) << int(QDialog::Accepted);
        QTest::newRow("escape key") << std::function<void(QDialog &)>([](QDialog &shown) {
            QTest::keyClick(&shown, Qt::Key_Escape);
        }) << int(QDialog::Rejected);
        QTest::newRow("closed") << std::function<void(QDialog &)>([](QDialog &shown) { shown.close(); })
                                << int(QDialog::Rejected);
    }

    void welcome_result() {
        QFETCH(std::function<void(QDialog &)>, answer);
        QFETCH(int, result);
        WelcomeDialog dialog;
        dialog_support::queue_dialog_answer(answer);
        QCOMPARE(dialog_support::run_dialog(dialog), result);
    }

    void help_shows_the_user_guide() {
        HelpDialog dialog;
        QCOMPARE(dialog.windowTitle(), APP_NAME + QStringLiteral(" Help"));
        QCOMPARE(label_text(dialog, "heading"), APP_NAME.toUpper() + QStringLiteral(" USER GUIDE"));
        const auto *guide = dialog.findChild<QTextBrowser *>("guide_browser");
        // Only level-2 headings are collected, and in document order, so reordering the guide's
        // sections fails this comparison.
        QCOMPARE(section_headings(*guide),
                 (QStringList{"Before importing", "Required CSV format", "Importing",
                              "Creating a report manually", "Editing records", "Files",
                              "Dashboard statistics", "Searching and exporting", "Readability and colors",
                              "Full-screen mode", "Automatic backups", "Where data is stored"}));
        const QString text = guide->toPlainText();
        QVERIFY(text.contains("ID;Date;Time;Type;Priority;Where;Description;Status;Solution;Version"));
        // The guide names the storage folder as %LOCALAPPDATA% followed by a backslash and the app
        // name.
        QVERIFY(text.contains(QStringLiteral("%LOCALAPPDATA%\\") + APP_NAME));
        QVERIFY(text.contains("Appearance & Readability"));
    }

    void about_shows_the_product() {
        AboutDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About ") + APP_NAME);
        QVERIFY(dialog.isModal());
        QCOMPARE(label_text(dialog, "name_label"), APP_NAME);
        QCOMPARE(label_text(dialog, "version_label"), QStringLiteral("Version ") + APP_VERSION);
        const QString author = label_text(dialog, "author_label");
        // The author label is rich text: a line break tag follows the author's name.
        QVERIFY(author.startsWith(QStringLiteral("Created by ") + APP_AUTHOR + QStringLiteral("<br>")));
        auto *licence = dialog.findChild<QLabel *>("licence_label");
        QVERIFY(licence->openExternalLinks());
        QVERIFY(licence->text().contains(QStringLiteral("href=\"") + APP_WEBSITE + QStringLiteral("\"")));
        // No resources folder lies beside the test program: the logo place stays empty.
        QVERIFY(dialog.findChild<QLabel *>("logo_label")->pixmap().isNull());
    }

    // Every pairing of dialog and closing way, four rows in all.
    void help_and_about_close_with_zero_data() {
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("escape");
        QTest::newRow("help, close button") << true << false;
        QTest::newRow("help, escape") << true << true;
        QTest::newRow("about, close button") << false << false;
        QTest::newRow("about, escape") << false << true;
    }

    void help_and_about_close_with_zero() {
        QFETCH(bool, help);
        QFETCH(bool, escape);
        HelpDialog help_dialog;
        AboutDialog about_dialog;
        // The cast gives both branches of the conditional a common type, since HelpDialog and
        // AboutDialog are different types.
        QDialog &dialog = help ? static_cast<QDialog &>(help_dialog) : about_dialog;
        dialog_support::queue_dialog_answer([escape](QDialog &shown) {
            // Setting Accepted first means a final Rejected result must come from the closing
            // action itself.
            shown.setResult(QDialog::Accepted);
            if (escape)
                QTest::keyClick(&shown, Qt::Key_Escape);
            else
                shown.findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Close)->click();
            // The dialog must already be hidden when the close button or Escape returns.
            QVERIFY(!shown.isVisible());
        });
        QCOMPARE(dialog_support::run_dialog(dialog), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestInfoDialogs)
#include "test_info_dialogs.moc"
