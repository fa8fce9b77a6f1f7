/*
 * Sends every event dispatch through slot_guard::run_guarded and reports start-up failures on
 * standard error and, on request, in a message box.
 */
#include "ui/application.h"

#include "core/app_info.h"
#include "core/paths.h"
#include "core/store/data_manager.h"
#include "ui/support/message_boxes.h"
#include "ui/support/slot_guard.h"

#include <QDir>

#include <cstdio>

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    // Stays false when the guarded dispatch does not finish normally, so the event then counts as
    // unhandled.
    bool handled = false;
    slot_guard::run_guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void report_startup_failure(const QString &error, bool show_box) {
    // Written first, so the error is recorded even when no box is shown.
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    if (!show_box)
        return;
    // The data file's full path, shown with native separators, so the user sees which file failed
    // to open.
    const QString data_file = QDir(data_folder_path()).filePath(DATABASE_FILE_NAME);
    message_boxes::critical(nullptr, QStringLiteral("%1 Could Not Start").arg(APP_NAME),
                            QStringLiteral("%1 could not start with the data file\n%2\n\n%3")
                                .arg(APP_NAME, QDir::toNativeSeparators(data_file), error));
}
