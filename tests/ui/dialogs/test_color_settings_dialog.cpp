/*
 * Tests the colour settings dialog, which holds swatches for the light and dark palettes and their
 * priority colours on two tabs, against settings seeded as text. Expected values come from the
 * theme_colors tables: all_defaults() lists every colour key with its default, and tests overwrite
 * only the entries they change before comparing the whole file. Apply is checked for writing every
 * key as "#rrggbb", for keeping values another running copy saved, for refusing hard-to-read
 * combinations with a single warning, and for running the restyle callback only after a write that
 * succeeded.
 */
#include "settings_fixture.h"
#include "ui/dialogs/color_settings_dialog.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/color_button.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

// findChild returns null when the dialog has no push button of that name.
QPushButton *named_button(QDialog &dialog, const char *name) {
    return dialog.findChild<QPushButton *>(QLatin1String(name));
}

// Every colour key of both themes with its default, as "group/theme/key".
QMap<QString, QString> all_defaults() {
    // Keys are built as "colors/<theme in lower case>/<key>", for example "colors/dark/accent"
    // from "Dark" and "accent", and likewise under priority_colors; QMap keeps them sorted, so two
    // maps compare regardless of insertion order.
    QMap<QString, QString> keys;
    for (const QString &theme : theme_colors::THEME_NAMES) {
        for (const auto &entry : theme_colors::palette_for(theme_colors::THEME_COLORS, theme))
            keys.insert(QStringLiteral("colors/%1/%2").arg(theme.toLower(), entry.key), entry.color);
        for (const auto &entry : theme_colors::palette_for(theme_colors::PRIORITY_COLORS, theme))
            keys.insert(QStringLiteral("priority_colors/%1/%2").arg(theme.toLower(), entry.key), entry.color);
    }
    return keys;
}

// Colour changes for the swatches: "Theme/key" to colour text.
using Changes = QMap<QString, QString>;

// A key such as "Dark/selection" splits into the theme "Dark", passed in the case swatch() is
// given elsewhere, and the colour key "selection"; each key must hold one slash.
void set_swatches(ColorSettingsDialog &dialog, const Changes &changes) {
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('/'));
        dialog.swatch(parts[0], parts[1])->set_color(it.value());
    }
}

// Every light-palette warning line starts this way; rows append the background the text failed
// against.
const QString kLightBackgrounds = QStringLiteral("Light mode: increase contrast between normal text and ");

} // namespace

class TestColorSettingsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function, so an answer left in the queue cannot answer a box in the
    // next test.
    void cleanup() { message_boxes::clear_queue(); }

    void opens_on_the_light_page_with_every_swatch() {
        SettingsFixture fixture;
        ColorSettingsDialog dialog(fixture.settings(), {});
        auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabs"));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Light Mode Colors"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Dark Mode Colors"));
        QCOMPARE(tabs->currentIndex(), 0);
        // Both tabs together hold 32 swatches; each is checked below against its table default
        // with nothing stored.
        QCOMPARE(dialog.findChildren<ColorButton *>().size(), 32);
        for (const QString &theme : theme_colors::THEME_NAMES) {
            for (const auto &entry : theme_colors::palette_for(theme_colors::THEME_COLORS, theme))
                QCOMPARE(dialog.swatch(theme, entry.key)->color(), entry.color);
            for (const auto &entry : theme_colors::palette_for(theme_colors::PRIORITY_COLORS, theme))
                QCOMPARE(dialog.priority_swatch(theme, entry.key)->color(), entry.color);
        }
    }

    void filled_from_stored_colours_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("priority");
        QTest::addColumn<QString>("shown");
        // The ini text writes "dark\\accent" under [colors], which settings read back as the key
        // "colors/dark/accent".
        QTest::newRow("stored") << QByteArray("[colors]\ndark\\accent=#123456\n") << "Dark"
                                << "accent" << false << "#123456";
        // A colour name is shown normalised: "red" becomes "#ff0000".
        QTest::newRow("colour name") << QByteArray("[colors]\nlight\\text=red\n") << "Light"
                                     << "text" << false << "#ff0000";
        // Three hex digits are expanded and lowered: "#ABC" shows as "#aabbcc".
        QTest::newRow("three digits") << QByteArray("[priority_colors]\nlight\\high=#ABC\n") << "Light"
                                      << "high" << true << "#aabbcc";
        // Text that is no colour leaves the swatch blank, with an empty colour and caption.
        QTest::newRow("no colour") << QByteArray("[colors]\ndark\\panel=nonsense\n") << "Dark"
                                   << "panel" << false << "";
        // Only the themed keys count; the older unthemed key is the migration's business.
        QTest::newRow("unthemed key") << QByteArray("[colors]\ntext=#010203\n") << "Light"
                                      << "text" << false << "#1d2733";
    }

    void filled_from_stored_colours() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, theme);
        QFETCH(QString, key);
        QFETCH(bool, priority);
        QFETCH(QString, shown);
        SettingsFixture fixture(ini);
        ColorSettingsDialog dialog(fixture.settings(), {});
        ColorButton *button = priority ? dialog.priority_swatch(theme, key) : dialog.swatch(theme, key);
        QCOMPARE(button->color(), shown);
        // The caption is the colour in upper case, for example "#AABBCC", and empty for a blank
        // swatch.
        QCOMPARE(button->text(), shown.toUpper());
    }

    // Every key is written as its swatch shows it, in the one form "#rrggbb"; the
    // unthemed key of older files is left to the migration.
    void apply_writes_every_key_as_shown_then_restyles() {
        // The seed holds an old unthemed key, a colour in upper-case words and a three-digit
        // colour, so Apply must normalise two of them and leave the unthemed key alone.
        SettingsFixture fixture(QByteArray("[colors]\ntext=#010203\nlight\\accent=RED\n"
                                           "[priority_colors]\ndark\\low=#ABC\n"));
        RestyleProbe probe;
        ColorSettingsDialog dialog(fixture.settings(), probe.callback(fixture));
        dialog.show();
        dialog.swatch(QStringLiteral("Dark"), QStringLiteral("selection"))
            ->set_color(QStringLiteral("#102030"));
        named_button(dialog, "apply_button")->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(probe.calls, 1);
        // The file already holds the changed swatch when the callback runs; in the file text the
        // key appears as "dark\\selection".
        QVERIFY(probe.file_at_call.contains("dark\\selection=#102030"));

        // Expected after Apply: every default, "RED" as #ff0000, "#ABC" as #aabbcc, the swatch
        // changed here, and the unthemed key still as seeded.
        QMap<QString, QString> expected = all_defaults();
        expected[QStringLiteral("colors/light/accent")] = QStringLiteral("#ff0000");
        expected[QStringLiteral("priority_colors/dark/low")] = QStringLiteral("#aabbcc");
        expected[QStringLiteral("colors/dark/selection")] = QStringLiteral("#102030");
        expected[QStringLiteral("colors/text")] = QStringLiteral("#010203");
        const auto disk = fixture.on_disk();
        // All keys on disk are collected, so any extra or missing key fails the compare.
        QMap<QString, QString> stored;
        for (const QString &key : disk->allKeys())
            stored.insert(key, disk->value(key).toString());
        QCOMPARE(stored, expected);
    }

    // Another running copy saves colours while the dialog is open. Apply writes every
    // swatch as shown but for those the user left as shown there: the other copy's
    // values stand, also of keys this dialog does not show.
    void another_copys_save_stands() {
        // The light panel is stored as #ffffff before the dialog opens; the other copy changes it
        // to #fafafa while the dialog is open.
        SettingsFixture fixture(QByteArray("[colors]\nlight\\panel=#ffffff\n[appearance]\nfont_size=10\n"));
        const std::unique_ptr<QSettings> other = fixture.other_copy();
        QVERIFY(other);
        ColorSettingsDialog dialog(fixture.settings(), {});
        dialog.show();
        // Values of other lengths: Qt reads the file again only when its size or time
        // changed, and the time may not have moved on a fast machine.
        other->setValue(QStringLiteral("colors/light/panel"), QStringLiteral("#fafafa"));
        other->setValue(QStringLiteral("colors/dark/accent"), QStringLiteral("#123456"));
        other->setValue(QStringLiteral("colors/dark/selection"), QStringLiteral("#654321"));
        other->setValue(QStringLiteral("appearance/font_size"), 9);
        other->sync();
        QCOMPARE(other->status(), QSettings::NoError);
        // The dialog's settings have not seen the other copy's accent, so it can only survive
        // through the file.
        QVERIFY(!fixture.settings().contains(QStringLiteral("colors/dark/accent")));

        // Only the dark selection is changed here; its #102030 must win over the other copy's
        // #654321.
        set_swatches(dialog, {{QStringLiteral("Dark/selection"), QStringLiteral("#102030")}});
        named_button(dialog, "apply_button")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // Expected: the other copy's light panel and dark accent stand, the selection set here
        // wins, and its appearance/font_size of 9 survives untouched.
        QMap<QString, QString> expected = all_defaults();
        expected[QStringLiteral("colors/light/panel")] = QStringLiteral("#fafafa");
        expected[QStringLiteral("colors/dark/accent")] = QStringLiteral("#123456");
        expected[QStringLiteral("colors/dark/selection")] = QStringLiteral("#102030");
        expected[QStringLiteral("appearance/font_size")] = QStringLiteral("9");
        const auto disk = fixture.on_disk();
        QMap<QString, QString> stored;
        for (const QString &key : disk->allKeys())
            stored.insert(key, disk->value(key).toString());
        QCOMPARE(stored, expected);
    }

    void reset_sets_both_pages_and_writes_nothing() {
        // The seed holds a changed light text, a blank dark panel and a changed dark priority
        // colour, so Reset must restore all three kinds.
        const QByteArray ini("[colors]\nlight\\text=#333333\ndark\\panel=nonsense\n"
                             "[priority_colors]\ndark\\critical=#ff00ff\n");
        SettingsFixture fixture(ini);
        RestyleProbe probe;
        ColorSettingsDialog dialog(fixture.settings(), probe.callback(fixture));
        dialog.show();
        named_button(dialog, "reset_button")->click();
        // After Reset the three swatches show their defaults, including the one that was blank.
        QCOMPARE(dialog.swatch(QStringLiteral("Light"), QStringLiteral("text"))->color(),
                 QStringLiteral("#1d2733"));
        QCOMPARE(dialog.swatch(QStringLiteral("Dark"), QStringLiteral("panel"))->color(),
                 QStringLiteral("#242b34"));
        QCOMPARE(dialog.priority_swatch(QStringLiteral("Dark"), QStringLiteral("critical"))->color(),
                 QStringLiteral("#762f3a"));
        QVERIFY(dialog.isVisible());
        // Reset changes only the swatches; the file bytes stay exactly as seeded.
        QCOMPARE(fixture.file_bytes(), ini);

        dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttons"))
            ->button(QDialogButtonBox::Cancel)
            ->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(fixture.file_bytes(), ini);
        QCOMPARE(probe.calls, 0);
    }

    void readability_check_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<QStringList>("problems");
        // All three light backgrounds are white, so the text colour is checked against one colour
        // in three places.
        const Changes white_light{{QStringLiteral("Light/background"), QStringLiteral("#ffffff")},
                                  {QStringLiteral("Light/panel"), QStringLiteral("#ffffff")},
                                  {QStringLiteral("Light/field"), QStringLiteral("#ffffff")}};
        // passes and fails differ only by one step in the red channel; the row names give which
        // passes on white.
        Changes passes = white_light;
        passes.insert(QStringLiteral("Light/text"), QStringLiteral("#76767e"));
        Changes fails = white_light;
        fails.insert(QStringLiteral("Light/text"), QStringLiteral("#77777e"));
        QTest::newRow("defaults") << QByteArray() << Changes() << QStringList();
        QTest::newRow("#76767e on white") << QByteArray() << passes << QStringList();
        // A failing text colour gives one line per background, in the order window background,
        // panels, input fields and tables.
        QTest::newRow("#77777e on white")
            << QByteArray() << fails
            << QStringList{kLightBackgrounds + QStringLiteral("window background."),
                           kLightBackgrounds + QStringLiteral("panels."),
                           kLightBackgrounds + QStringLiteral("input fields and tables.")};
        // The dark change sorts first in the map, yet the expected light problem comes before the
        // dark one in the warning text.
        QTest::newRow("both palettes, light first")
            << QByteArray()
            << Changes{{QStringLiteral("Dark/header_text"), QStringLiteral("#11161c")},
                       {QStringLiteral("Light/panel"), QStringLiteral("#1d2733")}}
            << QStringList{kLightBackgrounds + QStringLiteral("panels."),
                           QStringLiteral("Dark mode: increase contrast between table header text and its "
                                          "background.")};
        // Accent, button, alternate and selection are not checked for contrast, so even these
        // extreme values pass.
        QTest::newRow("unchecked colours never block")
            << QByteArray()
            << Changes{{QStringLiteral("Light/accent"), QStringLiteral("#ffffff")},
                       {QStringLiteral("Light/button"), QStringLiteral("#1d2733")},
                       {QStringLiteral("Dark/alternate"), QStringLiteral("#e7edf5")},
                       {QStringLiteral("Dark/selection"), QStringLiteral("#e7edf5")}}
            << QStringList();
        // A blank swatch is checked as the default the window draws for it. Checked as
        // black, this dark text on white backgrounds would pass (21:1) while the window
        // draws #e7edf5 on white.
        QTest::newRow("blank text, white backgrounds")
            << QByteArray("[colors]\ndark\\text=nonsense\n")
            << Changes{{QStringLiteral("Dark/background"), QStringLiteral("#ffffff")},
                       {QStringLiteral("Dark/panel"), QStringLiteral("#ffffff")},
                       {QStringLiteral("Dark/field"), QStringLiteral("#ffffff")}}
            << QStringList{
                   QStringLiteral("Dark mode: increase contrast between normal text and window background."),
                   QStringLiteral("Dark mode: increase contrast between normal text and panels."),
                   QStringLiteral("Dark mode: increase contrast between normal text and input fields and "
                                  "tables.")};
        // Checked as black, this blank light background would be refused (1.39:1) though
        // the window shows its default at 13.94:1.
        QTest::newRow("blank background")
            << QByteArray("[colors]\nlight\\background=nonsense\n") << Changes() << QStringList();
    }

    void readability_check() {
        QFETCH(QByteArray, ini);
        QFETCH(Changes, changes);
        QFETCH(QStringList, problems);
        SettingsFixture fixture(ini);
        RestyleProbe probe;
        ColorSettingsDialog dialog(fixture.settings(), probe.callback(fixture));
        dialog.show();
        // The seeded blank stays blank because no row changes that swatch.
        set_swatches(dialog, changes);
        // Answered even when no box is expected, so a wrong refusal fails instead of waiting.
        message_boxes::queue_answer(QMessageBox::Ok);
        named_button(dialog, "apply_button")->click();

        const auto boxes = message_boxes::take_answered();
        // Accepted branch: no box, the dialog accepts and restyles exactly once.
        if (problems.isEmpty()) {
            QVERIFY(boxes.isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(probe.calls, 1);
            // What was checked is what is written: "#rrggbb" only, a blank as its default.
            const auto disk = fixture.on_disk();
            // Every key on disk, changed or not, must be "#" and six lower-case hex digits.
            static const QRegularExpression colour(QStringLiteral("^#[0-9a-f]{6}$"));
            for (const QString &key : disk->allKeys())
                QVERIFY2(colour.match(disk->value(key).toString()).hasMatch(), qPrintable(key));
            // Each change lands under "colors/<theme in lower case>/<key>", as entered.
            for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
                const QStringList parts = it.key().split(QLatin1Char('/'));
                QCOMPARE(
                    disk->value(QStringLiteral("colors/%1/%2").arg(parts[0].toLower(), parts[1])).toString(),
                    it.value());
            }
            // Only the blank background row seeds that key; its blank is written as the table
            // default.
            if (ini.contains("light\\background"))
                QCOMPARE(disk->value(QStringLiteral("colors/light/background")).toString(),
                         all_defaults().value(QStringLiteral("colors/light/background")));
        } else {
            // Refused branch: one warning, whose text is the row's problems joined by newlines in
            // the row's order.
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].icon, QMessageBox::Warning);
            QCOMPARE(boxes[0].title, QStringLiteral("Colors Are Difficult to Read"));
            QCOMPARE(boxes[0].text, problems.join(QLatin1Char('\n')));
            QVERIFY(dialog.isVisible());
            QCOMPARE(probe.calls, 0);
            // A refusal writes nothing: the bytes stay exactly as seeded, or the file stays absent
            // when nothing was seeded.
            QCOMPARE(fixture.file_bytes(), ini);
            // The swatches stay as the user left them.
            for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
                const QStringList parts = it.key().split(QLatin1Char('/'));
                QCOMPARE(dialog.swatch(parts[0], parts[1])->color(), it.value());
            }
        }
    }

    void unwritable_file_warns_and_stays_open() {
        // The folder of the settings file is a plain file, so Apply cannot write.
        const auto fixture = SettingsFixture::unwritable();
        RestyleProbe probe;
        ColorSettingsDialog dialog(fixture->settings(), probe.callback(*fixture));
        dialog.show();
        // One queued Ok answers the warning box, so the click returns instead of waiting for a
        // user.
        message_boxes::queue_answer(QMessageBox::Ok);
        named_button(dialog, "apply_button")->click();

        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QVERIFY(boxes[0].text.contains(QStringLiteral("could not be saved")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(probe.calls, 0);
        // After the failed write the settings object holds no keys, so nothing unsaved stays in
        // memory.
        QVERIFY(fixture->settings().allKeys().isEmpty());
    }
};

QTEST_MAIN(TestColorSettingsDialog)
#include "test_color_settings_dialog.moc"
