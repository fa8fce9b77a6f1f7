// Times the data store's operations on a database of realistic size and prints one
// line per case: the median, the slowest run and the number of runs.

#include "bench_csv.h"
#include "bench_scale.h"
#include "core/file_names.h"
#include "core/store/data_manager.h"
#include "platform/platform.h"
#include "report_generator.h"
#include "window_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Sorts the runs, then prints the upper median and the maximum in microseconds (ns / 1000).
void report_case(const char *name, std::vector<qint64> nanos) {
    std::sort(nanos.begin(), nanos.end());
    const double median = double(nanos[nanos.size() / 2]) / 1000.0;
    const double worst = double(nanos.back()) / 1000.0;
    std::printf("%-52s median %10.1f us   max %10.1f us   runs %zu\n", name, median, worst, nanos.size());
    std::fflush(stdout);
}

// The body receives the run number, which the cases use to pick a different report each run.
void time_case(const char *name, int runs, const std::function<void(int)> &body) {
    std::vector<qint64> nanos;
    nanos.reserve(size_t(runs));
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        body(i);
        nanos.push_back(timer.nsecsElapsed());
    }
    report_case(name, std::move(nanos));
}

// Keeps the optimiser from dropping a result.
volatile const void *g_sink = nullptr;
// Writing the address to the volatile pointer counts as a use of the value, so its computation
// can't be dropped.
template <typename T> void keep(const T &value) {
    g_sink = &value;
}

// Opening a store whose reports have attached files: the store opens while the settle of
// interrupted copies in the report folders runs beside it, and closing waits for the
// settle. The files are written and their rows inserted directly, as adding each one
// would wait for the disk thousands of times.
void time_opening_with_attachments(const QString &path, const QList<BugReport> &reports, int files) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return;
    const QString copy = dir.filePath(QStringLiteral("tracker_data.db"));
    {
        // VACUUM INTO writes a compact copy of the benchmark store, so the attachments are added
        // to the copy and the main store stays as it was.
        DataManager store(path);
        SQLite::Statement vacuum(*store.conn, "VACUUM INTO ?");
        vacuum.bind(1, copy.toStdString());
        vacuum.exec();
    }
    {
        DataManager store(copy);
        // All the rows go in as a single transaction; an early return on a failed write leaves it
        // uncommitted.
        SQLite::Transaction transaction(*store.conn);
        SQLite::Statement insert(*store.conn, "INSERT INTO attachments (bug_id, original_name, stored_path, "
                                              "added_at) VALUES (?, ?, ?, '2026-01-01T00:00:00+00:00')");
        const QByteArray content(1024, 'x');
        for (int i = 0; i < files; ++i) {
            // Two files each for every fifth report.
            const QString id = reports[(i / 2 * 5) % reports.size()].id;
            const QString folder = file_names::report_folder_name(id);
            const QString name =
                QStringLiteral("%1_screenshot-%2.png").arg(i, 10, 10, QLatin1Char('0')).arg(i);
            QFile file(QDir(store.attachments_root).filePath(folder + u'/' + name));
            if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
                file.write(content) != content.size()) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file.fileName()));
                return;
            }
            insert.reset();
            insert.bind(1, id.toStdString());
            insert.bind(2, name.mid(11).toStdString());
            // The stored path is relative and uses backslashes as separators: "attachments\", then
            // the report folder, then the file name.
            insert.bind(3, (QStringLiteral("attachments\\") + folder + u'\\' + name).toStdString());
            insert.exec();
        }
        transaction.commit();
    }
    const QByteArray files_text = QByteArray::number(files);
    // Only the opening is timed: closing the store before waits for its settle.
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int i = 0; i < 5; ++i) {
        timer.start();
        // Each store is destroyed at the end of its iteration, after the time has been taken.
        DataManager store(copy);
        nanos.push_back(timer.nsecsElapsed());
    }
    report_case(("open store, " + files_text + " attached files (settle beside)").constData(),
                std::move(nanos));
    // Passing the file count as part of the name keeps each printed case label tied to the size of
    // the folder tree.
    time_case(("open and close store, " + files_text + " attached files (settle done)").constData(), 5,
              [&](int) { DataManager(copy).close(); });
}

} // namespace

