/*
 * Tests VersionDialog against the store that DialogTestCase provides, with message boxes and
 * nested dialogs answered from queued replies. Each test fills the store, builds the dialog and
 * fetches its widgets by object name. It then drives the program and version fields, the
 * Save/Update button, Edit, Delete and the context menu. Outcomes are checked through the store's
 * list, the table's program and version columns (column 0 stays hidden), the form state,
 * editing_id() and the boxes that were answered. A box's answer must be queued before the click
 * that opens it.
 */
#include "support/window_test_support.h"
#include "ui/dialogs/version_dialog.h"

#include "dialog_test_store.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

// Pointers owned by the dialog they were found in, valid only while it lives.
struct Widgets {
    QLineEdit *program;
    QLineEdit *version;
    QPushButton *save;
    QTableView *table;
    QPushButton *edit;
    QPushButton *remove;
};

Widgets widgets(VersionDialog &dialog) {
    Widgets found{
        dialog.findChild<QLineEdit *>("prog_input"),      dialog.findChild<QLineEdit *>("ver_input"),
        dialog.findChild<QPushButton *>("PrimaryButton"), dialog.findChild<QTableView *>("table_view"),
        dialog.findChild<QPushButton *>("edit_btn"),      dialog.findChild<QPushButton *>("delete_btn")};
    // qFatal ends the whole run, so every later use of these pointers can go unchecked.
    if (!found.program || !found.version || !found.save || !found.table || !found.edit || !found.remove)
        qFatal("version dialog widget missing");
    return found;
}

QStringList rows(QTableView *table) {
    QStringList result;
    const QAbstractItemModel *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row)
        result << model->index(row, 1).data().toString() + " | " + model->index(row, 2).data().toString();
    return result;
}

QStringList labels(DataManager &store) {
    QStringList result;
    for (const VersionEntry &entry : store.get_all_versions())
        result << entry.program + " | " + entry.version;
    return result;
}

int row_of(QTableView *table, const QString &program, const QString &version) {
    // Gives -1 when no row shows that pair, as QStringList::indexOf does.
    return int(rows(table).indexOf(program + " | " + version));
}

} // namespace

class TestVersionDialog : public DialogTestCase {
    Q_OBJECT

private Q_SLOTS:

    void add_clears_the_fields_and_lists_in_order() {
        // "Zed" is stored first, so "My Game" listed ahead of it after the save shows the list is
        // ordered by name, not by insertion.
        QVERIFY(store().add_version("Zed", "1").success);
        VersionDialog dialog(store());
        QCOMPARE(dialog.windowTitle(), QString("Manage Programs and Versions"));
        Widgets w = widgets(dialog);
        QCOMPARE(w.save->text(), QString("Save"));
        // The surrounding spaces are dropped on save, as the stored label "My Game" shows.
        w.program->setText("  My Game ");
        w.version->setText("1.0.0");
        w.save->click();

        // take_answered also empties the record, so an empty result means no warning appeared
        // during this save.
        QVERIFY(message_boxes::take_answered().isEmpty());
        QCOMPARE(labels(store()), (QStringList{"My Game | 1.0.0", "Zed | 1"}));
        QCOMPARE(rows(w.table), labels(store()));
        QVERIFY(w.program->text().isEmpty());
        QVERIFY(w.version->text().isEmpty());
        // The ID column is hidden and cells are not editable, so changes go only through the form.
        QVERIFY(w.table->isColumnHidden(0));
        QCOMPARE(w.table->model()->headerData(1, Qt::Horizontal).toString(), QString("Program"));
        QVERIFY(!w.table->model()->flags(w.table->model()->index(0, 1)).testFlag(Qt::ItemIsEditable));
    }

    // Four combinations: adding or updating, submitted by Return in the version field or by a
    // click on the button.
    void focus_returns_to_program_after_a_save_data() {
        QTest::addColumn<bool>("updating");
        QTest::addColumn<bool>("by_enter");
        QTest::newRow("add, Enter in Version") << false << true;
        QTest::newRow("add, Save clicked") << false << false;
        QTest::newRow("update, Enter in Version") << true << true;
        QTest::newRow("update, Update clicked") << true << false;
    }

