#include "ui/dialogs/appearance_settings_dialog.h"

#include "ui/support/dialog_support.h"
#include "ui/support/slot_guard.h"
#include "ui/theme/settings_saving.h"
#include "ui/theme/settings_store.h"
#include "ui/theme/theme_colors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Wrapping lets long explanations break across lines instead of widening the dialog.
QLabel *wrapped_label(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

AppearanceSettingsDialog::AppearanceSettingsDialog(QSettings &settings, const QFont &window_font,
                                                   std::function<void()> restyle, QWidget *parent)
    : QDialog(parent), settings(settings), restyle(std::move(restyle)) {
    using namespace settings_store;
    // Another running copy of the program may have changed the file since it was read.
    settings.sync();
    setWindowTitle(QStringLiteral("Appearance & Readability"));
    setMinimumWidth(560);
    resize(620, 560);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        dialog_support::make_fixed_heading(QStringLiteral("APPEARANCE & READABILITY"), 18, 750, this));
    layout->addWidget(wrapped_label(
        QStringLiteral("Adjust the interface without making controls or table headers too small to read."),
        this));

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(tabs, 1);

    // Text page.
    auto *text_page = new QWidget(tabs);
    auto *text_layout = new QVBoxLayout(text_page);
    auto *text_group = new QGroupBox(QStringLiteral("Interface Text"), text_page);
    auto *text_form = new QFormLayout(text_group);
    font_family = new QFontComboBox(text_group);
    font_family->setObjectName(QStringLiteral("font_family"));
    font_family->setCurrentFont(window_font);
    // A listed stored family is selected. When the key exists but its family is not listed, the
    // box keeps showing the window font, and that family is recorded as family_stand_in so shown()
    // will not write it over the stored one.
    const int stored_family = font_family->findText(read_text(settings, FONT_FAMILY));
    if (stored_family >= 0)
        font_family->setCurrentIndex(stored_family);
    else if (settings.contains(FONT_FAMILY.key))
        family_stand_in = font_family->currentFont().family();
    // _spin and _check parent the controls to the dialog; adding them as form rows reparents them
    // into the group box.
    font_size = _spin(FONT_SIZE, QStringLiteral(" pt"), QStringLiteral("font_size"));
    header_size = _spin(HEADER_SIZE, QStringLiteral(" pt"), QStringLiteral("header_size"));
    theme = new QComboBox(text_group);
    theme->setObjectName(QStringLiteral("theme"));
    theme->addItems(theme_colors::THEME_NAMES);
    // A non-editable combo only moves to a matching item, so a stored name not in THEME_NAMES
    // leaves the first theme selected.
    theme->setCurrentText(read_text(settings, THEME));
    text_form->addRow(QStringLiteral("Font"), font_family);
    text_form->addRow(QStringLiteral("Interface text size"), font_size);
    text_form->addRow(QStringLiteral("Table header size"), header_size);
    text_form->addRow(QStringLiteral("Color theme"), theme);
    text_layout->addWidget(text_group);
    text_layout->addStretch();
    tabs->addTab(text_page, QStringLiteral("Text"));

    // Table page.
    auto *table_page = new QWidget(tabs);
    auto *table_layout = new QVBoxLayout(table_page);
    auto *table_group = new QGroupBox(QStringLiteral("Table"), table_page);
    auto *table_form = new QFormLayout(table_group);
    row_height = _spin(ROW_HEIGHT, QStringLiteral(" px"), QStringLiteral("row_height"));
    cell_padding = _spin(CELL_PADDING, QStringLiteral(" px"), QStringLiteral("cell_padding"));
    cell_padding->setToolTip(QStringLiteral("Horizontal space on both sides of text in every table cell."));
    long_text_width = _spin(LONG_TEXT_WIDTH, QStringLiteral(" px"), QStringLiteral("long_text_width"));
    long_text_width->setToolTip(QStringLiteral(
        "Shared width for the 'Where', 'Description', 'Solution', and 'Program and Version' columns."));
    word_wrap =
        _check(QStringLiteral("Wrap long text inside table cells"), WORD_WRAP, QStringLiteral("word_wrap"));
    alternating_rows = _check(QStringLiteral("Use alternating row colors"), ALTERNATING_ROWS,
                              QStringLiteral("alternating_rows"));
    show_grid = _check(QStringLiteral("Show table grid"), SHOW_GRID, QStringLiteral("show_grid"));
    remember_columns = _check(QStringLiteral("Remember manually resized column widths"), REMEMBER_COLUMNS,
                              QStringLiteral("remember_columns"));
    table_form->addRow(QStringLiteral("Row height"), row_height);
    table_form->addRow(QStringLiteral("Cell horizontal padding"), cell_padding);
    table_form->addRow(QStringLiteral("Long-text column width"), long_text_width);
    for (QCheckBox *check : {word_wrap, alternating_rows, show_grid, remember_columns})
        table_form->addRow(check);
    table_layout->addWidget(table_group);
    table_layout->addWidget(wrapped_label(
        QStringLiteral("Tip: table columns can still be resized directly by dragging their header borders."),
        table_page));
    table_layout->addStretch();
    tabs->addTab(table_page, QStringLiteral("Table"));

    const dialog_support::ResetApplyRow row =
        dialog_support::add_reset_apply_row(this, layout, QStringLiteral("Reset Defaults"));
    connect(row.reset_button, &QPushButton::clicked, this, &AppearanceSettingsDialog::reset_defaults);
    connect(row.apply_button, &QPushButton::clicked, this, guarded(this, &AppearanceSettingsDialog::apply));
    // Taken after every control is filled, so the snapshot holds exactly what the user first sees.
    at_open = settings_saving::opened(settings, shown());
}