int main(int argc, char **argv) {
    // This is checked before QCoreApplication is created, and run_window_cases then handles the
    // whole process.
    platform::keep_freed_memory(); // as the program does
    // The main window runs in a child process of its own, so its peak memory is its own.
    if (argc > 2 && qstrcmp(argv[1], "--window-cases") == 0)
        return bench::run_window_cases(argc, argv);
    QCoreApplication app(argc, argv);
    // A call from run_child ends here with the child's status and never reaches the cases below.
    if (int status = 0; bench::run_csv_import_child(argc, argv, &status))
        return status;
    // [count] [--csv-only | --scale-only] [--million]
    int count = 100000;
    bool csv_only = false, scale_only = false, million = false;
    // An argument that isn't a switch sets the count, with the last one winning; atoi gives 0 for
    // non-numbers, which max raises to 1.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--csv-only") == 0)
            csv_only = true;
        else if (std::strcmp(argv[i], "--scale-only") == 0)
            scale_only = true;
        else if (std::strcmp(argv[i], "--million") == 0)
            million = true;
        else
            count = std::max(1, std::atoi(argv[i]));
    }
    if (csv_only) {
        bench::run_csv_benchmarks(count);
        return 0;
    }
    std::vector<int> sizes = {count};
    // The million-report size is added only when the count given is smaller.
    if (million && count < 1000000)
        sizes.push_back(1000000);
    bench::run_scale_benchmarks(sizes);
    if (scale_only)
        return 0;
    std::printf("\n");

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("tracker_data.db"));
    QList<BugReport> reports;
    {
        DataManager(path).close(); // the schema
        QElapsedTimer timer;
        timer.start();
        // Passing &reports keeps the generated reports so the cases below can pick stored IDs and
        // content from them.
        bench::populate(path, count, &reports);
        std::printf("stored %d generated reports in %lld ms\n", count, timer.elapsed());
    }

    auto store = std::make_unique<DataManager>(path);
    // Resetting first closes the previous store, so each timed run measures an open against a
    // store nobody else holds.
    time_case("open store (schema check, content index)", 5, [&](int) {
        store.reset();
        store = std::make_unique<DataManager>(path);
    });

    // Closed while the attachment copy is made and opened, and reopened afterwards for the look-up
    // cases.
    store.reset();
    time_opening_with_attachments(path, reports, 10000);
    store = std::make_unique<DataManager>(path);

    // Stepping by 97 modulo count spreads the thousand look-ups across the store; with a count of
    // 1 every look-up hits report 0.
    time_case("bug_exists (taken ID)", 1000,
              [&](int i) { keep(store->bug_exists(reports[(i * 97) % count].id)); });
    time_case("get_bug", 1000, [&](int i) { keep(store->get_bug(reports[(i * 97) % count].id)); });

    time_case("next_available_id BUG-UI-000001 (taken, dense)", 200,
              [&](int) { keep(store->next_available_id(QStringLiteral("BUG-UI-000001"))); });
    time_case("next_available_id BUG-DATA-LOSS-000001 (taken)", 200,
              [&](int) { keep(store->next_available_id(QStringLiteral("BUG-DATA-LOSS-000001"))); });
    // A trailing 'x' gives an ID that is taken but doesn't end in digits.
    time_case("next_available_id taken ID, no digits (-N form)", 200,
              [&](int i) { keep(store->next_available_id(reports[(i * 31) % count].id + u'x')); });

    time_case("find_matching_bug (stored content, hit)", 1000,
              [&](int i) { keep(store->find_matching_bug(reports[(i * 193) % count])); });
    bench::ReportGenerator generator(7);
    // Seed 7 with index i gives content that is unlikely to be stored, so every look-up should
    // miss.
    time_case("find_matching_bug (new content, miss)", 1000,
              [&](int i) { keep(store->find_matching_bug(generator.unique_report(i))); });

    time_case("add_bug (new report)", 1000, [&](int i) {
        const OperationResult result = store->add_bug(generator.unique_report(1000 + i));
        if (!result.success)
            std::fprintf(stderr, "add_bug failed: %s\n", qPrintable(result.message));
    });
    // The commit's wait for the disk dominates the case above; this shows the store's own work.
    store->conn->exec("PRAGMA synchronous = OFF");
    // The indexes 5000 and up don't overlap the first case's 1000 to 1999, so these reports are
    // new as well.
    time_case("add_bug (new report, commit without disk sync)", 1000, [&](int i) {
        const OperationResult result = store->add_bug(generator.unique_report(5000 + i));
        if (!result.success)
            std::fprintf(stderr, "add_bug failed: %s\n", qPrintable(result.message));
    });
    // Synchronous writes are turned back on before the next case, so only the case above runs
    // without disk sync.
    store->conn->exec("PRAGMA synchronous = FULL");
    // These are the same reports the first add_bug case stored (1000 + i), so the store refuses
    // each one as the same content.
    time_case("add_bug refused (same content)", 1000,
              [&](int i) { keep(store->add_bug(generator.unique_report(1000 + i))); });

    time_case("fetch_all", 5, [&](int) { keep(store->fetch_all()); });

    // The store is closed before the window cases open the same file.
    store.reset();
    std::vector<bench::WindowStore> window_stores = {{path, count}};
    // Declared outside the if statement so the large store lasts until the window benchmarks have
    // finished with it.
    QTemporaryDir large_dir;
    // A second size exists only with --million, and then the window also runs against a store of
    // that size.
    if (sizes.size() > 1) {
        const QString large_path = large_dir.filePath(QStringLiteral("tracker_data.db"));
        DataManager(large_path).close(); // the schema
        QElapsedTimer timer;
        timer.start();
        bench::populate(large_path, sizes.back());
        std::printf("\nstored %d generated reports for the window in %lld ms\n", sizes.back(),
                    timer.elapsed());
        window_stores.push_back({large_path, sizes.back()});
    }
    // A nonzero status from the window cases ends the program before the CSV cases run.
    if (const int status = bench::run_window_benchmarks(window_stores); status != 0)
        return status;

    bench::run_csv_benchmarks(count);
    return 0;
}
