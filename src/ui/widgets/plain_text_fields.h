#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QTextEdit>

class QMimeData;

// The text a field that takes plain text only inserts from source: its plain text where it
// offers one, as given (no-break spaces and all), else the plain text of its HTML, which
// some programs put on the clipboard alone. Empty when it offers neither.
QString plain_text_of(const QMimeData *source);

// A multi-line box that takes plain text only, and takes it also from a clipboard or a drop
// that offers HTML alone, where a plain text box would insert nothing.
class PlainTextBox : public QTextEdit {
    Q_OBJECT

public:
    explicit PlainTextBox(QWidget *parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

// A one-line field that pastes the plain text of a clipboard offering HTML alone, by key,
// by its context menu and by the middle button, where a line edit would paste nothing.
class PlainLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit PlainLineEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The text a paste from mode inserts where Qt's own would insert nothing; empty where
    // Qt's own paste is left to act.
    QString html_only_text(QClipboard::Mode mode) const;
};
