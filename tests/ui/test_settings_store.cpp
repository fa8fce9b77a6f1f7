#include "core/locked_file.h"
#include "core/store/data_manager.h"
#include "dialogs/settings_fixture.h"
#include "support/test_support.h"
#include "ui/dialogs/backup_settings_dialog.h"
#include "ui/main_window/startup_backup.h"
#include "ui/support/message_boxes.h"
#include "ui/theme/settings_saving.h"
#include "ui/theme/settings_store.h"
#include "ui/theme/theme_colors.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace settings_store;

namespace {

// text in one of the encodings settings files are found in: "Latin-1", "UTF-8",
// "UTF-16LE" or "UTF-16BE", the last three also " with mark" (a byte-order mark).
QByteArray encoded(const QString &text, const QString &encoding) {
    if (encoding == QLatin1String("Latin-1"))
        return text.toLatin1();
    const bool marked = encoding.endsWith(QLatin1String(" with mark"));
    if (encoding.startsWith(QLatin1String("UTF-8")))
        return (marked ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    const bool big = encoding.startsWith(QLatin1String("UTF-16BE"));
    QByteArray bytes = marked ? QByteArray(big ? "\xFE\xFF" : "\xFF\xFE") : QByteArray();
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        bytes += big ? high : low;
        bytes += big ? low : high;
    }
    return bytes;
}

const QStringList kEncodings{QStringLiteral("UTF-8"),
                             QStringLiteral("UTF-8 with mark"),
                             QStringLiteral("UTF-16LE with mark"),
                             QStringLiteral("UTF-16BE with mark"),
                             QStringLiteral("UTF-16LE"),
                             QStringLiteral("UTF-16BE"),
                             QStringLiteral("Latin-1")};

// Every key of a settings file with its value as the window reads it, "key=value".
QStringList window_reads(const QSettings &settings) {
    QStringList keys;
    for (const QString &key : settings.allKeys()) {
        QString value = settings.value(key).toString();
        for (const TextSetting &setting : {FONT_FAMILY, THEME}) {
            if (key == setting.key)
                value = read_text(settings, setting);
        }
        for (const IntSetting &setting : {FONT_SIZE, BACKUP_RETENTION}) {
            if (key == setting.key)
                value = QString::number(read_int(settings, setting));
        }
        if (key == BACKUPS_ENABLED.key)
            value = read_flag(settings, BACKUPS_ENABLED) ? QStringLiteral("true") : QStringLiteral("false");
        keys << key + QLatin1Char('=') + value;
    }
    return keys;
}

} // namespace

