#pragma once

#include "core/records.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

class DataManager;

namespace test_support {

// The texts a workload draws from, chosen by each test for the rules it checks.
struct WorkloadTexts {
    QStringList id_stems; // an ID is a stem and a number below id_numbers
    quint32 id_numbers = 10;
    QStringList statuses;
    QStringList priorities;
    QStringList words;              // locations, descriptions and solutions
    QStringList import_policies;    // one of them for each CSV import
    bool unique_import_ids = false; // a file's IDs unique (stem by stem), else drawn at random
    bool imports_succeed = false;   // an import that fails fails the test
    int large_import = 0;           // now and then an import this large; 0 = never
};

// Random writes through every path that changes reports: add, status edit, details edit,
// delete, bulk delete, CSV import and a rename by SQL outside the store's operations.
// Used by the store's change-feed test and the window's refresh test alike.
class RandomWorkload {
public:
    explicit RandomWorkload(WorkloadTexts texts);

    const WorkloadTexts &texts() const { return texts_; }
    void seed(quint32 seed) { random_.seed(seed); }
    quint32 bounded(quint32 highest) { return random_.bounded(highest); }
    QString pick(const QStringList &list);
    // A number not handed out before, for file names.
    int serial() { return ++serial_; }

    QString some_id();
    // One of known, or some ID when known is empty.
    QString some_id(const QStringList &known);
    BugReport report();

    // One random write; stored are the IDs the test takes as stored. Import files go
    // beside the store's database.
    void step(DataManager &store, const QStringList &stored);

private:
    void import_some(DataManager &store);

    WorkloadTexts texts_;
    QRandomGenerator random_;
    int serial_ = 0;
};

} // namespace test_support
