#pragma once

#include <QApplication>

// The application object. An exception that escapes a command or event handler ends
// that handler only: its text goes to standard error and the event loop goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Reports an error that ended the start-up before the event loop ran: on standard error
// and, when show_box is true, in a critical message box that names the data file, for a
// user who started the program from the desktop and never sees standard error.
void report_startup_failure(const QString &error, bool show_box);
