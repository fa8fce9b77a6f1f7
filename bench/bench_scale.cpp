/*
 * Times the store's operations that grow with the number of reports, at each given size in turn.
 * For each size, run_scale_benchmarks populates a fresh store in a temporary folder and fills one
 * Figure per measurement, keyed by size. Figures run in a fixed order, because opening, the first
 * look-up and the first fetch are meant to meet a freshly opened store. A second table then shows
 * each figure across all sizes and how much it grew between the first size and the last.
 */
#include "bench_scale.h"

#include "core/report_statistics.h"
#include "core/store/data_manager.h"
#include "report_generator.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

namespace {

// Keeps the optimiser from dropping a result.
volatile qint64 g_sink = 0;

// The median of runs of body, in ms.
double median_ms(int runs, const std::function<void()> &body, const std::function<void()> &before = {}) {
    // before() runs outside the timed part of each run, so it can reset state. The result is the
    // upper median over runs, e.g. 3 runs of 4, 9 and 5 ms give 5 ms.
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        timer.start();
        body();
        nanos.push_back(timer.nsecsElapsed());
    }
    std::sort(nanos.begin(), nanos.end());
    return double(nanos[nanos.size() / 2]) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One printed row: for a figure whose name holds '/', the values in ms are ratios instead of
// milliseconds.
struct Figure {
    const char *name;
    const char *goal;
    std::map<int, double> ms; // by size
};

} // namespace

qint64 bare_select_all(sqlite3 *handle) {
    sqlite3_stmt *statement = nullptr;
    // A failed prepare returns -1 before any row is read, and there is no statement to finalize.
    if (sqlite3_prepare_v2(handle, "SELECT * FROM bugs", -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    const int columns = sqlite3_column_count(statement);
    qint64 bytes = 0;
    // The loop ends at the first result that is not a row, which is the end of the table or an
    // error.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            // sqlite3_column_text comes first so that sqlite3_column_bytes gives the length of the
            // UTF-8 text; NULL values return a null pointer and add nothing.
            if (sqlite3_column_text(statement, i))
                bytes += sqlite3_column_bytes(statement, i);
        }
    }
    sqlite3_finalize(statement);
    return bytes;
}

