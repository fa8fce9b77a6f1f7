#include "ui/table/report_item_delegate.h"

#include "ui/support/dialog_support.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QTableView>
#include <QTextLayout>
#include <QToolTip>
#include <QWidget>

#include <utility>

namespace {

// IDs never repeat: past this many remembered texts the cache starts afresh.
constexpr qsizetype kMostSizes = 50000;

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

bool ReportItemDelegate::Context::operator==(const Context &other) const {
    return font_key == other.font_key && state == other.state && features == other.features &&
           alignment == other.alignment && decoration_size == other.decoration_size && style == other.style;
}

ReportItemDelegate::ReportItemDelegate(QWidget *view, QList<int> middle_cut_columns)
    : QStyledItemDelegate(view), middle_cut_columns_(std::move(middle_cut_columns)) {
    view->installEventFilter(this);
}

void ReportItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!middle_cut_columns_.contains(index.column()))
        return;
    option->textElideMode = Qt::ElideMiddle;
    // A wrapped text cut short ends its last line in an ellipsis, which would hide the end.
    if ((option->features & QStyleOptionViewItem::WrapText) && !wraps_whole(*option))
        option->features &= ~QStyleOptionViewItem::WrapText;
}

QSize ReportItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // The report model gives no size, font, icon or check state of its own, so a cell's
    // text alone sets its size in one context.
    const QVariant text = index.data(Qt::DisplayRole);
    if (text.userType() != QMetaType::QString)
        return QStyledItemDelegate::sizeHint(option, index);

    const QWidget *widget = option.widget;
    const Context context{option.font.key(),       option.state,          option.features,
                          option.displayAlignment, option.decorationSize, widget ? widget->style() : nullptr};
    if (!(context == context_) || sizes_.size() >= kMostSizes) {
        context_ = context;
        sizes_.clear();
    }
    const QString key = text.toString();
    const auto found = sizes_.constFind(key);
    if (found != sizes_.cend())
        return *found;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.insert(key, size);
    return size;
}

bool ReportItemDelegate::cuts_text(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Measured as the column is, on one line; not through the remembered sizes, whose
    // context a tooltip's option (the focus) would change.
    QStyleOptionViewItem one_line = option;
    one_line.features &= ~QStyleOptionViewItem::WrapText;
    if (QStyledItemDelegate::sizeHint(one_line, index).width() <= option.rect.width())
        return false;
    // Wrapped at the cell's width the text is never wider than the cell, but may be taller.
    return !(option.features & QStyleOptionViewItem::WrapText) || !wraps_whole(option);
}

bool ReportItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index) {
    const auto *table = qobject_cast<const QTableView *>(view);
    const bool fits_contents =
        table && index.isValid() &&
        table->horizontalHeader()->sectionResizeMode(index.column()) == QHeaderView::ResizeToContents;
    if (event->type() != QEvent::ToolTip || !fits_contents)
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

bool ReportItemDelegate::eventFilter(QObject *watched, QEvent *event) {
    // The base class filters the events of cell editors; the view is none.
    if (watched != parent())
        return QStyledItemDelegate::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        sizes_.clear();
        break;
    default:
        break;
    }
    return false;
}
