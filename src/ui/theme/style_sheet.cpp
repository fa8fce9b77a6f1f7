/*
 * Builds the application's Qt style sheet by filling the ${name} placeholders of one fixed
 * template. placeholder_values gathers the values: the theme's colours as given, then derived ones
 * inserted over them. These are text readable on each fill, control borders, scroll-handle,
 * check-box and focus-mark colours chosen by contrast against the surfaces they lie on, font sizes
 * and padding from the appearance, and icon paths under icon_dir in a tone set by the theme.
 * fill_placeholders substitutes them in one pass over the template, and build chains the two.
 * Because the derived values are inserted last, a colour whose name matches a derived key, such as
 * "selected_text", is replaced.
 */
#include "ui/theme/style_sheet.h"

#include "ui/theme/color_contrast.h"
#include "ui/theme/theme_colors.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace style_sheet {

namespace {

// One rule per block, properties in their fixed order. Disabled controls always use
// the text colour #7f8994. A focused control's mark is a border one pixel wider than
// its usual one, with one pixel less padding, so that focus never moves its content;
// it is the only mark (the tab bar draws no focus frame of its own inside the tab).
const QString kTemplate = QStringLiteral(R"QSS(
QMainWindow, QDialog, QWidget {
    background-color: ${background};
    color: ${text};
}
QMenuBar, QMenu, #DetailPanel, QGroupBox, QFrame {
    background-color: ${panel};
    color: ${text};
}
QLabel, QCheckBox, QRadioButton {
    background-color: transparent;
    color: ${text};
}
QMenuBar {
    border-bottom: 1px solid ${control_border};
}
QMenuBar::item {
    padding: 5px 9px;
    background: transparent;
}
QMenu::item {
    padding: 6px 24px 6px 10px;
}
QMenuBar::item:selected, QMenu::item:selected {
    background-color: ${selection};
    color: ${selected_text};
}
QMenu::item:disabled {
    color: #7f8994;
}
QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit,
QDateTimeEdit, QTableView, QTreeView, QListView, QListWidget, QTextBrowser {
    background-color: ${field};
    color: ${text};
    border: 1px solid ${control_border};
    selection-background-color: ${selection};
    selection-color: ${selected_text};
    padding: 4px;
}
QComboBox QAbstractItemView {
    background-color: ${field};
    color: ${text};
    selection-background-color: ${selection};
    selection-color: ${selected_text};
    outline: 0;
}
QComboBox::drop-down, QDateEdit::drop-down {
    background-color: ${button};
    border-left: 1px solid ${control_border};
    width: 24px;
}
QComboBox::down-arrow, QDateEdit::down-arrow {
    image: url("${down_arrow}");
    width: 12px;
    height: 12px;
}
QSpinBox::up-button, QDoubleSpinBox::up-button, QTimeEdit::up-button, QDateTimeEdit::up-button {
    subcontrol-origin: border;
    subcontrol-position: top right;
    background-color: ${button};
    border-left: 1px solid ${control_border};
    width: 24px;
}
QSpinBox::down-button, QDoubleSpinBox::down-button, QTimeEdit::down-button, QDateTimeEdit::down-button {
    subcontrol-origin: border;
    subcontrol-position: bottom right;
    background-color: ${button};
    border-left: 1px solid ${control_border};
    width: 24px;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QTimeEdit::up-arrow, QDateTimeEdit::up-arrow {
    image: url("${up_arrow}");
    width: 10px;
    height: 10px;
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QTimeEdit::down-arrow, QDateTimeEdit::down-arrow {
    image: url("${down_arrow}");
    width: 10px;
    height: 10px;
}
QTableView {
    alternate-background-color: ${alternate};
    gridline-color: ${header_background};
    font-size: ${size}pt;
}
QTableView::item {
    padding-left: ${cell_padding}px;
    padding-right: ${cell_padding}px;
    font-size: ${size}pt;
}
QHeaderView::section {
    background-color: ${header_background};
    color: ${header_text};
    border: 0;
    border-right: 1px solid ${panel};
    border-bottom: 1px solid ${panel};
    padding: 6px ${cell_padding}px;
    font-weight: 650;
    font-size: ${header_size}pt;
}
QPushButton {
    background-color: ${button};
    color: ${button_text};
    border: 1px solid ${header_background};
    border-radius: 4px;
    padding: 6px 10px;
    outline: none;
}
QPushButton:hover {
    background-color: ${selection};
    color: ${selected_text};
}
QPushButton:pressed {
    background-color: ${selection};
    color: ${selected_text};
}
QPushButton:disabled, QLineEdit:disabled, QTextEdit:disabled, QComboBox:disabled, QSpinBox:disabled {
    color: #7f8994;
    background-color: ${panel};
    border-color: ${control_border};
}
QPushButton#PrimaryButton {
    background-color: ${accent};
    color: ${accent_text};
    font-weight: 700;
}
QPushButton#PrimaryButton:disabled {
    background-color: ${panel};
    color: #7f8994;
    border-color: ${control_border};
}
QPushButton#SecondaryActionButton {
    background-color: ${edit_button};
    color: ${edit_button_text};
    border-color: ${selection};
    font-weight: 650;
}
QPushButton#SecondaryActionButton:hover {
    background-color: ${selection};
    color: ${selected_text};
}
QPushButton#SecondaryActionButton:disabled {
    background-color: ${panel};
    color: #7f8994;
    border-color: ${control_border};
}
QPushButton[priorityFilter="true"] {
    padding: 3px 8px;
}
QPushButton[priorityFilter="true"]:checked {
    background-color: ${selection};
    color: ${selected_text};
    font-weight: 700;
}
QTabWidget::pane {
    background-color: ${panel};
    border: 1px solid ${control_border};
}
QTabBar::tab {
    background-color: ${background};
    color: ${text};
    border: 1px solid ${control_border};
    padding: 7px 12px;
    outline: none;
}
QTabBar::tab:selected {
    background-color: ${button};
    color: ${button_text};
    border-bottom-color: ${button};
    font-weight: 650;
}
QTabBar::tab:hover:!selected {
    background-color: ${selection};
    color: ${selected_text};
}
QGroupBox {
    border: 1px solid ${control_border};
    border-radius: 4px;
    margin-top: 10px;
    padding-top: 8px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 4px;
    color: ${text};
}
QScrollBar:vertical, QScrollBar:horizontal {
    background-color: ${background};
    border: 0;
}
QScrollBar::handle:vertical, QScrollBar::handle:horizontal {
    background-color: ${scroll_handle};
    border-radius: 3px;
    min-height: 24px;
    min-width: 24px;
}
QScrollBar::handle:hover {
    background-color: ${scroll_handle_hover};
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0;
    height: 0;
}
QSplitter::handle {
    background-color: ${button};
}
QFrame#StatCard {
    background-color: ${panel};
    border: 1px solid ${control_border};
    border-radius: 5px;
}
QLabel#StatValue {
    background: transparent;
    color: ${stat_value};
    font-size: ${stat_value_size}pt;
    font-weight: 750;
}
QLabel#StatLabel {
    background: transparent;
    font-size: ${size}pt;
}
QLabel#DialogTitle {
    background: transparent;
    font-size: ${dialog_title_size}pt;
    font-weight: 750;
}
QToolTip {
    background-color: ${panel};
    color: ${text};
    border: 1px solid ${control_border};
}
QCheckBox:disabled {
    color: #7f8994;
}
QCheckBox::indicator {
    width: 14px;
    height: 14px;
    border: 1px solid ${indicator_border};
    border-radius: 3px;
    background-color: ${field};
}
QCheckBox::indicator:hover {
    border-color: ${indicator_border_hover};
}
QCheckBox::indicator:checked {
    background-color: ${selection};
    image: url("${check_mark}");
}
QCheckBox::indicator:focus {
    width: 12px;
    height: 12px;
    border: 2px solid ${focus_mark};
}
QCheckBox::indicator:disabled {
    border-color: #7f8994;
    background-color: ${background};
}
QCheckBox::indicator:checked:disabled {
    background-color: #7f8994;
    image: url("${disabled_check_mark}");
}
QPushButton:focus, QPushButton#SecondaryActionButton:focus {
    border: 2px solid ${button_focus_mark};
    padding: 5px 9px;
}
QPushButton#PrimaryButton:focus {
    border-color: ${primary_focus_mark};
}
QPushButton#SecondaryActionButton:focus {
    border-color: ${secondary_focus_mark};
}
QPushButton[priorityFilter="true"]:focus {
    padding: 2px 7px;
}
QPushButton[priorityFilter="true"]:checked:focus {
    border-color: ${checked_focus_mark};
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus, QTableView:focus, QTreeView:focus, QListView:focus,
QListWidget:focus, QTextBrowser:focus {
    border: 2px solid ${focus_mark};
    padding: 3px;
}
QTabBar {
    outline: none;
}
QTabBar::tab:focus {
    border: 2px solid ${button_focus_mark};
    padding: 6px 11px;
}
)QSS");

