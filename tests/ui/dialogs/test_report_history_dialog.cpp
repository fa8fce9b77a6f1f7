/*
 * Tests ReportHistoryDialog by building it from a report ID and a list of HistoryEntry values,
 * then reading back its list widget, found by the object name "history_view", and its
 * "DialogTitle" label. The helpers turn the list into plain strings: heading rows get a "# "
 * prefix and entry rows keep their text, so one comparison checks both grouping and wording.
 * Data-driven rows cover grouping by runs of dates, time extraction, title casing and value
 * trimming. The other cases check item flags, fonts and tooltips, the plain-text ID in title and
 * heading, and middle-eliding of an over-long ID in a shown window.
 */
#include "support/window_test_support.h"
#include "ui/dialogs/report_history_dialog.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTextDocument>
#include <QtTest>

namespace {

// Old and new values default to null strings, which the expected texts treat like empty ones, so
// callers give only what a row needs.
HistoryEntry entry(const QString &changed_at, const QString &action, const QString &field,
                   const QString &old_value = QString(), const QString &new_value = QString()) {
    HistoryEntry e;
    e.changed_at = changed_at;
    e.action = action;
    e.field = field;
    e.old_value = old_value;
    e.new_value = new_value;
    return e;
}

// The list as text: a date heading as "# " and its date, an entry as its text.
QStringList shown(const QListWidget &view) {
    QStringList items;
    for (int row = 0; row < view.count(); ++row) {
        const QListWidgetItem *item = view.item(row);
        // Headings are recognised by flags equal to exactly ItemIsEnabled; entry rows also carry
        // ItemIsSelectable, so they fail this equality and get no prefix.
        const bool heading = item->flags() == Qt::ItemIsEnabled;
        items << (heading ? QStringLiteral("# ") : QString()) + item->text();
    }
    return items;
}

// A tooltip as the user reads it: text that Qt takes for markup is rendered as such.
QString shown_tooltip(const QString &tooltip) {
    // Qt's own guess decides: "<b>x …" is rendered through QTextDocument and read back as plain
    // text, so the comparison below is against what a reader sees, not against the raw string.
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument rendered;
    rendered.setHtml(tooltip);
    return rendered.toPlainText();
}

// findChild returns null if the name is missing; callers dereference the result without a check.
QListWidget *history_view(const QDialog &dialog) {
    return dialog.findChild<QListWidget *>(QStringLiteral("history_view"));
}

} // namespace

class TestReportHistoryDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void groups_and_words_entries_data() {
        QTest::addColumn<QList<HistoryEntry>>("entries");
        QTest::addColumn<QStringList>("expected");

