#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QSize>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

// The report table's cells as the standard delegate draws and measures them, with each
// text's size remembered: columns sized to their contents measure a thousand rows after
// every change, and laying out each text again cost more than the change itself.
class ReportItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Watches view for style and font changes, which change every size. The cells of
    // middle_cut_columns that are too small for their text cut it in the middle, so that
    // its end stays in view: where a generated ID holds its number, or a program and
    // version label its version. With word wrap on, such a cell wraps its text only where
    // the text then shows whole; else it shows one line, cut in the middle.
    explicit ReportItemDelegate(QWidget *view, QList<int> middle_cut_columns = {});

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A cell of a column fitting its contents that cuts its text, with or without word
    // wrap, shows the whole text in its tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether the cell that option (as initStyleOption sets it) draws cuts its text.
    bool cuts_text(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QList<int> middle_cut_columns_;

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
