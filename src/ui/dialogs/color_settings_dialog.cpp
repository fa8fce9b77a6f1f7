/*
 * Builds a dialog with one tab per theme, where each interface colour and each priority colour
 * gets a ColorButton seeded from the stored settings or from the table default. The buttons live
 * in two hashes keyed by theme and then by colour key; the lookups, reset, _effective_colors and
 * _shown all read them. The constructor snapshots the shown colours once both pages exist. apply
 * first checks every theme's interface colours against kChecks. Only if all checks pass does it
 * hand that snapshot and the current colours to settings_saving::save_shown, then restyle and
 * close.
 */
#include "ui/dialogs/color_settings_dialog.h"

#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/support/scrolled_page.h"
#include "ui/support/slot_guard.h"
#include "ui/theme/color_contrast.h"
#include "ui/theme/settings_saving.h"
#include "ui/theme/settings_store.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/color_button.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The checks, in the order their lines are shown: foreground, background, and the
// words naming the background in the warning.
struct ReadabilityCheck {
    // Looked up by name in the hash that apply builds from THEME_COLORS keys; a key that is not
    // there looks up as an empty string.
    const char *foreground;
    const char *background;
    const char *what;
};

// Each row yields at most one warning line per theme in _readability_problems, so adding a row
// adds a check with no other change.
const ReadabilityCheck kChecks[] = {
    {"text", "background", "normal text and window background"},
    {"text", "panel", "normal text and panels"},
    {"text", "field", "normal text and input fields and tables"},
    {"header_text", "header_background", "table header text and its background"},
};

} // namespace

