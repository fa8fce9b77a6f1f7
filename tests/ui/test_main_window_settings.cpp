/*
 * Tests the Settings menu of a real main window, shown offscreen, run against a temporary data
 * store and settings file. Each test builds a window with make_window and triggers a menu action
 * through open_through_menu. The queued callback runs while the modal dialog is open, changes its
 * controls and clicks its store or cancel button. The test then checks the window's fonts and
 * painted cells, the application style sheet, any message boxes, and the settings file as re-read
 * from disk. init and cleanup rebuild the home folder, store and settings fixture for every test,
 * and cleanup fails the test if a queued answer was never used.
 */
#include "core/store/data_manager.h"
#include "dialogs/settings_fixture.h"
#include "support/test_support.h"
#include "support/window_test_support.h"
#include "ui/dialogs/color_settings_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/widgets/color_button.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <functional>

namespace {

// Builds a fully filled report in which only the id and priority vary. init stores one with
// priority "High", so row 0 exists and its column 4 shows the high-priority colour that the colour
// tests sample.
BugReport make_report(const QString &id, const QString &priority) {
    BugReport report;
    report.id = id;
    report.date = QStringLiteral("2025-01-31");
    report.time = QStringLiteral("14:05");
    report.type = QStringLiteral("UI");
    report.priority = priority;
    report.location = QStringLiteral("Main menu");
    report.description = QStringLiteral("Description of ") + id;
    report.status = QStringLiteral("Open");
    report.system = QStringLiteral("Windows 11");
    return report;
}

// The button that stores a settings dialog's values: "Apply", or "Save" for the backups.
QPushButton *store_button(QDialog &dialog) {
    // findChild searches the whole dialog tree, so any "apply_button" wins. Only a dialog without
    // one falls back to the Save button of its "buttons" box.
    if (auto *apply = dialog.findChild<QPushButton *>(QStringLiteral("apply_button")))
        return apply;
    return test_support::find_child<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Save);
}

// Every dialog the tests cancel must have a button box named "buttons" with a Cancel button.
QPushButton *cancel_button(QDialog &dialog) {
    return test_support::find_child<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Cancel);
}

// A change to one control of each settings dialog, so a test can see it was not kept.
void change_something(QDialog &dialog) {
    // The order of checks picks the dialog. The colour dialog is matched by its class first, and
    // any other dialog with a "font_size" spin box is treated as the appearance dialog. Anything
    // left is treated as the backup dialog: it toggles "enabled" and sets retention to 33, the
    // value saves_after_a_failed_one expects.
    if (auto *colors = qobject_cast<ColorSettingsDialog *>(&dialog)) {
        colors->priority_swatch(QStringLiteral("Light"), QStringLiteral("high"))
            ->set_color(QStringLiteral("#123456"));
    } else if (auto *size = dialog.findChild<QSpinBox *>(QStringLiteral("font_size"))) {
        // From the default size of 10 this gives 14, the value expected under
        // appearance/font_size.
        size->setValue(size->value() + 4);
    } else {
        test_support::find_child<QCheckBox>(dialog, "enabled")->toggle();
        test_support::find_child<QSpinBox>(dialog, "retention")->setValue(33);
    }
}

// Reads the painted pixels rather than model data, so colours that come from the style sheet or
// from painting code are caught too. The window must be shown and laid out for visualRect and grab
// to mean anything.
QColor cell_color(MainWindow &window, int row, int column) {
    auto *table = test_support::find_child<QTableView>(window, "table_view");
    const QRect cell = table->visualRect(table->model()->index(row, column));
    // Near the left edge: clear of the centred text and of the grid lines.
    return table->viewport()->grab().toImage().pixelColor(cell.left() + 3, cell.center().y());
}

} // namespace

