#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// The application-wide style sheet: one fixed template whose named placeholders
// (written ${name}) are filled from the theme's colours and the appearance settings.

namespace style_sheet {

// The appearance values the sheet uses, already read and clamped.
struct Appearance {
    QString theme;        // as stored; exactly "Dark" selects the dark arrows and borders
    int font_size = 10;   // interface text, points
    int header_size = 10; // table header text, points
    int cell_padding = 3; // pixels on both sides of cell and header text
};

// The template text, placeholders unfilled.
const QString &template_text();

// Replaces every ${name} whose name is in values, in one pass over the text (a value
// is never scanned again). Names without a value stay as they are and are added to
// unfilled when it is given.
QString fill_placeholders(const QString &text, const QHash<QString, QString> &values,
                          QStringList *unfilled = nullptr);

// Every value the template needs: the twelve colours of colors (keyed by colour key),
// the readable text colours derived from them, the sizes, and the arrow image paths
// inside icon_dir.
QHash<QString, QString> placeholder_values(const QMap<QString, QString> &colors, const Appearance &appearance,
                                           const QString &icon_dir);

// The filled sheet.
QString build(const QMap<QString, QString> &colors, const Appearance &appearance, const QString &icon_dir);

} // namespace style_sheet
