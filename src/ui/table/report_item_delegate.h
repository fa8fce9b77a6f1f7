#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

// The report table's cells as the standard delegate draws and measures them, with each
// text's size remembered: columns sized to their contents measure a thousand rows after
// every change, and laying out each text again cost more than the change itself.
class ReportItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Watches view for style and font changes, which change every size.
    explicit ReportItemDelegate(QWidget *view);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A cell of a column fitting its contents that is too narrow for its text, which it
    // cuts, shows the whole text in its tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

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
