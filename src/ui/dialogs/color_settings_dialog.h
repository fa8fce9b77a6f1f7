#pragma once

#include "ui/theme/settings_saving.h"
#include "ui/theme/theme_colors.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class ColorButton;
class QSettings;
class QTabWidget;

// Both themes' interface and priority colours, one swatch each. Apply refuses colours
// that make text hard to read; otherwise it stores the colours shown and has the window
// restyle itself.
class ColorSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // restyle asks the window to restyle itself from the stored colours.
    ColorSettingsDialog(QSettings &settings, std::function<void()> restyle, QWidget *parent = nullptr);

    // The swatch of an interface colour or of a priority colour of theme ("Light",
    // "Dark"), or nullptr for a key the tables do not hold.
    ColorButton *swatch(const QString &theme, const QString &key) const;
    ColorButton *priority_swatch(const QString &theme, const QString &key) const;

    // The text shown for a stored colour: the stored text when the key is present
    // (the swatch stays blank when it is no colour), else default_color.
    QString _stored_theme_color(const QString &group, const QString &theme, const QString &key,
                                const QString &default_color) const;
    // One line per readability check that the theme's interface colours fail; open to
    // tests that must take the same palettes as Apply does.
    static QStringList _readability_problems(const QString &theme, const QHash<QString, QString> &colors);

public Q_SLOTS:
    // Sets every swatch of both themes to its default; writes nothing.
    void reset_defaults();
    // Checks readability, then stores the colours as shown (one left unchanged that
    // another running copy saved meanwhile keeps that copy's value), writes the file,
    // restyles the window and closes. A failed check or an unwritable file leaves the
    // dialog open with a warning and nothing stored.
    void apply();

private:
    using Swatches = QHash<QString, QHash<QString, ColorButton *>>;

    QWidget *_build_color_page(const QString &theme);
    // Each swatch's colour in the tables' order; a blank swatch stands for its default,
    // which is what the window draws for it.
    static QList<QPair<QString, QString>>
    _effective_colors(const Swatches &swatches, const theme_colors::ColorTable &table, const QString &theme);
    // Every swatch's stored key with the colour it shows.
    settings_store::Batch _shown() const;
    QSettings &settings;
    std::function<void()> restyle;
    settings_saving::Opened at_open;
    Swatches color_controls;
    Swatches priority_color_controls;
    QTabWidget *tabs = nullptr;
};
