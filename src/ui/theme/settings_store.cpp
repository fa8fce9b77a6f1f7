#include "ui/theme/settings_store.h"

#include "core/text_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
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

// A stored whole number, or no value when the key is absent or holds anything else.
std::optional<qlonglong> stored_integer(const QSettings &settings, const QString &key) {
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return std::nullopt;
    if (is_text(stored))
        return whole_number(stored.toString());
    bool ok = false;
    const qlonglong value = stored.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

// A stored flag in any of the forms people write one, or no value when the key is
// absent or holds anything else.
std::optional<bool> stored_flag(const QSettings &settings, const QString &key) {
    const QVariant stored = settings.value(key);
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

QSettings::Format decoded_ini_format() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), read_decoded_ini, write_ini);
    return format;
}

// How far the keys of a settings object are those its file holds.
enum class FileState {
    whole,   // every key as written
    in_part, // malformed, or NULs cut off its end: a key may be missing or misread
    unread,  // the file could not be read, or not decoded: no value may be trusted
};

// The names of the dynamic properties in which open() leaves its FileState and the path
// it was given.
constexpr char kFileState[] = "file_state";
constexpr char kFilePath[] = "file_path";

FileState file_state(const QSettings &settings) {
    const QVariant judged = settings.property(kFileState);
    if (judged.isValid())
        return FileState(judged.toInt());
    // Settings not made by open(). Qt finds some faults only when it reads the sections
    // they are in.
    settings.allKeys();
    return settings.status() == QSettings::FormatError ? FileState::in_part : FileState::whole;
}

// The name of the dynamic property listing the keys a batch has stored since open().
constexpr char kStoredKeys[] = "stored_keys";

// The values a file written marks while they cannot be trusted (see write_file).
const IntSetting *const kGuarded[] = {&BACKUP_RETENTION};

// Marks each guarded value that cannot be trusted, and clears the mark of one a batch
// has stored since the file was opened.
void mark_unconfirmed(QSettings &settings) {
    const QStringList stored = settings.property(kStoredKeys).toStringList();
    for (const IntSetting *setting : kGuarded) {
        if (stored.contains(setting->key))
            settings.remove(unconfirmed_key(*setting));
        else if (!read_int_as_written(settings, *setting))
            settings.setValue(unconfirmed_key(*setting), true);
    }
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
    qlonglong value = stored_integer(settings, key).value_or(default_value);
    if (maximum)
        value = std::min<qlonglong>(value, *maximum);
    if (minimum)
        value = std::max<qlonglong>(value, *minimum);
    value = std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return int(value);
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
    // What the user stored in this run is the user's, whatever the file was.
    if (settings.property(kStoredKeys).toStringList().contains(setting.key))
        return read_int(settings, setting);
    if (read_flag(settings, unconfirmed_key(setting), false))
        return std::nullopt;
    const FileState state = file_state(settings);
    if (state == FileState::unread)
        return std::nullopt;
    // A key Qt read holds what its own line says, whatever else in the file is malformed;
    // an absent key stands for the default only in a file read whole, as in any other the
    // key's line may have been lost.
    if (settings.contains(setting.key) ? !stored_integer(settings, setting.key) : state != FileState::whole)
        return std::nullopt;
    return read_int(settings, setting);
}

std::unique_ptr<QSettings> open(const QString &path) {
    // Only a regular file is read: opening a named pipe would wait for a writer for ever,
    // and a folder or a device holds no settings. Such an entry gets settings of no file,
    // which read nothing and are never written, so nothing is written where it stands.
    const QFileInfo entry(path);
    if (entry.exists() && !entry.isFile()) {
        auto settings = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
        settings->setProperty(kFileState, int(FileState::unread));
        settings->setProperty(kFilePath, path);
        return settings;
    }

    QFile file(path);
    const bool readable = !file.exists() || file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.isOpen() ? file.readAll() : QByteArray();
    file.close();

    std::unique_ptr<QSettings> settings;
    FileState state = readable ? FileState::whole : FileState::unread;
    const FileText text = file_text(bytes);
    if (text.as_is) {
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        // Qt finds some faults only when it reads the sections they are in.
        settings->allKeys();
        if (settings->status() == QSettings::FormatError) {
            state = std::max(state, FileState::in_part);
            keep_unreadable_copy(path);
        }
    } else {
        // Read from the text whether or not the file can be written; the first write then
        // stores it as UTF-8 in Qt's form, so a file that was not in that form already, or
        // that holds more than the keys read from it, is kept beside it first.
        QSettings::SettingsMap keys;
        const bool parsed = parse_ini(text.decoded.text.toUtf8(), keys);
        settings = std::make_unique<QSettings>(path, decoded_ini_format());
        if (!text.decoded.valid)
            state = FileState::unread;
        else if (!parsed || text.decoded.nul_tail)
            state = std::max(state, FileState::in_part);
        if (text.other_encoding || state != FileState::whole)
            keep_unreadable_copy(path);
    }
    settings->setProperty(kFileState, int(state));
    settings->setProperty(kFilePath, path);
    return settings;
}

QString file_path(const QSettings &settings) {
    const QVariant opened = settings.property(kFilePath);
    return opened.isValid() ? opened.toString() : settings.fileName();
}

bool write_file(QSettings &settings) {
    // A count the program could not trust stays so in the file written in its place:
    // otherwise the next start would take what that file holds, or the default where it
    // lacks the count, for the user's.
    mark_unconfirmed(settings);
    // A settings object keeps the first error it meets for its life, so its status says
    // nothing about this write once an earlier write failed or the file was read as
    // malformed. Objects on one file share what they hold, so a new object writes the
    // same pending keys, and its status is this write's own. A format error can only
    // come from reading: once the file has been read in, another new object no longer
    // meets it, and then tells whether the write failed: one retry is enough.
    const auto write = [&settings] {
        QSettings writer(settings.fileName(), settings.format());
        writer.sync();
        return writer.status();
    };
    QSettings::Status status = write();
    if (status == QSettings::FormatError)
        status = write();
    return status == QSettings::NoError;
}

bool write_batch(QSettings &settings, const Batch &batch) {
    const QStringList stored_before = settings.property(kStoredKeys).toStringList();
    QStringList stored = stored_before;
    QList<QPair<QString, QVariant>> marks_before;
    for (const IntSetting *setting : kGuarded) {
        const QString mark = unconfirmed_key(*setting);
        if (settings.contains(mark))
            marks_before.append({mark, settings.value(mark)});
    }
    for (const auto &entry : batch) {
        settings.setValue(entry.first, entry.second);
        stored << entry.first;
    }
    settings.setProperty(kStoredKeys, stored);
    if (write_file(settings))
        return true;
    // Nothing of a batch that was not written counts as stored (the caller puts its
    // values back), so neither does the marks' clearing.
    settings.setProperty(kStoredKeys, stored_before);
    for (const auto &mark : std::as_const(marks_before))
        settings.setValue(mark.first, mark.second);
    return false;
}

} // namespace settings_store
