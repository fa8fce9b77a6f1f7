#pragma once

#include <QDialog>

// The product's name, version, description, maker and web site.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
};
