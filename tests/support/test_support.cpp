#include "support/test_support.h"

#include "core/app_info.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace test_support {

TempDataHome::TempDataHome()
    : old_local_app_data_(qgetenv("LOCALAPPDATA")), old_home_(qgetenv("HOME")),
      had_local_app_data_(qEnvironmentVariableIsSet("LOCALAPPDATA")),
      had_home_(qEnvironmentVariableIsSet("HOME")) {
    QDir(dir_.path()).mkpath(QStringLiteral("local"));
    QDir(dir_.path()).mkpath(QStringLiteral("home"));
    qputenv("LOCALAPPDATA", dir_.filePath(QStringLiteral("local")).toLocal8Bit());
    qputenv("HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
}

TempDataHome::~TempDataHome() {
    if (had_local_app_data_)
        qputenv("LOCALAPPDATA", old_local_app_data_);
    else
        qunsetenv("LOCALAPPDATA");
    if (had_home_)
        qputenv("HOME", old_home_);
    else
        qunsetenv("HOME");
}

QString TempDataHome::dataFolder() const {
    return QDir(dir_.filePath(QStringLiteral("local"))).filePath(APP_NAME);
}

void answer_next_modal(std::function<void(QWidget *)> handler, int timeout_ms) {
    // The poller owns itself and stops after the first modal widget or the timeout.
    auto *timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, handler, timeout_ms]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            handler(modal);
        } else if (clock->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void answer_next_message_box(int button, QString *text_seen, QString *title_seen) {
    answer_next_modal([button, text_seen, title_seen](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box) {
            widget->close();
            return;
        }
        if (text_seen)
            *text_seen = box->text();
        if (title_seen)
            *title_seen = box->windowTitle();
        if (QAbstractButton *b = box->button(QMessageBox::StandardButton(button)))
            b->click();
        else
            box->close();
    });
}

bool write_file(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

} // namespace test_support

#include "core/data_manager.h"

namespace test_support {

StoreTestCase::~StoreTestCase() = default;

void StoreTestCase::open_store(const QString &relative_path) {
    store_.reset();
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    store_ = std::make_unique<DataManager>(tmp_->filePath(relative_path));
}

void StoreTestCase::cleanup() {
    store_.reset();
    tmp_.reset();
}

} // namespace test_support