// A path as the sheet takes it: with forward slashes.
QString sheet_path(const QString &folder, const QString &file_name) {
    // fromNativeSeparators turns native separators into '/', so on Windows the folder "C:\icons"
    // with "check_light.svg" gives "C:/icons/check_light.svg". The result is placed inside
    // url("...") in the sheet.
    return QDir::fromNativeSeparators(folder) + QLatin1Char('/') + file_name;
}

} // namespace

// The unfilled template, returned by reference to the one static string, so callers can fill it
// with values of their own.
const QString &template_text() {
    return kTemplate;
}

// Each ${name} whose name is a key of values is replaced by that value as it stands, and the value
// is never searched again, so a value holding "${x}" stays literal. A name with no value leaves
// its placeholder untouched and is appended to unfilled, when given, once, in order of first
// appearance.
QString fill_placeholders(const QString &text, const QHash<QString, QString> &values, QStringList *unfilled) {
    static const QRegularExpression placeholder(QStringLiteral(R"(\$\{([A-Za-z0-9_]+)\})"));
    QString result;
    // reserve only sets the starting capacity; the result still grows past it when the values are
    // long.
    result.reserve(text.size() + text.size() / 4);
    qsizetype copied = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        const auto value = values.constFind(name);
        if (value == values.constEnd()) {
            // The contains check keeps a name that occurs twice from being listed twice.
            if (unfilled && !unfilled->contains(name))
                unfilled->append(name);
            // copied is not advanced here, so the next copy carries this placeholder's text along
            // with the text around it.
            continue;
        }
        // Copies the text between the end of the last replaced placeholder (or the start) and this
        // match.
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += *value;
        copied = match.capturedEnd();
    }
    // The tail after the last replaced placeholder, or the whole text when none was replaced.
    result += QStringView(text).mid(copied);
    return result;
}