// The Settings menu of the real main window, offscreen, on a temporary data store and
// settings file.
class TestMainWindowSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::TempDataHome> home;
    // Declared after home, so it is destroyed before the folder it lives in; cleanup also resets
    // the members in this order explicitly.
    std::unique_ptr<DataManager> store;
    // Some tests replace this with a fixture holding other file contents before they build a
    // window.
    std::unique_ptr<SettingsFixture> fixture;

    // Lets a test hand the window a settings object other than the fixture's own, such as an
    // unwritable one or one freshly read from disk. The window gets raw pointers, so each test
    // keeps its window as a local that dies before cleanup resets the store and fixture.
    std::unique_ptr<MainWindow> make_window(QSettings &settings) {
        auto window = std::make_unique<MainWindow>(store.get(), &settings);
        // No layout save may write the file behind a test's back.
        window->suspend_layout_saving();
        // Showing the window gives the table real geometry, which cell_color and the font checks
        // need.
        test_support::show_window(*window);
        return window;
    }
    std::unique_ptr<MainWindow> make_window() { return make_window(fixture->settings()); }

    // Opens a dialog through its menu entry; answer sees the dialog while it runs.
    static void open_through_menu(MainWindow &window, const char *action,
                                  std::function<void(QDialog &)> answer) {
        // The answer must be queued before trigger: the dialog is modal, so trigger returns only
        // after the callback has run and the dialog has closed.
        dialog_support::queue_dialog_answer(std::move(answer));
        test_support::find_child<QAction>(window, action)->trigger();
        // A count of zero proves that a dialog actually opened and took the answer. On failure
        // QCOMPARE returns only from this helper, not from the calling test.
        QCOMPARE(dialog_support::pending_dialog_answers(), 0);
    }

    // Counts only .db files lying directly in the backups folder, not in subfolders.
    QStringList backup_files() const {
        return QDir(store->backups_root).entryList({QStringLiteral("*.db")}, QDir::Files);
    }

    // Opens a dialog through its menu entry, makes change and stores it: the dialog
    // closes and gives no warning (an answer waits for a false one, should it come).
    static void store_without_warning(MainWindow &window, const QString &action,
                                      const std::function<void(QDialog &)> &change) {
        // Queues an Ok for a warning that should not come. If one came, it would take this answer
        // instead of blocking the test.
        message_boxes::queue_answer(QMessageBox::Ok);
        bool open_after_store = true;
        open_through_menu(window, qPrintable(action), [&](QDialog &dialog) {
            change(dialog);
            store_button(dialog)->click();
            // Visibility is read inside the callback, right after the click, while the dialog's
            // exec is still on the stack.
            open_after_store = dialog.isVisible();
        });
        // No box was answered, and the queued Ok is still waiting, which proves no warning was
        // shown.
        QVERIFY(message_boxes::take_answered().isEmpty());
        QCOMPARE(message_boxes::pending_answers(), 1);
        // Drops the unused Ok so it cannot answer a box in a later step of the same test.
        message_boxes::clear_queue();
        QVERIFY(!open_after_store);
    }

