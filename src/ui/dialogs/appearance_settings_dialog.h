#pragma once

#include "ui/theme/settings_saving.h"

#include <QDialog>
#include <QFont>

#include <functional>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QSpinBox;

// The interface font, text and header sizes, theme and the report table's readability
// options, as the settings file holds them when the dialog opens. Apply stores them as
// shown (one left unchanged that another running copy saved meanwhile keeps that copy's
// value), then has the window restyle itself.
class AppearanceSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // window_font is the font the window uses now, shown when the stored family is not
    // installed. restyle asks the window to restyle itself from the stored settings and
    // lay out the table's columns afresh.
    AppearanceSettingsDialog(QSettings &settings, const QFont &window_font, std::function<void()> restyle,
                             QWidget *parent = nullptr);

public Q_SLOTS:
    // Sets the controls to the defaults; writes nothing.
    void reset_defaults();
    // Stores the values shown, writes the file, restyles the window and closes; stays
    // open with a warning when the file cannot be written.
    void apply();

private:
    QCheckBox *_check(const QString &label, const settings_store::FlagSetting &setting, const QString &name);
    QSpinBox *_spin(const settings_store::IntSetting &setting, const QString &suffix, const QString &name);
    // The controls' values under their keys; the font family only where the box shows
    // one of its own, not the stand-in for a stored family it does not list.
    settings_store::Batch shown() const;

    QSettings &settings;
    std::function<void()> restyle;
    QFontComboBox *font_family = nullptr;
    QSpinBox *font_size = nullptr;
    QSpinBox *header_size = nullptr;
    QComboBox *theme = nullptr;
    QSpinBox *row_height = nullptr;
    QSpinBox *cell_padding = nullptr;
    QSpinBox *long_text_width = nullptr;
    QCheckBox *word_wrap = nullptr;
    QCheckBox *alternating_rows = nullptr;
    QCheckBox *show_grid = nullptr;
    QCheckBox *remember_columns = nullptr;
    // The family the box shows in place of a stored one it does not list; empty when
    // it lists the stored one or the file holds none.
    QString family_stand_in;
    settings_saving::Opened at_open;
};
