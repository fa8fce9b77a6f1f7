#include "ui/widgets/eliding_combo_box.h"

#include "core/records.h"
#include "ui/support/dialog_support.h"

#include <QHelpEvent>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace {

// The program and the version of an entry added as a program's version.
constexpr int kProgramRole = Qt::UserRole + 0x100;
constexpr int kVersionRole = Qt::UserRole + 0x101;
const QChar kEllipsis(0x2026);

// Where text may be cut: between whole characters as the reader sees them.
QList<int> cut_points(const QString &text) {
    QList<int> points;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int at = 0; at >= 0; at = finder.toNextBoundary())
        points.append(at);
    return points;
}

int common_start(const QString &a, const QString &b) {
    const int length = int(std::min(a.size(), b.size()));
    int n = 0;
    while (n < length && a[n] == b[n])
        ++n;
    return n;
}

int common_end(const QString &a, const QString &b) {
    const int length = int(std::min(a.size(), b.size()));
    int n = 0;
    while (n < length && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

// Which side of a part its cut always keeps a character of.
enum class Kept { Start, End };

// One part of an entry cut in its middle: its start, an ellipsis and its end.
class MiddleCut {
public:
    MiddleCut(const QString &text, const QStringList &others, Kept kept, const QFontMetrics &metrics)
        : text_(text), metrics_(metrics), points_(cut_points(text)) {
        // The first or last character, whatever else the cut keeps.
        least_start_ = kept == Kept::Start && points_.size() > 1 ? points_[1] : 0;
        least_end_ = kept == Kept::End && points_.size() > 1 ? points_[points_.size() - 2] : points_.last();
        // The least start and end that tell text from every other: for each of them, the
        // start reaches past what the two begin with alike, or the end past what they end
        // with alike. Tried with every start that some other needs.
        QList<std::pair<int, int>> alike; // what text begins and ends with alike with each
        QList<int> starts{0};
        for (const QString &other : others) {
            alike.append({common_start(text, other), common_end(text, other)});
            starts.append(alike.last().first + 1);
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (const int wanted_start : starts) {
            int wanted_end = 0;
            for (const auto &[same_start, same_end] : alike) {
                if (same_start + 1 > wanted_start)
                    wanted_end = std::max(wanted_end, same_end + 1);
            }
            const int start = point_at_or_after(std::max(wanted_start, least_start_));
            const int end = point_at_or_before(std::min(int(text.size()) - wanted_end, least_end_));
            if (start < 0 || end < 0 || start >= end)
                continue;
            const int width = width_of(start, end);
            if (least_width_ < 0 || width < least_width_) {
                least_width_ = width;
                least_ = {start, end};
            }
        }
        // Where nothing tells it apart, the character it keeps at the least.
        if (least_width_ < 0 && least_start_ < least_end_) {
            least_ = {least_start_, least_end_};
            least_width_ = width_of(least_start_, least_end_);
        }
    }

    int whole_width() const { return metrics_.horizontalAdvance(text_); }
    // The width the least cut takes: one that tells this part apart where one does, else
    // one that keeps its kept character; -1 where there is none.
    int least_width() const { return least_width_; }

    // The part as it shows in room: whole where it fits, else cut in its middle, telling it
    // apart where room allows; empty where not even the character it keeps fits.
    QString shown(int room) const {
        if (whole_width() <= room)
            return text_;
        int start = least_.first;
        int end = least_.second;
        if (least_width_ < 0 || least_width_ > room) {
            // Too narrow to tell apart: the character it keeps, where that fits.
            start = least_start_;
            end = least_end_;
            if (start >= end || width_of(start, end) > room)
                return QString();
        }
        // Grow whichever side shows less, while it fits, as Qt's middle cut balances them.
        int start_index = int(points_.indexOf(start));
        int end_index = int(points_.indexOf(end));
        bool grown = true;
        while (grown && start_index + 1 < end_index) {
            grown = false;
            const bool start_first =
                metrics_.horizontalAdvance(text_.left(start)) <= metrics_.horizontalAdvance(text_.mid(end));
            for (const bool at_start : {start_first, !start_first}) {
                const int next_start = at_start ? points_[start_index + 1] : start;
                const int next_end = at_start ? end : points_[end_index - 1];
                if (next_start < next_end && width_of(next_start, next_end) <= room) {
                    start = next_start;
                    end = next_end;
                    if (at_start)
                        ++start_index;
                    else
                        --end_index;
                    grown = true;
                    break;
                }
            }
        }
        return cut(start, end);
    }

private:
    QString cut(int start, int end) const { return text_.left(start) + kEllipsis + text_.mid(end); }
    int width_of(int start, int end) const { return metrics_.horizontalAdvance(cut(start, end)); }
    int point_at_or_after(int at) const {
        for (const int point : points_) {
            if (point >= at)
                return point;
        }
        return -1;
    }
    int point_at_or_before(int at) const {
        for (auto it = points_.crbegin(); it != points_.crend(); ++it) {
            if (*it <= at)
                return *it;
        }
        return -1;
    }

    const QString &text_;
    const QFontMetrics &metrics_;
    QList<int> points_;
    int least_start_ = 0;
    int least_end_ = 0;
    std::pair<int, int> least_{0, 0};
    int least_width_ = -1;
};

} // namespace

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent) {}

void ElidingComboBox::add_version(const VersionEntry &entry, const QVariant &data) {
    addItem(entry.label(), data);
    setItemData(count() - 1, entry.program, kProgramRole);
    setItemData(count() - 1, entry.version, kVersionRole);
}

int ElidingComboBox::text_room(const QStyleOptionComboBox &option) const {
    // The styles draw the entry in the edit field, some of them a pixel in from each side.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() -
           2;
}

QString ElidingComboBox::shown_version_entry(const QString &text, int room) const {
    const int chosen = currentIndex();
    if (chosen < 0)
        return QString();
    const QVariant program_data = itemData(chosen, kProgramRole);
    const QString program = program_data.toString();
    const QString version = itemData(chosen, kVersionRole).toString();
    // Split where add_version joined the two, never at a " - " inside a program's name.
    if (!program_data.isValid() || text != program + VersionEntry::separator() + version)
        return QString();

    // What the chosen program and version are told apart from.
    QSet<QString> programs;
    QStringList versions;
    for (int i = 0; i < count(); ++i) {
        const QVariant other_program = itemData(i, kProgramRole);
        if (i == chosen || !other_program.isValid())
            continue;
        const QString other = other_program.toString();
        if (other != program)
            programs.insert(other);
        else if (itemData(i, kVersionRole).toString() != version)
            versions.append(itemData(i, kVersionRole).toString());
    }
    const QFontMetrics metrics = fontMetrics();
    const MiddleCut program_cut(program, programs.values(), Kept::Start, metrics);
    const MiddleCut version_cut(version, versions, Kept::End, metrics);
    const int program_width = program_cut.whole_width();
    const int version_width = version_cut.whole_width();
    const int least_program = std::max(program_cut.least_width(), 0);
    const int least_version = std::max(version_cut.least_width(), 0);

    // Each part has half the room, or what the other leaves where it needs less; each the
    // least that tells it apart, where the room holds both.
    const int parts = room - metrics.horizontalAdvance(VersionEntry::separator());
    for (int shrink = 0; shrink < 3; ++shrink) {
        const int room_for_parts = parts - shrink;
        int program_room = room_for_parts / 2;
        if (least_program + least_version <= room_for_parts)
            program_room = std::clamp(program_room, least_program, room_for_parts - least_version);
        if (program_width <= program_room)
            program_room = program_width;
        else if (version_width <= room_for_parts - program_room)
            program_room = room_for_parts - version_width;
        const QString shown_program = program_cut.shown(program_room);
        const QString shown_version = version_cut.shown(room_for_parts - program_room);
        if (shown_program.isEmpty() || shown_version.isEmpty())
            return QString();
        const QString shown = shown_program + VersionEntry::separator() + shown_version;
        if (metrics.horizontalAdvance(shown) <= room)
            return shown;
    }
    return QString();
}

QString ElidingComboBox::shown_entry(const QString &text, int room) const {
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    const QString shown = shown_version_entry(text, room);
    if (!shown.isEmpty())
        return shown;
    return metrics.elidedText(text, Qt::ElideMiddle, room);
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
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                           dialog_support::whole_text_tooltip(currentText(), this), this, rect());
        return true;
    }
    return QComboBox::event(event);
}

void ElidingComboBox::paintEvent(QPaintEvent *event) {
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    // As QComboBox paints itself, with the entry cut where it does not fit.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    option.currentText = shown_entry(option.currentText, text_room(option));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
