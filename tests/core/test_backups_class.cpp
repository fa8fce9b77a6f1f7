#include "core/store/backups.h"
#include "core/store/store_support.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "support/held_elsewhere.h"
#include "support/test_support.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <unistd.h>
#endif

namespace {

const QString kAlreadyDone = QStringLiteral("Automatic backup already exists for today.");
const QString kBeingMade = QStringLiteral("Today's automatic backup is already being made.");
// The file whose lock claims the making of the day's backup.
const QString kClaim = QStringLiteral("daily_backup.lock");
const QString kChild = QStringLiteral("--child");

QString day(int days_ago = 0) {
    return QDate::currentDate().addDays(-days_ago).toString(QStringLiteral("yyyyMMdd"));
}

Backups::Time as_time(const QDateTime &when) {
    return Backups::Time(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
}

// The clock's reading for the folder shapes below: a fixed local time.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

// An entry of a backups folder, its file time given in days before kNow (negative:
// ahead of it).
struct Entry {
    enum Kind {
        File,
        BrokenLink,
        Folder,      // with a file inside
        HeldByWriter // locked by another running copy of the program that writes it
    };
    QString name;
    double days_ago = 0;
    Kind kind = File;
};
using Shape = QList<Entry>;

// The name of an automatic backup made at when, a whole second.
QString auto_name_at(const QDateTime &when) {
    return QStringLiteral("tracker_auto_%1_000000.db").arg(when.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

// The name of an automatic backup made days_ago days before kNow.
QString auto_name(double days_ago) {
    return auto_name_at(kNow.addSecs(qint64(-days_ago * 86400)));
}

// Automatic backups made 1, 2, ... count days before kNow, each at its name's time.
Shape autos(int count) {
    Shape shape;
    for (int days = 1; days <= count; ++days)
        shape << Entry{auto_name(days), double(days)};
    return shape;
}

QStringList auto_names(int from_days, int to_days) {
    QStringList names;
    for (int days = from_days; days <= to_days; ++days)
        names << auto_name(days);
    return names;
}

#ifdef Q_OS_UNIX
// An unprivileged user's ID, for copies of the program run by a user who may not write
// what another user (root, here) made.
constexpr uid_t kNobody = 65534;
#endif
const QString kAsNobody = QStringLiteral("--as-nobody");
const QString kRefuseLocks = QStringLiteral("--refuse-locks");
const QString kRefuseReadOnlyExclusive = QStringLiteral("--refuse-exclusive-on-read-only");

// Makes the file system refuse locks in this process as options ask: every lock, or
// (as a network file system that carries flock out as a whole-file write lock does) an
// exclusive one on a file open only for reading.
void refuse_locks(const QStringList &options) {
    if (options.contains(kRefuseLocks))
        platform::set_lock_refusal([](bool, bool) { return ENOLCK; });
    else if (options.contains(kRefuseReadOnlyExclusive))
        platform::set_lock_refusal(
            [](bool writable, bool exclusive) { return exclusive && !writable ? EBADF : 0; });
}
// In place of the clock's reading: the system clock.
const QString kSystemClock = QStringLiteral("system");

// The other copy's side: "--child <backups folder> <data file> <clock> <pause point>
// [--as-nobody] [--refuse-locks | --refuse-exclusive-on-read-only]", the clock in
// milliseconds since the epoch, or "system". It makes the day's backup, keeping three,
// and waits at the pause point until told to go on; it writes "paused" when it gets
// there and the result's text at its end. It runs as the unprivileged user when asked,
// and where the file system would refuse locks as refuse_locks says.
int run_other_copy(const QStringList &arguments) {
    const qint64 clock = arguments.value(4).toLongLong();
    const QByteArray pause = arguments.value(5).toUtf8();
    if (arguments.contains(kAsNobody)) {
#ifdef Q_OS_UNIX
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            std::fputs("could not become an unprivileged user", stdout);
            return 3;
        }
#else
        std::fputs("no unprivileged user here", stdout);
        return 3;
#endif
    }
    refuse_locks(arguments);
    platform::set_fault_hook([pause](const char *point) {
        if (pause != point)
            return;
        std::fputs("paused\n", stdout);
        std::fflush(stdout);
        char go[8];
        (void)!std::fgets(go, sizeof go, stdin);
    });
    Backups::Clock fixed;
    if (arguments.value(4) != kSystemClock)
        fixed = [clock] {
            return Backups::Time(std::chrono::milliseconds(clock));
        };
    const Backups backups(arguments.value(2), fixed);
    const OperationResult result = backups.daily_task(arguments.value(3), 3, 0)();
    std::fputs(result.message.toUtf8().constData(), stdout);
    return result.success ? 0 : 2;
}

// Another running copy of the program making the day's backup, in a process of its own
// (see run_other_copy).
class OtherCopy {
public:
    // Starts it and waits until it is paused at pause or has ended; options as
    // run_other_copy takes them. Without a clock it reads the system clock.
    OtherCopy(const QString &root, const QString &database, const QDateTime &clock, const QString &pause,
              const QStringList &options = {}) {
        const QString reading = clock.isValid() ? QString::number(clock.toMSecsSinceEpoch()) : kSystemClock;
        process_.start(QCoreApplication::applicationFilePath(),
                       QStringList{kChild, root, database, reading, pause} + options);
        while (!paused() && process_.waitForReadyRead(60000))
            output_ += process_.readAllStandardOutput();
    }
    ~OtherCopy() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    OtherCopy(const OtherCopy &) = delete;
    OtherCopy &operator=(const OtherCopy &) = delete;

    bool paused() const { return output_.startsWith(kPaused); }

    // Lets it go on and waits for its result.
    OperationResult finish() {
        if (process_.state() == QProcess::Running) {
            process_.write("go\n");
            process_.closeWriteChannel();
        }
        process_.waitForFinished(60000);
        output_ += process_.readAllStandardOutput();
        const QByteArray message = paused() ? output_.mid(kPaused.size()) : output_;
        return {process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0,
                QString::fromUtf8(message)};
    }

private:
    inline static const QByteArray kPaused = QByteArrayLiteral("paused\n");
    QProcess process_;
    QByteArray output_;
};

} // namespace

Q_DECLARE_METATYPE(Shape)

// Backups on its own: a small database of two reports as the source, and a backups
// folder that does not exist yet, both in a fresh temporary folder.
class TestBackupsClass : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<SQLite::Database> source_;
    QString root_;

    QString source_path() const { return tmp_->filePath(QStringLiteral("source.db")); }

    // Creates name under the backups folder, with its folders, last modified at modified.
    void make_file(const QString &name, const QDateTime &modified = QDateTime()) {
        const QString path = QDir(root_).filePath(name);
        QVERIFY(test_support::write_file(path, "not a backup"));
        if (modified.isValid()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    // The files directly in the backups folder, by name, but for the day's claim.
    QStringList names() const {
        QStringList files = QDir(root_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        files.removeOne(kClaim);
        return files;
    }

    static qint64 report_count(const QString &database) {
        SQLite::Database db(database.toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM bugs").getInt64();
    }

private Q_SLOTS:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        root_ = tmp_->filePath(QStringLiteral("data/backups"));
        source_ = std::make_unique<SQLite::Database>(source_path().toStdString(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        source_->exec("CREATE TABLE bugs (id TEXT PRIMARY KEY, status TEXT)");
        source_->exec("INSERT INTO bugs VALUES ('1', 'Open'), ('2', 'Closed')");
    }

    void cleanup() {
        source_.reset();
        tmp_.reset();
    }

    // The folder shapes the day's backup meets: pruning keeps the backups of the present
    // and removes only automatic backups and the program's own cut-short copies, and an
    // entry it cannot read stops nothing.
    void day_backup_in_folder_shapes_data() {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("retention");
        QTest::addColumn<QStringList>("gone"); // everything else stays, beside the new backup

        QTest::newRow("150 backups, count above 100") << autos(150) << 500 << QStringList();
        QTest::newRow("150 backups, count 140") << autos(150) << 140 << auto_names(140, 150);
        QTest::newRow("300 backups, count 100") << autos(300) << 100 << auto_names(100, 300);
        QTest::newRow("backups of the past, newest kept") << autos(5) << 3 << auto_names(3, 5);
        // The count is one of days, each backup's day the date its name gives: all the
        // backups of a day kept stay together, and its file time does not move it.
        Shape twice_a_day;
        QStringList older_days;
        for (int days = 1; days <= 4; ++days) {
            twice_a_day << Entry{auto_name(days), double(days)} << Entry{auto_name(days + 0.25), days + 0.25};
            if (days >= 3)
                older_days << auto_name(days) << auto_name(days + 0.25);
        }
        QTest::newRow("two backups a day, count of three days") << twice_a_day << 3 << older_days;
        QTest::newRow("an old name touched since")
            << autos(3) + Shape{Entry{auto_name(10), 0.5}} << 3 << QStringList{auto_name(3), auto_name(10)};
        QTest::newRow("a name that gives no day")
            << autos(3) + Shape{Entry{QStringLiteral("tracker_auto_copy.db"), 30},
                                Entry{QStringLiteral("tracker_auto_20261399_000000_000000.db"), 30}}
            << 2 << auto_names(2, 3);

        // The clock behind the dates of backups made since: they are the newest copies of
        // the data, kept and not counted until the clock passes them.
        QTest::newRow("clock a day behind, a backup of tomorrow")
            << Shape{Entry{auto_name(3), 3}, Entry{auto_name(-1), -1}} << 2 << QStringList();
        QTest::newRow("clock a day behind, restarted after the day's backup")
            << autos(3) + Shape{Entry{auto_name(-0.9), -0.9}} << 3 << QStringList{auto_name(3)};
        QTest::newRow("clock a month behind") << Shape{Entry{auto_name(1), 1}, Entry{auto_name(-30), -30},
                                                       Entry{auto_name(-31), -31}, Entry{auto_name(-32), -32}}
                                              << 3 << QStringList();
        QTest::newRow("clock behind, count two, many backups ahead")
            << autos(4) + Shape{Entry{auto_name(-1), -1}, Entry{auto_name(-2), -2}, Entry{auto_name(-3), -3}}
            << 2 << auto_names(2, 4);
        // Made while the clock was ahead, the clock corrected since: they stay until it
        // passes them, and the backups of the present are pruned among themselves.
        const Shape ahead{Entry{auto_name(-200), -200}, Entry{auto_name(-201), -201},
                          Entry{auto_name(-202), -202}};
        QTest::newRow("clock ahead, then corrected") << autos(3) + ahead << 3 << QStringList{auto_name(3)};
        QTest::newRow("only backups dated ahead") << ahead << 3 << QStringList();
        QTest::newRow("name ahead, file time of the past")
            << autos(3) + Shape{Entry{auto_name(-300), 0.5}} << 3 << QStringList{auto_name(3)};
        QTest::newRow("file time ahead, name of the past")
            << autos(3) + Shape{Entry{auto_name(5), -2}} << 3 << QStringList{auto_name(3)};
        QTest::newRow("name ahead by half a day")
            << autos(3) + Shape{Entry{auto_name(-0.5), 0.5}} << 3 << QStringList{auto_name(3)};

        QTest::newRow("a broken link with a backup's name")
            << autos(3) + Shape{Entry{auto_name(10), 10, Entry::BrokenLink}} << 2 << auto_names(2, 3);
        QTest::newRow("a folder with a backup's name")
            << autos(3) + Shape{Entry{auto_name(20), 20, Entry::Folder}} << 2 << auto_names(2, 3);
        QTest::newRow("a folder and a link with today's backup name")
            << Shape{Entry{auto_name(0.1), 0.1, Entry::Folder}, Entry{auto_name(0.2), 0.2, Entry::BrokenLink}}
            << 20 << QStringList();

        QTest::newRow("a user's files named like unfinished backups")
            << autos(2) +
                   Shape{Entry{QStringLiteral("unfinished_backup_notes.txt"), 3},
                         Entry{QStringLiteral("unfinished_backup_auto_today.db"), 3},
                         Entry{QStringLiteral("unfinished_backup_auto_20260614_120000_000000.db.bak"), 3}}
            << 20 << QStringList();
        // Yesterday's backup, begun before midnight: it is not the day's backup.
        const QString written = QStringLiteral("unfinished_backup_auto_20260614_235959_000000.db");
        const QString cut_short = QStringLiteral("unfinished_backup_manual_20260601_080000_000000.db");
        QTest::newRow("an unfinished backup another running copy writes")
            << autos(2) + Shape{Entry{written, 0, Entry::HeldByWriter},
                                Entry{written + QStringLiteral("-journal"), 0}, Entry{cut_short, 14},
                                Entry{cut_short + QStringLiteral("-journal"), 14}}
            << 20 << QStringList{cut_short, cut_short + QStringLiteral("-journal")};
        const QString manual = QStringLiteral("tracker_manual_20260610_080000_000000.db");
        QTest::newRow("finished backups with a journal beside them")
            << autos(2) + Shape{Entry{manual, 5}, Entry{manual + QStringLiteral("-journal"), 5},
                                Entry{auto_name(1) + QStringLiteral("-journal"), 1}}
            << 20 << QStringList();
    }
    void day_backup_in_folder_shapes() {
        QFETCH(Shape, shape);
        QFETCH(int, retention);
        QFETCH(QStringList, gone);
        QVERIFY(QDir().mkpath(root_));
        QStringList held;
        for (const Entry &entry : std::as_const(shape)) {
            const QString path = QDir(root_).filePath(entry.name);
            const QDateTime modified = kNow.addSecs(qint64(-entry.days_ago * 86400));
            switch (entry.kind) {
            case Entry::BrokenLink:
                QVERIFY(QFile::link(tmp_->filePath(QStringLiteral("missing")), path));
                continue;
            case Entry::Folder:
                QVERIFY(test_support::write_file(path + QStringLiteral("/inside.txt"), "the user's"));
                break;
            case Entry::HeldByWriter:
                held << path;
                [[fallthrough]];
            case Entry::File:
                QVERIFY(test_support::write_file(path, "backup"));
                break;
            }
            namespace fs = std::filesystem;
            fs::last_write_time(
                fs::path(path.toStdString()),
                fs::file_time_type::clock::now() +
                    std::chrono::milliseconds(QDateTime::currentDateTime().msecsTo(modified)));
        }
        test_support::HeldElsewhere writer(held);
        QVERIFY(held.isEmpty() || writer.holding());
        QStringList expected;
        for (const Entry &entry : std::as_const(shape)) {
            if (!gone.contains(entry.name))
                expected << entry.name;
        }

        const Backups backups(root_, [] { return as_time(kNow); });
        const OperationResult result = backups.create_daily(source_->getHandle(), retention);
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(QFileInfo(result.message).fileName(), auto_name(0));
        QCOMPARE(report_count(result.message), 2);
        expected << auto_name(0) << kClaim;
        expected.sort();
        QCOMPARE(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                       QDir::Name),
                 expected);
        for (const Entry &entry : std::as_const(shape)) {
            if (entry.kind == Entry::Folder)
                QCOMPARE(
                    test_support::read_file(QDir(root_).filePath(entry.name + QStringLiteral("/inside.txt"))),
                    QByteArray("the user's"));
        }
    }

    // A backup is named by the clock's reading before the copy, and the day it is made
    // for is judged by the same reading: a start just before midnight makes that day's
    // backup, and the next day makes its own.
    void backup_is_named_by_the_time_before_the_copy() {
        const QDateTime start(QDate(2026, 12, 15), QTime(23, 59, 59, 500));
        int readings = 0;
        // Every reading after the first comes after midnight, as a long copy would end.
        const Backups late(root_, [&] { return as_time(readings++ == 0 ? start : start.addSecs(2)); });
        const OperationResult first = late.daily_task(source_path(), 7, 0)();
        QVERIFY2(first.success, qPrintable(first.message));
        QCOMPARE(QFileInfo(first.message).fileName(),
                 QStringLiteral("tracker_auto_20261215_235959_500000.db"));

        const Backups next_day(root_, [] { return as_time(QDateTime(QDate(2026, 12, 16), QTime(9, 0))); });
        const OperationResult second = next_day.daily_task(source_path(), 7, 0)();
        QVERIFY2(second.success, qPrintable(second.message));
        QCOMPARE(QFileInfo(second.message).fileName(),
                 QStringLiteral("tracker_auto_20261216_090000_000000.db"));
        QCOMPARE(next_day.create_daily(source_->getHandle(), 7).message, kAlreadyDone);

        // A clock that stands still still never gives a name twice.
        const Backups stopped(root_, [] { return as_time(QDateTime(QDate(2026, 12, 16), QTime(9, 0))); });
        QStringList names;
        for (int i = 0; i < 3; ++i)
            names << QFileInfo(stopped.create(source_->getHandle(), false, 7).message).fileName();
        QCOMPARE(names, QStringList({QStringLiteral("tracker_manual_20261216_090000_000000.db"),
                                     QStringLiteral("tracker_manual_20261216_090000_000001.db"),
                                     QStringLiteral("tracker_manual_20261216_090000_000002.db")}));
    }

    // Another copy of the program starting while a backup is written leaves the copy in
    // progress alone: it is locked from its creation until it has its name.
    void copy_in_progress_outlives_another_clean_up() {
        QStringList seen;
        platform::set_fault_hook([&](const char *point) {
            if (qstrcmp(point, "backup written") != 0)
                return;
            seen = names();
            // The second copy's start: its daily check clears cut-short copies.
            Backups(root_).daily_done();
        });
        const OperationResult result = Backups(root_).create(source_->getHandle(), true, 7);
        platform::set_fault_hook({});
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].startsWith(QStringLiteral("unfinished_backup_auto_")));
        QCOMPARE(report_count(result.message), 2);
        QCOMPARE(names(), QStringList{QFileInfo(result.message).fileName()});
    }

    // Two copies started together, on two threads: the second checks the day while the
    // first is writing the day's backup, and makes none, so the first prunes only what
    // the count asks.
    void day_backups_started_together_make_one() {
        make_file(auto_name(2), kNow.addDays(-2));
        make_file(auto_name(1), kNow.addDays(-1));
        const Backups backups(root_, [] { return as_time(kNow); });
        std::promise<void> writing;
        std::promise<void> go_on;
        std::shared_future<void> resume = go_on.get_future().share();
        std::atomic<bool> first{true};
        platform::set_fault_hook([&](const char *point) {
            if (qstrcmp(point, "backup written") != 0 || !first.exchange(false))
                return;
            writing.set_value();
            resume.wait();
        });
        std::future<OperationResult> first_copy =
            std::async(std::launch::async, backups.daily_task(source_path(), 2, 0));
        const bool paused =
            writing.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready;
        OperationResult second;
        if (paused)
            second = std::async(std::launch::async, backups.daily_task(source_path(), 2, 0)).get();
        go_on.set_value();
        const OperationResult made = first_copy.get();
        platform::set_fault_hook({});

        QVERIFY(paused);
        QVERIFY2(made.success, qPrintable(made.message));
        QCOMPARE(QFileInfo(made.message).fileName(), auto_name(0));
        QVERIFY(second.success);
        QCOMPARE(second.message, kBeingMade);
        QCOMPARE(names(), QStringList({auto_name(1), auto_name(0)}));
    }

    // Of two running copies of the program, one reads the clock first but is slow to
    // create its unfinished copy while the other, started later, is past its day's check;
    // or one has made its copy and not named it yet while the other checks the day.
    // Whoever holds the claim on the day's backup makes it: the other makes none and
    // prunes nothing, so the backups of the last two days that the count keeps stay.
    void day_backup_under_one_claim_data() {
        QTest::addColumn<QString>("start_at"); // where this copy starts the other; empty: before it starts
        QTest::addColumn<QString>("pause");    // where the other waits until this copy is done
        QTest::addColumn<int>("other_later");  // the other's clock against this one's, in seconds
        QTest::addColumn<bool>("made_here");
        QTest::newRow("slow to create, the later copy renaming after it") << "backup to create"
                                                                          << "backup written" << 1 << true;
        QTest::newRow("the other slow to create, this one later") << ""
                                                                  << "backup to create" << -1 << false;
        QTest::newRow("the other renaming while this one checks") << ""
                                                                  << "backup written" << 1 << false;
    }
    void day_backup_under_one_claim() {
        QFETCH(QString, start_at);
        QFETCH(QString, pause);
        QFETCH(int, other_later);
        QFETCH(bool, made_here);
        make_file(auto_name(2), kNow.addDays(-2));
        make_file(auto_name(1), kNow.addDays(-1));
        std::unique_ptr<OtherCopy> other;
        auto start_other = [&] {
            other = std::make_unique<OtherCopy>(root_, source_path(), kNow.addSecs(other_later), pause);
        };
        if (start_at.isEmpty()) {
            start_other();
            QVERIFY(other->paused());
        }
        platform::set_fault_hook([&](const char *point) {
            if (start_at == QLatin1String(point) && !other)
                start_other();
        });
        const OperationResult here =
            Backups(root_, [] { return as_time(kNow); }).daily_task(source_path(), 3, 0)();
        platform::set_fault_hook({});
        QVERIFY(other);
        const OperationResult there = other->finish();

        QVERIFY2(here.success, qPrintable(here.message));
        QVERIFY2(there.success, qPrintable(there.message));
        const QString made = made_here ? auto_name(0) : auto_name_at(kNow.addSecs(other_later));
        QCOMPARE(QFileInfo(made_here ? here.message : there.message).fileName(), made);
        QCOMPARE(made_here ? there.message : here.message, kBeingMade);
        QStringList expected{auto_name(2), auto_name(1), made};
        expected.sort();
        QCOMPARE(names(), expected);
        QCOMPARE(report_count(QDir(root_).filePath(made)), 2);
        // The claim's file stays for the next day's backup.
        QVERIFY(QFileInfo(QDir(root_).filePath(kClaim)).isFile());
    }

    // The claim holds whatever its file's owner or mode, and where the file system grants
    // an exclusive lock only on a file open for writing: a copy that may only read it
    // still takes it, so the copy started later makes no backup. Where no claim can be
    // had (something else holds its name, or the file system grants no lock), both
    // copies make the day's backup. Either way the count of three days holds: today's
    // backups count as one, so the two days before stay and older ones go. The other copy
    // starts first and waits, holding what it could get, before it creates its copy. Both
    // read the system clock, as pruning judges the backups' file times by it.
    void day_backup_whatever_the_claim_file_data() {
        QTest::addColumn<QString>("claim_file");
        QTest::addColumn<bool>("claimable");
        QTest::newRow("owned by another user") << "another user's" << true;
        QTest::newRow("read-only") << "read-only" << true;
        QTest::newRow("exclusive locks only on files open for writing")
            << "exclusive refused on read-only" << true;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a dangling link") << "dangling link" << false;
        QTest::newRow("a link to a file") << "link" << false;
        QTest::newRow("locks refused") << "locks refused" << false;
    }
    void day_backup_whatever_the_claim_file() {
        QFETCH(QString, claim_file);
        QFETCH(bool, claimable);
        const QDateTime now = QDateTime::currentDateTime();
        QStringList older;
        for (int days = 4; days >= 1; --days) {
            older << auto_name_at(now.addDays(-days));
            make_file(older.last(), now.addDays(-days));
        }
        const QString claim = QDir(root_).filePath(kClaim);
#ifdef Q_OS_UNIX
        const bool root = ::geteuid() == 0;
#else
        const bool root = false;
#endif
        // Root may write any file, so both copies then run as an unprivileged user.
        bool as_nobody = false;
        if (claim_file == u"another user's" || claim_file == u"read-only") {
            QVERIFY(test_support::write_file(claim, ""));
            QVERIFY(QFile::setPermissions(claim, claim_file == u"read-only"
                                                     ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                                     : QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ReadGroup | QFile::ReadOther));
            if (!root && claim_file == u"another user's")
                QSKIP("Only root can make a file another user owns.");
            as_nobody = root;
#ifdef Q_OS_UNIX
            if (as_nobody) {
                for (QDir up(tmp_->path()); up.cdUp();) {
                    if (!QFileInfo(up.path()).permissions().testFlag(QFile::ExeOther))
                        QSKIP("An unprivileged user cannot reach the temporary folder here.");
                }
                QVERIFY(::chown(QFile::encodeName(root_).constData(), kNobody, kNobody) == 0);
                if (claim_file == u"read-only")
                    QVERIFY(::chown(QFile::encodeName(claim).constData(), kNobody, kNobody) == 0);
                for (const QString &folder : {tmp_->path(), QFileInfo(root_).path()})
                    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner | QFile::ReadOther |
                                                              QFile::ExeOther));
            }
#endif
        } else if (claim_file == u"folder") {
            QVERIFY(QDir().mkpath(claim));
        } else if (claim_file == u"dangling link") {
            QVERIFY(QFile::link(tmp_->filePath(QStringLiteral("missing")), claim));
        } else if (claim_file == u"link") {
            QVERIFY(test_support::write_file(tmp_->filePath(QStringLiteral("elsewhere")), ""));
            QVERIFY(QFile::link(tmp_->filePath(QStringLiteral("elsewhere")), claim));
        }
        QStringList options;
        if (as_nobody)
            options << kAsNobody;
        if (claim_file == u"locks refused")
            options << kRefuseLocks;
        else if (claim_file == u"exclusive refused on read-only")
            options << kRefuseReadOnlyExclusive;

        OtherCopy other(root_, source_path(), QDateTime(), QStringLiteral("backup to create"), options);
        QVERIFY(other.paused());
        OperationResult here;
        if (as_nobody) {
            here = OtherCopy(root_, source_path(), QDateTime(), QString(), options).finish();
        } else {
            refuse_locks(options);
            here = Backups(root_).daily_task(source_path(), 3, 0)();
            platform::set_lock_refusal(nullptr);
        }
        const OperationResult there = other.finish();

        QVERIFY2(here.success, qPrintable(here.message));
        QVERIFY2(there.success, qPrintable(there.message));
        const QString made_today =
            QStringLiteral("tracker_auto_") + now.toString(QStringLiteral("yyyyMMdd_"));
        QStringList expected = older.mid(2);
        expected << QFileInfo(there.message).fileName();
        if (claimable)
            QCOMPARE(here.message, kBeingMade);
        else
            expected << QFileInfo(here.message).fileName();
        expected.sort();
        QCOMPARE(names(), expected);
        for (const QString &name : names().mid(2))
            QVERIFY2(name.startsWith(made_today), qPrintable(name));
    }

    // Where the file system grants no lock, two copies started together each make the
    // day's backup, day after day, and the count of three days holds all the same: the two
    // of a day count as one, so neither deletes a backup the other keeps. The other copy
    // checks the day first and waits until this one is done. The clocks read noon of the
    // days after today, so that no file written now lies ahead of them.
    void no_lock_over_several_days() {
        const QDateTime first(QDate::currentDate().addDays(1), QTime(12, 0));
        QList<std::pair<QString, QString>> made; // each backup's day and name
        for (int days = 8; days >= 1; --days) {
            const QDateTime when = first.addDays(-days);
            made.append({when.toString(QStringLiteral("yyyyMMdd")), auto_name_at(when)});
            make_file(made.last().second, when);
        }
        for (int day = 0; day < 3; ++day) {
            const QDateTime clock = first.addDays(day);
            OtherCopy other(root_, source_path(), clock.addSecs(-1), QStringLiteral("backup to create"),
                            {kRefuseLocks});
            QVERIFY(other.paused());
            refuse_locks({kRefuseLocks});
            const OperationResult here =
                Backups(root_, [clock] { return as_time(clock); }).daily_task(source_path(), 3, 0)();
            platform::set_lock_refusal(nullptr);
            const OperationResult there = other.finish();
            QVERIFY2(here.success, qPrintable(here.message));
            QVERIFY2(there.success, qPrintable(there.message));
            for (const OperationResult &result : {here, there})
                made.append(
                    {clock.toString(QStringLiteral("yyyyMMdd")), QFileInfo(result.message).fileName()});

            QStringList days;
            for (const auto &[backup_day, name] : std::as_const(made)) {
                if (!days.contains(backup_day))
                    days << backup_day;
            }
            std::sort(days.begin(), days.end(), std::greater<>());
            days = days.mid(0, 3);
            QStringList expected;
            for (const auto &[backup_day, name] : std::as_const(made)) {
                if (days.contains(backup_day))
                    expected << name;
            }
            expected.sort();
            QCOMPARE(names(), expected);
            QCOMPARE(expected.size(), day == 0 ? 4 : day == 1 ? 5 : 6);
        }
    }

    // Where the file system grants no lock, nobody can tell whether an unfinished backup
    // is still being written: the day's backup is made all the same, and the clean-up
    // removes only what is certainly abandoned. The clock is three days ahead, so that
    // files written just now pass for three days old.
    void leftovers_where_no_lock_is_granted() {
        const QDateTime now = QDateTime::currentDateTime().addDays(3);
        const QString today = now.toString(QStringLiteral("yyyyMMdd"));
        const QString todays = QStringLiteral("unfinished_backup_auto_%1_010000_000000.db").arg(today);
        const QString old = QStringLiteral("unfinished_backup_auto_%1_010000_000000.db")
                                .arg(now.addDays(-3).toString(QStringLiteral("yyyyMMdd")));
        const QString ahead = QStringLiteral("unfinished_backup_manual_%1_010000_000000.db").arg(today);
        make_file(todays, now.addSecs(-3600));
        make_file(ahead, now.addDays(2));
        make_file(old);
        make_file(old + QStringLiteral("-journal"));

        platform::set_lock_refusal([](bool, bool) { return ENOLCK; });
        const Backups backups(root_, [now] { return as_time(now); });
        const OperationResult result = backups.daily_task(source_path(), 3, 0)();
        platform::set_lock_refusal(nullptr);

        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(QFileInfo(result.message).fileName(),
                 QStringLiteral("tracker_auto_%1.db").arg(store_support::backup_stamp(as_time(now))));
        QStringList expected{todays, ahead, QFileInfo(result.message).fileName()};
        expected.sort();
        QCOMPARE(names(), expected);
    }

    // Copies in quick succession each get a name of their own, made complete, and a copy
    // prunes nothing, whatever its kind.
    void copies_in_a_row_keep_their_own_names_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("folder_exists");
        QTest::newRow("pre-upgrade, folder made with its parents") << QStringLiteral("pre_upgrade") << false;
        QTest::newRow("automatic, beside older ones") << QStringLiteral("auto") << true;
    }
    void copies_in_a_row_keep_their_own_names() {
        QFETCH(QString, kind);
        QFETCH(bool, folder_exists);
        if (folder_exists) {
            for (const QString &old : {QStringLiteral("20240101"), QStringLiteral("20240102")})
                make_file(QStringLiteral("tracker_auto_%1_000000_000000.db").arg(old),
                          QDateTime::currentDateTime().addDays(-30));
        }
        QStringList expected = names();

        const Backups backups(root_);
        const QRegularExpression name(QStringLiteral("^tracker_%1_%2_\\d{6}_\\d{6}\\.db$").arg(kind, day()));
        for (int i = 0; i < 3; ++i) {
            QString destination;
            const QString error = backups.write_copy(source_->getHandle(), kind, destination);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const QFileInfo made(destination);
            QCOMPARE(made.path(), root_);
            QVERIFY2(name.match(made.fileName()).hasMatch(), qPrintable(made.fileName()));
            QCOMPARE(report_count(destination), 2);
            expected << made.fileName();
        }
        // Three new names, the older backups, and no unfinished copy.
        expected.sort();
        QCOMPARE(names(), expected);
    }

