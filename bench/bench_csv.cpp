/*
 * Measures CSV export and import of generated bug reports and sets import against the sqlite3
 * shell's own ".import" of the same file. run_csv_benchmarks builds template store files and two
 * CSV files in a temporary folder. For each import case it copies a template and starts this same
 * program again with kChildSwitch, which run_csv_import_child answers by importing once and
 * printing one line of figures. run_child parses that line, median folds three rounds into one
 * figure per case, and the closing lines set the slowest cases against the shell and against each
 * other.
 */
#include "bench_csv.h"

#include "core/csv/csv.h"
#include "core/store/data_manager.h"
#include "report_generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace bench {

namespace {

// Must match in both directions: run_child passes it as argv[1] and run_csv_import_child accepts a
// run only when argv[1] equals it.
const char kChildSwitch[] = "--csv-import-case";
// 400 MB expressed in kB, the unit of the peak figures, so print_import can compare peak_kb with
// it directly.
constexpr long kMemoryLimitKb = 400 * 1024;

// The process's own peak resident memory. ru_maxrss would carry the parent's peak
// over fork and exec, so the high-water mark of this address space is read instead.
long peak_memory_kb() {
    // A status line reads like "VmHWM:    153000 kB": mid(6) drops the label, trimmed() the
    // padding, and the first space-separated token "153000" is the number of kB.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    // Used only when the status file can't be opened or has no VmHWM line; on Linux ru_maxrss is
    // also counted in kB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// CPU time (user and system) of this process or of its waited-for children, in ms. The
// machine may be busy with other work: CPU time compares fairer than the wall clock.
double cpu_ms(int who) {
    rusage usage{};
    getrusage(who, &usage);
    // Seconds are scaled up and microseconds scaled down to ms, e.g. user 1 s 500000 us plus
    // system 0 s 250000 us gives 1000 + 750 = 1750 ms.
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
}

// Writes the header record followed by one record per report, with fields taken by index from 0 to
// FieldCount - 1. The whole text is built in memory and written in a single call. Returns false
// when the file can't be opened or when write reports an error.
bool write_csv(const QString &path, const QList<BugReport> &reports) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text;
    csv::append_record(text, csv::CSV_HEADERS);
    QStringList fields;
    for (const BugReport &report : reports) {
        fields.clear();
        for (int i = 0; i < BugReport::FieldCount; ++i)
            fields << report[i];
        csv::append_record(text, fields);
    }
    return file.write(text.toUtf8()) >= 0;
}

// A store file made once and copied for every case, so each import starts alike.
QString make_store(const QString &path, int reports) {
    // Creating and closing a DataManager leaves an empty store with its schema; populate then adds
    // the reports when any are asked for.
    DataManager(path).close(); // the schema
    if (reports > 0)
        populate(path, reports);
    return path;
}

// Figures of one child import; ok stays false unless the child exited with status 0 and printed at
// least four fields.
struct ImportFigures {
    bool ok = false;
    double ms = 0;
    double cpu_ms = 0;
    long peak_kb = 0;
    // The child's summary when ok; its stderr text when it failed or could not be waited for.
    QString summary;
};

// QFile::copy won't overwrite an existing file, so the previous case's store is removed first; a
// failed copy returns figures that are not ok and have an empty summary.
ImportFigures run_child(const QString &db_template, const QString &db_path, const QString &csv_path,
                        const QString &policy) {
    ImportFigures figures;
    QFile::remove(db_path);
    if (!QFile::copy(db_template, db_path))
        return figures;
    QProcess child;
    // Argument order (switch, store, CSV, policy) has to match how run_csv_import_child reads
    // argv[2] to argv[4].
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildSwitch), db_path, csv_path, policy});
    // A timeout of -1 waits as long as the import takes.
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        figures.summary = QString::fromUtf8(child.readAllStandardError()).trimmed();
        return figures;
    }
    // "<ms> <CPU ms> <peak kB> <summary>"
    const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // For example "812.4 790.1 153000 1000 added, 0 skipped" gives 812.4 ms, 790.1 ms of CPU,
    // 153000 kB and the summary "1000 added, 0 skipped"; splitting on single spaces means the
    // summary is rejoined from part 3 on.
    const QStringList parts = line.split(u' ');
    if (parts.size() < 4)
        return figures;
    figures.ok = true;
    figures.ms = parts[0].toDouble();
    figures.cpu_ms = parts[1].toDouble();
    figures.peak_kb = parts[2].toLong();
    figures.summary = parts.mid(3).join(u' ');
    return figures;
}

