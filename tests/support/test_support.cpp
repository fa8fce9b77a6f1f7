/*
 * Gives tests isolated environments and small checks: a temporary home that redirects LOCALAPPDATA
 * and HOME, file read and write helpers, a schema-ready database, resource limits and a
 * child-process runner. The guards save state in their constructors and restore it in their
 * destructors, so each must outlive the code under test. StoreTestCase opens a fresh DataManager
 * in a new temporary folder for each test function and drops the store before the folder.
 */
#include "support/test_support.h"

#include "core/app_info.h"
#include "core/records.h"
#include "core/store/data_manager.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace test_support {

// The had flags let the destructor unset a variable that did not exist before, rather than leave
// it set to an empty value.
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

// The program's folder under the redirected LOCALAPPDATA, named by APP_NAME.
QString TempDataHome::dataFolder() const {
    return QDir(dir_.filePath(QStringLiteral("local"))).filePath(APP_NAME);
}

bool write_file(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only when every byte was written, so a short write counts as failure.
    return file.write(content) == content.size();
}

QByteArray read_file(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// home_ is declared before path_, so it exists when path_ is built from it.
SchemaDatabase::SchemaDatabase(const QString &file_name) : path_(home_.filePath(file_name)) {
    DataManager(path_).close(); // the schema
    // The DataManager is closed first, so this connection is the only one on the file.
    db_ = std::make_unique<SQLite::Database>(path_.toStdString(), SQLite::OPEN_READWRITE);
}

SchemaDatabase::~SchemaDatabase() = default;

qint64 count(SQLite::Database &db, const char *sql) {
    // Reads the first column of the first row as a 64-bit integer.
    return db.execAndGet(sql).getInt64();
}

void compare_statistics(const ReportStatistics &actual, const ReportStatistics &expected) {
    QCOMPARE(actual.total, expected.total);
    QCOMPARE(actual.open, expected.open);
    QCOMPARE(actual.in_progress, expected.in_progress);
    QCOMPARE(actual.resolved, expected.resolved);
    QCOMPARE(actual.closed, expected.closed);
    QCOMPARE(actual.urgent, expected.urgent);
    QCOMPARE(actual.by_status, expected.by_status);
}

#ifdef Q_OS_UNIX
struct FileSizeLimit::Saved {
    rlimit limit{};
    void (*handler)(int) = SIG_DFL;
};

FileSizeLimit::FileSizeLimit(qint64 bytes) : saved_(std::make_unique<Saved>()) {
    // Ignoring SIGXFSZ turns a write past the limit into a failing write with EFBIG instead of
    // ending the process.
    saved_->handler = std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &saved_->limit) != 0)
        return;
    rlimit limit = saved_->limit;
    // Only the soft limit changes; the hard limit stays as saved.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (set_)
        setrlimit(RLIMIT_FSIZE, &saved_->limit);
    // The handler is restored even when the limit could not be set, since the constructor always
    // replaced it.
    std::signal(SIGXFSZ, saved_->handler);
}
#endif

} // namespace test_support

#include "core/store/data_manager.h"

namespace test_support {

StoreTestCase::~StoreTestCase() = default;

void StoreTestCase::open_store(const QString &relative_path) {
    // The old store closes before its temporary folder is replaced and removed.
    store_.reset();
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    store_ = std::make_unique<DataManager>(tmp_->filePath(relative_path));
}

void StoreTestCase::add_report(const QString &id, const std::optional<QString> &status,
                               const QString &priority) {
    SQLite::Statement insert(*store_->conn, "INSERT INTO bugs (id, status, priority) VALUES (?, ?, ?)");
    insert.bind(1, id.toStdString());
    if (status)
        insert.bind(2, status->toStdString());
    else
        insert.bind(2);
    insert.bind(3, priority.toStdString());
    insert.exec();
}

void StoreTestCase::cleanup() {
    // The store goes before its folder so the database is closed when the folder is deleted.
    store_.reset();
    tmp_.reset();
}

ShortBusyTimeout::ShortBusyTimeout(int milliseconds) : old_(DataManager::busy_timeout()) {
    DataManager::set_busy_timeout(milliseconds);
}

ShortBusyTimeout::~ShortBusyTimeout() {
    DataManager::set_busy_timeout(old_);
}

SmallDisk::SmallDisk(const QString &folder, qint64 bytes) : folder_(folder) {
#ifdef Q_OS_LINUX
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes);
    // Mounting tmpfs of that size needs the right to mount; mounted_ stays false when it is
    // refused.
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
#else
    Q_UNUSED(bytes);
#endif
}

SmallDisk::~SmallDisk() {
#ifdef Q_OS_LINUX
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
#endif
}

void SmallDisk::fill(qint64 room) {
    QFile filler(QDir(folder_).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'f');
    // Unbuffered makes each write reach the disk, so the loop ends exactly when a whole block no
    // longer fits.
    while (filler.write(block) == block.size()) {
    }
    // Single bytes then fill the space below one block.
    while (filler.write("f", 1) == 1) {
    }
    if (room > 0)
        filler.resize(qMax<qint64>(0, filler.size() - room));
}

int run_child(const QStringList &arguments, QByteArray *output) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // Waits up to 240 seconds; a child still running then is killed and reaped.
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
    }
    if (output)
        *output = child.readAll();
    // A child ended by a signal or a crash reports kKilled rather than an exit code.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : kKilled;
}

void kill_at_fault_point(const QString &point) {
#ifdef Q_OS_LINUX
    // The hook raises SIGKILL only for the named point; others pass.
    platform::set_fault_hook([point](const char *reached) {
        if (point == QLatin1String(reached))
            std::raise(SIGKILL);
    });
#else
    Q_UNUSED(point);
#endif
}

} // namespace test_support
