#include "ui/support/dialog_support.h"

#include "ui/support/text_breaks.h"
#include "ui/widgets/eliding_line_edit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QMargins>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTextBoundaryFinder>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dialog_support {

namespace {

QList<std::function<void(QDialog &)>> &dialog_answers() {
    static QList<std::function<void(QDialog &)>> answers;
    return answers;
}

struct FileAnswers {
    QList<QString> paths;
    QList<AnsweredFileRequest> answered;
};

QList<std::function<QAction *(QMenu &)>> &menu_answers() {
    static QList<std::function<QAction *(QMenu &)>> answers;
    return answers;
}

FileAnswers &file_answers() {
    static FileAnswers answers;
    return answers;
}

// The queued answer when there is one; otherwise asks show.
template <typename Show>
QString answer_file_request(bool save, const QString &caption, const QString &selection,
                            const QString &filter, Show &&show) {
    FileAnswers &answers = file_answers();
    if (answers.paths.isEmpty())
        return show();
    answers.answered.append(AnsweredFileRequest{save, caption, selection, filter});
    return answers.paths.takeFirst();
}

// What stands in for a window's frame while the window manager has not framed it: a title
// bar as the style draws one and thin borders.
QMargins stand_in_frame(const QWidget &window) {
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    constexpr int kBorder = 4;
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QMargins(kBorder, title + kBorder, kBorder, kBorder);
}

// The window frame's width on each side, taken to be like its parent window's while a
// window not shown yet has none.
QMargins frame_margins(const QWidget &window) {
    const QWidget *framed =
        window.isVisible() || !window.parentWidget() ? &window : window.parentWidget()->window();
    const QRect frame = framed->frameGeometry();
    const QRect inside = framed->geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

// The frame a window is fitted to its screen with. One not shown yet takes its parent's, but
// no less than the stand-in on any side: a maximised parent may lack the title bar and the
// borders the window will have.
QMargins frame_to_fit(const QWidget &window) {
    const QMargins frame = frame_margins(window);
    if (window.isVisible() || !window.parentWidget())
        return frame;
    const QMargins least = stand_in_frame(window);
    return QMargins(std::max(frame.left(), least.left()), std::max(frame.top(), least.top()),
                    std::max(frame.right(), least.right()), std::max(frame.bottom(), least.bottom()));
}

// The room a window may take: its screen's available area less the window frame. A window
// not shown yet opens on the screen of the window it belongs to.
QSize available_size(const QWidget &window) {
    const QWidget *shown =
        window.isVisible() || !window.parentWidget() ? &window : window.parentWidget()->window();
    QScreen *screen = shown->screen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return screen->availableGeometry().size().shrunkBy(frame_to_fit(window));
}

// A text box's frame and document margins on both sides.
int text_box_margins(const QTextEdit &text_box) {
    return 2 * (text_box.frameWidth() + int(text_box.document()->documentMargin()));
}

// The width a field needs for a line of about that many average characters of its font,
// with its frame, margins and (for a text box) scroll bar; 0 for other widgets.
int text_width(const QWidget *widget, int characters) {
    const QFontMetrics metrics = widget->fontMetrics();
    const int text = characters * metrics.averageCharWidth();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
        // The size hint is 17 x wide besides the frame and margins.
        return edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) + text;
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        return combo->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, metrics.height()), combo)
            .width();
    }
    if (const auto *text_box = qobject_cast<const QTextEdit *>(widget))
        return text_box_margins(*text_box) + text_box->verticalScrollBar()->sizeHint().width() + text;
    return 0;
}

