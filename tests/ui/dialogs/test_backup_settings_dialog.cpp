/*
 * Exercises the backup settings dialog: an enabled check box, a retention spin box shown in days,
 * a note label shown when the count on screen is not the one in force, and Save and Cancel in a
 * button box. Each test seeds a SettingsFixture, builds the dialog on its settings, drives the
 * controls through helpers that find them by object name, and checks the file through a disk copy.
 * For concurrent saves, a second settings object reached through a folder link acts as another
 * running copy that writes the file behind the dialog's back. cleanup() clears queued message-box
 * answers between tests.
 */
#include "settings_fixture.h"
#include "ui/dialogs/backup_settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

class TestBackupSettingsDialog : public QObject {
    Q_OBJECT

    static QCheckBox *enabled(QDialog &dialog) {
        // The helpers dereference or return findChild results directly, so the dialog must give
        // its controls these object names.
        return dialog.findChild<QCheckBox *>(QStringLiteral("enabled"));
    }
    static QSpinBox *retention(QDialog &dialog) {
        return dialog.findChild<QSpinBox *>(QStringLiteral("retention"));
    }
    static QPushButton *button(QDialog &dialog, QDialogButtonBox::StandardButton which) {
        // The button is looked up by standard role, such as Save or Cancel, inside the box named
        // "buttons".
        return dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttons"))->button(which);
    }

private Q_SLOTS:
    // Runs after each test function, so an answer left in the queue cannot answer a box in the
    // next test.
    void cleanup() { message_boxes::clear_queue(); }

    // The dialog shows what the file holds, with a note where the count shown is not the
    // one in force; Save with nothing changed writes both keys as shown, so the count
    // shown is the one in force from the next start. A count above the box's usual
    // range is shown, and saved, as it is.
    void filled_from_the_file_and_saved_unchanged_data() {
        // Each row gives the seed, what the two controls and the note show, and the texts both
        // keys hold after Save.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("shown_enabled");
        QTest::addColumn<int>("shown_retention");
        QTest::addColumn<bool>("note");             // the count shown is not in force
        QTest::addColumn<QString>("saved_enabled"); // the file's texts after Save
        QTest::addColumn<QString>("saved_retention");
        // Nothing stored: enabled and 20 days are shown, with no note.
        QTest::newRow("nothing stored") << QByteArray() << true << 20 << false << "true"
                                        << "20";
        QTest::newRow("stored") << QByteArray("[backups]\nenabled=false\nretention=7\n") << false << 7
                                << false << "false"
                                << "7";
        // A count of 1 shows 2, the box minimum, with no note, and Save writes 2.
        QTest::newRow("below the range")
            << QByteArray("[backups]\nretention=1\n") << true << 2 << false << "true"
            << "2";
        // 500 is shown and saved as it is; the box's maximum rises to hold it.
        QTest::newRow("above 100") << QByteArray("[backups]\nretention=500\n") << true << 500 << false
                                   << "true"
                                   << "500";
        QTest::newRow("zero fraction, flag as a word")
            << QByteArray("[backups]\nenabled=no\nretention=50.0\n") << false << 50 << false << "false"
            << "50";
        // 12.5 is not a whole number: the default 20 is shown with the note, and Save writes 20 so
        // the shown count is the one in force.
        QTest::newRow("not a whole number")
            << QByteArray("[backups]\nretention=12.5\n") << true << 20 << true << "true"
            << "20";
        QTest::newRow("a word") << QByteArray("[backups]\nretention=abc\n") << true << 20 << true << "true"
                                << "20";
        // The unconfirmed flag brings the note even for a valid count; Save writes the count and
        // drops that key.
        QTest::newRow("marked unconfirmed")
            << QByteArray("[backups]\nretention=9\nretention_unconfirmed=true\n") << true << 9 << true
            << "true"
            << "9";
    }

