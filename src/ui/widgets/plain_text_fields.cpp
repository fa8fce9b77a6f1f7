#include "ui/widgets/plain_text_fields.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextDocumentFragment>

QString plain_text_of(const QMimeData *source) {
    if (!source)
        return QString();
    if (source->hasText())
        return source->text();
    if (source->hasHtml())
        return QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    return QString();
}

PlainTextBox::PlainTextBox(QWidget *parent) : QTextEdit(parent) {
    setAcceptRichText(false);
}

bool PlainTextBox::canInsertFromMimeData(const QMimeData *source) const {
    return !plain_text_of(source).isEmpty();
}

void PlainTextBox::insertFromMimeData(const QMimeData *source) {
    // Only ever the plain text: QTextEdit would insert nothing from HTML alone here, and a
    // fragment with its formats from some other offers.
    QMimeData plain;
    plain.setText(plain_text_of(source));
    QTextEdit::insertFromMimeData(&plain);
}

PlainLineEdit::PlainLineEdit(QWidget *parent) : QLineEdit(parent) {}

QString PlainLineEdit::html_only_text(QClipboard::Mode mode) const {
    if (isReadOnly())
        return QString();
    const QMimeData *source = QGuiApplication::clipboard()->mimeData(mode);
    if (!source || source->hasText())
        return QString();
    return plain_text_of(source);
}

void PlainLineEdit::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Paste)) {
        const QString text = html_only_text(QClipboard::Clipboard);
        if (!text.isEmpty()) {
            insert(text);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void PlainLineEdit::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString text = html_only_text(QClipboard::Clipboard);
    if (!text.isEmpty()) {
        // Qt's Paste entry is off for a clipboard without plain text; it pastes this one's.
        const QString paste_entry = QLineEdit::tr("&Paste");
        for (QAction *action : menu->actions()) {
            if (!action->text().startsWith(paste_entry))
                continue;
            action->disconnect(this);
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, [this] {
                const QString now = html_only_text(QClipboard::Clipboard);
                if (!now.isEmpty())
                    insert(now);
                else
                    paste();
            });
        }
    }
    menu->popup(event->globalPos());
}

void PlainLineEdit::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        rect().contains(event->position().toPoint())) {
        const QString text = html_only_text(QClipboard::Selection);
        if (!text.isEmpty()) {
            insert(text);
            event->accept();
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(event);
}
