#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class QWidget;

namespace test_support {

// Points LOCALAPPDATA and HOME into a fresh temporary folder for the object's life,
// so no test touches the real user folders.
class TempDataHome {
public:
    TempDataHome();
    ~TempDataHome();
    TempDataHome(const TempDataHome &) = delete;
    TempDataHome &operator=(const TempDataHome &) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    // The data folder the program uses under this home.
    QString dataFolder() const;

private:
    QTemporaryDir dir_;
    QByteArray old_local_app_data_;
    QByteArray old_home_;
    bool had_local_app_data_;
    bool had_home_;
};

// Calls handler with the next modal widget (dialog or message box) as soon as one is
// shown; checks from a timer until it appears or timeout_ms passes.
void answer_next_modal(std::function<void(QWidget *)> handler, int timeout_ms = 5000);

// Answers the next message box by pressing the given standard button
// (QMessageBox::StandardButton value).
void answer_next_message_box(int button, QString *text_seen = nullptr, QString *title_seen = nullptr);

// Writes text to a file, creating folders; returns false on failure.
bool write_file(const QString &path, const QByteArray &content);

} // namespace test_support

#include "core/data_manager.h"

#include <QObject>

#include <memory>

namespace test_support {

// Base of the store's test classes: every test function gets a DataManager on a
// fresh database in its own temporary folder.
class StoreTestCase : public QObject {
    Q_OBJECT

public:
    ~StoreTestCase() override;

protected:
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<DataManager> store_;

    // Opens store_ on relative_path inside a new tmp_.
    void open_store(const QString &relative_path = QStringLiteral("tracker_data.db"));

private Q_SLOTS:
    void init() { open_store(); }
    void cleanup();
};

} // namespace test_support