// restyle may be empty; apply tests it before calling.
ColorSettingsDialog::ColorSettingsDialog(QSettings &settings, std::function<void()> restyle, QWidget *parent)
    : QDialog(parent), settings(settings), restyle(std::move(restyle)) {
    setWindowTitle(QStringLiteral("Color Themes"));
    setMinimumSize(560, 520);
    resize(640, 680);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dialog_support::make_heading(QStringLiteral("COLOR THEMES"), this));
    auto *intro = new QLabel(QStringLiteral("Customize light and dark mode independently. "
                                            "Your colors remain saved when switching themes."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Another running copy of the program may have changed the file since it was read.
    settings.sync();
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    // Each call fills this theme's entries in color_controls and priority_color_controls, which
    // later lookups depend on; the light page becomes tab 0.
    tabs->addTab(_build_color_page(theme_colors::LIGHT_THEME), QStringLiteral("Light Mode Colors"));
    tabs->addTab(_build_color_page(theme_colors::DARK_THEME), QStringLiteral("Dark Mode Colors"));
    layout->addWidget(tabs, 1);

    const dialog_support::ResetApplyRow row =
        dialog_support::add_reset_apply_row(this, layout, QStringLiteral("Reset All Colors"));
    // Reset only repaints swatches; nothing is stored until apply succeeds.
    connect(row.reset_button, &QPushButton::clicked, this, &ColorSettingsDialog::reset_defaults);
    connect(row.apply_button, &QPushButton::clicked, this, guarded(this, &ColorSettingsDialog::apply));
    // Taken last, after both pages exist, so the snapshot holds every swatch's stored key with its
    // initial colour; save_shown receives it together with the colours current at apply.
    at_open = settings_saving::opened(settings, _shown());
}

// QHash::value neither inserts nor throws: an unknown theme gives an empty inner hash and an
// unknown key gives nullptr.
ColorButton *ColorSettingsDialog::swatch(const QString &theme, const QString &key) const {
    return color_controls.value(theme).value(key);
}

ColorButton *ColorSettingsDialog::priority_swatch(const QString &theme, const QString &key) const {
    return priority_color_controls.value(theme).value(key);
}

QString ColorSettingsDialog::_stored_theme_color(const QString &group, const QString &theme,
                                                 const QString &key, const QString &default_color) const {
    // A key absent from the settings yields default_color without reading; a present key goes
    // through read_text, again with default_color as the fallback.
    const QString stored_key = settings_store::themed_color_key(group, theme, key);
    if (!settings.contains(stored_key))
        return default_color;
    return settings_store::read_text(settings, stored_key, default_color);
}

// Each page is a scroll area holding the two colour groups; the lambda inserts into
// controls[theme], so a page registers only its own theme's swatches.
QWidget *ColorSettingsDialog::_build_color_page(const QString &theme) {
    auto *page = new QWidget(this);
    auto *page_layout = new QVBoxLayout(page);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    page_layout->addWidget(scroll, 1);
    auto *body = new QWidget(scroll);
    auto *body_layout = new QVBoxLayout(body);

    const auto add_group = [&](const QString &title, const theme_colors::ColorTable &table,
                               const QString &group, Swatches &controls) {
        auto *box = new QGroupBox(title, body);
        auto *form = new QFormLayout(box);
        // operator[] creates this theme's inner hash on first use.
        auto &swatches = controls[theme];
        // Rows appear in the table's order for this theme, and the same order is used by
        // _effective_colors.
        for (const theme_colors::ColorEntry &entry : theme_colors::palette_for(table, theme)) {
            auto *button = new ColorButton(_stored_theme_color(group, theme, entry.key, entry.color), box);
            swatches.insert(entry.key, button);
            form->addRow(entry.label, button);
        }
        body_layout->addWidget(box);
    };
    add_group(QStringLiteral("Interface Colors"), theme_colors::THEME_COLORS, settings_store::COLORS_GROUP,
              color_controls);
    add_group(QStringLiteral("Priority Colors"), theme_colors::PRIORITY_COLORS,
              settings_store::PRIORITY_COLORS_GROUP, priority_color_controls);
    body_layout->addStretch();
    scroll->setWidget(body);
    scrolled_page::settle(*scroll);
    return page;
}

// swatch() and priority_swatch() are dereferenced unchecked, so every key palette_for yields here
// must have a button built by _build_color_page for the same table and theme.
void ColorSettingsDialog::reset_defaults() {
    for (const QString &theme : theme_colors::THEME_NAMES) {
        for (const auto &entry : theme_colors::palette_for(theme_colors::THEME_COLORS, theme))
            swatch(theme, entry.key)->set_color(entry.color);
        for (const auto &entry : theme_colors::palette_for(theme_colors::PRIORITY_COLORS, theme))
            priority_swatch(theme, entry.key)->set_color(entry.color);
    }
}

// A swatch showing an empty string contributes its entry's default instead; the pairs keep the
// table order and pair each colour key with a colour.
QList<QPair<QString, QString>> ColorSettingsDialog::_effective_colors(const Swatches &swatches,
                                                                      const theme_colors::ColorTable &table,
                                                                      const QString &theme) {
    QList<QPair<QString, QString>> colors;
    for (const auto &entry : theme_colors::palette_for(table, theme)) {
        const QString shown = swatches.value(theme).value(entry.key)->color();
        colors.append({entry.key, shown.isEmpty() ? entry.color : shown});
    }
    return colors;
}

// A check fails only when the ratio is strictly below MIN_TEXT_CONTRAST, so equal passes. One
// theme yields zero to four lines, such as "Dark mode: increase contrast between normal text and
// panels.".
QStringList ColorSettingsDialog::_readability_problems(const QString &theme,
                                                       const QHash<QString, QString> &colors) {
    QStringList problems;
    for (const ReadabilityCheck &check : kChecks) {
        const double ratio = color_contrast::_contrast(colors.value(QLatin1String(check.foreground)),
                                                       colors.value(QLatin1String(check.background)));
        if (ratio < color_contrast::MIN_TEXT_CONTRAST) {
            problems.append(theme + QStringLiteral(" mode: increase contrast between ") +
                            QLatin1String(check.what) + QLatin1Char('.'));
        }
    }
    return problems;
}

// For each theme, interface pairs come first, then priority pairs, each turned into its stored
// key; built at open and again at apply.
settings_store::Batch ColorSettingsDialog::_shown() const {
    settings_store::Batch batch;
    const auto add = [&](const Swatches &swatches, const theme_colors::ColorTable &table,
                         const QString &group, const QString &theme) {
        for (const auto &color : _effective_colors(swatches, table, theme))
            batch.append({settings_store::themed_color_key(group, theme, color.first), color.second});
    };
    for (const QString &theme : theme_colors::THEME_NAMES) {
        add(color_controls, theme_colors::THEME_COLORS, settings_store::COLORS_GROUP, theme);
        add(priority_color_controls, theme_colors::PRIORITY_COLORS, settings_store::PRIORITY_COLORS_GROUP,
            theme);
    }
    return batch;
}

// Only interface colours are checked; priority colours are stored without a check.
void ColorSettingsDialog::apply() {
    QStringList problems;
    for (const QString &theme : theme_colors::THEME_NAMES) {
        QHash<QString, QString> checked;
        for (const auto &color : _effective_colors(color_controls, theme_colors::THEME_COLORS, theme))
            checked.insert(color.first, color.second);
        problems += _readability_problems(theme, checked);
    }
    // Problems from both themes are gathered before warning, so one message lists them all and
    // nothing is saved.
    if (!problems.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Colors Are Difficult to Read"),
                               problems.join(QLatin1Char('\n')));
        return;
    }
    // On false the dialog stays open, and neither restyle nor accept runs.
    if (!settings_saving::save_shown(this, settings, at_open, _shown()))
        return;
    // Runs after the save so that the restyle reads the new stored colours.
    if (restyle)
        restyle();
    accept();
}
