#pragma once

#include <QString>
#include <QStringList>

// Contrast between two colours as the usual readability rules measure it: relative
// luminance with the sRGB threshold 0.04045 and the ratio (L1 + 0.05) / (L2 + 0.05).

namespace color_contrast {

// Text on its background needs at least this ratio.
inline constexpr double MIN_TEXT_CONTRAST = 4.5;
// Non-text interface parts (a scroll-bar handle on its track) need at least this ratio.
inline constexpr double MIN_UI_CONTRAST = 3.0;

// The relative luminance of a colour text, 0.0 (black) to 1.0 (white); a text that is
// no valid colour counts as black.
double _luminance(const QString &color);

// The contrast ratio of two colour texts, 1.0 to 21.0, whichever is passed first.
double _contrast(const QString &foreground, const QString &background);

// A colour that stands out from background by at least minimum_ratio: the first blend
// from background towards toward that reaches the ratio, else toward itself when it
// reaches it, else black or white, whichever contrasts more. "#rrggbb".
QString standing_out(const QString &background, const QString &toward, double minimum_ratio);

// A colour that stands out by at least minimum_ratio from every one of backgrounds (a
// mark drawn where any of them may lie next to it): the first blend from the first
// background towards the first of towards that reaches the ratio against all of them,
// else the same towards the next, else black or white, whichever contrasts more with the
// background it contrasts least with. "#rrggbb".
QString standing_out(const QStringList &backgrounds, const QStringList &towards, double minimum_ratio);

// The smallest contrast ratio of color against any of backgrounds (21.0 when there is none).
double least_contrast(const QString &color, const QStringList &backgrounds);

} // namespace color_contrast
