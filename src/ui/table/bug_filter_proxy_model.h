#pragma once

#include "ui/table/search_matcher.h"

#include <QSortFilterProxyModel>

#include <vector>

class ReportTableModel;

// Combine the normal all-column search with a quick priority filter. Over the report
// model the search is SearchMatcher's, refiltered at once; over any other model, and
// with settings it does not reproduce, the base class's.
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
    const QString &search_text() const { return matcher_.text(); }

    void setSourceModel(QAbstractItemModel *source_model) override;
    // Over the report model, a table, no row has a parent. The base class looks the
    // parent up through its mapping, and a large selection asks it for every selected run
    // of rows each time a cell or a header section is drawn.
    QModelIndex parent(const QModelIndex &child) const override;
    using QObject::parent;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex &source_parent) const override;
    bool lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const override;

private:
    // The direct path is taken only while the proxy's settings are the ones it
    // reproduces; any other configuration goes through the base class.
    bool direct_search_applies() const;
    bool direct_sort_applies() const;

    // Makes the search text's hits over the report model's rows the current ones.
    void update_search_hits();

    const ReportTableModel *report_model_ = nullptr;
    // Any change of the model's rows or texts drops its hits, before the base class
    // refilters changed rows.
    SearchMatcher matcher_;
    std::vector<QMetaObject::Connection> source_connections_;
};