    // Pruning takes only automatic backups directly in the folder: other files stay, even
    // when they are older than every backup pruned.
    void pruning_leaves_other_files_alone_data() {
        QTest::addColumn<QString>("other");
        QTest::newRow("pre-upgrade backup")
            << QStringLiteral("tracker_pre_upgrade_20200101_000000_000000.db");
        QTest::newRow("unrelated file") << QStringLiteral("notes.txt");
        QTest::newRow("another ending") << QStringLiteral("tracker_auto_20200101_000000_000000.db.bak");
        QTest::newRow("no separator") << QStringLiteral("tracker_auto.db");
        QTest::newRow("in a subfolder") << QStringLiteral("old/tracker_auto_20200101_000000_000000.db");
#ifndef Q_OS_WIN
        // Names compare as the file system compares them.
        QTest::newRow("other case") << QStringLiteral("TRACKER_AUTO_20200101_000000_000000.db");
#endif
    }
    void pruning_leaves_other_files_alone() {
        QFETCH(QString, other);
        const QDateTime now = QDateTime::currentDateTime();
        make_file(other, now.addDays(-30));
        make_file(QStringLiteral("tracker_auto_20240101_000000_000000.db"), now.addDays(-2));
        make_file(QStringLiteral("tracker_auto_20240102_000000_000000.db"), now.addDays(-1));

        const OperationResult result = Backups(root_).create(source_->getHandle(), true, 1);
        QVERIFY2(result.success, qPrintable(result.message));

        QStringList expected{QFileInfo(result.message).fileName()};
        if (!other.contains(QLatin1Char('/')))
            expected << other;
        expected.sort();
        QCOMPARE(names(), expected);
        QVERIFY(QFileInfo::exists(QDir(root_).filePath(other)));
    }