    void focus_returns_to_program_after_a_save() {
        QFETCH(bool, updating);
        QFETCH(bool, by_enter);
        QVERIFY(store().add_version("Zed", "1").success);
        VersionDialog dialog(store());
        Widgets w = widgets(dialog);
        dialog.show();
        // Focus is checked only once the window is active; the program field holds it on opening.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(w.program->hasFocus());
        if (updating) {
            // Edit loads row 0 and relabels the button "Update". Clearing both fields lets the
            // same typing below serve for an update.
            w.table->selectRow(0);
            w.edit->click();
            w.program->clear();
            w.version->clear();
        }

        QTest::keyClicks(w.program, "My Game");
        QTest::keyClick(w.program, Qt::Key_Tab);
        QVERIFY(w.version->hasFocus());
        QTest::keyClicks(w.version, "1.0.0");
        if (by_enter)
            QTest::keyClick(w.version, Qt::Key_Return);
        else
            QTest::mouseClick(w.save, Qt::LeftButton);

        QVERIFY(message_boxes::take_answered().isEmpty());
        QVERIFY(labels(store()).contains("My Game | 1.0.0"));
        QVERIFY(w.program->text().isEmpty());
        QVERIFY(w.version->text().isEmpty());
        // On failure the message names the widget that holds focus instead.
        QVERIFY2(w.program->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
        // The next entry is typed straight in.
        QTest::keyClicks(QApplication::focusWidget(), "Other");
        QCOMPARE(w.program->text(), QString("Other"));
    }

    void refused_saves_keep_the_input_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // A program of only a space and a tab counts as blank.
        QTest::newRow("blank program") << " \t"
                                       << "1.0"
                                       << "Missing Information"
                                       << "Enter both a program name and a version number.";
        QTest::newRow("blank version") << "My Game"
                                       << "  "
                                       << "Missing Information"
                                       << "Enter both a program name and a version number.";
        // The duplicate check ignores letter case: "MY GAME" clashes with the stored "My Game".
        QTest::newRow("existing pair in other case") << "MY GAME"
                                                     << "1.0"
                                                     << "Cannot Save Version"
                                                     << "This program and version already exist.";
    }
    void refused_saves_keep_the_input() {
        QFETCH(QString, program);
        QFETCH(QString, version);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QVERIFY(store().add_version("My Game", "1.0").success);
        VersionDialog dialog(store());
        Widgets w = widgets(dialog);
        w.program->setText(program);
        w.version->setText(version);
        // One answer for the single warning box this save is expected to raise.
        message_boxes::queue_answer(QMessageBox::Ok);
        w.save->click();

        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, title);
        QCOMPARE(boxes[0].text, text);
        // The input stays exactly as typed, untrimmed, and the store keeps its one entry.
        QCOMPARE(w.program->text(), program);
        QCOMPARE(w.version->text(), version);
        QCOMPARE(labels(store()), QStringList{"My Game | 1.0"});
    }

    void update_changes_the_loaded_entry() {
        QVERIFY(store().add_version("My Game", "1.0").success);
        QVERIFY(store().add_version("Tool", "2").success);
        VersionDialog dialog(store());
        Widgets w = widgets(dialog);
        // Rows are looked up by text rather than by position in the table.
        w.table->selectRow(row_of(w.table, "My Game", "1.0"));
        w.edit->click();
        // editing_id holds the loaded entry's ID only while the form is in update mode.
        QVERIFY(dialog.editing_id().has_value());
        QCOMPARE(w.program->text(), QString("My Game"));
        QCOMPARE(w.version->text(), QString("1.0"));
        QCOMPARE(w.save->text(), QString("Update"));

        // A change of letter case alone is no clash with the entry itself.
        w.program->setText("MY GAME");
        w.version->setText("1.1");
        w.save->click();
        QVERIFY(message_boxes::take_answered().isEmpty());
        QCOMPARE(labels(store()), (QStringList{"MY GAME | 1.1", "Tool | 2"}));
        // After an update the form returns to add mode, the selection is cleared and the ID column
        // is still hidden.
        QVERIFY(!dialog.editing_id());
        QCOMPARE(w.save->text(), QString("Save"));
        QVERIFY(w.program->text().isEmpty());
        QVERIFY(!w.table->selectionModel()->hasSelection());
        QVERIFY(w.table->isColumnHidden(0));
    }

    void nothing_selected_does_nothing() {
        QVERIFY(store().add_version("My Game", "1.0").success);
        VersionDialog dialog(store());
        Widgets w = widgets(dialog);
        // With no row selected both buttons act on nothing and raise no box.
        w.edit->click();
        w.remove->click();
        QVERIFY(!dialog.editing_id());
        QCOMPARE(w.save->text(), QString("Save"));
        QCOMPARE(labels(store()), QStringList{"My Game | 1.0"});
        QVERIFY(message_boxes::take_answered().isEmpty());
    }

    void delete_asks_first() {
        QVERIFY(store().add_version("My Game", "1.0.0").success);
        VersionDialog dialog(store());
        Widgets w = widgets(dialog);
        w.table->selectRow(0);
        // No keeps the entry; the question names only the program, not the version.
        message_boxes::queue_answer(QMessageBox::No);
        w.remove->click();
        auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Question);
        QCOMPARE(boxes[0].title, QString("Delete Program and Version"));
        QCOMPARE(boxes[0].text, QString("Delete 'My Game' from the list?"));
        QCOMPARE(labels(store()), QStringList{"My Game | 1.0.0"});

        // Yes removes the entry from both the store and the table.
        message_boxes::queue_answer(QMessageBox::Yes);
        w.remove->click();
        QCOMPARE(message_boxes::take_answered().size(), 1);
        QVERIFY(labels(store()).isEmpty());
        QCOMPARE(w.table->model()->rowCount(), 0);
    }

    void deleting_the_loaded_entry_leaves_update_mode() {
        QVERIFY(store().add_version("A", "1").success);
        QVERIFY(store().add_version("B", "1").success);
        VersionDialog dialog(store());
        Widgets w = widgets(dialog);
        w.table->selectRow(row_of(w.table, "A", "1"));
        w.edit->click();

        // Another entry goes: the loaded one stays loaded and can still be updated.
        w.table->selectRow(row_of(w.table, "B", "1"));
        message_boxes::queue_answer(QMessageBox::Yes);
        w.remove->click();
        // Deleting some other entry leaves the loaded one, its form text and the Update label as
        // they were.
        QVERIFY(dialog.editing_id().has_value());
        QCOMPARE(w.save->text(), QString("Update"));
        QCOMPARE(w.program->text(), QString("A"));

        // The loaded entry goes: the form starts afresh.
        w.table->selectRow(row_of(w.table, "A", "1"));
        message_boxes::queue_answer(QMessageBox::Yes);
        w.remove->click();
        // One confirmation for each of the two deletions.
        QCOMPARE(message_boxes::take_answered().size(), 2);
        QVERIFY(!dialog.editing_id());
        QCOMPARE(w.save->text(), QString("Save"));
        QVERIFY(w.program->text().isEmpty());
        QVERIFY(w.version->text().isEmpty());
        QVERIFY(labels(store()).isEmpty());
    }

    void failed_update_never_reads_as_success() {
        QVERIFY(store().add_version("A", "1").success);
        VersionDialog dialog(store());
        Widgets w = widgets(dialog);
        w.table->selectRow(0);
        w.edit->click();
        // Removed behind the dialog's back.
        QVERIFY(store().delete_version(*dialog.editing_id()));
        w.version->setText("2");
        message_boxes::queue_answer(QMessageBox::Ok);
        w.save->click();

        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QString("Cannot Save Version"));
        QCOMPARE(boxes[0].text, QString("The selected program version no longer exists."));
        // The refused update leaves the form in update mode with the typed version, and does not
        // bring the entry back into the store.
        QCOMPARE(w.save->text(), QString("Update"));
        QCOMPARE(w.version->text(), QString("2"));
        QVERIFY(labels(store()).isEmpty());
    }

    void context_menu_acts_on_the_selected_row() {
        QVERIFY(store().add_version("My Game", "1.0").success);
        VersionDialog dialog(store());
        dialog.show();
        Widgets w = widgets(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Below the last row: no menu.
        bool menu_opened = false;
        // The timer fires on the next pass of an event loop: inside the menu's own loop if one is
        // run, else at processEvents below. Closing any popup keeps the test from blocking.
        QTimer::singleShot(0, &dialog, [&menu_opened] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                menu_opened = true;
                popup->close();
            }
        });
        // A point near the bottom of the viewport, below the only row, hits no index.
        dialog.show_context_menu(QPoint(5, w.table->viewport()->height() - 2));
        QCoreApplication::processEvents();
        QVERIFY(!menu_opened);

        w.table->selectRow(0);
        QStringList actions;
        QTimer::singleShot(0, &dialog, [&actions] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                actions << action->text();
            // The first action, "Edit", loads the selected row, as the checks after the menu
            // closes confirm.
            menu->actions().first()->trigger();
            menu->close();
        });
        dialog.show_context_menu(w.table->visualRect(w.table->model()->index(0, 1)).center());
        QCOMPARE(actions, (QStringList{"Edit", "Delete"}));
        QVERIFY(dialog.editing_id().has_value());
        QCOMPARE(w.save->text(), QString("Update"));
    }

    // Versions too long for their column, even wrapped, keep their end in view, so
    // versions of one program that differ only there are drawn differently, and each
    // shows whole in its tooltip; versions that fit show none.
    void cut_versions_show_whole_in_the_tooltip_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<bool>("cut");
        // Three versions of one long program name, too wide for their column even wrapped; builds
        // 3, 4 and 10 differ only at their end.
        QTest::newRow("long versions of a long program")
            << "Northwind Cartography Suite Community Edition"
            << QStringList{"2024.1.0-beta.20240117.1530.x86_64.nightly.build.3",
                           "2024.1.0-beta.20240117.1530.x86_64.nightly.build.4",
                           "2024.1.0-beta.20240117.1530.x86_64.nightly.build.10"}
            << true;
        QTest::newRow("short versions") << "My Game" << QStringList{"1.0.0", "1.0.1", "2.0"} << false;
    }

    void cut_versions_show_whole_in_the_tooltip() {
        QFETCH(QString, program);
        QFETCH(QStringList, versions);
        QFETCH(bool, cut);
        for (const QString &version : versions)
            QVERIFY(store().add_version(program, version).success);
        VersionDialog dialog(store());
        // A fixed size gives the same column widths on every run.
        dialog.resize(500, 400);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Widgets w = widgets(dialog);
        const QFontMetrics metrics = w.table->fontMetrics();
        // One grab of the viewport, from which each cell is cut out by its visual rectangle.
        const QImage shown = w.table->viewport()->grab().toImage();
        QList<QImage> cells;
        for (int row = 0; row < versions.size(); ++row) {
            const QModelIndex cell = w.table->model()->index(row, 2);
            const QString version = cell.data().toString();
            // A version counts as cut exactly when its text is wider than the column.
            QCOMPARE(w.table->columnWidth(2) < metrics.horizontalAdvance(version), cut);
            const QImage image = shown.copy(w.table->visualRect(cell));
            // Each cell must look different from every cell above it, which holds only if the
            // differing ends stay visible.
            QVERIFY2(!cells.contains(image), qPrintable(version + " looks like a version before"));
            cells.append(image);
            // The tooltip holds the whole version only when it is cut; otherwise there is none.
            QCOMPARE(test_support::tooltip_at(w.table->viewport(), w.table->visualRect(cell).center()),
                     cut ? version : QString());
        }
    }

    void closing_always_rejects() {
        VersionDialog dialog(store());
        // The callback runs on the shown dialog and presses Escape, and run_dialog returns its
        // result code.
        dialog_support::queue_dialog_answer([](QDialog &shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
        QCOMPARE(dialog_support::run_dialog(dialog), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestVersionDialog)
#include "test_version_dialog.moc"