private Q_SLOTS:
    // Runs before every test, so each one starts from an empty home and a settings file holding
    // only startup/welcome_seen.
    void init() {
        home = std::make_unique<test_support::TempDataHome>();
        store = std::make_unique<DataManager>(home->filePath(QStringLiteral("data/tracker_data.db")));
        fixture = std::make_unique<SettingsFixture>(QByteArray("[startup]\nwelcome_seen=true\n"));
        // The one stored report gives the table the row 0 that cell_color samples.
        QVERIFY(store->add_bug(make_report(QStringLiteral("BUG-UI-000001"), QStringLiteral("High"))).success);
    }

    void cleanup() {
        // The unused count is taken before teardown but compared after it. A failed QCOMPARE
        // returns at once, and the resets must run first.
        const int unused = test_support::take_unused_answers();
        fixture.reset();
        store.reset();
        home.reset();
        QCOMPARE(unused, 0);
    }

    // Each row gives the menu text, the action's object name, the dialog's class and its title. An
    // empty title means the title is not checked.
    void settings_menu_opens_each_dialog_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog_class");
        QTest::addColumn<QString>("dialog_title");
        QTest::newRow("appearance") << QStringLiteral("Appearance && Readability...")
                                    << QStringLiteral("appearance_action")
                                    << QStringLiteral("AppearanceSettingsDialog")
                                    << QStringLiteral("Appearance & Readability");
        QTest::newRow("colours") << QStringLiteral("Color Themes...") << QStringLiteral("color_action")
                                 << QStringLiteral("ColorSettingsDialog") << QString();
        QTest::newRow("backups") << QStringLiteral("Automatic Backups...")
                                 << QStringLiteral("backup_settings_action")
                                 << QStringLiteral("BackupSettingsDialog") << QString();
    }
    // Checks that the entry's text, the dialog's class and the dialog's parent all match the row.
    void settings_menu_opens_each_dialog() {
        QFETCH(QString, entry);
        QFETCH(QString, action);
        QFETCH(QString, dialog_class);
        QFETCH(QString, dialog_title);
        auto window = make_window();
        auto *menu_action = test_support::find_child<QAction>(*window, qPrintable(action));
        // The menu shows a single "&": a lone one would mark the next letter instead.
        QCOMPARE(menu_action->text(), entry);

        QString seen_class;
        QWidget *seen_parent = nullptr;
        QString seen_title;
        open_through_menu(*window, qPrintable(action), [&](QDialog &dialog) {
            // metaObject gives the most-derived class that has Q_OBJECT, so a base dialog class
            // would not match.
            seen_class = QString::fromLatin1(dialog.metaObject()->className());
            seen_parent = dialog.parentWidget();
            seen_title = dialog.windowTitle();
        });
        QCOMPARE(seen_class, dialog_class);
        // The dialog must be parented to the main window itself, not to a child widget or to
        // nothing.
        QCOMPARE(seen_parent, window.get());
        if (!dialog_title.isEmpty())
            QCOMPARE(seen_title, dialog_title);
    }

    // Changes two colours, clicks Apply, and expects the painted table, the style sheet and the
    // file on disk to change without any reopening.
    void color_apply_restyles_the_window_at_once() {
        auto window = make_window();
        const QColor before = cell_color(*window, 0, 4);
        // The light theme's default high-priority colour, as painted on the High report's cell.
        QCOMPARE(before, QColor(QStringLiteral("#f6d49b")));

        open_through_menu(*window, "color_action", [](QDialog &dialog) {
            auto &colors = static_cast<ColorSettingsDialog &>(dialog);
            colors.priority_swatch(QStringLiteral("Light"), QStringLiteral("high"))
                ->set_color(QStringLiteral("#a0c8f0"));
            colors.swatch(QStringLiteral("Light"), QStringLiteral("header_background"))
                ->set_color(QStringLiteral("#c8d4e0"));
            store_button(dialog)->click();
            QVERIFY(!dialog.isVisible());
        });
        QVERIFY(message_boxes::take_answered().isEmpty());
        QCOMPARE(cell_color(*window, 0, 4), QColor(QStringLiteral("#a0c8f0")));
        // The header background reaches the window only through the application style sheet.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#c8d4e0")));
        // on_disk reads the file anew, so this proves the value was written rather than only held
        // in memory. The key is stored in lower case.
        QCOMPARE(fixture->on_disk()->value(QStringLiteral("priority_colors/light/high")).toString(),
                 QStringLiteral("#a0c8f0"));
    }

    // Applies a font size, the dark theme and a long-text column width in a single save, and
    // checks each one at once.
    void appearance_apply_restyles_the_window_at_once() {
        auto window = make_window();
        auto *table = test_support::find_child<QTableView>(*window, "table_view");
        // A width set by hand beforehand, so the check at the end can show that applying replaces
        // it.
        table->setColumnWidth(6, 555);
        QVERIFY(!window->is_dark_mode());

        open_through_menu(*window, "appearance_action", [](QDialog &dialog) {
            test_support::find_child<QSpinBox>(dialog, "font_size")->setValue(14);
            test_support::find_child<QComboBox>(dialog, "theme")->setCurrentText(QStringLiteral("Dark"));
            test_support::find_child<QSpinBox>(dialog, "long_text_width")->setValue(420);
            store_button(dialog)->click();
            QVERIFY(!dialog.isVisible());
        });
        QVERIFY(message_boxes::take_answered().isEmpty());
        // The size must reach the window, the application default and a child control such as the
        // search bar.
        QCOMPARE(window->font().pointSize(), 14);
        QCOMPARE(QApplication::font().pointSize(), 14);
        QCOMPARE(test_support::find_child<QLineEdit>(*window, "search_bar")->font().pointSize(), 14);
        QVERIFY(window->is_dark_mode());
        // Once dark mode is on, the theme button offers the opposite mode.
        QCOMPARE(test_support::find_child<QPushButton>(*window, "theme_btn")->text(),
                 QStringLiteral("Light Mode"));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#1b2027")));
        // The High cell is repainted with the dark theme's high-priority colour.
        QCOMPARE(cell_color(*window, 0, 4), QColor(QStringLiteral("#755321")));
        // The columns are laid out afresh: a hand-made width gives way to the new one.
        QCOMPARE(table->columnWidth(6), 420);
    }

    // Applies size 13 and then the defaults, and each time lists every widget whose font is not at
    // the expected size.
    void appearance_text_size_reaches_every_control_both_ways() {
        // A larger size applied, then the defaults: the title, the buttons the sheet makes
        // bold and the menus once kept the first size they were given.
        auto window = make_window();
        // Each call opens the appearance dialog, makes one change, clicks Apply, and expects the
        // dialog to close with no warning.
        const auto apply_appearance = [&window](const std::function<void(QDialog &)> &change) {
            open_through_menu(*window, "appearance_action", [&change](QDialog &dialog) {
                change(dialog);
                store_button(dialog)->click();
                QVERIFY(!dialog.isVisible());
            });
            QVERIFY(message_boxes::take_answered().isEmpty());
        };
        // The widgets of the window whose text is not at size (the column header keeps the
        // header size, the statistics numbers are larger), with their fonts' sizes.
        const auto wrong_sizes = [&window](int size) {
            QStringList wrong;
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                // A header's own viewport and scroll bars show no text.
                bool in_header = false;
                // Walks up every ancestor, so widgets nested anywhere inside a header are skipped.
                for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
                    in_header = in_header || parent->inherits("QHeaderView");
                if (in_header)
                    continue;
                int expected = size;
                // The horizontal header keeps 10 pt whatever the size. Widgets named "StatValue"
                // expect 4 more, for example 17 pt when the size is 13.
                if (auto *header = qobject_cast<QHeaderView *>(widget);
                    header && header->orientation() == Qt::Horizontal)
                    expected = 10;
                else if (widget->objectName() == QLatin1String("StatValue"))
                    expected = size + 4;
                if (widget->font().pointSize() == expected)
                    continue;
                const auto *button = qobject_cast<QAbstractButton *>(widget);
                const auto *label = qobject_cast<QLabel *>(widget);
                // Each entry reads as class, object name, quoted button or label text, then the
                // size in points, so a failure names the widget.
                wrong << QStringLiteral("%1 %2 \"%3\": %4 pt")
                             .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
                                  button  ? button->text()
                                  : label ? label->text()
                                          : QString())
                             .arg(widget->font().pointSize());
            }
            return wrong.join(QStringLiteral("; "));
        };

        apply_appearance(
            [](QDialog &dialog) { test_support::find_child<QSpinBox>(dialog, "font_size")->setValue(13); });
        QString wrong = wrong_sizes(13);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        apply_appearance(
            [](QDialog &dialog) { test_support::find_child<QPushButton>(dialog, "reset_button")->click(); });
        wrong = wrong_sizes(10);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // Two rows: backups on at first, switched off by the test, and off at first, switched on.
    void backup_settings_take_effect_at_the_next_start_data() {
        QTest::addColumn<bool>("enabled_at_first");
        QTest::newRow("switched off") << true;
        QTest::newRow("switched on") << false;
    }
    void backup_settings_take_effect_at_the_next_start() {
        QFETCH(bool, enabled_at_first);
        // Written before the window exists, so the first start reads this value.
        fixture->settings().setValue(QStringLiteral("backups/enabled"), enabled_at_first);
        auto window = make_window();
        // A start with backups enabled makes exactly one backup file; a start without them makes
        // none.
        QCOMPARE(backup_files().size(), enabled_at_first ? 1 : 0);

        open_through_menu(*window, "backup_settings_action", [](QDialog &dialog) {
            test_support::find_child<QCheckBox>(dialog, "enabled")->toggle();
            store_button(dialog)->click();
            QVERIFY(!dialog.isVisible());
        });
        // Nothing happens before the next start.
        QCOMPARE(backup_files().size(), enabled_at_first ? 1 : 0);
        // The window is destroyed and its backups removed, so the next count shows only what the
        // restart made.
        window.reset();
        QDir(store->backups_root).removeRecursively();

        // A new start reads the file as written.
        const auto on_disk = fixture->on_disk();
        // on_disk is declared first, so it outlives the restarted window. The new window reads the
        // file exactly as the dialog wrote it.
        auto restarted = make_window(*on_disk);
        QCOMPARE(backup_files().size(), enabled_at_first ? 0 : 1);
    }

    // Another running copy of the program rewrites the settings file after this window
    // started: a settings dialog shows the file as it is when the dialog opens, and
    // saving leaves the other copy's values of the keys the user left alone there.
    void dialogs_keep_another_copys_changes_data() {
        // Six rows: each of the three dialogs, with the other copy writing either before the
        // dialog opens or while it is open.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("while_open"); // the other copy writes while the dialog is open
        for (const char *action : {"backup_settings_action", "appearance_action", "color_action"}) {
            QTest::addRow("%s, written before it opens", action) << QString::fromLatin1(action) << false;
            QTest::addRow("%s, written while it is open", action) << QString::fromLatin1(action) << true;
        }
    }
    void dialogs_keep_another_copys_changes() {
        QFETCH(QString, action);
        QFETCH(bool, while_open);
        // Starts from retention 20, font size 10, the grid shown and the light theme, all of which
        // the other copy's file changes.
        fixture = std::make_unique<SettingsFixture>(
            QByteArray("[startup]\nwelcome_seen=true\n[backups]\nenabled=true\nretention=20\n"
                       "[appearance]\nfont_size=10\nshow_grid=true\ntheme=Light\n"));
        auto window = make_window();
        // The other copy's file sets retention 100, font size 14, no grid, the dark theme and a
        // light panel colour, and adds a palette version key.
        const auto other_copy_writes = [this] {
            QVERIFY(test_support::write_file(
                fixture->path(), "[startup]\nwelcome_seen=true\n[backups]\nenabled=true\nretention=100\n"
                                 "[appearance]\ntheme_palette_version=2\nfont_size=14\nshow_grid=false\n"
                                 "theme=Dark\n[colors]\nlight\\panel=#fafafa\n"));
        };
        const bool backups = action == u"backup_settings_action";
        const bool appearance = action == u"appearance_action";
        if (!while_open)
            other_copy_writes();

        // When the file was rewritten before opening, the dialog must show the other copy's
        // values, not those this window started with.
        open_through_menu(*window, qPrintable(action), [&](QDialog &dialog) {
            if (while_open) {
                other_copy_writes();
            } else if (backups) {
                QCOMPARE(test_support::find_child<QSpinBox>(dialog, "retention")->value(), 100);
            } else if (appearance) {
                QCOMPARE(test_support::find_child<QSpinBox>(dialog, "font_size")->value(), 14);
                QCOMPARE(test_support::find_child<QCheckBox>(dialog, "show_grid")->isChecked(), false);
                QCOMPARE(test_support::find_child<QComboBox>(dialog, "theme")->currentText(),
                         QStringLiteral("Dark"));
            }
            // Each dialog changes just one key: backups turns "enabled" off, appearance sets
            // row_height to 40, and colours sets the high-priority swatch.
            if (backups)
                test_support::find_child<QCheckBox>(dialog, "enabled")->setChecked(false);
            else if (appearance)
                test_support::find_child<QSpinBox>(dialog, "row_height")->setValue(40);
            else
                change_something(dialog);
            store_button(dialog)->click();
            QVERIFY(!dialog.isVisible());
        });
        QVERIFY(message_boxes::take_answered().isEmpty());

        const auto disk = fixture->on_disk();
        // In the while-open rows the controls still hold 20, 10 and Light. These checks pass only
        // if saving writes back just the keys the user changed.
        QCOMPARE(disk->value(QStringLiteral("backups/retention")).toString(), QStringLiteral("100"));
        QCOMPARE(disk->value(QStringLiteral("backups/enabled")).toString(),
                 backups ? QStringLiteral("false") : QStringLiteral("true"));
        QCOMPARE(disk->value(QStringLiteral("appearance/font_size")).toString(), QStringLiteral("14"));
        QCOMPARE(disk->value(QStringLiteral("appearance/show_grid")).toString(), QStringLiteral("false"));
        QCOMPARE(disk->value(QStringLiteral("appearance/theme")).toString(), QStringLiteral("Dark"));
        // row_height appears in neither file, so it must be empty unless the appearance dialog set
        // it.
        QCOMPARE(disk->value(QStringLiteral("appearance/row_height")).toString(),
                 appearance ? QStringLiteral("40") : QString());
        QCOMPARE(disk->value(QStringLiteral("colors/light/panel")).toString(), QStringLiteral("#fafafa"));
        if (!backups && !appearance)
            QCOMPARE(disk->value(QStringLiteral("priority_colors/light/high")).toString(),
                     QStringLiteral("#123456"));
    }

    void cancel_writes_nothing_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("appearance") << QStringLiteral("appearance_action");
        QTest::newRow("colours") << QStringLiteral("color_action");
        QTest::newRow("backups") << QStringLiteral("backup_settings_action");
    }
    // Cancelling after a change must leave the file bytes, the style sheet, the window font and
    // the painted cell exactly as they were.
    void cancel_writes_nothing() {
        QFETCH(QString, action);
        auto window = make_window();
        // The sync flushes anything the window wrote while starting, so the snapshot is not taken
        // against a pending write.
        fixture->settings().sync();
        const QByteArray file_before = fixture->file_bytes();
        const QString style_before = qApp->styleSheet();
        const QFont font_before = window->font();
        const QColor cell_before = cell_color(*window, 0, 4);

        open_through_menu(*window, qPrintable(action), [](QDialog &dialog) {
            change_something(dialog);
            cancel_button(dialog)->click();
        });
        // A second sync before comparing makes any change the dialog kept in memory reach the
        // file, where it would show.
        fixture->settings().sync();
        QCOMPARE(fixture->file_bytes(), file_before);
        QCOMPARE(qApp->styleSheet(), style_before);
        QCOMPARE(window->font(), font_before);
        QCOMPARE(cell_color(*window, 0, 4), cell_before);
    }

    // Uses the same three dialog rows as cancel_writes_nothing.
    void unwritable_settings_warn_and_keep_the_dialog_open_data() { cancel_writes_nothing_data(); }
    void unwritable_settings_warn_and_keep_the_dialog_open() {
        QFETCH(QString, action);
        const auto unwritable = SettingsFixture::unwritable();
        // Set on the in-memory settings only, since the file cannot be written.
        unwritable->settings().setValue(QStringLiteral("startup/welcome_seen"), true);
        auto window = make_window(unwritable->settings());
        const QFont font_before = window->font();
        const QColor cell_before = cell_color(*window, 0, 4);

        message_boxes::queue_answer(QMessageBox::Ok);
        // Starts false, the opposite of store_without_warning, so only a dialog still visible
        // after the click passes.
        bool open_after_store = false;
        open_through_menu(*window, qPrintable(action), [&](QDialog &dialog) {
            change_something(dialog);
            store_button(dialog)->click();
            open_after_store = dialog.isVisible();
        });
        QVERIFY(open_after_store);
        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(boxes.first().title, QStringLiteral("Settings Not Saved"));
        // The warning must name the settings file, in the platform's own path form.
        QVERIFY(boxes.first().text.contains(QDir::toNativeSeparators(unwritable->path())));
        // The window goes on with the settings it has.
        QCOMPARE(window->font(), font_before);
        QCOMPARE(cell_color(*window, 0, 4), cell_before);
    }

    // The key each dialog's change_something sets, and the value it stores there.
    void saves_after_a_failed_one_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("appearance") << QStringLiteral("appearance_action")
                                    << QStringLiteral("appearance/font_size") << QStringLiteral("14");
        QTest::newRow("colours") << QStringLiteral("color_action")
                                 << QStringLiteral("priority_colors/light/high") << QStringLiteral("#123456");
        QTest::newRow("backups") << QStringLiteral("backup_settings_action")
                                 << QStringLiteral("backups/retention") << QStringLiteral("33");
    }
    // A save that failed must not keep its value, and once the folder is writable a later save
    // must succeed on its own.
    void saves_after_a_failed_one() {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const auto blocked = SettingsFixture::unwritable();
        blocked->settings().setValue(QStringLiteral("startup/welcome_seen"), true);
        auto window = make_window(blocked->settings());

        message_boxes::queue_answer(QMessageBox::Ok);
        open_through_menu(*window, qPrintable(action), [](QDialog &dialog) {
            change_something(dialog);
            store_button(dialog)->click();
        });
        QCOMPARE(message_boxes::take_answered().size(), 1);
        // After the failed write the value is not held in memory either.
        QVERIFY(blocked->settings().value(key).toString() != value);

        // Once the folder can be written, the next save is judged by its own write.
        QVERIFY(blocked->unblock());
        store_without_warning(*window, action, change_something);
        // A failed QVERIFY inside store_without_warning returns only from that helper, so the test
        // checks for failure and stops here.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(blocked->settings().value(key).toString(), value);
        QCOMPARE(blocked->on_disk()->value(key).toString(), value);
        // A later write keeps the user's value.
        blocked->settings().sync();
        QCOMPARE(blocked->on_disk()->value(key).toString(), value);
    }

    // Each malformed file from malformed_settings_files yields three rows, one per dialog. The
    // appearance row stores word_wrap rather than a font size.
    void malformed_settings_file_saves_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        for (const auto &file : malformed_settings_files()) {
            const QString name = QString::fromLatin1(file.first);
            QTest::newRow(qPrintable(name + QStringLiteral(", appearance")))
                << file.second << QStringLiteral("appearance_action")
                << QStringLiteral("appearance/word_wrap") << QStringLiteral("true");
            QTest::newRow(qPrintable(name + QStringLiteral(", colours")))
                << file.second << QStringLiteral("color_action")
                << QStringLiteral("priority_colors/light/high") << QStringLiteral("#123456");
            QTest::newRow(qPrintable(name + QStringLiteral(", backups")))
                << file.second << QStringLiteral("backup_settings_action")
                << QStringLiteral("backups/retention") << QStringLiteral("33");
        }
    }
    // A save onto a malformed settings file must succeed with no warning and leave a file that
    // reads back without error.
    void malformed_settings_file_saves() {
        QFETCH(QByteArray, content);
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Replaces the init fixture with one whose file holds the malformed bytes.
        fixture = std::make_unique<SettingsFixture>(content);
        fixture->settings().setValue(QStringLiteral("startup/welcome_seen"), true);
        auto window = make_window();

        store_without_warning(*window, action, [](QDialog &dialog) {
            if (auto *wrap = dialog.findChild<QCheckBox *>(QStringLiteral("word_wrap")))
                wrap->setChecked(true);
            else
                change_something(dialog);
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(fixture->settings().value(key).toString(), value);
        // The file is written again whole, in a form read without error.
        const auto on_disk = fixture->on_disk();
        // allKeys forces a full read, so status() reports any error found in parsing the rewritten
        // file.
        on_disk->allKeys();
        QCOMPARE(on_disk->status(), QSettings::NoError);
        QCOMPARE(on_disk->value(key).toString(), value);
        // Unless this row stored its own value there, retention must read as the expected 7 after
        // the rewrite.
        QCOMPARE(on_disk->value(QStringLiteral("backups/retention")).toString(),
                 key == QLatin1String("backups/retention") ? value : QStringLiteral("7"));
    }
};

// Creates the application object the widgets need and runs every private slot as a test, each data
// slot feeding its rows to the test of the same name.
QTEST_MAIN(TestMainWindowSettings)
#include "test_main_window_settings.moc"
