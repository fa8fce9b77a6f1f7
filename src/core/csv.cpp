/*
 * Writes and reads the tracker's CSV dialect on text that is already decoded. append_record quotes
 * only the fields that need it, decode_utf8 turns file bytes into text or rejects them, Columns
 * maps header names to positions, and Reader walks the text with a four-state machine. Reader
 * keeps its place in pos_ between calls and holds only a reference to the text, so the text must
 * outlive it; read_header is for the first line and read_record for each one after it.
 */
#include "core/csv.h"

#include <QStringDecoder>

namespace csv {

const QStringList CSV_HEADERS = {
    QStringLiteral("ID"),          QStringLiteral("Date"),     QStringLiteral("Time"),
    QStringLiteral("Type"),        QStringLiteral("Priority"), QStringLiteral("Where"),
    QStringLiteral("Description"), QStringLiteral("Status"),   QStringLiteral("Solution"),
    QStringLiteral("Version"),     QStringLiteral("System"),   QStringLiteral("Ticket ID"),
};

namespace {

constexpr char16_t kDelimiter = u';';
constexpr char16_t kQuote = u'"';
constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

inline bool is_break(char16_t c) {
    return c == kCR || c == kLF;
}

bool needs_quotes(const QString &field) {
    for (QChar c : field) {
        const char16_t u = c.unicode();
        if (u == kDelimiter || u == kQuote || u == kCR || u == kLF)
            return true;
    }
    return false;
}

} // namespace

void append_record(QString &out, const QStringList &fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QChar(kDelimiter);
        const QString &field = fields[i];
        if (!needs_quotes(field)) {
            out += field;
            continue;
        }
        // Every inner quote is doubled inside the surrounding quotes: the field say "hi" is
        // written as "say ""hi""".
        out += QChar(kQuote);
        for (QChar c : field) {
            if (c.unicode() == kQuote)
                out += QChar(kQuote);
            out += c;
        }
        out += QChar(kQuote);
    }
    out += QLatin1String("\r\n");
}

std::optional<QString> decode_utf8(const QByteArray &bytes) {
    // The default flags drop exactly one leading byte-order mark; a later one is data.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // With the Stateless flag a truncated sequence at the end is also reported as an error, so the
    // check covers the whole input in one call.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

Columns::Columns(const QStringList &header) {
    for (qsizetype i = 0; i < header.size(); ++i)
        index_.insert(header[i], i);
}

qsizetype Columns::index(const QString &name) const {
    return index_.value(name, -1);
}

QString Columns::cell(const QStringList &record, qsizetype index) {
    if (index < 0 || index >= record.size())
        return QStringLiteral("");
    return record[index];
}

bool Reader::read_header(QStringList &record) {
    return read(record, true);
}

bool Reader::read_record(QStringList &record) {
    return read(record, false);
}

bool Reader::read(QStringList &record, bool keep_empty_line) {
    record.clear();
    const qsizetype n = text_.size();
    const char16_t *s = reinterpret_cast<const char16_t *>(text_.constData());

    // Swallows the LF after a CR, so CR LF counts as one break; a lone CR or a lone LF ends a line
    // too.
    auto end_of_break = [&](char16_t c) {
        if (c == kCR && pos_ < n && s[pos_] == kLF)
            ++pos_;
    };

    // A line that holds nothing is no record (except the header line).
    while (pos_ < n && is_break(s[pos_])) {
        const char16_t c = s[pos_++];
        end_of_break(c);
        // For the header an empty first line returns at once with no fields; the next call reads
        // on from after that break.
        if (keep_empty_line)
            return true;
    }
    if (pos_ >= n)
        return false;

    enum class State { StartField, InField, InQuoted, QuoteInQuoted };
    State state = State::StartField;
    QString field;
    auto emit_field = [&] {
        record.append(field);
        field = QString();
    };

    // Trace of a;"b""c";d: "a" ends at the delimiter, the quoted field reads b, the doubled quote
    // adds one quote, then c and the closing quote, and the delimiter gives b"c; d runs to the end
    // of the text.
    while (pos_ < n) {
        switch (state) {
        case State::StartField: {
            const char16_t c = s[pos_++];
            if (c == kQuote) {
                state = State::InQuoted;
            } else if (c == kDelimiter) {
                emit_field();
            } else if (is_break(c)) {
                emit_field();
                end_of_break(c);
                return true;
            } else {
                field += QChar(c);
                state = State::InField;
            }
            break;
        }
        case State::InField: {
            // A quote here is plain data; the field runs to the delimiter or the break.
            const qsizetype start = pos_;
            while (pos_ < n && s[pos_] != kDelimiter && !is_break(s[pos_]))
                ++pos_;
            // The whole unquoted run is appended at once rather than character by character.
            field.append(text_.constData() + start, pos_ - start);
            if (pos_ >= n)
                break;
            const char16_t c = s[pos_++];
            emit_field();
            if (c == kDelimiter) {
                state = State::StartField;
            } else {
                end_of_break(c);
                return true;
            }
            break;
        }
        case State::InQuoted: {
            // Delimiters and line breaks are data here, kept as in the file.
            const qsizetype start = pos_;
            while (pos_ < n && s[pos_] != kQuote)
                ++pos_;
            field.append(text_.constData() + start, pos_ - start);
            // With no closing quote pos_ reaches n, the state stays InQuoted and the loop ends, so
            // the rest of the text becomes the field.
            if (pos_ < n) {
                ++pos_;
                state = State::QuoteInQuoted;
            }
            break;
        }
        case State::QuoteInQuoted: {
            const char16_t c = s[pos_++];
            if (c == kQuote) {
                field += QChar(kQuote);
                state = State::InQuoted;
            } else if (c == kDelimiter) {
                emit_field();
                state = State::StartField;
            } else if (is_break(c)) {
                emit_field();
                end_of_break(c);
                return true;
            } else {
                // Text after the closing quote joins the field, unquoted from here on.
                field += QChar(c);
                state = State::InField;
            }
            break;
        }
        }
    }
    // The end of the text ends the pending field and record; an open quote runs to here.
    emit_field();
    // Text ending just after a delimiter still emits the empty last field: "a;" reads as two
    // fields, "a" and "".
    return true;
}

} // namespace csv
