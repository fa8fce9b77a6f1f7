#include "ui/widgets/plain_text_fields.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextDocumentFragment>

namespace {

// A source that offers HTML and no plain text to take, told without reading the HTML.
bool offers_html_only(const QMimeData *source) {
    return source && source->hasHtml() && source->text().isEmpty();
}

} // namespace

QString plain_text_of(const QMimeData *source) {
    if (!source)
        return QString();
    if (!offers_html_only(source))
        return source->text();
    // As a browser gives the plain text of a page: its no-break spaces as spaces, and no
    // stand-ins for its images.
    QString text = QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

PlainTextBox::PlainTextBox(QWidget *parent) : QTextEdit(parent) {
    setAcceptRichText(false);
}

bool PlainTextBox::canInsertFromMimeData(const QMimeData *source) const {
    // Asked at every move of a drag and before a context menu opens: the HTML is read only
    // when it is inserted.
    return source && (source->hasText() || source->hasHtml());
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
    return offers_html_only(source) ? plain_text_of(source) : QString();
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
    if (!isReadOnly() && offers_html_only(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard))) {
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
