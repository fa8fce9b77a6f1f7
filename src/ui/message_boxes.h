#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Standard modal message boxes whose text is always shown as plain text, so report
// IDs, file names, paths and error texts never render as markup.
namespace message_boxes {

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text);
// Yes and No, No the default; closing the box counts as No.
bool question(QWidget *parent, const QString &title, const QString &text);

} // namespace message_boxes
