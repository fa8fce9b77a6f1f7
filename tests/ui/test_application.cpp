#include "ui/application.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

// An exception that escapes a handler ends that handler only; the loop goes on.
class TestApplication : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void escaping_exception_ends_only_its_handler() {
        QPushButton button;
        bool after_throw = false;
        bool later_handler_ran = false;
        QObject::connect(&button, &QPushButton::clicked, [&after_throw]() {
            throw std::runtime_error("boom in a handler");
            after_throw = true;
        });
        QTimer::singleShot(0, &button, [&button]() { button.click(); });
        QTimer::singleShot(20, &button, [&later_handler_ran]() {
            later_handler_ran = true;
            QCoreApplication::quit();
        });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!after_throw);
        QVERIFY(later_handler_ran);
    }
};

int main(int argc, char **argv) {
    Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_application.moc"
