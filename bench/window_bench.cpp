/*
 * Benchmarks the main window on the offscreen Qt platform and prints medians and maxima, some
 * against goals. run_window_benchmarks starts this same program once per store with
 * --window-cases. Every store after the first also gets --scale-cases. The parent then reads each
 * child's tab-separated figures file and prints the figures side by side with their growth. Inside
 * a child, run_window_cases opens the store and window and times start-up, refresh, search
 * keystrokes and peak memory. Without --scale-cases it also times filters, sorting, refresh cases,
 * data commands and report commands. Dialogs and message boxes are answered through queues filled
 * before the command that opens them.
 */
#include "window_bench.h"

#include "refresh_bench.h"

#include "core/store/data_manager.h"
#include "ui/main_window/main_window.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/table/bug_filter_proxy_model.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QItemSelection>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace bench {

namespace {

// The figures printed side by side for each size.
const char *const kStartupFigure = "start-up until shown";
// These names are both the keys written to each figures file and the keys read back for the
// side-by-side table, so writer and reader stay matched.
const char *const kRefreshFigure = "refresh_table";
const char *const kTypingFigure = "search keystroke (typing)";
const char *const kErasingFigure = "search keystroke (backspace)";
const char *const kMemoryFigure = "window peak memory";

// Each run includes the event processing it causes (layout and painting).
std::vector<qint64> time_runs(int runs, const std::function<void(int)> &body) {
    // The timer restarts each run, and the body gets the run's index. Events are processed before
    // the time is read, so posted layout and paint work counts.
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        body(i);
        QCoreApplication::processEvents();
        nanos.push_back(timer.nsecsElapsed());
    }
    return nanos;
}

// Returns the median in milliseconds, as print_case computes it.
double time_case(const char *name, int runs, const std::function<void(int)> &body) {
    return print_case(name, time_runs(runs, body));
}

// The process's peak resident memory (VmHWM; unlike getrusage it starts afresh at exec).
long peak_memory_kib() {
    // The file exists only on Linux. Returns -1 when it can't be read or has no VmHWM line. The
    // value is in kB: "VmHWM:   123456 kB" yields 123456.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Times a window command that opens a dialog: from the command's start until the dialog
// is shown and its first events (layout, painting) are processed; the dialog is then
// cancelled.
void time_dialog_opening(const char *name, double goal_ms, const std::function<void()> &command) {
    // The queued answer runs once the dialog is shown. It processes the dialog's first events and
    // then reads the timer started just before command(), so each of the five samples spans
    // command start to first drawing.
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int i = 0; i < 5; ++i) {
        dialog_support::queue_dialog_answer([&](QDialog &) {
            QCoreApplication::processEvents();
            nanos.push_back(timer.nsecsElapsed());
        });
        timer.start();
        command();
        QCoreApplication::processEvents();
    }
    print_goal_case(name, std::move(nanos), goal_ms);
}

