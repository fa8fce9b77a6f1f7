#include "ui/table/report_table_model.h"

#include "core/text_rules.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

const QStringList &header_labels() {
    static const QStringList labels = {
        QStringLiteral("ID"),
        QStringLiteral("Date"),
        QStringLiteral("Time"),
        QStringLiteral("Type"),
        QStringLiteral("Priority"),
        QStringLiteral("Where"),
        QStringLiteral("Description"),
        QStringLiteral("Status"),
        QStringLiteral("Solution"),
        QStringLiteral("Program and Version"),
        QStringLiteral("Operating System"),
        QStringLiteral("Ticket ID"),
    };
    return labels;
}

} // namespace

const std::array<QString, 4> ReportTableModel::kPriorityKeys = {
    QStringLiteral("low"), QStringLiteral("normal"), QStringLiteral("high"), QStringLiteral("critical")};

ReportTableModel::ReportTableModel(QList<BugReport> reports, QObject *parent)
    : QAbstractTableModel(parent), reports_(std::move(reports)) {
    index_reports();
}

int ReportTableModel::compare_ids(const QString &left, const QString &right) {
    const auto *a = reinterpret_cast<const char16_t *>(left.constData());
    const auto *b = reinterpret_cast<const char16_t *>(right.constData());
    const qsizetype size = std::min(left.size(), right.size());
    const auto [at_a, at_b] = std::mismatch(a, a + size, b);
    if (at_a == a + size)
        return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
    char16_t x = *at_a;
    char16_t y = *at_b;
    // UTF-16 puts the surrogates of U+10000 and above before U+E000..U+FFFF; lift
    // them above, so that texts compare by code point as UTF-8 bytes do.
    if (x >= 0xD800 && y >= 0xD800) {
        x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
        y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
    }
    return x < y ? -1 : 1;
}

namespace {

bool below_surrogates(const QString &text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0xD800; });
}

// Bytes that are not valid UTF-8 read as U+FFFD: such an ID's text no longer tells
// where SQLite puts it. A true U+FFFD is taken for one too.
bool may_be_misread(const QString &id) {
    return id.contains(QChar::ReplacementCharacter);
}

} // namespace

void ReportTableModel::index_reports() {
    normalized_priorities_.clear();
    priority_slots_.clear();
    for (SortRanks &ranks : sort_ranks_)
        ranks = SortRanks();
    normalized_priorities_.resize(reports_.size());
    priority_slots_.resize(reports_.size());
    in_id_order_ = true;
    ids_below_surrogates_ = true;
    ids_read_exactly_ = true;
    const BugReport *rows = reports_.constData();
    for (int row = 0; row < int(reports_.size()); ++row) {
        derive_row(row);
        if (row > 0 && in_id_order_)
            in_id_order_ = compare_ids(rows[row - 1].id, rows[row].id) < 0;
        // U+FFFD lies above the surrogates: only such IDs need the second look.
        if (!below_surrogates(rows[row].id)) {
            ids_below_surrogates_ = false;
            if (may_be_misread(rows[row].id))
                ids_read_exactly_ = false;
        }
    }
}

void ReportTableModel::derive_row(int row) {
    const QString &priority = reports_.at(row).priority;
    // The common case, one of the keys in any letter case, needs no new text. For ASCII
    // text, trimming and folding are trimming blanks and lower-casing letters, so this
    // gives what the store's rule gives.
    const bool ascii =
        std::all_of(priority.cbegin(), priority.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        const QStringView trimmed = QStringView(priority).trimmed();
        for (size_t i = 0; i < kPriorityKeys.size(); ++i) {
            if (trimmed.compare(kPriorityKeys[i], Qt::CaseInsensitive) == 0) {
                normalized_priorities_[row] = kPriorityKeys[i];
                priority_slots_[row] = qint8(i);
                return;
            }
        }
    }
    // Any other text by the store's rule: Unicode blanks (a no-break space) trimmed and
    // full case folding, so it may still name a key.
    QString normalized = text_rules::normalized(priority);
    const auto key = std::find(kPriorityKeys.cbegin(), kPriorityKeys.cend(), normalized);
    priority_slots_[row] = key == kPriorityKeys.cend() ? qint8(-1) : qint8(key - kPriorityKeys.cbegin());
    normalized_priorities_[row] = key == kPriorityKeys.cend() ? std::move(normalized) : *key;
}

