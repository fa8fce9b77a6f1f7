/*
 * Runs the catalogue editor for programs and versions. Two input fields and a Save button sit
 * above a table of every entry read from the store, with Edit and Delete buttons and a right-click
 * menu on rows. Save adds a new entry, or updates the entry whose ID Edit stored in editing_id_;
 * while that ID is set the button reads Update. After each successful save or delete the table is
 * rebuilt from the store into a new model. Each button, menu and context-menu slot is connected
 * through guarded.
 */
#include "ui/dialogs/version_dialog.h"

#include "core/store/data_manager.h"
#include "core/text_rules.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/support/slot_guard.h"
#include "ui/widgets/cut_text_delegate.h"
#include "ui/widgets/plain_text_fields.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Matches both the header labels and the cell order of appendRow. The ID column is hidden but
// holds the store ID that Edit and Delete read back.
enum Column { IdColumn, ProgramColumn, VersionColumn };

// Cells are not editable, so values change only through the input fields and Save.
QStandardItem *make_cell(const QString &text) {
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

VersionDialog::VersionDialog(DataManager &data_manager, QWidget *parent)
    : QDialog(parent), data_manager(data_manager) {
    setWindowTitle(QStringLiteral("Manage Programs and Versions"));
    resize(500, 400);
    setup_ui();
    refresh_table();
}

void VersionDialog::setup_ui() {
    auto *layout = new QVBoxLayout(this);

    // The fields stand one above the other: side by side, their whole hints would make the
    // dialog wider than a small screen at large text sizes.
    auto *input_rows = new QGridLayout;
    input_rows->addWidget(dialog_support::make_bold_caption(QStringLiteral("Program"), this), 0, 0);
    prog_input = new PlainLineEdit(this);
    prog_input->setObjectName(QStringLiteral("prog_input"));
    prog_input->setPlaceholderText(QStringLiteral("Program name (for example, My Game)"));
    dialog_support::keep_placeholder(prog_input);
    input_rows->addWidget(prog_input, 0, 1);
    input_rows->addWidget(dialog_support::make_bold_caption(QStringLiteral("Version"), this), 1, 0);
    ver_input = new PlainLineEdit(this);
    ver_input->setObjectName(QStringLiteral("ver_input"));
    ver_input->setPlaceholderText(QStringLiteral("Version number (for example, 1.0.0)"));
    dialog_support::keep_placeholder(ver_input);
    input_rows->addWidget(ver_input, 1, 1);
    save_btn = new QPushButton(QStringLiteral("Save"), this);
    save_btn->setObjectName(QStringLiteral("PrimaryButton"));
    // It reads Update while an entry is loaded for editing; the row never widens for it.
    dialog_support::keep_widest_text(save_btn, {QStringLiteral("Save"), QStringLiteral("Update")});
    // Save shares row 1 with the version field. Column 1 stretches, so the two fields take the
    // spare width.
    input_rows->addWidget(save_btn, 1, 2);
    input_rows->setColumnStretch(1, 1);
    layout->addLayout(input_rows);

    table_view = new QTableView(this);
    table_view->setObjectName(QStringLiteral("table_view"));
    // Whole rows with single selection means selected_row sees at most one row.
    table_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_view->setSelectionMode(QAbstractItemView::SingleSelection);
    table_view->setAlternatingRowColors(true);
    // A version too long for its column keeps its end, where versions of one program
    // differ; a cut cell shows its whole text in its tooltip.
    table_view->setItemDelegate(new CutTextDelegate(table_view, {VersionColumn}));
    table_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_view->horizontalHeader()->setStretchLastSection(true);
    // With CustomContextMenu the view emits customContextMenuRequested instead of showing a
    // default menu; show_context_menu handles it.
    table_view->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(table_view);

    auto *button_row = new QHBoxLayout;
    button_row->addStretch();
    edit_btn = new QPushButton(QStringLiteral("Edit Selected"), this);
    edit_btn->setObjectName(QStringLiteral("edit_btn"));
    delete_btn = new QPushButton(QStringLiteral("Delete Selected"), this);
    delete_btn->setObjectName(QStringLiteral("delete_btn"));
    button_row->addWidget(edit_btn);
    button_row->addWidget(delete_btn);
    layout->addLayout(button_row);

    connect(save_btn, &QPushButton::clicked, this, guarded(this, &VersionDialog::save_version));
    connect(table_view, &QWidget::customContextMenuRequested, this,
            guarded(this, &VersionDialog::show_context_menu));
    connect(edit_btn, &QPushButton::clicked, this, guarded(this, &VersionDialog::load_selected_for_edit));
    connect(delete_btn, &QPushButton::clicked, this, guarded(this, &VersionDialog::delete_selected));
}

void VersionDialog::refresh_table() {
    const QList<VersionEntry> entries = data_manager.get_all_versions();

    // Filled before the view sees it, so the view lays out once, not once per row.
    auto *fresh = new QStandardItemModel(0, 3, this);
    fresh->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Program"), QStringLiteral("Version")});
    for (const VersionEntry &entry : entries)
        fresh->appendRow(
            {make_cell(QString::number(entry.id)), make_cell(entry.program), make_cell(entry.version)});

    // setModel installs a new selection model without deleting the previous one, so it is deleted
    // here to stop one leaking per refresh. On the first call model is null and its delete does
    // nothing. Any selection is lost by the rebuild.
    QItemSelectionModel *old_selection = table_view->selectionModel();
    table_view->setModel(fresh);
    delete old_selection;
    delete model;
    model = fresh;

    // Applied after setModel on each refresh, so they hold for the newly installed model.
    table_view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table_view->setColumnHidden(IdColumn, true);
}

int VersionDialog::selected_row() const {
    const QModelIndexList rows = table_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void VersionDialog::leave_update_mode() {
    editing_id_.reset();
    prog_input->clear();
    ver_input->clear();
    save_btn->setText(QStringLiteral("Save"));
}

void VersionDialog::save_version() {
    // Input made only of whitespace trims to empty and counts as missing.
    const QString program = text_rules::trimmed(prog_input->text());
    const QString version = text_rules::trimmed(ver_input->text());
    if (program.isEmpty() || version.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Missing Information"),
                               QStringLiteral("Enter both a program name and a version number."));
        return;
    }

    // A set editing_id_ chooses update over add. On failure the method returns before
    // leave_update_mode, so the typed text and update mode stay for the user to correct.
    const OperationResult result = editing_id_ ? data_manager.update_version(*editing_id_, program, version)
                                               : data_manager.add_version(program, version);
    if (!result.success) {
        message_boxes::warning(this, QStringLiteral("Cannot Save Version"), result.message);
        return;
    }
    // The form is reset before the table is rebuilt. After a successful update the dialog is back
    // in add mode.
    leave_update_mode();
    refresh_table();
    // The next entry starts with its program.
    prog_input->setFocus();
}

void VersionDialog::load_selected_for_edit() {
    const int row = selected_row();
    if (row < 0)
        return;
    // The store ID is parsed back from the hidden ID cell of the selected model row.
    editing_id_ = model->item(row, IdColumn)->text().toLongLong();
    prog_input->setText(model->item(row, ProgramColumn)->text());
    ver_input->setText(model->item(row, VersionColumn)->text());
    save_btn->setText(QStringLiteral("Update"));
}

void VersionDialog::delete_selected() {
    const int row = selected_row();
    if (row < 0)
        return;
    // The ID and program name are read before the question, while the selection still points at
    // this row.
    const qint64 entry_id = model->item(row, IdColumn)->text().toLongLong();
    const QString program = model->item(row, ProgramColumn)->text();
    // If the user declines, nothing is deleted and the form is left as it was.
    if (!message_boxes::question(this, QStringLiteral("Delete Program and Version"),
                                 QStringLiteral("Delete '%1' from the list?"), {program}))
        return;
    data_manager.delete_version(entry_id);
    // An update aimed at the deleted entry could only fail, so the form starts afresh.
    if (editing_id_ == entry_id)
        leave_update_mode();
    refresh_table();
}

void VersionDialog::show_context_menu(const QPoint &pos) {
    // A right-click outside every row shows no menu.
    if (!table_view->indexAt(pos).isValid())
        return;
    // The menu lives on the stack. exec blocks until it closes, and its actions and their
    // connections are destroyed with it.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("version_menu"));
    QAction *edit = menu.addAction(QStringLiteral("Edit"));
    QAction *remove = menu.addAction(QStringLiteral("Delete"));
    // Both actions work on the current selection, through the same methods as the Edit Selected
    // and Delete Selected buttons.
    connect(edit, &QAction::triggered, this, guarded([this] { load_selected_for_edit(); }));
    connect(remove, &QAction::triggered, this, guarded([this] { delete_selected(); }));
    // The position arrives in viewport coordinates and is mapped to global ones for exec.
    menu.exec(table_view->viewport()->mapToGlobal(pos));
}
