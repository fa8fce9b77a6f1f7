#pragma once

#include <QSortFilterProxyModel>

class ReportTableModel;

// Combine the normal all-column search with a quick priority filter.
class BugFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit BugFilterProxyModel(QObject *parent = nullptr);

    // The priority rows must have, trimmed and case-folded; empty for none.
    QString priority_filter;

    void set_priority_filter(const QString &priority);
    // The fixed-string search over all columns, case as filterCaseSensitivity says;
    // the empty text hides nothing.
    void set_search_text(const QString &text);
    const QString &search_text() const { return search_text_; }

    void setSourceModel(QAbstractItemModel *source_model) override;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex &source_parent) const override;
    bool lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const override;

private:
    // The direct path is taken only while the proxy's settings are the ones it
    // reproduces; any other configuration goes through the base class.
    bool direct_search_applies() const;
    bool direct_sort_applies() const;

    const ReportTableModel *report_model_ = nullptr;
    QString search_text_;
    // search_text_ in lower case when it is plain ASCII, else null.
    QString ascii_search_text_;
};