    void filled_from_the_file_and_saved_unchanged() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, shown_enabled);
        QFETCH(int, shown_retention);
        QFETCH(bool, note);
        QFETCH(QString, saved_enabled);
        QFETCH(QString, saved_retention);
        SettingsFixture fixture(ini);
        BackupSettingsDialog dialog(fixture.settings());
        dialog.show();
        QCOMPARE(enabled(dialog)->isChecked(), shown_enabled);
        QCOMPARE(retention(dialog)->value(), shown_retention);
        // The spin box text carries a " days" suffix, for example "7 days".
        QCOMPARE(retention(dialog)->text(), QStringLiteral("%1 days").arg(shown_retention));
        const auto *shown_note = dialog.findChild<QLabel *>(QStringLiteral("retention_note"));
        // The label may be missing; the && makes a missing label count as no note.
        QCOMPARE(shown_note && shown_note->isVisible(), note);

        button(dialog, QDialogButtonBox::Save)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        const auto disk = fixture.on_disk();
        QCOMPARE(disk->value(QStringLiteral("backups/enabled")).toString(), saved_enabled);
        QCOMPARE(disk->value(QStringLiteral("backups/retention")).toString(), saved_retention);
        // The unconfirmed marker must be gone after any Save, whatever the row seeded.
        QVERIFY(!disk->contains(QStringLiteral("backups/retention_unconfirmed")));
        // No row raises a message box on Save.
        QVERIFY(message_boxes::take_answered().isEmpty());
    }

    void count_above_100_is_in_range_and_can_be_lowered() {
        SettingsFixture fixture(QByteArray("[backups]\nretention=500\n"));
        BackupSettingsDialog dialog(fixture.settings());
        QSpinBox *box = retention(dialog);
        // With 500 stored the range runs from 2 to 500, so 500 is inside it.
        QCOMPARE(box->minimum(), 2);
        QCOMPARE(box->maximum(), 500);
        // 150 lies inside the raised range and above the usual 100, and is saved as set.
        box->setValue(150);
        button(dialog, QDialogButtonBox::Save)->click();
        QCOMPARE(fixture.on_disk()->value(QStringLiteral("backups/retention")).toInt(), 150);

        SettingsFixture small(QByteArray("[backups]\nretention=7\n"));
        BackupSettingsDialog usual(small.settings());
        // With 7 stored the maximum stays 100, so the raised maximum follows the stored count
        // only.
        QCOMPARE(retention(usual)->maximum(), 100);
    }

    void changed_controls_are_saved() {
        // retention is not stored at all, yet the value set here must still be written.
        SettingsFixture fixture(QByteArray("[backups]\nenabled=false\n"));
        BackupSettingsDialog dialog(fixture.settings());
        enabled(dialog)->setChecked(true);
        retention(dialog)->setValue(45);
        button(dialog, QDialogButtonBox::Save)->click();
        const auto disk = fixture.on_disk();
        QCOMPARE(disk->value(QStringLiteral("backups/enabled")).toBool(), true);
        QCOMPARE(disk->value(QStringLiteral("backups/retention")).toInt(), 45);
    }

    // Another running copy saves keys while the dialog is open. Save writes what the user
    // changed here, and both keys as shown, but a key left as it was shown keeps the value
    // the other copy saved since; so do the keys this dialog does not show.
    void another_copys_save_stands_data() {
        // An empty string means the other copy does not save that key; a set_retention of zero
        // means the user leaves the count as shown.
        QTest::addColumn<QString>("other_enabled"); // what the other copy saves, if anything
        QTest::addColumn<QString>("other_retention");
        QTest::addColumn<bool>("set_enabled"); // what the user sets here, if anything
        QTest::addColumn<int>("set_retention");
        QTest::addColumn<QString>("saved_enabled");
        QTest::addColumn<QString>("saved_retention");
        // set_enabled false differs from the seeded true, so the flag counts as changed here; the
        // count is untouched, so the other copy's 100 stands.
        QTest::newRow("count saved there, flag changed here") << QString() << "100" << false << 0 << "false"
                                                              << "100";
        // set_enabled true equals the shown true, so the flag is left as shown and the other
        // copy's false is saved, while the count changed here is written.
        QTest::newRow("flag saved there, count changed here") << "false" << QString() << true << 45 << "false"
                                                              << "45";
        QTest::newRow("both saved there, nothing changed here") << "false"
                                                                << "100" << true << 0 << "false"
                                                                << "100";
        // A count changed here wins over the other copy's: 45 over 100.
        QTest::newRow("count saved there and changed here") << QString() << "100" << true << 45 << "true"
                                                            << "45";
        // Nothing saved elsewhere and nothing changed: the seeded true and 20 are written back.
        QTest::newRow("nothing saved there") << QString() << QString() << true << 0 << "true"
                                             << "20";
    }
    void another_copys_save_stands() {
        QFETCH(QString, other_enabled);
        QFETCH(QString, other_retention);
        QFETCH(bool, set_enabled);
        QFETCH(int, set_retention);
        QFETCH(QString, saved_enabled);
        QFETCH(QString, saved_retention);
        SettingsFixture fixture(
            QByteArray("[appearance]\nfont_size=10\n[backups]\nenabled=true\nretention=20\n"));
        const std::unique_ptr<QSettings> other = fixture.other_copy();
        QVERIFY(other);
        // Checks that the link reaches the same file before the dialog opens.
        QCOMPARE(other->value(QStringLiteral("backups/retention")).toString(), QStringLiteral("20"));

        BackupSettingsDialog dialog(fixture.settings());
        dialog.show();
        // A value of another length: Qt reads the file again only when its size or time
        // changed, and the time may not have moved on a fast machine.
        other->setValue(QStringLiteral("appearance/font_size"), 9);
        // Only the keys a row names are saved by the other copy.
        if (!other_enabled.isEmpty())
            other->setValue(QStringLiteral("backups/enabled"), other_enabled);
        if (!other_retention.isEmpty())
            other->setValue(QStringLiteral("backups/retention"), other_retention);
        other->sync();
        QCOMPARE(other->status(), QSettings::NoError);
        // The dialog's settings have not seen it: only the file has.
        QCOMPARE(fixture.settings().value(QStringLiteral("appearance/font_size")).toString(),
                 QStringLiteral("10"));

        // Setting the flag to the value it already shows leaves it as shown, which is how rows
        // with true express no change.
        enabled(dialog)->setChecked(set_enabled);
        if (set_retention != 0)
            retention(dialog)->setValue(set_retention);
        button(dialog, QDialogButtonBox::Save)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(message_boxes::take_answered().isEmpty());

        const auto disk = fixture.on_disk();
        QCOMPARE(disk->value(QStringLiteral("backups/enabled")).toString(), saved_enabled);
        QCOMPARE(disk->value(QStringLiteral("backups/retention")).toString(), saved_retention);
        // font_size, saved only by the other copy in a group this dialog does not show, must
        // survive Save.
        QCOMPARE(disk->value(QStringLiteral("appearance/font_size")).toString(), QStringLiteral("9"));
    }

    void cancel_writes_nothing() {
        const QByteArray ini("[backups]\nenabled=true\nretention=9\n");
        SettingsFixture fixture(ini);
        BackupSettingsDialog dialog(fixture.settings());
        dialog.show();
        enabled(dialog)->setChecked(false);
        retention(dialog)->setValue(60);
        // Both controls are changed before Cancel, so any write of them would show in the bytes
        // below.
        button(dialog, QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(fixture.file_bytes(), ini);
        // The in-memory settings still read the seeded 9, not the 60 set on screen.
        QCOMPARE(fixture.settings().value(QStringLiteral("backups/retention")).toInt(), 9);
    }

    void unwritable_file_warns_and_stays_open() {
        // The folder of the settings file is a plain file, so Save cannot write.
        const auto fixture = SettingsFixture::unwritable();
        BackupSettingsDialog dialog(fixture->settings());
        dialog.show();
        retention(dialog)->setValue(33);
        // One queued Ok answers the warning box, so the click returns instead of waiting for a
        // user.
        message_boxes::queue_answer(QMessageBox::Ok);
        button(dialog, QDialogButtonBox::Save)->click();

        const auto boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QVERIFY(boxes[0].text.contains(QStringLiteral("could not be saved")));
        // QVERIFY2 prints the whole box text when the path is missing, to show what was said
        // instead.
        QVERIFY2(boxes[0].text.contains(QDir::toNativeSeparators(fixture->path())),
                 qPrintable(boxes[0].text));
        QVERIFY(dialog.isVisible());
        // The dialog neither closes nor reports acceptance after a failed save.
        QVERIFY(dialog.result() != QDialog::Accepted);
        // The running program does not act on a value that was never saved.
        QVERIFY(!fixture->settings().contains(QStringLiteral("backups/retention")));
    }
};

QTEST_MAIN(TestBackupSettingsDialog)
#include "test_backup_settings_dialog.moc"
