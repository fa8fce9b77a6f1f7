#pragma once

#include <QPushButton>
#include <QString>

// A push button showing one colour: the colour as its background and its "#RRGGBB" name
// as its text, in black or white, whichever reads better. Clicking it lets the user
// pick another colour. It tells nobody of a change: its owner reads color().
class ColorButton : public QPushButton {
    Q_OBJECT

public:
    explicit ColorButton(const QString &color, QWidget *parent = nullptr);

    // "#rrggbb", or empty while no valid colour has been set (a blank swatch).
    const QString &color() const { return color_; }

    // Shows the colour; a text that is no valid colour changes nothing.
    void set_color(const QString &color);

public Q_SLOTS:
    // Asks for a colour in Qt's colour dialog; cancelling changes nothing.
    void choose_color();

private:
    QString color_;
};
