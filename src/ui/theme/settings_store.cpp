#include "ui/theme/settings_store.h"

#include "core/text_rules.h"

#include <QMetaType>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace settings_store {

namespace {

// A stored whole number, or no value when the key is absent or holds anything else.
std::optional<qlonglong> stored_integer(const QSettings &settings, const QString &key) {
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = stored.metaType().id() == QMetaType::QString
                                ? stored.toString().trimmed().toLongLong(&ok)
                                : stored.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

} // namespace

IntSetting column_width_setting(int column) {
    return IntSetting{QStringLiteral("table/column_width_%1").arg(column), 250, 120, 800};
}

QString themed_color_key(const QString &group, const QString &theme, const QString &key) {
    return group + QLatin1Char('/') + text_rules::folded(theme) + QLatin1Char('/') + key;
}

QString legacy_color_key(const QString &group, const QString &key) {
    return group + QLatin1Char('/') + key;
}

QString read_text(const QSettings &settings, const QString &key, const QString &default_value) {
    const QVariant value = settings.value(key, default_value);
    // An unquoted value with commas comes back from the INI file as a list.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QString read_text(const QSettings &settings, const TextSetting &setting) {
    return read_text(settings, setting.key, setting.default_value);
}

bool read_flag(const QSettings &settings, const QString &key, bool default_value) {
    return settings.value(key, default_value).toBool();
}

bool read_flag(const QSettings &settings, const FlagSetting &setting) {
    return read_flag(settings, setting.key, setting.default_value);
}

int read_int(const QSettings &settings, const QString &key, int default_value, std::optional<int> minimum,
             std::optional<int> maximum) {
    // Text that is no integer counts as absent: reading it as 0 would clamp to the
    // lower bound, which for the backup count means pruning all but two backups.
    qlonglong value = stored_integer(settings, key).value_or(default_value);
    if (maximum)
        value = std::min<qlonglong>(value, *maximum);
    if (minimum)
        value = std::max<qlonglong>(value, *minimum);
    value = std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return int(value);
}

int read_int(const QSettings &settings, const IntSetting &setting) {
    return read_int(settings, setting.key, setting.default_value, setting.minimum, setting.maximum);
}

QByteArray read_bytes(const QSettings &settings, const QString &key) {
    const QVariant value = settings.value(key);
    if (value.metaType().id() != QMetaType::QByteArray)
        return QByteArray();
    return value.toByteArray();
}

std::optional<Qt::SortOrder> read_sort_order(const QSettings &settings) {
    const std::optional<qlonglong> value =
        settings.contains(SORT_ORDER) ? stored_integer(settings, SORT_ORDER) : 0;
    if (value == 1)
        return Qt::DescendingOrder;
    if (value == 0)
        return Qt::AscendingOrder;
    return std::nullopt;
}

bool write_file(QSettings &settings) {
    // A settings object keeps the first error it meets for its life, so its status says
    // nothing about this write once an earlier write failed or the file was read as
    // malformed. Objects on one file share what they hold, so a new object writes the
    // same pending keys, and its status is this write's own. A format error can only
    // come from reading: once the file has been read in, another new object no longer
    // meets it, and then tells whether the write failed: one retry is enough.
    const auto write = [&settings] {
        QSettings writer(settings.fileName(), settings.format());
        writer.sync();
        return writer.status();
    };
    QSettings::Status status = write();
    if (status == QSettings::FormatError)
        status = write();
    return status == QSettings::NoError;
}

bool write_batch(QSettings &settings, const Batch &batch) {
    for (const auto &entry : batch)
        settings.setValue(entry.first, entry.second);
    return write_file(settings);
}

} // namespace settings_store
