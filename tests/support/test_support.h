#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

struct ReportStatistics;
namespace SQLite {
class Database;
}

namespace test_support {

// How long a test waits for what the program does on a later turn of the event loop:
// ample, as a machine busy with other work, or a sanitizer build, may be slow to come
// round to it.
constexpr int kPatience = 30000;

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

// The descendant of parent with this type and object name; ends the test program when
// there is none, naming what is missing.
template <typename T> T *find_child(QObject &parent, const char *name) {
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// Writes text to a file, creating folders; returns false on failure.
bool write_file(const QString &path, const QByteArray &content);
// What a file holds, or "<missing>" when it cannot be read, so a missing file never
// passes for an empty one.
QByteArray read_file(const QString &path);

// A database file with the store's schema in a temporary data home, open on a plain
// connection of its own, for tests of a piece that works on such a connection.
class SchemaDatabase {
public:
    explicit SchemaDatabase(const QString &file_name);
    ~SchemaDatabase();
    SchemaDatabase(const SchemaDatabase &) = delete;
    SchemaDatabase &operator=(const SchemaDatabase &) = delete;

    const QString &path() const { return path_; }
    // Another file in the same folder.
    QString filePath(const QString &name) const { return home_.filePath(name); }
    SQLite::Database &db() { return *db_; }

private:
    TempDataHome home_;
    QString path_;
    std::unique_ptr<SQLite::Database> db_;
};

// The single number a query such as "SELECT count(*) FROM ..." gives.
qint64 count(SQLite::Database &db, const char *sql);

// Compares statistics field by field, so a failure names the field that differs.
void compare_statistics(const ReportStatistics &actual, const ReportStatistics &expected);

#ifdef Q_OS_UNIX
// Makes every write of this process beyond bytes fail with "File too large" for the
// object's life. isValid() is false when the limit could not be set.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isValid() const { return set_; }

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
    bool set_ = false;
};
#endif

// A file system of the given size mounted on folder (created when missing) for the
// object's life, so a test can fill the disk. Needs the right to mount (Linux, as
// root); isValid() is false where that is not given, and the test should skip.
class SmallDisk {
public:
    SmallDisk(const QString &folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool isValid() const { return mounted_; }
    // Fills what is left of the disk with one file, all but about room bytes.
    void fill(qint64 room = 0);

private:
    QString folder_;
    bool mounted_ = false;
};

// Shortens how long stores opened (and backup tasks made) while the object lives wait
// for another connection's lock, so a test of a lock that outlasts the wait runs quickly.
class ShortBusyTimeout {
public:
    explicit ShortBusyTimeout(int milliseconds = 200);
    ~ShortBusyTimeout();
    ShortBusyTimeout(const ShortBusyTimeout &) = delete;
    ShortBusyTimeout &operator=(const ShortBusyTimeout &) = delete;

private:
    int old_;
};

// Runs this test program again with arguments, for a part of a test that must run in a
// process of its own (ended with SIGKILL, or under a memory limit). Returns the exit
// status, or kKilled when the child did not end normally; *output gets what it wrote.
constexpr int kKilled = -1;
int run_child(const QStringList &arguments, QByteArray *output = nullptr);
// In a child: ends the process with SIGKILL when platform::fault_point reaches point.
void kill_at_fault_point(const QString &point);

} // namespace test_support

#include "core/store/data_manager.h"

#include <QObject>

#include <memory>
#include <optional>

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
    // Inserts a bare row into store_'s bugs table, past the store's own checks, so a test
    // can count rows the store would never write itself (a NULL status, odd spellings).
    void add_report(const QString &id, const std::optional<QString> &status, const QString &priority);

private Q_SLOTS:
    void init() { open_store(); }
    void cleanup();
};

} // namespace test_support