// Keeps a widget's least size in step with its size hint, measured again whenever its
// font or style changes; apply() says how, and each keeper applies it once when made.
class HintKeeper : public QObject {
public:
    explicit HintKeeper(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            // Once the widget itself has taken the change and dropped its cached hint.
            QMetaObject::invokeMethod(
                this, [this] { apply(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

protected:
    virtual void apply() = 0;
};

// Keeps a widget's minimum at its floor or its size hint, whichever is larger; or, given
// characters, its width at what that many characters need.
class MinimumKeeper : public HintKeeper {
public:
    MinimumKeeper(QWidget *widget, const QSize &floor, int characters = 0)
        : HintKeeper(widget), widget_(widget), floor_(floor), characters_(characters) {
        apply();
    }

protected:
    void apply() override {
        const QSize hint = widget_->sizeHint();
        const bool button = qobject_cast<QAbstractButton *>(widget_) != nullptr;
        int width = floor_.width() > 0 && button ? std::max(floor_.width(), hint.width()) : floor_.width();
        if (characters_ > 0)
            width = std::max(width, text_width(widget_, characters_));
        const int height = floor_.height() > 0 ? std::max(floor_.height(), hint.height()) : 0;
        if (widget_->minimumSize() != QSize(width, height))
            widget_->setMinimumSize(width, height);
    }

private:
    QWidget *widget_;
    QSize floor_;
    int characters_;
};

// Keeps a line edit's least width at what its placeholder needs (see keep_placeholder).
class PlaceholderKeeper : public HintKeeper {
public:
    explicit PlaceholderKeeper(QLineEdit *field) : HintKeeper(field), field_(field) { apply(); }

protected:
    void apply() override {
        // The size hint is 17 x wide besides the frame and margins, as in text_width. Qt
        // draws the hint after room for the font's widest left bearing and cuts it when
        // its exact, unrounded width does not fit.
        const QFontMetrics metrics = field_->fontMetrics();
        const int hint =
            int(std::ceil(QFontMetricsF(field_->font()).horizontalAdvance(field_->placeholderText())));
        const int width = field_->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) +
                          hint + std::max(0, -metrics.minLeftBearing());
        if (field_->minimumWidth() != width)
            field_->setMinimumWidth(width);
    }

private:
    QLineEdit *field_;
};

// Keeps a button's least width at what the widest of its texts needs (see keep_widest_text).
class WidestTextKeeper : public HintKeeper {
public:
    WidestTextKeeper(QPushButton *button, const QStringList &texts)
        : HintKeeper(button), button_(button), texts_(texts) {
        apply();
    }

protected:
    void apply() override {
        // Measured as the button draws each text, with its style's padding and least width.
        const QString shown = button_->text();
        int widest = 0;
        for (const QString &text : texts_) {
            button_->setText(text);
            widest = std::max(widest, button_->sizeHint().width());
        }
        button_->setText(shown);
        if (button_->minimumWidth() != widest)
            button_->setMinimumWidth(widest);
    }

private:
    QPushButton *button_;
    QStringList texts_;
};

// Holds one side of a widget at a floor or its layout's least size (see follow_layout).
class LayoutFollower : public QObject {
public:
    LayoutFollower(QWidget *widget, Qt::Orientation side, int floor, SideHold hold)
        : QObject(widget), widget_(widget), side_(side), floor_(floor), hold_(hold) {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // The widget's layout has taken the request by the time filters see it. Lines
        // that wrap need another height at another width.
        if (event->type() == QEvent::LayoutRequest || (event->type() == QEvent::Resize && wraps()))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    bool wraps() const {
        return side_ == Qt::Vertical && widget_->layout() && widget_->layout()->hasHeightForWidth();
    }

    void apply() {
        QLayout *layout = widget_->layout();
        const QSize least = layout ? layout->totalMinimumSize() : QSize(0, 0);
        const bool horizontal = side_ == Qt::Horizontal;
        int needed = std::max(floor_, horizontal ? least.width() : least.height());
        // At the width it was given; one not laid out yet counts as one line.
        if (wraps() && widget_->testAttribute(Qt::WA_Resized))
            needed = std::max(needed, layout->totalMinimumHeightForWidth(widget_->width()));
        // A window never asks for more than its screen has room for.
        if (widget_->isWindow()) {
            const QSize room = available_size(*widget_);
            needed = std::min(needed, horizontal ? room.width() : room.height());
        }
        const int lowest = horizontal ? widget_->minimumWidth() : widget_->minimumHeight();
        const int highest = horizontal ? widget_->maximumWidth() : widget_->maximumHeight();
        if (lowest == needed && (hold_ == SideHold::Minimum || highest == needed))
            return;
        if (hold_ == SideHold::Fixed)
            horizontal ? widget_->setFixedWidth(needed) : widget_->setFixedHeight(needed);
        else
            horizontal ? widget_->setMinimumWidth(needed) : widget_->setMinimumHeight(needed);
    }

    QWidget *widget_;
    Qt::Orientation side_;
    int floor_;
    SideHold hold_;
};

// Opens a drop-down's list with every entry whole where the screen has room (see
// show_whole_list). Qt works out the list's height from the box's look as the list opens,
// but lays the list out with the margins of the look the box had when the list was made:
// a box with the focus, whose mark takes a pixel of its padding, opens its list a little
// short, so that it scrolls and cuts its last entry.
class WholeListKeeper : public QObject {
public:
    explicit WholeListKeeper(QComboBox *combo) : QObject(combo), combo_(combo) {
        combo->view()->window()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // Qt has placed the list by now and hides its scroll arrows once nothing scrolls.
        if (event->type() == QEvent::Show)
            fit(*static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    void fit(QWidget &list) {
        QAbstractItemView *view = combo_->view();
        const QAbstractItemModel *model = view->model();
        int entries = 0;
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            entries += view->visualRect(model->index(row, combo_->modelColumn(), view->rootIndex())).height();
        const int missing = entries - view->viewport()->height();
        QScreen *screen = list.screen();
        if (missing <= 0 || !screen)
            return;
        // Where the screen has no room for every entry, the list scrolls as Qt made it.
        const QRect room = screen->availableGeometry();
        QRect placed = list.geometry();
        placed.setHeight(placed.height() + missing);
        if (placed.height() > room.height())
            return;
        placed.moveTop(std::min(placed.top(), room.bottom() + 1 - placed.height()));
        // Besides the entries the list holds only its scroll arrows, which Qt has just
        // found it needs; with room for every entry nothing scrolls.
        for (QWidget *part : list.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (part != view)
                part->hide();
        }
        list.setGeometry(placed);
        if (QLayout *parts = list.layout())
            parts->activate();
        // The scroll range Qt looks at next is worked out at once.
        view->doItemsLayout();
    }

    QComboBox *combo_;
};

// Marks the scroll areas whose contents a dialog shows whole (show_whole).
const char *const kShowsWhole = "shows_whole";
// How many characters a single-line field shows at the least, and a text box on each of
// its lines; how many lines a text box shows, and a text to read (a text browser).
constexpr int kFieldCharacters = 15;
constexpr int kTextBoxCharacters = 25;
constexpr int kTextBoxLines = 2;
constexpr int kReadingLines = 10;

// Raises a widget's minimum to least on the sides where that is more than the layout
// gives it now: its own minimum where it has one, else its minimum size hint.
void raise_minimum(QWidget *widget, const QSize &least) {
    const QSize own = widget->minimumSize();
    const QSize hint = widget->minimumSizeHint();
    QSize raised = own;
    if (least.width() > (own.width() > 0 ? own.width() : hint.width()))
        raised.setWidth(least.width());
    if (least.height() > (own.height() > 0 ? own.height() : hint.height()))
        raised.setHeight(least.height());
    if (raised != own)
        widget->setMinimumSize(raised);
}

// Single-line fields show about 15 characters and text boxes about 25 on at least two
// lines, at the text size in use, however narrow the dialog's layout would make them.
void give_fields_room(QWidget &window) {
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(widget)) {
            // A spin box's or combo box's own line edit is sized with its box.
            if (!qobject_cast<QAbstractSpinBox *>(widget->parentWidget()) &&
                !qobject_cast<QComboBox *>(widget->parentWidget()))
                raise_minimum(widget, QSize(text_width(widget, kFieldCharacters), 0));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            raise_minimum(combo, QSize(text_width(combo, kFieldCharacters), 0));
            show_whole_list(combo);
        } else if (auto *text_box = qobject_cast<QTextEdit *>(widget);
                   text_box && !qobject_cast<QTextBrowser *>(text_box)) {
            raise_minimum(text_box, QSize(text_width(text_box, kTextBoxCharacters),
                                          text_box_margins(*text_box) +
                                              kTextBoxLines * text_box->fontMetrics().lineSpacing()));
        }
    }
}

// The size a scroll area asks for to show its contents whole: all a form holds, a page's
// worth of a text to read; invalid for other scroll areas, which scroll at any size.
QSize whole_view(const QAbstractScrollArea &area) {
    const int frame = 2 * area.frameWidth();
    if (const auto *form = qobject_cast<const QScrollArea *>(&area);
        form && form->widget() && form->property(kShowsWhole).toBool()) {
        // Room for the scroll bar too, so that a screen too low for the whole form never
        // makes it scroll sideways as well.
        const QSize content = form->widget()->minimumSizeHint();
        return QSize(content.width() + frame + form->verticalScrollBar()->sizeHint().width(),
                     content.height() + frame);
    }
    if (const auto *text = qobject_cast<const QTextBrowser *>(&area))
        return QSize(0, text_box_margins(*text) + kReadingLines * text->fontMetrics().lineSpacing());
    return {};
}

// What layout needs at width with its scroll areas showing their contents whole; nothing
// when none of them asks for more than it has.
QSize whole_size(QWidget &window, QLayout &layout, int width) {
    QList<QPair<QWidget *, QSize>> raised;
    for (QAbstractScrollArea *area : window.findChildren<QAbstractScrollArea *>()) {
        const QSize whole = whole_view(*area);
        if (!whole.isValid() || !area->isVisibleTo(&window))
            continue;
        raised.append({area, area->minimumSize()});
        raise_minimum(area, whole);
        if (area->minimumSize() == raised.last().second)
            raised.removeLast();
    }
    if (raised.isEmpty())
        return QSize(0, 0);
    // The layouts work the raised minimums out when asked; laying the window out is left to
    // its next resize.
    QSize size = layout.totalMinimumSize();
    if (layout.hasHeightForWidth())
        size.setHeight(
            std::max(size.height(), layout.totalMinimumHeightForWidth(std::max(width, size.width()))));
    for (const auto &[area, minimum] : raised)
        area->setMinimumSize(minimum);
    return size;
}

// Lays out each form shown whole (show_whole) for the widest the window may be: labels
// beside their fields where both fit side by side, else each label above its field. A
// drop-down whose longest entry needs more room than even that leaves is held to the room
// there is; its opened list is wider than its box then.
void fit_forms_to_room(QWidget &window, QLayout &layout, int room) {
    for (QScrollArea *area : window.findChildren<QScrollArea *>()) {
        QWidget *page = area->widget();
        auto *form = page ? qobject_cast<QFormLayout *>(page->layout()) : nullptr;
        if (!form || !area->property(kShowsWhole).toBool() || !area->isVisibleTo(&window))
            continue;
        // What the window puts beside the area, measured with the area the widest thing in it.
        constexpr int kProbe = 100000;
        const QSize minimum = area->minimumSize();
        area->setMinimumWidth(kProbe);
        const int beside = layout.totalMinimumSize().width() - kProbe;
        area->setMinimumSize(minimum);
        // The area's frame and scroll bar, which it always has room for.
        const int around = whole_view(*area).width() - page->minimumSizeHint().width();
        const int width = room - beside - around;

        form->setRowWrapPolicy(QFormLayout::DontWrapRows);
        if (form->totalMinimumSize().width() <= width)
            continue;
        form->setRowWrapPolicy(QFormLayout::WrapAllRows);
        const QMargins margins = form->contentsMargins();
        const int field_room = width - margins.left() - margins.right();
        for (QComboBox *combo : page->findChildren<QComboBox *>()) {
            if (combo->minimumSizeHint().width() > field_room && combo->minimumWidth() != field_room)
                combo->setMinimumWidth(field_room);
        }
    }
}

// Where placed (a window's frame) goes to lie inside room, moved as little as it can be;
// a frame larger than room keeps its top left corner in it.
QPoint inside(const QRect &placed, const QRect &room) {
    return QPoint(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())),
                  std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
}

// Moves a shown window that grew back inside its screen's available area.
void keep_on_screen(QWidget &window) {
    QScreen *screen = window.screen();
    if (!screen)
        return;
    const QRect frame(window.frameGeometry().topLeft(),
                      window.size() + (window.frameGeometry().size() - window.geometry().size()));
    const QPoint shift = inside(frame, screen->availableGeometry()) - frame.topLeft();
    if (!shift.isNull())
        window.move(window.pos() + shift);
}

// Puts a dialog not shown yet in the middle of the window it belongs to as that window is
// shown: a maximised window covers its screen's available area, a full-screen one the
// whole screen, whatever size the window system has told it so far. Qt would centre it
// on the last size told, which right after maximising is the one before. The dialog stays
// inside the screen's available area.
void centre_on_parent(QWidget &dialog) {
    QWidget *parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!parent || !parent->isVisible() || dialog.isVisible() || dialog.testAttribute(Qt::WA_Moved))
        return;
    QScreen *screen = parent->screen();
    if (!screen)
        return;
    QRect over = parent->frameGeometry();
    if (parent->isFullScreen())
        over = screen->geometry();
    else if (parent->isMaximized())
        over = screen->availableGeometry();
    QRect placed(QPoint(0, 0), dialog.size().grownBy(frame_margins(dialog)));
    placed.moveCenter(over.center());
    placed.setSize(dialog.size().grownBy(frame_to_fit(dialog)));
    dialog.move(inside(placed, screen->availableGeometry()));
}

// Measures the window with each page of its tab widgets shown in turn, when it is not
// shown yet, so that it is sized for its largest page and never grows when another page
// is chosen: a page's wrapped text counts only while it is shown. The tab widgets tell
// nobody of the passing pages, and the focus stays where it was.
void measure_every_page(QWidget &window, const std::function<void()> &measure) {
    measure();
    if (window.isVisible())
        return;
    QWidget *focus = window.focusWidget();
    for (QTabWidget *tabs : window.findChildren<QTabWidget *>()) {
        if (!tabs->isVisibleTo(&window))
            continue;
        const QSignalBlocker quiet(tabs);
        const int shown = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            if (page == shown)
                continue;
            tabs->setCurrentIndex(page);
            measure();
        }
        tabs->setCurrentIndex(shown);
    }
    if (focus && window.focusWidget() != focus)
        focus->setFocus();
}

using text_breaks::kBreak;

bool separates_names(QChar c) {
    return c == u'-' || c == u'_' || c == u'.' || c == u'/' || c == u'\\';
}

// piece (text without blanks or separators to break after) as a tooltip shows it: whole
// where it is no wider than room; else with a break between any two whole characters,
// but a number kept whole unless it alone is wider.
QString breakable_piece(const QString &piece, const QFontMetrics &metrics, int room) {
    if (metrics.horizontalAdvance(piece) <= room)
        return piece;
    QString shown;
    qsizetype from = 0;
    while (from < piece.size()) {
        qsizetype to = from;
        const bool digits = piece[from].isDigit();
        while (to < piece.size() && piece[to].isDigit() == digits)
            ++to;
        const QString run = piece.mid(from, to - from);
        if (!shown.isEmpty())
            shown += kBreak;
        if (digits && metrics.horizontalAdvance(run) <= room) {
            shown += run;
        } else {
            shown += text_breaks::between_characters(run);
        }
        from = to;
    }
    return shown;
}

// A heading that ends in an ID, cut in the ID's middle where the heading has too little room.
class IdHeading final : public QLabel {
public:
    IdHeading(const QString &lead, const QString &id, QWidget *parent)
        : QLabel(parent), lead_(lead), id_(id) {
        setTextFormat(Qt::PlainText);
        setText(lead + id);
    }

protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::ToolTip && cuts_text()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               whole_text_tooltip(text(), this), this, rect());
            return true;
        }
        return QLabel::event(event);
    }

    void paintEvent(QPaintEvent *event) override {
        if (!cuts_text()) {
            QLabel::paintEvent(event);
            return;
        }
        // As QLabel draws plain text, with the ID cut.
        QPainter painter(this);
        drawFrame(&painter);
        const QFontMetrics metrics = fontMetrics();
        const QString id = metrics.elidedText(id_, Qt::ElideMiddle,
                                              std::max(0, room().width() - metrics.horizontalAdvance(lead_)));
        style()->drawItemText(&painter, room(), QStyle::visualAlignment(layoutDirection(), alignment()),
                              palette(), isEnabled(), lead_ + id, foregroundRole());
    }

