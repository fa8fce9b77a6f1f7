#include "window_bench.h"

#include "core/data_manager.h"
#include "ui/bug_filter_proxy_model.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

namespace bench {

namespace {

void print_case(const char *name, std::vector<qint64> nanos) {
    std::sort(nanos.begin(), nanos.end());
    std::printf("%-52s median %10.1f ms   max %10.1f ms   runs %zu\n", name,
                double(nanos[nanos.size() / 2]) / 1e6, double(nanos.back()) / 1e6, nanos.size());
    std::fflush(stdout);
}

// Each run includes the event processing it causes (layout and painting).
void time_case(const char *name, int runs, const std::function<void(int)> &body) {
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        body(i);
        QCoreApplication::processEvents();
        nanos.push_back(timer.nsecsElapsed());
    }
    print_case(name, std::move(nanos));
}

// The process's peak resident memory (VmHWM; unlike getrusage it starts afresh at exec).
long peak_memory_kib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int run_window_cases(const QString &db_path, int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QTemporaryDir settings_dir;
    QSettings settings(settings_dir.filePath(QStringLiteral("quorvin_settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("startup/welcome_seen"), true);
    std::printf("main window, peak memory before start-up: %ld MiB\n", peak_memory_kib() / 1024);

    QElapsedTimer timer;
    timer.start();
    auto store = std::make_unique<DataManager>(db_path);
    auto window = std::make_unique<MainWindow>(store.get(), &settings);
    window->show();
    QCoreApplication::processEvents();
    auto *proxy = window->findChild<BugFilterProxyModel *>(QStringLiteral("proxy_model"));
    auto *search_bar = window->findChild<QLineEdit *>(QStringLiteral("search_bar"));
    auto *table_view = window->findChild<QTableView *>(QStringLiteral("table_view"));
    // The priority filter buttons in their order: All, Low, Normal, High, Critical.
    const QList<QAbstractButton *> filters = window->findChild<QButtonGroup *>()->buttons();
    print_case("start-up until shown (store, window, day's backup)", {timer.nsecsElapsed()});
    std::printf("  rows shown: %d\n", proxy->rowCount());

    time_case("  of which DataManager::fetch_all", 3, [&](int) { store->fetch_all(); });
    time_case("  of which DataManager::get_statistics", 3, [&](int) { store->get_statistics(); });
    time_case("  of which apply_priority_colors", 3, [&](int) { window->apply_priority_colors(); });
    time_case("refresh_table", 5, [&](int) { window->refresh_table(); });
    time_case("refresh_table with a report selected", 5,
              [&](int i) { window->refresh_table(proxy->index(i * 1000, 0).data().toString()); });

    const QString typed = QStringLiteral("crash");
    time_case("search keystroke (typing \"crash\")", int(typed.size()),
              [&](int i) { search_bar->insert(typed.mid(i, 1)); });
    std::printf("  rows matching \"crash\": %d\n", proxy->rowCount());
    time_case("search keystroke (backspace to empty)", int(typed.size()),
              [&](int) { search_bar->backspace(); });

    const int clicks[] = {3, 0, 1, 0}; // High, All, Low, All
    time_case("priority filter click", int(std::size(clicks)), [&](int i) { filters[clicks[i]]->click(); });

    time_case("column sort (Description, Status, ID; both orders)", 6, [&](int i) {
        const int columns[] = {6, 7, 0};
        table_view->sortByColumn(columns[i / 2], i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
    });

    std::printf("main window, peak memory: %ld MiB\n", peak_memory_kib() / 1024);
    window.reset();
    return 0;
}

} // namespace bench
