#pragma once

#include <QByteArray>
#include <QSet>
#include <QSettings>
#include <QString>

// The settings file's own reader and writer, in memory: bytes to text, text to keys and
// keys to text. Files in Qt's INI form read here exactly as Qt's own INI reader reads
// them, and what the writer writes reads back in Qt's reader as the same keys, so files
// of earlier versions and of this one read alike in both.

namespace settings_ini {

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

// How a settings file's bytes are read as text.
struct FileText {
    Decoded decoded;
    // UTF-8 with no byte-order mark, no Latin-1 bytes and no NULs at its end: Qt's own
    // reader reads the bytes as they stand.
    bool as_is = false;
    // Not all UTF-8, which the first write turns into UTF-8.
    bool other_encoding = false;
};

// The text of a settings file. A byte-order mark names its encoding (text not valid in
// it is read as the decoder gives it, and not trusted); without one, UTF-16 is taken only
// on unmistakable evidence (one of the two bytes of its first character a NUL, as every
// INI file begins with an ASCII character), and otherwise the file is 8-bit text, UTF-8
// where its bytes are and Latin-1 where they are not.
FileText file_text(const QByteArray &bytes);

// What the reader takes from a settings file's text.
struct Reading {
    // Every key read, with its value.
    QSettings::SettingsMap keys;
    // Keys no line can be said to hold as it stands: a key given on more than one line
    // with different values (it holds what Qt's reader would give it: the last of them,
    // sections of one name read together in the order of their names), and a key that a
    // line not taken as it stands seems to name (the text before its first "=" under the
    // section above it), whichever value the key's other lines hold.
    QSet<QString> doubtful;
    // Every line was taken as it stands, and no key is doubtful.
    bool whole = true;
};

// Reads the text of a settings file. Each line is exactly one of: blank, a comment (";"
// first), a section header "[name]" with nothing but blanks after it, or "key=value" in
// the form Qt's INI writer writes (escaped keys and subgroups, quoted values, escape
// sequences, "@" forms such as "@ByteArray(...)", lists joined by commas). A line that is
// none of these gives no key and makes the reading not whole: one Qt's reader would run
// on into the next (a quote left open, a backslash at its end), one it would cut short
// (";" outside quotes after a value, text after a header), a NUL anywhere, an empty key
// or one with an empty part, an escape that stands for nothing. The lines after a header
// that names no section read as nothing either. Every other key reads exactly as Qt's
// reader reads it from the same text in UTF-8.
Reading read(const QString &text);

// The text of map in Qt's INI form, as Qt's own writer writes it (sections in the order
// of their names, keys in theirs), in UTF-8.
QByteArray write(const QSettings::SettingsMap &map);

} // namespace settings_ini
