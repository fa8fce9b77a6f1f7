#pragma once

#include "core/records.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QHash>
#include <QList>

#include <array>
#include <optional>
#include <vector>

// The report table's model: one row per report, twelve columns in BUG_FIELDS order.
// Cells are plain, centred, not editable texts; the Priority column can carry the
// colours of the four known priorities.
class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPriorityColumn = BugReport::Priority;
    // The four priorities the table colours, in PRIORITY_COLORS order.
    static const std::array<QString, 4> kPriorityKeys;

    explicit ReportTableModel(QList<BugReport> reports, QObject *parent = nullptr);

    // Replaces every report in one model reset.
    void reload(QList<BugReport> reports);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The cell text as stored (a null text for no value).
    const QString &cell(int row, int column) const { return reports_[row][column]; }
    const BugReport &report(int row) const { return reports_[row]; }
    // The row of the report with exactly this ID, or -1; looked up in an index kept
    // with the rows, so finding a report costs no walk over the table.
    int row_of_id(const QString &id) const { return rows_by_id_.value(id, -1); }
    // The row's priority trimmed and case-folded, computed once per reset.
    const QString &normalized_priority(int row) const { return normalized_priorities_[row]; }
    // Each row's place in the column's order as QString::compare with `cs` gives it;
    // equal texts share a rank. Built once per column and reset, so that sorting
    // compares integers instead of texts.
    const std::vector<int> &sort_ranks(int column, Qt::CaseSensitivity cs) const;

    // Background and text colour for each priority of kPriorityKeys; rows with any
    // other priority keep the table's own look.
    struct PriorityColors {
        QBrush background;
        QBrush foreground;
    };
    void set_priority_colors(const std::array<PriorityColors, 4> &colors);
    bool has_priority_colors() const { return colors_.has_value(); }

private:
    // Sets the per-row values derived from reports_; clears the sort ranks.
    void index_reports();

    QList<BugReport> reports_;
    QList<QString> normalized_priorities_;
    QList<qint8> priority_slots_; // index into kPriorityKeys, or -1
    QHash<QString, int> rows_by_id_;
    std::optional<std::array<PriorityColors, 4>> colors_;
    // Sort ranks per column and case sensitivity; empty until first asked for.
    mutable std::array<std::vector<int>, 2 * BugReport::FieldCount> sort_ranks_;
};