void run_scale_benchmarks(const std::vector<int> &sizes) {
    // Each figure starts with an empty map; its value for a size is added during that size's
    // round.
    std::vector<Figure> figures = {
        {"open store", "under 1000 ms at 1,000,000", {}},
        {"bare prepared SELECT * (baseline)", "", {}},
        {"fetch_all, first read (memory fresh)", "", {}},
        {"fetch_all", "", {}},
        {"fetch_all / baseline", "about 1.2 or less (ratio)", {}},
        {"get_statistics", "", {}},
        {"statistics counted from the read reports", "", {}},
        {"fetch_all + counted statistics / baseline", "at most 2 (ratio)", {}},
        {"fetch_all + get_statistics / baseline", "(ratio)", {}},
        {"take_changes after one edit", "", {}},
        {"first content look-up (fills the index)", "", {}},
    };
    // The entries index figures, so their order has to stay the same as the order of the vector
    // above.
    enum {
        Open,
        Bare,
        FirstFetch,
        Fetch,
        RatioFetch,
        Stats,
        Counted,
        RatioCounted,
        RatioStats,
        Changes,
        FirstLookup
    };

    for (const int size : sizes) {
        QTemporaryDir dir;
        // A folder that can't be made ends the whole run, including the side-by-side table.
        if (!dir.isValid())
            return;
        const QString path = dir.filePath(QStringLiteral("tracker_data.db"));
        // Creating and closing a DataManager writes the schema before populate fills the store.
        DataManager(path).close(); // the schema
        QElapsedTimer timer;
        timer.start();
        populate(path, size);
        std::printf("\nstore at %d reports (generated in %.1f s)\n", size, double(timer.elapsed()) / 1e3);
        std::fflush(stdout);

        // A fresh open each run: what a start-up pays before the window reads anything.
        std::unique_ptr<DataManager> store;
        auto ms = [&](int figure) -> double & {
            // Returns a reference into the figure's map, so assigning to it stores that size's
            // value.
            return figures[size_t(figure)].ms[size];
        };
        // before() drops the previous store, so each of the five runs opens from nothing; the
        // store opened by the last run stays open for the steps that follow.
        ms(Open) = median_ms(
            5, [&] { store = std::make_unique<DataManager>(path); }, [&] { store.reset(); });
        // Runs once, straight after opening, so that it catches the first look-up's cost.
        ms(FirstLookup) = median_ms(1, [&] { g_sink = store->find_matching_bug(BugReport()).has_value(); });

        QList<BugReport> reports;
        ms(FirstFetch) = median_ms(
            1, [&] { reports = store->fetch_all(); }, [&] { reports.clear(); });
        // The baseline and fetch_all take turns, so that a change in the machine's load
        // weighs on both alike; the ratio is the median of each turn's ratio.
        const int runs = size >= 1000000 ? 5 : 9;
        std::vector<double> bare, fetch, ratio;
        for (int i = 0; i < runs; ++i) {
            bare.push_back(median_ms(1, [&] { g_sink = bare_select_all(store->conn->getHandle()); }));
            fetch.push_back(median_ms(
                1, [&] { reports = store->fetch_all(); }, [&] { reports.clear(); }));
            // Each turn gives a ratio of its own, e.g. 230 ms fetch over 200 ms bare is 1.15; the
            // median of those ratios is less affected by load than dividing the two medians.
            ratio.push_back(fetch.back() / bare.back());
        }
        ms(Bare) = median(bare);
        ms(Fetch) = median(fetch);
        ms(RatioFetch) = median(ratio);
        ms(Stats) = median_ms(3, [&] { g_sink = store->get_statistics().total; });
        // Counts from the list the last fetch_all filled.
        ms(Counted) = median_ms(3, [&] { g_sink = report_statistics::of(reports).total; });
        // QList::value returns a default report when the index is out of range, so an empty store
        // gives an empty ID here.
        const QString edited = reports.value(reports.size() / 2).id;
        reports.clear();
        // The two combined ratios divide medians taken from separate runs, unlike RatioFetch.
        ms(RatioCounted) = (ms(Fetch) + ms(Counted)) / ms(Bare);
        ms(RatioStats) = (ms(Fetch) + ms(Stats)) / ms(Bare);

        int round = 0;
        // The first take_changes is untimed and drains whatever the earlier steps left queued, so
        // each timed run sees only the single edit made just before it.
        store->take_changes();
        ms(Changes) = median_ms(
            21, [&] { g_sink = store->take_changes().changed.size(); },
            [&] {
                // The status alternates, "Closed" on even rounds and "Open" on odd ones, so every
                // edit really changes the report.
                store->update_item(edited, round++ % 2 ? QStringLiteral("Open") : QStringLiteral("Closed"),
                                   QString(), QString());
            });

        for (const Figure &figure : figures) {
            // Ratio figures are the ones with '/' in their name; they print with two decimals and
            // no unit.
            const bool ratio = std::string(figure.name).find('/') != std::string::npos;
            std::printf(ratio ? "  %-44s %10.2f%s   %s\n" : "  %-44s %10.1f%s   %s\n", figure.name,
                        figure.ms.at(size), ratio ? "   " : " ms", figure.goal);
        }
        std::fflush(stdout);
    }

    if (sizes.size() < 2)
        return;
    const int base = sizes.front();
    std::printf("\nstore figures side by side (growth: times the figure at %d reports; linear = x%.0f; "
                "! marks a time growing faster)\n",
                base, double(sizes.back()) / double(base));
    std::printf("  %-44s", "");
    for (const int size : sizes)
        std::printf(" %12d", size);
    std::printf("   growth   goal\n");
    for (const Figure &figure : figures) {
        std::printf("  %-44s", figure.name);
        const bool ratio = std::string(figure.name).find('/') != std::string::npos;
        for (const int size : sizes)
            std::printf(ratio ? " %12.2f" : " %12.1f", figure.ms.at(size));
        // Every figure has a value for every size, since each round sets all eleven, so at() finds
        // them.
        const double growth = figure.ms.at(sizes.back()) / figure.ms.at(base);
        // A time that grows clearly faster than the number of reports is marked.
        const bool faster = !ratio && growth > 1.25 * double(sizes.back()) / double(base);
        std::printf("   x%-5.1f%s %s\n", growth, faster ? " !" : "  ", figure.goal);
    }
    std::fflush(stdout);
}

} // namespace bench
