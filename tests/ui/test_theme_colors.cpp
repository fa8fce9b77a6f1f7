/*
 * Tests the theme colour tables and the functions that read, validate and migrate colours kept in
 * an INI settings store. Each test function starts from init with a fresh temporary directory and
 * one QSettings on a file inside it. Helpers write a table's palette under group/theme/key, read a
 * stored palette back in table key order, or list a table's defaults. Migration results are
 * checked either through the live settings object or through on_disk, which opens a new copy of
 * the file. Each _data function supplies the rows for the test of the same name without the
 * suffix.
 */
#include "ui/theme/settings_store.h"
#include "ui/theme/theme_colors.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace theme_colors;

class TestThemeColors : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    // Opened on ini_path in init and dropped in cleanup; every helper and test writes and reads
    // colours through it.
    std::unique_ptr<QSettings> settings_;

    QString ini_path() const { return tmp_->filePath(QStringLiteral("quorvin_settings.ini")); }

    // The store as it is on disk: a copy of the file, so nothing comes from the
    // process-wide cache that settings objects on one path share.
    QSettings on_disk() {
        // The counter gives each copy its own name because QFile::copy does not overwrite an
        // existing file; reusing a name would fail the copy and reopen the earlier copy instead.
        const QString copy = tmp_->filePath(QStringLiteral("copy_%1.ini").arg(++copies_));
        if (!QFile::copy(ini_path(), copy))
            qWarning("settings file missing");
        return QSettings(copy, QSettings::IniFormat);
    }
    int copies_ = 0;

    void set_palette(const QString &group, const QString &theme, const ColorTable &table,
                     const QString &source_theme, bool upper_case = false) {
        // Writes every entry of source_theme's palette under group/theme, so one theme's keys can
        // be filled with the other theme's defaults; upper_case stores the colours in capitals, as
        // the priority case in dark_palettes_are_judged_separately needs.
        for (const ColorEntry &entry : palette_for(table, source_theme))
            settings_->setValue(group + QLatin1Char('/') + theme + QLatin1Char('/') + entry.key,
                                upper_case ? entry.color.toUpper() : entry.color);
    }

    QStringList stored_palette(const QString &group, const QString &theme, const ColorTable &table) const {
        QStringList values;
        // Keys come in Light palette order, which the first test proves equal to Dark order; a
        // missing key reads as an empty string, so an unwritten palette never equals a list of
        // defaults.
        for (const ColorEntry &entry : palette_for(table, LIGHT_THEME))
            values << settings_->value(group + QLatin1Char('/') + theme + QLatin1Char('/') + entry.key)
                          .toString();
        return values;
    }

    // The table's own colours for theme in key order, the form stored_palette returns, so the two
    // compare directly.
    static QStringList defaults(const ColorTable &table, const QString &theme) {
        QStringList values;
        for (const ColorEntry &entry : palette_for(table, theme))
            values << entry.color;
        return values;
    }

