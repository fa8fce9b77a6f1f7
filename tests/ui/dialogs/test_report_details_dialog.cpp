/*
 * Tests ReportDetailsDialog, a view built from one BugReport that shows each field in a read-only
 * QLineEdit or QTextEdit found by object name. The checks cover each field's value, the title and
 * heading built from the ID, the created text joined from date and time, and markup shown as
 * literal text. They also cover the Close button rejecting, and a long ID elided in the heading
 * with the whole text in its tooltip.
 */
#include "support/window_test_support.h"
#include "ui/dialogs/report_details_dialog.h"

#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

namespace {

// Every field gets a distinct value, so a field wired to the wrong widget fails its comparison.
BugReport sample_report() {
    BugReport report;
    report.id = QStringLiteral("BUG-UI-000001");
    report.ticket_id = QStringLiteral("T1234A-56789B");
    report.date = QStringLiteral("2025-03-14");
    report.time = QStringLiteral("09:05");
    report.type = QStringLiteral("UI");
    report.system = QStringLiteral("Windows 11");
    report.priority = QStringLiteral("High");
    report.status = QStringLiteral("Open");
    report.version = QStringLiteral("Game - 1.0.0");
    report.location = QStringLiteral("Main menu");
    report.description = QStringLiteral("Line one\nLine two");
    report.solution = QStringLiteral("Restart");
    return report;
}

// Returns "<missing>" when no line edit has that name, so the comparison fails with a readable
// value instead of a null dereference. text() does the same for text boxes.
QString line(const QDialog &dialog, const char *name) {
    auto *field = dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
    return field ? field->text() : QStringLiteral("<missing>");
}

QString text(const QDialog &dialog, const char *name) {
    auto *field = dialog.findChild<QTextEdit *>(QString::fromLatin1(name));
    return field ? field->toPlainText() : QStringLiteral("<missing>");
}

} // namespace

class TestReportDetailsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The created field joins date and time with one space. Every line edit and text box in the
    // dialog must be read-only, and a failure names the widget.
    void shows_every_field_as_stored() {
        const BugReport report = sample_report();
        ReportDetailsDialog dialog(report);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bug Report \u2014 BUG-UI-000001"));
        QCOMPARE(dialog.findChild<QLabel *>("DialogTitle")->text(),
                 QStringLiteral("BUG REPORT  BUG-UI-000001"));
        QCOMPARE(line(dialog, "id_field"), report.id);
        QCOMPARE(line(dialog, "ticket_id_field"), report.ticket_id);
        QCOMPARE(line(dialog, "created_field"), QStringLiteral("2025-03-14 09:05"));
        QCOMPARE(line(dialog, "type_field"), report.type);
        QCOMPARE(line(dialog, "system_field"), report.system);
        QCOMPARE(line(dialog, "priority_field"), report.priority);
        QCOMPARE(line(dialog, "status_field"), report.status);
        QCOMPARE(line(dialog, "version_field"), report.version);
        QCOMPARE(text(dialog, "location_field"), report.location);
        QCOMPARE(text(dialog, "description_field"), report.description);
        QCOMPARE(text(dialog, "solution_field"), report.solution);

        for (auto *field : dialog.findChildren<QLineEdit *>())
            QVERIFY2(field->isReadOnly(), qPrintable(field->objectName()));
        for (auto *field : dialog.findChildren<QTextEdit *>())
            QVERIFY2(field->isReadOnly(), qPrintable(field->objectName()));
    }

    // Tags and the entity in ID, description and location must appear as typed. The heading is
    // checked to use plain-text format, so "&lt;" stays four characters and is not turned into
    // "<".
    void markup_shows_literally() {
        BugReport report = sample_report();
        report.id = QStringLiteral("<b>X</b>&lt;");
        report.description = QStringLiteral("<i>tag</i>\n<br>second &amp; line");
        report.location = QStringLiteral("<h1>Where</h1>");
        ReportDetailsDialog dialog(report);
        dialog.show();
        auto *heading = dialog.findChild<QLabel *>("DialogTitle");
        QCOMPARE(heading->textFormat(), Qt::PlainText);
        QCOMPARE(heading->text(), QStringLiteral("BUG REPORT  <b>X</b>&lt;"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bug Report \u2014 <b>X</b>&lt;"));
        QCOMPARE(line(dialog, "id_field"), report.id);
        QCOMPARE(text(dialog, "description_field"), report.description);
        QCOMPARE(text(dialog, "location_field"), report.location);
    }

    // The rows show the space appears only when both date and time are present. Empty strings and
    // null strings both give an empty field.
    void created_text_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << "2025-03-14"
                              << "09:05"
                              << "2025-03-14 09:05";
        QTest::newRow("date only") << "2025-03-14"
                                   << ""
                                   << "2025-03-14";
        QTest::newRow("time only") << ""
                                   << "09:05"
                                   << "09:05";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
        QTest::newRow("no values") << QString() << QString() << "";
    }

    void created_text() {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, expected);
        BugReport report = sample_report();
        report.date = date;
        report.time = time;
        ReportDetailsDialog dialog(report);
        QCOMPARE(line(dialog, "created_field"), expected);
    }

    // A report with only an ID shows empty fields. The result is set to Accepted first, so
    // Rejected after the click proves the Close button itself rejects and hides the dialog.
    void missing_values_show_empty_and_close_rejects() {
        BugReport report;
        report.id = QStringLiteral("OLD-1");
        ReportDetailsDialog dialog(report);
        QCOMPARE(line(dialog, "system_field"), QString());
        QCOMPARE(text(dialog, "location_field"), QString());
        dialog.show();
        dialog.setResult(QDialog::Accepted);
        dialog.findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Close)->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    // An ID too long for the heading is cut in its middle with an ellipsis, so that two IDs
    // that differ only in their number still look different there, and shows whole in the
    // heading's tooltip.
    void long_id_keeps_its_end_in_the_heading() {
        // The stem repeated eight times makes the ID far wider than the dialog, and the two IDs
        // differ only in their last digit.
        const QString stem = QStringLiteral("BUG-LOCALIZATION-AND-TRANSLATION-").repeated(8);
        QList<QImage> headings;
        for (const QString &number : {QStringLiteral("000001"), QStringLiteral("000002")}) {
            const QString id = stem + number;
            BugReport report = sample_report();
            report.id = id;
            ReportDetailsDialog dialog(report);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto *heading = dialog.findChild<QLabel *>(QStringLiteral("DialogTitle"));
            // A label narrower than its size hint shows the text was elided, not laid out whole.
            QVERIFY(heading->width() < heading->sizeHint().width());
            QCOMPARE(test_support::tooltip_at(heading, heading->rect().center()),
                     QStringLiteral("BUG REPORT  ") + id);
            headings.append(heading->grab().toImage());
        }
        // Different images of the two headings show that the differing ends of the IDs stay
        // visible after elision.
        QVERIFY(headings[0] != headings[1]);
    }
};

QTEST_MAIN(TestReportDetailsDialog)
#include "test_report_details_dialog.moc"
