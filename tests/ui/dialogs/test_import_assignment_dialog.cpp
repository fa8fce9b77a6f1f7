/*
 * Tests the dialog that assigns a program-and-version pair and a duplicate policy to a CSV import,
 * driving it through child widgets looked up by object name. Each test builds the dialog over the
 * store() catalogue, then checks the version combo, the import button and the guidance label, and
 * reads the result through selected_version() and duplicate_policy(). Nested dialogs and message
 * boxes are answered in advance: an answer is queued before the action that opens the dialog, and
 * message_boxes::take_answered() then reports which boxes actually appeared. answer_manager
 * scripts the program and version manager opened by the manage button.
 */
#include "ui/dialogs/import_assignment_dialog.h"

#include "dialog_test_store.h"
#include "ui/support/slot_guard.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// The field versions maps to "version_combo" and policies maps to "duplicate_combo", which holds
// the duplicate policies.
struct Widgets {
    QComboBox *versions;
    QComboBox *policies;
    QLabel *guidance;
    QPushButton *import;
    QPushButton *cancel;
    QPushButton *manage;
};

// Aborts the whole run through qFatal if any child is absent, so the tests can dereference every
// pointer without checks; renaming an object name in the dialog breaks every test that calls this.
Widgets widgets(ImportAssignmentDialog &dialog) {
    Widgets found{
        dialog.findChild<QComboBox *>("version_combo"),   dialog.findChild<QComboBox *>("duplicate_combo"),
        dialog.findChild<QLabel *>("guidance"),           dialog.findChild<QPushButton *>("import_button"),
        dialog.findChild<QPushButton *>("cancel_button"), dialog.findChild<QPushButton *>("manage_button")};
    if (!found.versions || !found.policies || !found.guidance || !found.import || !found.cancel ||
        !found.manage)
        qFatal("import dialog widget missing");
    return found;
}

// Returns the texts in display order, so comparing lists also checks sorting, e.g. "My Game -
// 1.0.0" before "Zed - 1".
QStringList items(QComboBox *combo) {
    QStringList result;
    for (int i = 0; i < combo->count(); ++i)
        result << combo->itemText(i);
    return result;
}

// Expected guidance texts for the two states; they are compared exactly, so any wording change in
// the dialog must be copied here.
const QString kReady =
    QStringLiteral("Ready to import. You can change this assignment later in the main table.");
const QString kNotReady = QStringLiteral(
    "No program and version combinations are available. Select Manage Versions before importing.");

// Answers the nested program and version manager: adds the pair when given, then
// deletes the row holding delete_program when given, and closes it.
void answer_manager(const QString &program, const QString &version,
                    const QString &delete_program = QString()) {
    // Captures by value because the answer runs only when the manager opens, after this function
    // has returned.
    dialog_support::queue_dialog_answer([=](QDialog &manager) {
        QVERIFY(manager.windowTitle() == QLatin1String("Manage Programs and Versions"));
        if (!program.isEmpty()) {
            manager.findChild<QLineEdit *>("prog_input")->setText(program);
            manager.findChild<QLineEdit *>("ver_input")->setText(version);
            manager.findChild<QPushButton *>("PrimaryButton")->click();
        }
        if (!delete_program.isEmpty()) {
            auto *table = manager.findChild<QTableView *>("table_view");
            const QAbstractItemModel *model = table->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                // Column 1 of the manager's model is compared with the program name to find the
                // row to select.
                if (model->index(row, 1).data().toString() == delete_program)
                    table->selectRow(row);
            }
            // Deleting asks for confirmation, so Yes is queued before the click; these answered
            // boxes are the two counted in manager_changes_show_at_once.
            message_boxes::queue_answer(QMessageBox::Yes);
            manager.findChild<QPushButton *>("delete_btn")->click();
        }
        // After the close, the tests expect the import dialog's list to reflect the additions and
        // deletions.
        manager.close();
    });
}

} // namespace

// Each slot uses the store() catalogue supplied by DialogTestCase.
class TestImportAssignmentDialog : public DialogTestCase {
    Q_OBJECT

private Q_SLOTS:

