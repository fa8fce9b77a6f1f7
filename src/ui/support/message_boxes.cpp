#include "ui/support/message_boxes.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace message_boxes {

namespace {

struct Queue {
    QList<QMessageBox::StandardButton> answers;
    QList<AnsweredBox> answered;
};

Queue &queue() {
    static Queue instance;
    return instance;
}

// Lines a box that asks nothing keeps of a text of many (a store's error with every row
// in it, say): the first ones and the last, where the cause stands.
constexpr qsizetype kMostLines = 12;

// Shown where a long run of text may break: it takes no room and is not drawn.
constexpr QChar kBreak(0x200B);
constexpr QChar kEllipsis(0x2026);

// The boundary between whole characters (a surrogate pair, a letter with its accents
// stay together) at position, or the nearest one before it (after it when forward).
qsizetype character_boundary(const QString &text, qsizetype position, bool forward) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    if (finder.isAtBoundary())
        return position;
    return forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
}

// The most of the given characters, from 0 to most, for which fits holds; fits holds
// for fewer whenever it holds for more.
qsizetype most_that_fit(qsizetype most, const std::function<bool(qsizetype)> &fits) {
    qsizetype low = 0;
    while (low < most) {
        const qsizetype middle = low + (most - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            most = middle - 1;
    }
    return low;
}

// The text a box that asks nothing shows, as fits (the box on its screen) tells: the
// whole text where it fits; else of many lines the first and the last, and of a text
// longer still its beginning and its last line, or where even that line is too long,
// the beginning and the end of the text, each cut between whole characters.
QString bounded_text(const QString &text, const std::function<bool(const QString &)> &fits) {
    if (fits(text))
        return text;
    QStringList lines = text.split(u'\n');
    if (lines.size() > kMostLines) {
        const QString last = lines.last();
        const qsizetype dropped = lines.size() - (kMostLines - 1);
        lines.resize(kMostLines - 2);
        lines << QStringLiteral("(and %1 more lines)").arg(dropped) << last;
    }
    const QString bounded = lines.join(u'\n');
    if (fits(bounded))
        return bounded;
    const auto cut = [&bounded](qsizetype head, qsizetype tail) {
        return bounded.left(character_boundary(bounded, head, false)) + kEllipsis +
               bounded.mid(character_boundary(bounded, bounded.size() - tail, true));
    };
    // The last line whole where it fits beside a beginning.
    const qsizetype last_line = bounded.size() - bounded.lastIndexOf(u'\n');
    if (last_line <= bounded.size() && fits(cut(0, last_line))) {
        const qsizetype head = most_that_fit(bounded.size() - last_line,
                                             [&](qsizetype kept) { return fits(cut(kept, last_line)); });
        return cut(head, last_line);
    }
    // Cut in the middle: a box's last words matter as much as its first.
    const qsizetype kept = most_that_fit(
        bounded.size() - 1, [&](qsizetype kept) { return fits(cut(kept * 2 / 3, kept - kept * 2 / 3)); });
    return cut(kept * 2 / 3, kept - kept * 2 / 3);
}

// Characters after which a name or a path breaks best.
bool breaks_after(QChar c) {
    return c == u'/' || c == u'\\' || c == u'_' || c == u'-' || c == u'.';
}

// A piece of text with a break between any two whole characters.
QString breakable_anywhere(const QString &piece) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
    QString shown;
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
        if (from > 0)
            shown += kBreak;
        shown += QStringView(piece).mid(from, to - from);
        from = to;
    }
    return shown;
}

// text as a box shows it: a run of characters without spaces (a file name, a path)
// wider than a line, as fits tells, gets breaks after "/", "\", "_", "-" and ".", and a
// piece between those that is wider still gets them between any two characters. The
// text itself stays as given: shown, it needs no markup that could mistake a name for
// rich text.
QString with_breaks(const QString &text, const std::function<bool(const QString &)> &fits) {
    QString shown;
    shown.reserve(text.size());
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = from;
        while (to < text.size() && !text[to].isSpace())
            ++to;
        const QString run = text.mid(from, to - from);
        if (fits(run)) {
            shown += run;
        } else {
            QString piece;
            for (qsizetype i = 0; i < run.size(); ++i) {
                piece += run[i];
                if (i + 1 < run.size() && !breaks_after(run[i]))
                    continue;
                shown += fits(piece) ? piece : breakable_anywhere(piece);
                if (i + 1 < run.size())
                    shown += kBreak;
                piece.clear();
            }
        }
        while (to < text.size() && text[to].isSpace())
            shown += text[to++];
        from = to;
    }
    return shown;
}