int ReportTableModel::lower_bound_of_id(const QString &id) const {
    const auto place = std::lower_bound(
        reports_.cbegin(), reports_.cend(), id,
        [](const BugReport &report, const QString &wanted) { return compare_ids(report.id, wanted) < 0; });
    return int(place - reports_.cbegin());
}

int ReportTableModel::row_of_id(const QString &id) const {
    if (in_id_order_) {
        const int row = lower_bound_of_id(id);
        return row < reports_.size() && reports_[row].id == id ? row : -1;
    }
    for (int row = 0; row < int(reports_.size()); ++row) {
        if (reports_[row].id == id)
            return row;
    }
    return -1;
}

void ReportTableModel::rank_from_order(int column, Qt::CaseSensitivity cs, SortRanks &ranks) const {
    const auto less = [&](int left, int right) {
        return cell(left, column).compare(cell(right, column), cs) < 0;
    };
    const std::vector<int> &order = ranks.order;
    ranks.ranks.assign(order.size(), 0);
    for (size_t i = 1; i < order.size(); ++i)
        ranks.ranks[size_t(order[i])] =
            ranks.ranks[size_t(order[i - 1])] + (less(order[i - 1], order[i]) ? 1 : 0);
}

const std::vector<int> *ReportTableModel::sort_ranks(int column, Qt::CaseSensitivity cs) const {
    if (applying_changes_)
        return nullptr;
    SortRanks &ranks = sort_ranks_[size_t(2 * column + (cs == Qt::CaseSensitive ? 1 : 0))];
    const int rows = int(reports_.size());
    if (int(ranks.ranks.size()) == rows)
        return &ranks.ranks;

    const auto less = [&](int left, int right) {
        return cell(left, column).compare(cell(right, column), cs) < 0;
    };
    std::vector<int> &order = ranks.order;
    order.assign(size_t(rows), 0);
    std::iota(order.begin(), order.end(), 0);
    // Rows in strictly rising ID order are ranked by their place when QString::compare
    // agrees with that order: case-sensitive, and no ID with a unit at or above the
    // surrogates (where UTF-16 order and code point order part).
    if (column == BugReport::Id && cs == Qt::CaseSensitive && in_id_order_ && ids_below_surrogates_) {
        ranks.ranks = order;
        return &ranks.ranks;
    }
    // The rows often come in this order already (the ID column); checking costs one pass.
    bool ordered = true;
    for (int row = 1; row < rows && ordered; ++row)
        ordered = !less(row, row - 1);
    if (!ordered)
        std::sort(order.begin(), order.end(), less);
    rank_from_order(column, cs, ranks);
    return &ranks.ranks;
}

void ReportTableModel::remove_rows(std::vector<int> rows) {
    // From the last run of adjacent rows to the first, so each run's rows keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    size_t i = 0;
    while (i < rows.size()) {
        const int last = rows[i];
        int first = last;
        while (++i < rows.size() && rows[i] == first - 1)
            first = rows[i];
        beginRemoveRows(QModelIndex(), first, last);
        const qsizetype count = last - first + 1;
        reports_.remove(first, count);
        normalized_priorities_.remove(first, count);
        priority_slots_.remove(first, count);
        endRemoveRows();
    }
}

void ReportTableModel::insert_rows(int row, const BugReport *first, int count) {
    beginInsertRows(QModelIndex(), row, row + count - 1);
    reports_.insert(row, count, BugReport());
    normalized_priorities_.insert(row, count, QString());
    priority_slots_.insert(row, count, qint8(-1));
    for (int i = 0; i < count; ++i) {
        reports_[row + i] = first[i];
        derive_row(row + i);
        if (!below_surrogates(first[i].id))
            ids_below_surrogates_ = false;
    }
    endInsertRows();
}

