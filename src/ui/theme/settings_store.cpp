#include "ui/theme/settings_store.h"

#include "core/text_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaType>
#include <QRegularExpression>
#include <QSet>
#include <QStringConverter>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

namespace settings_store {

namespace {

// Text holding a whole number, also one written with a zero fraction ("50.0"), as
// other programs and hand edits write them; no value for anything else.
std::optional<qlonglong> whole_number(const QString &text) {
    const QString trimmed = text.trimmed();
    // The conversion stops at a NUL, and would read "1\0\0" (damaged "100") as 1.
    if (trimmed.contains(QChar(u'\0')))
        return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    if (ok)
        return value;
    const qsizetype point = trimmed.indexOf(QLatin1Char('.'));
    if (point <= 0 || point + 1 == trimmed.size() ||
        !std::all_of(trimmed.begin() + point + 1, trimmed.end(), [](QChar c) { return c == u'0'; }))
        return std::nullopt;
    const qlonglong whole = trimmed.left(point).toLongLong(&ok);
    return ok ? std::optional<qlonglong>(whole) : std::nullopt;
}

bool is_text(const QVariant &value) {
    const int type = value.metaType().id();
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

// The whole number a stored value holds, or no value when it is invalid (the key is
// absent) or holds anything else.
std::optional<qlonglong> integer_in(const QVariant &stored) {
    if (!stored.isValid())
        return std::nullopt;
    if (is_text(stored))
        return whole_number(stored.toString());
    bool ok = false;
    const qlonglong value = stored.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

std::optional<qlonglong> stored_integer(const QSettings &settings, const QString &key) {
    return integer_in(settings.value(key));
}

// max(minimum, min(maximum, value)) with the bounds that are given, kept within int.
int bounded(qlonglong value, std::optional<int> minimum, std::optional<int> maximum) {
    if (maximum)
        value = std::min<qlonglong>(value, *maximum);
    if (minimum)
        value = std::max<qlonglong>(value, *minimum);
    return int(
        std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The flag a stored value holds in any of the forms people write one, or no value when
// it is invalid (the key is absent) or holds anything else.
std::optional<bool> flag_in(const QVariant &stored) {
    if (!stored.isValid())
        return std::nullopt;
    if (!is_text(stored))
        return stored.toBool();
    const QString text = stored.toString().trimmed().toLower();
    for (const char *yes : {"true", "1", "yes", "on"}) {
        if (text == QLatin1String(yes))
            return true;
    }
    for (const char *no : {"false", "0", "no", "off"}) {
        if (text == QLatin1String(no))
            return false;
    }
    return std::nullopt;
}

std::optional<bool> stored_flag(const QSettings &settings, const QString &key) {
    return flag_in(settings.value(key));
}

// The name of the n-th kept copy of the unreadable settings file at path.
QString unreadable_copy_name(const QString &path, int n) {
    const QFileInfo file(path);
    QString name = file.completeBaseName() + QStringLiteral(".unreadable");
    if (n > 1)
        name += QStringLiteral("-%1").arg(n);
    if (!file.suffix().isEmpty())
        name += QLatin1Char('.') + file.suffix();
    return file.dir().filePath(name);
}

QByteArray file_bytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies the file at path to a new name beside it that says it could not be read, or
// finds such a copy with the same bytes kept at an earlier start. False when no copy
// could be made.
bool keep_unreadable_copy(const QString &path) {
    const QByteArray content = file_bytes(path);
    for (int n = 1; n <= 100; ++n) {
        const QString copy = unreadable_copy_name(path, n);
        const QFileInfo existing(copy);
        if (!existing.exists() && !existing.isSymLink())
            return QFile::copy(path, copy);
        if (existing.size() == content.size() && file_bytes(copy) == content)
            return true;
    }
    return false;
}

// The text of a file in one encoding.
struct Decoded {
    QString text;
    bool valid = true; // false: the bytes are not valid in that encoding
    // NULs after the text, as a crash or a power loss leaves them: no part of it. The
    // text then ends with its last line end, as the crash may have cut the line after it
    // anywhere.
    bool nul_tail = false;
    // Bytes of 8-bit text that are part of no UTF-8 character, read as Latin-1.
    bool latin1_bytes = false;
};

int code_unit_size(QStringConverter::Encoding encoding) {
    switch (encoding) {
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 1;
    }
}

// The size of bytes without the NULs at its end.
qsizetype size_before_nuls(const QByteArray &bytes) {
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0')
        --end;
    return end;
}

// The length of the whole, valid UTF-8 character that bytes begin with: 0 when they
// begin with none (a stray byte, an overlong form, a surrogate, or a character cut
// short by the end).
qsizetype utf8_character(QByteArrayView bytes) {
    const auto lead = uchar(bytes[0]);
    if (lead < 0x80)
        return 1;
    // The lead byte gives the length and the first bits; each length has a least code,
    // below which the form is overlong.
    struct Form {
        uchar mask;
        uchar lead;
        qsizetype length;
        char32_t least;
    };
    static constexpr Form kForms[] = {
        {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    const Form *form = std::find_if(std::begin(kForms), std::end(kForms),
                                    [lead](const Form &f) { return (lead & f.mask) == f.lead; });
    if (form == std::end(kForms))
        return 0;
    const qsizetype length = form->length;
    const char32_t least = form->least;
    char32_t code = lead & uchar(~form->mask);
    if (bytes.size() < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        const auto next = uchar(bytes[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// 8-bit text, byte by byte: each whole UTF-8 character as UTF-8, and only a byte that is
// part of none as Latin-1, in which every byte is a character. A settings file edited
// by hand in another program may hold a few such bytes among text that is UTF-8.
QString utf8_or_latin1(QByteArrayView bytes, bool &latin1_bytes) {
    QString text;
    text.reserve(bytes.size());
    qsizetype run = 0; // where the current run of whole UTF-8 characters began
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (const qsizetype length = utf8_character(bytes.sliced(at))) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.sliced(run, at - run));
        text += QChar(uchar(bytes[at]));
        latin1_bytes = true;
        run = ++at;
    }
    text += QString::fromUtf8(bytes.sliced(run));
    return text;
}

Decoded decode(const QByteArray &bytes, QStringConverter::Encoding encoding) {
    // The text ends with its last whole character, whose last bytes may be NULs.
    const int unit = code_unit_size(encoding);
    const qsizetype end = std::min(bytes.size(), (size_before_nuls(bytes) + unit - 1) / unit * unit);
    const QByteArrayView text = QByteArrayView(bytes).first(end);
    Decoded decoded;
    decoded.nul_tail = end < bytes.size();
    if (encoding == QStringConverter::Utf8) {
        const qsizetype mark = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        decoded.text = utf8_or_latin1(text.sliced(mark), decoded.latin1_bytes);
    } else {
        // Stateless: a character cut short by the end is not held back unread. The decoder
        // drops a byte-order mark.
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        decoded.text = decoder(text);
        // The UTF-16 decoder lets lone surrogates through, and a lone byte at the end.
        decoded.valid = !decoder.hasError() && decoded.text.isValidUtf16() && text.size() % unit == 0;
    }
    if (decoded.nul_tail) {
        const qsizetype line_end = std::max(decoded.text.lastIndexOf(QLatin1Char('\n')),
                                            decoded.text.lastIndexOf(QLatin1Char('\r')));
        decoded.text.truncate(line_end + 1);
    }
    return decoded;
}

// UTF-16 without a byte-order mark, taken on evidence 8-bit text cannot give: one of the
// two bytes of its first character a NUL (before the NULs at its end), as the first
// character of every INI file is ASCII (a bracket, a name, a comment or a blank). Its
// text is then read as a marked file's is, NULs within it included.
std::optional<Decoded> unmarked_utf16(const QByteArray &bytes) {
    if (size_before_nuls(bytes) < 2 || (bytes[0] == '\0') == (bytes[1] == '\0'))
        return std::nullopt;
    return decode(bytes, bytes[1] == '\0' ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
}

// How a settings file's bytes are read as text.
struct FileText {
    Decoded decoded;
    // UTF-8 without a byte-order mark, Latin-1 bytes or NULs at its end: Qt reads the
    // bytes as they stand.
    bool as_is = false;
    // Not all UTF-8, which the first write turns into UTF-8.
    bool other_encoding = false;
};

// The text of a settings file. A byte-order mark names its encoding (text not valid in
// it is read as the decoder gives it, and not trusted); without one, UTF-16 is taken only
// on unmistakable evidence (unmarked_utf16), and otherwise the file is 8-bit text, UTF-8
// where its bytes are and Latin-1 where they are not (utf8_or_latin1).
FileText file_text(const QByteArray &bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const QStringConverter::Encoding encoding =
            QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
        const Decoded decoded = decode(bytes, encoding);
        return {decoded, false, encoding != QStringConverter::Utf8 || decoded.latin1_bytes};
    }
    if (const std::optional<Decoded> utf16 = unmarked_utf16(bytes))
        return {*utf16, false, true};
    const Decoded eight_bit = decode(bytes, QStringConverter::Utf8);
    return {eight_bit, !eight_bit.nul_tail && !eight_bit.latin1_bytes, eight_bit.latin1_bytes};
}

// Reads INI text, UTF-8, as Qt reads an INI file (it reads none from memory), into map:
// every key it could read. False when Qt finds the text malformed.
bool parse_ini(const QByteArray &utf8, QSettings::SettingsMap &map) {
    const QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(utf8) != utf8.size())
            return false;
    }
    const QSettings parsed(path, QSettings::IniFormat);
    for (const QString &key : parsed.allKeys())
        map.insert(key, parsed.value(key));
    return parsed.status() == QSettings::NoError;
}

// The settings file format of a file Qt would misread (see FileText): read from its
// text, written as UTF-8 in Qt's own INI form.
bool read_decoded_ini(QIODevice &device, QSettings::SettingsMap &map) {
    // A malformed file still gives the keys that could be read, as Qt's own reader does:
    // a false here would drop them all, and the first write would then lose them.
    parse_ini(file_text(device.readAll()).decoded.text.toUtf8(), map);
    return true;
}

bool write_ini(QIODevice &device, const QSettings::SettingsMap &map) {
    if (map.isEmpty())
        return true;
    const QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    {
        QSettings written(path, QSettings::IniFormat);
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            written.setValue(entry.key(), entry.value());
        written.sync();
        if (written.status() != QSettings::NoError)
            return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    return device.write(text) == text.size();
}

// The writer of settings that must not write over their file (see open): it writes
// nothing, so the file stays as it is, also where Qt writes pending keys by itself.
bool refuse_to_write(QIODevice &, const QSettings::SettingsMap &) {
    return false;
}

QSettings::Format decoded_ini_format() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), read_decoded_ini, write_ini);
    return format;
}

QSettings::Format unwritable_ini_format() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), read_decoded_ini, refuse_to_write);
    return format;
}

// How far the keys read from a settings file are those it holds.
enum class FileState {
    whole,   // every key as written
    in_part, // a line not taken as it stands, or NULs at its end: keys may be missing or misread
    unread,  // the file could not be read, or not decoded: no value may be trusted
};

// A key as Qt's INI reader tells keys apart: without regard to case on Windows.
QString compared_key(const QString &key) {
#ifdef Q_OS_WIN
    return key.toLower();
#else
    return key;
#endif
}

// What the program finds in a settings file's bytes, and how far it can be trusted.
struct Judgement {
    FileState state = FileState::whole;
    // UTF-8 as Qt reads it: Qt's own reader takes the file as it stands.
    bool read_as_is = true;
    // Not all UTF-8, which the first write turns into UTF-8.
    bool other_encoding = false;
    // Every key Qt's reader takes from the text (compared_key), with its value.
    QSettings::SettingsMap keys;
    // The keys whose value is what each line naming them says, as it stands.
    QSet<QString> own_line_keys;

    // The file is to be kept beside it before a write replaces it whole.
    bool needs_copy() const { return state != FileState::whole || other_encoding; }
};

// The names check_lines reads lines and section headers under.
const QString kLineSection = QStringLiteral("quorvin_line_");
const QString kHeaderProbe = QStringLiteral("quorvin_probe_");

// The number after prefix at the start of text, up to its end or a "/"; no value when
// there is none.
std::optional<qsizetype> number_after(const QString &prefix, QStringView text) {
    if (!text.startsWith(prefix))
        return std::nullopt;
    const QStringView digits = text.sliced(prefix.size()).left(text.indexOf(u'/') - prefix.size());
    bool ok = false;
    const qsizetype number = digits.toLongLong(&ok);
    return ok && !digits.startsWith(u'+') && !digits.startsWith(u'-') ? std::optional<qsizetype>(number)
                                                                      : std::nullopt;
}

// Holds the lines of a settings file's text against what Qt's reader took from the whole
// text (judged.keys). Each line that is not blank, a comment or a section header must
// give, read alone under the last header above it, one key, which the whole text gives
// with the same value; and each key of the whole text must come from such lines. A key
// for which that holds goes to judged.own_line_keys. False when it fails anywhere, or
// when the text holds a NUL (in a line, or where a line began, where it makes the key
// another). Qt's reader reads the lines alone too, all in one text: each line under a
// section of its own, and each header with a probe key under it that gives the header's
// section. A line that runs on into the next (an unclosed quote, a backslash at its end)
// takes the next one's header with it, and so shows as that one's key missing.
bool check_lines(const QString &text, Judgement &judged) {
    QString alone;
    QList<qsizetype> header_of; // for each line read alone: its header's number, or -1
    qsizetype headers = 0;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        const qsizetype start =
            std::find_if(line.begin(), line.end(), [](QChar c) { return c != u' ' && c != u'\t'; }) -
            line.begin();
        if (start == line.size() || line[start] == u';')
            continue;
        if (line[start] == u'[') {
            alone += line + u'\n' + kHeaderProbe + QString::number(headers++) + QStringLiteral("=1\n");
        } else {
            alone += u'[' + kLineSection + QString::number(header_of.size()) + QStringLiteral("]\n") + line +
                     u'\n';
            header_of.append(headers - 1);
        }
    }
    // The last line, too, must end where it does.
    alone += u'[' + kLineSection + QString::number(header_of.size()) + QStringLiteral("]\nend=1\n");

    QSettings::SettingsMap read_alone;
    parse_ini(alone.toUtf8(), read_alone);
    bool whole = !text.contains(QChar(u'\0'));
    QList<std::optional<QString>> sections(headers); // each header's key prefix
    QList<QList<QPair<QString, QVariant>>> line_keys(header_of.size() + 1);
    for (auto entry = read_alone.cbegin(); entry != read_alone.cend(); ++entry) {
        const QString &key = entry.key();
        const qsizetype slash = key.lastIndexOf(u'/');
        if (const std::optional<qsizetype> line = number_after(kLineSection, key);
            line && *line < line_keys.size() && key.indexOf(u'/') > 0) {
            line_keys[*line].append({key.sliced(key.indexOf(u'/') + 1), entry.value()});
        } else if (const std::optional<qsizetype> header =
                       number_after(kHeaderProbe, QStringView(key).sliced(slash + 1));
                   header && *header < headers && !sections[*header]) {
            sections[*header] = key.left(slash + 1);
        } else {
            whole = false;
        }
    }
    whole = whole && line_keys.last().size() == 1 &&
            std::all_of(sections.cbegin(), sections.cend(),
                        [](const auto &section) { return section.has_value(); });

    QHash<QString, QVariant> expected;
    QSet<QString> conflicting;
    for (qsizetype line = 0; line < header_of.size(); ++line) {
        const std::optional<QString> section = header_of[line] < 0 ? QString() : sections[header_of[line]];
        if (line_keys[line].size() != 1 || !section) {
            whole = false;
            continue;
        }
        const QString key = compared_key(*section + line_keys[line].first().first);
        const QVariant &value = line_keys[line].first().second;
        if (const auto earlier = expected.constFind(key); earlier != expected.cend() && *earlier != value)
            conflicting.insert(key);
        expected.insert(key, value);
    }
    for (auto entry = judged.keys.cbegin(); entry != judged.keys.cend(); ++entry) {
        const auto line = expected.constFind(entry.key());
        if (line != expected.cend() && *line == entry.value() && !conflicting.contains(entry.key()))
            judged.own_line_keys.insert(entry.key());
        else
            whole = false;
    }
    return whole && judged.own_line_keys.size() == expected.size();
}

// What the bytes of a settings file give: see Judgement.
Judgement judge(const QByteArray &bytes) {
    const FileText text = file_text(bytes);
    Judgement judged;
    judged.read_as_is = text.as_is;
    judged.other_encoding = text.other_encoding;
    QSettings::SettingsMap keys;
    const bool parsed = parse_ini(text.decoded.text.toUtf8(), keys);
    for (auto entry = keys.cbegin(); entry != keys.cend(); ++entry)
        judged.keys.insert(compared_key(entry.key()), entry.value());
    if (!text.decoded.valid)
        judged.state = FileState::unread;
    else if (!check_lines(text.decoded.text, judged) || !parsed || text.decoded.nul_tail)
        judged.state = FileState::in_part;
    return judged;
}

// The settings file at path as it is now. A file that cannot be read, and anything but a
// regular file (which is never read: opening a named pipe would wait for a writer for
// ever), is unread; a missing one holds no key.
Judgement judge_file(const QString &path) {
    const QFileInfo entry(path);
    if (!entry.exists())
        return judge(QByteArray());
    QFile file(path);
    if (entry.isFile() && file.open(QIODevice::ReadOnly))
        return judge(file.readAll());
    Judgement unread;
    unread.state = FileState::unread;
    return unread;
}

// The count read as written (see read_int_as_written) from a judged file.
std::optional<int> count_as_written(const Judgement &judged, const IntSetting &setting) {
    if (judged.state == FileState::unread ||
        flag_in(judged.keys.value(compared_key(unconfirmed_key(setting)))).value_or(false))
        return std::nullopt;
    // A key holds what its own lines say only where they were taken as they stand; an
    // absent key stands for the default only in a file read whole, as in any other its
    // line may have been lost.
    const QString key = compared_key(setting.key);
    const std::optional<qlonglong> stored = integer_in(judged.keys.value(key));
    if (judged.keys.contains(key) ? !stored || !judged.own_line_keys.contains(key)
                                  : judged.state != FileState::whole)
        return std::nullopt;
    return bounded(stored.value_or(setting.default_value), setting.minimum, setting.maximum);
}

// The names of the dynamic properties in which open() leaves the path it was given, and
// why writes of the settings it made are refused.
constexpr char kFilePath[] = "file_path";
constexpr char kWriteRefusal[] = "write_refusal";
const QString kNoCopyKept = QStringLiteral(
    "The file could not be read as it was written, and no copy of it could be kept beside it, so it "
    "is left as it is until the next start.");

// The values a file written marks while they cannot be trusted (see write_file).
const IntSetting *const kGuarded[] = {&BACKUP_RETENTION};

// Writes the file (see write_file); stored: the keys of the batch written with it.
bool write(QSettings &settings, const QStringList &stored) {
    if (!write_refusal(settings).isEmpty())
        return false;
    // A file changed by hand while the program runs is judged as at a start: one not read
    // as it stands is kept beside it before this write replaces it, or not written over.
    const QString path = file_path(settings);
    const Judgement on_disk = judge_file(path);
    if (QFileInfo(path).isFile() && on_disk.needs_copy() && !keep_unreadable_copy(path)) {
        settings.setProperty(kWriteRefusal, kNoCopyKept);
        return false;
    }
    // Whether the count can be trusted is judged from the file as it is now: another
    // running copy may have set it since this one read the file, and its mark then no
    // longer stands.
    for (const IntSetting *setting : kGuarded) {
        const QString mark = unconfirmed_key(*setting);
        if (!stored.contains(setting->key) && !count_as_written(on_disk, *setting))
            settings.setValue(mark, true);
        else if (settings.contains(mark))
            settings.remove(mark);
    }
    // A settings object keeps the first error it meets for its life, so its status says
    // nothing about this write once an earlier write failed or the file was read as
    // malformed. Objects on one file share what they hold, so a new object writes the
    // same pending keys, and its status is this write's own. A format error can only
    // come from reading: once the file has been read in, another new object no longer
    // meets it, and then tells whether the write failed: one retry is enough.
    const auto write_now = [&settings] {
        QSettings writer(settings.fileName(), settings.format());
        writer.sync();
        return writer.status();
    };
    QSettings::Status status = write_now();
    if (status == QSettings::FormatError)
        status = write_now();
    return status == QSettings::NoError;
}

} // namespace

IntSetting column_width_setting(int column) {
    return IntSetting{QStringLiteral("table/column_width_%1").arg(column), 250, 120, 800};
}

QString themed_color_key(const QString &group, const QString &theme, const QString &key) {
    return group + QLatin1Char('/') + text_rules::folded(theme) + QLatin1Char('/') + key;
}

QString legacy_color_key(const QString &group, const QString &key) {
    return group + QLatin1Char('/') + key;
}

QString read_text(const QSettings &settings, const QString &key, const QString &default_value) {
    const QVariant value = settings.value(key, default_value);
    // An unquoted value with commas comes back from the INI file as a list.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QString read_text(const QSettings &settings, const TextSetting &setting) {
    return read_text(settings, setting.key, setting.default_value);
}

bool read_flag(const QSettings &settings, const QString &key, bool default_value) {
    return stored_flag(settings, key).value_or(default_value);
}

bool read_flag(const QSettings &settings, const FlagSetting &setting) {
    return read_flag(settings, setting.key, setting.default_value);
}

int read_int(const QSettings &settings, const QString &key, int default_value, std::optional<int> minimum,
             std::optional<int> maximum) {
    // Text that is no integer counts as absent: reading it as 0 would clamp to the
    // lower bound, which for the backup count means pruning all but two backups.
    return bounded(stored_integer(settings, key).value_or(default_value), minimum, maximum);
}

int read_int(const QSettings &settings, const IntSetting &setting) {
    return read_int(settings, setting.key, setting.default_value, setting.minimum, setting.maximum);
}

QByteArray read_bytes(const QSettings &settings, const QString &key) {
    const QVariant value = settings.value(key);
    if (value.metaType().id() != QMetaType::QByteArray)
        return QByteArray();
    return value.toByteArray();
}

std::optional<Qt::SortOrder> read_sort_order(const QSettings &settings) {
    const std::optional<qlonglong> value =
        settings.contains(SORT_ORDER) ? stored_integer(settings, SORT_ORDER) : 0;
    if (value == 1)
        return Qt::DescendingOrder;
    if (value == 0)
        return Qt::AscendingOrder;
    return std::nullopt;
}

QString unconfirmed_key(const IntSetting &setting) {
    return setting.key + QStringLiteral("_unconfirmed");
}

std::optional<int> read_int_as_written(const QSettings &settings, const IntSetting &setting) {
    return count_as_written(judge_file(file_path(settings)), setting);
}

std::unique_ptr<QSettings> open(const QString &path) {
    // Only a regular file is read: opening a named pipe would wait for a writer for ever,
    // and a folder or a device holds no settings. Such an entry gets settings of no file,
    // which read nothing and are never written, so nothing is written where it stands.
    const QFileInfo entry(path);
    if (entry.exists() && !entry.isFile()) {
        auto settings = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
        settings->setProperty(kFilePath, path);
        return settings;
    }

    QFile file(path);
    const bool readable = !file.exists() || file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.isOpen() ? file.readAll() : QByteArray();
    file.close();

    // The first write stores the file whole in Qt's own form, in UTF-8, with only the keys
    // read from it: one that was not in that form already, or that holds more than those
    // keys, is kept beside it first. Where it cannot be kept, nothing in this run writes
    // over it. A file that cannot be read is never written by Qt either.
    const Judgement judged = judge(bytes);
    const bool kept = !readable || !judged.needs_copy() || keep_unreadable_copy(path);
    std::unique_ptr<QSettings> settings = judged.read_as_is
                                              ? std::make_unique<QSettings>(path, QSettings::IniFormat)
                                              : std::make_unique<QSettings>(path, decoded_ini_format());
    if (!kept) {
        // Settings on one file share what they hold: these take the keys read above, as
        // they were read, and write nothing.
        settings->allKeys();
        settings = std::make_unique<QSettings>(path, unwritable_ini_format());
    }
    settings->setProperty(kFilePath, path);
    if (!kept)
        settings->setProperty(kWriteRefusal, kNoCopyKept);
    return settings;
}

QString file_path(const QSettings &settings) {
    const QVariant opened = settings.property(kFilePath);
    return opened.isValid() ? opened.toString() : settings.fileName();
}

QString write_refusal(const QSettings &settings) {
    return settings.property(kWriteRefusal).toString();
}

bool write_file(QSettings &settings) {
    return write(settings, {});
}

bool write_batch(QSettings &settings, const Batch &batch) {
    QList<QPair<QString, QVariant>> marks_before;
    for (const IntSetting *setting : kGuarded) {
        const QString mark = unconfirmed_key(*setting);
        if (settings.contains(mark))
            marks_before.append({mark, settings.value(mark)});
    }
    QStringList stored;
    for (const auto &entry : batch) {
        settings.setValue(entry.first, entry.second);
        stored << entry.first;
    }
    if (write(settings, stored))
        return true;
    // Nothing of a batch that was not written counts as stored (the caller puts its
    // values back), so neither does the marks' clearing.
    for (const auto &mark : std::as_const(marks_before))
        settings.setValue(mark.first, mark.second);
    return false;
}

} // namespace settings_store
