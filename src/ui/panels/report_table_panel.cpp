#include "ui/panels/report_table_panel.h"

#include "ui/support/dialog_support.h"
#include "ui/table/bug_filter_proxy_model.h"
#include "ui/table/report_item_delegate.h"
#include "ui/table/table_layout.h"
#include "ui/widgets/flow_layout.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Tab and Shift+Tab leave the table for the controls before and after it, as they leave
// every other control; with Ctrl they do the same. Walking the cells one by one would
// trap a keyboard user in a table of hundreds of rows. The arrow keys move within it.
class ReportTableView final : public QTableView {
public:
    ReportTableView() { setTabKeyNavigation(false); }

    // Runs action once the key or mouse event handled now is done, or at once outside one.
    void after_input(std::function<void()> action) {
        if (handling_input_ == 0)
            action();
        else
            after_input_ = std::move(action);
    }

    // The header asks this of the columns it fits to their contents, again whenever the
    // table's width changes.
    int sizeHintForColumn(int column) const override {
        return table_layout::fitted_width(this, column, QTableView::sizeHintForColumn(column));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        const HandlingInput handling(*this);
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (tab && (event->modifiers() & Qt::ControlModifier)) {
            focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
            return;
        }
        QTableView::keyPressEvent(event);
    }

    bool viewportEvent(QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            const HandlingInput handling(*this);
            return QTableView::viewportEvent(event);
        }
        default:
            return QTableView::viewportEvent(event);
        }
    }

private:
    // Qt may select again within one event after the selection signal (a key selects the
    // new current row twice), so a selection undone in that signal would be made again.
    class HandlingInput {
    public:
        explicit HandlingInput(ReportTableView &view) : view_(view) { ++view_.handling_input_; }
        ~HandlingInput() {
            if (--view_.handling_input_ == 0 && view_.after_input_)
                std::exchange(view_.after_input_, nullptr)();
        }
        HandlingInput(const HandlingInput &) = delete;
        HandlingInput &operator=(const HandlingInput &) = delete;

    private:
        ReportTableView &view_;
    };

    int handling_input_ = 0;
    std::function<void()> after_input_;
};

} // namespace

ReportTablePanel::ReportTablePanel(QSettings &settings, QWidget *parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("table_panel"));
    setMinimumWidth(500);
    auto *table_layout = new QVBoxLayout(this);
    table_layout->setContentsMargins(0, 0, 0, 0);
    table_layout->setSpacing(4);
    build_bulk_bar();
    build_table();
}

ReportTablePanel::~ReportTablePanel() {
    // The proxy outlives the report model it shows; detach it first.
    proxy_->setSourceModel(nullptr);
}

void ReportTablePanel::build_bulk_bar() {
    // Wraps onto a second line where large text leaves no room for one.
    auto *bulk_select_bar = new FlowLayout();
    bulk_select_bar->setSpacing(4);
    select_resolved_btn_ = new QPushButton(QStringLiteral("Resolved"));
    select_resolved_btn_->setObjectName(QStringLiteral("select_resolved_btn"));
    select_resolved_btn_->setToolTip(QStringLiteral("Select all visible Resolved reports"));
    connect(select_resolved_btn_, &QPushButton::clicked, this,
            [this] { Q_EMIT status_selection_requested(QStringLiteral("Resolved")); });
    select_closed_btn_ = new QPushButton(QStringLiteral("Closed"));
    select_closed_btn_->setObjectName(QStringLiteral("select_closed_btn"));
    select_closed_btn_->setToolTip(QStringLiteral("Select all visible Closed reports"));
    connect(select_closed_btn_, &QPushButton::clicked, this,
            [this] { Q_EMIT status_selection_requested(QStringLiteral("Closed")); });
    // 28 high and 82 wide at the least; larger text makes them grow instead of cutting
    // their text.
    for (QPushButton *button : {select_resolved_btn_, select_closed_btn_}) {
        dialog_support::keep_minimum(button, QSize(82, 28));
        bulk_select_bar->add_widget(button);
    }
    bulk_delete_btn_ = new QPushButton(QStringLiteral("Delete Selected"));
    bulk_delete_btn_->setObjectName(QStringLiteral("bulk_delete_btn"));
    bulk_delete_btn_->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    dialog_support::keep_minimum(bulk_delete_btn_, QSize(0, 28));
    bulk_delete_btn_->setToolTip(QStringLiteral("Delete selected Resolved or Closed reports"));
    bulk_delete_btn_->setEnabled(false);
    connect(bulk_delete_btn_, &QPushButton::clicked, this, [this] { Q_EMIT bulk_delete_requested(); });
    bulk_select_bar->add_widget(bulk_delete_btn_);
    bulk_select_bar->add_stretch();
    static_cast<QVBoxLayout *>(layout())->addLayout(bulk_select_bar);
}

