/*
 * Turns the two row tables into the light and dark default palettes, and resolves each colour a
 * theme uses as a valid stored override or else that default. Overrides live under keys built by
 * settings_store from a group, a theme and a colour key. Lookups take their fallback from
 * palette_for and default_color, then read through read_color, which normalises what it finds.
 * _migrate_legacy_theme_colors rewrites settings in place and has to run before styling reads
 * them, so that unthemed keys and dark palettes that copy the light defaults are already
 * corrected.
 */
#include "ui/theme/theme_colors.h"

#include "ui/theme/settings_store.h"

#include <QColor>

namespace theme_colors {

namespace {

// Builds a table from rows of key, label, light default and dark default.
struct Row {
    // One row yields an entry in both palettes, with key and label shared, so both themes hold the
    // same keys in the same order.
    const char *key;
    const char *label;
    const char *light;
    const char *dark;
};

// Returns the light palette first and the dark second, the order palette_for falls back on; a
// table of four rows gives each palette four entries in row order.
template <size_t N> ColorTable make_table(const Row (&rows)[N]) {
    ThemePalette light{LIGHT_THEME, {}};
    ThemePalette dark{DARK_THEME, {}};
    for (const Row &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        const QString label = QString::fromLatin1(row.label);
        light.entries.append({key, label, QString::fromLatin1(row.light)});
        dark.entries.append({key, label, QString::fromLatin1(row.dark)});
    }
    return {light, dark};
}

// Row order becomes the display order of the keys.
const Row kThemeRows[] = {
    {"background", "Window background", "#f4f6f8", "#1b2027"},
    {"panel", "Panels", "#ffffff", "#242b34"},
    {"button", "Standard buttons", "#ffffff", "#303b48"},
    {"field", "Input fields and tables", "#ffffff", "#161b21"},
    {"text", "Normal text", "#1d2733", "#e7edf5"},
    {"header_background", "Table header background", "#dce4ec", "#11161c"},
    {"header_text", "Table header text", "#15202b", "#f3f6fa"},
    {"accent", "Accent and primary buttons", "#c94550", "#e04b55"},
    {"stat_value", "Statistics numbers", "#c94550", "#e04b55"},
    {"edit_button", "Edit Report button", "#dce4ec", "#344252"},
    {"selection", "Selected row", "#4d769b", "#3e6688"},
    {"alternate", "Alternating row", "#eef2f6", "#2a323d"},
};

const Row kPriorityRows[] = {
    {"low", "Low", "#d8eadc", "#285038"},
    {"normal", "Normal", "#d8e6f3", "#294b67"},
    {"high", "High", "#f6d49b", "#755321"},
    {"critical", "Critical", "#e99ba3", "#762f3a"},
};

// True when every stored dark colour of group normalises to the light default of its
// key; an absent key or an invalid colour counts as matching.
bool dark_palette_copies_light(const QSettings &settings, const ColorTable &table, const QString &group) {
    // Walks the light palette because its defaults are what a wrongly saved dark palette would
    // hold; the stored dark value and the light default are both normalised, so a stored "#FFFFFF"
    // matches a default "#ffffff".
    for (const ColorEntry &entry : palette_for(table, LIGHT_THEME)) {
        const QString key = settings_store::themed_color_key(group, DARK_THEME, entry.key);
        // An absent dark key is compared as its own light default, so a group with no dark keys
        // stored counts as a copy and gets the dark defaults written.
        const QVariant stored = settings.contains(key) ? settings.value(key) : QVariant(entry.color);
        // A stored value that is no valid colour also normalises to the light default, so it
        // counts as matching too.
        if (_valid_color(stored, entry.color) != _valid_color(entry.color, entry.color))
            return false;
    }
    return true;
}

// Writes every dark key of the group, so a partly stored dark palette becomes complete.
void write_dark_defaults(QSettings &settings, const ColorTable &table, const QString &group) {
    for (const ColorEntry &entry : palette_for(table, DARK_THEME))
        settings.setValue(settings_store::themed_color_key(group, DARK_THEME, entry.key), entry.color);
}

} // namespace

const ColorTable THEME_COLORS = make_table(kThemeRows);
const ColorTable PRIORITY_COLORS = make_table(kPriorityRows);

// Exact comparison of the theme text; no match falls back to the first palette, which make_table
// makes the light one.
const QList<ColorEntry> &palette_for(const ColorTable &table, const QString &theme) {
    for (const ThemePalette &palette : table) {
        if (palette.theme == theme)
            return palette.entries;
    }
    return table.front().entries;
}

// An unknown key yields an empty text, which read_color passes through unchanged when nothing
// valid is stored.
QString default_color(const ColorTable &table, const QString &theme, const QString &key) {
    for (const ColorEntry &entry : palette_for(table, theme)) {
        if (entry.key == key)
            return entry.color;
    }
    return QString();
}

// White has lightness 1.0, above 0.62, so it gets "#111111"; black has 0.0 and gets "#ffffff".
QString _readable_on(const QString &color) {
    return QColor(color).lightnessF() > 0.62 ? QStringLiteral("#111111") : QStringLiteral("#ffffff");
}

// The fallback is returned as given, not normalised.
QString _valid_color(const QVariant &value, const QString &fallback) {
    const QColor color(value.toString());
    return color.isValid() ? color.name() : fallback;
}

QString read_color(const QSettings &settings, const QString &key, const QString &fallback) {
    // An absent key returns fallback without reading the value.
    if (!settings.contains(key))
        return fallback;
    return _valid_color(settings.value(key), fallback);
}

QString _theme_color_value(const QSettings &settings, const QString &group, const QString &theme,
                           const QString &key, const QString &fallback) {
    return read_color(settings, settings_store::themed_color_key(group, theme, key), fallback);
}

QString effective_theme_color(const QSettings &settings, const QString &theme, const QString &key) {
    return _theme_color_value(settings, settings_store::COLORS_GROUP, theme, key,
                              default_color(THEME_COLORS, theme, key));
}

QString effective_priority_color(const QSettings &settings, const QString &theme, const QString &key) {
    return _theme_color_value(settings, settings_store::PRIORITY_COLORS_GROUP, theme, key,
                              default_color(PRIORITY_COLORS, theme, key));
}

bool _migrate_legacy_theme_colors(QSettings &settings) {
    // Legacy keys carry no theme, so they are taken to belong to the stored theme; any other
    // stored name is treated as Light, as palette_for would.
    QString theme = settings_store::read_text(settings, settings_store::THEME);
    if (!THEME_NAMES.contains(theme))
        theme = LIGHT_THEME;

    const std::pair<const QString &, const ColorTable &> groups[] = {
        {settings_store::COLORS_GROUP, THEME_COLORS},
        {settings_store::PRIORITY_COLORS_GROUP, PRIORITY_COLORS},
    };
    for (const auto &[group, table] : groups) {
        // Keys come from the table, so a legacy key the table does not hold is left alone.
        for (const ColorEntry &entry : palette_for(table, theme)) {
            const QString legacy = settings_store::legacy_color_key(group, entry.key);
            const QString themed = settings_store::themed_color_key(group, theme, entry.key);
            // A themed key already present wins, so a later run copies nothing over it.
            if (settings.contains(legacy) && !settings.contains(themed))
                settings.setValue(themed, settings.value(legacy));
        }
    }

    // After the version is written, later starts skip the reset even if the dark palette again
    // equals the light defaults.
    if (settings_store::read_int(settings, settings_store::THEME_PALETTE_VERSION) <
        settings_store::CURRENT_THEME_PALETTE_VERSION) {
        // Older versions could save the light defaults as the dark palette; those files
        // get the dark defaults back, once.
        for (const auto &[group, table] : groups) {
            if (dark_palette_copies_light(settings, table, group))
                write_dark_defaults(settings, table, group);
        }
        settings.setValue(settings_store::THEME_PALETTE_VERSION.key,
                          settings_store::CURRENT_THEME_PALETTE_VERSION);
    }
    // The file is written on every run, changed or not, and write_file's result is returned.
    return settings_store::write_file(settings);
}

} // namespace theme_colors
