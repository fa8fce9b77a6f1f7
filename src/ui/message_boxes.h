#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Standard modal message boxes whose text is always shown as plain text, so report
// IDs, file names, paths and error texts never render as markup. Every message the
// program shows goes through here.
namespace message_boxes {

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text);
// Yes and No, No the default; closing the box counts as No.
bool question(QWidget *parent, const QString &title, const QString &text);

// A box answered from the queue instead of being shown.
struct AnsweredBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
};

// For tests: the next box is not shown but answered with `answer` at once and recorded.
// Answers are used in the order they were queued.
void queue_answer(QMessageBox::StandardButton answer);
// The boxes answered from the queue since the last call, oldest first.
QList<AnsweredBox> take_answered();
// Drops queued answers not yet used and the record of answered boxes.
void clear_queue();
// Queued answers not yet used.
int pending_answers();

} // namespace message_boxes
