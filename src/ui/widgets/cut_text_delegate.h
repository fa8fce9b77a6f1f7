#pragma once

#include <QList>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

// Cells drawn as the standard delegate draws them, except that a cell too small for its
// text, whatever set its column's width (the view, its contents or the user), shows the
// whole text in its tooltip. The cells of middle_cut_columns cut their text in the
// middle, so that its end stays in view: where a generated ID holds its number, or a
// version its last part. With word wrap on, such a cell wraps its text only where the
// text then shows whole; else it shows one line, cut in the middle.
class CutTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CutTextDelegate(QObject *parent, QList<int> middle_cut_columns = {});

    // A cell that cuts its text, with or without word wrap, shows the whole text in its
    // tooltip; any other cell shows the tooltip its model gives, if any.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    // Whether the cell that option (as initStyleOption sets it) draws cuts its text.
    bool cuts_text(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QList<int> middle_cut_columns_;
};
