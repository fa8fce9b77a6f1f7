/*
 * Times how long a change made through the main window takes to show up in its table: a
 * detail-panel save, an edit in the form, a report added through the store, a deletion and a new
 * attached file. Each case finds its widgets by object name and queues the answers to any box,
 * form or file dialog before it acts, so nothing waits for input. time_runs times each command
 * until the events it posts have been processed, and ends by setting a full table refresh against
 * a bare SELECT of every report.
 */
#include "refresh_bench.h"

#include "bench_scale.h"
#include "window_bench.h"

#include "core/store/data_manager.h"
#include "ui/main_window/main_window.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

namespace {

// Runs command `runs` times; each run is timed from the moment start() is called (by
// the command, or before it) until the events it causes are processed.
std::vector<qint64> time_runs(int runs, const std::function<void(int, QElapsedTimer &)> &command) {
    // A command that restarts the timer leaves its preparation out of the figure. Pending events
    // are processed once per run, with the timer still running.
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        command(i, timer);
        QCoreApplication::processEvents();
        nanos.push_back(timer.nsecsElapsed());
    }
    return nanos;
}

// Writing results here keeps the baseline's return value in use.
volatile qint64 g_sink = 0;

} // namespace

void run_refresh_cases(MainWindow &window, DataManager &store) {
    auto *table_view = window.findChild<QTableView *>(QStringLiteral("table_view"));
    const QAbstractItemModel *shown = table_view->model();
    // The row number wraps modulo the shown row count, e.g. 7919 with 5000 rows is row 2919, so
    // the spread-out multipliers always land on a shown report.
    const auto shown_id = [&](int row) {
        return shown->index(row % shown->rowCount(), 0).data().toString();
    };
    std::printf(
        "changes shown in place, %d reports (each run includes the store's write and its disk sync)\n",
        shown->rowCount());

    // The detail panel's "Save Changes" with a new status, until the table shows it; the
    // "Changes Saved" box is answered at once.
    auto *status_combo = window.findChild<QComboBox *>(QStringLiteral("status_combo"));
    QPushButton *save_button = nullptr;
    // If several buttons carry the text "Save Changes", the last one found is used.
    for (QPushButton *button : window.findChildren<QPushButton *>(QStringLiteral("PrimaryButton"))) {
        if (button->text() == QLatin1String("Save Changes"))
            save_button = button;
    }
    print_goal_case("save in the detail panel until shown",
                    time_runs(7,
                              [&](int i, QElapsedTimer &timer) {
                                  window.select_bug(shown_id(i * 7919));
                                  // Moving to the next index, wrapping at the end, guarantees the
                                  // status differs from the one saved before.
                                  status_combo->setCurrentIndex((status_combo->currentIndex() + 1) %
                                                                status_combo->count());
                                  // The selection's own events are processed before the clock
                                  // restarts, so only the save is measured.
                                  QCoreApplication::processEvents();
                                  // The answer is queued before the click so that the "Changes
                                  // Saved" box is closed without input.
                                  message_boxes::queue_answer(QMessageBox::Ok);
                                  timer.start();
                                  save_button->click();
                              }),
                    50);

    // The edit form's "Save Changes" with a new description.
    print_goal_case("edit a report in the form until shown",
                    time_runs(7,
                              [&](int i, QElapsedTimer &timer) {
                                  // The callback runs once the form is open: it sets the new text
                                  // and restarts the timer before clicking the form's button, so
                                  // opening the form is not counted.
                                  dialog_support::queue_dialog_answer([&, i](QDialog &form) {
                                      form.findChild<QTextEdit *>(QStringLiteral("description_input"))
                                          ->setPlainText(
                                              QStringLiteral("Edited in the benchmark, run %1").arg(i));
                                      timer.start();
                                      form.findChild<QPushButton *>(QStringLiteral("PrimaryButton"))->click();
                                  });
                                  window.edit_selected_report(shown_id(i * 3571));
                              }),
                    50);

    BugReport added;
    added.type = QStringLiteral("UI");
    added.priority = QStringLiteral("High");
    added.location = QStringLiteral("Benchmark");
    added.status = QStringLiteral("Open");
    print_goal_case("add a report (store) until shown selected",
                    time_runs(7,
                              [&](int i, QElapsedTimer &) {
                                  // A new ID on every run, e.g. run 0 is "BUG-BENCH-000000", so
                                  // that none of the adds clashes with an earlier one.
                                  added.id = QStringLiteral("BUG-BENCH-%1").arg(i, 6, 10, QLatin1Char('0'));
                                  added.description = QStringLiteral("Added in the benchmark, run %1").arg(i);
                                  // Here the timer is not restarted, so the store's write is
                                  // counted together with the window picking up the change.
                                  store.add_bug(added);
                                  window.refresh_changes(added.id);
                              }),
                    50);

    print_goal_case("delete a report until shown",
                    time_runs(7,
                              [&](int i, QElapsedTimer &) {
                                  // The Yes answer accepts the confirmation box that deletion asks
                                  // for.
                                  message_boxes::queue_answer(QMessageBox::Yes);
                                  window.delete_selected_report(shown_id(i * 2903 + 11));
                              }),
                    50);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screenshot.png"));
    QFile png(file);
    // 20000 bytes are written as the attached file; close() runs whether or not the open worked.
    if (png.open(QIODevice::WriteOnly))
        png.write(QByteArray(20000, 'x'));
    png.close();
    auto *attachments = window.findChild<QListWidget *>(QStringLiteral("attachments_list"));
    print_goal_case("add an attached file until listed",
                    time_runs(7,
                              [&](int i, QElapsedTimer &timer) {
                                  window.select_bug(shown_id(i * 5003 + 5));
                                  QCoreApplication::processEvents();
                                  // The queued path answers the file dialog that add_attachment
                                  // opens.
                                  dialog_support::queue_file_answer(file);
                                  timer.start();
                                  window.add_attachment();
                              }),
                    50);
    std::printf("  files listed for the last report: %d\n", attachments->count());
    // Drops any answers that were queued but not used, so they can't reach later boxes.
    message_boxes::clear_queue();

    // A full refresh against the least any reader of all reports does, in the same run.
    const std::vector<qint64> bare =
        time_runs(5, [&](int, QElapsedTimer &) { g_sink = bare_select_all(store.conn->getHandle()); });
    const std::vector<qint64> full = time_runs(5, [&](int, QElapsedTimer &) { window.refresh_table(); });
    const double bare_ms = print_case("bare prepared SELECT * (baseline)", bare);
    // The ratio divides the two values that print_case returns, against the goal of at most 2.
    const double ratio = print_case("refresh_table (every report read and shown)", full) / bare_ms;
    std::printf("%-52s %17.2f   goal at most 2 %s\n", "refresh_table / baseline", ratio,
                ratio <= 2.0 ? "(met)" : "(MISSED)");
    std::fflush(stdout);
}

} // namespace bench
