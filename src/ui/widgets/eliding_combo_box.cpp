#include "ui/widgets/eliding_combo_box.h"

#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextDocument>
#include <QToolTip>

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent) {}

int ElidingComboBox::text_room(const QStyleOptionComboBox &option) const {
    // The styles draw the entry in the edit field, some of them a pixel in from each side.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() -
           2;
}

bool ElidingComboBox::cuts_entry() const {
    if (isEditable() || currentIndex() < 0)
        return false;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return fontMetrics().horizontalAdvance(option.currentText) > text_room(option);
}

bool ElidingComboBox::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip && cuts_entry()) {
        // As a paragraph, which the tooltip wraps, and never read as markup.
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                           Qt::convertFromPlainText(currentText(), Qt::WhiteSpaceNormal), this, rect());
        return true;
    }
    return QComboBox::event(event);
}

void ElidingComboBox::paintEvent(QPaintEvent *event) {
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    // As QComboBox paints itself, with the entry cut at its right end where it does not fit.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text_room(option));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
