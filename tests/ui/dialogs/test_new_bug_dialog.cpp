/*
 * Tests NewBugDialog in its create and edit modes against the test store that DialogTestCase
 * supplies through store(). Each test builds a dialog over that store, sets its clock to a fixed
 * moment so stored dates and IDs can be predicted, and finds widgets by object name. It then fills
 * or changes fields and clicks the primary button. Afterwards it checks the dialog's result,
 * created_id() and what the store and its history hold. Message boxes are answered through a
 * queue: message_boxes::queue_answer must come before the click that raises a box, and
 * take_answered collects the boxes afterwards so their icon, title and text can be compared.
 */
#include "ui/dialogs/new_bug_dialog.h"

#include "dialog_test_store.h"
#include "ui/support/dialog_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// The fixed moment every new_form dialog reads as "now". Its 30 seconds let a test add 20 seconds
// and stay inside minute 12:00, or add 60 seconds and land in 12:01, since stored times keep only
// hours and minutes.
const QDateTime kNoon(QDate(2026, 3, 9), QTime(12, 0, 30));

// Builds a record for adding straight to the store, so a test states only the ID, type and
// description. Version, system, solution and ticket_id are left at their defaults, and the date,
// time, priority, location and status get fixed values.
BugReport report(const QString &id, const QString &type, const QString &description) {
    BugReport bug;
    bug.id = id;
    bug.date = QStringLiteral("2026-01-02");
    bug.time = QStringLiteral("08:15");
    bug.type = type;
    bug.priority = QStringLiteral("Normal");
    bug.location = QStringLiteral("Menu");
    bug.description = description;
    bug.status = QStringLiteral("Open");
    return bug;
}

// Finds a descendant widget by object name and aborts the whole test run with qFatal when none
// exists. A renamed widget therefore fails loudly at the lookup instead of crashing later on a
// null pointer.
template <typename T> T *child(QWidget &dialog, const char *name) {
    auto *widget = dialog.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

QComboBox *combo(QWidget &dialog, const char *name) {
    return child<QComboBox>(dialog, name);
}
QTextEdit *text(QWidget &dialog, const char *name) {
    return child<QTextEdit>(dialog, name);
}
// Same lookup as text(). The paste test uses this name for the boxes it pastes into.
QTextEdit *text_box(QWidget &dialog, const char *name) {
    return text(dialog, name);
}
// The dialog's main button is found by its object name, because its label differs between modes
// ("Create Bug" or "Save Changes").
QPushButton *save_button(QWidget &dialog) {
    return child<QPushButton>(dialog, "PrimaryButton");
}

// Sets Where and Description, the two fields every test here needs for a save to pass.
// setPlainText replaces whatever the box held.
void fill_required(NewBugDialog &dialog, const QString &where, const QString &description) {
    text(dialog, "where_input")->setPlainText(where);
    text(dialog, "description_input")->setPlainText(description);
}

} // namespace

// The tests expect store() to hold no bugs when each test function starts, since the first created
// report is expected to get number 000001 and fetch_all() is expected to be empty after a refused
// save.
class TestNewBugDialog : public DialogTestCase {
    Q_OBJECT

    NewBugDialog *new_form(std::unique_ptr<NewBugDialog> &holder) {
        // The caller's holder owns the dialog, so it is destroyed when the test function returns.
        // The clock always answers the fixed noon moment.
        holder = std::make_unique<NewBugDialog>(store());
        holder->set_clock([] { return kNoon; });
        return holder.get();
    }

private Q_SLOTS:

    // Rows pair a typed type with the expected ID. A null type leaves the combo untouched, and the
    // expected UI prefix shows the combo's initial text. The rows show the type trimmed and
    // upper-cased, with runs of characters outside A–Z turned into one hyphen: "Data loss / save"
    // gives DATA-LOSS-SAVE, and the sharp s upper-cases to SS. A leading U with umlaut is dropped
    // ("Über UI" gives BER-UI). Punctuation alone falls back to OTHER.
    void create_derives_the_id_from_the_type_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default type") << QString() << "BUG-UI-000001";
        QTest::newRow("lower case with blanks") << " ui "
                                                << "BUG-UI-000001";
        QTest::newRow("words and slash") << "Data loss / save"
                                         << "BUG-DATA-LOSS-SAVE-000001";
        QTest::newRow("sharp s") << QStringLiteral("Stra\u00dfe") << "BUG-STRASSE-000001";
        QTest::newRow("letter outside A-Z") << QStringLiteral("\u00dcber UI") << "BUG-BER-UI-000001";
        QTest::newRow("punctuation only") << " -/ "
                                          << "BUG-OTHER-000001";
    }
    // Besides the ID, this checks what a new report gets without user input: the date and time
    // from the clock cut to the minute (12:00:30 is stored as 12:00), priority Normal, status
    // Open, empty version and system, and a non-empty ticket ID.
    void create_derives_the_id_from_the_type() {
        QFETCH(QString, type);
        QFETCH(QString, expected);
        std::unique_ptr<NewBugDialog> holder;
        NewBugDialog &dialog = *new_form(holder);
        QVERIFY(!dialog.is_edit_mode());
        QCOMPARE(dialog.windowTitle(), QString("New Bug"));
        QCOMPARE(save_button(dialog)->text(), QString("Create Bug"));
        // A null row value means the type combo keeps the text it opened with.
        if (!type.isNull())
            combo(dialog, "type_input")->setEditText(type);
        fill_required(dialog, "Main menu", "Crashes on start");
        save_button(dialog)->click();

        // Accepted shows the dialog closed itself after a successful save.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.created_id(), expected);
        const auto stored = store().get_bug(expected);
        QVERIFY(stored);
        QCOMPARE(stored->date, QString("2026-03-09"));
        QCOMPARE(stored->time, QString("12:00"));
        QCOMPARE(stored->priority, QString("Normal"));
        QCOMPARE(stored->status, QString("Open"));
        QCOMPARE(stored->version, QString(""));
        QCOMPARE(stored->system, QString(""));
        QCOMPARE(stored->location, QString("Main menu"));
        QVERIFY(!stored->ticket_id.isEmpty());
    }

    // IDs fill gaps. With 000001 and 000003 taken, the first save gets 000002. The second save
    // then finds 000002 taken too and gets 000004.
    void create_takes_the_lowest_free_number() {
        QVERIFY(store().add_bug(report("BUG-UI-000001", "UI", "one")).success);
        QVERIFY(store().add_bug(report("BUG-UI-000003", "UI", "three")).success);
        for (const char *expected : {"BUG-UI-000002", "BUG-UI-000004"}) {
            std::unique_ptr<NewBugDialog> holder;
            NewBugDialog &dialog = *new_form(holder);
            // The description carries the expected ID so the two reports differ. Identical content
            // saved in the same minute is refused, as same_minute_duplicate_is_refused shows.
            fill_required(dialog, "Menu", QStringLiteral("new ") + QLatin1String(expected));
            save_button(dialog)->click();
            QCOMPARE(dialog.created_id(), QString(expected));
        }
    }

    // The version list starts with "Not assigned" and shows each version as "name - version".
    // Alpha was added second but is expected at index 1, so index 2 is "My Game - 1.0.0".
    void create_stores_the_chosen_values() {
        QVERIFY(store().add_version("My Game", "1.0.0").success);
        QVERIFY(store().add_version("Alpha", "2").success);
        std::unique_ptr<NewBugDialog> holder;
        NewBugDialog &dialog = *new_form(holder);
        QComboBox *versions = combo(dialog, "version_input");
        QCOMPARE(versions->count(), 3);
        QCOMPARE(versions->itemText(0), QString("Not assigned"));
        QCOMPARE(versions->itemText(1), QString("Alpha - 2"));
        versions->setCurrentIndex(2);
        // Choosing the System type reveals the system combo, so its text is stored. The type also
        // gives the ID prefix BUG-SYSTEM.
        combo(dialog, "type_input")->setEditText("System");
        combo(dialog, "system_input")->setEditText("Haiku");
        combo(dialog, "priority_input")->setCurrentText("Critical");
        combo(dialog, "status_input")->setCurrentText("In progress");
        fill_required(dialog, "Settings", "Freezes");
        text(dialog, "solution_input")->setPlainText("Restart");
        save_button(dialog)->click();

        const auto stored = store().get_bug(dialog.created_id());
        QVERIFY(stored);
        QCOMPARE(stored->id, QString("BUG-SYSTEM-000001"));
        QCOMPARE(stored->system, QString("Haiku"));
        QCOMPARE(stored->priority, QString("Critical"));
        QCOMPARE(stored->status, QString("In progress"));
        QCOMPARE(stored->version, QString("My Game - 1.0.0"));
        QCOMPARE(stored->solution, QString("Restart"));
    }

    // The rows show the system row appears only when the trimmed type equals "System" regardless
    // of case. Longer words such as "Systems" or "System 2" keep it hidden.
    void system_row_follows_the_type_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("is_system");
        QTest::newRow("System") << "System" << true;
        QTest::newRow("upper case") << "SYSTEM" << true;
        QTest::newRow("blanks around") << "  System " << true;
        QTest::newRow("Systems") << "Systems" << false;
        QTest::newRow("System 2") << "System 2" << false;
    }
    void system_row_follows_the_type() {
        QFETCH(QString, type);
        QFETCH(bool, is_system);
        std::unique_ptr<NewBugDialog> holder;
        NewBugDialog &dialog = *new_form(holder);
        // Both the combo and its label start hidden, because the type the form opens with is not
        // System.
        QVERIFY(combo(dialog, "system_input")->isHidden());
        QVERIFY(child<QLabel>(dialog, "system_label")->isHidden());
        combo(dialog, "type_input")->setEditText(type);
        QCOMPARE(!combo(dialog, "system_input")->isHidden(), is_system);
        QCOMPARE(!child<QLabel>(dialog, "system_label")->isHidden(), is_system);

        // The hidden field is neither required nor stored.
        combo(dialog, "system_input")->setEditText(is_system ? "Linux" : "");
        fill_required(dialog, "Menu", "Broken");
        save_button(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // For a non-System type the combo was emptied, so an empty stored system shows a blank
        // hidden field did not block the save.
        QCOMPARE(store().get_bug(dialog.created_id())->system, QString(is_system ? "Linux" : ""));
    }

    // The missing column is the bullet list the warning must show, in form order with Operating
    // System before Where. The focus column names the first missing field, which should receive
    // the focus. Blank-only text counts as missing: two spaces for the type, a space for the
    // system, a tab or a newline for the others.
    void required_fields_are_refused_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("focus");
        QTest::newRow("all but type") << "  "
                                      << ""
                                      << "Menu"
                                      << "Broken" << QStringLiteral("\u2022 Type") << "type_input";
        QTest::newRow("blank where and description")
            << "UI"
            << ""
            << " \t"
            << "\n"
            << QStringLiteral("\u2022 Where\n\u2022 Description") << "where_input";
        QTest::newRow("system without anything")
            << "System"
            << " "
            << ""
            << "" << QStringLiteral("\u2022 Operating System\n\u2022 Where\n\u2022 Description")
            << "system_input";
    }
    // For each row the save must stop at a warning: nothing is stored, no ID is given, and the
    // dialog is not closed.
    void required_fields_are_refused() {
        QFETCH(QString, type);
        QFETCH(QString, system);
        QFETCH(QString, where);
        QFETCH(QString, description);
        QFETCH(QString, missing);
        QFETCH(QString, focus);
        std::unique_ptr<NewBugDialog> holder;
        NewBugDialog &dialog = *new_form(holder);
        combo(dialog, "type_input")->setEditText(type);
        combo(dialog, "system_input")->setEditText(system);
        fill_required(dialog, where, description);
        // The queued Ok closes the warning box the click raises, so the test does not block on it.
        message_boxes::queue_answer(QMessageBox::Ok);
        save_button(dialog)->click();

        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QString("Required Information Missing"));
        QCOMPARE(boxes[0].text, "Complete these required fields before saving:\n\n" + missing);
        QCOMPARE(dialog.focusWidget()->objectName(), focus);
        // Rejected here means the dialog was never closed, since it was never run or accepted.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.created_id(), QString(""));
        QVERIFY(store().fetch_all().isEmpty());
    }

    // First saves a report at 12:00:30, then the same content from a second dialog at 12:00:50.
    // Both fall in minute 12:00, so the second save is refused. The second dialog's clock reads
    // the local now by reference, so the test can move the time without building a new dialog.
    void same_minute_duplicate_is_refused() {
        std::unique_ptr<NewBugDialog> first_holder;
        NewBugDialog &first = *new_form(first_holder);
        fill_required(first, "Menu", "Broken");
        save_button(first)->click();
        QCOMPARE(first.created_id(), QString("BUG-UI-000001"));

        QDateTime now = kNoon.addSecs(20);
        // Built directly instead of through new_form, because its clock must differ from the first
        // dialog's.
        NewBugDialog second(store());
        second.set_clock([&now] { return now; });
        fill_required(second, "Menu", "Broken");
        message_boxes::queue_answer(QMessageBox::Ok);
        save_button(second)->click();
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QString("Cannot Create Bug"));
        QCOMPARE(boxes[0].text,
                 QString("This report matches existing bug 'BUG-UI-000001' and was not added again."));
        QCOMPARE(second.result(), int(QDialog::Rejected));
        QCOMPARE(second.created_id(), QString(""));
        QCOMPARE(store().fetch_all().size(), 1);

        // The form keeps its input; a minute later the same content is a new report.
        now = kNoon.addSecs(60);
        save_button(second)->click();
        QCOMPARE(second.result(), int(QDialog::Accepted));
        QCOMPARE(second.created_id(), QString("BUG-UI-000002"));
        QCOMPARE(store().get_bug("BUG-UI-000002")->time, QString("12:01"));
    }

    // run_dialog shows the dialog modally, and the queued callback clicks Cancel in the button box
    // named "buttons". Nothing may be stored and no ID given.
    void cancel_stores_nothing() {
        std::unique_ptr<NewBugDialog> holder;
        NewBugDialog &dialog = *new_form(holder);
        fill_required(dialog, "Menu", "Broken");
        dialog_support::queue_dialog_answer([](QDialog &shown) {
            shown.findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Cancel)->click();
        });
        QCOMPARE(dialog_support::run_dialog(dialog), int(QDialog::Rejected));
        QCOMPARE(dialog.created_id(), QString(""));
        QVERIFY(store().fetch_all().isEmpty());
    }

    // --- Edit mode ------------------------------------------------------------------------

    void untouched_save_writes_nothing() {
        // The stored text mixes CR LF, a lone CR and a U+2028 line separator. The location holds a
        // no-break space, the priority is lower case, and the version is one the store's version
        // list does not contain. Opening and saving without touching anything must write none of
        // these back in another form.
        BugReport stored = report("BUG-DATA-000001", "Data", "Line one\r\nLine two\rthree\u2028four");
        stored.location = QStringLiteral("Main\u00a0menu");
        stored.solution = QStringLiteral("Try\r\nagain");
        stored.priority = QStringLiteral("high");
        stored.status = QStringLiteral("Blocked");
        stored.system = QStringLiteral("Linux");
        stored.version = QStringLiteral("Gone - 0.1");
        QVERIFY(store().add_bug(stored).success);
        // Rows written by older versions may keep blanks the store now trims away.
        store().conn->exec("UPDATE bugs SET location = location || ' ' WHERE id = 'BUG-DATA-000001'");
        // Read after the raw update, so the snapshot includes the trailing blank the store would
        // otherwise trim.
        const BugReport before = *store().get_bug(stored.id);
        const int history = store().get_history(stored.id).size();

        // Passing a record opens edit mode, and created_id() reports the record's ID at once,
        // before any save.
        NewBugDialog dialog(store(), nullptr, before);
        QVERIFY(dialog.is_edit_mode());
        QCOMPARE(dialog.created_id(), stored.id);
        QCOMPARE(dialog.windowTitle(), QString("Edit Bug Report"));
        QCOMPARE(save_button(dialog)->text(), QString("Save Changes"));
        QCOMPARE(combo(dialog, "type_input")->currentText(), QString("Data"));
        // The combos show "High" for the stored "high" and also show a version outside the list.
        // The unchanged comparison below then proves that showing them differently does not count
        // as an edit.
        QCOMPARE(combo(dialog, "priority_input")->currentText(), QString("High"));
        QCOMPARE(combo(dialog, "status_input")->currentText(), QString("Blocked"));
        QCOMPARE(combo(dialog, "version_input")->currentText(), QString("Gone - 0.1"));
        save_button(dialog)->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // No box may appear, and the record and the history count must equal the snapshot exactly.
        QVERIFY(message_boxes::take_answered().isEmpty());
        QCOMPARE(*store().get_bug(stored.id), before);
        QCOMPARE(store().get_history(stored.id).size(), history);
    }

    // Editing one field must write only that field. The lower-case priority, the CR LF in the
    // description and the no-break space in the location stay as stored. The history gains exactly
    // one entry, and its only edited_report field is "solution".
    void untouched_fields_survive_an_edit_of_another() {
        BugReport stored = report("BUG-UI-000001", "UI", "Line one\r\nLine two");
        stored.location = QStringLiteral("Main\u00a0menu");
        stored.priority = QStringLiteral("high");
        stored.status = QStringLiteral("Blocked");
        stored.system = QStringLiteral("Linux");
        QVERIFY(store().add_bug(stored).success);
        const BugReport before = *store().get_bug(stored.id);
        const int history = store().get_history(stored.id).size();

        NewBugDialog dialog(store(), nullptr, before);
        // The text is typed with key events into the focused box, as a user would, instead of set
        // through setPlainText.
        text(dialog, "solution_input")->setFocus();
        QTest::keyClicks(text(dialog, "solution_input"), "Fixed");
        save_button(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const BugReport after = *store().get_bug(stored.id);
        QCOMPARE(after.solution, QString("Fixed"));
        QCOMPARE(after.priority, QString("high"));
        QCOMPARE(after.status, QString("Blocked"));
        QCOMPARE(after.description, before.description);
        QCOMPARE(after.location, before.location);
        QCOMPARE(after.system, QString("Linux"));
        const auto entries = store().get_history(stored.id);
        QCOMPARE(entries.size(), history + 1);
        QStringList edited;
        // Gathers the field names of every edit entry in the whole history, so any extra field
        // written by the save would show up in the list.
        for (const HistoryEntry &entry : entries) {
            if (entry.action == HistoryAction::edited_report)
                edited << entry.field;
        }
        QCOMPARE(edited, QStringList{"solution"});
    }

    // Index 1 is the stored version, because index 0 is "Not assigned". Choosing index 0 must
    // store an empty version. Changing the type to System reveals the system combo, whose text is
    // then stored.
    void edited_fields_are_written() {
        QVERIFY(store().add_version("My Game", "1.0.0").success);
        BugReport stored = report("BUG-UI-000001", "UI", "Broken");
        stored.version = QStringLiteral("My Game - 1.0.0");
        stored.priority = QStringLiteral("high");
        QVERIFY(store().add_bug(stored).success);

        NewBugDialog dialog(store(), nullptr, *store().get_bug(stored.id));
        QCOMPARE(combo(dialog, "version_input")->currentIndex(), 1);
        combo(dialog, "priority_input")->setCurrentText("Low");
        combo(dialog, "version_input")->setCurrentIndex(0);
        combo(dialog, "type_input")->setEditText("System");
        combo(dialog, "system_input")->setEditText("macOS");
        save_button(dialog)->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.created_id(), stored.id);
        const BugReport after = *store().get_bug(stored.id);
        QCOMPARE(after.id, stored.id);
        QCOMPARE(after.priority, QString("Low"));
        QCOMPARE(after.version, QString(""));
        QCOMPARE(after.type, QString("System"));
        QCOMPARE(after.system, QString("macOS"));
    }

    // What is typed or pasted into Where, Description and Solution is stored as typed, its
    // no-break spaces too, in a new report and in an edited one; a blank the user made a
    // no-break space is a change. Text without one is stored as before.
    void text_is_stored_as_typed_data() {
        QTest::addColumn<QString>("stored"); // the edited report's text; null: a new report
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("pasted");
        // held has no-break spaces where plain has ordinary ones, so the two differ only in the
        // kind of space.
        const QString held = QStringLiteral("Options\u00a0> Sound, 10\u00a0dB");
        const QString plain = QStringLiteral("Options > Sound, 10 dB");
        const QString old_text = QStringLiteral("Old text");
        QTest::newRow("new report, typed") << QString() << held << false;
        QTest::newRow("new report, pasted") << QString() << held + QStringLiteral("\nthen\u00a0quit") << true;
        QTest::newRow("edited report, typed") << old_text << held << false;
        QTest::newRow("edited report, pasted") << old_text << held << true;
        // The stored text differs from the entry only in its spaces, so the save must detect the
        // change and write the no-break spaces.
        QTest::newRow("edited report, blanks made no-break spaces") << plain << held << false;
        QTest::newRow("new report, plain text") << QString() << plain << false;
        QTest::newRow("edited report, plain text pasted")
            << old_text << plain + QStringLiteral("\nthen quit") << true;
    }

    void text_is_stored_as_typed() {
        QFETCH(QString, stored);
        QFETCH(QString, entered);
        QFETCH(bool, pasted);
        std::unique_ptr<NewBugDialog> holder;
        // A null stored value makes a new form. Otherwise all three text fields of the record
        // start as stored, and the entry replaces them.
        if (stored.isNull()) {
            new_form(holder);
        } else {
            BugReport record = report("BUG-UI-000001", "UI", stored);
            record.location = stored;
            record.solution = stored;
            QVERIFY(store().add_bug(record).success);
            holder = std::make_unique<NewBugDialog>(store(), nullptr, *store().get_bug(record.id));
        }
        NewBugDialog &dialog = *holder;
        // replace_text enters the same text into all three boxes, either as typing or as a paste,
        // as the row says.
        for (const char *field : {"where_input", "description_input", "solution_input"})
            test_support::replace_text(*text(dialog, field), entered,
                                       pasted ? test_support::Entry::pasted : test_support::Entry::typed);
        save_button(dialog)->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // created_id() works in both modes, because in edit mode it is the record's ID.
        const BugReport after = *store().get_bug(dialog.created_id());
        QCOMPARE(after.location, entered);
        QCOMPARE(after.description, entered);
        QCOMPARE(after.solution, entered);
    }

    // A paste from a clipboard that offers HTML alone, as some programs copy, inserts the
    // HTML's plain text into every field of the form that takes text, the typed type and
    // system included (by key and by the field's context menu); where the clipboard offers
    // plain text too, that text is pasted as given. The clipboard is left as given.
    void paste_of_html_alone_inserts_its_text_data() {
        // Each QTextEdit field is pasted into directly. The type and system combos are pasted into
        // by Ctrl+V and by the context menu, because their text sits in a QLineEdit inside the
        // combo.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("how");  // "paste", "key" or "menu"
        QTest::addColumn<QString>("text"); // offered beside the HTML; null: none
        QTest::addColumn<QString>("expected");
        // The HTML's plain text, as a browser gives it: its no-break space a space, and no
        // stand-in for its image. An empty plain text beside the HTML offers nothing to take.
        const QString from_html = QStringLiteral("Crash on start");
        // The no-break space here checks that offered plain text is taken unchanged, not run
        // through the HTML conversion.
        const QString own = QStringLiteral("Crash\u00a0on start, as given");
        for (const char *field : {"where_input", "description_input", "solution_input"}) {
            QTest::addRow("%s, HTML alone", field) << field << "paste" << QString() << from_html;
            QTest::addRow("%s, HTML and empty text", field)
                << field << "paste" << QStringLiteral("") << from_html;
            QTest::addRow("%s, HTML and text", field) << field << "paste" << own << own;
        }
        for (const char *field : {"type_input", "system_input"}) {
            for (const char *how : {"key", "menu"}) {
                QTest::addRow("%s by %s, HTML alone", field, how) << field << how << QString() << from_html;
                QTest::addRow("%s by %s, HTML and empty text", field, how)
                    << field << how << QStringLiteral("") << from_html;
                QTest::addRow("%s by %s, HTML and text", field, how) << field << how << own << own;
            }
        }
    }

    void paste_of_html_alone_inserts_its_text() {
        QFETCH(QString, field);
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        std::unique_ptr<NewBugDialog> holder;
        // The type is set to System so the system combo is shown and can take the focus. The
        // required fields are filled so the final save succeeds.
        NewBugDialog &dialog = *new_form(holder);
        fill_required(dialog, QStringLiteral("Menu"), QStringLiteral("Crash"));
        combo(dialog, "type_input")->setEditText(QStringLiteral("System"));
        // The window must be shown and exposed before focus, key events and the context menu
        // behave as they do for a user.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // QClipboard takes ownership of the mime data. The pointer is kept only to check later
        // that the clipboard still holds this same object.
        auto *offer = new QMimeData;
        // The HTML holds a no-break space, bold text and an image, so its plain text should read
        // "Crash on start", with an ordinary space and nothing for the image.
        offer->setHtml(QStringLiteral("<p>Crash&nbsp;on <b>start</b><img src=\"shot.png\"></p>"));
        if (!text.isNull())
            offer->setText(text);
        QGuiApplication::clipboard()->setMimeData(offer);
        // The byte array stays alive while its constData() is passed to the lookups below.
        const QByteArray name = field.toLatin1();
        QString pasted;
        if (how == QLatin1String("paste")) {
            QTextEdit *edit = text_box(dialog, name.constData());
            edit->setFocus();
            // Selecting all makes the paste replace the field's text, so the result is the pasted
            // text alone.
            edit->selectAll();
            edit->paste();
            pasted = dialog_support::typed_text(*edit);
        } else {
            QLineEdit *edit = combo(dialog, name.constData())->lineEdit();
            edit->setFocus();
            edit->selectAll();
            if (how == QLatin1String("key")) {
                // Ctrl+V is sent straight to the line edit, which handles the paste shortcut
                // itself.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
                QApplication::sendEvent(edit, &press);
            } else {
                // The event opens the line edit's standard context menu, which then exists as its
                // child QMenu.
                QContextMenuEvent event(QContextMenuEvent::Mouse, edit->rect().center(),
                                        edit->mapToGlobal(edit->rect().center()));
                QApplication::sendEvent(edit, &event);
                QMenu *menu = edit->findChild<QMenu *>();
                QVERIFY(menu);
                QAction *paste = nullptr;
                for (QAction *action : menu->actions()) {
                    // Matched by prefix, because the action text can carry more after the
                    // translated "&Paste".
                    if (action->text().startsWith(QLineEdit::tr("&Paste")))
                        paste = action;
                }
                QVERIFY(paste);
                QVERIFY(paste->isEnabled());
                paste->trigger();
                // Closed so the open menu does not stay over the dialog for the rest of the test.
                menu->close();
            }
            pasted = edit->text();
        }
        QCOMPARE(pasted, expected);
        // The same object, with only the formats the test offered, shows the paste neither
        // replaced the clipboard nor added a plain-text format to it.
        QCOMPARE(QGuiApplication::clipboard()->mimeData(), offer);
        const QStringList offered =
            text.isNull() ? QStringList{QStringLiteral("text/html")}
                          : QStringList{QStringLiteral("text/html"), QStringLiteral("text/plain")};
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), offered);

        // Saving shows that the pasted text reaches the stored record as well as the widget.
        save_button(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const BugReport after = *store().get_bug(dialog.created_id());
        // Maps each tested object name to the record field that box is stored in.
        const QHash<QString, QString> stored{{QStringLiteral("where_input"), after.location},
                                             {QStringLiteral("description_input"), after.description},
                                             {QStringLiteral("solution_input"), after.solution},
                                             {QStringLiteral("type_input"), after.type},
                                             {QStringLiteral("system_input"), after.system}};
        QCOMPARE(stored.value(field), expected);
    }

    // Editing bug 000002 so its description equals bug 000001's makes the update match an existing
    // bug. The save must show the box, leave the dialog open and not write the new description.
    void refused_update_keeps_the_form_open() {
        QVERIFY(store().add_bug(report("BUG-UI-000001", "UI", "First")).success);
        QVERIFY(store().add_bug(report("BUG-UI-000002", "UI", "Second")).success);
        NewBugDialog dialog(store(), nullptr, *store().get_bug("BUG-UI-000002"));
        text(dialog, "description_input")->setPlainText("First");
        message_boxes::queue_answer(QMessageBox::Ok);
        save_button(dialog)->click();

        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QString("Cannot Update Report"));
        QCOMPARE(boxes[0].text, QString("These details match existing bug 'BUG-UI-000001'."));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(store().get_bug("BUG-UI-000002")->description, QString("Second"));
    }

    // Rows open the form in create mode and in edit mode.
    void form_opens_with_the_focus_in_type_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("new") << false;
        QTest::newRow("edit") << true;
    }

    void form_opens_with_the_focus_in_type() {
        QFETCH(bool, editing);
        std::optional<BugReport> record;
        if (editing) {
            QVERIFY(store().add_bug(report("BUG-UI-000001", "UI", "Menu flickers")).success);
            record = store().get_bug(QStringLiteral("BUG-UI-000001"));
        }
        NewBugDialog dialog(store(), nullptr, record);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QComboBox *type = combo(dialog, "type_input");
        // On failure the message names the widget that does hold the focus.
        QVERIFY2(type->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));

        // What is typed right away lands in Type.
        type->lineEdit()->clear();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Audio"));
        QCOMPARE(type->currentText(), QString("Audio"));
    }

    // A closed drop-down never takes the wheel, with the focus or without it.
    void wheel_scrolls_the_form_past_its_drop_downs_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("name");
        // Each drop-down is tried in both modes.
        for (const char *name : {"type_input", "priority_input", "status_input", "version_input"}) {
            QTest::addRow("new, %s", name) << false << name;
            QTest::addRow("edit, %s", name) << true << name;
        }
    }

    void wheel_scrolls_the_form_past_its_drop_downs() {
        QFETCH(bool, editing);
        QFETCH(QString, name);
        // A version is added so the version combo has a second entry, which choose_in_list needs.
        QVERIFY(store().add_version(QStringLiteral("Game"), QStringLiteral("1.0")).success);
        std::optional<BugReport> record;
        if (editing) {
            QVERIFY(store().add_bug(report("BUG-UI-000001", "UI", "Menu flickers")).success);
            record = store().get_bug(QStringLiteral("BUG-UI-000001"));
        }
        NewBugDialog dialog(store(), nullptr, record);
        // Short enough that the form scrolls.
        dialog.setMinimumSize(0, 0);
        dialog.resize(620, 360);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QScrollBar *page = child<QScrollArea>(dialog, "form_scroll")->verticalScrollBar();
        QVERIFY2(page->maximum() > 0, "the form must scroll");
        page->setValue(0);
        QComboBox *box = combo(dialog, qPrintable(name));
        box->clearFocus();
        // The starting index is kept to show the wheel never changes the choice. The later checks
        // against index + 1 hold only when every box starts at index 0.
        const int index = box->currentIndex();

        // Rolled over the box without the focus (over its text, for one that takes typing):
        // the form scrolls, the value stays.
        test_support::roll_wheel(box->isEditable() ? static_cast<QWidget *>(box->lineEdit()) : box, -1);
        QCOMPARE(box->currentIndex(), index);
        QVERIFY(!box->hasFocus());
        QVERIFY(page->value() > 0);

        // Chosen from the opened list, the box keeps the choice while the wheel rolled over
        // it scrolls the form on.
        test_support::choose_in_list(box, 1);
        QVERIFY(box->hasFocus());
        QCOMPARE(box->currentIndex(), index + 1);
        page->setValue(0);
        test_support::roll_wheel(box, -1);
        QCOMPARE(box->currentIndex(), index + 1);
        QVERIFY(page->value() > 0);

        // Reached with Tab, it still takes no wheel; its arrow keys choose.
        box->setFocus(Qt::TabFocusReason);
        test_support::roll_wheel(box, -1);
        QCOMPARE(box->currentIndex(), index + 1);
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(box->currentIndex(), index);
    }

    // A default-built record, whose ID is empty, opens the create form instead of edit mode.
    void empty_record_opens_the_create_form() {
        NewBugDialog dialog(store(), nullptr, BugReport{});
        QVERIFY(!dialog.is_edit_mode());
        QCOMPARE(dialog.created_id(), QString(""));
        QCOMPARE(save_button(dialog)->text(), QString("Create Bug"));
    }
};

QTEST_MAIN(TestNewBugDialog)
#include "test_new_bug_dialog.moc"