void print_import(const char *store, const QString &policy, const ImportFigures &figures) {
    // The peak is printed in MB (kB / 1024) and flagged once it passes kMemoryLimitKb.
    std::printf("import %-22s %-7s %6.0f ms (process CPU %6.0f ms)   peak %6.1f MB%s   %s\n", store,
                qPrintable(policy), figures.ms, figures.cpu_ms, double(figures.peak_kb) / 1024.0,
                figures.peak_kb > kMemoryLimitKb ? " (OVER 400 MB)" : "", qPrintable(figures.summary));
    std::fflush(stdout);
}

// Takes the value at index size / 2 after sorting, which for an even count is the upper of the two
// middle values. It needs at least one value.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The run of median time; not ok when any run failed (its message shows why).
ImportFigures median(std::vector<ImportFigures> runs) {
    for (const ImportFigures &run : runs) {
        if (!run.ok)
            return run;
    }
    // For wall times 900, 800 and 1000 ms the runs sort to 800, 900 and 1000, and the 900 ms run
    // is taken.
    std::sort(runs.begin(), runs.end(),
              [](const ImportFigures &a, const ImportFigures &b) { return a.ms < b.ms; });
    ImportFigures middle = runs[runs.size() / 2];
    std::vector<double> cpu;
    for (const ImportFigures &run : runs) {
        cpu.push_back(run.cpu_ms);
        // The CPU figure is the median of its own values, not that run's, while the peak is the
        // highest of all runs, since the memory goal applies to every run.
        middle.peak_kb = std::max(middle.peak_kb, run.peak_kb);
    }
    middle.cpu_ms = median(cpu);
    return middle;
}

// The sqlite3 shell's ".import" of the same file into a table of the same columns.
struct ShellFigures {
    // Both figures stay -1 when sqlite3 is not on the PATH or either shell run fails; the closing
    // ratios test for this and print -1.
    double ms = -1;
    double cpu_ms = -1;
};

// Builds an empty table with the same twelve text columns and times the shell importing the CSV
// file into it.
ShellFigures time_sqlite_shell_import(const QString &db_path, const QString &csv_path) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return {};
    QFile::remove(db_path);
    QProcess create;
    create.start(shell,
                 {db_path, QStringLiteral("CREATE TABLE bugs (id TEXT PRIMARY KEY, date TEXT, time TEXT, "
                                          "type TEXT, priority TEXT, location TEXT, description TEXT, "
                                          "status TEXT, solution TEXT, version TEXT, system TEXT, "
                                          "ticket_id TEXT)")});
    // The table is created in a separate shell run, waited for before cpu_before is read, so its
    // CPU time stays out of the figure.
    if (!create.waitForFinished(-1) || create.exitCode() != 0)
        return {};

    QProcess import;
    // RUSAGE_CHILDREN only grows when a child is waited for, so the difference after
    // waitForFinished is the import shell's CPU time.
    const double cpu_before = cpu_ms(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    // The clock starts before the shell is launched, so process start-up counts toward the wall
    // time.
    timer.start();
    import.start(shell, {db_path});
    import.write(QStringLiteral(".mode csv\n.separator ;\n.import --skip 1 '%1' bugs\n")
                     .arg(QString(csv_path).replace(u'\'', QStringLiteral("''")))
                     .toUtf8());
    import.closeWriteChannel();
    // The commands reach the shell on stdin, and closing the write channel ends its input.
    // ".separator ;" sets the field separator, "--skip 1" skips the header row, and each single
    // quote in the path is doubled to keep the quoted file name whole.
    if (!import.waitForFinished(-1) || import.exitCode() != 0)
        return {};
    return {double(timer.nsecsElapsed()) / 1e6, cpu_ms(RUSAGE_CHILDREN) - cpu_before};
}

} // namespace

