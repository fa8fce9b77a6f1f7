/*
 * Measures the relative luminance and contrast ratio of colour texts and finds colours that reach
 * a wanted ratio. standing_out tries blends from the first background towards each target in 64
 * steps, testing each one against every background through least_contrast. When no blend is
 * enough, it falls back to black or white.
 */
#include "ui/theme/color_contrast.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace color_contrast {

namespace {

double linear(double component) {
    // Turns an sRGB component (0..1) into linear light: 0.04 gives 0.04 / 12.92 ≈ 0.0031, and 0.5
    // gives (0.555 / 1.055)^2.4 ≈ 0.214.
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

QColor blend(const QColor &from, const QColor &to, double share) {
    const auto mix = [share](int a, int b) {
        // Each channel moves share of the way and is rounded: halfway from 0 to 255 gives 127.5,
        // which rounds to 128.
        return int(std::lround(a + (b - a) * share));
    };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

} // namespace

double _luminance(const QString &color) {
    const QColor parsed(color);
    if (!parsed.isValid())
        return 0.0;
    return 0.2126 * linear(double(parsed.redF())) + 0.7152 * linear(double(parsed.greenF())) +
           0.0722 * linear(double(parsed.blueF()));
}

double _contrast(const QString &foreground, const QString &background) {
    const double first = _luminance(foreground);
    const double second = _luminance(background);
    // Example: white against black gives (1 + 0.05) / (0 + 0.05) = 21, and a colour against itself
    // gives 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

double least_contrast(const QString &color, const QStringList &backgrounds) {
    // Starting at 21, the highest ratio possible, means an empty list leaves 21.
    double least = 21.0;
    for (const QString &background : backgrounds)
        least = std::min(least, _contrast(color, background));
    return least;
}

QString standing_out(const QStringList &backgrounds, const QStringList &towards, double minimum_ratio) {
    // An empty list or an invalid first background makes every target skipped, going straight to
    // black or white.
    const QColor base(backgrounds.isEmpty() ? QString() : backgrounds.front());
    for (const QString &toward : towards) {
        const QColor target(toward);
        if (!base.isValid() || !target.isValid())
            continue;
        // Blending need not raise the contrast steadily (channels may move apart), so
        // take the first step that is enough; the target itself is the last step.
        constexpr int kSteps = 64;
        // Step 16 blends a quarter of the way; step 64 is the target itself.
        for (int step = 1; step <= kSteps; ++step) {
            const QString candidate = blend(base, target, double(step) / kSteps).name();
            if (least_contrast(candidate, backgrounds) >= minimum_ratio)
                return candidate;
        }
    }
    const QString black = QStringLiteral("#000000");
    const QString white = QStringLiteral("#ffffff");
    // A tie goes to black.
    return least_contrast(black, backgrounds) >= least_contrast(white, backgrounds) ? black : white;
}

QString standing_out(const QString &background, const QString &toward, double minimum_ratio) {
    return standing_out(QStringList{background}, QStringList{toward}, minimum_ratio);
}

} // namespace color_contrast
