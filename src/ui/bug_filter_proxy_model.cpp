#include "ui/bug_filter_proxy_model.h"

#include "core/text_rules.h"
#include "ui/report_table_model.h"

#include <algorithm>

namespace {

char16_t ascii_lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// QString::contains(needle, Qt::CaseInsensitive) for a needle of plain ASCII, given in
// lower case. An all-ASCII text folds to ASCII lower case, so a plain comparison
// finds what the full case folding finds; other texts (where for instance the Kelvin
// sign folds to 'k') take the full rules.
bool contains_ascii_needle(const QString &text, const QString &lower_needle) {
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    char16_t all_units = 0;
    for (qsizetype i = 0; i < size; ++i)
        all_units |= units[i];
    if (all_units >= 0x80)
        return text.contains(lower_needle, Qt::CaseInsensitive);

    const char16_t *needle = reinterpret_cast<const char16_t *>(lower_needle.constData());
    const qsizetype needle_size = lower_needle.size();
    for (qsizetype start = 0; start + needle_size <= size; ++start) {
        qsizetype matched = 0;
        while (matched < needle_size && ascii_lower(units[start + matched]) == needle[matched])
            ++matched;
        if (matched == needle_size)
            return true;
    }
    return false;
}

} // namespace

BugFilterProxyModel::BugFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void BugFilterProxyModel::set_priority_filter(const QString &priority) {
    priority_filter = text_rules::normalized(priority);
    if (priority_filter.isNull())
        priority_filter = QLatin1String("");
    invalidate();
}

void BugFilterProxyModel::set_search_text(const QString &text) {
    search_text_ = text;
    ascii_search_text_ = QString();
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        ascii_search_text_ = text.toLower();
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
            // The common case, a plain ASCII text searched case-insensitively, has a
            // cheaper exact test than full case folding of every character.
            const bool ascii = cs == Qt::CaseInsensitive && !ascii_search_text_.isNull();
            bool found = false;
            for (int column = 0; column < BugReport::FieldCount && !found; ++column) {
                const QString &cell = report_model_->cell(source_row, column);
                found =
                    ascii ? contains_ascii_needle(cell, ascii_search_text_) : cell.contains(search_text_, cs);
            }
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
