#include "core/app_info.h"
#include "core/paths.h"
#include "platform/platform.h"
#include "ui/application.h"
#include "ui/main_window.h"

#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

int run(int argc, char **argv) {
    platform::keep_freed_memory();
    Application app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(APP_AUTHOR);
    const QString icon = resource_path({QStringLiteral("resources"), QStringLiteral("quorvin.ico")});
    if (QFileInfo(icon).isFile())
        QApplication::setWindowIcon(QIcon(icon));
    QApplication::setStyle(QStringLiteral("Fusion"));

    MainWindow window;
    window.show();

    if (QCoreApplication::arguments().contains(QStringLiteral("--smoke-test"))) {
        window.settings()->setValue(QStringLiteral("startup/welcome_seen"), true);
        window.settings()->sync();
        // A run that only checks the program starts leaves the user's layout alone.
        window.suspend_layout_saving();
        QTimer::singleShot(250, &app, &QCoreApplication::quit);
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    // Errors inside the event loop are handled by Application::notify; one that
    // escapes before the loop runs ends the process with status 1.
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "Unknown error during start-up\n");
    }
    return 1;
}