// Reads settings files as the program finds them on disk after a restart.
class TestSettingsStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;

    QString ini_path() const { return tmp_->filePath(QStringLiteral("quorvin_settings.ini")); }

    QByteArray file_content() const {
        QFile file(ini_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The reader of the given kind applied to key, in a comparable text form.
    static QString read_as(const QSettings &settings, const QString &kind, const QString &key) {
        if (kind == QLatin1String("text"))
            return read_text(settings, key, QStringLiteral("default"));
        if (kind == QLatin1String("flag"))
            return read_flag(settings, key, true) ? QStringLiteral("true") : QStringLiteral("false");
        if (kind == QLatin1String("bytes"))
            return QString::fromLatin1(read_bytes(settings, key));
        if (kind == QLatin1String("color"))
            return theme_colors::read_color(settings, key, QStringLiteral("fallback"));
        if (kind == QLatin1String("sort")) {
            const auto order = read_sort_order(settings);
            return !order                          ? QStringLiteral("unchanged")
                   : *order == Qt::DescendingOrder ? QStringLiteral("descending")
                                                   : QStringLiteral("ascending");
        }
        for (const IntSetting &setting :
             {FONT_SIZE, CELL_PADDING, BACKUP_RETENTION, TABLE_LAYOUT_VERSION, column_width_setting(6)}) {
            if (setting.key == key)
                return QString::number(read_int(settings, setting));
        }
        return QStringLiteral("no such key");
    }

    // Automatic backups made 1 .. count days ago in store's backups folder, newest first.
    static QStringList make_old_backups(const DataManager &store, int count) {
        QDir().mkpath(store.backups_root);
        QStringList old;
        const QDateTime now = QDateTime::currentDateTime();
        for (int days = 1; days <= count; ++days) {
            const QDateTime made_at = now.addDays(-days);
            old << QStringLiteral("tracker_auto_%1_000000.db")
                       .arg(made_at.toString(QStringLiteral("yyyyMMdd_HHmmss")));
            QFile file(QDir(store.backups_root).filePath(old.last()));
            if (!file.open(QIODevice::WriteOnly) ||
                !file.setFileTime(made_at, QFileDevice::FileModificationTime))
                qFatal("Could not make an old backup");
        }
        return old;
    }

    // A data store in the temporary folder with count automatic backups of earlier days
    // (old: their names, newest first).
    std::unique_ptr<DataManager> store_with_old_backups(int count, QStringList &old) const {
        if (!QDir().mkpath(tmp_->filePath(QStringLiteral("data"))))
            qFatal("Could not make the data folder");
        auto store = std::make_unique<DataManager>(tmp_->filePath(QStringLiteral("data/tracker_data.db")));
        old = make_old_backups(*store, count);
        return store;
    }

    // A start on settings as the window makes it: the day's backup, removed again so that
    // the next start makes one too.
    static void start_on(const DataManager &store, const QSettings &settings) {
        { const StartupBackup backup(store, settings); }
        QCOMPARE(remove_todays_backups(store), 1);
    }

    // Removes the automatic backups of today, so that the next start makes one again;
    // returns how many there were.
    static int remove_todays_backups(const DataManager &store) {
        const QString today =
            QStringLiteral("tracker_auto_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd_"));
        QDir folder(store.backups_root);
        int removed = 0;
        for (const QString &name : folder.entryList({today + QLatin1Char('*')}, QDir::Files))
            removed += folder.remove(name) ? 1 : 0;
        return removed;
    }

    // The automatic backups of other days, newest first.
    static QStringList old_backups_left(const DataManager &store) {
        return QDir(store.backups_root)
            .entryList({QStringLiteral("tracker_auto_*.db")}, QDir::Files, QDir::Name | QDir::Reversed);
    }

private Q_SLOTS:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
    }
    void cleanup() { message_boxes::clear_queue(); }

    void readers_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("line"); // the key's line under [g]; empty for an absent key
        QTest::addColumn<QString>("expected");

        const QString font = FONT_SIZE.key;
        const QString retention = BACKUP_RETENTION.key;
        QTest::newRow("int missing") << "int" << font << ""
                                     << "10";
        QTest::newRow("int valid") << "int" << font << "font_size=12"
                                   << "12";
        QTest::newRow("int blanks around") << "int" << font << "font_size= 14 "
                                           << "14";
        QTest::newRow("int above range") << "int" << font << "font_size=40"
                                         << "18";
        QTest::newRow("int below range") << "int" << font << "font_size=3"
                                         << "9";
        QTest::newRow("int unparseable") << "int" << font << "font_size=big"
                                         << "10";
        QTest::newRow("int fraction") << "int" << font << "font_size=12.5"
                                      << "10";
        QTest::newRow("int zero fraction") << "int" << font << "font_size=12.0"
                                           << "12";
        QTest::newRow("retention zero fraction") << "int" << retention << "retention=50.00"
                                                 << "50";
        QTest::newRow("int fraction without digits") << "int" << font << "font_size=12."
                                                     << "10";
        QTest::newRow("int stored as bytes") << "int" << font << "font_size=@ByteArray(12)"
                                             << "12";
        QTest::newRow("int list") << "int" << font << "font_size=1,2"
                                  << "10";
        QTest::newRow("padding zero is in range") << "int" << CELL_PADDING.key << "cell_padding=0"
                                                  << "0";
        QTest::newRow("retention no upper bound") << "int" << retention << "retention=500"
                                                  << "500";
        QTest::newRow("retention below two") << "int" << retention << "retention=1"
                                             << "2";
        QTest::newRow("retention unparseable keeps default") << "int" << retention << "retention=twenty"
                                                             << "20";
        QTest::newRow("retention huge") << "int" << retention << "retention=99999999999"
                                        << "2147483647";
        QTest::newRow("unbounded int negative") << "int" << TABLE_LAYOUT_VERSION.key << "layout_version=-4"
                                                << "-4";
        QTest::newRow("column width clamped")
            << "int" << QStringLiteral("table/column_width_6") << "column_width_6=2000"
            << "800";

        QTest::newRow("flag missing") << "flag"
                                      << "g/flag"
                                      << ""
                                      << "true";
        QTest::newRow("flag false") << "flag"
                                    << "g/flag"
                                    << "flag=false"
                                    << "false";
        QTest::newRow("flag zero") << "flag"
                                   << "g/flag"
                                   << "flag=0"
                                   << "false";
        QTest::newRow("flag true") << "flag"
                                   << "g/flag"
                                   << "flag=true"
                                   << "true";
        QTest::newRow("flag no") << "flag"
                                 << "g/flag"
                                 << "flag=no"
                                 << "false";
        QTest::newRow("flag off, capitals, blanks") << "flag"
                                                    << "g/flag"
                                                    << "flag= OFF "
                                                    << "false";
        QTest::newRow("flag FALSE") << "flag"
                                    << "g/flag"
                                    << "flag=FALSE"
                                    << "false";
        QTest::newRow("flag yes") << "flag"
                                  << "g/flag"
                                  << "flag=yes"
                                  << "true";
        QTest::newRow("flag unreadable keeps default") << "flag"
                                                       << "g/flag"
                                                       << "flag=nope"
                                                       << "true";
        QTest::newRow("flag empty keeps default") << "flag"
                                                  << "g/flag"
                                                  << "flag="
                                                  << "true";

        QTest::newRow("text missing") << "text"
                                      << "g/t"
                                      << ""
                                      << "default";
        QTest::newRow("text valid") << "text"
                                    << "g/t"
                                    << "t=Dark"
                                    << "Dark";
        QTest::newRow("text quoted commas") << "text"
                                            << "g/t"
                                            << "t=\"3,1,2\""
                                            << "3,1,2";
        QTest::newRow("text unquoted commas") << "text"
                                              << "g/t"
                                              << "t=3,1,2"
                                              << "3,1,2";

        QTest::newRow("bytes missing") << "bytes"
                                       << "g/b"
                                       << ""
                                       << "";
        QTest::newRow("bytes valid") << "bytes"
                                     << "g/b"
                                     << "b=@ByteArray(geo)"
                                     << "geo";
        QTest::newRow("bytes empty") << "bytes"
                                     << "g/b"
                                     << "b=@ByteArray()"
                                     << "";
        QTest::newRow("bytes wrong type") << "bytes"
                                          << "g/b"
                                          << "b=geo"
                                          << "";

        QTest::newRow("color missing") << "color"
                                       << "g/c"
                                       << ""
                                       << "fallback";
        QTest::newRow("color upper case") << "color"
                                          << "g/c"
                                          << "c=#ABCDEF"
                                          << "#abcdef";
        QTest::newRow("color name") << "color"
                                    << "g/c"
                                    << "c=red"
                                    << "#ff0000";
        QTest::newRow("color with alpha") << "color"
                                          << "g/c"
                                          << "c=#80ff0000"
                                          << "#ff0000";
        QTest::newRow("color empty") << "color"
                                     << "g/c"
                                     << "c="
                                     << "fallback";
        QTest::newRow("color five digits") << "color"
                                           << "g/c"
                                           << "c=#12345"
                                           << "fallback";
        QTest::newRow("color no colour") << "color"
                                         << "g/c"
                                         << "c=notacolor"
                                         << "fallback";

        QTest::newRow("sort missing") << "sort" << SORT_ORDER << ""
                                      << "ascending";
        QTest::newRow("sort ascending") << "sort" << SORT_ORDER << "sort_order=0"
                                        << "ascending";
        QTest::newRow("sort descending") << "sort" << SORT_ORDER << "sort_order=1"
                                         << "descending";
        QTest::newRow("sort other") << "sort" << SORT_ORDER << "sort_order=2"
                                    << "unchanged";
        QTest::newRow("sort unparseable") << "sort" << SORT_ORDER << "sort_order=down"
                                          << "unchanged";
    }

    void readers() {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QString, line);
        QFETCH(QString, expected);

        const QString group = key.section(QLatin1Char('/'), 0, 0);
        QByteArray content = "[" + group.toUtf8() + "]\n";
        if (!line.isEmpty())
            content += line.toUtf8() + "\n";
        QVERIFY(test_support::write_file(ini_path(), content));

        const QSettings settings(ini_path(), QSettings::IniFormat);
        QCOMPARE(read_as(settings, kind, key), expected);
        // Reading never rewrites the stored value.
        QCOMPARE(file_content(), content);
    }

    void values_written_in_memory_read_like_values_from_disk() {
        QSettings settings(ini_path(), QSettings::IniFormat);
        settings.setValue(FONT_SIZE.key, 40);
        settings.setValue(SORT_ORDER, 1);
        settings.setValue(WORD_WRAP.key, true);
        QCOMPARE(read_int(settings, FONT_SIZE), 18);
        QCOMPARE(read_sort_order(settings), std::optional<Qt::SortOrder>(Qt::DescendingOrder));
        QCOMPARE(read_flag(settings, WORD_WRAP), true);
    }

    void batch_is_on_disk_when_the_writer_returns() {
        QSettings settings(ini_path(), QSettings::IniFormat);
        QVERIFY(write_batch(settings, {{BACKUPS_ENABLED.key, false}, {BACKUP_RETENTION.key, 7}}));

        const QByteArray content = file_content();
        QVERIFY2(content.contains("enabled=false"), content.constData());
        QVERIFY2(content.contains("retention=7"), content.constData());
    }

    void writer_reports_a_file_that_cannot_be_written() {
        // A file where the settings folder belongs: the settings file cannot be created.
        const auto fixture = SettingsFixture::unwritable();
        QVERIFY(!write_batch(fixture->settings(), {{WELCOME_SEEN.key, true}}));
    }

    void a_write_after_a_failed_one_is_judged_by_its_own() {
        // The settings folder is a plain file at first, so the file cannot be created.
        const auto fixture = SettingsFixture::unwritable();
        QSettings &settings = fixture->settings();
        QVERIFY(!write_batch(settings, {{FONT_SIZE.key, 12}}));

        QVERIFY(fixture->unblock());
        QVERIFY(write_batch(settings, {{FONT_SIZE.key, 14}}));
        QVERIFY(write_file(settings)); // nothing left to write
        QCOMPARE(fixture->on_disk()->value(FONT_SIZE.key).toString(), QStringLiteral("14"));

        // Blocked again: the next write fails again.
        QVERIFY(fixture->block());
        QVERIFY(!write_batch(settings, {{FONT_SIZE.key, 16}}));
    }

    void malformed_file_is_rewritten_whole_data() {
        QTest::addColumn<QByteArray>("content");
        for (const auto &file : malformed_settings_files())
            QTest::newRow(file.first) << file.second;
    }
    void malformed_file_is_rewritten_whole() {
        QFETCH(QByteArray, content);
        SettingsFixture fixture(content);
        {
            // Qt takes the file as malformed, on opening or on reading its keys.
            const auto probe = fixture.on_disk();
            probe->allKeys();
            QCOMPARE(probe->status(), QSettings::FormatError);
        }
        QSettings &settings = fixture.settings();
        QCOMPARE(read_int(settings, BACKUP_RETENTION), 7);
        QVERIFY(write_batch(settings, {{WORD_WRAP.key, true}}));
        QVERIFY(write_batch(settings, {{SHOW_GRID.key, false}}));

        // The whole file is written again in a form Qt reads without error, with the
        // keys it could read and the new ones.
        QVERIFY(!fixture.file_bytes().startsWith("\xEF\xBB\xBF"));
        const auto on_disk = fixture.on_disk();
        on_disk->allKeys();
        QCOMPARE(on_disk->status(), QSettings::NoError);
        QCOMPARE(read_int(*on_disk, BACKUP_RETENTION), 7);
        QCOMPARE(read_flag(*on_disk, WORD_WRAP), true);
        QCOMPARE(read_flag(*on_disk, SHOW_GRID), false);
    }

    // A file Qt cannot read as it stands is kept under a name that says so before the
    // first write replaces it; one in another encoding (UTF-16, Latin-1) is read as text.
    // A file Qt reads is never copied.
    // A file damaged by hand while the program runs is kept beside it before the next write
    // replaces it, as at a start; where no copy can be kept it is not written over.
    void file_damaged_while_open_is_kept_before_a_write_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<bool>("copy_possible");
        const QByteArray start("[appearance]\nfont_size=11\n[backups]\nretention=50\n");
        QTest::newRow("an unclosed quote") << start + "[g]\nx=\"a\ny=b\n" << true;
        QTest::newRow("a malformed section") << start + "[broken\n" << true;
        QTest::newRow("an unclosed quote, no copy possible") << start + "[g]\nx=\"a\ny=b\n" << false;
    }
    void file_damaged_while_open_is_kept_before_a_write() {
        QFETCH(QByteArray, damage);
        QFETCH(bool, copy_possible);
        QVERIFY(
            test_support::write_file(ini_path(), "[appearance]\nfont_size=11\n[backups]\nretention=50\n"));
        const std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
        QCOMPARE(read_int(*settings, BACKUP_RETENTION), 50);
        QVERIFY(test_support::write_file(ini_path(), damage));
        const QString copy = tmp_->filePath(QStringLiteral("quorvin_settings.unreadable.ini"));
        if (!copy_possible)
            QVERIFY(QDir().mkdir(copy)); // takes the copy's name, and -2 to -100 below
        for (int n = 2; !copy_possible && n <= 100; ++n)
            QVERIFY(
                QDir().mkdir(tmp_->filePath(QStringLiteral("quorvin_settings.unreadable-%1.ini").arg(n))));
        QCOMPARE(write_batch(*settings, {{WORD_WRAP.key, true}}), copy_possible);
        if (copy_possible) {
            QCOMPARE(test_support::read_file(copy), damage);
        } else {
            QVERIFY(!settings_store::write_refusal(*settings).isEmpty());
            QCOMPARE(test_support::read_file(ini_path()), damage);
        }
    }

    void unreadable_file_is_kept_before_it_is_replaced_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("whole"); // every key of the file is read and written again
        const QString text = QStringLiteral(
            "[appearance]\nfont_family=\u00dcn\u00ef Sans\nfont_size=11\n[backups]\nretention=7\n");
        QString crlf = text;
        crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        for (const QString &encoding : kEncodings) {
            const bool other = !encoding.startsWith(QLatin1String("UTF-8"));
            for (const QString &lines : {text, crlf}) {
                QTest::addRow("%s, %s", qPrintable(encoding), lines == text ? "LF" : "CRLF")
                    << encoded(lines, encoding) << other << true;
            }
        }
        // NULs after the text, as a crash leaves them, are dropped by the first write.
        QTest::newRow("UTF-8, NULs at the end")
            << encoded(text, QStringLiteral("UTF-8")) + QByteArray(5, '\0') << true << true;
        QTest::newRow("UTF-16LE with mark, NULs at the end")
            << encoded(text, QStringLiteral("UTF-16LE with mark")) + QByteArray(3, '\0') << true << true;
        for (const auto &file : malformed_settings_files()) {
            if (qstrcmp(file.first, "byte-order mark") != 0)
                QTest::newRow(file.first) << file.second << true << false;
        }
        // A byte that is part of no UTF-8 character, in a comment or at the end of the file.
        QTest::newRow("UTF-8, a Latin-1 byte in a comment")
            << QByteArray("; caf\xE9\n") + encoded(text, QStringLiteral("UTF-8")) << true << true;
        QTest::newRow("UTF-8, cut short at the end")
            << encoded(text, QStringLiteral("UTF-8")) + QByteArray("[x]\ny=\xC3") << true << false;
        // A stray NUL makes no UTF-16 of a UTF-8 file; a NUL anywhere makes the file one
        // not read as written.
        QTest::newRow("UTF-8, a NUL in a value")
            << QByteArray("[appearance]\nfont_size=11\n[backups]\nretention=7\n[g]\nx=a\0b\n", 58) << true
            << false;
        // Lines Qt's reader does not take as they stand: one swallowed into the value
        // before it, or one whose key NULs make another.
        const QByteArray count_first("[appearance]\nfont_size=11\n[backups]\nretention=7\n[g]\n");
        QTest::newRow("an unclosed quote") << count_first + "x=\"a\ny=b\n" << true << false;
        QTest::newRow("a backslash at a line's end") << count_first + "x=a\\\ny=b\n" << true << false;
        QTest::newRow("NULs where a line began") << count_first + QByteArray(2, '\0') + "x=1\n"
                                                 << true << false;
    }
    void unreadable_file_is_kept_before_it_is_replaced() {
        QFETCH(QByteArray, content);
        QFETCH(bool, kept);
        QFETCH(bool, whole);
        QVERIFY(test_support::write_file(ini_path(), content));
        const QString copy = tmp_->filePath(QStringLiteral("quorvin_settings.unreadable.ini"));
        {
            const std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
            QCOMPARE(read_int(*settings, BACKUP_RETENTION), 7);
            QVERIFY(write_batch(*settings, {{WORD_WRAP.key, true}}));
        }
        QCOMPARE(test_support::read_file(copy), kept ? content : QByteArray("<missing>"));
        // Read through a copy, as a restarted program reads the file.
        const QString written = tmp_->filePath(QStringLiteral("written.ini"));
        QVERIFY(test_support::write_file(written, file_content()));
        const QSettings on_disk(written, QSettings::IniFormat);
        on_disk.allKeys();
        QCOMPARE(on_disk.status(), QSettings::NoError);
        QCOMPARE(read_int(on_disk, BACKUP_RETENTION), 7);
        QCOMPARE(read_flag(on_disk, WORD_WRAP), true);
        if (whole) {
            QCOMPARE(
                on_disk.allKeys(),
                QStringList({QStringLiteral("appearance/font_family"), QStringLiteral("appearance/font_size"),
                             QStringLiteral("appearance/word_wrap"), QStringLiteral("backups/retention")}));
            QCOMPARE(read_text(on_disk, FONT_FAMILY), QStringLiteral("\u00dcn\u00ef Sans"));
        }

        // The same unreadable file met again is not kept twice; another one is kept too.
        if (!kept)
            return;
        for (const QByteArray &again : {content, content + "\n[x\n"}) {
            QVERIFY(test_support::write_file(ini_path(), again));
            QVERIFY(write_batch(*settings_store::open(ini_path()), {{SHOW_GRID.key, false}}));
        }
        QStringList copies =
            QDir(tmp_->path()).entryList({QStringLiteral("*unreadable*")}, QDir::Files, QDir::Name);
        QCOMPARE(copies, QStringList({QStringLiteral("quorvin_settings.unreadable-2.ini"),
                                      QStringLiteral("quorvin_settings.unreadable.ini")}));
    }

    // The window reads every key of the settings file as written, in whatever encoding,
    // writable or not. The day's backup at start-up prunes to the kept number only when
    // the number was read from its own line as written, however malformed the rest of the
    // file; a number present but not whole, one missing from a file that is malformed or
    // cut short, or a file that cannot be decoded, makes the backup and deletes none.
    // Opening the file never changes it.
    void startup_backup_prunes_on_a_count_read_as_written_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QStringList>("keys"); // every key as the window reads it
        QTest::addColumn<bool>("made");        // the day's backup
        QTest::addColumn<int>("kept_old");     // of 22 older automatic backups, the newest kept

        // 95 bytes in UTF-8, 94 without the last line break.
        const QString text = QStringLiteral("[appearance]\nfont_family=\u00dcn\u00ef Sans\nfont_size=11\n"
                                            "theme=Dark\n[backups]\nenabled=true\nretention=3\n");
        const QStringList all_keys{
            QStringLiteral("appearance/font_family=\u00dcn\u00ef Sans"),
            QStringLiteral("appearance/font_size=11"), QStringLiteral("appearance/theme=Dark"),
            QStringLiteral("backups/enabled=true"), QStringLiteral("backups/retention=3")};
        const QStringList default_count{QStringLiteral("backups/retention=20")};
        QByteArray not_utf8 = encoded(text, QStringLiteral("UTF-8 with mark"));
        not_utf8.insert(not_utf8.indexOf(" Sans"), '\xFF');
        QStringList not_utf8_keys = all_keys;
        not_utf8_keys[0] = QStringLiteral("appearance/font_family=\u00dcn\u00ef\u00ff Sans");
        QStringList count_lost = all_keys;
        count_lost.removeLast();

        for (const bool writable : {true, false}) {
            const char *access = writable ? "writable" : "read-only";
            const auto row = [&](const QString &name, const QByteArray &content, const QStringList &keys,
                                 bool made, int kept_old) {
                QTest::addRow("%s, %s", qPrintable(name), access)
                    << content << writable << keys << made << kept_old;
            };
            for (const QString &encoding : kEncodings) {
                const QString lines = encoding.startsWith(QLatin1String("UTF-16")) &&
                                              !encoding.endsWith(QLatin1String(" with mark"))
                                          ? QStringLiteral("\n")
                                          : QStringLiteral("\r\n");
                const auto file = [&](const QString &lines_text) {
                    return encoded(QString(lines_text).replace(QLatin1String("\n"), lines), encoding);
                };
                row(encoding + QStringLiteral(", count 3"), file(text), all_keys, true, 2);
                row(encoding + QStringLiteral(", no count"),
                    file(QStringLiteral("[backups]\nenabled=true\n")),
                    {QStringLiteral("backups/enabled=true")}, true, 19);
                row(encoding + QStringLiteral(", count 50.5"),
                    file(QStringLiteral("[backups]\nretention=50.5\n")), default_count, true, 22);
                row(encoding + QStringLiteral(", backups off"),
                    file(QStringLiteral("[backups]\nenabled=false\nretention=3\n")),
                    {QStringLiteral("backups/enabled=false"), QStringLiteral("backups/retention=3")}, false,
                    22);
            }
            row(QStringLiteral("UTF-8 with mark and LF, count 3"),
                encoded(text, QStringLiteral("UTF-8 with mark")), all_keys, true, 2);
            row(QStringLiteral("UTF-16LE, CRLF, count 3"),
                encoded(QString(text).replace(QLatin1String("\n"), QLatin1String("\r\n")),
                        QStringLiteral("UTF-16LE")),
                all_keys, true, 2);
            // Only the bytes that are part of no UTF-8 character are read as Latin-1: the
            // rest of the file, and the count, as written.
            row(QStringLiteral("UTF-8 with mark, not valid UTF-8"), not_utf8, not_utf8_keys, true, 2);
            QStringList cafe_keys = all_keys;
            cafe_keys[0] = QStringLiteral("appearance/font_family=Caf\u00e9 Sans");
            row(QStringLiteral("UTF-8, a Latin-1 byte in a comment"),
                QByteArray("; caf\xE9 notes\n") + text.toUtf8(), all_keys, true, 2);
            row(QStringLiteral("UTF-8, a Latin-1 byte in a value"),
                text.toUtf8().replace("\xC3\x9Cn\xC3\xAF Sans", "Caf\xE9 Sans"), cafe_keys, true, 2);
            // A character cut short by the end of the file is a byte of no UTF-8 character.
            row(QStringLiteral("UTF-8, cut short at the end"),
                "[backups]\nretention=3\n[appearance]\nfont_family=Caf\xE9",
                {QStringLiteral("appearance/font_family=Caf\u00e9"), QStringLiteral("backups/retention=3")},
                true, 2);

            // NULs at the end, as a crash leaves them, after an odd and an even amount of
            // text; they are not read, and the count read from its own line counts. The
            // line they cut into may have been cut anywhere: it is not read.
            for (const QString &lines_text : {text, text.chopped(1)}) {
                const QByteArray utf8 = lines_text.toUtf8();
                const bool cut = !lines_text.endsWith(QLatin1Char('\n'));
                for (const int nuls : {1, 2, 255, 256}) {
                    row(QStringLiteral("UTF-8, %1 bytes and %2 NULs").arg(utf8.size()).arg(nuls),
                        utf8 + QByteArray(nuls, '\0'), cut ? count_lost : all_keys, true, cut ? 22 : 2);
                }
            }
            row(QStringLiteral("count 20 cut to 2 by NULs"),
                QByteArray("[appearance]\nfont_size=11\n[backups]\nretention=2") + QByteArray(3, '\0'),
                {QStringLiteral("appearance/font_size=11")}, true, 22);
            row(QStringLiteral("text size 14 cut to 1 by NULs"),
                QByteArray("[backups]\nretention=3\n[appearance]\nfont_size=1\0", 48),
                {QStringLiteral("backups/retention=3")}, true, 2);
            for (const QString &encoding :
                 {QStringLiteral("UTF-16LE with mark"), QStringLiteral("UTF-16BE")}) {
                row(encoding + QStringLiteral(" and 3 NULs"), encoded(text, encoding) + QByteArray(3, '\0'),
                    all_keys, true, 2);
            }
            // UTF-16 cut short: an odd byte, or half a surrogate pair, at its end. Such a
            // file is not read as written.
            row(QStringLiteral("UTF-16LE, an odd byte at the end"),
                encoded(text, QStringLiteral("UTF-16LE")) + QByteArray("\x41"), all_keys, true, 22);
            row(QStringLiteral("UTF-16BE with mark, half a surrogate pair at the end"),
                encoded(text + QChar(0xD83D), QStringLiteral("UTF-16BE with mark")), all_keys, true, 22);
            // NULs inside a UTF-16 file without a mark are text, as in one with a mark.
            const QString before_block = QStringLiteral("[appearance]\nfont_family=\u00dcn\u00ef Sans\n"
                                                        "font_size=11\ntheme=Dark\n");
            const QString after_block = QStringLiteral("\n[backups]\nenabled=true\nretention=3\n");
            for (const QString &encoding : {QStringLiteral("UTF-16LE"), QStringLiteral("UTF-16BE")}) {
                row(encoding + QStringLiteral(", a block of NULs inside"),
                    encoded(before_block, encoding) + QByteArray(16, '\0') + encoded(after_block, encoding),
                    all_keys, true, 2);
            }
            // A count missing from a file cut short may have been lost with its end.
            row(QStringLiteral("no count, NULs at the end"),
                QByteArray("[appearance]\nfont_size=11\n") + QByteArray(99, '\0'),
                {QStringLiteral("appearance/font_size=11")}, true, 22);
            // NULs in the middle are text, of a malformed line or of a value.
            QByteArray nul_line = text.toUtf8();
            nul_line.insert(nul_line.indexOf("theme="), QByteArray("\0\0\0\n", 4));
            row(QStringLiteral("NULs between lines"), nul_line, all_keys, true, 2);
            QByteArray nul_value = text.toUtf8();
            nul_value.insert(nul_value.indexOf("font_size=1") + 11, QByteArray("\0\0", 2));
            // A line holding a NUL gives no key.
            QStringList nul_value_keys = all_keys;
            nul_value_keys.removeAt(1);
            row(QStringLiteral("NULs in a value"), nul_value, nul_value_keys, true, 2);
            // Lines not taken as they stand give no key, and the lines after them are read
            // on their own: a value with a quote left open or a backslash at its end before
            // the count's line, NULs where the count's line began, the count continued on
            // the next line, one with text after its section header. A count read whole
            // from its own line counts; a flag whose line was not taken keeps its default.
            const QStringList count_only{QStringLiteral("backups/retention=3")};
            const QStringList enabled_only{QStringLiteral("backups/enabled=true")};
            // A damaged switch reads as on, and may have been meant as off: no pruning.
            row(QStringLiteral("an unclosed quote before the count"),
                "[backups]\nenabled=\"true\nretention=3\n", count_only, true, 22);
            row(QStringLiteral("a backslash at a line's end before the count"),
                "[backups]\nenabled=true\\\nretention=3\n", count_only, true, 22);
            row(QStringLiteral("a switch off with a comment after it"),
                "[backups]\nenabled=false ; off\nretention=3\n", count_only, true, 22);
            row(QStringLiteral("a switch given again on a damaged line"),
                "[backups]\nenabled=true\nenabled=false ; off for now\nretention=3\n",
                {QStringLiteral("backups/enabled=true"), QStringLiteral("backups/retention=3")}, true, 22);
            row(QStringLiteral("a switch holding no flag word"),
                "[backups]\nenabled=true, keep 3\nretention=3\n",
                {QStringLiteral("backups/enabled=true"), QStringLiteral("backups/retention=3")}, true, 22);
            // The count given again on a line not taken as it stands may be the one meant.
            for (const char *again : {"retention=30 ; thirty", "retention=\"30", "retention=30\\",
                                      "retention=3\\q0", "[backups] retention=30"})
                row(QStringLiteral("the count again as \"%1\"").arg(QLatin1String(again)),
                    QByteArray("[backups]\nenabled=true\nretention=3\n") + again + '\n',
                    {QStringLiteral("backups/enabled=true"), QStringLiteral("backups/retention=3")}, true,
                    22);
            row(QStringLiteral("NULs where the count's line began"),
                QByteArray("[backups]\nenabled=true\n") + QByteArray(2, '\0') + "retention=3\n", enabled_only,
                true, 22);
            row(QStringLiteral("count continued from the next line"),
                "[backups]\nenabled=true\nretention=\\\n3\n", enabled_only, true, 22);
            row(QStringLiteral("unclosed quote after the count"), "[backups]\nretention=3\nenabled=\"true\n",
                count_only, true, 22);
            row(QStringLiteral("count on its section's line"), "[backups] retention=3\nenabled=true\n",
                enabled_only, true, 22);
            row(QStringLiteral("count after a comment on its line"), "[backups]\nretention=3 ; three\n", {},
                true, 22);

            row(QStringLiteral("no count"), "[backups]\nenabled=true\n",
                {QStringLiteral("backups/enabled=true")}, true, 19);
            row(QStringLiteral("count 50 and a comma"), "[backups]\nretention=50,\n", default_count, true,
                22);
            row(QStringLiteral("count in words"), "[backups]\nretention=twenty\n", default_count, true, 22);
            row(QStringLiteral("empty count"), "[backups]\nretention=\n", default_count, true, 22);
            row(QStringLiteral("count below two"), "[backups]\nretention=1\n",
                {QStringLiteral("backups/retention=2")}, true, 1);
            for (const auto &malformed : malformed_settings_files()) {
                const QString name = QString::fromLatin1(malformed.first);
                if (name == QLatin1String("byte-order mark"))
                    continue;
                // A control byte before a section header makes it no header: the keys
                // under it fall into the section before.
                const QString font_group = name == QLatin1String("control byte before a section")
                                               ? QStringLiteral("backups")
                                               : QStringLiteral("appearance");
                row(name, malformed.second,
                    {font_group + QStringLiteral("/font_size=11"), QStringLiteral("backups/retention=7")},
                    true, 6);
            }
            row(QStringLiteral("count line without ="), "[backups]\nretention 3\nenabled=true\n",
                {QStringLiteral("backups/enabled=true")}, true, 22);
            row(QStringLiteral("count in words, file malformed"),
                "[backups]\nretention=three\n[appearance\nfont_size=11\n",
                {QStringLiteral("appearance/font_size=11"), QStringLiteral("backups/retention=20")}, true,
                22);
        }
    }
    void startup_backup_prunes_on_a_count_read_as_written() {
        QFETCH(QByteArray, content);
        QFETCH(bool, writable);
        QFETCH(QStringList, keys);
        QFETCH(bool, made);
        QFETCH(int, kept_old);
        QStringList old;
        const std::unique_ptr<DataManager> store = store_with_old_backups(22, old);
        const QString path = tmp_->filePath(QStringLiteral("settings/quorvin_settings.ini"));
        QVERIFY(test_support::write_file(path, content));
        std::optional<LockedFile> locked;
        if (!writable) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
            locked.emplace(path);
            if (!locked->locked())
                QSKIP("The settings file cannot be made read-only here.");
        }

        {
            const std::unique_ptr<QSettings> settings = settings_store::open(path);
            keys.sort();
            QCOMPARE(window_reads(*settings), keys);
            const StartupBackup backup(*store, *settings);
        }
        QCOMPARE(remove_todays_backups(*store), made ? 1 : 0);
        QCOMPARE(old_backups_left(*store), old.mid(0, kept_old));
        locked.reset();
        QCOMPARE(test_support::read_file(path), content);
    }

    // A start that cannot trust the kept count deletes no backup, and neither does a later
    // start on the file the program wrote in its place (which lacks the count, or holds
    // what it could not trust), until the count is set again.
    void count_not_trusted_stays_so_after_a_save_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("count line cut by NULs")
            << QByteArray("[appearance]\nfont_size=11\n[backups]\nretention=10") + QByteArray(2, '\0');
        QTest::newRow("malformed, no count")
            << QByteArray("[backups]\nenabled=true\n[appearance\nfont_size=11\n");
        QTest::newRow("count in words") << QByteArray("[backups]\nretention=ten\n");
        QTest::newRow("UTF-16 cut short, count 3")
            << encoded(QStringLiteral("[backups]\nretention=3\n"), QStringLiteral("UTF-16LE with mark")) +
                   QByteArray("\x41");
    }
    void count_not_trusted_stays_so_after_a_save() {
        QFETCH(QByteArray, content);
        QStringList old;
        const std::unique_ptr<DataManager> store = store_with_old_backups(22, old);
        QVERIFY(test_support::write_file(ini_path(), content));
        // A start, then a save of another setting (and, when given, the count set in
        // Automatic Backups, first in a save that fails).
        const auto start = [&](const std::optional<int> &set_count) {
            const std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
            start_on(*store, *settings);
            QVERIFY(write_batch(*settings, {{WORD_WRAP.key, true}}));
            if (set_count) {
                {
                    // A save of the count that fails sets nothing.
                    const LockedFile locked(ini_path());
                    if (!locked.locked())
                        QSKIP("The settings file cannot be made unwritable here.");
                    message_boxes::queue_answer(QMessageBox::Ok);
                    QVERIFY(!settings_saving::save(nullptr, *settings, {{BACKUP_RETENTION.key, *set_count}}));
                    QCOMPARE(message_boxes::take_answered().size(), 1);
                }
                QVERIFY(write_file(*settings));
                QCOMPARE(read_int_as_written(*settings, BACKUP_RETENTION), std::nullopt);
                QVERIFY(settings_saving::save(nullptr, *settings, {{BACKUP_RETENTION.key, *set_count}}));
            }
        };
        start(std::nullopt);
        QCOMPARE(old_backups_left(*store), old);
        start(5);
        QCOMPARE(old_backups_left(*store), old);
        start(std::nullopt);
        QCOMPARE(old_backups_left(*store), old.mid(0, 4));
    }

    // Counts the file does not hold as written: the dialog says the count shown is not in
    // force, and Save, with nothing changed, puts it in force from the next start.
    void automatic_backups_saved_unchanged_put_the_count_in_force_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("in_force"); // before the save
        QTest::newRow("count in words") << QByteArray("[backups]\nretention=twenty\n") << 20 << false;
        QTest::newRow("UTF-16 with a lone surrogate, count 50")
            << encoded(QStringLiteral("[backups]\nretention=50\n[appearance]\nfont_family=A") +
                           QChar(0xD800) + QStringLiteral("\n"),
                       QStringLiteral("UTF-16LE with mark"))
            << 50 << false;
        QTest::newRow("count on its section's line") << QByteArray("[backups] retention=30\n") << 20 << false;
        QTest::newRow("count 30 as written") << QByteArray("[backups]\nretention=30\n") << 30 << true;
    }
    void automatic_backups_saved_unchanged_put_the_count_in_force() {
        QFETCH(QByteArray, content);
        QFETCH(int, shown);
        QFETCH(bool, in_force);
        QStringList old;
        const std::unique_ptr<DataManager> store = store_with_old_backups(60, old);
        QVERIFY(test_support::write_file(ini_path(), content));
        {
            const std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
            start_on(*store, *settings);
            QCOMPARE(old_backups_left(*store), in_force ? old.mid(0, shown - 1) : old);

            BackupSettingsDialog dialog(*settings);
            dialog.show();
            QCOMPARE(test_support::find_child<QSpinBox>(dialog, "retention")->value(), shown);
            const auto *note = dialog.findChild<QLabel *>(QStringLiteral("retention_note"));
            QCOMPARE(note != nullptr, !in_force);
            if (note)
                QVERIFY(note->isVisible());
            test_support::find_child<QDialogButtonBox>(dialog, "buttons")
                ->button(QDialogButtonBox::Save)
                ->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(message_boxes::take_answered().isEmpty());
            // The window goes on writing its layout.
            QVERIFY(write_batch(*settings, {{WORD_WRAP.key, true}}));
        }
        const std::unique_ptr<QSettings> restarted = settings_store::open(ini_path());
        QCOMPARE(read_int_as_written(*restarted, BACKUP_RETENTION), shown);
        start_on(*store, *restarted);
        QCOMPARE(old_backups_left(*store), old.mid(0, shown - 1));
        BackupSettingsDialog again(*restarted);
        QVERIFY(!again.findChild<QLabel *>(QStringLiteral("retention_note")));
    }

    // Two running copies on one settings file whose count cannot be trusted: the copy
    // started first writes last, after the other set the count in Automatic Backups. What
    // it writes leaves that count in force.
    void count_set_by_a_later_copy_stays_in_force_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("first_wrote_before"); // the first copy wrote once before the count was set
        const QByteArray lone_surrogate =
            encoded(QStringLiteral("[backups]\nretention=50\n[appearance]\nfont_family=A") + QChar(0xD800) +
                        QStringLiteral("\n"),
                    QStringLiteral("UTF-16LE with mark"));
        for (const bool wrote : {false, true}) {
            const char *when = wrote ? "the first copy wrote before" : "the first copy had not written";
            QTest::addRow("UTF-16 with a lone surrogate, %s", when) << lone_surrogate << wrote;
            QTest::addRow("count in words, %s", when) << QByteArray("[backups]\nretention=ten\n") << wrote;
            QTest::addRow("malformed, no count, %s", when)
                << QByteArray("[backups]\nenabled=true\n[appearance\nfont_size=11\n") << wrote;
        }
    }
    void count_set_by_a_later_copy_stays_in_force() {
        QFETCH(QByteArray, content);
        QFETCH(bool, first_wrote_before);
        QStringList old;
        const std::unique_ptr<DataManager> store = store_with_old_backups(40, old);
        QVERIFY(test_support::write_file(ini_path(), content));

        const std::unique_ptr<QSettings> first = settings_store::open(ini_path());
        if (first_wrote_before)
            QVERIFY(write_batch(*first, {{WORD_WRAP.key, true}}));
        const std::unique_ptr<QSettings> second = settings_store::open(ini_path());
        QCOMPARE(read_int_as_written(*second, BACKUP_RETENTION), std::nullopt);
        QVERIFY(write_batch(*second, {{BACKUPS_ENABLED.key, true}, {BACKUP_RETENTION.key, 30}}));
        // The first copy's window closes and saves its layout.
        QVERIFY(write_batch(*first, {{SHOW_GRID.key, false}}));
        QCOMPARE(read_int_as_written(*first, BACKUP_RETENTION), 30);

        const std::unique_ptr<QSettings> restarted = settings_store::open(ini_path());
        start_on(*store, *restarted);
        QCOMPARE(old_backups_left(*store), old.mid(0, 29));
    }