    void empty_catalogue_cannot_import() {
        ImportAssignmentDialog dialog(store(), "reports.csv");
        QCOMPARE(dialog.windowTitle(), QString("Assign Program and Version"));
        Widgets w = widgets(dialog);
        QCOMPARE(w.versions->count(), 0);
        QVERIFY(!w.import->isEnabled());
        QCOMPARE(w.guidance->text(), kNotReady);

        // The button is disabled, but the check stands on its own.
        message_boxes::queue_answer(QMessageBox::Ok);
        // Calling accept_selection directly bypasses the disabled button; the queued Ok answers
        // the warning, and the result stays Rejected.
        dialog.accept_selection();
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QString("Program and Version Required"));
        QCOMPARE(boxes[0].text,
                 QString("Add and select a program and version before importing the CSV file."));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        // run_dialog shows the dialog and the queued answer clicks cancel, so nothing is selected.
        dialog_support::queue_dialog_answer(
            [](QDialog &shown) { shown.findChild<QPushButton *>("cancel_button")->click(); });
        QCOMPARE(dialog_support::run_dialog(dialog), int(QDialog::Rejected));
        QCOMPARE(dialog.selected_version(), QString(""));
    }

    // Entries added out of order come back sorted; index 0 is preselected, but selected_version()
    // stays empty until import is clicked, while the policy already defaults to new_id.
    void first_entry_is_offered_and_accepted() {
        QVERIFY(store().add_version("Zed", "1").success);
        QVERIFY(store().add_version("My Game", "1.0.0").success);
        ImportAssignmentDialog dialog(store(), "reports.csv");
        Widgets w = widgets(dialog);
        QCOMPARE(items(w.versions), (QStringList{"My Game - 1.0.0", "Zed - 1"}));
        QCOMPARE(w.versions->currentIndex(), 0);
        QVERIFY(w.import->isEnabled());
        QCOMPARE(w.guidance->text(), kReady);
        QCOMPARE(dialog.selected_version(), QString(""));
        QCOMPARE(dialog.duplicate_policy(), QString("new_id"));

        w.versions->setCurrentIndex(1);
        w.import->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selected_version(), QString("Zed - 1"));
        QCOMPARE(dialog.duplicate_policy(), QString("new_id"));
    }

    // Each row gives a combo index, the text shown there and the policy key duplicate_policy()
    // must return.
    void policies_follow_the_second_combo_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("policy");
        QTest::newRow("new id") << 0 << "Create the new report with a new ID"
                                << "new_id";
        QTest::newRow("skip") << 1 << "Skip the incoming report"
                              << "skip";
        QTest::newRow("update") << 2 << "Update the existing report"
                                << "update";
        QTest::newRow("stop") << 3 << "Stop the entire import"
                              << "stop";
    }
    // The catalogue is empty here, so the policy combo works even while no version can be chosen.
    void policies_follow_the_second_combo() {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QString, policy);
        ImportAssignmentDialog dialog(store(), "reports.csv");
        Widgets w = widgets(dialog);
        QCOMPARE(w.policies->count(), 4);
        w.policies->setCurrentIndex(index);
        QCOMPARE(w.policies->currentText(), text);
        QCOMPARE(dialog.duplicate_policy(), policy);
    }

    // One dialog goes through four manager rounds, checking after each that the list, the current
    // choice and the import state update without reopening the dialog.
    void manager_changes_show_at_once() {
        ImportAssignmentDialog dialog(store(), "reports.csv");
        Widgets w = widgets(dialog);

        // Added to an empty catalogue: enabled, first entry chosen.
        answer_manager("My Game", "1.0");
        w.manage->click();
        QCOMPARE(items(w.versions), QStringList{"My Game - 1.0"});
        QVERIFY(w.import->isEnabled());
        QCOMPARE(w.guidance->text(), kReady);

        // A choice still listed stays chosen.
        answer_manager("Alpha", "2");
        w.manage->click();
        QCOMPARE(items(w.versions), (QStringList{"Alpha - 2", "My Game - 1.0"}));
        QCOMPARE(w.versions->currentText(), QString("My Game - 1.0"));

        // A choice no longer listed gives way to the first entry.
        answer_manager("", "", "My Game");
        w.manage->click();
        QCOMPARE(w.versions->currentText(), QString("Alpha - 2"));

        // An emptied catalogue disables the import again.
        answer_manager("", "", "Alpha");
        w.manage->click();
        QCOMPARE(w.versions->count(), 0);
        QVERIFY(!w.import->isEnabled());
        QCOMPARE(w.guidance->text(), kNotReady);
        // Only the two deletions raised a confirmation box, so exactly two answered boxes remain.
        QCOMPARE(message_boxes::take_answered().size(), 2);
    }

    // The chosen "Beta - 1" is renamed to "BETA - 1"; the old choice is matched case-sensitively,
    // so it is lost and the first entry, "Alpha - 1", is chosen.
    void choice_differing_in_case_is_not_kept() {
        QVERIFY(store().add_version("Alpha", "1").success);
        QVERIFY(store().add_version("Beta", "1").success);
        ImportAssignmentDialog dialog(store(), "reports.csv");
        Widgets w = widgets(dialog);
        w.versions->setCurrentIndex(1);
        // Beta was added last, so the last version returned is taken as its id.
        const qint64 beta = store().get_all_versions().last().id;
        QVERIFY(store().update_version(beta, "BETA", "1").success);
        dialog.refresh_versions();
        QCOMPARE(w.versions->currentText(), QString("Alpha - 1"));
    }

    // Escape rejects the import dialog, yet the pair added through the manager stays in the store.
    void cancel_after_the_manager_keeps_its_changes() {
        ImportAssignmentDialog dialog(store(), "reports.csv");
        dialog_support::queue_dialog_answer([](QDialog &shown) {
            // Queued from inside the outer answer, so it is the next answer waiting when the
            // manage click opens the manager.
            answer_manager("My Game", "1.0");
            shown.findChild<QPushButton *>("manage_button")->click();
            QTest::keyClick(&shown, Qt::Key_Escape);
        });
        QCOMPARE(dialog_support::run_dialog(dialog), int(QDialog::Rejected));
        QCOMPARE(dialog.selected_version(), QString(""));
        QCOMPARE(store().get_all_versions().size(), 1);
    }

    void unreadable_catalogue_disables_the_import() {
        QVERIFY(store().add_version("My Game", "1.0").success);
        ImportAssignmentDialog dialog(store(), "reports.csv");
        Widgets w = widgets(dialog);
        QVERIFY(w.import->isEnabled());
        // Dropping the versions table makes every later read of the catalogue fail.
        store().conn->exec("DROP TABLE versions");

        // The manager cannot open; the command ends with the error shown.
        message_boxes::queue_answer(QMessageBox::Ok);
        message_boxes::queue_answer(QMessageBox::Ok);
        w.manage->click();
        // The refresh against the missing table is expected to make run_guarded return false.
        QVERIFY(!slot_guard::run_guarded([&] { dialog.refresh_versions(); }));
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 2);
        // Both errors must be critical boxes whose text names the versions table.
        for (const message_boxes::AnsweredBox &box : boxes) {
            QCOMPARE(box.icon, QMessageBox::Critical);
            QVERIFY2(box.text.contains(QStringLiteral("versions")), qPrintable(box.text));
        }
        QCOMPARE(w.versions->count(), 0);
        QVERIFY(!w.import->isEnabled());
        QCOMPARE(w.guidance->text(), kNotReady);
    }

    // The name holds markup and entities that must appear literally; plain-text format keeps them
    // from being rendered, and the long name must wrap and be selectable.
    void file_name_is_shown_as_given() {
        const QString name = QStringLiteral("<b>reports</b> &lt;2026&gt; with a long name that wraps.csv");
        ImportAssignmentDialog dialog(store(), name);
        auto *label = dialog.findChild<QLabel *>("filename_label");
        QVERIFY(label);
        QCOMPARE(label->text(), name);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->wordWrap());
        QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }
};

QTEST_MAIN(TestImportAssignmentDialog)
#include "test_import_assignment_dialog.moc"
