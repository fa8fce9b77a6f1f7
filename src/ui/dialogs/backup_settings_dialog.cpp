#include "ui/dialogs/backup_settings_dialog.h"

#include "core/app_info.h"
#include "ui/support/dialog_support.h"
#include "ui/support/slot_guard.h"
#include "ui/theme/settings_saving.h"
#include "ui/theme/settings_store.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

BackupSettingsDialog::BackupSettingsDialog(QSettings &settings, QWidget *parent)
    : QDialog(parent), settings(settings) {
    setWindowTitle(QStringLiteral("Automatic Backups"));
    setMinimumWidth(450);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dialog_support::make_heading(QStringLiteral("AUTOMATIC DATABASE BACKUPS"), this));
    auto *explanation =
        new QLabel(APP_NAME + QStringLiteral(" can create one automatic database backup per day. "
                                             "Backups are stored in the backups folder beside the "
                                             "application."),
                   this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    // Another running copy of the program may have changed the file since it was read.
    settings.sync();
    auto *form = new QFormLayout();
    enabled = new QCheckBox(QStringLiteral("Create one automatic backup per day"), this);
    enabled->setObjectName(QStringLiteral("enabled"));
    enabled->setChecked(settings_store::read_flag(settings, settings_store::BACKUPS_ENABLED));
    form->addRow(enabled);

    retention = new QSpinBox(this);
    retention->setObjectName(QStringLiteral("retention"));
    // A larger count stored by hand or by another version is shown as it is: the box
    // reaching only to its usual bound would cut it down on the next save.
    const int stored = settings_store::read_int(settings, settings_store::BACKUP_RETENTION);
    retention->setRange(*settings_store::BACKUP_RETENTION.minimum,
                        std::max(stored, settings_store::BACKUP_RETENTION_DIALOG_MAXIMUM));
    // The daily backup counts days, not files: a second backup of one day never costs
    // an older day's.
    retention->setSuffix(QStringLiteral(" days"));
    retention->setValue(stored);
    retention->setToolTip(QStringLiteral("Only days with a backup count, and all automatic backups of one "
                                         "day count as one."));
    form->addRow(QStringLiteral("Keep the newest"), retention);
    // A count the file does not hold as written deletes no backup until it is saved.
    if (settings_store::read_int_as_written(settings, settings_store::BACKUP_RETENTION) != stored) {
        auto *note = new QLabel(QStringLiteral("This count is not in force until it is saved."), this);
        note->setObjectName(QStringLiteral("retention_note"));
        form->addRow(QString(), note);
    }
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, guarded(this, &BackupSettingsDialog::save));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    at_open = settings_saving::opened(settings, shown());
}

settings_store::Batch BackupSettingsDialog::shown() const {
    return {
        {settings_store::BACKUPS_ENABLED.key, enabled->isChecked()},
        {settings_store::BACKUP_RETENTION.key, retention->value()},
    };
}

void BackupSettingsDialog::save() {
    // Both keys are written, so what the dialog shows is what the next start uses.
    if (settings_saving::save_shown(this, settings, at_open, shown()))
        accept();
}
