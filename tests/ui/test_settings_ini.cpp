/*
 * Checks the program's settings INI reader and writer against QSettings' IniFormat on real files
 * in a temporary folder. Qt writes a file and read_by_qt takes its keys through a fresh copy.
 * settings_ini::file_text decodes the raw bytes, settings_ini::read turns the text into a Reading
 * of keys, a whole flag and doubtful keys, and differences compares that map with Qt's. In the
 * other direction, settings_ini::write turns Qt's map into bytes that Qt must read back as the
 * same keys. init gives every test row a new folder, so path() never holds another row's file.
 */
#include "ui/theme/settings_ini.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Map = QSettings::SettingsMap;

// Every key Qt's own INI reader takes from the file at path, with its value. Qt keeps
// what it read and wrote of a file for the next settings object on it, so the file is
// read under a name no settings object has met.
Map read_by_qt(const QString &path) {
    // The counter grows across the run, so each read copies to a new name such as
    // settings.ini.read-1, then .read-2; QFile::copy refuses to overwrite an existing target, so a
    // reused name would fail the copy.
    static int reads = 0;
    const QString fresh = path + QStringLiteral(".read-%1").arg(++reads);
    // qFatal stops the whole run, not just this row: without the copy no comparison can be made.
    if (!QFile::copy(path, fresh))
        qFatal("Could not copy the settings file");
    const QSettings settings(fresh, QSettings::IniFormat);
    Map map;
    // Values come back typed as Qt's reader parsed them, so a byte array written as
    // @ByteArray(...) reads back as bytes, not text.
    for (const QString &key : settings.allKeys())
        map.insert(key, settings.value(key));
    return map;
}

// The keys of map whose values differ in other, or which other lacks or adds: empty when
// the two hold the same.
QStringList differences(const Map &map, const Map &other) {
    QStringList differing;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        const auto there = other.constFind(entry.key());
        // The type is compared as well as the value, so equal-looking values of different types,
        // such as text and bytes, still count as a difference.
        if (there == other.cend() || there->metaType() != entry->metaType() || *there != *entry) {
            QString shown;
            // The failure line shows the key, this map's value and the other's; an invalid
            // QVariant stands for a key the other map lacks.
            QDebug(&shown) << entry.key() << *entry << (there == other.cend() ? QVariant() : *there);
            differing << shown;
        }
    }
    // The first loop cannot see keys present only in other, so these are listed here by name
    // alone.
    for (auto entry = other.cbegin(); entry != other.cend(); ++entry) {
        if (!map.contains(entry.key()))
            differing << entry.key();
    }
    return differing;
}

// Bytes 0 to 255 in order, so every byte value passes through both the writer's escaping and the
// reader's.
QByteArray all_bytes() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

// Characters 1 to 0x1F, then DEL, the first and last C1 controls and the no-break space; NUL is
// left out here and tested on its own with "a NUL before hex digits".
QString control_characters() {
    QString text;
    for (char16_t c = 1; c < 0x20; ++c)
        text += QChar(c);
    return text + QChar(0x7F) + QChar(0x80) + QChar(0x9F) + QChar(0xA0);
}

} // namespace