// The check box is ticked from the flag as the settings file holds it.
QCheckBox *AppearanceSettingsDialog::_check(const QString &label, const settings_store::FlagSetting &setting,
                                            const QString &name) {
    auto *check = new QCheckBox(label, this);
    check->setObjectName(name);
    check->setChecked(settings_store::read_flag(settings, setting));
    return check;
}

QSpinBox *AppearanceSettingsDialog::_spin(const settings_store::IntSetting &setting, const QString &suffix,
                                          const QString &name) {
    auto *spin = new QSpinBox(this);
    spin->setObjectName(name);
    // Range and suffix first: a value set before the range would be cut to 0..99.
    spin->setRange(*setting.minimum, *setting.maximum);
    spin->setSuffix(suffix);
    // The range is already set, so a stored value outside it is clamped to the nearer bound; for
    // example, 3 with a range of 8..40 shows as 8.
    spin->setValue(settings_store::read_int(settings, setting));
    return spin;
}

void AppearanceSettingsDialog::reset_defaults() {
    using namespace settings_store;
    // A default family not installed here is not found, and the box keeps its current family.
    // Every other control below is set unconditionally.
    const int default_family = font_family->findText(FONT_FAMILY.default_value);
    if (default_family >= 0)
        font_family->setCurrentIndex(default_family);
    font_size->setValue(FONT_SIZE.default_value);
    header_size->setValue(HEADER_SIZE.default_value);
    // As in the constructor, a default theme name missing from the list leaves the selection as it
    // is.
    theme->setCurrentText(THEME.default_value);
    row_height->setValue(ROW_HEIGHT.default_value);
    cell_padding->setValue(CELL_PADDING.default_value);
    long_text_width->setValue(LONG_TEXT_WIDTH.default_value);
    word_wrap->setChecked(WORD_WRAP.default_value);
    alternating_rows->setChecked(ALTERNATING_ROWS.default_value);
    show_grid->setChecked(SHOW_GRID.default_value);
    remember_columns->setChecked(REMEMBER_COLUMNS.default_value);
}

settings_store::Batch AppearanceSettingsDialog::shown() const {
    using namespace settings_store;
    Batch batch;
    // With no fonts installed the box lists no family and its font names none, or only
    // a fallback; where the file holds a family not installed here, the box shows the
    // window's font in its place. The stored family is kept then (the file may move to a
    // machine that has it), unless the user picks another.
    const QString family = font_family->currentFont().family();
    if (font_family->count() > 0 && !family.isEmpty() && family != family_stand_in)
        batch.append({FONT_FAMILY.key, family});
    // Every other key is always included, in this fixed order.
    batch.append({FONT_SIZE.key, font_size->value()});
    batch.append({HEADER_SIZE.key, header_size->value()});
    batch.append({THEME.key, theme->currentText()});
    batch.append({ROW_HEIGHT.key, row_height->value()});
    batch.append({CELL_PADDING.key, cell_padding->value()});
    batch.append({LONG_TEXT_WIDTH.key, long_text_width->value()});
    batch.append({WORD_WRAP.key, word_wrap->isChecked()});
    batch.append({ALTERNATING_ROWS.key, alternating_rows->isChecked()});
    batch.append({SHOW_GRID.key, show_grid->isChecked()});
    batch.append({REMEMBER_COLUMNS.key, remember_columns->isChecked()});
    return batch;
}

void AppearanceSettingsDialog::apply() {
    // On failure the dialog stays open and nothing is restyled. restyle runs only when set, and
    // before accept, so the window has already restyled from the stored settings when the dialog
    // closes.
    if (!settings_saving::save_shown(this, settings, at_open, shown()))
        return;
    if (restyle)
        restyle();
    accept();
}