void ReportTablePanel::build_table() {
    table_view_ = new ReportTableView();
    table_view_->setObjectName(QStringLiteral("table_view"));
    table_view_->setMinimumWidth(500);
    // A new header's indicator says "descending" while the rows arrive in ascending ID
    // order; start it on what is shown, so the first layout saved matches the screen.
    table_view_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    table_view_->setSortingEnabled(true);
    table_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_view_->setAlternatingRowColors(true);
    // What tells one row from another stands at the end of an ID (its number) and of a
    // program and version label (the version): those are cut in the middle.
    table_view_->setItemDelegate(new ReportItemDelegate(table_view_, {BugReport::Id, BugReport::Version}));
    QHeaderView *header = table_view_->horizontalHeader();
    header->setSectionsMovable(true);
    connect(header, &QHeaderView::sectionResized, this, &ReportTablePanel::layout_changed);
    connect(header, &QHeaderView::sectionMoved, this, &ReportTablePanel::layout_changed);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &ReportTablePanel::layout_changed);
    table_view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_view_, &QTableView::customContextMenuRequested, this, &ReportTablePanel::show_context_menu);
    connect(table_view_, &QTableView::doubleClicked, this, &ReportTablePanel::row_double_clicked);

    proxy_ = new BugFilterProxyModel(this);
    proxy_->setObjectName(QStringLiteral("proxy_model"));
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_->setFilterKeyColumn(-1);

    static_cast<QVBoxLayout *>(layout())->addWidget(table_view_, 1);
}

void ReportTablePanel::show_reports(QList<BugReport> reports) {
    // A header without a model still saves a state that Qt accepts, so the first
    // fill must start from an empty one to lay the columns out from the settings.
    QHeaderView *header = table_view_->horizontalHeader();
    QByteArray state;
    if (model_)
        state = header->saveState();

    // One model serves the panel's life: a reset with new reports costs the view and
    // the proxy less than a new model.
    if (model_) {
        model_->reload(std::move(reports));
    } else {
        model_ = std::make_unique<ReportTableModel>(std::move(reports));
        proxy_->setSourceModel(model_.get());
        table_view_->setModel(proxy_);
        connect(table_view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            update_bulk_bar();
            Q_EMIT selection_changed();
        });
        // Connected after the view's selection model, which updates the selection on
        // these signals first.
        const auto update = [this] {
            update_bulk_bar();
        };
        connect(proxy_, &QAbstractItemModel::layoutChanged, this, update);
        connect(proxy_, &QAbstractItemModel::rowsRemoved, this, update);
        connect(proxy_, &QAbstractItemModel::rowsInserted, this, update);
        connect(proxy_, &QAbstractItemModel::modelReset, this, update);
    }

    if (state.isEmpty() || !header->restoreState(state))
        apply_column_settings(false);
    else
        configure_column_sizing();

    table_view_->setColumnHidden(0, false);
    for (int column : {1, 2, 11})
        table_view_->setColumnHidden(column, true);
    header->setDefaultAlignment(Qt::AlignCenter);
    update_bulk_bar();
}

void ReportTablePanel::finish_freeing() {
    if (model_)
        model_->finish_freeing();
}

bool ReportTablePanel::apply_changes(const ReportChanges &changes) {
    return model_ && model_->apply_changes(changes.changed, changes.deleted);
}

const BugReport *ReportTablePanel::report_with_id(const QString &id) const {
    const int row = model_ ? model_->row_of_id(id) : -1;
    return row < 0 ? nullptr : &model_->report(row);
}

