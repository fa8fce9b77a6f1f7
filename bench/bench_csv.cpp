#include "bench_csv.h"

#include "core/csv.h"
#include "core/data_manager.h"
#include "report_generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace bench {

namespace {

const char kChildSwitch[] = "--csv-import-case";
constexpr long kMemoryLimitKb = 400 * 1024;

long peak_memory_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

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
    DataManager store(path);
    if (reports > 0)
        populate(store, reports);
    return path;
}

struct ImportFigures {
    bool ok = false;
    double ms = 0;
    long peak_kb = 0;
    QString summary;
};

ImportFigures run_child(const QString &db_template, const QString &db_path, const QString &csv_path,
                        const QString &policy) {
    ImportFigures figures;
    QFile::remove(db_path);
    if (!QFile::copy(db_template, db_path))
        return figures;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildSwitch), db_path, csv_path, policy});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        figures.summary = QString::fromUtf8(child.readAllStandardError()).trimmed();
        return figures;
    }
    // "<ms> <peak kB> <summary>"
    const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    const QStringList parts = line.split(u' ');
    if (parts.size() < 3)
        return figures;
    figures.ok = true;
    figures.ms = parts[0].toDouble();
    figures.peak_kb = parts[1].toLong();
    figures.summary = parts.mid(2).join(u' ');
    return figures;
}

void print_import(const char *store, const QString &policy, const ImportFigures &figures) {
    std::printf("import %-26s %-7s %9.0f ms   peak %6.1f MB%s   %s\n", store, qPrintable(policy), figures.ms,
                double(figures.peak_kb) / 1024.0, figures.peak_kb > kMemoryLimitKb ? " (OVER 400 MB)" : "",
                qPrintable(figures.summary));
    std::fflush(stdout);
}

// The sqlite3 shell's ".import" of the same file into a table of the same columns.
double time_sqlite_shell_import(const QString &db_path, const QString &csv_path) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    QFile::remove(db_path);
    QProcess create;
    create.start(shell,
                 {db_path, QStringLiteral("CREATE TABLE bugs (id TEXT PRIMARY KEY, date TEXT, time TEXT, "
                                          "type TEXT, priority TEXT, location TEXT, description TEXT, "
                                          "status TEXT, solution TEXT, version TEXT, system TEXT, "
                                          "ticket_id TEXT)")});
    if (!create.waitForFinished(-1) || create.exitCode() != 0)
        return -1;

    QProcess import;
    QElapsedTimer timer;
    timer.start();
    import.start(shell, {db_path});
    import.write(QStringLiteral(".mode csv\n.separator ;\n.import --skip 1 '%1' bugs\n")
                     .arg(QString(csv_path).replace(u'\'', QStringLiteral("''")))
                     .toUtf8());
    import.closeWriteChannel();
    if (!import.waitForFinished(-1) || import.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

bool run_csv_import_child(int argc, char **argv, int *status) {
    if (argc != 5 || std::strcmp(argv[1], kChildSwitch) != 0)
        return false;
    const QString db_path = QString::fromLocal8Bit(argv[2]);
    const QString csv_path = QString::fromLocal8Bit(argv[3]);
    const QString policy = QString::fromLocal8Bit(argv[4]);
    DataManager store(db_path);
    QElapsedTimer timer;
    timer.start();
    const OperationResult result =
        store.import_csv_to_db(csv_path, QStringLiteral("Benchmark - 1.0"), policy);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QString summary = result.message;
    if (result.success) // keep the counters only
        summary = summary.section(u'\n', 2).replace(u'\n', QStringLiteral(", "));
    std::printf("%.1f %ld %s%s\n", ms, peak_memory_kb(),
                result.success ? "" : "refused: ", qPrintable(summary.replace(u'\n', u' ')));
    *status = 0;
    return true;
}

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
    const QString full_store = make_store(file("full.db"), count);
    QList<BugReport> others;
    QList<BugReport> conflicts;
    {
        ReportGenerator generator(1);
        for (int i = 0; i < count; ++i) {
            BugReport report = generator.unique_report(i + 1);
            conflicts << report;
            report.id = QStringLiteral("IMP-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            others << report;
        }
        ReportGenerator same_ids(1);
        for (int i = 0; i < count; ++i)
            conflicts[i].id = same_ids.next().id;
    }
    const QString others_csv = file("others.csv");
    const QString conflicts_csv = file("conflicts.csv");
    if (!write_csv(others_csv, others) || !write_csv(conflicts_csv, conflicts))
        return;
    others.clear();
    conflicts.clear();
    std::printf("\nCSV: %d-row files of %.1f MB\n", count, double(QFileInfo(others_csv).size()) / 1e6);

    {
        DataManager store(full_store);
        QElapsedTimer timer;
        timer.start();
        const OperationResult result = store.export_to_csv(file("export.csv"));
        std::printf("export_to_csv of %d reports                 %9.0f ms   %s, %.1f MB written\n", count,
                    double(timer.nsecsElapsed()) / 1e6, qPrintable(result.message),
                    double(QFileInfo(file("export.csv")).size()) / 1e6);
    }

    const double shell_ms = time_sqlite_shell_import(file("shell.db"), others_csv);
    std::printf("sqlite3 shell .import of the same file          %9.0f ms\n", shell_ms);

    const QStringList policies = {DuplicatePolicy::new_id, DuplicatePolicy::skip, DuplicatePolicy::update,
                                  DuplicatePolicy::stop};
    double empty_ms = 0;
    double full_worst_ratio = 0;
    long peak_kb = 0;
    for (const QString &policy : policies) {
        const ImportFigures empty = run_child(empty_store, file("case.db"), others_csv, policy);
        print_import("into empty store", policy, empty);
        const ImportFigures full = run_child(full_store, file("case.db"), others_csv, policy);
        print_import("into store of other reps", policy, full);
        if (!empty.ok || !full.ok)
            continue;
        empty_ms = std::max(empty_ms, empty.ms);
        full_worst_ratio = std::max(full_worst_ratio, full.ms / empty.ms);
        peak_kb = std::max({peak_kb, empty.peak_kb, full.peak_kb});
    }
    for (const QString &policy : policies) {
        const ImportFigures conflicting = run_child(full_store, file("case.db"), conflicts_csv, policy);
        print_import("every ID a conflict", policy, conflicting);
        if (conflicting.ok)
            peak_kb = std::max(peak_kb, conflicting.peak_kb);
    }

    std::printf("import into empty store / sqlite3 .import:        %.2f (goal at most 4)\n",
                shell_ms > 0 ? empty_ms / shell_ms : -1.0);
    std::printf("import into full store / into empty store:        %.2f (goal at most 1.5)\n",
                full_worst_ratio);
    std::printf("peak memory of an import:                         %.1f MB (goal under 400)\n",
                double(peak_kb) / 1024.0);
    std::fflush(stdout);
}

} // namespace bench
