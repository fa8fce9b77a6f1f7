#include "ui/theme/settings_ini.h"

#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace settings_ini {

namespace {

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

// --- reading ------------------------------------------------------------------------

// Blanks as Qt's INI reader skips them before a line and around a key.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octal_value(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// Where Qt's reader ends a line of one line's text (no line end in it), and what lies
// between: the first "=" outside quotes, and whether the line would run on into the next
// one (a quote left open, a backslash at its end) or stop at a ";" outside quotes.
struct LineScan {
    qsizetype equals = -1;
    bool runs_on = false;
    bool cut = false;
    qsizetype end = 0; // where Qt's reader ends the line
};

LineScan scan_line(QByteArrayView line) {
    LineScan scan;
    bool quoted = false;
    qsizetype i = 0;
    while (i < line.size()) {
        const char c = line[i++];
        if (c == '=') {
            if (!quoted && scan.equals < 0)
                scan.equals = i - 1;
        } else if (c == '\\') {
            // The next character is taken with it, the line end too.
            if (i == line.size())
                scan.runs_on = true;
            else
                ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            scan.cut = true;
            scan.end = i - 1;
            return scan;
        }
    }
    scan.end = line.size();
    scan.runs_on = scan.runs_on || quoted;
    return scan;
}

// A key or section name as Qt's INI writer escapes it: "\" for "/", "%XX" and "%UXXXX"
// for other characters. Anything else stands for itself.
QString unescaped_key(QByteArrayView escaped) {
    const QString text = QString::fromUtf8(escaped);
    QString key;
    key.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == text.size() - 1) {
            key += c;
            ++i;
            continue;
        }
        const bool wide = text[i + 1] == u'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype first = i + 1 + (wide ? 1 : 0);
        bool ok = first + digits <= text.size();
        const ushort code = ok ? QStringView(text).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            key += u'%';
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

// Removes the blanks at the end of text, from index limit on.
void chop_blanks(QString &text, qsizetype limit) {
    qsizetype end = text.size();
    while (end > limit && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    text.truncate(end);
}

// A value as Qt's INI writer writes it: quoted or not, with escape sequences, and a list
// where commas outside quotes part it. text: the value, or list: its items (true). ok is
// false where an escape stands for nothing and Qt's reader would drop it.
bool unescaped_value(QByteArrayView value, QString &text, QStringList &list, bool &ok) {
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                           {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                           {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringDecoder from_utf8(QStringDecoder::Utf8);
    bool is_list = false;
    bool quoted = false;      // inside quotes
    bool item_quoted = false; // the current item had quotes
    qsizetype chop_limit = 0; // trailing blanks before this are kept
    qsizetype i = 0;
    const auto skip_blanks = [&] {
        while (i < value.size() && is_blank(value[i]))
            ++i;
    };
    skip_blanks();
    while (i < value.size()) {
        const char c = value[i];
        if (c == '\\') {
            ++i;
            if (i == value.size()) {
                ok = false;
                break;
            }
            const char e = value[i++];
            const auto *known = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                             [e](const char *pair) { return pair[0] == e; });
            if (known != std::end(kEscapes)) {
                text += QLatin1Char((*known)[1]);
                chop_limit = text.size();
                continue;
            }
            const bool hex = e == 'x' && i < value.size() && hex_value(value[i]) >= 0;
            if (hex || octal_value(e) >= 0) {
                // The code grows while digits follow, in 16 bits as Qt keeps it.
                char16_t code = hex ? 0 : char16_t(octal_value(e));
                const int base = hex ? 16 : 8;
                while (i < value.size()) {
                    const int digit = hex ? hex_value(value[i]) : octal_value(value[i]);
                    if (digit < 0)
                        break;
                    code = char16_t(code * base + digit);
                    ++i;
                }
                text += QChar(code);
                chop_limit = text.size();
                continue;
            }
            // An escape of nothing Qt knows: the character is dropped.
            ok = false;
            chop_limit = text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            item_quoted = true;
            quoted = !quoted;
            if (!quoted) {
                skip_blanks();
                chop_limit = text.size();
            }
            continue;
        }
        if (c == ',' && !quoted) {
            if (!item_quoted)
                chop_blanks(text, chop_limit);
            is_list = true;
            list.append(text);
            text.clear();
            item_quoted = false;
            ++i;
            skip_blanks();
            chop_limit = 0;
            continue;
        }
        qsizetype end = i + 1;
        while (end < value.size() && value[end] != '\\' && value[end] != '"' && value[end] != ',')
            ++end;
        text += from_utf8(value.sliced(i, end - i));
        i = end;
    }
    if (!item_quoted)
        chop_blanks(text, chop_limit);
    if (is_list)
        list.append(text);
    return is_list;
}

// The words after the parenthesis at open of "@Rect(...)" and its like, as Qt's reader
// takes them: each space ends one, and so does each ")" (without starting another).
QStringList arguments(QStringView form, qsizetype open) {
    QStringList words;
    QString word;
    for (const QChar c : form.sliced(open + 1)) {
        if (c == u')') {
            words.append(word);
        } else if (c == u' ') {
            words.append(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// A value's text as Qt's INI reader takes it: the "@" forms of other types, "@@" for a
// text starting with "@", and text otherwise.
QVariant text_to_variant(const QString &text) {
    if (!text.startsWith(u'@'))
        return text;
    if (text.endsWith(u')')) {
        const QStringView view(text);
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return view.sliced(11).chopped(1).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return view.sliced(8).chopped(1).toString();
        const bool date_time = text.startsWith(QLatin1String("@DateTime("));
        if (date_time || text.startsWith(QLatin1String("@Variant("))) {
            QByteArray data = view.sliced(date_time ? 10 : 9).toLatin1();
            QDataStream stream(&data, QIODevice::ReadOnly);
            stream.setVersion(date_time ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant value;
            stream >> value;
            return value;
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            if (const QStringList n = arguments(view, 5); n.size() == 4)
                return QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            if (const QStringList n = arguments(view, 5); n.size() == 2)
                return QSize(n[0].toInt(), n[1].toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            if (const QStringList n = arguments(view, 6); n.size() == 2)
                return QPoint(n[0].toInt(), n[1].toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    return text;
}

// A list's items as Qt's INI reader takes them: a list of text, "@@" read as "@", unless
// an item holds another "@" form; then a list of values, each read alone.
QVariant list_to_variant(const QStringList &items) {
    QStringList texts = items;
    for (QString &item : texts) {
        if (!item.startsWith(u'@'))
            continue;
        if (item.size() < 2 || item[1] != u'@') {
            QVariantList values;
            values.reserve(items.size());
            for (const QString &each : items)
                values.append(text_to_variant(each));
            return values;
        }
        item.remove(0, 1);
    }
    return texts;
}

// The text of a key's full name has no empty part: Qt's settings cannot look it up.
bool reachable(const QString &key) {
    return !key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/') &&
           !key.contains(QLatin1String("//"));
}

// The section a header names, as Qt's reader takes it, as a key prefix.
QString section_of(QByteArrayView name) {
    name = name.trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.sliced(1)) + u'/';
    return unescaped_key(name) + u'/';
}

// A key line's key and value, in the lines' order.
struct Entry {
    QString section;
    QString key;
    QVariant value;
};

// Marks the key that a line not taken as it stands seems to name, the text before its
// first "=" under section, as one whose other lines cannot be trusted either: the line
// may well have been meant to set it.
void doubt_named_key(const std::optional<QString> &section, QByteArrayView line, Reading &reading) {
    const qsizetype equals = line.indexOf('=');
    if (!section || equals < 0)
        return;
    QString key = *section + unescaped_key(line.first(equals).trimmed());
    key.remove(QChar(u'\0'));
    reading.doubtful.insert(key);
}

// Reads one line (its text without the line end) into entries; section: the prefix of
// the lines under the last header, or none after a header that names none.
void read_line(QByteArrayView line, std::optional<QString> &section, QList<Entry> &entries,
               Reading &reading) {
    qsizetype start = 0;
    while (start < line.size() && is_blank(line[start]))
        ++start;
    line = line.sliced(start);
    if (line.isEmpty() || line.startsWith(';'))
        return;
    const LineScan scan = scan_line(line);
    const bool nul = line.contains('\0');
    if (line.startsWith('[')) {
        // The lines under a header read in the section Qt's reader takes it for (up to its
        // first "]", or its end), unless Qt would run it on into the lines after it.
        const QByteArrayView header = line.first(scan.end);
        const qsizetype close = header.indexOf(']');
        const bool known = !scan.runs_on && !nul;
        bool alone = known && close > 0 && !scan.cut;
        for (qsizetype i = close + 1; alone && i < line.size(); ++i)
            alone = is_blank(line[i]);
        reading.whole = reading.whole && alone;
        section = known ? std::optional<QString>(
                              section_of(header.sliced(1, (close < 0 ? header.size() : close) - 1)))
                        : std::nullopt;
        // "[backups] retention=50": Qt's reader drops the key after the header.
        if (!alone && close > 0)
            doubt_named_key(section, line.sliced(close + 1), reading);
        return;
    }
    if (scan.runs_on || scan.cut || scan.equals < 0 || nul || !section) {
        reading.whole = false;
        doubt_named_key(section, line, reading);
        return;
    }
    const QString key = *section + unescaped_key(line.first(scan.equals).trimmed());
    QString text;
    QStringList list;
    bool ok = true;
    const bool is_list = unescaped_value(line.sliced(scan.equals + 1), text, list, ok);
    if (!ok || !reachable(key) || line.first(scan.equals).trimmed().isEmpty()) {
        reading.whole = false;
        doubt_named_key(section, line, reading);
        return;
    }
    entries.append({*section, key, is_list ? list_to_variant(list) : text_to_variant(text)});
}

// --- writing ------------------------------------------------------------------------

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A key or section name as Qt's INI writer escapes it (see unescaped_key).
void append_escaped_key(const QString &key, QByteArray &out) {
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                   c == u'_' || c == u'-' || c == u'.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHexDigits[c / 16];
            out += kHexDigits[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(c >> shift) & 0xF];
        }
    }
}

// A value as Qt's INI writer turns it into text: "@" forms for what is not text.
QString variant_to_text(const QVariant &value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QLatin1String("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        const QString text = value.toString();
        if (text.contains(QChar(u'\0')))
            return QLatin1String("@String(") + text + u')';
        return text.startsWith(u'@') ? u'@' + text : text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool date_time = value.metaType().id() == QMetaType::QDateTime;
        QByteArray data;
        {
            QDataStream stream(&data, QIODevice::WriteOnly);
            stream.setVersion(date_time ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1String(date_time ? "@DateTime(" : "@Variant(") + QLatin1String(data) + u')';
    }
    }
}

// A value's text as Qt's INI writer escapes it: quoted where it holds ";", "," or "=" or
// begins or ends with a space; control characters (and, in the "@" forms of bytes, every
// byte above ASCII) as escapes; other text in UTF-8.
void append_escaped_text(const QString &text, QByteArray &out) {
    const bool as_bytes = text.startsWith(QLatin1String("@ByteArray(")) ||
                          text.startsWith(QLatin1String("@Variant(")) ||
                          text.startsWith(QLatin1String("@DateTime("));
    const qsizetype start = out.size();
    // One encoder for the whole text, so that a pair of surrogates stays one character.
    QStringEncoder to_utf8(QStringEncoder::Utf8);
    bool quotes = false;
    bool after_code = false; // a digit after a numeric escape would join it
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        quotes = quotes || c == u';' || c == u',' || c == u'=';
        if (after_code && c < 0x80 && hex_value(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        after_code = false;
        switch (c) {
        case u'\0':
            out += "\\0";
            after_code = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && as_bytes)) {
                out += "\\x" + QByteArray::number(c, 16);
                after_code = true;
            } else if (!as_bytes) {
                out += QByteArray(to_utf8(QStringView(&qc, 1)));
            } else {
                out += char(c);
            }
        }
    }
    if (quotes || (start < out.size() && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void append_value(const QVariant &value, QByteArray &out) {
    const int type = value.metaType().id();
    if (type != QMetaType::QStringList && (type != QMetaType::QVariantList || value.toList().size() == 1)) {
        append_escaped_text(variant_to_text(value), out);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        append_escaped_text(variant_to_text(items[i]), out);
    }
}

} // namespace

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

Reading read(const QString &text) {
    Reading reading;
    const QByteArray utf8 = text.toUtf8();
    reading.whole = !utf8.contains('\0');
    QList<Entry> entries;
    std::optional<QString> section = QString(); // the lines before any header: [General]
    qsizetype at = 0;
    while (at <= utf8.size()) {
        qsizetype end = at;
        while (end < utf8.size() && utf8[end] != '\n' && utf8[end] != '\r')
            ++end;
        read_line(QByteArrayView(utf8).sliced(at, end - at), section, entries, reading);
        at = end + 1;
    }
    // Qt's reader reads the lines of each section name together, the names in order, so
    // of one key given twice the last so read holds.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.section < b.section; });
    for (Entry &entry : entries) {
        auto earlier = reading.keys.find(entry.key);
        if (earlier == reading.keys.end()) {
            reading.keys.insert(entry.key, std::move(entry.value));
            continue;
        }
        if (*earlier != entry.value)
            reading.doubtful.insert(entry.key);
        *earlier = std::move(entry.value);
    }
    reading.whole = reading.whole && reading.doubtful.isEmpty();
    return reading;
}

QByteArray write(const QSettings::SettingsMap &map) {
#ifdef Q_OS_WIN
    const QByteArray line_end("\r\n");
#else
    const QByteArray line_end("\n");
#endif
    // Sections in the order of their names, keys in theirs; the keys outside any section
    // first, under [General].
    QMap<QString, QList<QSettings::SettingsMap::const_iterator>> sections;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        const qsizetype slash = entry.key().indexOf(u'/');
        sections[slash < 0 ? QString() : entry.key().left(slash)].append(entry);
    }
    QByteArray out;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        QByteArray header;
        append_escaped_key(section.key(), header);
        if (header.isEmpty())
            header = "General";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "%General";
        if (!out.isEmpty())
            out += line_end;
        out += '[' + header + ']' + line_end;
        const qsizetype skip = section.key().isEmpty() ? 0 : section.key().size() + 1;
        for (const auto &entry : section.value()) {
            append_escaped_key(entry.key().sliced(skip), out);
            out += '=';
            append_value(entry.value(), out);
            out += line_end;
        }
    }
    return out;
}

} // namespace settings_ini