void ReportTableModel::update_row(int row, const BugReport &report) {
    // Only the columns whose text changed: a filter proxy sorts the row again only when
    // its sort column is among them.
    int first = -1;
    int last = -1;
    for (int column = 0; column < BugReport::FieldCount; ++column) {
        const QString &before = reports_[row][column];
        if (before != report[column] || before.isNull() != report[column].isNull()) {
            if (first < 0)
                first = column;
            last = column;
        }
    }
    if (first < 0)
        return;
    reports_[row] = report;
    derive_row(row);
    Q_EMIT dataChanged(index(row, first), index(row, last));
}

bool ReportTableModel::apply_changes(const QList<BugReport> &changed, const QStringList &deleted) {
    if (!in_id_order_ || !ids_read_exactly_)
        return false;
    for (qsizetype i = 0; i < changed.size(); ++i) {
        if (may_be_misread(changed[i].id) || (i > 0 && compare_ids(changed[i - 1].id, changed[i].id) >= 0))
            return false;
    }
    const int old_rows = int(reports_.size());
    // While rows move the proxy compares texts; the kept ranks are carried over after.
    std::array<SortRanks, 2 *BugReport::FieldCount> old_ranks = std::move(sort_ranks_);
    sort_ranks_ = {};
    applying_changes_ = true;

    std::vector<bool> removed(size_t(old_rows), false);
    std::vector<int> doomed;
    for (const QString &id : deleted) {
        const int row = row_of_id(id);
        if (row >= 0 && !removed[size_t(row)]) {
            removed[size_t(row)] = true;
            doomed.push_back(row);
        }
    }
    remove_rows(doomed);

    // Changed reports in rising ID order: each new one lands after the ones before, so the
    // rows recorded here keep their numbers to the end.
    std::vector<int> fresh_rows;
    std::vector<int> inserted_rows;
    qsizetype i = 0;
    while (i < changed.size()) {
        const int row = lower_bound_of_id(changed[i].id);
        if (row < reports_.size() && reports_[row].id == changed[i].id) {
            update_row(row, changed[i]);
            fresh_rows.push_back(row);
            ++i;
            continue;
        }
        // New reports with no stored report between them go in as one block.
        qsizetype end = i + 1;
        while (end < changed.size() &&
               (row == reports_.size() || compare_ids(changed[end].id, reports_[row].id) < 0))
            ++end;
        insert_rows(row, changed.constData() + i, int(end - i));
        for (int k = 0; k < int(end - i); ++k) {
            fresh_rows.push_back(row + k);
            inserted_rows.push_back(row + k);
        }
        i = end;
    }
    applying_changes_ = false;

    // Where each earlier row is now: removed rows nowhere, the others shifted past the
    // inserted ones (recorded in rising order).
    std::vector<int> old_to_new(size_t(old_rows), -1);
    int old_row = 0;
    size_t next_inserted = 0;
    for (int row = 0; row < int(reports_.size()); ++row) {
        if (next_inserted < inserted_rows.size() && inserted_rows[next_inserted] == row) {
            ++next_inserted;
            continue;
        }
        while (removed[size_t(old_row)])
            ++old_row;
        old_to_new[size_t(old_row++)] = row;
    }
    carry_sort_ranks(std::move(old_ranks), old_to_new, fresh_rows);
    return true;
}

