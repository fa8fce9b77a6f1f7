#include "ui/widgets/eliding_line_edit.h"

#include "ui/support/dialog_support.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

#include <algorithm>

namespace {

// What a line edit keeps between its contents' sides and its text.
constexpr int kSideMargin = 2;

} // namespace

ElidingLineEdit::ElidingLineEdit(QWidget *parent) : QLineEdit(parent) {
    // The line edit repaints only the changed part of its text, and a selection changes
    // how the whole text is drawn.
    connect(this, &QLineEdit::selectionChanged, this, qOverload<>(&QWidget::update));
}

QRect ElidingLineEdit::text_room() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    // Centred in height, as a line edit places its line.
    const QFontMetrics metrics = fontMetrics();
    return QRect(contents.x() + kSideMargin, contents.y() + (contents.height() - metrics.height() + 1) / 2,
                 contents.width() - 2 * kSideMargin, metrics.height());
}

bool ElidingLineEdit::in_use() const {
    if (hasSelectedText() || (clicked_ && hasFocus()))
        return true;
    // The field's own menu (Copy, Select All) takes the focus while it is open.
    const QWidget *popup = QApplication::activePopupWidget();
    return popup && popup->parentWidget() == this;
}

const QString &ElidingLineEdit::shown_text(const QRect &room) const {
    const QString whole = text();
    if (cut_.width != room.width() || cut_.text != whole) {
        cut_.text = whole;
        cut_.width = room.width();
        // The rule the report table's cells and the dialogs' ID headings cut by.
        cut_.shown = fontMetrics().elidedText(whole, Qt::ElideMiddle, std::max(0, room.width()));
    }
    return cut_.shown;
}

bool ElidingLineEdit::cuts_text() const {
    return !text().isEmpty() && shown_text(text_room()) != text();
}

bool ElidingLineEdit::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip && cuts_text()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                           dialog_support::whole_text_tooltip(text(), this), this, rect());
        return true;
    }
    return QLineEdit::event(event);
}

void ElidingLineEdit::paintEvent(QPaintEvent *event) {
    if (text().isEmpty() || in_use()) {
        QLineEdit::paintEvent(event);
        return;
    }
    const QRect room = text_room();
    const QString &shown = shown_text(room);
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // As the line edit draws itself, with the cut text in place of the whole.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setClipRect(room.adjusted(-kSideMargin, 0, kSideMargin, 0));
    const Qt::Alignment across =
        QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    style()->drawItemText(&painter, room, across | Qt::AlignVCenter, palette(), isEnabled(), shown,
                          foregroundRole());
}

void ElidingLineEdit::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        cut_.width = -1;
    QLineEdit::changeEvent(event);
}

void ElidingLineEdit::mousePressEvent(QMouseEvent *event) {
    const bool was_cut = !in_use() && cuts_text();
    clicked_ = true;
    if (was_cut) {
        // The press goes on to place the cursor in the whole text as a line edit then shows
        // it. A press on the cut text's start shows the whole text from its start, one on
        // its end scrolled to its end, so the characters under the pointer stay about where
        // they were drawn.
        const QRect room = text_room();
        const QString &shown = shown_text(room);
        const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
        const int middle = fontMetrics().horizontalAdvance(shown.left(ellipsis)) +
                           fontMetrics().horizontalAdvance(QChar(0x2026)) / 2;
        const int x = int(event->position().x()) - room.left();
        const bool on_end = layoutDirection() == Qt::RightToLeft ? x < room.width() - middle : x > middle;
        // The line edit scrolls to its cursor as it draws itself, which it does once it has
        // the focus the press gives it.
        if (focusPolicy() & Qt::ClickFocus)
            setFocus(Qt::MouseFocusReason);
        setCursorPosition(ellipsis >= 0 && on_end ? int(text().size()) : 0);
        repaint();
    }
    QLineEdit::mousePressEvent(event);
}

void ElidingLineEdit::focusOutEvent(QFocusEvent *event) {
    // As the line edit keeps its selection: while its menu is open or another window is
    // active, the user still works in the field.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        clicked_ = false;
    QLineEdit::focusOutEvent(event);
}
