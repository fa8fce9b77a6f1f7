#pragma once

#include <QLineEdit>

// A one-line field for reading a value, such as a report ID or a program and its version.
// A text too long for the field is drawn cut in its middle with an ellipsis, as the report
// table cuts its cells, so that its start and its end both stay in view: where a generated
// ID holds its number, or a catalogue entry its version. The field keeps the whole text:
// its tooltip shows it whole, and selecting and copying take it whole. While the user works
// in the field (clicked into it, selected some of its text or opened its menu) it shows the
// text as any line edit does, scrolled to the cursor. A text that fits is drawn
// as any line edit draws it, with the field's own tooltip.
class ElidingLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit ElidingLineEdit(QWidget *parent = nullptr);

    // Whether the field is too narrow for its whole text.
    bool cuts_text() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Where a line edit draws its line of text, in the field's coordinates.
    QRect text_room() const;
    // Whether the user works in the field, which then shows its text as a line edit does.
    bool in_use() const;
    // The text cut in its middle to the width of room; the whole text when it fits.
    const QString &shown_text(const QRect &room) const;

    // The last cut, computed when the field is drawn: the text and the width it was cut
    // for, and the result. A width below 0 marks it as not computed for the current font.
    struct Cut {
        QString text;
        int width = -1;
        QString shown;
    };
    mutable Cut cut_;
    // Whether the field has the focus a click gave it; the focus a window gives its first
    // field as it opens is not the user's doing.
    bool clicked_ = false;
};
