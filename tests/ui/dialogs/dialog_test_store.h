#pragma once

#include "core/store/data_manager.h"
#include "support/window_test_support.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A store on a fresh database in a temporary folder, and clean answer queues, for one
// dialog test function.
class DialogTestStore {
public:
    void open() {
        store.reset();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        store = std::make_unique<DataManager>(dir->filePath(QStringLiteral("tracker_data.db")));
    }

    // Fails the test when a queued answer was left unused.
    void close() {
        const int unused = test_support::take_unused_answers();
        store.reset();
        dir.reset();
        QCOMPARE(unused, 0);
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<DataManager> store;
};

// Base of the dialog test classes: every test function gets a DialogTestStore.
class DialogTestCase : public QObject {
    Q_OBJECT

protected:
    DialogTestStore fixture;
    DataManager &store() { return *fixture.store; }

private Q_SLOTS:
    void init() { fixture.open(); }
    void cleanup() { fixture.close(); }
};