// The available area of the screen a box for parent shows on, or nothing without one.
QRect room_for(const QWidget *parent) {
    QScreen *screen = parent ? parent->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The width at which Qt's box starts to wrap its text: half the screen's and at most
// 500 px. A run of text wider than that breaks; the box is then never much wider.
int line_width(const QRect &room) {
    return room.isEmpty() ? 500 : std::min(500, room.width() / 2);
}

// text as box shows it: a run wider than a line breaks (with_breaks). A text that holds a
// break of its own is shown as it is, so that every break a copy holds is one the box added.
QString shown_text(const QMessageBox &box, const QString &text, const QRect &room) {
    if (text.contains(kBreak))
        return text;
    const QFontMetrics metrics(box.font());
    const int width = line_width(room);
    return with_breaks(
        text, [&metrics, width](const QString &run) { return metrics.horizontalAdvance(run) <= width; });
}

// Whether box, showing shown, fits room below a title bar, laid out as Qt lays out its
// box when it shows it: as narrow as it can be, wrapping its text beyond a line's width.
bool fits_room(QMessageBox &box, const QString &shown, const QRect &room) {
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QLayout *layout = box.layout();
    if (room.isEmpty() || !label || !layout)
        return true;
    label->setText(shown);
    label->setWordWrap(true);
    layout->invalidate();
    // As wide as the screen at the most, as Qt's box is on a small screen.
    const int width = std::clamp(layout->totalMinimumSize().width(), line_width(room), room.width());
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalMinimumSize().height();
    // The window manager's frame is not known before the box is shown.
    constexpr int kBorder = 4;
    const int title = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box) + 2 * kBorder;
    return height + title <= room.height();
}

// Copies of the box's text (its own Ctrl+C, a selection of it) are the text as given:
// the breaks it shows are taken out again.
void copy_without_breaks(QMessageBox &box, const QString &shown) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, &box, [clipboard, shown](QClipboard::Mode mode) {
        const QString copied = clipboard->text(mode);
        if (copied.contains(kBreak) && (shown.contains(copied) || copied.contains(shown)))
            clipboard->setText(QString(copied).remove(kBreak), mode);
    });
}

QMessageBox::StandardButtons buttons_of(QMessageBox::Icon icon) {
    return icon == QMessageBox::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
}

std::unique_ptr<QMessageBox> make_box(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                      const BoxOptions &options) {
    auto box = std::make_unique<QMessageBox>(icon, title, QString(), buttons_of(icon), parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(icon == QMessageBox::Question ? QMessageBox::No : QMessageBox::Ok);
    if (options.font)
        box->setFont(*options.font);
    box->ensurePolished();
    return box;
}

QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                 const QString &given_text, const BoxOptions &options = {}) {
    // Built also for a queued answer, which records the text the box would have shown.
    const std::unique_ptr<QMessageBox> made = make_box(parent, icon, title, options);
    QMessageBox &box = *made;
    const QRect room = room_for(parent);
    const QString text =
        icon == QMessageBox::Question ? given_text : bounded_text(given_text, [&](const QString &candidate) {
            return fits_room(box, shown_text(box, candidate, room), room);
        });
    Queue &q = queue();
    if (!q.answers.isEmpty()) {
        const QMessageBox::StandardButton answer = q.answers.takeFirst();
        q.answered.append(AnsweredBox{icon, title, text, answer, options});
        return answer;
    }
    const QString shown = shown_text(box, text, room);
    box.setText(shown);
    if (shown != text)
        copy_without_breaks(box, shown);
    if (options.centred_on_screen) {
        // Fires inside the box's own loop, after Qt placed it over the parent.
        QTimer::singleShot(0, &box,
                           [&box, parent] { centre_on_screen(box, parent ? parent->window() : nullptr); });
    }
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text) {
    return show(parent, QMessageBox::Information, title, text);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text) {
    return show(parent, QMessageBox::Warning, title, text);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text) {
    return show(parent, QMessageBox::Critical, title, text);
}

bool question(QWidget *parent, const QString &title, const QString &text) {
    return show(parent, QMessageBox::Question, title, text) == QMessageBox::Yes;
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        const BoxOptions &options) {
    return show(parent, QMessageBox::Information, title, text, options);
}

void centre_on_screen(QWidget &box, const QWidget *window) {
    box.adjustSize();
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = box.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    box.move(frame.topLeft());
}

void queue_answer(QMessageBox::StandardButton answer) {
    queue().answers.append(answer);
}

QList<AnsweredBox> take_answered() {
    return std::exchange(queue().answered, {});
}

void clear_queue() {
    queue().answers.clear();
    queue().answered.clear();
}

int pending_answers() {
    return int(queue().answers.size());
}

} // namespace message_boxes
