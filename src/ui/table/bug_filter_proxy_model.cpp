#include "ui/table/bug_filter_proxy_model.h"

#include "core/text_rules.h"
#include "ui/table/report_table_model.h"

BugFilterProxyModel::BugFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void BugFilterProxyModel::set_priority_filter(const QString &priority) {
    priority_filter = text_rules::normalized(priority);
    if (priority_filter.isNull())
        priority_filter = QLatin1String("");
    if (report_model_)
        update_search_hits();
    invalidate();
}

void BugFilterProxyModel::set_search_text(const QString &text) {
    matcher_.set_text(text);
    if (!report_model_) {
        setFilterFixedString(text);
        return;
    }
    update_search_hits();
    // The base class would apply a changed filter range by range, each range a
    // separate removal or insertion for the view: with many thousand reports one
    // keystroke took seconds. The report model is searched here, refiltered at once.
    invalidate();
}

void BugFilterProxyModel::setSourceModel(QAbstractItemModel *source_model) {
    for (const QMetaObject::Connection &connection : source_connections_)
        disconnect(connection);
    source_connections_.clear();
    matcher_.drop_hits();
    report_model_ = qobject_cast<const ReportTableModel *>(source_model);
    if (report_model_) {
        // Connected before the base class connects its own handlers, so the hits are
        // gone before it asks filterAcceptsRow about changed or new rows.
        const auto drop = [this] {
            matcher_.drop_hits();
        };
        const QAbstractItemModel *model = report_model_;
        source_connections_ = {
            connect(model, &QAbstractItemModel::dataChanged, this, drop),
            connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, drop),
            connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, drop),
            connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, drop),
            connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, drop),
            connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, drop),
            connect(model, &QAbstractItemModel::columnsAboutToBeMoved, this, drop),
            connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, drop),
            connect(model, &QAbstractItemModel::modelAboutToBeReset, this, drop),
        };
    }
    QSortFilterProxyModel::setSourceModel(source_model);
}

QModelIndex BugFilterProxyModel::parent(const QModelIndex &child) const {
    if (report_model_)
        return QModelIndex();
    return QSortFilterProxyModel::parent(child);
}

void BugFilterProxyModel::update_search_hits() {
    matcher_.update_hits(report_model_->reports(), filterCaseSensitivity());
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
        const Qt::CaseSensitivity cs = filterCaseSensitivity();
        const std::optional<bool> known = matcher_.known_hit(source_row, cs);
        if (!(known ? *known : matcher_.matches(report_model_->report(source_row), cs)))
            return false;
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
    int order = 0;
    const std::vector<int> *ranks =
        isSortLocaleAware() ? nullptr
                            : report_model_->sort_ranks(source_left.column(), sortCaseSensitivity());
    if (ranks) {
        // The order QString::compare gives, ranked by the model once per column:
        // the base class compares two texts at each step of every re-sort.
        const int left = (*ranks)[size_t(source_left.row())];
        const int right = (*ranks)[size_t(source_right.row())];
        order = left < right ? -1 : (left > right ? 1 : 0);
    } else {
        // The base class compares the two display texts the same way.
        const QString &left = report_model_->cell(source_left.row(), source_left.column());
        const QString &right = report_model_->cell(source_right.row(), source_right.column());
        order =
            isSortLocaleAware() ? left.localeAwareCompare(right) : left.compare(right, sortCaseSensitivity());
    }
    if (order != 0)
        return order < 0;
    // Equal texts keep the model's (ID) order in either direction, as a stable sort of
    // the whole table leaves them; so a row put in its place after a change lands
    // exactly where sorting everything again would put it.
    return sortOrder() == Qt::AscendingOrder ? source_left.row() < source_right.row()
                                             : source_left.row() > source_right.row();
}