private Q_SLOTS:
    // QTest calls init before each test function and each data row, so every case starts from an
    // empty file in a new directory; replacing tmp_ deletes the previous directory.
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        settings_ = std::make_unique<QSettings>(ini_path(), QSettings::IniFormat);
    }

    // Drops the settings object before the next init replaces the directory its file lives in.
    void cleanup() { settings_.reset(); }

    void tables_have_both_themes_with_the_same_keys() {
        // Every colour must be lower-case six-digit hex such as "#2a323d"; "#ABCDEF" or "#fff"
        // would fail.
        const QRegularExpression form(QStringLiteral("^#[0-9a-f]{6}$"));
        for (const ColorTable *table : {&THEME_COLORS, &PRIORITY_COLORS}) {
            QCOMPARE(table->size(), 2);
            QCOMPARE(table->at(0).theme, QStringLiteral("Light"));
            QCOMPARE(table->at(1).theme, QStringLiteral("Dark"));
            // THEME_COLORS holds 12 keys per palette and PRIORITY_COLORS holds 4.
            QCOMPARE(table->at(0).entries.size(), table == &THEME_COLORS ? 12 : 4);
            for (int i = 0; i < table->at(0).entries.size(); ++i) {
                // Index i names the same key in both palettes, which stored_palette relies on when
                // it reads with Light keys.
                QCOMPARE(table->at(1).entries.at(i).key, table->at(0).entries.at(i).key);
                for (const ThemePalette &palette : *table)
                    QVERIFY2(form.match(palette.entries.at(i).color).hasMatch(),
                             qPrintable(palette.entries.at(i).color));
            }
        }
        QCOMPARE(THEME_COLORS.at(0).entries.first().key, QStringLiteral("background"));
        QCOMPARE(THEME_COLORS.at(1).entries.last().color, QStringLiteral("#2a323d"));
        QCOMPARE(default_color(THEME_COLORS, DARK_THEME, QStringLiteral("edit_button")),
                 QStringLiteral("#344252"));
        QCOMPARE(default_color(PRIORITY_COLORS, LIGHT_THEME, QStringLiteral("critical")),
                 QStringLiteral("#e99ba3"));
        // Any other theme name takes the "Light" palette.
        QCOMPARE(default_color(THEME_COLORS, QStringLiteral("dark"), QStringLiteral("text")),
                 QStringLiteral("#1d2733"));
    }

    // _readable_on returns #111111 on light backgrounds and #ffffff on dark ones; the two grey
    // rows fix the switch for equal channels between 158 (white text) and 159 (dark text).
    void readable_text_colour_data() {
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("expected");
        QTest::newRow("light amber") << "#f6d49b"
                                     << "#111111";
        QTest::newRow("blue selection") << "#4d769b"
                                        << "#ffffff";
        QTest::newRow("red just below the line") << "#e04b55"
                                                 << "#ffffff";
        QTest::newRow("white") << "#ffffff"
                               << "#111111";
        QTest::newRow("grey 158") << "#9e9e9e"
                                  << "#ffffff";
        QTest::newRow("grey 159") << "#9f9f9f"
                                  << "#111111";
    }

    void readable_text_colour() {
        QFETCH(QString, background);
        QFETCH(QString, expected);
        QCOMPARE(_readable_on(background), expected);
    }

    // The stored value is lower-cased (#ABCDEF gives #abcdef) and a colour name becomes its hex
    // (navy gives #000080). Empty, five-digit or unparseable values give the theme default. The
    // theme is lower-cased for the key, so DARK reads colors/dark, while Sepia reads colors/sepia
    // yet falls back to the Light default.
    void colour_lookup_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("stored_key"); // empty: nothing stored
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        const QString light_default = QStringLiteral("#1d2733");
        const QString dark_default = QStringLiteral("#e7edf5");

        QTest::newRow("light missing") << "Light"
                                       << ""
                                       << "" << light_default;
        QTest::newRow("light valid") << "Light"
                                     << "colors/light/text"
                                     << "#102030"
                                     << "#102030";
        QTest::newRow("light upper case") << "Light"
                                          << "colors/light/text"
                                          << "#ABCDEF"
                                          << "#abcdef";
        QTest::newRow("light name") << "Light"
                                    << "colors/light/text"
                                    << "navy"
                                    << "#000080";
        QTest::newRow("light empty") << "Light"
                                     << "colors/light/text"
                                     << "" << light_default;
        QTest::newRow("light five digits") << "Light"
                                           << "colors/light/text"
                                           << "#12345" << light_default;
        QTest::newRow("light ignores dark") << "Light"
                                            << "colors/dark/text"
                                            << "#102030" << light_default;
        QTest::newRow("dark missing") << "Dark"
                                      << ""
                                      << "" << dark_default;
        QTest::newRow("dark valid") << "Dark"
                                    << "colors/dark/text"
                                    << "#102030"
                                    << "#102030";
        QTest::newRow("dark invalid") << "Dark"
                                      << "colors/dark/text"
                                      << "bright" << dark_default;
        QTest::newRow("dark ignores light") << "Dark"
                                            << "colors/light/text"
                                            << "#102030" << dark_default;
        QTest::newRow("dark in capitals") << "DARK"
                                          << "colors/dark/text"
                                          << "#102030"
                                          << "#102030";
        QTest::newRow("other theme keys") << "Sepia"
                                          << "colors/sepia/text"
                                          << "#102030"
                                          << "#102030";
        QTest::newRow("other theme defaults") << "Sepia"
                                              << ""
                                              << "" << light_default;
    }

    void colour_lookup() {
        QFETCH(QString, theme);
        QFETCH(QString, stored_key);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        if (!stored_key.isEmpty())
            settings_->setValue(stored_key, stored);
        // effective_theme_color falls back to the table default, while _theme_color_value falls
        // back to the value passed in.
        QCOMPARE(effective_theme_color(*settings_, theme, QStringLiteral("text")), expected);
        // Where the table default was expected, the passed #010203 must come back instead, so no
        // row may store a valid colour equal to its default. For DARK the table default is
        // Light's, so its stored #102030 is still expected.
        QCOMPARE(_theme_color_value(*settings_, QStringLiteral("colors"), theme, QStringLiteral("text"),
                                    QStringLiteral("#010203")),
                 expected == light_default_or_dark(theme) ? QStringLiteral("#010203") : expected);
    }

    void priority_lookup_uses_its_own_group() {
        // Priority lookup reads only the priority_colors group and lower-cases the value; the same
        // key under colors is ignored, and Light, with nothing stored, gets its table default.
        settings_->setValue(QStringLiteral("priority_colors/dark/high"), QStringLiteral("#FF0000"));
        settings_->setValue(QStringLiteral("colors/dark/high"), QStringLiteral("#00ff00"));
        QCOMPARE(effective_priority_color(*settings_, DARK_THEME, QStringLiteral("high")),
                 QStringLiteral("#ff0000"));
        QCOMPARE(effective_priority_color(*settings_, LIGHT_THEME, QStringLiteral("high")),
                 QStringLiteral("#f6d49b"));
    }

    void migration_on_an_empty_store_writes_the_dark_defaults() {
        // On an empty store the migration writes version 2 and both Dark palettes in full.
        QVERIFY(_migrate_legacy_theme_colors(*settings_));
        QSettings disk = on_disk();
        QCOMPARE(disk.value(QStringLiteral("appearance/theme_palette_version")).toInt(), 2);
        for (const ColorEntry &entry : palette_for(THEME_COLORS, DARK_THEME))
            QCOMPARE(disk.value(QStringLiteral("colors/dark/") + entry.key).toString(), entry.color);
        for (const ColorEntry &entry : palette_for(PRIORITY_COLORS, DARK_THEME))
            QCOMPARE(disk.value(QStringLiteral("priority_colors/dark/") + entry.key).toString(), entry.color);
        // No light subgroup may appear under colors, since only the Dark defaults are written.
        disk.beginGroup(QStringLiteral("colors"));
        QVERIFY(!disk.childGroups().contains(QStringLiteral("light")));
    }

    // theme_key is the subgroup the legacy flat keys should land in: only exactly "Dark" maps to
    // dark, while lower-case dark and unknown names go to light.
    void legacy_keys_copy_into_the_current_theme_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("theme_key");
        QTest::newRow("light") << "Light"
                               << "light";
        QTest::newRow("dark") << "Dark"
                              << "dark";
        QTest::newRow("lower-case dark counts as light") << "dark"
                                                         << "light";
        QTest::newRow("unknown theme") << "Sepia"
                                       << "light";
    }

    void legacy_keys_copy_into_the_current_theme() {
        QFETCH(QString, theme);
        QFETCH(QString, theme_key);
        settings_->setValue(QStringLiteral("appearance/theme"), theme);
        // Version 2 keeps the dark palette repair from running, so only the legacy copy acts here.
        settings_->setValue(QStringLiteral("appearance/theme_palette_version"), 2);
        settings_->setValue(QStringLiteral("colors/accent"), QStringLiteral("not a colour"));
        // panel exists both flat and under the theme, showing that the themed value is kept rather
        // than overwritten.
        settings_->setValue(QStringLiteral("colors/panel"), QStringLiteral("#123456"));
        settings_->setValue(QStringLiteral("colors/") + theme_key + QStringLiteral("/panel"),
                            QStringLiteral("#654321"));
        settings_->setValue(QStringLiteral("priority_colors/low"), QStringLiteral("#AABBCC"));

        QVERIFY(_migrate_legacy_theme_colors(*settings_));
        const QSettings disk = on_disk();
        const QString prefix = QLatin1Char('/') + theme_key + QLatin1Char('/');
        // Copied unchanged, not validated; an existing themed key wins.
        QCOMPARE(disk.value(QStringLiteral("colors") + prefix + QStringLiteral("accent")).toString(),
                 QStringLiteral("not a colour"));
        QCOMPARE(disk.value(QStringLiteral("colors") + prefix + QStringLiteral("panel")).toString(),
                 QStringLiteral("#654321"));
        QCOMPARE(disk.value(QStringLiteral("priority_colors") + prefix + QStringLiteral("low")).toString(),
                 QStringLiteral("#AABBCC"));
        // The legacy keys stay; with the repair done no other themed key appears.
        QVERIFY(disk.contains(QStringLiteral("colors/accent")));
        QVERIFY(disk.contains(QStringLiteral("priority_colors/low")));
        // Eight keys: the two appearance keys, the three legacy keys, the themed panel set above,
        // and the copied accent and low.
        QCOMPARE(disk.allKeys().size(), 8);
        // The invalid copy reads as the default.
        QCOMPARE(_theme_color_value(disk, QStringLiteral("colors"), theme, QStringLiteral("accent"),
                                    QStringLiteral("#c94550")),
                 QStringLiteral("#c94550"));
    }

    // A dark palette is replaced by the Dark defaults only when none of its keys holds a valid
    // colour other than the Light default, and each group is judged on its own.
    void dark_palettes_are_judged_separately() {
        // Interface palette: a copy of the light defaults except one valid, different key.
        set_palette(QStringLiteral("colors"), QStringLiteral("dark"), THEME_COLORS, LIGHT_THEME);
        // alternate must be the last THEME_COLORS key, because the expected list below changes
        // only its last item.
        settings_->setValue(QStringLiteral("colors/dark/alternate"), QStringLiteral("#000001"));
        // Priority palette: the light defaults in upper case, one key not a colour.
        set_palette(QStringLiteral("priority_colors"), QStringLiteral("dark"), PRIORITY_COLORS, LIGHT_THEME,
                    true);
        // Capitals still match the Light defaults and junk counts as no colour, so this palette is
        // replaced.
        settings_->setValue(QStringLiteral("priority_colors/dark/normal"), QStringLiteral("junk"));

        QVERIFY(_migrate_legacy_theme_colors(*settings_));
        QStringList expected_interface = defaults(THEME_COLORS, LIGHT_THEME);
        expected_interface.last() = QStringLiteral("#000001");
        QCOMPARE(stored_palette(QStringLiteral("colors"), QStringLiteral("dark"), THEME_COLORS),
                 expected_interface);
        QCOMPARE(stored_palette(QStringLiteral("priority_colors"), QStringLiteral("dark"), PRIORITY_COLORS),
                 defaults(PRIORITY_COLORS, DARK_THEME));
    }

    // The repair depends on appearance/theme_palette_version: absent, 1 or text that is not a
    // number run it, while 2 and above skip it.
    void repair_runs_only_below_version_two_data() {
        QTest::addColumn<QString>("version"); // empty: absent
        QTest::addColumn<bool>("repaired");
        QTest::newRow("absent") << "" << true;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("unparseable counts as absent") << "new" << true;
        QTest::newRow("two") << "2" << false;
        QTest::newRow("three") << "3" << false;
    }

    void repair_runs_only_below_version_two() {
        QFETCH(QString, version);
        QFETCH(bool, repaired);
        if (!version.isEmpty())
            settings_->setValue(QStringLiteral("appearance/theme_palette_version"), version);
        set_palette(QStringLiteral("colors"), QStringLiteral("dark"), THEME_COLORS, LIGHT_THEME);

        QVERIFY(_migrate_legacy_theme_colors(*settings_));
        QCOMPARE(stored_palette(QStringLiteral("colors"), QStringLiteral("dark"), THEME_COLORS),
                 defaults(THEME_COLORS, repaired ? DARK_THEME : LIGHT_THEME));
        // The repair also writes the Dark priority palette, though nothing under priority_colors
        // was set here.
        QCOMPARE(settings_->contains(QStringLiteral("priority_colors/dark/low")), repaired);
        // A skipped repair leaves the version as stored, so "3" stays "3", while a repair writes
        // 2.
        QCOMPARE(on_disk().value(QStringLiteral("appearance/theme_palette_version")).toString(),
                 repaired ? QStringLiteral("2") : version);
    }

    // Legacy flat keys that hold the Light defaults under theme Dark end as the Dark defaults in
    // colors/dark, and the flat keys themselves remain.
    void dark_legacy_light_defaults_end_as_dark_defaults() {
        settings_->setValue(QStringLiteral("appearance/theme"), DARK_THEME);
        for (const ColorEntry &entry : palette_for(THEME_COLORS, LIGHT_THEME))
            settings_->setValue(QStringLiteral("colors/") + entry.key, entry.color);

        QVERIFY(_migrate_legacy_theme_colors(*settings_));
        QCOMPARE(stored_palette(QStringLiteral("colors"), QStringLiteral("dark"), THEME_COLORS),
                 defaults(THEME_COLORS, DARK_THEME));
        QVERIFY(settings_->contains(QStringLiteral("colors/background")));
    }

private:
    // Table default text colour for theme: Dark's only for exactly "Dark", Light's for any other
    // name, "DARK" included.
    static QString light_default_or_dark(const QString &theme) {
        return default_color(THEME_COLORS, theme, QStringLiteral("text"));
    }
};

// Runs the tests under a core application without a GUI.
QTEST_GUILESS_MAIN(TestThemeColors)
#include "test_theme_colors.moc"
