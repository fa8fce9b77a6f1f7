#pragma once

#include <QDialog>
#include <QPoint>

#include <optional>

class DataManager;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The editor of the program and version catalogue. Every change goes to the store at
// once; the dialog has no accepting button and always closes rejected.
class VersionDialog : public QDialog {
    Q_OBJECT

public:
    explicit VersionDialog(DataManager &data_manager, QWidget *parent = nullptr);

    // The entry loaded for editing (update mode), or no value (add mode).
    std::optional<qint64> editing_id() const { return editing_id_; }

    void refresh_table();
    // "Save" / "Update".
    void save_version();
    void load_selected_for_edit();
    void delete_selected();
    void show_context_menu(const QPoint &pos);

private:
    void setup_ui();
    // The first selected row, or -1.
    int selected_row() const;
    void leave_update_mode();

    DataManager &data_manager;
    std::optional<qint64> editing_id_;

    QLineEdit *prog_input = nullptr;
    QLineEdit *ver_input = nullptr;
    QPushButton *save_btn = nullptr;
    QTableView *table_view = nullptr;
    QStandardItemModel *model = nullptr;
    QPushButton *edit_btn = nullptr;
    QPushButton *delete_btn = nullptr;
};
