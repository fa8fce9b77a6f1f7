/*
 * Keeps one shared State: the wording its owner set and whether an error box is open.
 * report_uncaught words an exception through error_text, prints it to standard error, then shows a
 * critical box only when none is open and a QApplication runs.
 */
#include "ui/support/slot_guard.h"

#include "ui/support/message_boxes.h"

#include <QApplication>
#include <QScopedValueRollback>

#include <cstdio>

namespace slot_guard {

namespace {

struct State {
    // Only compared, by drop_wording, so an owner drops nothing another owner set.
    const QObject *owner = nullptr;
    Wording wording;
    bool box_open = false;
};

State &state() {
    static State instance;
    return instance;
}

QString error_text(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        if (state().wording) {
            // A wording that throws falls back to what().
            try {
                return state().wording(caught);
            } catch (...) {
                // The error's own text below.
            }
        }
        return QString::fromUtf8(caught.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error in a command");
}

} // namespace

void set_wording(const QObject *owner, Wording wording) {
    state().owner = owner;
    state().wording = std::move(wording);
}

void drop_wording(const QObject *owner) {
    if (state().owner != owner)
        return;
    state().owner = nullptr;
    state().wording = nullptr;
}

void report_uncaught(const std::exception_ptr &error) noexcept {
    try {
        const QString text = error_text(error);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        if (state().box_open || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        // Set for the box's own event loop, so a failure inside it reaches only standard error.
        const QScopedValueRollback<bool> open(state().box_open, true);
        message_boxes::critical(QApplication::activeWindow(), QStringLiteral("Command Failed"), text);
    } catch (...) {
        std::fputs("Unknown error in a command\n", stderr);
        std::fflush(stderr);
    }
}

} // namespace slot_guard
