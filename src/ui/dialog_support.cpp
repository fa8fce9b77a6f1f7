/*
 * Builds the small widgets the dialogs share (headings, plain and bold labels, read-only fields, a
 * reset and apply row) and runs dialogs through run_dialog. The queued answers form one
 * process-wide list shared by queue_dialog_answer, pending_dialog_answers, clear_dialog_answers
 * and run_dialog. Each run takes one answer, in the order they were queued.
 */
#include "ui/dialog_support.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTextEdit>

namespace dialog_support {

namespace {

// A function-local static, created on first call and shared by every caller in the process.
QList<std::function<void(QDialog &)>> &dialog_answers() {
    static QList<std::function<void(QDialog &)>> answers;
    return answers;
}

} // namespace

QLabel *make_heading(const QString &text, QWidget *parent) {
    auto *label = make_plain_label(text, parent);
    label->setObjectName(QStringLiteral("DialogTitle"));
    return label;
}

QLabel *make_fixed_heading(const QString &text, int pixel_size, int weight, QWidget *parent) {
    auto *label = make_plain_label(text, parent);
    label->setStyleSheet(
        QStringLiteral("QLabel { font-size: %1px; font-weight: %2; }").arg(pixel_size).arg(weight));
    return label;
}

// Plain text format shows the text literally, so a string containing '<' is never read as markup.
QLabel *make_plain_label(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Only the caption is escaped, so the bold tag and the trailing colon are the sole markup; "Notes"
// shows as bold "Notes:".
QLabel *make_bold_caption(const QString &caption, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<b>%1:</b>").arg(caption.toHtmlEscaped()));
    return label;
}

QLineEdit *read_only_line(const QString &value, QWidget *parent) {
    auto *edit = new QLineEdit(value, parent);
    edit->setReadOnly(true);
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

// Reset sits at the left and Cancel and Apply at the right, with a stretch between them. Only
// Cancel is wired here; the box's accepted signal is left unconnected, so the caller must handle
// both returned buttons.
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

// With no queued answer this is a plain modal exec. Otherwise the dialog is shown without
// blocking, its result is preset to Rejected, and the answer acts on it. If the answer leaves it
// open it is rejected, so the result is Rejected unless the answer accepted it.
int run_dialog(QDialog &dialog) {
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

} // namespace dialog_support