// The settings file's reader and writer against Qt's own INI reader and writer, on real
// files: each reads the other's files as the same keys.
class TestSettingsIni : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;

    QString path() const { return tmp_->filePath(QStringLiteral("settings.ini")); }

    // True only when the file opened and every byte was written; Truncate drops whatever an
    // earlier write left longer.
    bool write_bytes(const QByteArray &bytes) const {
        QFile file(path());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // An unopenable file gives an empty array, the same as an empty file.
    QByteArray read_bytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    // QtTest calls init before every row of a data-driven test, and replacing tmp_ deletes the
    // previous folder with its files.
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
    }

    // Keys and values of every kind the two writers meet.
    void writers_and_readers_agree_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        const auto row = [](const char *name, const QString &key, const QVariant &value) {
            QTest::newRow(name) << key << value;
        };
        row("plain text", QStringLiteral("group/key"), QStringLiteral("text"));
        row("empty text", QStringLiteral("group/empty"), QString());
        row("leading and trailing blanks", QStringLiteral("group/blanks"), QStringLiteral("  a b \t "));
        row("only blanks", QStringLiteral("group/only_blanks"), QStringLiteral("   "));
        row("semicolon, comma, equals", QStringLiteral("g/punct"), QStringLiteral("a;b,c=d"));
        row("a comma at the end", QStringLiteral("g/comma_end"), QStringLiteral("a,"));
        row("quotes", QStringLiteral("g/quotes"), QStringLiteral("\"quoted\" and \"\"\" one"));
        row("backslashes", QStringLiteral("g/backslashes"), QStringLiteral("C:\\dir\\ \\\\x \\"));
        row("an @ first", QStringLiteral("g/at"), QStringLiteral("@text"));
        row("two @ first", QStringLiteral("g/at_at"), QStringLiteral("@@text"));
        row("an @ form as text", QStringLiteral("g/at_form"), QStringLiteral("@ByteArray(abc)"));
        row("non-ASCII text", QStringLiteral("g/non_ascii"),
            QStringLiteral("\u00dcn\u00ef S\u00e4ns \u540d\u524d \U0001F600 \u20ac"));
        row("control characters", QStringLiteral("g/controls"), control_characters());
        // The NUL is followed by hex digits, so a writer that escapes it as a hex code must not
        // let "1f" be read as part of that escape.
        row("a NUL before hex digits", QStringLiteral("g/nul"), QStringLiteral("a") + QChar(0) + "1f");
        row("escapes before hex digits", QStringLiteral("g/escape_digits"),
            QString(QChar(0x1F)) + QStringLiteral("ab") + QChar(0x7F) + QStringLiteral("9"));
        row("every byte", QStringLiteral("g/bytes"), all_bytes());
        row("bytes that look like text", QStringLiteral("g/bytes_text"), QByteArray("a, b; c=\"d\""));
        row("empty bytes", QStringLiteral("g/no_bytes"), QByteArray());
        row("a list", QStringLiteral("g/list"),
            QStringList{QStringLiteral("a"), QStringLiteral(" b "), QString(), QStringLiteral("c,d"),
                        QStringLiteral("@e")});
        row("an empty list", QStringLiteral("g/empty_list"), QStringList());
        row("a list of one", QStringLiteral("g/one_item"), QStringList{QStringLiteral("only")});
        row("a list of values", QStringLiteral("g/values"),
            QVariantList{1, QStringLiteral("two"), QByteArray("3")});
        row("true", QStringLiteral("g/true"), true);
        row("false", QStringLiteral("g/false"), false);
        row("an int", QStringLiteral("g/int"), 42);
        row("a negative int", QStringLiteral("g/negative"), -7);
        // Its magnitude is 2^53 + 1, which a double cannot hold exactly, so any round trip through
        // a double would turn it into -9007199254740992.
        row("a long long", QStringLiteral("g/long"), Q_INT64_C(-9007199254740993));
        row("a double", QStringLiteral("g/double"), 2.5);
        row("a rectangle", QStringLiteral("g/rect"), QRect(1, -2, 30, 40));
        row("a size", QStringLiteral("g/size"), QSize(3, 4));
        row("a point", QStringLiteral("g/point"), QPoint(-5, 6));
        row("a date and time", QStringLiteral("g/date_time"),
            QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC));
        row("a key outside any section", QStringLiteral("top"), QStringLiteral("v"));
        row("a section named general", QStringLiteral("general/x"), QStringLiteral("v"));
        row("a section named General", QStringLiteral("General/x"), QStringLiteral("v"));
        row("deep subgroups", QStringLiteral("a/b/c/d"), QStringLiteral("v"));
        // Punctuation such as ';', '=', '"', '[' and '#' in a key, which the writer must escape
        // and the reader must take back.
        row("a key of every ASCII class", QStringLiteral("g/a.b-c_d 9 ;=\"[]#%$!"), QStringLiteral("v"));
        row("a non-ASCII key", QStringLiteral("\u00e9t\u00e9/cl\u00e9 \u540d \U0001F600"),
            QStringLiteral("v"));
        row("a section of every ASCII class", QStringLiteral("s p;a=c[e]%/k"), QStringLiteral("v"));
    }
    void writers_and_readers_agree() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);

        // Qt's writer, the program's reader: the file reads whole, as Qt reads it.
        {
            // The braces end the QSettings object before the file is read, so its pending values
            // are on disk by then.
            QSettings written(path(), QSettings::IniFormat);
            written.setValue(key, value);
            // A second key makes the file hold two, which the size check below counts on.
            written.setValue(QStringLiteral("other/key"), 1);
        }
        // Qt reads some keys back under another name ("general/x" as "General/x").
        const Map by_qt = read_by_qt(path());
        QCOMPARE(by_qt.size(), 2);
        const settings_ini::FileText text = settings_ini::file_text(read_bytes());
        QVERIFY(text.as_is);
        const settings_ini::Reading reading = settings_ini::read(text.decoded.text);
        QVERIFY(reading.whole);
        QCOMPARE(differences(reading.keys, by_qt), QStringList());

        // The program's writer, Qt's reader: the same keys and values as Qt's own file gives.
        const QByteArray ours = settings_ini::write(by_qt);
        QVERIFY(write_bytes(ours));
        QCOMPARE(differences(read_by_qt(path()), by_qt), QStringList());
        // The program's own output must also read back whole through its own reader.
        QVERIFY(settings_ini::read(settings_ini::file_text(ours).decoded.text).whole);
    }

    // A settings file's keys at once, set in the order of their names: the two writers
    // write the same bytes.
    void a_whole_map_written_reads_alike() {
        // SettingsMap is a QMap, so iterating it gives the keys sorted by name, which is the order
        // they are set in below.
        Map map;
        map.insert(QStringLiteral("top"), QStringLiteral("1"));
        map.insert(QStringLiteral("appearance/font_family"), QStringLiteral("\u00dcn\u00ef Sans"));
        map.insert(QStringLiteral("appearance/font_size"), 11);
        map.insert(QStringLiteral("backups/retention"), 25);
        map.insert(QStringLiteral("backups/enabled"), true);
        map.insert(QStringLiteral("window/geometry"), all_bytes());
        map.insert(QStringLiteral("colors/dark/accent"), QStringLiteral("#112233"));
        {
            QSettings written(path(), QSettings::IniFormat);
            for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
                written.setValue(entry.key(), entry.value());
        }
        const QByteArray by_qt = read_bytes();
        const QByteArray ours = settings_ini::write(read_by_qt(path()));
        // Both writers must produce the same bytes exactly, not merely the same keys.
        QCOMPARE(ours, by_qt);
        QCOMPARE(differences(settings_ini::read(QString::fromUtf8(ours)).keys, read_by_qt(path())),
                 QStringList());
    }

    // Files written by hand: the program's reader takes them as Qt's reader does, or, where
    // a line is not taken as it stands, says the file is not whole and takes no key from it.
    void hand_written_lines_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QStringList>("not_read"); // keys Qt's reader takes and the program's does not
        const auto row = [](const char *name, const QByteArray &content, bool whole,
                            const QStringList &not_read = {}) {
            QTest::newRow(name) << content << whole << not_read;
        };
        row("comments and blank lines", "; a comment\n\n  ; another \"quoted\n[g]\n\n;x=1\nkey=v\n\n", true);
        row("CRLF", "[g]\r\nkey=v\r\nother=w\r\n\r\n[h]\r\nx=1\r\n", true);
        row("CR alone", "[g]\rkey=v\rother=w\r", true);
        row("LF CR", "[g]\n\rkey=v\n\r", true);
        row("no line end at the end", "[g]\nkey=v", true);
        row("odd spacing", "  [ g ]  \n\t key \t=\t  a value  \t\n x =\n y= \" q \" \n", true);
        row("a list by hand", "[g]\nlist=a ,b,  \"c, d\" , e\nquoted=\"a\" \"b\"\n", true);
        row("keys before any header and [General]", "top=1\n[General]\nsecond=2\n[%General]\nx=3\n", true);
        row("escapes by hand", "[g]\na=\\x41\\101\\t\\\"\\\\\\?\\'\nb=\\x4142\\0\n", true);
        row("an @ form by hand", "[g]\nr=@Rect(1 2 3 4)\ns=@Size(1)\nb=@ByteArray(\\xff)\ni=@Invalid()\n",
            true);
        row("@ forms with odd parentheses", "[g]\ns=@Size(3 )))4)\nr=@Rect(1 2)3 4)\np=@Point(1  2)\n", true);
        row("percent escapes in keys", "[s%20t]\nk%U00e9y=1\nbad%zz=2\nend%=3\nlower%e9=4\n", true);
        row("one key twice with one value", "[g]\nk=1\n[g]\nk=1\n", true);
        row("a section given twice", "[g]\na=1\n[h]\nb=2\n[g]\nc=3\n", true);
        row("a form feed first", "\fk=1\n", true);

        // From here on each file has a line that is not taken as it stands, so the reading must
        // not be whole.
        row("text after a header", "[backups] retention=25\nenabled=true\n", false);
        row("a comment after a header", "[g] ; note\nk=1\n", false);
        row("an unclosed header", "[g\nk=1\n[h]\nm=2\n", false);
        row("a header cut by a semicolon", "[g;h]\nk=1\n", false);
        // Here the open quote leaves the enabled key unread by the program, while retention on the
        // next line may still be read.
        row("an unclosed quote", "[backups]\nenabled=\"true\nretention=7\n", false,
            {QStringLiteral("backups/enabled")});
        row("a backslash at a line's end", "[g]\nx=a\\\ny=b\n", false, {QStringLiteral("g/x")});
        row("a backslash at the end", "[g]\nx=a\\", false, {QStringLiteral("g/x")});
        row("a comment after a value", "[g]\nk=v ; note\n", false, {QStringLiteral("g/k")});
        row("an escape of nothing", "[g]\nk=a\\qb\nh=\\x\n", false,
            {QStringLiteral("g/k"), QStringLiteral("g/h")});
        row("a line with no equals", "[g]\njust words\nk=1\n", false);
        row("an empty key", "[g]\n=v\nk=1\n", false, {QStringLiteral("g/")});
        row("a key with an empty part", "[g]\na\\\\b=1\n\\c=2\n", false,
            {QStringLiteral("g/a//b"), QStringLiteral("g//c")});
        row("a NUL in a value", QByteArray("[g]\nk=a\0b\nm=1\n", 15), false, {QStringLiteral("g/k")});
        // The explicit size of 14 keeps the NUL and the bytes after it, which the char*
        // constructor would cut off at the NUL.
        row("a NUL in a comment", QByteArray("; a\0b\n[g]\nm=1\n", 14), false);
        row("a quote in a header", "[g\"h]\nk=1\"\nm=2\n", false);
    }
    void hand_written_lines() {
        QFETCH(QByteArray, content);
        QFETCH(bool, whole);
        QFETCH(QStringList, not_read);
        QVERIFY(write_bytes(content));
        const Map by_qt = read_by_qt(path());
        const settings_ini::Reading reading =
            settings_ini::read(settings_ini::file_text(content).decoded.text);
        QCOMPARE(reading.whole, whole);
        if (whole) {
            // A whole reading must match Qt key for key, with no extra or missing key.
            QCOMPARE(differences(reading.keys, by_qt), QStringList());
            return;
        }
        // Every key the program reads from a line that is taken as it stands reads as Qt's.
        for (const QString &key : not_read)
            QVERIFY2(!reading.keys.contains(key), qPrintable(key));
        // The remaining keys must hold Qt's value where Qt has them; a key only the program read
        // is not checked.
        for (auto entry = reading.keys.cbegin(); entry != reading.keys.cend(); ++entry) {
            if (by_qt.contains(entry.key()))
                QCOMPARE(by_qt.value(entry.key()), entry.value());
        }
    }

    // One key on two lines with different values: the reading is not whole, the key is
    // named doubtful, and it holds what Qt's reader gives it.
    void a_key_given_twice_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("one section") << QByteArray("[backups]\nretention=5\nretention=50\n");
        QTest::newRow("a section given twice")
            << QByteArray("[backups]\nretention=50\n[x]\n[backups]\nretention=5\n");
        // Qt's INI format takes a backslash in a key or section name as a group separator, so "[a]
        // b\c" and "[a\b] c" both name a/b/c, with two different values.
        QTest::newRow("a section and a subgroup") << QByteArray("[a]\nb\\c=2\n[a\\b]\nc=1\n");
        QTest::newRow("a subgroup and a section") << QByteArray("[a\\b]\nc=1\n[a]\nb\\c=2\n");
    }
    void a_key_given_twice() {
        QFETCH(QByteArray, content);
        QVERIFY(write_bytes(content));
        const Map by_qt = read_by_qt(path());
        const settings_ini::Reading reading = settings_ini::read(QString::fromUtf8(content));
        QVERIFY(!reading.whole);
        // Exactly one key is doubtful in every row: the one given twice.
        QCOMPARE(reading.doubtful.size(), 1);
        QCOMPARE(differences(reading.keys, by_qt), QStringList());
    }
};

// GUILESS: the tests use only files and settings, and no widgets.
QTEST_GUILESS_MAIN(TestSettingsIni)
#include "test_settings_ini.moc"