private:
    QRect room() const { return contentsRect().adjusted(margin(), margin(), -margin(), -margin()); }
    bool cuts_text() const { return fontMetrics().horizontalAdvance(text()) > room().width(); }

    QString lead_;
    QString id_;
};

} // namespace

QString whole_text_tooltip(const QString &text, const QWidget *over) {
    const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    // Less than half the screen, so that the tooltip fits beside the pointer on one side.
    const int room = screen ? screen->availableGeometry().width() * 2 / 5 : 400;
    const QFontMetrics metrics(QToolTip::font());
    // On one line where that fits room: a short ID reads best whole.
    if (!text.contains(u'\n') && metrics.horizontalAdvance(text) <= room)
        return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
    QString shown;
    QString piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace()) {
            // A paragraph shows a run of blanks as one; the ones after the first are kept.
            const bool after_blank = i > 0 && text[i - 1].isSpace() && c != u'\n';
            shown += breakable_piece(piece, metrics, room) + (after_blank ? QChar(QChar::Nbsp) : c);
            piece.clear();
            continue;
        }
        piece += c;
        const bool in_number = i > 0 && i + 1 < text.size() && text[i - 1].isDigit() && text[i + 1].isDigit();
        if (separates_names(c) && !in_number && i + 1 < text.size() && !text[i + 1].isSpace()) {
            shown += breakable_piece(piece, metrics, room) + kBreak;
            piece.clear();
        }
    }
    shown += breakable_piece(piece, metrics, room);
    // Laid out here into lines no wider than room: the tooltip itself would wrap at about 80
    // characters, which at the largest text sizes is wider than a small screen.
    QStringList lines;
    for (const QString &paragraph : shown.split(u'\n')) {
        QTextLayout layout(paragraph, QToolTip::font());
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines.append(QString());
    }
    // Taller than the room above or below the pointer, the tooltip would cover the pointer
    // and close at once: its middle lines give way, keeping the start and the end, where an
    // ID holds its number.
    const int screen_height = screen ? screen->availableGeometry().height() : 700;
    const qsizetype most = std::max(3, screen_height / 2 / metrics.lineSpacing() - 3);
    if (lines.size() > most) {
        const qsizetype head = most / 2;
        lines = lines.mid(0, head) + QStringList{QString(QChar(0x2026))} +
                lines.mid(lines.size() - (most - 1 - head));
    }
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(lines.join(QStringLiteral("<br>")));
}

