#pragma once

#include <QClipboard>
#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// Standard modal message boxes whose text is always shown as plain text, so report
// IDs, file names, paths and error texts never render as markup. Every message the
// program shows goes through here. No box outgrows the screen: a name or a path that fits
// a box's line moves to the next line whole; one wider breaks after "/" or "\" first, and
// inside a name after "_", "-" or "." (anywhere if need be) only where that name alone is
// wider than a line, so it shows whole. The text of a box that asks nothing, when taller
// than its screen holds, is cut between whole characters, keeping its last line. A
// question keeps its own words: what gives way are the names it quotes, shortened in their
// middle. Lists the program builds are shortened where it builds them (message_lists).
namespace message_boxes {

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text);
// Yes and No, No the default; closing the box counts as No. The names text quotes (a
// report's ID, a file's name) stand in it as %1, %2… and are given in names, so that
// where the question is too long for its screen they, not its words, are shortened.
bool question(QWidget *parent, const QString &title, const QString &text, const QStringList &names = {});

// How a box differs from the standard one.
struct BoxOptions {
    // The box's font instead of the application's.
    std::optional<QFont> font;
    // Centred on the available area of the parent window's screen (else the primary
    // screen) once shown, instead of over the parent window.
    bool centred_on_screen = false;
};
// An information box with one OK button, shown as options say.
QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        const BoxOptions &options);
// Sizes box to its content and moves it so its frame is centred on the available area of
// the screen that shows window (else the primary screen). Without any screen it stays.
void centre_on_screen(QWidget &box, const QWidget *window);

// A box answered from the queue instead of being shown.
struct AnsweredBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    // As the box would have shown it (a question with its names filled in, shortened where
    // they are), without the characters it adds to break or hold together long names.
    QString text;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    BoxOptions options;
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

// For tests: owns answers whether this program owns the clipboard in a mode, in place of
// the platform, which headless owns no copy; an empty function hands the question back.
void set_clipboard_owner(std::function<bool(QClipboard::Mode)> owns);

} // namespace message_boxes
