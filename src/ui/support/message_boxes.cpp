#include "ui/support/message_boxes.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QTimer>
#include <QWidget>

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

// Items of a listing line named before "and N more"; lines of a text and characters
// shown at the most. With them a box fits a 1024x768 screen at the largest text size.
constexpr qsizetype kListedItems = 10;
constexpr qsizetype kMostLines = 16;
constexpr qsizetype kMostCharacters = 400;

// "Lead: A, B, C." with more than kListedItems items names the first few and how many
// more; any other line stays as it is.
QString bounded_list(const QString &line) {
    const QString separator = QStringLiteral(", ");
    const qsizetype colon = line.indexOf(QStringLiteral(": "));
    if (colon < 0)
        return line;
    QString listing = line.mid(colon + 2);
    const bool full_stop = listing.endsWith(u'.');
    if (full_stop)
        listing.chop(1);
    const QStringList items = listing.split(separator);
    if (items.size() <= kListedItems)
        return line;
    return line.left(colon + 2) + items.mid(0, kListedItems).join(separator) +
           QStringLiteral(" and %1 more").arg(items.size() - kListedItems) +
           (full_stop ? QStringLiteral(".") : QString());
}

// The text a box shows: a long listing is shortened, and a text that is longer still
// (a store's error with every row in it, say) is cut, so no box outgrows the screen.
QString bounded_text(const QString &text) {
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = bounded_list(line);
    if (lines.size() > kMostLines) {
        const qsizetype dropped = lines.size() - (kMostLines - 1);
        lines.resize(kMostLines - 1);
        lines.append(QStringLiteral("(and %1 more lines)").arg(dropped));
    }
    const QString bounded = lines.join(u'\n');
    if (bounded.size() <= kMostCharacters)
        return bounded;
    // Cut in the middle: a box's last words (the question it asks, the system's reason)
    // matter as much as its first.
    const qsizetype head = kMostCharacters * 2 / 3;
    const qsizetype tail = kMostCharacters - head - 1;
    return bounded.left(head) + QChar(0x2026) + bounded.right(tail);
}

QMessageBox::StandardButtons buttons_of(QMessageBox::Icon icon) {
    return icon == QMessageBox::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
}

std::unique_ptr<QMessageBox> make_box(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                      const QString &text, const BoxOptions &options) {
    auto box = std::make_unique<QMessageBox>(icon, title, QString(), buttons_of(icon), parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setDefaultButton(icon == QMessageBox::Question ? QMessageBox::No : QMessageBox::Ok);
    if (options.font)
        box->setFont(*options.font);
    return box;
}

QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                 const QString &given_text, const BoxOptions &options = {}) {
    const QString text = bounded_text(given_text);
    Queue &q = queue();
    if (!q.answers.isEmpty()) {
        const QMessageBox::StandardButton answer = q.answers.takeFirst();
        q.answered.append(AnsweredBox{icon, title, text, answer, options});
        return answer;
    }
    const std::unique_ptr<QMessageBox> shown = make_box(parent, icon, title, text, options);
    QMessageBox &box = *shown;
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