void fit_on_screen(QWidget &window) {
    QScreen *screen = window.screen();
    if (!screen)
        return;
    QMargins frame = frame_margins(window);
    // Until the window manager has framed a window its frame is not known.
    if (frame.isNull())
        frame = stand_in_frame(window);
    const QRect room = screen->availableGeometry();
    const QSize fitted =
        window.size().boundedTo(room.size().shrunkBy(frame)).expandedTo(window.minimumSize());
    if (fitted != window.size())
        window.resize(fitted);
    // A window's position is its frame's.
    const QPoint placed = inside(QRect(window.pos(), fitted.grownBy(frame)), room);
    if (placed != window.pos())
        window.move(placed);
}

void keep_widest_text(QPushButton *button, const QStringList &texts) {
    new WidestTextKeeper(button, texts); // owned by button
}

void follow_layout(QWidget *widget, Qt::Orientation side, int floor, SideHold hold) {
    new LayoutFollower(widget, side, floor, hold); // owned by widget
}

void keep_minimum(QWidget *widget, const QSize &floor) {
    new MinimumKeeper(widget, floor); // owned by widget
}

void keep_placeholder(QLineEdit *field) {
    new PlaceholderKeeper(field); // owned by field
}

void keep_characters(QWidget *field, int characters) {
    new MinimumKeeper(field, QSize(0, 0), characters); // owned by field
}

