#pragma once

#include "core/parallel.h"
#include "core/records.h"

#include <QAbstractTableModel>
#include <QBrush>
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
    // Waits until the reports replaced by the last reload are freed: a caller about to
    // read every report again calls it first, so that no more than two lists are held.
    void finish_freeing();

    // Applies a store's changes in place, as row insertions, removals and data changes:
    // each report of `changed` (in the store's ID order) replaces the row with its ID or
    // is inserted at its place in ID order; the rows with an ID in `deleted` go. The rows
    // then are what a reload with every stored report gives. Returns false and changes
    // nothing when the store's order cannot be told from the IDs as this model compares
    // them: rows not in that order, or a row or change whose ID holds U+FFFD, which is
    // what bytes that are not valid UTF-8 (an encoded lone surrogate among them) read
    // as, and which SQLite orders by those bytes. Only a reload then gives that order.
    bool apply_changes(const QList<BugReport> &changed, const QStringList &deleted);
    // The store's order of IDs (SQLite's binary order of UTF-8 texts): by code point.
    static int compare_ids(const QString &left, const QString &right);

    // A flat table's index without the base class's two virtual calls: sorting asks
    // for two indexes at every comparison.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override {
        return row >= 0 && column >= 0 && row < reports_.size() && column < BugReport::FieldCount &&
                       !parent.isValid()
                   ? createIndex(row, column)
                   : QModelIndex();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The cell text as stored (a null text for no value).
    const QString &cell(int row, int column) const { return reports_[row][column]; }
    const BugReport &report(int row) const { return reports_[row]; }
    const QList<BugReport> &reports() const { return reports_; }
    // The row of the report with exactly this ID, or -1 (the first of rows sharing it);
    // rows in ID order are found by halving, so finding a report costs no walk.
    int row_of_id(const QString &id) const;
    // The row's priority trimmed and case-folded, computed once per reset.
    const QString &normalized_priority(int row) const { return normalized_priorities_[row]; }
    // Each row's place in the column's order as QString::compare with `cs` gives it;
    // equal texts share a rank. Built once per column and reset and kept up to date
    // by apply_changes, so that sorting compares integers instead of texts. Null while
    // changes are being applied: compare the texts then.
    const std::vector<int> *sort_ranks(int column, Qt::CaseSensitivity cs) const;

    // Background and text colour for each priority of kPriorityKeys; rows with any
    // other priority keep the table's own look.
    struct PriorityColors {
        QBrush background;
        QBrush foreground;
    };
    void set_priority_colors(const std::array<PriorityColors, 4> &colors);
    bool has_priority_colors() const { return colors_.has_value(); }

private:
    // A column's rows in its order and their ranks, for one case sensitivity.
    struct SortRanks {
        std::vector<int> order;
        std::vector<int> ranks;
    };

    // Frees reports no longer shown, a large list on a thread of its own.
    void dispose(QList<BugReport> reports);
    static constexpr qsizetype kDisposeAside = 10000;

    // Sets the per-row values derived from reports_; clears the sort ranks.
    void index_reports();
    // The derived values of one row.
    void derive_row(int row);
    // Rows inserted, updated in place, or removed: the model's signals are sent.
    void remove_rows(std::vector<int> rows);
    void insert_rows(int row, const BugReport *first, int count);
    void update_row(int row, const BugReport &report);
    // The position in ID order at which id belongs (the first row not before it).
    int lower_bound_of_id(const QString &id) const;
    // Brings the kept sort ranks up to date after apply_changes.
    void carry_sort_ranks(std::array<SortRanks, 2 * BugReport::FieldCount> old,
                          const std::vector<int> &old_to_new, const std::vector<int> &fresh_rows);
    void rank_from_order(int column, Qt::CaseSensitivity cs, SortRanks &ranks) const;

    QList<BugReport> reports_;
    QList<QString> normalized_priorities_;
    QList<qint8> priority_slots_; // index into kPriorityKeys, or -1
    // Whether the rows are in strictly rising ID order (what the store gives).
    bool in_id_order_ = true;
    // Whether every ID, as last reloaded, is below U+D800 in each unit.
    bool ids_below_surrogates_ = true;
    // Whether no ID, as last reloaded, holds U+FFFD (see apply_changes).
    bool ids_read_exactly_ = true;
    bool applying_changes_ = false;
    std::optional<std::array<PriorityColors, 4>> colors_;
    // Sort ranks per column and case sensitivity; empty until first asked for.
    mutable std::array<SortRanks, 2 * BugReport::FieldCount> sort_ranks_;
    // Frees the reports a reload replaced; its work owns them. Declared last, so that
    // destroying the model waits for that work first.
    parallel::Thread disposal_;
};
