#pragma once

#include "core/records.h"
#include "ui/table/report_table_model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class BugFilterProxyModel;
class QModelIndex;
class QPoint;
class QPushButton;
class QSettings;
class QTableView;

// The left side of the window: the bulk selection bar above the report table, and the
// filter proxy between the report model and the table. The panel owns the model and
// the column layout; what the window does with a selection it learns from the signals.
//
// Object names: "table_panel" (the panel), "select_resolved_btn", "select_closed_btn",
// "bulk_delete_btn", "table_view", "proxy_model", "report_context_menu" (while shown).
class ReportTablePanel : public QWidget {
    Q_OBJECT
public:
    // How the rows look; set from the appearance settings.
    struct RowLook {
        int row_height = 30;
        bool word_wrap = false;
        bool alternating_rows = true;
        bool show_grid = true;
    };

    // Reads and writes the column layout in settings.
    explicit ReportTablePanel(QSettings &settings, QWidget *parent = nullptr);
    ~ReportTablePanel() override;

    // Shows these reports in place of the current ones, keeping the column layout; the
    // first call lays the columns out from the settings.
    void show_reports(QList<BugReport> reports);
    // Waits until the reports shown before the last show_reports are freed.
    void finish_freeing();

    // Applies the store's changes to the shown rows in place (see
    // ReportTableModel::apply_changes); false when only show_reports can show them.
    bool apply_changes(const ReportChanges &changes);
    // The report shown with exactly this ID, or null.
    const BugReport *report_with_id(const QString &id) const;
    // Leaves no row selected and no current row, as showing new reports does.
    void clear_selection();

    // Selects and shows the row of the report with exactly this ID. Returns false when
    // no shown row has it (unknown ID, or hidden by the search or priority filter).
    bool select_report(const QString &id);
    // Selects the row of the report with exactly this ID alone and makes it the current
    // row, whatever modifier keys are held. False when no shown row has it.
    bool select_report_alone(const QString &id);
    // The shown row of the table's current index; -1 when there is none.
    int current_row() const;
    // Makes the shown row at row (or the last one when fewer are shown) the current row
    // without selecting it, so the keyboard goes on from there. A negative row changes
    // nothing.
    void set_current_row(int row);
    // Runs action once the table has handled the key or mouse event it handles now, or at
    // once outside one: within one such event Qt may select again after the selection
    // signal, and would undo a selection that action makes in that signal.
    void after_input(std::function<void()> action);
    // Gives the table the keyboard focus.
    void focus_table();
    // Whether the table has the focus in its window (also while the window is inactive).
    bool table_focused() const;
    // IDs of the selected rows, in selection order.
    QStringList selected_ids() const;
    // ID of the first selected row; empty when no row is selected.
    QString current_id() const;

    // Replaces the selection by every shown row whose Status, trimmed and case-folded,
    // is status case-folded, in one selection change, and scrolls to the first. Returns
    // false when no shown row has that status (the selection is then empty).
    bool select_rows_with_status(const QString &status);

    // The report menu for a right click at pos (viewport coordinates): a click on a row
    // outside the selection selects that row alone first. The chosen entry is passed on
    // as one of the requests below.
    void show_context_menu(const QPoint &pos);

    void set_search_text(const QString &text);
    void set_priority_filter(const QString &priority);

    void set_priority_colors(const std::array<ReportTableModel::PriorityColors, 4> &colors);
    void apply_row_look(const RowLook &look);

    // Fits each column that fits its contents to the rows shown now. The table fits them
    // again when its rows are replaced or filtered, but not when rows are added in place.
    void fit_columns_to_contents();

    // Column layout, as table_layout does it for this table.
    void apply_column_settings(bool reset);
    void configure_column_sizing();
    bool restore_explicit_layout();
    void save_explicit_layout();
    QByteArray header_state() const;

Q_SIGNALS:
    // The user or a command changed the selected rows.
    void selection_changed();
    // A column was resized, moved or sorted.
    void layout_changed();
    // The "Resolved" or "Closed" button asks to select the shown rows of that status.
    void status_selection_requested(const QString &status);
    // The "Delete Selected" button was clicked.
    void bulk_delete_requested();
    // A double click on a row; index is of the table's model (the filter proxy).
    void row_double_clicked(const QModelIndex &index);
    // Context menu: edit the report with this ID.
    void edit_requested(const QString &id);
    // Context menu: put this text on the clipboard.
    void copy_requested(const QString &text);
    // Context menu: delete one report; an empty ID means the report the window shows.
    void delete_requested(const QString &id);
    // Context menu: delete these selected reports together.
    void bulk_delete_ids_requested(const QStringList &ids);

private:
    void build_bulk_bar();
    void build_table();
    // The bulk buttons follow the rows selected now. Filters, searches and rebuilds
    // change the selection without selectionChanged, so this also runs on the proxy's
    // row and layout changes.
    void update_bulk_bar();

    QSettings &settings_;
    std::unique_ptr<ReportTableModel> model_;
    BugFilterProxyModel *proxy_ = nullptr;
    QTableView *table_view_ = nullptr;
    QPushButton *select_resolved_btn_ = nullptr;
    QPushButton *select_closed_btn_ = nullptr;
    QPushButton *bulk_delete_btn_ = nullptr;
};
