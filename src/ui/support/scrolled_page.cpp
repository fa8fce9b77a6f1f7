#include "ui/support/scrolled_page.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace scrolled_page {

namespace {

// Controls whose value the wheel changes; the page's own scroll bars are not among them.
bool turns_with_wheel(const QObject *object) {
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object) ||
           (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object));
}

// Focus that the keyboard or the program moves. A click lands on what is shown already,
// and the focus coming back with the window or after a pop-up must not undo the user's
// own scrolling.
bool brings_into_view(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
}

class PageWatcher final : public QObject {
public:
    explicit PageWatcher(QScrollArea &area) : QObject(&area), area_(area) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A closed drop-down never takes the wheel, not even with the focus: the user
        // who has just chosen from it rolls on to scroll the page, and its value would
        // change unseen. The arrow keys and the opened list still choose.
        if (event->type() == QEvent::Wheel && turns_with_wheel(watched) &&
            (qobject_cast<QComboBox *>(watched) || !static_cast<QWidget *>(watched)->hasFocus())) {
            // Ignored, the event goes on to the widgets around the control: the page scrolls.
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::FocusIn && brings_into_view(static_cast<QFocusEvent *>(event)->reason()))
            area_.ensureWidgetVisible(static_cast<QWidget *>(watched));
        return false;
    }

private:
    QScrollArea &area_;
};

} // namespace

void settle(QScrollArea &area) {
    QWidget *page = area.widget();
    if (!page)
        return;
    // The area only scrolls and shows no mark of the focus: Tab passes it by to the
    // controls inside, which bring themselves into view.
    area.setFocusPolicy(Qt::NoFocus);
    auto *watcher = new PageWatcher(area);
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        // The wheel no longer gives the focus: it would turn the control it passes over.
        if (turns_with_wheel(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(watcher);
    }
}

} // namespace scrolled_page