        // No entries give no rows at all, not even an "Unknown date" heading.
        QTest::newRow("no entries") << QList<HistoryEntry>{} << QStringList{};
        // "2025-03-14T14:30:02+01:00" is expected to give the heading "2025-03-14" and the prefix
        // "14:30" followed by two spaces. The empty old value of the second entry drops its
        // "Previous:" line.
        QTest::newRow("worked examples")
            << QList<HistoryEntry>{entry("2025-03-14T14:30:02+01:00", "edited", "status", "Open", "Resolved"),
                                   entry("2025-03-14T09:05:33+01:00", "created", "record", "",
                                         "Created manually")}
            << QStringList{"# 2025-03-14", "14:30  Edited \u2014 Status\nPrevious: Open\nNew: Resolved",
                           "09:05  Created \u2014 Record\nNew: Created manually"};
        // Entries keep their given order, and a new heading appears only where the date differs
        // from the entry above.
        QTest::newRow("one day then the day before")
            << QList<HistoryEntry>{entry("2025-03-14T18:00:00+01:00", "edited", "solution", "", "x"),
                                   entry("2025-03-14T12:00:00+01:00", "edited", "solution", "", "y"),
                                   entry("2025-03-14T08:00:00+01:00", "edited", "solution", "", "z"),
                                   entry("2025-03-13T08:00:00+01:00", "created", "record", "", "w")}
            << QStringList{"# 2025-03-14",
                           "18:00  Edited \u2014 Solution\nNew: x",
                           "12:00  Edited \u2014 Solution\nNew: y",
                           "08:00  Edited \u2014 Solution\nNew: z",
                           "# 2025-03-13",
                           "08:00  Created \u2014 Record\nNew: w"};
        // Dates 14, 12, 14 give three headings, so runs are neither merged nor sorted by date.
        QTest::newRow("runs, not distinct dates")
            << QList<HistoryEntry>{entry("2025-03-14T10:00:00+01:00", "edited", ""),
                                   entry("2025-03-12T10:00:00+01:00", "edited", ""),
                                   entry("2025-03-14T09:00:00+01:00", "edited", "")}
            << QStringList{"# 2025-03-14",  "10:00  Edited", "# 2025-03-12",
                           "10:00  Edited", "# 2025-03-14",  "09:00  Edited"};
        // With no stamp, action or field the heading reads "Unknown date" and the entry is just
        // "Change", with no time prefix or dash.
        QTest::newRow("all empty") << QList<HistoryEntry>{entry(QString(), QString(), QString())}
                                   << QStringList{"# Unknown date", "Change"};
        // A bare date gives no time prefix, while a space-separated time and a T-separated one
        // with seconds both give "09:05".
        QTest::newRow("stamp lengths")
            << QList<HistoryEntry>{entry("2025-03-14", "edited", "status"),
                                   entry("2025-03-14 09:05", "edited", "status"),
                                   entry("2025-03-14T09:05:33", "edited", "status")}
            << QStringList{"# 2025-03-14", "Edited \u2014 Status", "09:05  Edited \u2014 Status",
                           "09:05  Edited \u2014 Status"};
        // Values of only spaces and tabs count as absent, so the entry keeps just its first line.
        QTest::newRow("blank values give one line")
            << QList<HistoryEntry>{entry("2025-03-14T09:05:33+01:00", "edited", "solution", "   ", " \t ")}
            << QStringList{"# 2025-03-14", "09:05  Edited \u2014 Solution"};
        // "\nthird\n\nfourth\n" becomes "third\n\nfourth": outer whitespace goes, inner line
        // breaks and the blank line stay.
        QTest::newRow("values trimmed, line breaks kept")
            << QList<HistoryEntry>{entry("2025-03-14T09:05:33+01:00", "edited report", "description",
                                         "  first\nsecond  ", "\nthird\n\nfourth\n")}
            << QStringList{
                   "# 2025-03-14",
                   "09:05  Edited Report \u2014 Description\nPrevious: first\nsecond\nNew: third\n\nfourth"};
        // "CSV" becomes "Csv" and "ticket_id" becomes "Ticket Id", so the underscore turns into a
        // space. Markup in a value is kept as literal text.
        QTest::newRow("store actions and fields titled")
            << QList<HistoryEntry>{entry("2025-03-14T09:05:33+01:00", "CSV update", "ticket_id", "a", "b"),
                                   entry("2025-03-14T09:05:33+01:00",
                                         "created with new ID after import conflict", "id", "BUG-1", "BUG-2"),
                                   entry("2025-03-14T09:05:33+01:00", "removed", "attachment",
                                         "<b>shot</b>.png", "")}
            << QStringList{
                   "# 2025-03-14", "09:05  Csv Update \u2014 Ticket Id\nPrevious: a\nNew: b",
                   "09:05  Created With New Id After Import Conflict \u2014 Id\nPrevious: BUG-1\nNew: BUG-2",
                   "09:05  Removed \u2014 Attachment\nPrevious: <b>shot</b>.png"};
    }

    void groups_and_words_entries() {
        QFETCH(QList<HistoryEntry>, entries);
        QFETCH(QStringList, expected);
        ReportHistoryDialog dialog(QStringLiteral("BUG-1"), entries);
        QCOMPARE(shown(*history_view(dialog)), expected);
    }

    void items_are_headings_or_entries_with_their_text_as_tooltip() {
        // The stampless middle entry forms its own "Unknown date" run between the two dated
        // entries. That gives six rows: headings at rows 0, 2 and 4, entries at rows 1, 3 and 5.
        ReportHistoryDialog dialog(
            QStringLiteral("BUG-1"),
            {entry("2025-03-14T09:05:33+01:00", "attached", "attachment", "", "<b>shot</b>.png"),
             entry("", "<b>x", "<i>field</i>", "<p>a", "b</p> &amp;"),
             entry("2025-03-13T09:00:00+01:00", "edited", "status", "Open", "Closed")});
        const QListWidget *view = history_view(dialog);
        QCOMPARE(view->count(), 6);
        QVERIFY(view->item(0)->flags() == Qt::ItemIsEnabled);
        QVERIFY(view->item(0)->font().bold());
        QVERIFY(view->item(0)->toolTip().isEmpty());
        // Markup-like text is title-cased like any other, "<b>x" to "<B>X", and kept in the item
        // text character for character.
        QCOMPARE(view->item(3)->text(),
                 QStringLiteral("<B>X \u2014 <I>Field</I>\nPrevious: <p>a\nNew: b</p> &amp;"));
        for (int row : {1, 3, 5}) {
            const QListWidgetItem *item = view->item(row);
            QVERIFY(item->flags() & Qt::ItemIsSelectable);
            QVERIFY(!item->font().bold());
            // For row 3 the raw text looks like markup to Qt, so this checks that its tooltip,
            // once rendered, still reads as the literal characters of the item.
            QCOMPARE(shown_tooltip(item->toolTip()), item->text());
        }
        // Row 5 has nothing Qt takes for markup, so its tooltip must be the item text itself, byte
        // for byte.
        QCOMPARE(view->item(5)->toolTip(), view->item(5)->text());
    }

    void window_shows_the_id_as_plain_text_and_takes_no_selection() {
        // An ID that looks like markup, with no entries.
        ReportHistoryDialog dialog(QStringLiteral("<b>X</b>"), {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Report History \u2014 <b>X</b>"));
        auto *heading = dialog.findChild<QLabel *>(QStringLiteral("DialogTitle"));
        // The heading is "REPORT HISTORY", two spaces, then the ID unchanged; PlainText keeps
        // "<b>" from turning into bold.
        QCOMPARE(heading->text(), QStringLiteral("REPORT HISTORY  <b>X</b>"));
        QCOMPARE(heading->textFormat(), Qt::PlainText);
        const QListWidget *view = history_view(dialog);
        QCOMPARE(view->count(), 0);
        // No selection, no focus, no eliding, and wrapping on, so entries of several lines show
        // whole and are only read.
        QCOMPARE(view->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(view->focusPolicy(), Qt::NoFocus);
        QCOMPARE(view->textElideMode(), Qt::ElideNone);
        QVERIFY(view->wordWrap());
    }

    void title_case_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("titled");
        QTest::newRow("created") << "created"
                                 << "Created";
        QTest::newRow("two words") << "edited report"
                                   << "Edited Report";
        QTest::newRow("capitals") << "CSV update"
                                  << "Csv Update";
        QTest::newRow("id") << "id"
                            << "Id";
        // Any non-letter starts a new word: the hyphen, the digit in "v2beta" giving "V2Beta", and
        // the apostrophe in "it's" giving "It'S".
        QTest::newRow("hyphen") << "re-opened"
                                << "Re-Opened";
        QTest::newRow("digit and apostrophe") << "v2beta it's"
                                              << "V2Beta It'S";
        // Case mapping covers letters beyond ASCII in both directions.
        QTest::newRow("non-latin") << "ÉTÉ çà"
                                   << "Été Çà";
        QTest::newRow("empty") << ""
                               << "";
    }

    void title_case() {
        QFETCH(QString, stored);
        QFETCH(QString, titled);
        QCOMPARE(ReportHistoryDialog::title_case(stored), titled);
    }
    // An ID too long for the heading is cut in its middle with an ellipsis, so that two IDs
    // that differ only in their number still look different there, and shows whole in the
    // heading's tooltip.
    void long_id_keeps_its_end_in_the_heading() {
        // Eight repeats make the ID far wider than the dialog, and the two IDs differ only in
        // their final digit.
        const QString stem = QStringLiteral("BUG-LOCALIZATION-AND-TRANSLATION-").repeated(8);
        QList<QImage> headings;
        for (const QString &number : {QStringLiteral("000001"), QStringLiteral("000002")}) {
            const QString id = stem + number;
            ReportHistoryDialog dialog(id, {});
            // Only a shown, exposed window gives the label its real width for the size-hint
            // comparison.
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto *heading = dialog.findChild<QLabel *>(QStringLiteral("DialogTitle"));
            // A label narrower than its size hint proves the text had to be cut.
            QVERIFY(heading->width() < heading->sizeHint().width());
            QCOMPARE(test_support::tooltip_at(heading, heading->rect().center()),
                     QStringLiteral("REPORT HISTORY  ") + id);
            headings.append(heading->grab().toImage());
        }
        // Different pixels show that the differing ends survived the cut.
        QVERIFY(headings[0] != headings[1]);
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn, calling a _data slot
// first so its test runs once per row.
QTEST_MAIN(TestReportHistoryDialog)
#include "test_report_history_dialog.moc"