// Starts from every colour in colors, then adds or overwrites the derived keys. Contrast-chosen
// colours come from color_contrast::standing_out, given the surfaces a mark lies on and the hues
// to try. A colour missing from colors reads as an empty string through colors.value.
QHash<QString, QString> placeholder_values(const QMap<QString, QString> &colors, const Appearance &appearance,
                                           const QString &icon_dir) {
    QHash<QString, QString> values;
    for (auto it = colors.constBegin(); it != colors.constEnd(); ++it)
        values.insert(it.key(), it.value());

    // Only the exact, case-sensitive text "Dark" counts as dark. It decides the control border's
    // source colour and the tone of the arrow icons.
    const bool dark = appearance.theme == QLatin1String("Dark");
    values.insert(QStringLiteral("selected_text"),
                  theme_colors::_readable_on(colors.value(QStringLiteral("selection"))));
    values.insert(QStringLiteral("accent_text"),
                  theme_colors::_readable_on(colors.value(QStringLiteral("accent"))));
    values.insert(QStringLiteral("button_text"),
                  theme_colors::_readable_on(colors.value(QStringLiteral("button"))));
    values.insert(QStringLiteral("edit_button_text"),
                  theme_colors::_readable_on(colors.value(QStringLiteral("edit_button"))));
    values.insert(QStringLiteral("control_border"),
                  colors.value(dark ? QStringLiteral("button") : QStringLiteral("header_background")));

    // The handle is drawn on the window background (the scroll bar's track) and must be
    // found there at a glance, whatever colours the user chose.
    const QString track = colors.value(QStringLiteral("background"));
    const QString text = colors.value(QStringLiteral("text"));
    // The handle and its hover state use the same track and text but different thresholds:
    // MIN_UI_CONTRAST for the resting handle and MIN_TEXT_CONTRAST on hover.
    values.insert(QStringLiteral("scroll_handle"),
                  color_contrast::standing_out(track, text, color_contrast::MIN_UI_CONTRAST));
    values.insert(QStringLiteral("scroll_handle_hover"),
                  color_contrast::standing_out(track, text, color_contrast::MIN_TEXT_CONTRAST));

    // A check box's box and every focus mark lie on the window background, a panel or a
    // field, any of which may surround or fill them, and must stand out from each. The
    // focus mark takes the selection's hue where that is enough.
    const QStringList surfaces = {track, colors.value(QStringLiteral("panel")),
                                  colors.value(QStringLiteral("field"))};
    // The box border must stand out from all three surfaces at once, with the text colour as the
    // only hue offered.
    values.insert(QStringLiteral("indicator_border"),
                  color_contrast::standing_out(surfaces, {text}, color_contrast::MIN_UI_CONTRAST));
    values.insert(QStringLiteral("indicator_border_hover"),
                  color_contrast::standing_out(surfaces, {text}, color_contrast::MIN_TEXT_CONTRAST));
    // The selection colour is offered before the text colour.
    const QStringList mark_hues = {colors.value(QStringLiteral("selection")), text};
    // focus_mark is chosen against the surfaces alone. mark_on falls back to it.
    const QString focus_mark =
        color_contrast::standing_out(surfaces, mark_hues, color_contrast::MIN_UI_CONTRAST);
    values.insert(QStringLiteral("focus_mark"), focus_mark);
    // A button's mark (and the current tab's) lies between its own fill and the surface
    // around it, and stands out from both where some colour can; else from the surfaces.
    const auto mark_on = [&](const char *fill) {
        // The fill of the control is added to the surfaces, so the mark is chosen to stand out
        // from the fill as well.
        const QString mark =
            color_contrast::standing_out(surfaces + QStringList{colors.value(QLatin1String(fill))}, mark_hues,
                                         color_contrast::MIN_UI_CONTRAST);
        // When the colour chosen with the fill included falls below MIN_UI_CONTRAST against the
        // plain surfaces, the surfaces win and focus_mark is used instead.
        return color_contrast::least_contrast(mark, surfaces) >= color_contrast::MIN_UI_CONTRAST ? mark
                                                                                                 : focus_mark;
    };
    values.insert(QStringLiteral("button_focus_mark"), mark_on("button"));
    values.insert(QStringLiteral("primary_focus_mark"), mark_on("accent"));
    values.insert(QStringLiteral("secondary_focus_mark"), mark_on("edit_button"));
    // A checked filter is filled with the selection colour.
    values.insert(QStringLiteral("checked_focus_mark"), mark_on("selection"));

    // Sizes are written as bare numbers; the template adds "pt" or "px".
    values.insert(QStringLiteral("size"), QString::number(appearance.font_size));
    values.insert(QStringLiteral("header_size"), QString::number(appearance.header_size));
    // Four points above the font size, capped at 22: 10 gives 14, and 18 gives 22.
    values.insert(QStringLiteral("stat_value_size"), QString::number(std::min(22, appearance.font_size + 4)));
    // Six points above the font size, capped at 24: 10 gives 16, and 18 gives 24.
    values.insert(QStringLiteral("dialog_title_size"),
                  QString::number(std::min(24, appearance.font_size + 6)));
    values.insert(QStringLiteral("cell_padding"), QString::number(appearance.cell_padding));

    // The icon tone is the opposite of the theme. A dark theme gets "chevron_down_light.svg" and
    // "chevron_up_light.svg"; any other theme gets the "_dark" files.
    const QString tone = dark ? QStringLiteral("light") : QStringLiteral("dark");
    values.insert(QStringLiteral("down_arrow"),
                  sheet_path(icon_dir, QStringLiteral("chevron_down_%1.svg").arg(tone)));
    values.insert(QStringLiteral("up_arrow"),
                  sheet_path(icon_dir, QStringLiteral("chevron_up_%1.svg").arg(tone)));
    // The tick is drawn on the selection colour, in the tone of the text drawn there; a
    // disabled box is filled with the disabled grey, on which light marks read.
    const bool light_tick = values.value(QStringLiteral("selected_text")) == QLatin1String("#ffffff");
    values.insert(QStringLiteral("check_mark"),
                  sheet_path(icon_dir, light_tick ? QStringLiteral("check_light.svg")
                                                  : QStringLiteral("check_dark.svg")));
    // The disabled check mark is always the light one, whatever the theme or selection.
    values.insert(QStringLiteral("disabled_check_mark"),
                  sheet_path(icon_dir, QStringLiteral("check_light.svg")));
    return values;
}

// No unfilled list is passed, so a template placeholder with no value stays in the sheet as
// ${name}.
QString build(const QMap<QString, QString> &colors, const Appearance &appearance, const QString &icon_dir) {
    return fill_placeholders(kTemplate, placeholder_values(colors, appearance, icon_dir));
}

} // namespace style_sheet
