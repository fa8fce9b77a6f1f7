#pragma once

#include <QDialog>

class QCheckBox;
class QSettings;
class QSpinBox;

// Switches the daily automatic backup on or off and sets how many automatic backups are
// kept. Writes only its two keys, which the program reads at its next start.
class BackupSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit BackupSettingsDialog(QSettings &settings, QWidget *parent = nullptr);

public Q_SLOTS:
    // Stores both keys and writes the file; closes only when the file was written.
    void save();

private:
    QSettings &settings;
    QCheckBox *enabled = nullptr;
    QSpinBox *retention = nullptr;
};
