#include "ui/support/message_boxes.h"

#include "ui/support/text_breaks.h"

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
#include <utility>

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

// Who answers whether this program owns the clipboard in a mode; the platform when empty.
std::function<bool(QClipboard::Mode)> &clipboard_owner() {
    static std::function<bool(QClipboard::Mode)> instance;
    return instance;
}

bool owns_clipboard(const QClipboard &clipboard, QClipboard::Mode mode) {
    if (const auto &owner = clipboard_owner())
        return owner(mode);
    switch (mode) {
    case QClipboard::Clipboard:
        return clipboard.ownsClipboard();
    case QClipboard::Selection:
        return clipboard.ownsSelection();
    case QClipboard::FindBuffer:
        return clipboard.ownsFindBuffer();
    }
    return false;
}

// Lines a box that asks nothing keeps of a text of many (a store's error with every row
// in it, say): the first ones and the last, where the cause stands.
constexpr qsizetype kMostLines = 12;

// Shown where a long run of text may break, and where a run that fits a line must not:
// each takes no room and is not drawn. A box adds them only to a text that holds neither.
using text_breaks::kBreak;
constexpr QChar kJoin(0x2060);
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

// Where a run of text (a name, a path) breaks, best first: after a folder separator, then
// inside a name after "_", "-" or ".".
enum class Level { run, name, piece };

bool breaks_after(QChar c, Level level) {
    if (level == Level::run)
        return c == u'/' || c == u'\\';
    return c == u'_' || c == u'-' || c == u'.';
}

// A space a line may break at; a no-break space holds the words beside it in one run.
bool breaking_space(QChar c) {
    return c.isSpace() && c != QChar::Nbsp && c != QChar(0x2007) && c != QChar(0x202F);
}

// A piece of text that fits a line, held together where Qt would break it (after a
// hyphen, say), so that it moves to the next line whole instead of splitting.
QString unbroken(const QString &piece) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, piece);
    QString shown;
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to > 0 && to < piece.size(); to = finder.toNextBoundary()) {
        shown += QStringView(piece).mid(from, to - from);
        shown += kJoin;
        from = to;
    }
    return shown + piece.mid(from);
}

// piece as a box shows it: whole where it fits a line, as fits tells; else broken after
// the separators of its level, each part shown as the level below shows it, and a piece
// between those wider still broken between any two characters.
QString broken(const QString &piece, Level level, const std::function<bool(const QString &)> &fits) {
    if (fits(piece))
        return unbroken(piece);
    if (level == Level::piece)
        return text_breaks::between_characters(piece);
    const Level below = level == Level::run ? Level::name : Level::piece;
    QString shown;
    QString part;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        part += piece[i];
        if (i + 1 < piece.size() && !breaks_after(piece[i], level))
            continue;
        shown += broken(part, below, fits);
        if (i + 1 < piece.size())
            shown += kBreak;
        part.clear();
    }
    return shown;
}

