#include "core/message_lists.h"
#include "support/window_test_support.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/support/slot_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

// The characters a box adds to its text to break long names or hold short ones together.
const QChar kAddedBreak(0x200B);
const QChar kAddedJoin(0x2060);

QString without_added(QString text) {
    return text.remove(kAddedBreak).remove(kAddedJoin);
}

// Answers, while it lives, whether this program owns the clipboard, in place of the
// platform, which headless owns no copy at all.
class ClipboardOwner {
public:
    explicit ClipboardOwner(bool owned) {
        message_boxes::set_clipboard_owner([owned](QClipboard::Mode) { return owned; });
    }
    ~ClipboardOwner() { message_boxes::set_clipboard_owner({}); }
    ClipboardOwner(const ClipboardOwner &) = delete;
    ClipboardOwner &operator=(const ClipboardOwner &) = delete;
};

// Asks text (with names) in a box and, once the box is the active window as for a person
// who works in it, hands it to look before answering No. Whether it became active.
bool asked_while_active(const QString &text, const QStringList &names,
                        const std::function<void(QMessageBox *)> &look) {
    bool active = false;
    QTimer::singleShot(0, qApp, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        box->activateWindow();
        active = QTest::qWaitForWindowActive(box);
        look(box);
        box->done(QMessageBox::No);
    });
    message_boxes::question(nullptr, QStringLiteral("Remove File"), text, names);
    return active;
}

// A box as it stood on its screen while it waited for an answer.
struct SeenBox {
    QRect room; // the screen's available area
    QRect frame;
    QList<QRect> buttons; // on the screen
    QString text;         // without the characters the box added
    QStringList lines;    // of its text as wrapped, without the characters the box added
    QString cut;          // what of the text its label cannot show
};

// Shows a box (a question when asked, else one that reports a failure) for a window on the
// 1024x768 screen at a text size of points (the largest the settings offer unless told),
// and looks at it before answering No.
SeenBox seen_on_small_screen(bool asked, const QString &text, const QStringList &names = {},
                             int points = 18) {
    SeenBox seen;
    QScreen *screen = test_support::screen_of_size(QSize(1024, 768));
    if (!screen)
        return seen;
    seen.room = screen->availableGeometry();
    QWidget window;
    window.setScreen(screen);
    window.setGeometry(QRect(seen.room.topLeft() + QPoint(100, 100), QSize(600, 400)));
    window.show();
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(points);
    QApplication::setFont(large);
    QTimer::singleShot(0, &window, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.frame = box->frameGeometry();
        for (const QAbstractButton *button : box->buttons())
            seen.buttons << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        seen.text = without_added(box->text());
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        // The label's own document, laid out at the label's width as it is drawn.
        if (const auto *document = label->findChild<QTextDocument *>()) {
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                const QTextLayout *layout = block.layout();
                for (int i = 0; i < layout->lineCount(); ++i)
                    seen.lines << without_added(
                        block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()));
            }
        }
        if (label->minimumSizeHint().width() > label->width())
            seen.cut = QStringLiteral("a word %1 px wide in %2 px")
                           .arg(label->minimumSizeHint().width())
                           .arg(label->width());
        else if (label->heightForWidth(label->width()) > label->height())
            seen.cut = QStringLiteral("%1 px of lines in %2 px")
                           .arg(label->heightForWidth(label->width()))
                           .arg(label->height());
        box->done(QMessageBox::No);
    });
    if (asked)
        message_boxes::question(&window, QStringLiteral("Remove File"), text, names);
    else
        message_boxes::critical(&window, QStringLiteral("Import Failed"), text);
    QApplication::setFont(before);
    return seen;
}

// Where a box lies, for a failure's message.
QByteArray place_of(const SeenBox &seen) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(seen.frame.x())
        .arg(seen.frame.y())
        .arg(seen.frame.width())
        .arg(seen.frame.height())
        .toUtf8();
}

// On its screen with room for a title bar above it, and nothing of its text out of view.
bool fits_its_screen(const SeenBox &seen) {
    return seen.room.contains(seen.frame) && seen.frame.height() <= seen.room.height() - 40 &&
           seen.cut.isEmpty();
}

} // namespace