#ifdef Q_OS_UNIX
    // A settings file that cannot be read as written, whose copy cannot be kept (the disk
    // too full for it: here a limit on the size of the files this process writes), is
    // read as usual but not written, neither by a save nor by Qt itself; a save says why.
    // The next write with room keeps the copy.
    void damaged_file_whose_copy_cannot_be_kept_is_left_alone() {
        const QByteArray content =
            "[backups]\nretention=7\n[appearance\nfont_size=11\n; " + QByteArray(62 * 1024, 'x') + "\n";
        QVERIFY(test_support::write_file(ini_path(), content));
        const QString copy = tmp_->filePath(QStringLiteral("quorvin_settings.unreadable.ini"));
        std::optional<test_support::FileSizeLimit> limit(32 * 1024);
        if (!limit->isValid())
            QSKIP("No limit on the size of written files can be set here.");
        std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
        QCOMPARE(read_int(*settings, BACKUP_RETENTION), 7);
        QCOMPARE(read_int(*settings, FONT_SIZE), 11);
        QVERIFY(!write_batch(*settings, {{ WORD_WRAP.key, true }}));
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(!write_file(*settings));
        {
            BackupSettingsDialog dialog(*settings);
            dialog.show();
            test_support::find_child<QSpinBox>(dialog, "retention")->setValue(9);
            message_boxes::queue_answer(QMessageBox::Ok);
            test_support::find_child<QDialogButtonBox>(dialog, "buttons")
                ->button(QDialogButtonBox::Save)
                ->click();
            QVERIFY(dialog.isVisible());
        }
        const QList<message_boxes::AnsweredBox> boxes = message_boxes::take_answered();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Settings Not Saved"));
        QVERIFY(!write_refusal(*settings).isEmpty());
        QVERIFY2(boxes[0].text.contains(write_refusal(*settings)), qPrintable(boxes[0].text));
        QVERIFY2(boxes[0].text.contains(QDir::toNativeSeparators(ini_path())), qPrintable(boxes[0].text));
        // Qt writes pending keys by itself, when the event loop comes round and when the
        // settings go.
        settings->setValue(SHOW_GRID.key, false);
        QCoreApplication::processEvents();
        settings.reset();
        QCOMPARE(test_support::read_file(ini_path()), content);
        QCOMPARE(QDir(tmp_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("quorvin_settings.ini")});

        limit.reset();
        const std::unique_ptr<QSettings> next = settings_store::open(ini_path());
        QVERIFY(write_batch(*next, {{ WORD_WRAP.key, true }}));
        QCOMPARE(test_support::read_file(copy), content);
        QVERIFY(write_refusal(*next).isEmpty());
    }
