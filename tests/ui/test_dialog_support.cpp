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
#include <QTimer>
#include <QtTest>

#include <stdexcept>

class TestDialogSupport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        message_boxes::clear_queue();
        dialog_support::clear_dialog_answers();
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
        // A window on the 1024x768 screen, at the largest text size the settings offer.
        QScreen *screen = test_support::screen_of_size(QSize(1024, 768));
        QVERIFY(screen);
        QWidget window;
        window.setScreen(screen);
        window.setGeometry(QRect(screen->availableGeometry().topLeft() + QPoint(100, 100), QSize(600, 400)));
        window.show();
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(18);
        QApplication::setFont(large);
        QRect frame;
        QString seen;
        QString cut; // what of the text its label cannot show
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            frame = box->frameGeometry();
            seen = box->text().remove(QChar(0x200B));
            const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            if (label->minimumSizeHint().width() > label->width())
                cut = QStringLiteral("a word %1 px wide in %2 px")
                          .arg(label->minimumSizeHint().width())
                          .arg(label->width());
            else if (label->heightForWidth(label->width()) > label->height())
                cut = QStringLiteral("%1 px of lines in %2 px")
                          .arg(label->heightForWidth(label->width()))
                          .arg(label->height());
            box->done(QMessageBox::No);
        });
        if (question)
            message_boxes::question(&window, QStringLiteral("Remove File"), text);
        else
            message_boxes::critical(&window, QStringLiteral("Import Failed"), text);
        QApplication::setFont(before);

        // On the screen, with room for a title bar, and nothing of its text out of view.
        const QString place = QStringLiteral("%1,%2 %3x%4")
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height());
        QVERIFY2(screen->availableGeometry().contains(frame) && frame.height() <= 768 - 40,
                 qPrintable(place));
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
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

    // A copy of a box's text holds the name as given, without the breaks it was shown with.
    void copied_box_text_is_the_text_as_given() {
        const QString text = QStringLiteral("Remove '%1' from this bug report?")
                                 .arg(QString(200, u'q') + QStringLiteral(".log"));
        QString copied;
        bool broken = false;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            broken = label->text().contains(QChar(0x200B));
            label->setFocus();
            label->setSelection(0, int(label->text().size()));
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            box->done(QMessageBox::No);
        });
        message_boxes::question(nullptr, QStringLiteral("Remove File"), text);
        QVERIFY(broken);
        QCOMPARE(copied, text);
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
};

QTEST_MAIN(TestDialogSupport)
#include "test_dialog_support.moc"
