#pragma once

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// The default colour tables of the two themes, the lookup of a key's effective
// colour (a valid stored override, else the default), the readable text colour for
// a background, and the one-time migration of older colour keys.
//
// Colours are text: "#" and six lower-case hexadecimal digits.

namespace theme_colors {

// One colour of a palette: its key, its label in the colour settings dialog and its
// default colour.
struct ColorEntry {
    QString key;
    QString label;
    QString color;
};

// The default palette of one theme, its keys in display order.
struct ThemePalette {
    QString theme;
    QList<ColorEntry> entries;
};

// Palettes in theme order: "Light", then "Dark"; both themes have the same keys in the
// same order.
using ColorTable = QList<ThemePalette>;

inline const QString LIGHT_THEME = QStringLiteral("Light");
inline const QString DARK_THEME = QStringLiteral("Dark");
inline const QStringList THEME_NAMES = {LIGHT_THEME, DARK_THEME};

// The twelve interface colours per theme.
extern const ColorTable THEME_COLORS;
// The four priority cell colours per theme (keys "low", "normal", "high", "critical").
extern const ColorTable PRIORITY_COLORS;

// The palette of the named theme; any name other than exactly "Light" or "Dark" gets
// the "Light" palette.
const QList<ColorEntry> &palette_for(const ColorTable &table, const QString &theme);

// The palette's default for key (palette chosen as by palette_for), or an empty text
// for a key the table does not hold.
QString default_color(const ColorTable &table, const QString &theme, const QString &key);

// "#111111" when the colour's HSL lightness is above 0.62, else "#ffffff": the text
// colour to draw on a background of that colour.
QString _readable_on(const QString &color);

// The normalised colour ("#rrggbb", any alpha dropped) of value's text form as Qt
// parses colour text (hexadecimal forms and colour names), or fallback unchanged when
// that is no valid colour.
QString _valid_color(const QVariant &value, const QString &fallback);

// The stored colour under key in its normalised "#rrggbb" form when the key is present
// and holds a valid colour, else fallback unchanged.
QString read_color(const QSettings &settings, const QString &key, const QString &fallback);

// The effective colour of key in theme: the stored override under
// group/<theme case-folded>/key when it is present and a valid colour, else fallback.
// group is "colors" or "priority_colors"; theme is used as read from the settings
// (any text; it is not checked against the tables); callers pass the table default as
// fallback.
QString _theme_color_value(const QSettings &settings, const QString &group, const QString &theme,
                           const QString &key, const QString &fallback);

// _theme_color_value with the group and default of the interface table or of the
// priority table.
QString effective_theme_color(const QSettings &settings, const QString &theme, const QString &key);
QString effective_priority_color(const QSettings &settings, const QString &theme, const QString &key);

// Brings colour settings of older versions forward; run once per start, before the
// first styling. Copies each unthemed colour key into the current theme's key when
// that is absent (values copied as they are), resets a dark palette that equals the
// light defaults to the dark defaults until appearance/theme_palette_version is 2, then
// writes the file. Never removes a key. Returns whether the file was written.
bool _migrate_legacy_theme_colors(QSettings &settings);

} // namespace theme_colors
