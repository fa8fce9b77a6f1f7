#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/support/slot_guard.h"

#include <QApplication>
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

    void no_box_outgrows_a_small_screen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // the text shown; empty when only its size matters
        const QString lead =
            QStringLiteral("Import stopped. These IDs already exist but contain different data: ");
        QStringList ids;
        for (int i = 1; i <= 5000; ++i)
            ids << QStringLiteral("BUG-UI-%1").arg(i, 6, 10, QLatin1Char('0'));
        QTest::newRow("5000 IDs listed")
            << lead + ids.join(QStringLiteral(", ")) + QStringLiteral(".")
            << lead + ids.mid(0, 10).join(QStringLiteral(", ")) + QStringLiteral(" and 4990 more.");
        const QString ten = lead + ids.mid(0, 10).join(QStringLiteral(", ")) + QStringLiteral(".");
        QTest::newRow("ten IDs listed whole") << ten << ten;
        QStringList lines;
        for (int i = 1; i <= 300; ++i)
            lines << QStringLiteral("Line %1 of a long error").arg(i);
        QTest::newRow("300 lines") << lines.join(QLatin1Char('\n')) << QString();
        QTest::newRow("one line of 4000 words") << QStringLiteral("word ").repeated(4000) << QString();
        QTest::newRow("an unbroken path")
            << QStringLiteral("The file could not be found:\n/") + QString(4000, u'x') << QString();
        const QString path = QStringLiteral("/") + QString(4000, u'y');
        const QString question = QStringLiteral("\nRemove it from the report?");
        QTest::newRow("a question after a long path keeps its end")
            << QStringLiteral("The file is missing:\n") + path + question
            << QStringLiteral("The file is missing:\n") + path.left(266 - 21) + QChar(0x2026) +
                   path.right(133 - question.size()) + question;
    }

    void no_box_outgrows_a_small_screen() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The largest text size the appearance settings offer.
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(18);
        QApplication::setFont(large);
        QSize size;
        QString seen;
        QTimer::singleShot(0, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                size = box->frameGeometry().size();
                seen = box->text();
                box->accept();
            }
        });
        message_boxes::critical(nullptr, QStringLiteral("Import Failed"), text);
        QApplication::setFont(before);
        // 1024x768 less a title bar.
        QVERIFY2(size.width() <= 1024 && size.height() <= 768 - 40,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        if (!shown.isEmpty())
            QCOMPARE(seen, shown);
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
