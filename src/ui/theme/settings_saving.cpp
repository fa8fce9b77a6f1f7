#include "ui/theme/settings_saving.h"

#include "ui/support/message_boxes.h"

#include <QDir>

#include <algorithm>
#include <optional>

namespace settings_saving {

bool save(QWidget *parent, QSettings &settings, const settings_store::Batch &batch) {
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
    message_boxes::warning(parent, QStringLiteral("Settings Not Saved"),
                           QStringLiteral("The settings could not be saved to %1.")
                               .arg(QDir::toNativeSeparators(settings_store::file_path(settings))));
    return false;
}

bool save_changes(QWidget *parent, QSettings &settings, const settings_store::Batch &shown_at_open,
                  const settings_store::Batch &shown_now) {
    settings.sync();
    settings_store::Batch changed;
    for (const auto &entry : shown_now) {
        const auto at_open = std::find_if(
            shown_at_open.begin(), shown_at_open.end(),
            [&](const QPair<QString, QVariant> &earlier) { return earlier.first == entry.first; });
        if (at_open == shown_at_open.end() || at_open->second != entry.second ||
            !settings.contains(entry.first))
            changed.append(entry);
    }
    return save(parent, settings, changed);
}

} // namespace settings_saving
