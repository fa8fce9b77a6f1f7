#include "ui/widgets/cut_text_delegate.h"

#include "ui/support/dialog_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>
#include <QWidget>

#include <utility>

namespace {

// Whether option's text, wrapped at its words, shows whole in the room the style draws a
// cell's text in: its text rectangle less a margin on each side.
bool wraps_whole(const QStyleOptionViewItem &option) {
    // Measured for no cell (as a column is fitted), a text wraps nowhere.
    if (!option.rect.isValid())
        return false;
    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room =
        style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).adjusted(margin, 0, -margin, 0);
    if (!room.isValid())
        return false;
    QTextLayout layout(option.text, option.font);
    QTextOption text_option;
    text_option.setWrapMode(QTextOption::WordWrap);
    text_option.setTextDirection(option.direction);
    layout.setTextOption(text_option);
    qreal height = 0;
    bool lines_fit = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        height += line.height();
        lines_fit = lines_fit && line.naturalTextWidth() <= room.width();
    }
    layout.endLayout();
    return lines_fit && height <= room.height();
}

} // namespace

CutTextDelegate::CutTextDelegate(QObject *parent, QList<int> middle_cut_columns)
    : QStyledItemDelegate(parent), middle_cut_columns_(std::move(middle_cut_columns)) {}

void CutTextDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!middle_cut_columns_.contains(index.column()))
        return;
    option->textElideMode = Qt::ElideMiddle;
    // A wrapped text cut short ends its last line in an ellipsis, which would hide the end.
    if ((option->features & QStyleOptionViewItem::WrapText) && !wraps_whole(*option))
        option->features &= ~QStyleOptionViewItem::WrapText;
}

bool CutTextDelegate::cuts_text(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Measured as a column is fitted, on one line; not through any sizes a subclass
    // remembers, whose context a tooltip's option (the focus) would change.
    QStyleOptionViewItem one_line = option;
    one_line.features &= ~QStyleOptionViewItem::WrapText;
    if (QStyledItemDelegate::sizeHint(one_line, index).width() <= option.rect.width())
        return false;
    // Wrapped at the cell's width the text is never wider than the cell, but may be taller.
    return !(option.features & QStyleOptionViewItem::WrapText) || !wraps_whole(option);
}

bool CutTextDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::ToolTip || !view || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    if (!cuts_text(shown, index))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(),
                       dialog_support::whole_text_tooltip(index.data(Qt::DisplayRole).toString(), view),
                       view->viewport(), option.rect);
    return true;
}
