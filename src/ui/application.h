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
