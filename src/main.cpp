#include "core/app_info.h"
#include "core/paths.h"
#include "platform/platform.h"
#include "ui/application.h"
#include "ui/main_window/main_window.h"

#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

const QString kSmokeTest = QStringLiteral("--smoke-test");

int run(Application &app) {
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(APP_AUTHOR);
    const QString icon = resource_path({QStringLiteral("resources"), QStringLiteral("quorvin.ico")});
    if (QFileInfo(icon).isFile())
        QApplication::setWindowIcon(QIcon(icon));
    QApplication::setStyle(QStringLiteral("Fusion"));

    MainWindow window;
    window.show();

    if (QCoreApplication::arguments().contains(kSmokeTest)) {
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
    // escapes before the loop runs ends the process with status 1, shown in a message
    // box too when there is an application to show it (a smoke test shows none).
    std::unique_ptr<Application> app;
    QString error;
    try {
        platform::keep_freed_memory();
        app = std::make_unique<Application>(argc, argv);
        return run(*app);
    } catch (const std::exception &exception) {
        error = QString::fromUtf8(exception.what());
    } catch (...) {
        error = QStringLiteral("Unknown error during start-up");
    }
    report_startup_failure(error, app && !QCoreApplication::arguments().contains(kSmokeTest));
    return 1;
}
