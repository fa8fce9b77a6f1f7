/*
 * Reads and writes the same dialect on raw UTF-8 bytes. The Reader splits the bytes without
 * decoding them and hands each field to a sink: read_header and the QStringList read_record decode
 * each field with decode, the std::string overload keeps the bytes, and count_records passes a
 * sink that is given nothing. An unquoted field goes out as a slice of bytes_, while a quoted one
 * gathers its pieces in quoted_, because a doubled quote splits it. The reader holds only a
 * reference to bytes_ and keeps its place in pos_, so the bytes must outlive it and each call goes
 * on where the last one stopped.
 */
#include "core/csv/csv.h"

#include <type_traits>

namespace csv {

const QStringList CSV_HEADERS = {
    QStringLiteral("ID"),          QStringLiteral("Date"),     QStringLiteral("Time"),
    QStringLiteral("Type"),        QStringLiteral("Priority"), QStringLiteral("Where"),
    QStringLiteral("Description"), QStringLiteral("Status"),   QStringLiteral("Solution"),
    QStringLiteral("Version"),     QStringLiteral("System"),   QStringLiteral("Ticket ID"),
};

namespace {

// The ASCII characters fit in a char and are compared directly with the bytes.
constexpr char kDelimiter = u';';
constexpr char kQuote = u'"';
constexpr char kCR = u'\r';
constexpr char kLF = u'\n';

// The sink of a count: the fields are not wanted, so quoted ones are not collected.
struct CountOnly {
    // Does nothing; read skips collecting quoted pieces for this sink type at compile time.
    void operator()(const char *, qsizetype) const {}
};

inline bool is_break(char c) {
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

// QString::fromUtf8 drops a leading byte-order mark, which inside the file is data.
QString decode(const char *data, qsizetype size) {
    // An empty field gives a non-null empty text, matching Columns::cell.
    if (size == 0)
        return QString(QLatin1String(""));
    QString text;
    // Each leading byte-order mark is kept as U+FEFF before the rest is decoded: EF BB BF then "a"
    // gives U+FEFF followed by "a".
    while (size >= 3 && data[0] == '\xEF' && data[1] == '\xBB' && data[2] == '\xBF') {
        text += QChar(0xFEFF);
        data += 3;
        size -= 3;
    }
    if (text.isEmpty())
        return QString::fromUtf8(data, size);
    return text + QString::fromUtf8(data, size);
}

bool is_valid_utf8(const QByteArray &bytes) {
    return bytes.isValidUtf8();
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

Reader::Reader(const QByteArray &bytes) : bytes_(bytes) {
    // Only a mark at the very start of the bytes is skipped; any other one is decoded as part of a
    // field.
    if (bytes_.startsWith("\xEF\xBB\xBF"))
        pos_ = 3;
}

bool Reader::read_header(QStringList &record) {
    record.clear();
    return read([&](const char *data, qsizetype size) { record.append(decode(data, size)); }, true);
}

bool Reader::read_record(QStringList &record) {
    record.clear();
    return read([&](const char *data, qsizetype size) { record.append(decode(data, size)); }, false);
}

bool Reader::read_record(std::string &fields, std::vector<size_t> &ends) {
    fields.clear();
    ends.clear();
    return read(
        [&](const char *data, qsizetype size) {
            // Fields "ab", "" and "c" give fields == "abc" and ends == {2, 2, 3}; field k spans
            // from ends[k-1], or 0, up to ends[k].
            fields.append(data, size_t(size));
            ends.push_back(fields.size());
        },
        false);
}

qsizetype Reader::count_records() const {
    // The copy shares bytes_ and starts at the same pos_, so the count begins at the current
    // position and this reader's position stays where it was.
    Reader counter(*this);
    qsizetype count = 0;
    while (counter.read(CountOnly(), false))
        ++count;
    return count;
}

template <typename Sink> bool Reader::read(Sink &&sink, bool keep_empty_line) {
    // False only for CountOnly; each step that collects or hands out bytes then drops out at
    // compile time.
    constexpr bool wanted = !std::is_same_v<std::decay_t<Sink>, CountOnly>;
    const qsizetype n = bytes_.size();
    const char *s = bytes_.constData();

    auto end_of_break = [&](char c) {
        if (c == kCR && pos_ < n && s[pos_] == kLF)
            ++pos_;
    };

    // A line that holds nothing is no record (except the header line).
    while (pos_ < n && is_break(s[pos_])) {
        const char c = s[pos_++];
        end_of_break(c);
        if (keep_empty_line)
            return true;
    }
    if (pos_ >= n)
        return false;

    enum class State { StartField, InField, InQuoted, QuoteInQuoted };
    State state = State::StartField;
    // An unquoted field is a slice of the bytes; a quoted one collects in quoted_.
    qsizetype field_start = pos_;
    bool quoted = false;
    // field_end is one past the field's last byte; a quoted field adds its last piece to quoted_
    // before the whole field goes to the sink.
    auto emit_field = [&](qsizetype field_end) {
        if constexpr (!wanted) {
            Q_UNUSED(field_end);
        } else if (quoted) {
            quoted_.append(s + field_start, field_end - field_start);
            sink(quoted_.constData(), quoted_.size());
            // resize(0) keeps the capacity, so later quoted fields seldom allocate.
            quoted_.resize(0);
        } else {
            sink(s + field_start, field_end - field_start);
        }
        quoted = false;
    };

    while (pos_ < n) {
        switch (state) {
        case State::StartField: {
            field_start = pos_;
            const char c = s[pos_++];
            if (c == kQuote) {
                quoted = true;
                field_start = pos_;
                state = State::InQuoted;
            } else if (c == kDelimiter) {
                // field_start equals the delimiter's position, so the slice is empty and gives an
                // empty field.
                emit_field(field_start);
                field_start = pos_;
            } else if (is_break(c)) {
                emit_field(field_start);
                end_of_break(c);
                return true;
            } else {
                state = State::InField;
            }
            break;
        }
        case State::InField: {
            // A quote here is plain data; the field runs to the delimiter or the break.
            while (pos_ < n && s[pos_] != kDelimiter && !is_break(s[pos_]))
                ++pos_;
            if (pos_ >= n)
                break;
            const char c = s[pos_];
            // Emits up to the delimiter or break, then steps past it.
            emit_field(pos_++);
            if (c == kDelimiter) {
                field_start = pos_;
                state = State::StartField;
            } else {
                end_of_break(c);
                return true;
            }
            break;
        }
        case State::InQuoted: {
            // Delimiters and line breaks are data here, kept as in the file.
            while (pos_ < n && s[pos_] != kQuote)
                ++pos_;
            if (pos_ < n) {
                // Keeps the piece before the closing quote; whether the quote is doubled is
                // decided in QuoteInQuoted.
                if constexpr (wanted)
                    quoted_.append(s + field_start, pos_ - field_start);
                field_start = ++pos_;
                state = State::QuoteInQuoted;
            }
            break;
        }
        case State::QuoteInQuoted: {
            const char c = s[pos_++];
            if (c == kQuote) {
                // A doubled quote stands for one: keep the second and read on.
                field_start = pos_ - 1;
                state = State::InQuoted;
            } else if (c == kDelimiter) {
                emit_field(pos_ - 1);
                field_start = pos_;
                state = State::StartField;
            } else if (is_break(c)) {
                emit_field(pos_ - 1);
                end_of_break(c);
                return true;
            } else {
                // Text after the closing quote joins the field, unquoted from here on.
                field_start = pos_ - 1;
                state = State::InField;
            }
            break;
        }
        }
    }
    // The end of the text ends the pending field and record; an open quote runs to here.
    emit_field(n);
    // An open quote leaves quoted set, so emit_field(n) adds everything after it to the field.
    return true;
}

} // namespace csv
