#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The one CSV dialect of the tracker, in both directions: ";" between fields, the
// double quote as quote character, CR LF after every written record, UTF-8.
namespace csv {

// The column names in the order an export writes them; each maps to the BUG_FIELDS
// name at the same position.
extern const QStringList CSV_HEADERS;

// Appends one record to out: a field holding ";", a double quote, CR or LF is quoted
// (inner quotes doubled), every other field is written bare; the record ends with CR LF.
void append_record(QString &out, const QStringList &fields);

// True when the bytes are valid UTF-8 (no overlong forms, no encoded surrogates, no
// truncated sequence at the end).
bool is_valid_utf8(const QByteArray &bytes);

// Finds values by header name. Names are matched exactly (with case, untrimmed); a
// name the header holds twice means its later column.
class Columns {
public:
    explicit Columns(const QStringList &header);

    // The column of name, or -1 when the header does not name it.
    qsizetype index(const QString &name) const;
    bool contains(const QString &name) const { return index(name) >= 0; }
    // The record's value in column index; empty text for an absent column or a record
    // too short to reach it.
    static QString cell(const QStringList &record, qsizetype index);

private:
    QHash<QString, qsizetype> index_;
};

// A field's UTF-8 bytes as text. Unlike QString::fromUtf8, a leading byte-order mark
// stays: inside the file it is data.
QString decode(const char *data, qsizetype size);

// Reads records from UTF-8 bytes that passed is_valid_utf8; a leading byte-order mark
// is skipped, a later one is data. Lenient RFC 4180 with ";": a field is quoted only
// when it starts with a quote; text after a closing quote is appended to the field; a
// quote inside an unquoted field is data; CR, LF and CR LF end a record outside quotes;
// an open quote runs to the end. Blanks are kept. The delimiter, the quote and the line
// breaks are ASCII, which never occurs inside a UTF-8 sequence, so the bytes are split
// as they are and each field is decoded on its own.
class Reader {
public:
    explicit Reader(const QByteArray &bytes);

    // The first physical line, even when it is empty (then it has no fields). False
    // only when there is no text at all.
    bool read_header(QStringList &record);
    // The next record, skipping lines that hold nothing; false at the end.
    bool read_record(QStringList &record);
    // The same record as its fields' UTF-8 bytes, for a large import that need not
    // decode most of them: fields holds them one after another and ends where each
    // ends. decode() gives a field's text as read_record would.
    bool read_record(std::string &fields, std::vector<size_t> &ends);
    // How many records read_record would still give; the reader does not move.
    qsizetype count_records() const;

private:
    // Reads one record, handing each field's bytes to sink(data, size).
    template <typename Sink> bool read(Sink &&sink, bool keep_empty_line);

    const QByteArray &bytes_;
    qsizetype pos_ = 0;
    QByteArray quoted_; // a quoted field's bytes, kept between fields to spare allocations
};

} // namespace csv
