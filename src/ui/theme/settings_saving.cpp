/*
 * Saves a settings dialog's keys and undoes them when the file cannot be written. save records
 * each key's earlier value, writes the batch through settings_store, and on failure puts those
 * values back and warns the user. opened records what a dialog showed and what the file held;
 * save_shown later uses that record to leave out keys another running copy changed since.
 */
#include "ui/theme/settings_saving.h"

#include "ui/support/message_boxes.h"

#include <QDir>

#include <algorithm>
#include <optional>

namespace settings_saving {

namespace {

// The value batch gives key, or no value when it holds no such key.
std::optional<QVariant> value_in(const settings_store::Batch &batch, const QString &key) {
    const auto found = std::find_if(batch.begin(), batch.end(), [&](const QPair<QString, QVariant> &entry) {
        return entry.first == key;
    });
    return found == batch.end() ? std::nullopt : std::optional<QVariant>(found->second);
}

} // namespace

bool save(QWidget *parent, QSettings &settings, const settings_store::Batch &batch) {
    // nullopt marks a key the settings lacked, so the undo below removes it instead of storing an
    // invalid value.
    QList<QPair<QString, std::optional<QVariant>>> earlier;
    for (const auto &entry : batch) {
        earlier.append({entry.first, settings.contains(entry.first)
                                         ? std::optional<QVariant>(settings.value(entry.first))
                                         : std::nullopt});
    }
    if (settings_store::write_batch(settings, batch))
        return true;

    for (const auto &entry : earlier) {
        if (entry.second)
            settings.setValue(entry.first, *entry.second);
        else
            settings.remove(entry.first);
    }
    QString text = QStringLiteral("The settings could not be saved to %1.")
                       .arg(QDir::toNativeSeparators(settings_store::file_path(settings)));
    if (const QString refusal = settings_store::write_refusal(settings); !refusal.isEmpty())
        text += QStringLiteral("\n\n") + refusal;
    message_boxes::warning(parent, QStringLiteral("Settings Not Saved"), text);
    return false;
}

Opened opened(const QSettings &settings, const settings_store::Batch &shown) {
    // stored follows shown's order, one entry per key, with an invalid QVariant where the file
    // holds no such key.
    Opened at_open{shown, {}};
    for (const auto &entry : shown)
        at_open.stored.append({entry.first, settings.value(entry.first)});
    return at_open;
}

bool save_shown(QWidget *parent, QSettings &settings, const Opened &at_open,
                const settings_store::Batch &shown_now) {
    // Reads the file again, so settings.value below sees what another copy saved since the dialog
    // opened.
    settings.sync();
    settings_store::Batch batch;
    for (const auto &entry : shown_now) {
        // value_in gives nullopt for a key the opened batch lacks, so such a key never counts as
        // left as shown and is always saved.
        const bool left_as_shown = value_in(at_open.shown, entry.first) == entry.second;
        const bool saved_since = value_in(at_open.stored, entry.first) != settings.value(entry.first);
        // Example: "dark" shown at open and still shown, file held "dark" then but "light" now;
        // both flags are true, so the key is skipped and "light" stands.
        if (!left_as_shown || !saved_since)
            batch.append(entry);
    }
    return save(parent, settings, batch);
}

} // namespace settings_saving