void ReportTablePanel::clear_selection() {
    if (QItemSelectionModel *selection = table_view_->selectionModel())
        selection->clear();
}

bool ReportTablePanel::select_report(const QString &id) {
    if (!model_)
        return false;
    const int source_row = model_->row_of_id(id);
    if (source_row < 0)
        return false;
    const QModelIndex index = proxy_->mapFromSource(model_->index(source_row, 0));
    if (!index.isValid())
        return false;
    table_view_->selectRow(index.row());
    table_view_->scrollTo(index);
    return true;
}

bool ReportTablePanel::select_report_alone(const QString &id) {
    QItemSelectionModel *selection = table_view_->selectionModel();
    const int source_row = model_ ? model_->row_of_id(id) : -1;
    if (!selection || source_row < 0)
        return false;
    const QModelIndex index = proxy_->mapFromSource(model_->index(source_row, 0));
    if (!index.isValid())
        return false;
    // Through the selection model: the view's own selecting follows the keys held, and
    // with Ctrl would toggle the row instead.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_view_->scrollTo(index);
    return true;
}

int ReportTablePanel::current_row() const {
    const QItemSelectionModel *selection = table_view_->selectionModel();
    return selection && selection->currentIndex().isValid() ? selection->currentIndex().row() : -1;
}

void ReportTablePanel::set_current_row(int row) {
    QItemSelectionModel *selection = table_view_->selectionModel();
    const int rows = proxy_->rowCount();
    if (!selection || row < 0 || rows == 0)
        return;
    selection->setCurrentIndex(proxy_->index(std::min(row, rows - 1), 0), QItemSelectionModel::NoUpdate);
}

void ReportTablePanel::after_input(std::function<void()> action) {
    static_cast<ReportTableView *>(table_view_)->after_input(std::move(action));
}

void ReportTablePanel::focus_table() {
    table_view_->setFocus(Qt::OtherFocusReason);
}

bool ReportTablePanel::table_focused() const {
    return table_view_->window()->focusWidget() == table_view_;
}

QStringList ReportTablePanel::selected_ids() const {
    // The table selects whole rows, so the ranges name the rows. Walking them costs far
    // less than selectedRows(), which tests every row against every range.
    QStringList ids;
    const QItemSelectionModel *selection = table_view_->selectionModel();
    if (!selection)
        return ids;
    QSet<int> seen;
    for (const QItemSelectionRange &range : selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (!seen.contains(row)) {
                seen.insert(row);
                ids.append(proxy_->index(row, 0).data().toString());
            }
        }
    }
    return ids;
}

QString ReportTablePanel::current_id() const {
    const QItemSelectionModel *selection = table_view_->selectionModel();
    if (!selection)
        return QString();
    for (const QItemSelectionRange &range : selection->selection()) {
        if (range.isValid())
            return proxy_->index(range.top(), 0).data().toString();
    }
    return QString();
}

bool ReportTablePanel::select_rows_with_status(const QString &status) {
    QItemSelectionModel *selection_model = table_view_->selectionModel();
    if (!selection_model)
        return false;
    const QString wanted = status.toCaseFolded();
    const int last_column = proxy_->columnCount() - 1;
    // One selection of row runs, selected in one call: a call per row would run the
    // window's selection handler once per row.
    QItemSelection matches;
    int run_start = -1;
    const int rows = proxy_->rowCount();
    for (int row = 0; row <= rows; ++row) {
        const bool match =
            row < rows && proxy_->index(row, 7).data().toString().trimmed().toCaseFolded() == wanted;
        if (match && run_start < 0) {
            run_start = row;
        } else if (!match && run_start >= 0) {
            matches.append(
                QItemSelectionRange(proxy_->index(run_start, 0), proxy_->index(row - 1, last_column)));
            run_start = -1;
        }
    }
    // The runs already span whole rows: the Rows flag would merge them again one by one,
    // and replacing a large selection in the same call compares every old run with every
    // new one. Clearing first and then selecting costs neither.
    selection_model->clearSelection();
    selection_model->select(matches, QItemSelectionModel::Select);
    if (matches.isEmpty())
        return false;
    table_view_->scrollTo(proxy_->index(matches.first().top(), 0));
    return true;
}

