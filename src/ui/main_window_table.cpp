// The report table: rebuild from the store, search, priority filter, selection.
#include "ui/main_window.h"

#include "core/data_manager.h"
#include "ui/bug_filter_proxy_model.h"
#include "ui/dashboard_widgets.h"
#include "ui/report_table_model.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

void MainWindow::refresh_table(const QString &select_id) {
    const QString wanted_id = select_id.isEmpty() ? selected_id : select_id;

    // A header without a model still saves a state that Qt accepts, so the first
    // rebuild must start from an empty one to lay the columns out from the settings.
    QByteArray header_state;
    if (table_view->model())
        header_state = table_view->horizontalHeader()->saveState();

    // Read first: a store error then leaves the table, statistics and selection as
    // they were. One model serves the window's life: a reset with new reports costs
    // the view and the proxy less than a new model.
    QList<BugReport> reports = data_manager->fetch_all();
    if (report_model_) {
        report_model_->reload(std::move(reports));
    } else {
        report_model_ = std::make_unique<ReportTableModel>(std::move(reports));
        proxy_model->setSourceModel(report_model_.get());
        table_view->setModel(proxy_model);
    }

    if (!selection_connected_) {
        connect(table_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &MainWindow::on_select);
        selection_connected_ = true;
    }

    QHeaderView *header = table_view->horizontalHeader();
    if (header_state.isEmpty() || !header->restoreState(header_state))
        apply_column_settings();
    else
        configure_table_column_sizing();

    table_view->setColumnHidden(0, false);
    for (int column : {1, 2, 11})
        table_view->setColumnHidden(column, true);
    header->setDefaultAlignment(Qt::AlignCenter);

    apply_priority_colors();
    statistics_bar->refresh(data_manager->get_statistics());

    if (!wanted_id.isEmpty())
        select_bug(wanted_id);
}

void MainWindow::select_bug(const QString &item_id) {
    const int rows = proxy_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = proxy_model->index(row, 0);
        if (proxy_model->data(index).toString() == item_id) {
            table_view->selectRow(row);
            table_view->scrollTo(index);
            return;
        }
    }
}

void MainWindow::filter_table(const QString &text) {
    proxy_model->set_search_text(text);
}

void MainWindow::set_priority_filter(const QString &priority) {
    proxy_model->set_priority_filter(priority);
}

QStringList MainWindow::selected_report_ids() const {
    QStringList ids;
    const QItemSelectionModel *selection = table_view->selectionModel();
    if (!selection)
        return ids;
    const QAbstractItemModel *model = table_view->model();
    for (const QModelIndex &index : selection->selectedRows())
        ids.append(model->data(model->index(index.row(), 0)).toString());
    return ids;
}