// text as a box shows it: each run of characters between spaces (a file name, a path)
// whole on one line where it fits one, else broken after its folder separators first,
// inside a name only where that name alone is wider than a line (broken). The text itself
// stays as given: shown, it needs no markup that could mistake a name for rich text.
QString with_breaks(const QString &text, const std::function<bool(const QString &)> &fits) {
    QString shown;
    shown.reserve(text.size());
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = from;
        while (to < text.size() && !breaking_space(text[to]))
            ++to;
        if (to > from)
            shown += broken(text.mid(from, to - from), Level::run, fits);
        while (to < text.size() && breaking_space(text[to]))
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

// Whether text holds a character a box adds to show it.
bool holds_added(const QString &text) {
    return text.contains(kBreak) || text.contains(kJoin);
}

// text as box shows it, with breaks where runs wider than a line break (with_breaks). A
// text that holds a character the box would add is shown as it is, so that each one a
// copy out of the box holds is one the box added. Such a text still fits the screen: it is
// cut, or a question's names shortened, like any text too long to show.
QString shown_text(const QMessageBox &box, const QString &text, const QRect &room) {
    if (holds_added(text))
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
    // A word wider than the screen (in a text that holds breaks of its own) does not fit.
    return height + title <= room.height() &&
           layout->totalMinimumSize().width() + 2 * kBorder <= room.width();
}

// text with %1, %2… replaced by names in one pass, so that a name holding "%2" stays as given.
QString filled(const QString &text, const QStringList &names) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int number = text[i] == u'%' && i + 1 < text.size() ? text[i + 1].digitValue() : -1;
        if (number >= 1 && number <= names.size()) {
            result += names[number - 1];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// name kept to at most most characters, shortened in its middle between whole characters.
QString shortened(const QString &name, qsizetype most) {
    if (name.size() <= most)
        return name;
    const qsizetype tail = most / 2;
    return name.left(character_boundary(name, most - tail, false)) + kEllipsis +
           name.mid(character_boundary(name, name.size() - tail, true));
}

// The question a box asks, as fits (the box on its screen) tells: its own words always
// whole, with the names it quotes in them; where that is too long, every name longer than
// the most characters with which the question fits is shortened in its middle to that,
// so a short name beside a long one stays whole.
QString asked(const QString &text, const QStringList &names,
              const std::function<bool(const QString &)> &fits) {
    const QString whole = filled(text, names);
    if (names.isEmpty() || fits(whole))
        return whole;
    qsizetype longest = 0;
    for (const QString &name : names)
        longest = std::max(longest, name.size());
    const auto keeping = [&text, &names](qsizetype most) {
        QStringList kept;
        for (const QString &name : names)
            kept << shortened(name, most);
        return filled(text, kept);
    };
    return keeping(most_that_fit(longest - 1, [&](qsizetype most) { return fits(keeping(most)); }));
}

// What is copied from the box (a selection of its text, the box's own Ctrl+C), in
// whatever form Qt's copy gives it (a no-break space as a space, "\r\n" as "\n"), loses
// every character the box added to show its text. The box adds them only to a text that
// holds none (shown_text), so each one such a copy holds is the box's. Only a copy this
// program made while the box is the active window is the box's: what another program puts
// on the clipboard meanwhile, even one that holds such characters, is left as it is.
void copy_without_added(QMessageBox &box) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, &box, [&box, clipboard](QClipboard::Mode mode) {
        if (!box.isActiveWindow() || !owns_clipboard(*clipboard, mode))
            return;
        const QString copied = clipboard->text(mode);
        if (holds_added(copied))
            clipboard->setText(QString(copied).remove(kBreak).remove(kJoin), mode);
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
                                 const QString &given_text, const QStringList &names = {},
                                 const BoxOptions &options = {}) {
    // Built also for a queued answer, which records the text the box would have shown.
    const std::unique_ptr<QMessageBox> made = make_box(parent, icon, title, options);
    QMessageBox &box = *made;
    const QRect room = room_for(parent);
    const auto fits = [&](const QString &candidate) {
        return fits_room(box, shown_text(box, candidate, room), room);
    };
    const QString text =
        icon == QMessageBox::Question ? asked(given_text, names, fits) : bounded_text(given_text, fits);
    Queue &q = queue();
    if (!q.answers.isEmpty()) {
        const QMessageBox::StandardButton answer = q.answers.takeFirst();
        q.answered.append(AnsweredBox{icon, title, text, answer, options});
        return answer;
    }
    const QString shown = shown_text(box, text, room);
    box.setText(shown);
    if (shown != text)
        copy_without_added(box);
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

bool question(QWidget *parent, const QString &title, const QString &text, const QStringList &names) {
    return show(parent, QMessageBox::Question, title, text, names) == QMessageBox::Yes;
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        const BoxOptions &options) {
    return show(parent, QMessageBox::Information, title, text, {}, options);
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

void set_clipboard_owner(std::function<bool(QClipboard::Mode)> owns) {
    clipboard_owner() = std::move(owns);
}

} // namespace message_boxes
