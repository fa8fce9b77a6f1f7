/*
 * Drives the appearance settings dialog through its controls against a settings file seeded in a
 * temporary folder, and checks what the controls show, what Apply and Reset write, and when the
 * restyle callback runs. Each test builds a SettingsFixture from ini text, constructs the dialog
 * on the fixture's settings with a window font and a callback, and clicks buttons it finds by
 * object name. Results are read back through on_disk(), a copy of the file, so a check sees the
 * disk and not the settings object the dialog shares. Message boxes are answered from a queue that
 * cleanup() empties after every test.
 */
#include "settings_fixture.h"
#include "ui/dialogs/appearance_settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The five spin boxes and the four check boxes below are found by object name, so these lists must
// match the names the dialog gives its controls; shown() and kDefaults both rely on them.
const QStringList kSpinNames = {QStringLiteral("font_size"), QStringLiteral("header_size"),
                                QStringLiteral("row_height"), QStringLiteral("cell_padding"),
                                QStringLiteral("long_text_width")};
const QStringList kCheckNames = {QStringLiteral("word_wrap"), QStringLiteral("alternating_rows"),
                                 QStringLiteral("show_grid"), QStringLiteral("remember_columns")};

// What the controls show, by control name; the theme as text.
QVariantMap shown(QDialog &dialog) {
    // Each lookup is dereferenced at once, so every name in the two lists must exist on the dialog
    // for shown() to run at all.
    QVariantMap values;
    for (const QString &name : kSpinNames)
        values.insert(name, dialog.findChild<QSpinBox *>(name)->value());
    for (const QString &name : kCheckNames)
        values.insert(name, dialog.findChild<QCheckBox *>(name)->isChecked());
    // The theme is taken as its visible text, such as "Light", and not as an index, so kDefaults
    // and the expected rows hold text.
    values.insert(QStringLiteral("theme"),
                  dialog.findChild<QComboBox *>(QStringLiteral("theme"))->currentText());
    return values;
}

// The values the tests expect the controls to show when nothing is stored or a stored value is
// unusable, keyed as shown() keys them so that whole maps compare with one QCOMPARE.
const QVariantMap kDefaults{
    {QStringLiteral("font_size"), 10},          {QStringLiteral("header_size"), 10},
    {QStringLiteral("row_height"), 30},         {QStringLiteral("cell_padding"), 3},
    {QStringLiteral("long_text_width"), 280},   {QStringLiteral("word_wrap"), false},
    {QStringLiteral("alternating_rows"), true}, {QStringLiteral("show_grid"), true},
    {QStringLiteral("remember_columns"), true}, {QStringLiteral("theme"), QStringLiteral("Light")},
};

// Takes the base map by value and overwrites the keys named in changes: with(kDefaults,
// {{"font_size", 18}}) gives the ten defaults with font_size set to 18 and the other nine
// untouched.
QVariantMap with(QVariantMap values, const QVariantMap &changes) {
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// findChild returns null when the dialog has no push button of that name, so callers that click
// the result need the name to exist.
QPushButton *named_button(QDialog &dialog, const char *name) {
    return dialog.findChild<QPushButton *>(QLatin1String(name));
}

// Cancel is reached through the button box named "buttons" by its standard role, not by an object
// name.
QPushButton *cancel_button(QDialog &dialog) {
    return dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttons"))->button(QDialogButtonBox::Cancel);
}

} // namespace

class TestAppearanceSettingsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function, so an answer queued but never taken in one test cannot answer
    // a box in the next.
    void cleanup() { message_boxes::clear_queue(); }

    // Each row pairs seeded ini text with the full map the controls should show; an empty array
    // leaves the file uncreated, because the fixture writes only non-empty text.
    void filled_from_the_file_and_applied_as_shown_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("nothing stored") << QByteArray() << kDefaults;
        QTest::newRow("stored") << QByteArray("[appearance]\nfont_size=12\nheader_size=14\ntheme=Dark\n"
                                              "row_height=40\ncell_padding=5\nlong_text_width=300\n"
                                              "word_wrap=true\nalternating_rows=false\nshow_grid=false\n"
                                              "remember_columns=false\n")
                                << QVariantMap{{QStringLiteral("font_size"), 12},
                                               {QStringLiteral("header_size"), 14},
                                               {QStringLiteral("row_height"), 40},
                                               {QStringLiteral("cell_padding"), 5},
                                               {QStringLiteral("long_text_width"), 300},
                                               {QStringLiteral("word_wrap"), true},
                                               {QStringLiteral("alternating_rows"), false},
                                               {QStringLiteral("show_grid"), false},
                                               {QStringLiteral("remember_columns"), false},
                                               {QStringLiteral("theme"), QStringLiteral("Dark")}};
        // Stored numbers outside a control's range come back clamped to its bounds, as the
        // expected map shows: font_size 30 shows 18, cell_padding -5 shows 0, row_height 10 shows
        // 24 and long_text_width 1000 shows 600.
        QTest::newRow("out of range")
            << QByteArray(
                   "[appearance]\nfont_size=30\ncell_padding=-5\nrow_height=10\nlong_text_width=1000\n")
            << with(kDefaults, {{QStringLiteral("font_size"), 18},
                                {QStringLiteral("cell_padding"), 0},
                                {QStringLiteral("row_height"), 24},
                                {QStringLiteral("long_text_width"), 600}});
        // Text that is no whole number reads as the default; the dialog still opens.
        QTest::newRow("broken numbers")
            << QByteArray(
                   "[appearance]\nfont_size=abc\nheader_size=12.5\nrow_height=\nlong_text_width=wide\n")
            << kDefaults;
        // "no" and "0" read as false, "On" and " yes" (leading space included) as true, and a
        // number with a zero fraction such as "12.0" or "40.00" reads as its whole value.
        QTest::newRow("flags and numbers as other programs write them")
            << QByteArray(
                   "[appearance]\nshow_grid=no\nword_wrap=On\nalternating_rows=0\nremember_columns= yes\n"
                   "font_size=12.0\nrow_height=40.00\n")
            << with(kDefaults, {{QStringLiteral("show_grid"), false},
                                {QStringLiteral("word_wrap"), true},
                                {QStringLiteral("alternating_rows"), false},
                                {QStringLiteral("font_size"), 12},
                                {QStringLiteral("row_height"), 40}});
        // The expected row is the defaults, so "dark" in lower case is not matched to the Dark
        // theme and falls back to Light like an unknown name.
        QTest::newRow("theme in lower case") << QByteArray("[appearance]\ntheme=dark\n") << kDefaults;
        QTest::newRow("unknown theme") << QByteArray("[appearance]\ntheme=Solarized\n") << kDefaults;
    }

    void filled_from_the_file_and_applied_as_shown() {
        QFETCH(QByteArray, ini);
        QFETCH(QVariantMap, expected);
        SettingsFixture fixture(ini);
        RestyleProbe probe;
        AppearanceSettingsDialog dialog(fixture.settings(), qApp->font(), probe.callback(fixture));
        dialog.show();
        // The dialog is shown before the compare, so the controls are read as the user would see
        // them.
        QCOMPARE(shown(dialog), expected);

        // Apply with nothing changed writes every key as shown: a stored text the dialog
        // shows otherwise (out of range, no number, another spelling) is written in the
        // form the program reads the same way.
        named_button(dialog, "apply_button")->click();
        // An Accepted result together with a hidden dialog shows that Apply closed the dialog
        // after its write went through.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // Values are compared as strings, so the check covers the text written, for example "true"
        // or "0", and not only what it means.
        const auto disk = fixture.on_disk();
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(disk->value(QStringLiteral("appearance/") + it.key()).toString(), it.value().toString());
        // font_family has no entry in the expected maps, yet Apply must still write a non-empty
        // family for it.
        QVERIFY(!disk->value(QStringLiteral("appearance/font_family")).toString().isEmpty());
    }

    // On an empty file, three controls are changed before Apply, so the write must hold both the
    // changed and the untouched values.
    void apply_writes_every_key_then_restyles() {
        SettingsFixture fixture;
        RestyleProbe probe;
        AppearanceSettingsDialog dialog(fixture.settings(), qApp->font(), probe.callback(fixture));
        dialog.findChild<QSpinBox *>(QStringLiteral("font_size"))->setValue(13);
        dialog.findChild<QComboBox *>(QStringLiteral("theme"))->setCurrentText(QStringLiteral("Dark"));
        dialog.findChild<QCheckBox *>(QStringLiteral("show_grid"))->setChecked(false);
        named_button(dialog, "apply_button")->click();

        // Exactly one call: Apply restyles once, not once per changed control.
        QCOMPARE(probe.calls, 1);
        // The window restyles from a file that already holds the new values.
        QVERIFY(probe.file_at_call.contains("font_size=13"));
        QVERIFY(probe.file_at_call.contains("theme=Dark"));
        QVERIFY(probe.file_at_call.contains("show_grid=false"));
        // From a file with no appearance keys, Apply must leave exactly eleven: the ten shown
        // controls plus font_family; sorting makes the compare independent of the order they were
        // written in.
        const auto disk = fixture.on_disk();
        disk->beginGroup(QStringLiteral("appearance"));
        QStringList keys = disk->childKeys();
        keys.sort();
        QCOMPARE(keys, QStringList({QStringLiteral("alternating_rows"), QStringLiteral("cell_padding"),
                                    QStringLiteral("font_family"), QStringLiteral("font_size"),
                                    QStringLiteral("header_size"), QStringLiteral("long_text_width"),
                                    QStringLiteral("remember_columns"), QStringLiteral("row_height"),
                                    QStringLiteral("show_grid"), QStringLiteral("theme"),
                                    QStringLiteral("word_wrap")}));
    }

    void font_box_follows_the_stored_family() {
        const QStringList families = QFontDatabase::families();
        // Needs one family for the window font and a different one to store; QSKIP ends the test
        // as skipped otherwise.
        if (families.size() < 2)
            QSKIP("needs two installed font families");
        // A throwaway font box lists families as the dialog's box does, so its first and last
        // items serve as two listed names; the unique_ptr deletes it when the test ends.
        auto *probe_box = new QFontComboBox;
        const std::unique_ptr<QFontComboBox> owner(probe_box);
        const QString window_family = probe_box->itemText(0);
        const QString stored_family = probe_box->itemText(probe_box->count() - 1);
        // The window font uses the first listed family, so the unmatched case can tell the
        // window's font from the stored text.
        const QFont window_font(window_family);

        // A listed family is shown and applied.
        SettingsFixture listed(QByteArray("[appearance]\nfont_family=") + stored_family.toUtf8() + '\n');
        // Empty braces pass no restyle callback; this test only reads the file.
        AppearanceSettingsDialog shows_stored(listed.settings(), window_font, {});
        auto *box = shows_stored.findChild<QFontComboBox *>(QStringLiteral("font_family"));
        QCOMPARE(box->currentText(), stored_family);
        named_button(shows_stored, "apply_button")->click();
        QCOMPARE(listed.on_disk()->value(QStringLiteral("appearance/font_family")).toString(), stored_family);

        // A family that is not installed leaves the window's font shown; Apply keeps the
        // stored family unless the user picks another.
        SettingsFixture missing(QByteArray("[appearance]\nfont_family=No Such Family Anywhere\n"));
        // The stored family is not in the box, so the box shows the window's font, and Apply
        // writes the stored text back instead of that font.
        AppearanceSettingsDialog shows_window(missing.settings(), window_font, {});
        box = shows_window.findChild<QFontComboBox *>(QStringLiteral("font_family"));
        QCOMPARE(box->currentText(), window_family);
        named_button(shows_window, "apply_button")->click();
        QCOMPARE(missing.on_disk()->value(QStringLiteral("appearance/font_family")).toString(),
                 QStringLiteral("No Such Family Anywhere"));
        // A second dialog on the same settings, opened after the first Apply, proves that a family
        // the user picks replaces the unmatched stored one.
        AppearanceSettingsDialog picks(missing.settings(), window_font, {});
        picks.findChild<QFontComboBox *>(QStringLiteral("font_family"))->setCurrentText(stored_family);
        named_button(picks, "apply_button")->click();
        QCOMPARE(missing.on_disk()->value(QStringLiteral("appearance/font_family")).toString(),
                 stored_family);
    }

    void empty_font_family_is_never_written() {
        // A machine without fonts leaves the box listing none; a writing system no
        // installed font supports does the same here.
        SettingsFixture fixture(QByteArray("[appearance]\nfont_family=Kept Family\n"));
        // The font box is narrowed after construction, so the dialog has already read the stored
        // family when the box empties.
        AppearanceSettingsDialog dialog(fixture.settings(), qApp->font(), {});
        auto *box = dialog.findChild<QFontComboBox *>(QStringLiteral("font_family"));
        // With the Ogham writing system the box is expected to list no family; if an installed
        // font lists, the test skips.
        box->setWritingSystem(QFontDatabase::Ogham);
        if (box->count() > 0)
            QSKIP("an installed font supports the writing system");
        // Apply with an empty font box must still accept and leave the stored family text as it
        // was.
        named_button(dialog, "apply_button")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(fixture.on_disk()->value(QStringLiteral("appearance/font_family")).toString(),
                 QStringLiteral("Kept Family"));
    }

    void reset_only_resets_the_controls() {
        const QByteArray ini("[appearance]\nfont_size=16\ntheme=Dark\nrow_height=50\nword_wrap=true\n"
                             "show_grid=false\n");
        SettingsFixture fixture(ini);
        RestyleProbe probe;
        AppearanceSettingsDialog dialog(fixture.settings(), qApp->font(), probe.callback(fixture));
        dialog.show();
        // The seed must differ from the defaults, or the compare after Reset would pass without
        // Reset doing anything.
        QVERIFY(shown(dialog) != kDefaults);
        named_button(dialog, "reset_button")->click();
        QCOMPARE(shown(dialog), kDefaults);
        QVERIFY(dialog.isVisible());
        // The bytes are compared exactly, so any write by Reset, even of unchanged values, fails
        // here.
        QCOMPARE(fixture.file_bytes(), ini);

        cancel_button(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(fixture.file_bytes(), ini);
        // Cancel after Reset leaves both the file and the in-memory settings as seeded: font_size
        // still reads 16.
        QCOMPARE(fixture.settings().value(QStringLiteral("appearance/font_size")).toInt(), 16);
        QCOMPARE(probe.calls, 0);
    }

    // Another running copy saves keys while the dialog is open. Apply writes every key as
    // shown but for those the user left as shown there: the other copy's values stand,
    // also of keys this dialog does not show.
    void another_copys_save_stands() {
        // cell_padding -5 is out of range, so the dialog shows 0; backups/retention belongs to no
        // control here and may only change through the other copy.
        SettingsFixture fixture(
            QByteArray("[appearance]\nfont_size=10\nrow_height=30\ncell_padding=-5\ntheme=Light\n"
                       "[backups]\nretention=20\n"));
        // other_copy() returns null when the folder link cannot be made, and QVERIFY stops the
        // test there.
        const std::unique_ptr<QSettings> other = fixture.other_copy();
        QVERIFY(other);
        AppearanceSettingsDialog dialog(fixture.settings(), qApp->font(), {});
        dialog.show();
        // Values of other lengths: Qt reads the file again only when its size or time
        // changed, and the time may not have moved on a fast machine.
        other->setValue(QStringLiteral("appearance/font_size"), 9);
        other->setValue(QStringLiteral("appearance/row_height"), 44);
        other->setValue(QStringLiteral("appearance/theme"), QStringLiteral("Dark"));
        other->setValue(QStringLiteral("backups/retention"), 100);
        // sync() writes the other copy's four values to the shared file.
        other->sync();
        QCOMPARE(other->status(), QSettings::NoError);
        // The dialog's settings still read Light, so the other copy's values can reach Apply only
        // through the file.
        QCOMPARE(fixture.settings().value(QStringLiteral("appearance/theme")).toString(),
                 QStringLiteral("Light"));

        // Only row_height is changed here; its 40 must win over the other copy's 44.
        dialog.findChild<QSpinBox *>(QStringLiteral("row_height"))->setValue(40);
        named_button(dialog, "apply_button")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const auto disk = fixture.on_disk();
        // Left as shown, saved there.
        QCOMPARE(disk->value(QStringLiteral("appearance/font_size")).toString(), QStringLiteral("9"));
        QCOMPARE(disk->value(QStringLiteral("appearance/theme")).toString(), QStringLiteral("Dark"));
        QCOMPARE(disk->value(QStringLiteral("backups/retention")).toString(), QStringLiteral("100"));
        // Changed here.
        QCOMPARE(disk->value(QStringLiteral("appearance/row_height")).toString(), QStringLiteral("40"));
        // Left as shown, saved nowhere else: written as shown.
        QCOMPARE(disk->value(QStringLiteral("appearance/cell_padding")).toString(), QStringLiteral("0"));
        // header_size was stored by nobody, so it is written as shown: its default of 10.
        QCOMPARE(disk->value(QStringLiteral("appearance/header_size")).toString(), QStringLiteral("10"));
    }

    void unwritable_file_warns_and_stays_open() {
        // The settings file's folder is a plain file, so the write on Apply cannot succeed.
        const auto fixture = SettingsFixture::unwritable();
        RestyleProbe probe;
        AppearanceSettingsDialog dialog(fixture->settings(), qApp->font(), probe.callback(*fixture));
        dialog.show();
        dialog.findChild<QSpinBox *>(QStringLiteral("font_size"))->setValue(15);
        // One queued Ok answers the warning box, so the click returns instead of waiting for a
        // user.
        message_boxes::queue_answer(QMessageBox::Ok);
        named_button(dialog, "apply_button")->click();

        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        // The path appears with native separators, for example backslashes on Windows.
        QVERIFY(boxes[0].text.contains(QDir::toNativeSeparators(fixture->path())));
        QVERIFY(dialog.isVisible());
        // No restyle after a failed write, and font_size is absent from the settings object too,
        // so the running program cannot act on a value that never reached the disk.
        QCOMPARE(probe.calls, 0);
        QVERIFY(!fixture->settings().contains(QStringLiteral("appearance/font_size")));
    }
};

QTEST_MAIN(TestAppearanceSettingsDialog)
#include "test_appearance_settings_dialog.moc"