// The report, catalogue and import commands at the window's size, with a catalogue of
// 1,000 versions.
void run_data_command_cases(MainWindow &window, DataManager &store) {
    // Durability is relaxed only while the catalogue is filled, then restored before any timing.
    // The loop starts at the current count and stops at 1,000 versions in all; i = 123 adds
    // "Program 12" version "3.0".
    store.conn->exec("PRAGMA synchronous = OFF");
    for (int i = static_cast<int>(store.get_all_versions().size()); i < 1000; ++i)
        store.add_version(QStringLiteral("Program %1").arg(i / 10), QStringLiteral("%1.0").arg(i % 10));
    store.conn->exec("PRAGMA synchronous = FULL");
    // The version combo is reloaded so the window lists the versions just added.
    window.refresh_version_combo();
    std::printf("catalogue: %d versions\n", static_cast<int>(store.get_all_versions().size()));

    auto *new_bug_action = window.findChild<QAction *>(QStringLiteral("new_bug_action"));
    auto *manage_ver_action = window.findChild<QAction *>(QStringLiteral("manage_ver_action"));
    auto *table_view = window.findChild<QTableView *>(QStringLiteral("table_view"));

    time_dialog_opening("open the report form (New Bug)", 150, [&] { new_bug_action->trigger(); });
    time_dialog_opening("open the version manager", 150, [&] { manage_ver_action->trigger(); });
    QTemporaryDir dir;
    const QString export_path = dir.filePath(QStringLiteral("all_reports.csv"));
    // The whole store is exported once to serve as the import source. A failed export is only
    // reported, and the cases go on.
    const OperationResult exported = store.export_to_csv(export_path);
    if (!exported.success)
        std::fprintf(stderr, "export failed: %s\n", qPrintable(exported.message));
    time_dialog_opening("open the import dialog", 150, [&] { window.import_csv(export_path); });

    // From the click on "Create Bug" until the table shows the new report selected.
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int i = 0; i < 5; ++i) {
        // The answer fills the two required text fields and starts the timer just before clicking
        // the primary button. The sample therefore runs from the click until trigger() returns and
        // events are processed.
        dialog_support::queue_dialog_answer([&, i](QDialog &form) {
            form.findChild<QTextEdit *>(QStringLiteral("where_input"))->setPlainText(QStringLiteral("Bench"));
            form.findChild<QTextEdit *>(QStringLiteral("description_input"))
                ->setPlainText(QStringLiteral("Benchmark report %1").arg(i));
            timer.start();
            form.findChild<QPushButton *>(QStringLiteral("PrimaryButton"))->click();
        });
        new_bug_action->trigger();
        QCoreApplication::processEvents();
        nanos.push_back(timer.nsecsElapsed());
        const QModelIndexList selected = table_view->selectionModel()->selectedRows();
        // Column 0 of the single selected row must equal the window's selected ID, or a warning is
        // printed.
        if (selected.size() != 1 || selected.first().data().toString() != window.selected_id())
            std::fprintf(stderr, "the new report is not selected\n");
    }
    print_goal_case("create a report until shown selected", std::move(nanos), 800);

    // A full import into an empty store: from the click on "Import" until the table
    // shows every report (the summary box is answered at once).
    QSettings settings(dir.filePath(QStringLiteral("import_settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("startup/welcome_seen"), true);
    // A fresh database with one catalogue version is the target, so the import starts from no
    // reports.
    DataManager empty_store(dir.filePath(QStringLiteral("import_target.db")));
    empty_store.add_version(QStringLiteral("Game"), QStringLiteral("1.0"));
    MainWindow import_window(&empty_store, &settings);
    import_window.suspend_layout_saving();
    import_window.show();
    QCoreApplication::processEvents();
    // Two answers are queued before the import: the import dialog's answer starts the timer as it
    // clicks import_button, and an Ok answers the summary box. This gives one sample from the
    // click to the rows shown.
    dialog_support::queue_dialog_answer([&](QDialog &dialog) {
        timer.start();
        dialog.findChild<QPushButton *>(QStringLiteral("import_button"))->click();
    });
    message_boxes::queue_answer(QMessageBox::Ok);
    import_window.import_csv(export_path);
    QCoreApplication::processEvents();
    const qint64 import_nanos = timer.nsecsElapsed();
    const auto boxes = message_boxes::take_answered();
    auto *import_proxy = import_window.findChild<BugFilterProxyModel *>(QStringLiteral("proxy_model"));
    // The summary shown is the first answered box's title and the third line (section 2) of its
    // text.
    std::printf("  import summary: %s; rows shown: %d\n",
                boxes.isEmpty() ? "none"
                                : qPrintable(boxes.first().title + QStringLiteral(" / ") +
                                             boxes.first().text.section(u'\n', 2, 2)),
                import_proxy->rowCount());
    print_goal_case("import a CSV file until the table shows it", {import_nanos}, 2500);
}

// The report commands at full size: select by status, the details and history dialogs,
// and a bulk delete until the table is rebuilt.
void run_report_command_cases(MainWindow &window, DataManager &store) {
    auto *proxy = window.findChild<BugFilterProxyModel *>(QStringLiteral("proxy_model"));
    auto *table_view = window.findChild<QTableView *>(QStringLiteral("table_view"));
    auto *select_resolved = window.findChild<QAbstractButton *>(QStringLiteral("select_resolved_btn"));
    int resolved_or_closed = 0;
    // Column 7 is read as the status column here and in the selection below.
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const QString status = proxy->index(row, 7).data().toString();
        resolved_or_closed += status == u"Resolved" || status == u"Closed";
    }
    std::printf("report commands on %d reports, %d of them Resolved or Closed\n", proxy->rowCount(),
                resolved_or_closed);

    time_case("\"Select All Resolved Reports\" (goal < 200 ms)", 5, [&](int) { select_resolved->click(); });
    std::printf("  rows selected: %d\n", int(window.selected_report_ids().size()));

    // A dialog answered from the queue is shown and drawn once, without a modal loop.
    const auto draw_once = [](QDialog &dialog) {
        dialog.grab();
    };
    // Rows 0, 7919, 15838, 23757 and 31676 are opened, which needs at least 31,677 rows shown.
    time_case("details dialog, double-click to drawn (goal < 100 ms)", 5, [&](int i) {
        dialog_support::queue_dialog_answer(draw_once);
        window.open_report_details(proxy->index(i * 7919, 6));
    });

    // 5,000 history entries for the second row's report are written directly, in one transaction,
    // through one reused statement.
    const QString history_id = proxy->index(1, 0).data().toString();
    {
        SQLite::Transaction transaction(*store.conn);
        SQLite::Statement insert(
            *store.conn, "INSERT INTO bug_history (bug_id, changed_at, field, old_value, new_value, action) "
                         "VALUES (?, ?, 'status', 'Open', 'Resolved', 'edited')");
        for (int i = 0; i < 5000; ++i) {
            insert.bind(1, history_id.toStdString());
            // About ten entries a day, so the dialog draws its day headings too.
            insert.bind(2, QDateTime(QDate(2024, 1, 1).addDays(i / 10), QTime(9, 0).addSecs(i % 10 * 60))
                               .toString(Qt::ISODate)
                               .toStdString());
            insert.exec();
            insert.reset();
        }
        transaction.commit();
    }
    // The report is selected first, so open_report_history opens its history.
    window.select_bug(history_id);
    std::printf("  history rows of %s: %d\n", qPrintable(history_id),
                int(store.get_history(history_id).size()));
    time_case("history dialog, 5,000 entries (goal < 300 ms)", 5, [&](int) {
        dialog_support::queue_dialog_answer(draw_once);
        window.open_report_history();
    });

    // The first 1,000 Resolved or Closed rows in the order shown, selected in one call.
    QItemSelection chosen;
    // Each matching row is added as its own full-width range, so chosen.size() counts rows and
    // stops at 1,000.
    for (int row = 0; row < proxy->rowCount() && chosen.size() < 1000; ++row) {
        const QString status = proxy->index(row, 7).data().toString();
        if (status == u"Resolved" || status == u"Closed")
            chosen.select(proxy->index(row, 0), proxy->index(row, proxy->columnCount() - 1));
    }
    // ClearAndSelect replaces whatever the earlier cases left selected.
    table_view->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    const int before = proxy->rowCount();
    time_case("bulk delete of 1,000 selected, table rebuilt (goal < 5 s)", 1, [&](int) {
        // Yes answers the delete confirmation. Any answer left unused is dropped by clear_queue
        // afterwards.
        message_boxes::queue_answer(QMessageBox::Yes);
        window.bulk_delete_selected_reports();
    });
    std::printf("  rows before %d, after %d\n", before, proxy->rowCount());
    message_boxes::clear_queue();
}

} // namespace

