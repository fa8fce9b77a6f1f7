// libFuzzer target for the settings file's reader and writer: each input is read by the
// program's reader in memory and by Qt's own INI reader from a file. Where the program's
// reader takes the file as read whole, Qt's must read every key the same. The keys are
// then written by the program's writer and by Qt's: Qt's reader must read the two texts
// alike, and the program's reader its own text whole and as Qt's does. Any difference
// aborts.

#include "ui/theme/settings_ini.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using Map = QSettings::SettingsMap;

// Bytes that tell two values apart even where == cannot (a NaN in a value).
QByteArray streamed(const QVariant &value) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

bool same(const Map &ours, const Map &qt) {
    if (ours.keys() != qt.keys())
        return false;
    for (auto entry = ours.cbegin(); entry != ours.cend(); ++entry) {
        const QVariant &other = qt[entry.key()];
        if (entry->metaType() != other.metaType() || (*entry != other && streamed(*entry) != streamed(other)))
            return false;
    }
    return true;
}

// A name in a folder made once, for a file no settings object has met (Qt keeps what it
// read of a file for the next object on the same name).
QString fresh_path() {
    static QTemporaryDir dir;
    static quint64 files = 0;
    if (!dir.isValid())
        std::abort();
    return dir.filePath(QStringLiteral("settings-%1.ini").arg(++files));
}

// Qt's reading of bytes.
Map read_by_qt(const QByteArray &bytes) {
    const QString path = fresh_path();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    Map map;
    {
        const QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys())
            map.insert(key, settings.value(key));
    }
    QFile::remove(path);
    return map;
}

// Qt's writing of map.
QByteArray written_by_qt(const Map &map) {
    const QString path = fresh_path();
    {
        QSettings settings(path, QSettings::IniFormat);
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            settings.setValue(entry.key(), *entry);
    }
    QFile file(path);
    // Qt writes no file for no keys.
    if (!file.open(QIODevice::ReadOnly))
        return map.isEmpty() ? QByteArray() : (std::abort(), QByteArray());
    const QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

void fail(const char *what, const QByteArray &bytes) {
    std::fprintf(stderr, "%s\n%s\n", what, bytes.toPercentEncoding(" =[];\"\\,@\n").constData());
    std::abort();
}

} // namespace

// Values in the "@Variant(...)" and "@DateTime(...)" forms are read by Qt's data stream,
// which trusts the lengths the data gives and may reserve many gigabytes for a list, past
// the fuzzer's memory limit. The forms are Qt's own, so inputs that may hold them are left
// out: those that name them, and those with a numeric escape, which can spell them.
bool may_hold_streamed_value(const QString &text) {
    static const QRegularExpression numeric_escape(QStringLiteral(R"(\\(x|[0-7]))"));
    return text.contains(QLatin1String("Variant(")) || text.contains(QLatin1String("DateTime(")) ||
           text.contains(numeric_escape);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const settings_ini::FileText text = settings_ini::file_text(bytes);
    if (may_hold_streamed_value(text.decoded.text))
        return 0;
    const settings_ini::Reading reading = settings_ini::read(text.decoded.text);
    if (!reading.whole || !text.decoded.valid || text.decoded.nul_tail)
        return 0;
    // A file in another encoding is what Qt reads once the program has written it as UTF-8.
    const QByteArray utf8 = text.as_is ? bytes : text.decoded.text.toUtf8();
    if (!same(reading.keys, read_by_qt(utf8)))
        fail("Read differently from Qt's reader:", utf8);

    const QByteArray written = settings_ini::write(reading.keys);
    const Map qt_reads = read_by_qt(written);
    if (!same(qt_reads, read_by_qt(written_by_qt(reading.keys))))
        fail("The program's text read by Qt's reader differently from Qt's own:", written);
    const settings_ini::Reading again = settings_ini::read(QString::fromUtf8(written));
    if (!again.whole || !same(again.keys, qt_reads))
        fail("The program's own text read back differently:", written);
    return 0;
}
