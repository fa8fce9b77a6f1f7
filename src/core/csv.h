#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The one CSV dialect of the tracker, in both directions: ";" between fields, the
// double quote as quote character, CR LF after every written record, UTF-8.
namespace csv {

// The column names in the order an export writes them; each maps to the BUG_FIELDS
// name at the same position.
extern const QStringList CSV_HEADERS;

// Appends one record to out: a field holding ";", a double quote, CR or LF is quoted
// (inner quotes doubled), every other field is written bare; the record ends with CR LF.
void append_record(QString &out, const QStringList &fields);

// Decodes UTF-8, dropping one leading byte-order mark; no value when the bytes are not
// valid UTF-8.
std::optional<QString> decode_utf8(const QByteArray &bytes);

// Reads records from decoded text. Lenient RFC 4180 with ";": a field is quoted only
// when it starts with a quote; text after a closing quote is appended to the field; a
// quote inside an unquoted field is data; CR, LF and CR LF end a record outside quotes;
// an open quote runs to the end. Blanks are kept.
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

class Reader {
public:
    explicit Reader(const QString &text) : text_(text) {}

    // The first physical line, even when it is empty (then it has no fields). False
    // only for empty text.
    bool read_header(QStringList &record);
    // The next record, skipping lines that hold nothing; false at the end.
    bool read_record(QStringList &record);

private:
    bool read(QStringList &record, bool keep_empty_line);

    const QString &text_;
    qsizetype pos_ = 0;
};

} // namespace csv
