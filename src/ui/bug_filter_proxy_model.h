#pragma once

#include <QSortFilterProxyModel>

#include <deque>
#include <vector>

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
    // Which rows of the report model one search text matches.
    struct SearchHits {
        QString text;
        Qt::CaseSensitivity case_sensitivity = Qt::CaseInsensitive;
        std::vector<quint8> hits; // per row, 1 for a match
        qsizetype matches = 0;
    };

    // The direct path is taken only while the proxy's settings are the ones it
    // reproduces; any other configuration goes through the base class.
    bool direct_search_applies() const;
    bool direct_sort_applies() const;

    // Whether any cell of the report model's row contains the search text.
    bool row_matches_search(int source_row, Qt::CaseSensitivity cs) const;
    // Puts the hits of the search text first in recent_hits_, reading as few rows as
    // the texts searched before allow: a text that contains an earlier one can only
    // match rows that one matched, and a text an earlier one contains matches all of
    // them again.
    void update_search_hits();
    // Decides the rows of hits whose value is undecided; rows are read in parallel.
    void search_rows(std::vector<quint8> &hits, quint8 undecided, Qt::CaseSensitivity cs) const;
    void drop_search_hits();

    const ReportTableModel *report_model_ = nullptr;
    QString search_text_;
    // search_text_ in lower case when it is plain ASCII, else null.
    QString ascii_search_text_;
    // The hits of the latest search texts, the current one first. Any change of the
    // model's rows or texts drops them, before the base class refilters changed rows.
    std::deque<SearchHits> recent_hits_;
    std::vector<QMetaObject::Connection> source_connections_;
};
