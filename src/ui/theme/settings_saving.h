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

// Saves a dialog's keys as save does, but only those whose value in shown_now differs
// from shown_at_open, and those the file does not hold at all. The file is read again
// first, so every key the user left alone keeps what the file holds, even when another
// running copy of the program changed it after the dialog opened.
bool save_changes(QWidget *parent, QSettings &settings, const settings_store::Batch &shown_at_open,
                  const settings_store::Batch &shown_now);

// The value settings hold for each key of shown (invalid where they hold none).
settings_store::Batch stored(const QSettings &settings, const settings_store::Batch &shown);

// Saves every key of a dialog's batch as save does, but for one the dialog still shows
// as it did when it opened while the file no longer holds what it held then (stored_at_open,
// from stored): another running copy saved that one since, and its value stands. The file
// is read again first.
bool save_shown(QWidget *parent, QSettings &settings, const settings_store::Batch &stored_at_open,
                const settings_store::Batch &shown_at_open, const settings_store::Batch &shown_now);

} // namespace settings_saving