class TestDialogSupport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        message_boxes::clear_queue();
        dialog_support::clear_dialog_answers();
    }

    // A text box's text is read as Qt's plain text but for the no-break spaces it keeps:
    // paragraphs, line breaks typed with Shift+Enter, tables and lists of pasted rich text
    // are read alike.
    void typed_text_differs_from_plain_text_only_in_no_break_spaces_data() {
        QTest::addColumn<QString>("html"); // rich text to show; null: plain text
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("kept"); // no-break spaces
        QTest::newRow("empty") << QString() << QString() << 0;
        QTest::newRow("no-break spaces") << QString() << QStringLiteral("\u00a0Menu\u00a0> Sound\u00a0") << 3;
        QTest::newRow("line ends") << QString()
                                   << QStringLiteral("one\r\ntwo\rthree\nfour\u2028five\u2029six\t\u00a0")
                                   << 1;
        QTest::newRow("zero-width and other spaces")
            << QString() << QStringLiteral("a\u200Bb\u2060c\u202Fd\u2007e\u3000f") << 0;
        QTest::newRow("a table") << QStringLiteral(
                                        "<p>before&nbsp;it</p><table><tr><td>a&nbsp;1</td><td>b</td></tr>"
                                        "<tr><td>c</td><td>d</td></tr></table><p>after</p>")
                                 << QString() << 2;
        QTest::newRow("a list and a line break")
            << QStringLiteral("<ul><li>one&nbsp;1</li><li>two<br>three</li></ul>") << QString() << 1;
    }

    void typed_text_differs_from_plain_text_only_in_no_break_spaces() {
        QFETCH(QString, html);
        QFETCH(QString, plain);
        QFETCH(int, kept);
        QTextEdit edit;
        if (html.isNull())
            edit.setPlainText(plain);
        else
            edit.setHtml(html);
        const QString typed = dialog_support::typed_text(edit);
        QCOMPARE(QString(typed).replace(QChar::Nbsp, u' '), edit.toPlainText());
        QCOMPARE(int(typed.count(QChar::Nbsp)), kept);
    }

    void guarded_slot_ends_the_command_only() {
        QPushButton button;
        int runs = 0;
        QObject::connect(&button, &QPushButton::clicked, &button, guarded([&] {
            ++runs;
            throw std::runtime_error("database is locked");
        }));
        bool checked_seen = false;
        QObject::connect(&button, &QPushButton::clicked, &button,
                         guarded([&](bool checked) { checked_seen = !checked; }));
        message_boxes::queue_answer(QMessageBox::Ok);
        message_boxes::queue_answer(QMessageBox::Ok);
        button.click();
        button.click();
        QCOMPARE(runs, 2);
        QVERIFY(checked_seen);
        // Each failure is shown; without a wording in its own text.
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 2);
        for (const message_boxes::AnsweredBox &box : boxes) {
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.title, QStringLiteral("Command Failed"));
            QCOMPARE(box.text, QStringLiteral("database is locked"));
        }
    }

    void guarded_error_is_shown_in_the_set_wording_while_its_owner_keeps_it() {
        QObject owner;
        slot_guard::set_wording(&owner, [](const std::exception &error) {
            return QStringLiteral("Could not read C:\\data\\tracker_data.db: ") +
                   QString::fromUtf8(error.what());
        });
        const auto fail = [] {
            throw std::runtime_error("the file is damaged");
        };
        message_boxes::queue_answer(QMessageBox::Ok);
        QVERIFY(!slot_guard::run_guarded(fail));
        slot_guard::drop_wording(&owner);
        message_boxes::queue_answer(QMessageBox::Ok);
        QVERIFY(!slot_guard::run_guarded(fail));
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Could not read C:\\data\\tracker_data.db: the file is damaged"));
        QCOMPARE(boxes[1].text, QStringLiteral("the file is damaged"));
    }

    void queued_answers_are_used_in_order_and_recorded() {
        message_boxes::queue_answer(QMessageBox::Yes);
        message_boxes::queue_answer(QMessageBox::Ok);
        QVERIFY(message_boxes::question(nullptr, "Delete Bug Report", "Permanently delete 'A'?"));
        QCOMPARE(message_boxes::warning(nullptr, "Delete Failed", "<b>x</b>"), QMessageBox::Ok);
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].icon, QMessageBox::Question);
        QCOMPARE(boxes[0].title, QString("Delete Bug Report"));
        QCOMPARE(boxes[1].text, QString("<b>x</b>"));
        QCOMPARE(message_boxes::pending_answers(), 0);
        QVERIFY(message_boxes::take_answered().isEmpty());
    }

    // Every box fits a 1024x768 screen at the largest text size and shows the names in it
    // whole: lists come shortened from where the program builds them, long names and
    // paths wrap, a question is never cut, and a text too long for any box is cut between
    // whole characters, keeping its last line.
    void boxes_fit_a_small_screen_data() {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // the text shown; empty when only its size and ends matter
        const QString remove = QStringLiteral("Remove '%1' from this bug report?");
        const QString list_like =
            QStringLiteral("minutes: anna, ben, cleo, dan, eve, finn, gus, hal, ida, jo, kai, lee.txt");
        QTest::newRow("a question naming a file that looks like a list")
            << true << remove.arg(list_like) << remove.arg(list_like);
        const QString not_opened =
            QStringLiteral("The attached file '%1' could not be opened. There may be no program set up for "
                           "this kind of file.")
                .arg(list_like);
        QTest::newRow("a message naming a file that looks like a list") << false << not_opened << not_opened;

        const QString lead =
            QStringLiteral("Import stopped. These IDs already exist but contain different data: ");
        QStringList ids;
        for (int i = 1; i <= 5000; ++i)
            ids << QStringLiteral("BUG-UI-%1").arg(i, 6, 10, QLatin1Char('0'));
        QTest::newRow("5000 conflicting IDs as the import lists them")
            << false << lead + message_lists::listed(ids) + u'.'
            << lead + ids.mid(0, 10).join(QStringLiteral(", ")) + QStringLiteral(" and 4990 more.");
        const QString ten = lead + ids.mid(0, 10).join(QStringLiteral(", ")) + u'.';
        QTest::newRow("ten IDs listed whole") << false << ten << ten;

        const QString name = QStringLiteral("Q_regression_capture_2026-03-01_main_menu_freeze_after_resume_"
                                            "from_sleep_with_controller_and_overlay_turned_on.final.mp4");
        QCOMPARE(name.size(), 120);
        QTest::newRow("a 120-character name without spaces") << true << remove.arg(name) << remove.arg(name);
        const QString letters = QString(116, u'q') + QStringLiteral(".png");
        QTest::newRow("a 120-character name of letters only")
            << true << remove.arg(letters) << remove.arg(letters);
        // A path of nested folders at least length characters long, ending in name.
        const auto deep_path = [&name](int length) {
            QString path = QStringLiteral("C:\\Users\\Quorvin Tester\\AppData\\Local\\Quorvin\\attachments");
            for (int level = 1; path.size() < length; ++level)
                path += QStringLiteral("\\level_%1_folder").arg(level);
            return path + u'\\' + name;
        };
        const QString not_found = QStringLiteral("The attached file could not be found:\n");
        const QString missing = not_found + deep_path(230);
        QTest::newRow("a deep path") << false << missing << missing;
        // Longer than a fixed count of characters would allow, short enough for the screen.
        const QString still_missing = not_found + deep_path(360);
        QTest::newRow("a longer path that fits the screen") << false << still_missing << still_missing;
        const QString program = QStringLiteral("A program named at length ").repeated(20);
        const QString delete_program = QStringLiteral("Delete '%1' from the list?").arg(program);
        QTest::newRow("a question is never cut") << true << delete_program << delete_program;

        QStringList lines;
        for (int i = 1; i <= 300; ++i)
            lines << QStringLiteral("Line %1 of a long error").arg(i);
        QTest::newRow("300 lines keep the first and the last")
            << false << lines.join(u'\n')
            << (lines.mid(0, 10) << QStringLiteral("(and 289 more lines)") << lines.last()).join(u'\n');
        QTest::newRow("one line of 4000 words")
            << false << QStringLiteral("word ").repeated(4000) << QString();
        QTest::newRow("an unbroken path")
            << false << QStringLiteral("The file could not be found:\n/") + QString(4000, u'x') << QString();
        const QString path = QStringLiteral("/") + QString(4000, u'y');
        const QString asked = QStringLiteral("\nRemove it from the report?");
        QTest::newRow("a long text keeps its last line")
            << false << QStringLiteral("The file is missing:\n") + path + asked << QString();
        // Cut where a character of two UTF-16 units, or a letter and its accent, stands.
        QTest::newRow("characters outside the basic plane at the cut")
            << false
            << QStringLiteral("Could not read the file:\n") +
                   QString::fromUtf8("\xF0\x9D\x84\x9E").repeated(3000) +
                   QStringLiteral("\nThe disk was removed.")
            << QString();
        QTest::newRow("letters with accents at the cut")
            << false
            << QStringLiteral("Could not read the file:\n") + QStringLiteral("e\u0301").repeated(3000) +
                   QStringLiteral("\nThe disk was removed.")
            << QString();
    }

    void boxes_fit_a_small_screen() {
        QFETCH(bool, question);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QVERIFY(test_support::screen_of_size(QSize(1024, 768)));
        const SeenBox box = seen_on_small_screen(question, text);
        QVERIFY2(fits_its_screen(box), place_of(box) + ' ' + box.cut.toUtf8());
        const QString &seen = box.text;
        if (!shown.isEmpty()) {
            QCOMPARE(seen, shown);
            return;
        }
        // Its beginning and its end, cut between whole characters; a last line that fits
        // a box on its own is kept whole.
        const qsizetype ellipsis = seen.indexOf(QChar(0x2026));
        QVERIFY(ellipsis > 0);
        QVERIFY(text.startsWith(seen.left(ellipsis)));
        QVERIFY(text.endsWith(seen.mid(ellipsis + 1)));
        QVERIFY(seen.isValidUtf16());
        // No accent without its letter, no letter without its accent.
        QVERIFY(!seen[ellipsis + 1].isMark());
        QVERIFY(seen[ellipsis - 1] != u'e');
        const QString last_line = text.mid(text.lastIndexOf(u'\n'));
        if (text.contains(u'\n') && last_line.size() < 100)
            QVERIFY2(seen.endsWith(last_line), qPrintable(seen.right(100)));
    }

    // A question longer than its screen holds keeps its own words and its question mark:
    // the long name it quotes is shortened in its middle, a short one beside it stays whole,
    // and the box with its title bar and both its buttons stays on the screen.
    void questions_fit_a_small_screen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("whole"); // names shown whole
        const QString delete_report = QStringLiteral("Permanently delete bug report '%1'?");
        const QString words = QStringLiteral("an imported ID made of many words ").repeated(40).left(1300);
        QCOMPARE(words.size(), 1300);
        QTest::newRow("a 1,300-character ID of words")
            << delete_report << QStringList{words} << QStringList();
        const QString unbroken = QStringLiteral("IMPORTED-ID_").repeated(110).left(1300);
        QTest::newRow("a 1,300-character ID without spaces")
            << delete_report << QStringList{unbroken} << QStringList();
        const QString program =
            QStringLiteral("Quorvin Desktop Edition for the test lab ").repeated(40).left(1500);
        QCOMPARE(program.size(), 1500);
        QTest::newRow("a 1,500-character program name")
            << QStringLiteral("Delete '%1' from the list?") << QStringList{program} << QStringList();
        const QString file = QStringLiteral("release notes.txt");
        QTest::newRow("a long name and a short one")
            << QStringLiteral("Replace '%1' with '%2' in this bug report?") << QStringList{words, file}
            << QStringList{file};
    }

    void questions_fit_a_small_screen() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QStringList, whole);
        QVERIFY(test_support::screen_of_size(QSize(1024, 768)));
        const SeenBox box = seen_on_small_screen(true, text, names);
        QVERIFY2(fits_its_screen(box), place_of(box) + ' ' + box.cut.toUtf8());
        QCOMPARE(box.buttons.size(), 2);
        for (const QRect &button : box.buttons)
            QVERIFY2(box.room.contains(button), place_of(box));
        // Its words before the first name and after the last, as asked.
        QVERIFY2(box.text.startsWith(text.left(text.indexOf(u'%'))), qPrintable(box.text.left(100)));
        QVERIFY2(box.text.endsWith(text.mid(text.lastIndexOf(u'%') + 2)), qPrintable(box.text.right(100)));
        for (const QString &name : names) {
            if (whole.contains(name)) {
                QVERIFY(box.text.contains(QStringLiteral("'%1'").arg(name)));
                continue;
            }
            // Its beginning and its end, around an ellipsis.
            const qsizetype at = box.text.indexOf(name.left(10));
            QVERIFY(at > 0);
            const qsizetype ellipsis = box.text.indexOf(QChar(0x2026), at);
            QVERIFY(ellipsis > at);
            QVERIFY(name.startsWith(box.text.mid(at, ellipsis - at)));
            const qsizetype quote = box.text.indexOf(u'\'', ellipsis);
            QVERIFY(name.endsWith(box.text.mid(ellipsis + 1, quote - ellipsis - 1)));
            QVERIFY(quote - ellipsis > 10);
        }
    }

    // A copy out of a box, of its whole text or of a part, holds none of the characters
    // the box added to show it, whatever the text holds; a text's own zero-width space
    // (to which the box adds nothing) is copied as given.
    void copies_hold_no_added_characters_data() {
        QTest::addColumn<QString>("text");
        const QString remove = QStringLiteral("Remove '%1' from this bug report?");
        const QString wide = QString(200, u'q') + QStringLiteral(".log");
        QTest::newRow("a long name") << remove.arg(wide);
        QTest::newRow("a no-break space") << remove.arg(QStringLiteral("Quarterly\u00A0report_final_") +
                                                        QString(150, u'w') + QStringLiteral("_wide.txt"));
        QTest::newRow("a Windows line end")
            << QStringLiteral("The attached file could not be found:\r\nC:\\Users\\tester\\") + wide +
                   QStringLiteral("\r\nIt may have been moved.");
        QTest::newRow("a tab") << remove.arg(QStringLiteral("BUG-DATA-000003\t") + wide);
        QTest::newRow("a zero-width space of its own")
            << remove.arg(QStringLiteral("crash\u200Blog-") + QString(100, u'z'));
    }

    void copies_hold_no_added_characters() {
        QFETCH(QString, text);
        // The copies this program makes from its box are its own.
        const ClipboardOwner owner(true);
        // As Qt copies the plain text of a label.
        const QString as_copied =
            QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar::Nbsp, u' ');
        QString whole;
        QString head;
        QString tail;
        const bool active = asked_while_active(text, {}, [&](QMessageBox *box) {
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            label->setFocus();
            const auto copy = [label](int start, int length) {
                label->setSelection(start, length);
                QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
                return QGuiApplication::clipboard()->text();
            };
            // Positions in the label's text as it lays it out.
            const int end = int(label->findChild<QTextDocument *>()->characterCount()) - 1;
            whole = copy(0, end);
            head = copy(0, end / 2);
            tail = copy(end / 2, end - end / 2);
        });
        QVERIFY(active);
        QCOMPARE(whole, as_copied);
        QVERIFY(!head.isEmpty() && !tail.isEmpty());
        QCOMPARE(head + tail, as_copied);
    }

    // While a box that shows added characters is the active window, what another program
    // puts on the clipboard (Thai text, a password, a synced copy) keeps its zero-width
    // spaces and word joiners, and this program does not take the clipboard over; a copy
    // this program owns is still cleaned.
    void only_this_programs_copies_are_cleaned_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<QString>("expected");
        const QString given = QStringLiteral("\u0E2A\u0E27\u0E31\u0E2A\u200B\u0E14\u0E35 key\u2060123");
        QTest::newRow("another program's text") << given << false << given;
        QTest::newRow("this program's copy") << given << true << without_added(given);
    }

    void only_this_programs_copies_are_cleaned() {
        QFETCH(QString, given);
        QFETCH(bool, owned);
        QFETCH(QString, expected);
        const ClipboardOwner owner(owned);
        QString held;
        // A name long enough that the box breaks it with added characters.
        const bool active =
            asked_while_active(QStringLiteral("Remove '%1' from this bug report?"),
                               {QString(200, u'q') + QStringLiteral(".log")}, [&](QMessageBox *) {
                                   QGuiApplication::clipboard()->setText(given);
                                   QCoreApplication::processEvents();
                                   held = QGuiApplication::clipboard()->text();
                               });
        QVERIFY(active);
        QCOMPARE(held, expected);
    }

    // A path breaks after a folder separator, with each name on one line where it fits
    // one, and inside a name only where that name alone is wider than a line; a list of
    // IDs breaks between them, never inside one.
    void names_break_where_they_must_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("whole"); // each on one line
        QTest::addColumn<QString>("broken");    // a run broken over lines
        QTest::addColumn<QString>("after");     // what each of its lines but the last ends with
        const QString backups = QStringLiteral("/home/quorvin-tester/.local/share/Quorvin/backups/");
        const QString path = backups + QStringLiteral("tracker_manual_20261215_182854_911182.db");
        QStringList names = path.split(u'/', Qt::SkipEmptyParts);
        QTest::newRow("a backup's path at 14 pt")
            << 14 << QStringLiteral("Backup saved to:\n") + path << names << path << QStringLiteral("/");
        // At 18 pt the backup's own name is wider than a line.
        names.removeLast();
        QTest::newRow("a backup's path at 18 pt")
            << 18 << QStringLiteral("Backup saved to:\n") + path << names << path << QStringLiteral("/_");
        QStringList ids;
        for (int i = 1; i <= 10; ++i)
            ids << QStringLiteral("BUG-DATA-%1").arg(i, 6, 10, QLatin1Char('0'));
        QTest::newRow("repeated IDs")
            << 18
            << QStringLiteral("Import stopped. These IDs appear more than once in the file: ") +
                   ids.join(QStringLiteral(", ")) + u'.'
            << ids << QString() << QString();
    }

    void names_break_where_they_must() {
        QFETCH(int, points);
        QFETCH(QString, text);
        QFETCH(QStringList, whole);
        QFETCH(QString, broken);
        QFETCH(QString, after);
        QVERIFY(test_support::screen_of_size(QSize(1024, 768)));
        const SeenBox box = seen_on_small_screen(false, text, {}, points);
        QVERIFY2(fits_its_screen(box), place_of(box));
        QCOMPARE(box.text, text);
        const QString lines = box.lines.join(u'|');
        for (const QString &name : whole) {
            const bool on_a_line = std::any_of(box.lines.cbegin(), box.lines.cend(),
                                               [&name](const QString &line) { return line.contains(name); });
            QVERIFY2(on_a_line, qPrintable(name + QStringLiteral(" in ") + lines));
        }
        if (broken.isEmpty())
            return;
        QStringList run;
        for (const QString &line : box.lines) {
            if (broken.contains(line))
                run << line;
        }
        QCOMPARE(run.join(QString()), broken);
        QVERIFY(run.size() > 1);
        for (qsizetype i = 0; i + 1 < run.size(); ++i)
            QVERIFY2(after.contains(run[i].back()), qPrintable(lines));
    }

    void queued_dialog_answer_fills_and_accepts() {
        QDialog dialog;
        auto *field = new QLineEdit(&dialog);
        field->setObjectName("name");
        dialog_support::queue_dialog_answer([](QDialog &shown) {
            QVERIFY(shown.isVisible());
            shown.findChild<QLineEdit *>("name")->setText("Alpha");
            shown.accept();
        });
        QCOMPARE(dialog_support::run_dialog(dialog), int(QDialog::Accepted));
        QCOMPARE(field->text(), QString("Alpha"));

        QDialog left_open;
        dialog_support::queue_dialog_answer([](QDialog &) {});
        QCOMPARE(dialog_support::run_dialog(left_open), int(QDialog::Rejected));
        QVERIFY(!left_open.isVisible());
    }

    void labels_show_plain_text() {
        QWidget parent;
        auto *heading = dialog_support::make_heading("BUG REPORT  <b>X</b>", &parent);
        QCOMPARE(heading->objectName(), QString("DialogTitle"));
        QCOMPARE(heading->textFormat(), Qt::PlainText);
        QVERIFY(dialog_support::read_only_line("<i>", &parent)->isReadOnly());
    }

    void shown_box_takes_its_font_and_is_centred_on_the_screen() {
        QWidget window;
        window.setGeometry(10, 10, 200, 150);
        window.show();
        QFont font = window.font();
        font.setPointSize(17);
        message_boxes::BoxOptions options;
        options.font = font;
        options.centred_on_screen = true;
        QRect seen;
        int point_size = 0;
        Qt::TextFormat format = Qt::AutoText;
        // The box's own centring runs first on the box's loop; this looks afterwards.
        QTimer::singleShot(0, &window, [&] {
            QTimer::singleShot(0, &window, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                QVERIFY(box);
                seen = box->frameGeometry();
                point_size = box->font().pointSize();
                format = box->textFormat();
                box->accept();
            });
        });
        message_boxes::information(&window, "Import Complete", "Reports added: 1", options);
        QCOMPARE(point_size, 17);
        QCOMPARE(format, Qt::PlainText);
        const QPoint wanted = window.screen()->availableGeometry().center();
        QVERIFY2((seen.center() - wanted).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(seen.center().x()).arg(seen.center().y())));
    }
    // A heading that ends in an ID shows it whole where it has room; else the lead and the
    // ID cut in its middle with an ellipsis, its number kept, and the whole in its tooltip.
    void id_heading_cuts_the_id_in_its_middle_data() {
        QTest::addColumn<int>("share"); // the heading's width, in percent of what its text needs
        QTest::addColumn<bool>("cut");
        QTest::newRow("room for all") << 110 << false;
        QTest::newRow("two thirds") << 66 << true;
    }

    void id_heading_cuts_the_id_in_its_middle() {
        QFETCH(int, share);
        QFETCH(bool, cut);
        const QString lead = QStringLiteral("BUG REPORT  ");
        const QString id = QStringLiteral("BUG-LOCALIZATION-AND-TRANSLATION-000001");
        QWidget parent;
        auto *layout = new QVBoxLayout(&parent);
        QLabel *heading = dialog_support::make_id_heading(lead, id, &parent);
        QLabel *expected = dialog_support::make_plain_label(QString(), &parent);
        const QFontMetrics metrics = heading->fontMetrics();
        const int width = metrics.horizontalAdvance(lead + id) * share / 100;
        if (cut) {
            expected->setText(
                lead + metrics.elidedText(id, Qt::ElideMiddle, width - metrics.horizontalAdvance(lead)));
            QVERIFY(expected->text().contains(QChar(0x2026)) &&
                    expected->text().endsWith(QStringLiteral("000001")));
        } else {
            expected->setText(lead + id);
        }
        for (QLabel *label : {heading, expected}) {
            label->setFixedWidth(width);
            layout->addWidget(label);
        }
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QCOMPARE(heading->grab().toImage(), expected->grab().toImage());
        QCOMPARE(heading->text(), lead + id);
        QCOMPARE(heading->objectName(), QStringLiteral("DialogTitle"));
        QCOMPARE(test_support::tooltip_at(heading, heading->rect().center()), cut ? lead + id : QString());
    }

    // A tooltip's text shows on one line where that takes no more than half the screen;
    // a longer one breaks after separators, outside numbers, and inside a piece only where
    // that piece alone is wider than half the screen. It reads as the text given.
    void whole_text_tooltip_breaks_after_separators_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("breaks"); // the text with "|" where it may break
        QTest::newRow("short ID") << "BUG-LOCALIZATION-000001"
                                  << "BUG-LOCALIZATION-000001";
        QTest::newRow("short, with markup and blanks") << "<b>A-B</b>  &amp;"
                                                       << "<b>A-B</b>  &amp;";
        const QString stem = QStringLiteral("LOCALIZATION-AND-TRANSLATION-");
        QTest::newRow("generated ID")
            << QStringLiteral("BUG-") + stem.repeated(4) + QStringLiteral("000001")
            << QStringLiteral("BUG-|") + QStringLiteral("LOCALIZATION-|AND-|TRANSLATION-|").repeated(4) +
                   QStringLiteral("000001");
        QTest::newRow("underscores") << QStringLiteral("IMPORTED_REPORT_FROM_OLD_TRACKER_").repeated(4) +
                                            "END"
                                     << QStringLiteral("IMPORTED_|REPORT_|FROM_|OLD_|TRACKER_|").repeated(4) +
                                            "END";
        const QString version =
            QStringLiteral("Sternenwacht Chronicles Deluxe Edition - 2.0.15 ").repeated(3);
        QTest::newRow("versions") << version << version;
        QTest::newRow("path and blanks")
            << QStringLiteral("exports\\old/report_2026-03-01.csv  ").repeated(4)
            << QStringLiteral("exports\\|old/|report_|2026-03-01.|csv  ").repeated(4);
        const QString letters(300, QLatin1Char('W'));
        QStringList each(300, QStringLiteral("W"));
        QTest::newRow("one long piece")
            << letters + QStringLiteral("123456") << each.join(QLatin1Char('|')) + QStringLiteral("|123456");
    }

    void whole_text_tooltip_breaks_after_separators() {
        QFETCH(QString, text);
        QFETCH(QString, breaks);
        QScreen *screen = test_support::screen_of_size(QSize(1024, 768));
        QVERIFY(screen);
        QWidget over;
        over.setScreen(screen);
        QTextDocument shown;
        shown.setHtml(dialog_support::whole_text_tooltip(text, &over));
        // Where it is laid out into lines, a line ends at one of the places it may break.
        QCOMPARE(shown.toPlainText().remove(QLatin1Char('\n')).replace(QChar(0x200B), QLatin1Char('|')),
                 breaks);
    }

    // The tooltip of a long text stays within the screen, however long its unbroken runs
    // and however large the text, and never covers the pointer it shows for.
    void whole_text_tooltip_stays_within_the_screen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("point_size");
        const QList<std::pair<const char *, QString>> texts{
            {"letters", QString(1287, QLatin1Char('W'))},
            {"digits", QString(1287, QLatin1Char('7'))},
            {"underscores", QStringLiteral("IMPORTED_REPORT_").repeated(80)},
            {"words", QStringLiteral("Imported report & notes ").repeated(54)},
            {"separated ID", QStringLiteral("SEG-").repeated(250) + QStringLiteral("000001")},
            {"ID of 80 letters",
             QStringLiteral("BUG-") + QString(70, QLatin1Char('X')) + QStringLiteral("-000001")}};
        for (const int size : {9, 14, 18}) {
            for (const auto &[name, text] : texts)
                QTest::addRow("%s, %d pt", name, size) << text << size;
        }
    }

    void whole_text_tooltip_stays_within_the_screen() {
        QFETCH(QString, text);
        QFETCH(int, point_size);
        QScreen *screen = test_support::screen_of_size(QSize(1024, 768));
        QVERIFY(screen);
        const QFont font = QToolTip::font();
        QFont large = font;
        large.setPointSize(point_size);
        QToolTip::setFont(large);
        const auto restore = qScopeGuard([&] { QToolTip::setFont(font); });
        QWidget over;
        over.setScreen(screen);
        over.setGeometry(screen->availableGeometry());
        over.show();
        QVERIFY(QTest::qWaitForWindowExposed(&over));
        // The pointer in the middle of the screen leaves the least room above and below it.
        const QPoint at = screen->availableGeometry().center();
        QToolTip::showText(at, dialog_support::whole_text_tooltip(text, &over), &over);
        const QRect frame = test_support::shown_tooltip_frame();
        QVERIFY(!frame.isEmpty());
        const QString seen = QStringLiteral("%1x%2 at %3,%4")
                                 .arg(frame.width())
                                 .arg(frame.height())
                                 .arg(frame.x())
                                 .arg(frame.y());
        QVERIFY2(screen->geometry().contains(frame), qPrintable(seen));
        QVERIFY2(!frame.contains(at), qPrintable(seen));
    }
};

QTEST_MAIN(TestDialogSupport)
#include "test_dialog_support.moc"
