#include "ui/application.h"

#include "ui/slot_guard.h"

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    bool handled = false;
    slot_guard::run_guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
