#include "ui/table/report_item_delegate.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace {

// IDs never repeat: past this many remembered texts the cache starts afresh.
constexpr qsizetype kMostSizes = 50000;

} // namespace

bool ReportItemDelegate::Context::operator==(const Context &other) const {
    return font_key == other.font_key && state == other.state && features == other.features &&
           alignment == other.alignment && decoration_size == other.decoration_size && style == other.style;
}

ReportItemDelegate::ReportItemDelegate(QWidget *view, QList<int> middle_cut_columns)
    : CutTextDelegate(view, std::move(middle_cut_columns)) {
    view->installEventFilter(this);
}

QSize ReportItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // The report model gives no size, font, icon or check state of its own, so a cell's
    // text alone sets its size in one context.
    const QVariant text = index.data(Qt::DisplayRole);
    if (text.userType() != QMetaType::QString)
        return CutTextDelegate::sizeHint(option, index);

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
    const QSize size = CutTextDelegate::sizeHint(option, index);
    sizes_.insert(key, size);
    return size;
}

bool ReportItemDelegate::eventFilter(QObject *watched, QEvent *event) {
    // The base class filters the events of cell editors; the view is none.
    if (watched != parent())
        return CutTextDelegate::eventFilter(watched, event);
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
