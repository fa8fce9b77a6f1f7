#pragma once

#include <QDialog>

// The getting-started guide, shown at the first start and from the Help menu. It closes
// with Accepted from its start button and with MANAGE_VERSIONS from its shortcut to the
// version manager; the caller marks the welcome as seen and opens the manager from that
// result. The dialog itself reads and writes no setting.
class WelcomeDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int MANAGE_VERSIONS = 2;

    explicit WelcomeDialog(QWidget *parent = nullptr);
};