// nanos must not be empty. The median is the sorted element at size/2, so 4 runs take the third
// smallest; the max is the last. Both are converted from ns to ms.
double print_case(const char *name, std::vector<qint64> nanos) {
    std::sort(nanos.begin(), nanos.end());
    const double median = double(nanos[nanos.size() / 2]) / 1e6;
    std::printf("%-52s median %10.1f ms   max %10.1f ms   runs %zu\n", name, median,
                double(nanos.back()) / 1e6, nanos.size());
    std::fflush(stdout);
    return median;
}

// Works like print_case, and adds "(met)" only when the median is strictly below goal_ms.
double print_goal_case(const char *name, std::vector<qint64> nanos, double goal_ms) {
    std::sort(nanos.begin(), nanos.end());
    const double median = double(nanos[nanos.size() / 2]) / 1e6;
    std::printf("%-52s median %10.1f ms   max %10.1f ms   runs %zu   goal < %.0f ms %s\n", name, median,
                double(nanos.back()) / 1e6, nanos.size(), goal_ms, median < goal_ms ? "(met)" : "(MISSED)");
    std::fflush(stdout);
    return median;
}

int run_window_cases(int argc, char **argv) {
    // --window-cases <database> [--scale-cases] [--figures <file>]
    const QString db_path = QString::fromLocal8Bit(argv[2]);
    bool scale_cases = false;
    QString figures_path;
    for (int i = 3; i < argc; ++i) {
        if (qstrcmp(argv[i], "--scale-cases") == 0)
            scale_cases = true;
        else if (qstrcmp(argv[i], "--figures") == 0 && i + 1 < argc)
            figures_path = QString::fromLocal8Bit(argv[++i]);
    }
    // Set before QApplication is constructed, because the platform plugin is chosen at
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QTemporaryDir settings_dir;
    // Settings live in a temporary directory, so the run reads and writes no settings file
    // elsewhere.
    QSettings settings(settings_dir.filePath(QStringLiteral("quorvin_settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("startup/welcome_seen"), true);
    std::printf("main window, peak memory before start-up: %ld MiB\n", peak_memory_kib() / 1024);

    std::vector<std::pair<QByteArray, double>> figures;
    const auto figure = [&](const char *name, double value) {
        figures.emplace_back(name, value);
    };

    // Start-up covers opening the store, building the window, show() and one round of event
    // processing.
    QElapsedTimer timer;
    timer.start();
    auto store = std::make_unique<DataManager>(db_path);
    auto window = std::make_unique<MainWindow>(store.get(), &settings);
    window->show();
    QCoreApplication::processEvents();
    const qint64 startup_nanos = timer.nsecsElapsed();
    auto *proxy = window->findChild<BugFilterProxyModel *>(QStringLiteral("proxy_model"));
    auto *search_bar = window->findChild<QLineEdit *>(QStringLiteral("search_bar"));
    auto *table_view = window->findChild<QTableView *>(QStringLiteral("table_view"));
    // The priority filter buttons in their order: All, Low, Normal, High, Critical.
    const QList<QAbstractButton *> filters = window->findChild<QButtonGroup *>()->buttons();
    const int reports = proxy->rowCount();
    // A store of 1,000,000 rows or more switches the goals. Start-up must be under 5000 ms instead
    // of 800 ms. refresh_table is checked against 3000 ms over 3 runs. The keystroke goals of 50
    // ms apply only below a million.
    const bool million = reports >= 1000000;
    figure(kStartupFigure, print_goal_case("start-up until shown (store, window, day's backup)",
                                           {startup_nanos}, million ? 5000 : 800));
    std::printf("  rows shown: %d\n", reports);

    if (!scale_cases) {
        time_case("  of which DataManager::fetch_all", 3, [&](int) { store->fetch_all(); });
        time_case("  of which DataManager::get_statistics", 3, [&](int) { store->get_statistics(); });
        time_case("  of which apply_priority_colors", 3, [&](int) { window->apply_priority_colors(); });
    }
    const auto refresh = [&](int) {
        window->refresh_table();
    };
    figure(kRefreshFigure, million ? print_goal_case("refresh_table", time_runs(3, refresh), 3000)
                                   : time_case("refresh_table", 5, refresh));
    if (!scale_cases) {
        time_case("refresh_table with a report selected", 5,
                  [&](int i) { window->refresh_table(proxy->index(i * 1000, 0).data().toString()); });
    }

    const QString typed = QStringLiteral("crash");
    // Run i inserts the i-th letter of "crash", so five runs type the word. The five backspaces
    // that follow empty the search bar again.
    const auto type = [&](int i) {
        search_bar->insert(typed.mid(i, 1));
    };
    const auto erase = [&](int) {
        search_bar->backspace();
    };
    figure(kTypingFigure, million ? time_case("search keystroke (typing \"crash\")", int(typed.size()), type)
                                  : print_goal_case("search keystroke (typing \"crash\")",
                                                    time_runs(int(typed.size()), type), 50));
    std::printf("  rows matching \"crash\": %d\n", proxy->rowCount());
    figure(kErasingFigure, million
                               ? time_case("search keystroke (backspace to empty)", int(typed.size()), erase)
                               : print_goal_case("search keystroke (backspace to empty)",
                                                 time_runs(int(typed.size()), erase), 50));

    // Stored as MiB in a double. A failed read gives -1 KiB, which becomes a small negative
    // figure.
    const long peak_kib = peak_memory_kib();
    figure(kMemoryFigure, double(peak_kib) / 1024);
    std::printf(
        "main window, peak memory after start-up, refresh and search: %ld MiB%s\n", peak_kib / 1024,
        million ? (peak_kib < 1024 * 1024 ? "   goal < 1024 MiB (met)" : "   goal < 1024 MiB (MISSED)") : "");

    if (!scale_cases) {
        // Indices follow the button order in the comment above, so the clicks are High, All, Low,
        // All.
        const int clicks[] = {3, 0, 1, 0}; // High, All, Low, All
        time_case("priority filter click", int(std::size(clicks)),
                  [&](int i) { filters[clicks[i]]->click(); });

        time_case("column sort (Description, Status, ID; both orders)", 6, [&](int i) {
            const int columns[] = {6, 7, 0};
            // Each column is sorted ascending and then descending: run 3 sorts column 7
            // descending.
            table_view->sortByColumn(columns[i / 2], i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        });

        run_refresh_cases(*window, *store);

        run_data_command_cases(*window, *store);

        run_report_command_cases(*window, *store);

        std::printf("main window, peak memory: %ld MiB\n", peak_memory_kib() / 1024);
    }
    // The window is destroyed before the figures file is written and before the store it uses.
    window.reset();

    if (!figures_path.isEmpty()) {
        QFile file(figures_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        // One "name<TAB>value" line per figure, with one decimal, read back by
        // run_window_benchmarks.
        for (const auto &[name, value] : figures)
            file.write(name + '\t' + QByteArray::number(value, 'f', 1) + '\n');
    }
    return 0;
}

// Children run one after another with their output forwarded. Only the first store runs the full
// set of cases.
int run_window_benchmarks(const std::vector<WindowStore> &stores) {
    struct Figure {
        const char *name;
        const char *unit;
        const char *goal;
    };
    const Figure shown[] = {
        {kStartupFigure, "ms", "under 800 ms at 100,000, under 5000 ms at 1,000,000"},
        {kRefreshFigure, "ms", "under 3000 ms at 1,000,000"},
        {kTypingFigure, "ms", "under 50 ms at 100,000"},
        {kErasingFigure, "ms", "under 50 ms at 100,000"},
        {kMemoryFigure, "MiB", "under 1024 MiB at 1,000,000"},
    };
    QTemporaryDir dir;
    std::vector<QHash<QByteArray, double>> results;
    for (size_t i = 0; i < stores.size(); ++i) {
        const QString figures_path = dir.filePath(QStringLiteral("figures_%1.txt").arg(i));
        QStringList arguments = {QStringLiteral("--window-cases"), stores[i].path,
                                 QStringLiteral("--figures"), figures_path};
        if (i > 0) {
            arguments << QStringLiteral("--scale-cases");
            std::printf("\nmain window at %d reports\n", stores[i].reports);
            std::fflush(stdout);
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        child.waitForFinished(-1);
        // The first failing child stops the run and returns its exit code, or 1 when it crashed or
        // returned 0 after an abnormal exit.
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return child.exitCode() ? child.exitCode() : 1;
        QFile file(figures_path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        QHash<QByteArray, double> values;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() == 2)
                values.insert(parts[0], parts[1].toDouble());
        }
        results.push_back(std::move(values));
    }
    // With fewer than two stores there is nothing to compare, so no table is printed.
    if (stores.size() < 2)
        return 0;

    // The linear growth is last size / first size: 100,000 and 1,000,000 reports print x10.
    const int base = stores.front().reports;
    std::printf(
        "\nmain window figures side by side (growth: times the figure at %d reports; linear = x%.0f)\n", base,
        double(stores.back().reports) / double(base));
    std::printf("  %-44s", "");
    for (const WindowStore &store : stores)
        std::printf(" %12d", store.reports);
    std::printf("   growth   goal\n");
    for (const Figure &figure : shown) {
        std::printf("  %-44s", (QByteArray(figure.name) + " (" + figure.unit + ")").constData());
        for (const auto &values : results)
            std::printf(" %12.1f", values.value(figure.name));
        const double first = results.front().value(figure.name);
        // Growth is the last store's figure divided by the first's. A figure missing from the
        // first file reads as 0 and prints x0.0.
        std::printf("   x%-5.1f  %s\n", first > 0 ? results.back().value(figure.name) / first : 0.0,
                    figure.goal);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace bench