    // Only a finished automatic backup made today makes the day's one; cut-short copies
    // are cleared whenever the day is checked, due or not. Once made, it is not made again.
    void daily_backup_is_made_once_a_day_data() {
        QTest::addColumn<QStringList>("present"); // files in the folder; none: no folder
        QTest::addColumn<bool>("due");
        QTest::addColumn<QStringList>("kept"); // what the check leaves
        const QString todays = QStringLiteral("tracker_auto_%1_080000_000000.db").arg(day());
        const QString unfinished = QStringLiteral("unfinished_backup_auto_%1_090000_000000.db").arg(day());
        const QString pre_upgrade = QStringLiteral("tracker_pre_upgrade_%1_080000_000000.db").arg(day());
        const QString yesterdays = QStringLiteral("tracker_auto_%1_235959_999999.db").arg(day(1));
        QTest::newRow("no folder yet") << QStringList() << true << QStringList();
        QTest::newRow("today's backup") << QStringList{todays} << false << QStringList{todays};
        QTest::newRow("today's backup and an unfinished copy")
            << QStringList{todays, unfinished} << false << QStringList{todays};
        QTest::newRow("only an unfinished copy") << QStringList{unfinished} << true << QStringList();
        QTest::newRow("today's pre-upgrade copy")
            << QStringList{pre_upgrade} << true << QStringList{pre_upgrade};
        QTest::newRow("yesterday's backup") << QStringList{yesterdays} << true << QStringList{yesterdays};
    }
    void daily_backup_is_made_once_a_day() {
        QFETCH(QStringList, present);
        QFETCH(bool, due);
        QFETCH(QStringList, kept);
        for (const QString &name : std::as_const(present))
            make_file(name);

        const Backups backups(root_);
        const std::optional<OperationResult> done = backups.daily_done();
        QCOMPARE(!done, due);
        if (done) {
            QVERIFY(done->success);
            QCOMPARE(done->message, kAlreadyDone);
        }
        QVERIFY(QFileInfo(root_).isDir());
        QCOMPARE(names(), kept);

        const auto task = backups.daily_task(source_path(), 7, 0);
        const OperationResult first = task();
        QVERIFY(first.success);
        if (due) {
            QVERIFY(QFileInfo(first.message).fileName().startsWith(QStringLiteral("tracker_auto_") + day()));
            QCOMPARE(report_count(first.message), 2);
            kept << QFileInfo(first.message).fileName();
            kept.sort();
        } else {
            QCOMPARE(first.message, kAlreadyDone);
        }
        const OperationResult again = task();
        QVERIFY(again.success);
        QCOMPARE(again.message, kAlreadyDone);
        QCOMPARE(names(), kept);
    }

