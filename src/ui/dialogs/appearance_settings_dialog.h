#pragma once

#include <QDialog>
#include <QFont>

#include <functional>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QSettings;
class QSpinBox;

namespace settings_store {
struct FlagSetting;
struct IntSetting;
} // namespace settings_store

// The interface font, text and header sizes, theme and the report table's readability
// options. Apply stores all of them, then has the window restyle itself.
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
    // Stores every value, writes the file, restyles the window and closes; stays open
    // with a warning when the file cannot be written.
    void apply();

private:
    QCheckBox *_check(const QString &label, const settings_store::FlagSetting &setting, const QString &name);
    QSpinBox *_spin(const settings_store::IntSetting &setting, const QString &suffix, const QString &name);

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
};
