#include "ui/theme/settings_store.h"

#include "core/text_rules.h"
#include "platform/platform.h"
#include "ui/theme/settings_ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaType>
#include <QMutex>
#include <QSet>
#include <QStringList>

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
    // A list ("true, keep 25") holds no flag word; as a value it would read as false.
    if (stored.metaType().id() == QMetaType::QStringList || stored.metaType().id() == QMetaType::QVariantList)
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

// Keeps bytes, the settings file at path as it was read, beside it under a new name that
// says it could not be read, or finds such a copy with the same bytes kept before (by an
// earlier start, or another copy of the program at the same moment). The name is taken
// only where nothing stands under it. False when no copy could be kept.
bool keep_unreadable_copy(const QString &path, const QByteArray &bytes) {
    for (int n = 1; n <= 100; ++n) {
        const QString name = unreadable_copy_name(path, n);
        QFile copy(name);
        if (copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // On the disk before the write that follows replaces the file it keeps.
            QString error;
            if (copy.write(bytes) == bytes.size() && platform::sync_file(copy, &error))
                return true;
            copy.remove(); // made here, and holding only part of the file
            return false;
        }
        QFile existing(name);
        if (QFileInfo(name).isFile() && existing.size() == bytes.size() &&
            existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
            return true;
    }
    return false;
}

// How far the keys read from a settings file are those it holds.
enum class FileState {
    whole,   // every key as written
    in_part, // a line not taken as it stands, or NULs at its end: keys may be missing or misread
    unread,  // the file could not be read, or not decoded: no value may be trusted
};

// A key as Qt's settings tell keys apart: without regard to case on Windows.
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
    // Not all UTF-8, which the first write turns into UTF-8.
    bool other_encoding = false;
    // Every key read from the text (compared_key), with its value.
    QSettings::SettingsMap keys;
    // The keys (compared_key) no line can be said to hold as it stands: given differently
    // on two lines, or named by a line that was not taken as it stands.
    QSet<QString> doubtful;

    // The file is to be kept beside it before a write replaces it whole.
    bool needs_copy() const { return state != FileState::whole || other_encoding; }
};

// What the bytes of a settings file give: see Judgement.
Judgement judge(const QByteArray &bytes) {
    const settings_ini::FileText text = settings_ini::file_text(bytes);
    const settings_ini::Reading reading = settings_ini::read(text.decoded.text);
    Judgement judged;
    judged.other_encoding = text.other_encoding;
    for (const QString &key : reading.doubtful)
        judged.doubtful.insert(compared_key(key));
    for (auto entry = reading.keys.cbegin(); entry != reading.keys.cend(); ++entry) {
        // Where keys are compared without regard to case, two lines may give one key.
        const QString key = compared_key(entry.key());
        if (const auto earlier = judged.keys.constFind(key);
            earlier != judged.keys.cend() && *earlier != entry.value())
            judged.doubtful.insert(key);
        judged.keys.insert(key, entry.value());
    }
    if (!judged.doubtful.isEmpty())
        judged.state = FileState::in_part;
    if (!text.decoded.valid)
        judged.state = FileState::unread;
    else if (!reading.whole || text.decoded.nul_tail)
        judged.state = FileState::in_part;
    return judged;
}

