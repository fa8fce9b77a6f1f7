#include "ui/bug_filter_proxy_model.h"

#include "core/text_rules.h"
#include "ui/report_table_model.h"

BugFilterProxyModel::BugFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void BugFilterProxyModel::set_priority_filter(const QString &priority) {
    priority_filter = text_rules::normalized(priority);
    if (priority_filter.isNull())
        priority_filter = QLatin1String("");
    invalidate();
}

void BugFilterProxyModel::set_search_text(const QString &text) {
    search_text_ = text;
    if (!report_model_) {
        setFilterFixedString(text);
        return;
    }
    // The base class would apply a changed filter range by range, each range a
    // separate removal or insertion for the view: with many thousand reports one
    // keystroke took seconds. The report model is searched here, refiltered at once.
    invalidate();
}

void BugFilterProxyModel::setSourceModel(QAbstractItemModel *source_model) {
    report_model_ = qobject_cast<const ReportTableModel *>(source_model);
    QSortFilterProxyModel::setSourceModel(source_model);
}

bool BugFilterProxyModel::direct_search_applies() const {
    return report_model_ && filterKeyColumn() == -1 && filterRole() == Qt::DisplayRole;
}

bool BugFilterProxyModel::direct_sort_applies() const {
    return report_model_ && sortRole() == Qt::DisplayRole;
}

bool BugFilterProxyModel::filterAcceptsRow(int source_row, const QModelIndex &source_parent) const {
    if (direct_search_applies() && !source_parent.isValid()) {
        // A filter set on the base class directly still applies.
        if (!filterRegularExpression().pattern().isEmpty() &&
            !QSortFilterProxyModel::filterAcceptsRow(source_row, source_parent))
            return false;
        // The fixed-string search of the base class: a plain substring of any cell,
        // hidden columns included.
        if (!search_text_.isEmpty()) {
            const Qt::CaseSensitivity cs = filterCaseSensitivity();
            bool found = false;
            for (int column = 0; column < BugReport::FieldCount && !found; ++column)
                found = report_model_->cell(source_row, column).contains(search_text_, cs);
            if (!found)
                return false;
        }
        return priority_filter.isEmpty() || report_model_->normalized_priority(source_row) == priority_filter;
    }

    if (!QSortFilterProxyModel::filterAcceptsRow(source_row, source_parent))
        return false;
    if (priority_filter.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(source_row, 4, source_parent);
    return text_rules::normalized(sourceModel()->data(index, Qt::DisplayRole).toString()) == priority_filter;
}

bool BugFilterProxyModel::lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const {
    if (!direct_sort_applies())
        return QSortFilterProxyModel::lessThan(source_left, source_right);
    // The base class compares the two display texts the same way.
    const QString &left = report_model_->cell(source_left.row(), source_left.column());
    const QString &right = report_model_->cell(source_right.row(), source_right.column());
    if (isSortLocaleAware())
        return left.localeAwareCompare(right) < 0;
    return left.compare(right, sortCaseSensitivity()) < 0;
}