#endif

    // The copies of the settings file kept beside it.
    QStringList unreadable_copies() const {
        return QDir(tmp_->path())
            .entryList({QStringLiteral("*unreadable*")}, QDir::AllEntries | QDir::Hidden);
    }

    // Settings are read, judged and written without the temporary folder: where it cannot
    // be used (TMPDIR naming a file), start after start prunes to the count of a sound
    // file and keeps no copy of it, as it does once the folder can be used again.
    void temporary_folder_unusable_changes_nothing() {
        QStringList old;
        const std::unique_ptr<DataManager> store = store_with_old_backups(25, old);
        const QByteArray content("[appearance]\nfont_size=11\n[backups]\nenabled=true\nretention=5\n");
        QVERIFY(test_support::write_file(ini_path(), content));
        const QString not_a_folder = tmp_->filePath(QStringLiteral("not_a_folder"));
        QVERIFY(test_support::write_file(not_a_folder, "a file"));
        const bool had_tmpdir = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const auto restore_tmpdir = [&] {
            if (had_tmpdir)
                qputenv("TMPDIR", tmpdir);
            else
                qunsetenv("TMPDIR");
        };
        const auto restore = qScopeGuard(restore_tmpdir);
        qputenv("TMPDIR", QFile::encodeName(not_a_folder));
        QVERIFY(!QTemporaryDir().isValid());

        for (int run = 1; run <= 4; ++run) {
            if (run == 4)
                restore_tmpdir();
            // A start, and the window's layout written as it runs and ends.
            {
                const std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
                QCOMPARE(read_int_as_written(*settings, BACKUP_RETENTION), 5);
                start_on(*store, *settings);
                QVERIFY(write_batch(*settings, {{WORD_WRAP.key, run % 2 == 0}}));
                settings->setValue(SHOW_GRID.key, run % 2 == 1);
            }
            QCOMPARE(old_backups_left(*store), old.mid(0, 4));
            QCOMPARE(unreadable_copies(), QStringList());
            const QSettings on_disk(ini_path(), QSettings::IniFormat);
            QVERIFY(!on_disk.contains(unconfirmed_key(BACKUP_RETENTION)));
            QCOMPARE(read_int(on_disk, BACKUP_RETENTION), 5);
            QCOMPARE(read_flag(on_disk, SHOW_GRID), run % 2 == 1);
        }
    }

    // A count on its section header's line ("[backups] retention=25") is not read, and
    // no start prunes on it, or on the default in its place; the first write keeps the
    // file beside it and marks the count.
    void count_on_its_section_line_prunes_nothing() {
        QStringList old;
        const std::unique_ptr<DataManager> store = store_with_old_backups(30, old);
        const QByteArray content("[appearance]\nfont_size=11\n[backups] retention=25\nenabled=true\n");
        QVERIFY(test_support::write_file(ini_path(), content));
        for (int run = 1; run <= 2; ++run) {
            const std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
            QCOMPARE(read_int_as_written(*settings, BACKUP_RETENTION), std::nullopt);
            start_on(*store, *settings);
            QCOMPARE(old_backups_left(*store), old);
            QVERIFY(write_batch(*settings, {{WORD_WRAP.key, true}}));
            QCOMPARE(
                test_support::read_file(tmp_->filePath(QStringLiteral("quorvin_settings.unreadable.ini"))),
                content);
            QCOMPARE(unreadable_copies().size(), 1);
            QVERIFY(read_flag(*settings, unconfirmed_key(BACKUP_RETENTION), false));
        }
    }

    // A switch of automatic backups whose line is not read as it stands, or that holds a
    // list rather than a flag word, keeps its default: the day's backup is still made. It
    // may have been meant as off, so no backup is deleted, neither at this start nor at a
    // later one on the file the program wrote in its place.
    void damaged_backup_flag_keeps_backups_on_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("a list") << QByteArray("[backups]\nenabled=true, keep 25\nretention=5\n");
        QTest::newRow("an unclosed quote") << QByteArray(
            "[backups]\nenabled=\"true\nretention=5\n[appearance]\nfont_family=\"Arial, Sans\"\n");
        QTest::newRow("off, with a comment after it")
            << QByteArray("[backups]\nenabled=false ;off\nretention=5\n");
    }
    void damaged_backup_flag_keeps_backups_on() {
        QFETCH(QByteArray, content);
        QStringList old;
        const std::unique_ptr<DataManager> store = store_with_old_backups(10, old);
        QVERIFY(test_support::write_file(ini_path(), content));
        {
            const std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
            QCOMPARE(read_flag(*settings, BACKUPS_ENABLED), true);
            { const StartupBackup backup(*store, *settings); }
            QCOMPARE(remove_todays_backups(*store), 1);
            QCOMPARE(old_backups_left(*store), old);
            // As the window does when it closes.
            QVERIFY(write_file(*settings));
        }
        const std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
        { const StartupBackup backup(*store, *settings); }
        QCOMPARE(remove_todays_backups(*store), 1);
        QCOMPARE(old_backups_left(*store), old);
    }

    // A file damaged while the program runs, whose copy cannot be kept, is never written
    // over: not by a save, nor by the settings' own sync, nor when they go.
    void damaged_while_running_without_a_copy_is_never_written() {
        QVERIFY(
            test_support::write_file(ini_path(), "[appearance]\nfont_size=11\n[backups]\nretention=50\n"));
        std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
        QCOMPARE(read_int(*settings, BACKUP_RETENTION), 50);
        const QByteArray damaged("[appearance]\nfont_size=12\n[backups]\nretention=\"50\nenabled=true\n");
        QVERIFY(test_support::write_file(ini_path(), damaged));
        // Folders take the copy's name and every numbered one.
        QVERIFY(QDir().mkdir(tmp_->filePath(QStringLiteral("quorvin_settings.unreadable.ini"))));
        for (int n = 2; n <= 100; ++n)
            QVERIFY(
                QDir().mkdir(tmp_->filePath(QStringLiteral("quorvin_settings.unreadable-%1.ini").arg(n))));

        QVERIFY(!write_batch(*settings, {{WORD_WRAP.key, true}}));
        QVERIFY(!write_refusal(*settings).isEmpty());
        settings->setValue(SHOW_GRID.key, false);
        settings->sync();
        QCOMPARE(test_support::read_file(ini_path()), damaged);
        QCoreApplication::processEvents();
        settings.reset();
        QCOMPARE(test_support::read_file(ini_path()), damaged);
    }

    // Two settings objects open one damaged file, as two copies of the program do: the
    // copy is kept once, and both write. One tries to keep it when it cannot (a full
    // disk: here a limit on the size of written files), or finds it kept by the other.
    void two_objects_on_one_damaged_file_keep_one_copy_data() {
        QTest::addColumn<bool>("kept_by_the_other");
        QTest::newRow("one cannot keep it at first") << false;
        QTest::newRow("the other kept it first") << true;
    }
    void two_objects_on_one_damaged_file_keep_one_copy() {
        QFETCH(bool, kept_by_the_other);
        const QByteArray content = "[backups]\nretention=7\nenabled=\"true\n[appearance]\nfont_size=11\n; " +
                                   QByteArray(48 * 1024, 'x') + "\n";
        QVERIFY(test_support::write_file(ini_path(), content));
        const QString copy = tmp_->filePath(QStringLiteral("quorvin_settings.unreadable.ini"));
        std::unique_ptr<QSettings> first;
        if (kept_by_the_other) {
            QVERIFY(test_support::write_file(copy, content));
            first = settings_store::open(ini_path());
        } else {
            const test_support::FileSizeLimit limit(32 * 1024);
            if (!limit.isValid())
                QSKIP("No limit on the size of written files can be set here.");
            first = settings_store::open(ini_path());
            QVERIFY(!write_batch(*first, {{SHOW_GRID.key, false}}));
        }
        const std::unique_ptr<QSettings> second = settings_store::open(ini_path());
        QVERIFY(write_batch(*second, {{WORD_WRAP.key, true}}));
        QVERIFY(write_batch(*first, {{SHOW_GRID.key, false}}));
        QVERIFY(write_refusal(*first).isEmpty());
        QCOMPARE(unreadable_copies(), QStringList{QStringLiteral("quorvin_settings.unreadable.ini")});
        QCOMPARE(test_support::read_file(copy), content);
        const QSettings on_disk(ini_path(), QSettings::IniFormat);
        QCOMPARE(read_flag(on_disk, WORD_WRAP), true);
        QCOMPARE(read_flag(on_disk, SHOW_GRID), false);
        QCOMPARE(read_int(on_disk, BACKUP_RETENTION), 7);
    }

    // Only a regular file is read: anything else in its place (a named pipe would make
    // reading wait for ever) gives the defaults, and nothing is written there.
    void entry_that_is_no_file_is_left_alone_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a named pipe") << "pipe";
    }
    void entry_that_is_no_file_is_left_alone() {
        QFETCH(QString, entry);
        if (entry == u"folder") {
            QVERIFY(QDir().mkpath(ini_path()));
        } else {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(QFile::encodeName(ini_path()).constData(), 0600), 0);
#else
            QSKIP("no named pipes here");
#endif
        }
        const std::unique_ptr<QSettings> settings = settings_store::open(ini_path());
        QCOMPARE(settings->allKeys(), QStringList());
        QCOMPARE(read_int(*settings, FONT_SIZE), FONT_SIZE.default_value);
        QCOMPARE(read_int_as_written(*settings, BACKUP_RETENTION), std::nullopt);
        QCOMPARE(file_path(*settings), ini_path());
        QVERIFY(!write_batch(*settings, {{WORD_WRAP.key, true}}));
        const QFileInfo after(ini_path());
        QVERIFY(entry == u"folder" ? after.isDir() : !after.isFile() && after.exists());
        QCOMPARE(QDir(tmp_->path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(ini_path()).fileName()});
    }

    void default_settings_file_matches_the_key_table() {
        const QSettings defaults(
            QStringLiteral(QUORVIN_SOURCE_DIR "/resources/defaults/quorvin_settings.ini"),
            QSettings::IniFormat);
        QCOMPARE(defaults.status(), QSettings::NoError);
        QVERIFY(!defaults.allKeys().isEmpty());
        const QSettings empty(ini_path(), QSettings::IniFormat);
        for (const TextSetting &setting : {FONT_FAMILY, THEME})
            QCOMPARE(read_text(defaults, setting), read_text(empty, setting));
        for (const IntSetting &setting :
             {FONT_SIZE, HEADER_SIZE, ROW_HEIGHT, CELL_PADDING, LONG_TEXT_WIDTH, BACKUP_RETENTION}) {
            QVERIFY2(defaults.contains(setting.key), qPrintable(setting.key));
            QCOMPARE(read_int(defaults, setting), setting.default_value);
        }
        for (const FlagSetting &setting :
             {WORD_WRAP, ALTERNATING_ROWS, SHOW_GRID, REMEMBER_COLUMNS, BACKUPS_ENABLED, WELCOME_SEEN}) {
            QVERIFY2(defaults.contains(setting.key), qPrintable(setting.key));
            QCOMPARE(read_flag(defaults, setting), setting.default_value);
        }
        // Keys that only the program writes stay out of the template.
        for (const QString &key : defaults.allKeys())
            QVERIFY2(key.startsWith(QLatin1String("appearance/")) ||
                         key.startsWith(QLatin1String("backups/")) ||
                         key.startsWith(QLatin1String("startup/")),
                     qPrintable(key));
        QVERIFY(!defaults.contains(THEME_PALETTE_VERSION.key));
    }

    void themed_color_key_folds_the_theme() {
        QCOMPARE(themed_color_key(COLORS_GROUP, QStringLiteral("DARK"), QStringLiteral("text")),
                 QStringLiteral("colors/dark/text"));
        QCOMPARE(themed_color_key(PRIORITY_COLORS_GROUP, QStringLiteral("Light"), QStringLiteral("high")),
                 QStringLiteral("priority_colors/light/high"));
    }
};

QTEST_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
