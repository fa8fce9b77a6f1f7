#include "support/test_support.h"

#include "core/app_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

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
