#pragma once

#include "ui/widgets/cut_text_delegate.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QSize>
#include <QStyleOptionViewItem>

// The report table's cells as the standard delegate draws and measures them, with each
// text's size remembered: columns sized to their contents measure a thousand rows after
// every change, and laying out each text again cost more than the change itself.
class ReportItemDelegate : public CutTextDelegate {
    Q_OBJECT
public:
    // Watches view for style and font changes, which change every size. The cells of
    // middle_cut_columns cut their text in the middle (see CutTextDelegate).
    explicit ReportItemDelegate(QWidget *view, QList<int> middle_cut_columns = {});

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What besides the text goes into a size; a change empties the cache.
    struct Context {
        QString font_key;
        QStyle::State state;
        QStyleOptionViewItem::ViewItemFeatures features;
        Qt::Alignment alignment;
        QSize decoration_size;
        const QStyle *style = nullptr;
        bool operator==(const Context &other) const;
    };

    mutable Context context_;
    mutable QHash<QString, QSize> sizes_;
};
