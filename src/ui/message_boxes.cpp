/*
 * Routes every message box through one helper that either shows a modal QMessageBox with
 * plain-text body, or, when an answer is queued, returns that answer at once and records the box.
 * One process-wide queue holds the queued answers and the record. queue_answer appends answers,
 * show consumes them from the front, take_answered hands over the record and clear_queue empties
 * both.
 */
#include "ui/message_boxes.h"

#include <QList>

namespace message_boxes {

namespace {

struct Queue {
    QList<QMessageBox::StandardButton> answers;
    QList<AnsweredBox> answered;
};

// A function-local static, built on the first call and shared by every function in this file.
Queue &queue() {
    static Queue instance;
    return instance;
}

QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                 const QString &text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton default_button) {
    Queue &q = queue();
    // A queued answer wins over showing: the buttons and default button are ignored, so an answer
    // the box would not offer is still returned.
    if (!q.answers.isEmpty()) {
        const QMessageBox::StandardButton answer = q.answers.takeFirst();
        q.answered.append(AnsweredBox{icon, title, text, answer});
        return answer;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Plain text, so report IDs, file names, paths and error texts never render as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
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

void queue_answer(QMessageBox::StandardButton answer) {
    queue().answers.append(answer);
}

QList<AnsweredBox> take_answered() {
    // Returns the record and leaves an empty list behind, so each box is handed out once.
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
