/*
 * Tests Application's reporting of problems through message boxes answered from a queue. One case
 * checks that a startup failure box names the data file and the error without creating the data
 * folder, and that no box appears when show_box is false. The other checks that an exception
 * thrown in a slot is reported in a critical box while the event loop keeps going. main builds
 * Application before running the tests, because the exception case depends on it during exec.
 */
#include "support/test_support.h"
#include "ui/application.h"
#include "ui/support/message_boxes.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

// An exception that escapes a handler ends that handler only; the loop goes on.
class TestApplication : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startup_failure_names_the_data_file_data() {
        QTest::addColumn<bool>("show_box");
        QTest::newRow("desktop start") << true;
        QTest::newRow("smoke test") << false;
    }
    void startup_failure_names_the_data_file() {
        QFETCH(bool, show_box);
        // TempDataHome gives this test a data folder of its own.
        test_support::TempDataHome home;
        message_boxes::clear_queue();
        message_boxes::queue_answer(QMessageBox::Ok);
        report_startup_failure(QStringLiteral("database disk image is malformed"), show_box);
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        // The leftover Ok is discarded when no box was shown, so it cannot answer a box in the
        // next test.
        message_boxes::clear_queue();
        QCOMPARE(boxes.size(), show_box ? 1 : 0);
        if (!show_box)
            return;
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        // The expected path uses native separators, as the box text is checked against it.
        const QString data_file =
            QDir::toNativeSeparators(home.dataFolder() + QStringLiteral("/tracker_data.db"));
        QVERIFY2(boxes[0].text.contains(data_file), qPrintable(boxes[0].text));
        QVERIFY2(boxes[0].text.contains(QStringLiteral("database disk image is malformed")),
                 qPrintable(boxes[0].text));
        // Naming the file creates nothing.
        QVERIFY(!QFileInfo::exists(home.dataFolder()));
    }

    void escaping_exception_ends_only_its_handler() {
        QPushButton button;
        bool after_throw = false;
        bool later_handler_ran = false;
        QObject::connect(&button, &QPushButton::clicked, [&after_throw]() {
            throw std::runtime_error("boom in a handler");
            after_throw = true;
        });
        message_boxes::clear_queue();
        message_boxes::queue_answer(QMessageBox::Ok);
        // The click comes from inside exec, so the throw passes through the event loop; the 20 ms
        // timer then proves later events still run and ends exec with code 0.
        QTimer::singleShot(0, &button, [&button]() { button.click(); });
        QTimer::singleShot(20, &button, [&later_handler_ran]() {
            later_handler_ran = true;
            QCoreApplication::quit();
        });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!after_throw);
        QVERIFY(later_handler_ran);
        // The user is told in a critical box.
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].text, QStringLiteral("boom in a handler"));
    }
};

int main(int argc, char **argv) {
    // Built here instead of by QTEST_MAIN, so the tests run under Application itself.
    Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_application.moc"