    // A backup that cannot be made says what could not be done to which file, and leaves
    // no part of a copy behind.
    void failure_names_the_file_and_leaves_no_copy_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("daily"); // the day's task, else a manual backup
        for (const char *situation :
             {"file in place of the folder", "data file locked", "disk full", "folder not writable"}) {
            QTest::addRow("%s, manual", situation) << QString::fromLatin1(situation) << false;
            QTest::addRow("%s, daily", situation) << QString::fromLatin1(situation) << true;
        }
        QTest::newRow("data file missing, daily") << QStringLiteral("data file missing") << true;
    }
    void failure_names_the_file_and_leaves_no_copy() {
        QFETCH(QString, situation);
        QFETCH(bool, daily);
        QString database = source_path();
        QStringList named{root_};
        std::optional<SQLite::Database> locker;
        std::unique_ptr<test_support::SmallDisk> disk;
        if (situation == u"file in place of the folder") {
            QVERIFY(test_support::write_file(root_, "in the way"));
        } else if (situation == u"data file locked") {
            locker.emplace(database.toStdString(), SQLite::OPEN_READWRITE);
            locker->exec("BEGIN EXCLUSIVE");
            locker->exec("UPDATE bugs SET status = 'Closed'");
            named << database;
        } else if (situation == u"disk full") {
            disk = std::make_unique<test_support::SmallDisk>(root_, 64 * 1024);
            if (!disk->isValid())
                QSKIP("A small disk cannot be mounted here.");
            disk->fill();
        } else if (situation == u"folder not writable") {
            QVERIFY(QDir().mkpath(root_));
            QVERIFY(QFile::setPermissions(root_, QFile::ReadOwner | QFile::ExeOwner));
            if (test_support::write_file(QDir(root_).filePath(QStringLiteral("probe")), "probe")) {
                QFile::remove(QDir(root_).filePath(QStringLiteral("probe")));
                QFile::setPermissions(root_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("The folder can be written all the same here (as root).");
            }
        } else {
            database = tmp_->filePath(QStringLiteral("missing.db"));
            named = QStringList{database};
        }

        const Backups backups(root_);
        const OperationResult result =
            daily ? backups.daily_task(database, 7, 0)() : backups.create(source_->getHandle(), false, 7);
        if (situation == u"folder not writable")
            QFile::setPermissions(root_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!result.success);
        QVERIFY2(result.message.startsWith(QStringLiteral("Could not ")), qPrintable(result.message));
        for (const QString &path : std::as_const(named))
            QVERIFY2(result.message.contains(QDir::toNativeSeparators(path)), qPrintable(result.message));
        if (QFileInfo(root_).isDir()) {
            QStringList left = names();
            left.removeOne(QStringLiteral("filler"));
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        }
    }
};

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == kChild)
        return run_other_copy(arguments);
    TestBackupsClass test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_backups_class.moc"
