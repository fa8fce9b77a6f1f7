#include "ui/widgets/flow_layout.h"

#include <QSpacerItem>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace {

struct Placed {
    int entry = 0;
    int width = 0;
    bool spacer = false;
};

bool is_spacer(QLayoutItem *item) {
    return item->spacerItem() != nullptr;
}

// The space between items and lines: the layout's own, else as much as the layout around
// it or the style of the widget it lays out puts between items.
int gap_of(const QLayout &layout) {
    if (layout.spacing() >= 0)
        return layout.spacing();
    if (const auto *outer = qobject_cast<const QLayout *>(layout.parent()))
        return std::max(0, outer->spacing());
    if (const QWidget *widget = layout.parentWidget())
        return std::max(0, widget->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget));
    return 0;
}

} // namespace

FlowLayout::FlowLayout(QWidget *parent) : QLayout(parent) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::add_widget(QWidget *widget, int stretch) {
    addWidget(widget);
    entries_.last().stretch = stretch;
}

void FlowLayout::add_stretch() {
    addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void FlowLayout::begin_group() {
    ++groups_;
    grouping_ = true;
}

void FlowLayout::end_group() {
    grouping_ = false;
}

void FlowLayout::set_line_alignment(Qt::Alignment alignment) {
    line_alignment_ = alignment;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item) {
    entries_.append(Entry{item, 0, grouping_ ? groups_ : -1});
    invalidate();
}

int FlowLayout::count() const {
    return int(entries_.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_.at(index).item : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size())
        return nullptr;
    QLayoutItem *item = entries_.takeAt(index).item;
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    for (const Entry &entry : entries_) {
        if (entry.item->expandingDirections() & Qt::Horizontal)
            return Qt::Horizontal;
    }
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    if (width != cached_width_) {
        cached_height_ = arrange(QRect(0, 0, width, 0), false);
        cached_width_ = width;
    }
    return cached_height_;
}

QSize FlowLayout::minimumSize() const {
    if (cached_minimum_.isValid())
        return cached_minimum_;
    QSize least(0, 0);
    for (const Entry &entry : entries_) {
        if (!entry.item->isEmpty())
            least = least.expandedTo(entry.item->minimumSize());
    }
    cached_minimum_ = least.grownBy(contentsMargins());
    return cached_minimum_;
}

QSize FlowLayout::sizeHint() const {
    if (cached_hint_.isValid())
        return cached_hint_;
    const int gap = gap_of(*this);
    int width = 0;
    int height = 0;
    bool first = true;
    for (const Entry &entry : entries_) {
        const bool spacer = is_spacer(entry.item);
        if (entry.item->isEmpty() && !spacer)
            continue;
        const QSize hint = entry.item->sizeHint();
        if (!spacer) {
            width += first ? 0 : gap;
            first = false;
            height = std::max(height, hint.height());
        }
        width += hint.width();
    }
    cached_hint_ = QSize(width, height).grownBy(contentsMargins());
    return cached_hint_;
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

void FlowLayout::invalidate() {
    cached_width_ = -1;
    cached_minimum_ = QSize();
    cached_hint_ = QSize();
    QLayout::invalidate();
}

int FlowLayout::preferred_width(int index) const {
    QLayoutItem *item = entries_.at(index).item;
    return is_spacer(item) ? item->minimumSize().width() : item->sizeHint().width();
}

bool FlowLayout::takes_room(int index) const {
    QLayoutItem *item = entries_.at(index).item;
    return !item->isEmpty() || is_spacer(item);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const int gap = gap_of(*this);
    const int room = std::max(0, area.width());

    // The width of placed items with the gaps between them; spacers take no gaps.
    const auto width_of = [gap](const QList<Placed> &items) {
        int width = 0;
        bool first = true;
        for (const Placed &placed : items) {
            if (!placed.spacer) {
                width += first ? 0 : gap;
                first = false;
            }
            width += placed.width;
        }
        return width;
    };
    const auto has_items = [](const QList<Placed> &items) {
        return std::any_of(items.cbegin(), items.cend(), [](const Placed &placed) { return !placed.spacer; });
    };

    // Lines break before an item that would overrun the room at its preferred width. A
    // group that began on the line goes to the next line with it when it fits there
    // whole. An item wider than a line of its own is narrowed, down to its minimum at most.
    QList<QList<Placed>> lines(1);
    for (int i = 0; i < entries_.size(); ++i) {
        if (!takes_room(i))
            continue; // a hidden widget
        const bool spacer = is_spacer(entries_.at(i).item);
        int width = preferred_width(i);
        if (!spacer && has_items(lines.last()) && width_of(lines.last()) + gap + width > room) {
            QList<Placed> next;
            const int group = entries_.at(i).group;
            if (group >= 0) {
                QList<Placed> &line = lines.last();
                qsizetype from = line.size();
                while (from > 0 && entries_.at(line.at(from - 1).entry).group == group)
                    --from;
                QList<Placed> grouped;
                bool first = true;
                int group_width = 0;
                for (int j = 0; j < entries_.size(); ++j) {
                    if (entries_.at(j).group != group || !takes_room(j))
                        continue;
                    const bool gapless = is_spacer(entries_.at(j).item);
                    group_width += (gapless || first ? 0 : gap) + preferred_width(j);
                    first = first && gapless;
                }
                if (from > 0 && group_width <= room) {
                    next = line.mid(from);
                    line.remove(from, line.size() - from);
                }
            }
            lines.append(next);
        }
        QList<Placed> &line = lines.last();
        const int used = width_of(line) + (!spacer && has_items(line) ? gap : 0);
        if (used + width > room)
            width = std::max(entries_.at(i).item->minimumSize().width(), room - used);
        line.append(Placed{i, width, spacer});
    }

    // A line is as high as its highest item; a line of spacers only takes no height.
    QList<int> heights;
    for (const QList<Placed> &line : lines) {
        int height = 0;
        for (const Placed &placed : line) {
            if (!placed.spacer)
                height = std::max({height, entries_.at(placed.entry).item->sizeHint().height(), 1});
        }
        heights.append(height);
    }
    const int shown_lines = int(std::count_if(heights.cbegin(), heights.cend(), [](int h) { return h > 0; }));
    int lines_height = std::accumulate(heights.cbegin(), heights.cend(), 0);
    if (shown_lines > 1)
        lines_height += gap * (shown_lines - 1);
    if (!apply)
        return lines_height + margins.top() + margins.bottom();

    // Height beyond what the lines need is shared among them, as a box layout gives a
    // single row the whole height.
    int spare_height = std::max(0, area.height() - lines_height);
    int lines_left = shown_lines;
    int y = area.top();
    for (int index = 0; index < lines.size(); ++index) {
        QList<Placed> &line = lines[index];
        if (heights.at(index) == 0)
            continue;
        const int taken = spare_height / lines_left;
        spare_height -= taken;
        --lines_left;
        const int height = heights.at(index) + taken;

        // Extra width in the order a box layout gives it: to the items with a stretch
        // factor, else to those that expand. Only a single line lets any item that can
        // grow take it, as a box layout does; a wrapped line keeps its items' widths.
        int extra = room - width_of(line);
        std::vector<std::function<int(const Placed &)>> weights = {
            [this](const Placed &placed) { return entries_.at(placed.entry).stretch; },
            [this](const Placed &placed) {
                return entries_.at(placed.entry).item->expandingDirections() & Qt::Horizontal ? 1 : 0;
            },
        };
        if (shown_lines == 1)
            weights.push_back([](const Placed &) { return 1; });
        for (const auto &weight_of : weights) {
            // Repeated while some items are held at their maximum and others can take more.
            while (extra > 0) {
                int total_weight = 0;
                for (const Placed &placed : line) {
                    if (entries_.at(placed.entry).item->maximumSize().width() > placed.width)
                        total_weight += std::max(0, weight_of(placed));
                }
                if (total_weight == 0)
                    break;
                int pool = extra;
                int given = 0;
                for (Placed &placed : line) {
                    const int most = entries_.at(placed.entry).item->maximumSize().width();
                    const int weight = most > placed.width ? std::max(0, weight_of(placed)) : 0;
                    if (weight == 0)
                        continue;
                    const int share = pool * weight / total_weight;
                    pool -= share;
                    total_weight -= weight;
                    const int added = std::min(share, most - placed.width);
                    placed.width += added;
                    given += added;
                }
                extra -= given;
                if (given == 0)
                    break;
            }
        }

        int x = area.left() + ((line_alignment_ & Qt::AlignHCenter) ? std::max(0, extra) / 2 : 0);
        bool first = true;
        for (const Placed &placed : line) {
            if (!placed.spacer) {
                x += first ? 0 : gap;
                first = false;
            }
            entries_.at(placed.entry).item->setGeometry(QRect(x, y, placed.width, height));
            x += placed.width;
        }
        y += height + gap;
    }
    return lines_height + margins.top() + margins.bottom();
}