void ReportTablePanel::show_context_menu(const QPoint &pos) {
    const QModelIndex index = table_view_->indexAt(pos);
    QStringList ids = selected_ids();
    QString clicked_id;
    QString description;
    if (index.isValid()) {
        clicked_id = proxy_->index(index.row(), 0).data().toString();
        description = proxy_->index(index.row(), 6).data().toString();
    }
    if (!clicked_id.isEmpty() && !ids.contains(clicked_id)) {
        table_view_->clearSelection();
        table_view_->selectRow(index.row());
        ids = QStringList{clicked_id};
    }

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("report_context_menu"));
    QAction *select_resolved = menu.addAction(QStringLiteral("Select All Resolved Reports"));
    QAction *select_closed = menu.addAction(QStringLiteral("Select All Closed Reports"));
    QAction *edit = nullptr;
    QAction *copy_id = nullptr;
    QAction *copy_description = nullptr;
    if (!clicked_id.isEmpty()) {
        menu.addSeparator();
        edit = menu.addAction(QStringLiteral("Edit Report..."));
        menu.addSeparator();
        copy_id = menu.addAction(QStringLiteral("Copy ID"));
        copy_description = menu.addAction(QStringLiteral("Copy Description"));
    }
    QAction *remove = nullptr;
    if (!ids.isEmpty()) {
        menu.addSeparator();
        remove = menu.addAction(
            ids.size() > 1
                ? QStringLiteral("Delete %1 Selected Reports (Resolved/Closed only)").arg(ids.size())
                : QStringLiteral("Delete Bug Report"));
    }

    QAction *chosen = dialog_support::run_menu(menu, table_view_->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == select_resolved)
        Q_EMIT status_selection_requested(QStringLiteral("Resolved"));
    else if (chosen == select_closed)
        Q_EMIT status_selection_requested(QStringLiteral("Closed"));
    else if (chosen == edit)
        Q_EMIT edit_requested(clicked_id);
    else if (chosen == copy_id)
        Q_EMIT copy_requested(clicked_id);
    else if (chosen == copy_description)
        Q_EMIT copy_requested(description);
    else if (chosen == remove && ids.size() > 1)
        Q_EMIT bulk_delete_ids_requested(ids);
    else if (chosen == remove)
        Q_EMIT delete_requested(clicked_id);
}

void ReportTablePanel::set_search_text(const QString &text) {
    proxy_->set_search_text(text);
}

void ReportTablePanel::set_priority_filter(const QString &priority) {
    proxy_->set_priority_filter(priority);
}

void ReportTablePanel::set_priority_colors(const std::array<ReportTableModel::PriorityColors, 4> &colors) {
    if (model_)
        model_->set_priority_colors(colors);
}

void ReportTablePanel::apply_row_look(const RowLook &look) {
    table_view_->verticalHeader()->setDefaultSectionSize(look.row_height);
    table_view_->setWordWrap(look.word_wrap);
    table_view_->setAlternatingRowColors(look.alternating_rows);
    table_view_->setShowGrid(look.show_grid);
}

void ReportTablePanel::fit_columns_to_contents() {
    const QHeaderView *header = table_view_->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->sectionResizeMode(column) == QHeaderView::ResizeToContents &&
            !header->isSectionHidden(column))
            table_view_->resizeColumnToContents(column);
    }
}

void ReportTablePanel::apply_column_settings(bool reset) {
    table_layout::apply_column_settings(table_view_, settings_, reset);
}

void ReportTablePanel::configure_column_sizing() {
    table_layout::configure_column_sizing(table_view_);
}

bool ReportTablePanel::restore_explicit_layout() {
    return table_layout::restore_explicit_layout(table_view_, settings_);
}

void ReportTablePanel::save_explicit_layout() {
    table_layout::save_explicit_layout(table_view_, settings_);
}

QByteArray ReportTablePanel::header_state() const {
    return table_view_->horizontalHeader()->saveState();
}

void ReportTablePanel::update_bulk_bar() {
    const QItemSelectionModel *selection = table_view_->selectionModel();
    bulk_delete_btn_->setEnabled(selection && selection->hasSelection());
}
