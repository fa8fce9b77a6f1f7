/*
 * Serves a list of bug reports to Qt views as a read-only table, one row per report and one column
 * per field. The constructor and reload both store the reports and then run index_reports, which
 * rebuilds the per-row lookups: the ID-to-row hash, each row's normalized priority and its slot in
 * kPriorityKeys. data reads cell texts straight from the reports and colours only Priority cells,
 * from that slot and the colours given to set_priority_colors. sort_ranks builds its per-column
 * orders only when asked and keeps them until index_reports empties them.
 */
#include "ui/report_table_model.h"

#include "core/text_rules.h"

#include <algorithm>
#include <numeric>

namespace {

// Built on the first call and shared after that; horizontal headerData gives an empty variant for
// sections outside this list.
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

// Full folding of plain ASCII is lower-casing; only other text needs the full rules.
QString normalize_priority(const QString &text) {
    for (QChar c : text) {
        // Any character at or above 0x80 sends the whole text to text_rules::normalized; "  High "
        // has none, so it becomes "high" and matches slot 2.
        if (c.unicode() >= 0x80)
            return text_rules::normalized(text);
    }
    return text.trimmed().toLower();
}

} // namespace

const std::array<QString, 4> ReportTableModel::kPriorityKeys = {
    QStringLiteral("low"), QStringLiteral("normal"), QStringLiteral("high"), QStringLiteral("critical")};

ReportTableModel::ReportTableModel(QList<BugReport> reports, QObject *parent)
    : QAbstractTableModel(parent), reports_(std::move(reports)) {
    index_reports();
}

void ReportTableModel::index_reports() {
    normalized_priorities_.clear();
    priority_slots_.clear();
    rows_by_id_.clear();
    // Emptied caches no longer match the row count, so sort_ranks rebuilds each one after a reset.
    for (std::vector<int> &ranks : sort_ranks_)
        ranks = std::vector<int>();
    normalized_priorities_.reserve(reports_.size());
    priority_slots_.reserve(reports_.size());
    rows_by_id_.reserve(reports_.size());
    for (const BugReport &report : reports_) {
        // IDs are unique in the store; should two rows share one, the first is found.
        if (!rows_by_id_.contains(report.id))
            rows_by_id_.insert(report.id, int(priority_slots_.size()));
        QString key = normalize_priority(report.priority);
        // -1 marks a priority outside the four keys; data gives such a row no colours.
        qint8 slot = -1;
        for (size_t i = 0; i < kPriorityKeys.size(); ++i) {
            if (key == kPriorityKeys[i]) {
                slot = qint8(i);
                key = kPriorityKeys[i]; // share one copy of the common keys
                break;
            }
        }
        normalized_priorities_.append(std::move(key));
        priority_slots_.append(slot);
    }
}

const std::vector<int> &ReportTableModel::sort_ranks(int column, Qt::CaseSensitivity cs) const {
    // Two cache entries per column: column 4 uses entry 8 when case-insensitive and entry 9 when
    // case-sensitive. column must be below FieldCount.
    std::vector<int> &ranks = sort_ranks_[size_t(2 * column + (cs == Qt::CaseSensitive ? 1 : 0))];
    const int rows = int(reports_.size());
    // A cache whose size equals the row count is taken as current; with no rows the empty cache is
    // returned at once.
    if (int(ranks.size()) == rows)
        return ranks;

    const auto less = [&](int left, int right) {
        return cell(left, column).compare(cell(right, column), cs) < 0;
    };
    std::vector<int> order(size_t(rows), 0);
    std::iota(order.begin(), order.end(), 0);
    // The rows often come in this order already (the ID column); checking costs one pass.
    bool ordered = true;
    for (int row = 1; row < rows && ordered; ++row)
        ordered = !less(row, row - 1);
    if (!ordered)
        std::sort(order.begin(), order.end(), less);

    // In sorted order each row takes its predecessor's rank, plus one only when strictly greater:
    // rows "b", "a", "b" sort as 1, 0, 2 and get ranks 1, 0, 1.
    ranks.assign(size_t(rows), 0);
    for (size_t i = 1; i < order.size(); ++i)
        ranks[size_t(order[i])] = ranks[size_t(order[i - 1])] + (less(order[i - 1], order[i]) ? 1 : 0);
    return ranks;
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
        // A null text, meaning no value, is handed to views as an empty string.
        return text.isNull() ? QString(QLatin1String("")) : text;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // Other columns, rows with an unknown priority, and a model with no colours set give an
        // empty variant, so the view's own look applies.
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
    // Vertical headers number rows from 1.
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
    // colors_ is tested first because same_as_now dereferences it.
    if (colors_ && same_as_now())
        return;
    colors_ = colors;
    // An empty model has no index to name in dataChanged; otherwise one signal covers the whole
    // Priority column for both colour roles.
    if (!reports_.isEmpty()) {
        Q_EMIT dataChanged(index(0, kPriorityColumn), index(int(reports_.size()) - 1, kPriorityColumn),
                           {Qt::BackgroundRole, Qt::ForegroundRole});
    }
}

void ReportTableModel::reload(QList<BugReport> reports) {
    // The reset begins before reports_ changes so views drop indexes into the old rows, and
    // index_reports runs before it ends so the lookups match the new rows when views ask again.
    beginResetModel();
    reports_ = std::move(reports);
    index_reports();
    endResetModel();
}
