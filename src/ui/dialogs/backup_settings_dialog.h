#pragma once

#include "ui/theme/settings_saving.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

// Switches the daily automatic backup on or off and sets how many days' automatic
// backups are kept (all backups of one date count as one day). Shows what the settings
// file holds when it opens, with a note where the count shown is not in force, and
// writes both keys, which the program reads at its next start; a key left unchanged
// that another running copy saved meanwhile keeps that copy's value.
class BackupSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit BackupSettingsDialog(QSettings &settings, QWidget *parent = nullptr);

public Q_SLOTS:
    // Stores the keys and writes the file; closes only when the file was written.
    void save();

private:
    settings_store::Batch shown() const;

    QSettings &settings;
    QCheckBox *enabled = nullptr;
    QSpinBox *retention = nullptr;
    settings_saving::Opened at_open;
};