QLabel *make_heading(const QString &text, QWidget *parent) {
    auto *label = make_plain_label(text, parent);
    label->setObjectName(QStringLiteral("DialogTitle"));
    return label;
}

QLabel *make_id_heading(const QString &lead, const QString &id, QWidget *parent) {
    auto *label = new IdHeading(lead, id, parent);
    label->setObjectName(QStringLiteral("DialogTitle"));
    return label;
}

QLabel *make_fixed_heading(const QString &text, int pixel_size, int weight, QWidget *parent) {
    auto *label = make_plain_label(text, parent);
    label->setObjectName(QStringLiteral("heading"));
    // Large body text would otherwise outgrow the heading above it.
    const int body_size = QFontInfo(label->font()).pixelSize();
    label->setStyleSheet(QStringLiteral("QLabel { font-size: %1px; font-weight: %2; }")
                             .arg(std::max(pixel_size, body_size))
                             .arg(weight));
    return label;
}

QLabel *make_plain_label(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *make_bold_caption(const QString &caption, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<b>%1:</b>").arg(caption.toHtmlEscaped()));
    return label;
}

QLineEdit *read_only_line(const QString &value, QWidget *parent) {
    auto *edit = new ElidingLineEdit(parent);
    edit->setText(value);
    edit->setReadOnly(true);
    // The cursor at the start, where one reads from: Qt puts it at the end, and a field in
    // use shows its text scrolled to the cursor.
    edit->setCursorPosition(0);
    return edit;
}

QTextEdit *read_only_text(const QString &value, int minimum_height, QWidget *parent) {
    auto *edit = new QTextEdit(parent);
    edit->setReadOnly(true);
    edit->setAcceptRichText(false);
    edit->setPlainText(value);
    edit->setMinimumHeight(minimum_height);
    return edit;
}

QString typed_text(const QTextEdit &edit) {
    QString text = edit.document()->toRawText();
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0xfdd0: // the start of a frame
        case 0xfdd1: // the end of a frame
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return text;
}

ResetApplyRow add_reset_apply_row(QDialog *dialog, QBoxLayout *layout, const QString &reset_text) {
    ResetApplyRow row;
    auto *actions = new QHBoxLayout();
    row.reset_button = new QPushButton(reset_text, dialog);
    row.reset_button->setObjectName(QStringLiteral("reset_button"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    row.apply_button = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    row.apply_button->setObjectName(QStringLiteral("apply_button"));
    actions->addWidget(row.reset_button);
    actions->addStretch();
    actions->addWidget(buttons);
    layout->addLayout(actions);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return row;
}

void show_whole_list(QComboBox *combo) {
    static const char *const kKept = "shows_whole_list";
    if (combo->property(kKept).toBool())
        return;
    combo->setProperty(kKept, true);
    new WholeListKeeper(combo); // owned by combo
}

void show_whole(QScrollArea *area) {
    area->setProperty(kShowsWhole, true);
}

void fit_to_contents(QWidget &window) {
    // Hidden pages are polished only when first shown, and until then report the sizes
    // they have without the style sheet's padding; their layouts keep those sizes until
    // told that they changed.
    window.ensurePolished();
    for (QWidget *child : window.findChildren<QWidget *>()) {
        child->ensurePolished();
        child->updateGeometry();
    }
    give_fields_room(window);
    // A page shown for the first time takes the style's fonts and sizes as it is shown,
    // and may need more than it told while hidden: looked at again once that is done.
    static const char *const kWatched = "fits_to_contents";
    if (!window.property(kWatched).toBool()) {
        window.setProperty(kWatched, true);
        for (QTabWidget *tabs : window.findChildren<QTabWidget *>())
            QObject::connect(
                tabs, &QTabWidget::currentChanged, &window, [&window] { fit_to_contents(window); },
                Qt::QueuedConnection);
    }
    QLayout *layout = window.layout();
    if (!layout)
        return;
    // Never more than the screen has room for: beyond that the contents scroll.
    const QSize room = available_size(window);
    fit_forms_to_room(window, *layout, room.width());
    QSize needed = window.minimumSize();
    measure_every_page(window, [&] {
        layout->invalidate();
        layout->activate();
        QSize page = layout->totalMinimumSize();
        // Wrapped text needs the most lines at the narrowest width the window allows.
        if (layout->hasHeightForWidth())
            page.setHeight(std::max(
                page.height(), layout->totalMinimumHeightForWidth(std::max(needed.width(), page.width()))));
        needed = needed.expandedTo(page);
    });
    needed = needed.boundedTo(room);
    if (needed != window.minimumSize())
        window.setMinimumSize(needed);

    // The size it was given, or else its size hint, grown where the contents need more to
    // show whole. A window without a size would take its hint when shown, but no more than
    // two thirds of the screen, which may cut its contents.
    layout->invalidate();
    layout->activate();
    QSize start = window.size();
    if (!window.testAttribute(Qt::WA_Resized)) {
        start = window.sizeHint();
        if (layout->hasHeightForWidth())
            start.setHeight(layout->totalHeightForWidth(start.width()));
    }
    QSize whole(0, 0);
    measure_every_page(window, [&] { whole = whole.expandedTo(whole_size(window, *layout, start.width())); });
    const QSize wanted = start.expandedTo(needed).expandedTo(whole).boundedTo(room);
    if (wanted == window.size() && window.testAttribute(Qt::WA_Resized))
        return;
    window.resize(wanted);
    if (window.isVisible())
        keep_on_screen(window);
}

int run_dialog(QDialog &dialog) {
    fit_to_contents(dialog);
    centre_on_parent(dialog);
    auto &answers = dialog_answers();
    if (answers.isEmpty())
        return dialog.exec();
    const auto answer = answers.takeFirst();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    answer(dialog);
    if (dialog.isVisible())
        dialog.reject();
    return dialog.result();
}

void queue_dialog_answer(std::function<void(QDialog &)> answer) {
    dialog_answers().append(std::move(answer));
}

int pending_dialog_answers() {
    return int(dialog_answers().size());
}

void clear_dialog_answers() {
    dialog_answers().clear();
}

QAction *run_menu(QMenu &menu, const QPoint &global_pos) {
    if (menu_answers().isEmpty())
        return menu.exec(global_pos);
    return menu_answers().takeFirst()(menu);
}

void queue_menu_answer(std::function<QAction *(QMenu &)> answer) {
    menu_answers().append(std::move(answer));
}

int pending_menu_answers() {
    return int(menu_answers().size());
}

void clear_menu_answers() {
    menu_answers().clear();
}

QString get_open_file_name(QWidget *parent, const QString &caption, const QString &selection,
                           const QString &filter) {
    return answer_file_request(false, caption, selection, filter, [&] {
        return QFileDialog::getOpenFileName(parent, caption, selection, filter);
    });
}

QString get_save_file_name(QWidget *parent, const QString &caption, const QString &selection,
                           const QString &filter) {
    return answer_file_request(true, caption, selection, filter, [&] {
        return QFileDialog::getSaveFileName(parent, caption, selection, filter);
    });
}

void queue_file_answer(const QString &path) {
    file_answers().paths.append(path);
}

QList<AnsweredFileRequest> take_file_requests() {
    return std::exchange(file_answers().answered, {});
}

int pending_file_answers() {
    return int(file_answers().paths.size());
}

void clear_file_answers() {
    file_answers().paths.clear();
    file_answers().answered.clear();
}

} // namespace dialog_support