// Expects exactly five arguments: the program, the switch, the store path, the CSV path and the
// policy. Any other call returns false so that main carries on as usual.
bool run_csv_import_child(int argc, char **argv, int *status) {
    if (argc != 5 || std::strcmp(argv[1], kChildSwitch) != 0)
        return false;
    const QString db_path = QString::fromLocal8Bit(argv[2]);
    const QString csv_path = QString::fromLocal8Bit(argv[3]);
    const QString policy = QString::fromLocal8Bit(argv[4]);
    // The store is opened before the clock starts, so the figures cover import_csv_to_db alone.
    DataManager store(db_path);
    const double cpu_before = cpu_ms(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    const OperationResult result =
        store.import_csv_to_db(csv_path, QStringLiteral("Benchmark - 1.0"), policy);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double cpu = cpu_ms(RUSAGE_SELF) - cpu_before;
    QString summary = result.message;
    // A refused import is still exit status 0 and a parseable line; the "refused: " prefix in the
    // summary is what tells it apart from a success.
    if (result.success) // keep the counters only
        summary = summary.section(u'\n', 2).replace(u'\n', QStringLiteral(", "));
    else if (summary.size() > 100) // a refusal lists every conflicting ID
        summary = summary.left(100) + QStringLiteral("...");
    // The field order must match how run_child parses the line. Newlines in the summary become
    // spaces so the whole figure fits on the single trimmed line the parent reads.
    std::printf("%.1f %.1f %ld %s%s\n", ms, cpu, peak_memory_kb(),
                result.success ? "" : "refused: ", qPrintable(summary.replace(u'\n', u' ')));
    *status = 0;
    return true;
}

// Every file lives in a QTemporaryDir that is removed when the function returns; if the folder
// can't be made, nothing runs.
void run_csv_benchmarks(int count) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return;
    auto file = [&](const char *name) {
        return dir.filePath(QString::fromLatin1(name));
    };

    // Stored reports as the report generator makes them; files of other reports (new
    // IDs, new content) and of the stored IDs with new content (every ID a conflict).
    const QString empty_store = make_store(file("empty.db"), 0);
    // Both templates are built once, and run_child copies one of them for each import, so no
    // import sees what an earlier one wrote.
    const QString full_store = make_store(file("full.db"), count);
    QList<BugReport> others;
    QList<BugReport> conflicts;
    {
        // Each generated report goes into both lists. The others copy is renamed IMP-000001,
        // IMP-000002 and so on (six digits, zero-padded); the conflicts copy keeps the content.
        ReportGenerator generator(1);
        for (int i = 0; i < count; ++i) {
            BugReport report = generator.unique_report(i + 1);
            conflicts << report;
            report.id = QStringLiteral("IMP-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            others << report;
        }
        // A second generator with the same seed, stepped with next(), supplies the conflicts' IDs.
        ReportGenerator same_ids(1);
        for (int i = 0; i < count; ++i)
            conflicts[i].id = same_ids.next().id;
    }
    const QString others_csv = file("others.csv");
    const QString conflicts_csv = file("conflicts.csv");
    if (!write_csv(others_csv, others) || !write_csv(conflicts_csv, conflicts))
        return;
    // The parent no longer needs the report lists once they are written; the files are all the
    // later cases read.
    others.clear();
    conflicts.clear();
    std::printf("\nCSV: %d-row files of %.1f MB\n", count, double(QFileInfo(others_csv).size()) / 1e6);

    {
        // Export is timed inside this process, from the full store, because no memory figure is
        // taken for it.
        DataManager store(full_store);
        QElapsedTimer timer;
        timer.start();
        const OperationResult result = store.export_to_csv(file("export.csv"));
        std::printf("export_to_csv of %d reports                 %9.0f ms   %s, %.1f MB written\n", count,
                    double(timer.nsecsElapsed()) / 1e6, qPrintable(result.message),
                    double(QFileInfo(file("export.csv")).size()) / 1e6);
    }

    // Every case runs a few times, the shell's import among them, so that a change in
    // the machine's load weighs on all alike; each figure is the median of its runs.
    const QStringList policies = {DuplicatePolicy::new_id, DuplicatePolicy::skip, DuplicatePolicy::update,
                                  DuplicatePolicy::stop};
    constexpr int kRounds = 3;
    std::vector<ShellFigures> shell_runs;
    QMap<QString, std::vector<ImportFigures>> empty_runs, full_runs;
    // Within each round the shell runs first, then each policy runs against the empty store and
    // then the full one, so every case gets three runs spread across the same stretch of time.
    for (int round = 0; round < kRounds; ++round) {
        shell_runs.push_back(time_sqlite_shell_import(file("shell.db"), others_csv));
        for (const QString &policy : policies) {
            empty_runs[policy].push_back(run_child(empty_store, file("case.db"), others_csv, policy));
            full_runs[policy].push_back(run_child(full_store, file("case.db"), others_csv, policy));
        }
    }
    ShellFigures shell;
    {
        std::vector<double> ms, cpu;
        for (const ShellFigures &run : shell_runs) {
            ms.push_back(run.ms);
            cpu.push_back(run.cpu_ms);
        }
        // With no sqlite3 shell every run is -1, so the median is -1 as well.
        shell = {median(ms), median(cpu)};
    }
    std::printf("sqlite3 shell .import of the same file     %6.0f ms (process CPU %6.0f ms)   median of %d\n",
                shell.ms, shell.cpu_ms, kRounds);

    // These keep the worst case across policies: the slowest empty-store import, and the largest
    // full-to-empty ratio, e.g. 600 ms full over 500 ms empty gives 1.2.
    double empty_ms = 0, empty_cpu = 0, full_ratio = 0, full_cpu_ratio = 0;
    long peak_kb = 0;
    for (const QString &policy : policies) {
        const ImportFigures empty = median(empty_runs[policy]);
        print_import("into empty store", policy, empty);
        const ImportFigures full = median(full_runs[policy]);
        print_import("into store of others", policy, full);
        // A policy whose runs failed is printed with its message but left out of the ratios and
        // the peak.
        if (!empty.ok || !full.ok)
            continue;
        empty_ms = std::max(empty_ms, empty.ms);
        empty_cpu = std::max(empty_cpu, empty.cpu_ms);
        full_ratio = std::max(full_ratio, full.ms / empty.ms);
        full_cpu_ratio = std::max(full_cpu_ratio, full.cpu_ms / empty.cpu_ms);
        peak_kb = std::max({peak_kb, empty.peak_kb, full.peak_kb});
    }
    for (const QString &policy : policies) {
        // Conflict cases run once per policy rather than as medians, and add only to the peak
        // figure.
        const ImportFigures conflicting = run_child(full_store, file("case.db"), conflicts_csv, policy);
        print_import("every ID a conflict", policy, conflicting);
        if (conflicting.ok)
            peak_kb = std::max(peak_kb, conflicting.peak_kb);
    }

    // The ratio is printed as -1 when the shell figures are missing.
    std::printf("slowest import into empty store / sqlite3 .import: wall %.2f, CPU %.2f (goal at most 3)\n",
                shell.ms > 0 ? empty_ms / shell.ms : -1.0,
                shell.cpu_ms > 0 ? empty_cpu / shell.cpu_ms : -1.0);
    std::printf("import into store of others / into empty store:    wall %.2f, CPU %.2f (goal at most 1.5)\n",
                full_ratio, full_cpu_ratio);
    std::printf("peak memory of an import process:                  %.1f MB (goal under 400)\n",
                double(peak_kb) / 1024.0);
    std::fflush(stdout);
}

} // namespace bench