void ReportTableModel::carry_sort_ranks(std::array<SortRanks, 2 * BugReport::FieldCount> old,
                                        const std::vector<int> &old_to_new,
                                        const std::vector<int> &fresh_rows) {
    const int rows = int(reports_.size());
    std::vector<bool> fresh(size_t(rows), false);
    for (const int row : fresh_rows)
        fresh[size_t(row)] = true;
    for (size_t slot = 0; slot < old.size(); ++slot) {
        SortRanks &ranks = old[slot];
        if (ranks.ranks.size() != old_to_new.size())
            continue; // never built, or already out of date
        const int column = int(slot / 2);
        const Qt::CaseSensitivity cs = slot % 2 ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const auto less = [&](int left, int right) {
            return cell(left, column).compare(cell(right, column), cs) < 0;
        };
        // The unchanged rows keep their order, and two of them side by side are equal when
        // their old ranks are: only the changed and new rows need their texts compared.
        std::vector<std::pair<int, int>> order; // (row, old rank or -1 for a changed row)
        order.reserve(size_t(rows));
        for (const int old_row : ranks.order) {
            const int row = old_to_new[size_t(old_row)];
            if (row >= 0 && !fresh[size_t(row)])
                order.emplace_back(row, ranks.ranks[size_t(old_row)]);
        }
        for (const int row : fresh_rows) {
            const auto place = std::upper_bound(
                order.begin(), order.end(), row,
                [&](int left, const std::pair<int, int> &right) { return less(left, right.first); });
            order.insert(place, {row, -1});
        }
        ranks.order.resize(order.size());
        ranks.ranks.assign(order.size(), 0);
        for (size_t i = 0; i < order.size(); ++i) {
            ranks.order[i] = order[i].first;
            if (i == 0)
                continue;
            const auto &[before, before_rank] = order[i - 1];
            const auto &[row, old_rank] = order[i];
            const bool same =
                before_rank >= 0 && old_rank >= 0 ? before_rank == old_rank : !less(before, row);
            ranks.ranks[size_t(row)] = ranks.ranks[size_t(before)] + (same ? 0 : 1);
        }
        sort_ranks_[slot] = std::move(ranks);
    }
}

int ReportTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(reports_.size());
}

int ReportTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(BugReport::FieldCount);
}

QVariant ReportTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= reports_.size() || index.column() >= BugReport::FieldCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QString &text = cell(index.row(), index.column());
        return text.isNull() ? QString(QLatin1String("")) : text;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        if (index.column() != kPriorityColumn || !colors_)
            return {};
        const qint8 slot = priority_slots_[index.row()];
        if (slot < 0)
            return {};
        const PriorityColors &colors = (*colors_)[size_t(slot)];
        return role == Qt::BackgroundRole ? colors.background : colors.foreground;
    }
    default:
        return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < header_labels().size() ? header_labels()[section] : QVariant();
    return section + 1;
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The flags of a plain table item that is made read-only.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void ReportTableModel::set_priority_colors(const std::array<PriorityColors, 4> &colors) {
    // Every table refresh sets the colours again; unchanged ones need no repaint.
    const auto same_as_now = [&] {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i].background != (*colors_)[i].background ||
                colors[i].foreground != (*colors_)[i].foreground)
                return false;
        }
        return true;
    };
    if (colors_ && same_as_now())
        return;
    colors_ = colors;
    if (!reports_.isEmpty()) {
        Q_EMIT dataChanged(index(0, kPriorityColumn), index(int(reports_.size()) - 1, kPriorityColumn),
                           {Qt::BackgroundRole, Qt::ForegroundRole});
    }
}

void ReportTableModel::reload(QList<BugReport> reports) {
    beginResetModel();
    QList<BugReport> old = std::exchange(reports_, std::move(reports));
    index_reports();
    endResetModel();
    dispose(std::move(old));
}

void ReportTableModel::finish_freeing() {
    disposal_.wait();
}

void ReportTableModel::dispose(QList<BugReport> reports) {
    finish_freeing();
    // Freeing a hundred thousand reports' texts took as long as showing the new ones;
    // nothing else holds them (shared texts count their users atomically), so another
    // thread frees them while the table is drawn.
    if (reports.size() < kDisposeAside)
        return;
    // Freed here at once when no thread can be had.
    disposal_.start([old = std::move(reports)]() mutable { old = QList<BugReport>(); });
}
