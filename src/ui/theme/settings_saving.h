#pragma once

#include "ui/theme/settings_store.h"

class QWidget;

// Saving a settings dialog's keys: a file that cannot be written is told to the user,
// never taken as saved.
namespace settings_saving {

// Stores the batch and writes the settings file. When the file cannot be written, the
// keys get their earlier values back (so the running program does not act on settings
// that were never saved), a warning naming the file (and why it is not written, where
// that is known) is shown over parent, and false is returned.
bool save(QWidget *parent, QSettings &settings, const settings_store::Batch &batch);

// What a dialog showed when it opened, filled from the file, and what the file held
// then under each of those keys (invalid where it held none).
struct Opened {
    settings_store::Batch shown;
    settings_store::Batch stored;
};
Opened opened(const QSettings &settings, const settings_store::Batch &shown);

// Saves every key of a dialog's batch as save does, so what the dialog shows is what
// the file holds; but a key the dialog still shows as it did when it opened while the
// file no longer holds what it held then was saved by another running copy since, and
// that copy's value stands. The file is read again first.
bool save_shown(QWidget *parent, QSettings &settings, const Opened &at_open,
                const settings_store::Batch &shown_now);

} // namespace settings_saving
