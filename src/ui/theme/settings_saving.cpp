#include "ui/theme/settings_saving.h"

#include "ui/support/message_boxes.h"

#include <QDir>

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
                               .arg(QDir::toNativeSeparators(settings.fileName())));
    return false;
}

} // namespace settings_saving