// The settings file at path as it is now: its bytes, and whether they could be read. A
// missing file reads as no bytes; anything but a regular file is never read (opening a
// named pipe would wait for a writer for ever).
std::optional<QByteArray> file_bytes(const QString &path) {
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return QByteArray();
    QFile file(path);
    if (!entry.isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

Judgement judge_file(const QString &path) {
    if (const std::optional<QByteArray> bytes = file_bytes(path))
        return judge(*bytes);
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
    // line may have been lost. A switch of automatic backups that is damaged, or holds no
    // flag word, leaves the count in doubt as well: the switch then reads as on, and
    // pruning would delete backups of a user who may have switched them off.
    const QString key = compared_key(setting.key);
    const QString enabled = compared_key(BACKUPS_ENABLED.key);
    const std::optional<qlonglong> stored = integer_in(judged.keys.value(key));
    if (judged.doubtful.contains(key) || judged.doubtful.contains(enabled) ||
        (judged.keys.contains(enabled) && !flag_in(judged.keys.value(enabled))) ||
        (judged.keys.contains(key) ? !stored : judged.state != FileState::whole))
        return std::nullopt;
    return bounded(stored.value_or(setting.default_value), setting.minimum, setting.maximum);
}

// The name of the dynamic property in which open() leaves the path it was given.
constexpr char kFilePath[] = "file_path";
const QString kNoCopyKept = QStringLiteral(
    "The file could not be read as it was written, and no copy of it could be kept beside it, so it "
    "is left as it is.");
const QString kNotRead = QStringLiteral("The file could not be read, so it is left as it is.");

// Why the last write of each settings file was refused (see write_settings); a file
// whose last write went through has none.
QMutex refusals_mutex;
QHash<QString, QString> refusals;

void set_refusal(const QString &path, const QString &reason) {
    const QMutexLocker lock(&refusals_mutex);
    if (reason.isEmpty())
        refusals.remove(path);
    else
        refusals.insert(path, reason);
}

// The settings format's reader: every key the file's text gives. A malformed file gives
// the keys that could be read, and is not reported to Qt as an error, which would stay
// with the settings object for its life.
bool read_settings(QIODevice &device, QSettings::SettingsMap &map) {
    map = settings_ini::read(settings_ini::file_text(device.readAll()).decoded.text).keys;
    return true;
}

// The settings format's writer, which every write of a settings file comes through,
// whoever asks for it (a save, Qt's own deferred save, a settings object going). Qt hands
// it the file that is to replace the settings file; the settings file itself is judged
// here from one reading of its bytes. One not read as it stands, or in another encoding,
// is first kept beside it from those same bytes; where that cannot be done, or the file
// cannot be read, nothing is written and the file stays as it is.
bool write_settings(QIODevice &device, const QSettings::SettingsMap &map) {
    const auto *target = qobject_cast<const QFileDevice *>(&device);
    const QString path = target ? target->fileName() : QString();
    const std::optional<QByteArray> bytes = file_bytes(path);
    if (!bytes) {
        set_refusal(path, kNotRead);
        return false;
    }
    if (judge(*bytes).needs_copy() && !keep_unreadable_copy(path, *bytes)) {
        set_refusal(path, kNoCopyKept);
        return false;
    }
    const QByteArray text = settings_ini::write(map);
    if (device.write(text) != text.size())
        return false;
    set_refusal(path, QString());
    return true;
}

// The one format of every settings file.
QSettings::Format ini_format() {
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), read_settings, write_settings, kCase);
    return format;
}

// The values a file written marks while they cannot be trusted (see write_file).
const IntSetting *const kGuarded[] = {&BACKUP_RETENTION};

// Writes the file (see write_file); stored: the keys of the batch written with it.
bool write(QSettings &settings, const QStringList &stored) {
    // Whether the count can be trusted is judged from the file as it is now: another
    // running copy may have set it since this one read the file, and its mark then no
    // longer stands.
    const Judgement on_disk = judge_file(file_path(settings));
    for (const IntSetting *setting : kGuarded) {
        const QString mark = unconfirmed_key(*setting);
        if (!stored.contains(setting->key) && !count_as_written(on_disk, *setting))
            settings.setValue(mark, true);
        else if (settings.contains(mark))
            settings.remove(mark);
    }
    // A settings object keeps the first error it meets for its life, so its status says
    // nothing about this write once an earlier write failed. Objects on one file share
    // what they hold, so a new object writes the same pending keys, and its status is
    // this write's own.
    QSettings writer(settings.fileName(), settings.format());
    writer.sync();
    const QSettings::Status status = writer.status();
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
    auto settings =
        std::make_unique<QSettings>(entry.exists() && !entry.isFile() ? QString() : path, ini_format());
    settings->setProperty(kFilePath, path);
    return settings;
}

QString file_path(const QSettings &settings) {
    const QVariant opened = settings.property(kFilePath);
    return opened.isValid() ? opened.toString() : settings.fileName();
}

QString write_refusal(const QSettings &settings) {
    if (settings.fileName().isEmpty())
        return QString();
    const QMutexLocker lock(&refusals_mutex);
    return refusals.value(settings.fileName());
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
