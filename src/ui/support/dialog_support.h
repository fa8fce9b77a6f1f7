#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QBoxLayout;
class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QLineEdit;
class QMenu;
class QAction;
class QPoint;
class QScrollArea;
class QTextEdit;
class QWidget;

// The pieces every dialog builds the same way. Messages go through message_boxes.
namespace dialog_support {

// The capital heading styled by the application style sheet (object name DialogTitle).
// The text is shown as plain text, so a report ID in it never renders as markup.
QLabel *make_heading(const QString &text, QWidget *parent);
// The heading lead + id (object name DialogTitle), as make_heading makes it. Where the
// dialog is too narrow for it, the ID is cut in its middle with an ellipsis, keeping its
// end (where a generated ID holds its number), and the tooltip shows the heading whole.
QLabel *make_id_heading(const QString &lead, const QString &id, QWidget *parent);
// A heading ("heading") with its own fixed pixel size and weight, for dialogs whose heading
// does not follow the interface text size; never smaller than the body text, though.
QLabel *make_fixed_heading(const QString &text, int pixel_size, int weight, QWidget *parent);
// A label that shows text as plain text (IDs, names, paths, error texts).
QLabel *make_plain_label(const QString &text, QWidget *parent);
// A rich-text caption "<b>caption:</b>" above a multi-line field; caption is our own text.
QLabel *make_bold_caption(const QString &caption, QWidget *parent);
// A tooltip for text, as plain text (never read as markup): on one line where that is no
// wider than two fifths of over's screen, else laid out in lines that wide. A long run of
// text without spaces breaks after "-", "_", ".", "/" and "\" (not between two digits,
// inside a number), and a piece between those that alone is wider than a line breaks
// between any two characters, between digits only in a number that wide itself. Taller
// than the room beside the pointer, its middle lines give way to "…", keeping its start
// and its end, where an ID holds its number. So it stays within the screen, clear of the
// pointer.
QString whole_text_tooltip(const QString &text, const QWidget *over);
// A read-only single-line field holding value, selectable and copyable; where it is too
// narrow for the value, it shows it cut in the middle and whole in its tooltip
// (ElidingLineEdit).
QLineEdit *read_only_line(const QString &value, QWidget *parent);
// A read-only multi-line field holding value as plain text.
QTextEdit *read_only_text(const QString &value, int minimum_height, QWidget *parent);

// The text of a plain text box as typed: lines joined by "\n" as toPlainText gives them,
// but with its no-break spaces, which toPlainText turns into blanks. Every edit is read
// through here, for storing and for telling whether it changed alike.
QString typed_text(const QTextEdit &edit);

// The bottom row of a settings dialog: a reset button on the left ("reset_button"), and
// Cancel and Apply on the right ("buttons", "apply_button"), added to layout. Cancel
// rejects the dialog; the caller connects the reset and Apply buttons.
struct ResetApplyRow {
    QPushButton *reset_button = nullptr;
    QPushButton *apply_button = nullptr;
};
ResetApplyRow add_reset_apply_row(QDialog *dialog, QBoxLayout *layout, const QString &reset_text);

// Raises the window's minimum size to what its contents need at the current fonts and
// style, and enlarges the window to it; again whenever one of its tab widgets shows
// another page, whose needs are known only once it was shown. A window not shown yet is
// sized for the largest of its pages, so that choosing a page never resizes it. A size a
// dialog starts at is never smaller than its text: single-line fields show about 15
// characters, text boxes about 25 on two lines at the least, a text browser ten lines and
// a scroll area marked with show_whole all it holds. Neither the minimum nor the size is
// ever more than the screen's available area less the window's frame, which for a window
// not shown yet is taken to be a title bar and borders at the least; beyond that the
// contents scroll, but a form marked with show_whole never sideways: where the screen is
// too narrow for its labels and fields side by side, each label stands above its field,
// and no drop-down in it asks for more width than there is. Every drop-down opens its list
// whole (show_whole_list).
// run_dialog does this before it shows a dialog, which it then centres on the window it
// belongs to as that window is shown (maximised, also before the window system has told
// its new size); a dialog whose contents grow while it is shown calls it again.
void fit_to_contents(QWidget &window);

// Shrinks a window larger than its screen's available area to fit it, no smaller than
// its minimum, and moves it back inside that area where it reaches beyond it.
void fit_on_screen(QWidget &window);

// Marks a scroll area whose contents its dialog shows whole where the screen has room,
// such as a form to fill in; only on a smaller screen do they scroll.
void show_whole(QScrollArea *area);

// Opens combo's list tall enough for every entry to show whole where the screen has room
// for them all; fit_to_contents does this for every drop-down of the window it fits.
void show_whole_list(QComboBox *combo);

// Gives widget the minimum size floor (0 for a side without one), raised to its size hint
// whenever its text size or style changes: a layout short of room squeezes a widget down
// to its minimum, which never cuts its text then. A button's width grows too; a field's
// stays at the floor.
void keep_minimum(QWidget *widget, const QSize &floor);

// Keeps button at least as wide as the widest of the texts it shows in turn needs, again
// whenever its text size or style changes, so that changing its text never resizes the
// row or the dialog it stands in.
void keep_widest_text(QPushButton *button, const QStringList &texts);

// Keeps field (a line edit, combo box or text box) at least as wide as about characters
// average characters of its font need, again whenever its text size or style changes.
void keep_characters(QWidget *field, int characters);

// Keeps field at least as wide as its placeholder text needs, again whenever its text size
// or style changes, so that the hint an empty field shows is never cut short.
void keep_placeholder(QLineEdit *field);

// How follow_layout holds the side it follows: as the least size, or as the one size.
enum class SideHold { Minimum, Fixed };
// Holds one side of widget (its width or height) at floor, or at what its layout needs at
// the least when that is more, again whenever the layout is worked out (larger text,
// another style), so that a panel or bar sized in pixels never cuts its contents.
void follow_layout(QWidget *widget, Qt::Orientation side, int floor, SideHold hold);

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected). Every
// command that opens a dialog runs it through here, so tests can answer it.
int run_dialog(QDialog &dialog);

