#include "ui/support/message_boxes.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QTimer>
#include <QWidget>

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

QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                 const QString &text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton default_button, const BoxOptions &options = {}) {
    Queue &q = queue();
    if (!q.answers.isEmpty()) {
        const QMessageBox::StandardButton answer = q.answers.takeFirst();
        q.answered.append(AnsweredBox{icon, title, text, answer, options});
        return answer;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    if (options.font)
        box.setFont(*options.font);
    if (options.centred_on_screen) {
        // Fires inside the box's own loop, after Qt placed it over the parent.
        QTimer::singleShot(0, &box,
                           [&box, parent] { centre_on_screen(box, parent ? parent->window() : nullptr); });
    }
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text) {
    return show(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text) {
    return show(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text) {
    return show(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool question(QWidget *parent, const QString &title, const QString &text) {
    return show(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No) == QMessageBox::Yes;
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        const BoxOptions &options) {
    return show(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok, options);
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
