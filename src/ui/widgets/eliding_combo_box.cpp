#include "ui/widgets/eliding_combo_box.h"

#include "core/records.h"
#include "ui/support/dialog_support.h"

#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

namespace {

// The version of an entry added as a program's version.
constexpr int kVersionRole = Qt::UserRole + 0x100;
const QChar kEllipsis(0x2026);

} // namespace

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent) {}

void ElidingComboBox::add_version(const VersionEntry &entry, const QVariant &data) {
    addItem(entry.label(), data);
    setItemData(count() - 1, entry.version, kVersionRole);
}

int ElidingComboBox::text_room(const QStyleOptionComboBox &option) const {
    // The styles draw the entry in the edit field, some of them a pixel in from each side.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() -
           2;
}

QString ElidingComboBox::shown_entry(const QString &text, int room) const {
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    const QString version =
        currentIndex() >= 0 ? itemData(currentIndex(), kVersionRole).toString() : QString();
    const QString kept = VersionEntry::separator() + version;
    if (!version.isEmpty() && text.endsWith(kept)) {
        // The program name cut, down to the ellipsis alone, before its version.
        const QString program = metrics.elidedText(text.chopped(kept.size()), Qt::ElideRight,
                                                   room - metrics.horizontalAdvance(kept));
        if (!program.isEmpty())
            return program + kept;
        // A version too long for that is cut too, in its middle, after the ellipsis that
        // stands for the program.
        const QString lead = kEllipsis + VersionEntry::separator();
        const QString shown =
            metrics.elidedText(version, Qt::ElideMiddle, room - metrics.horizontalAdvance(lead));
        if (!shown.isEmpty())
            return lead + shown;
    }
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