// For tests: the next dialog run through run_dialog is shown without a modal loop and
// handed to answer, which fills it and accepts or rejects it; a dialog still open
// afterwards is rejected. Answers are used in the order they were queued.
void queue_dialog_answer(std::function<void(QDialog &)> answer);
// Queued dialog answers not yet used.
int pending_dialog_answers();
// Drops queued dialog answers not yet used.
void clear_dialog_answers();

// Runs a pop-up menu at global_pos and returns the chosen entry, or nullptr when the
// menu was dismissed. Every command's menu runs through here, so tests can answer it.
QAction *run_menu(QMenu &menu, const QPoint &global_pos);
// For tests: the next menu run through run_menu is not shown but handed to answer,
// which returns the entry to choose (nullptr dismisses it).
void queue_menu_answer(std::function<QAction *(QMenu &)> answer);
// Queued menu answers not yet used.
int pending_menu_answers();
// Drops queued menu answers not yet used.
void clear_menu_answers();

// Qt's file dialogs, asked through here so tests can answer them. Each returns the chosen
// path, empty when the user cancelled. selection is the start folder or file name.
QString get_open_file_name(QWidget *parent, const QString &caption, const QString &selection,
                           const QString &filter);
QString get_save_file_name(QWidget *parent, const QString &caption, const QString &selection,
                           const QString &filter);

// A file dialog answered from the queue instead of being shown.
struct AnsweredFileRequest {
    bool save = false;
    QString caption;
    QString selection;
    QString filter;
};

// For tests: the next file dialog is not shown but answered with path at once (empty
// for a cancelled dialog) and recorded. Answers are used in the order they were queued.
void queue_file_answer(const QString &path);
// The file dialogs answered from the queue since the last call, oldest first.
QList<AnsweredFileRequest> take_file_requests();
// Queued file answers not yet used.
int pending_file_answers();
// Drops queued file answers not yet used and the record of answered requests.
void clear_file_answers();

} // namespace dialog_support
