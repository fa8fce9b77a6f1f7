/*
 * A swatch button that keeps a normalised colour name and restyles itself from it. The constructor
 * connects clicks to choose_color and shows the first colour through set_color, and choose_color
 * passes the dialog's pick back through set_color.
 */
#include "ui/widgets/color_button.h"

#include "ui/support/dialog_support.h"

#include <QColor>
#include <QColorDialog>

ColorButton::ColorButton(const QString &color, QWidget *parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("ColorSwatchButton"));
    connect(this, &QPushButton::clicked, this, &ColorButton::choose_color);
    set_color(color);
}

void ColorButton::set_color(const QString &color) {
    const QColor parsed(color);
    if (!parsed.isValid())
        return;
    // The sheet is built from the normalised name only, never from the text given.
    color_ = parsed.name();
    // Lightness above 0.62 gets black text: white, at 1.0, does.
    const QString text_color =
        parsed.lightnessF() > 0.62 ? QStringLiteral("#000000") : QStringLiteral("#ffffff");
    // The label is upper case, while color() returns the lower-case name.
    setText(color_.toUpper());
    setStyleSheet(QStringLiteral("QPushButton#ColorSwatchButton {background-color: %1; color: %2; "
                                 "border: 1px solid #78838f; padding: 5px 12px;}")
                      .arg(color_, text_color));
}

void ColorButton::choose_color() {
    // The dialog opens on the current colour and is parented to the button's top-level window.
    QColorDialog dialog(QColor(color_), window());
    dialog.setWindowTitle(QStringLiteral("Choose Color"));
    if (dialog_support::run_dialog(dialog) != QDialog::Accepted)
        return;
    const QColor chosen = dialog.selectedColor();
    // The pick goes through set_color by its name, like any other colour.
    if (chosen.isValid())
        set_color(chosen.name());
}
