#pragma once

#include "core/records.h"
#include "core/text_rules.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <iterator>

// The fields that make up a report's content, in signature order.
inline constexpr BugReport::Field kSignatureFields[] = {
    BugReport::Date,        BugReport::Time,    BugReport::Type,   BugReport::Location,
    BugReport::Description, BugReport::Version, BugReport::System,
};

// The hash of a content signature, shared by the store's content index (its SQL
// function) and the CSV import (its in-memory filter), which must agree on it:
// FNV-1a over the UTF-8 of the signature's normalized texts, each closed by a byte
// that UTF-8 never holds. It only narrows a search: every candidate it yields is
// compared in full, so a collision costs time, never a wrong answer.
class SignatureHash {
public:
    void add(const char *bytes, size_t size) {
        for (size_t i = 0; i < size; ++i)
            mix(static_cast<unsigned char>(bytes[i]));
        mix(0xff);
    }
    // ASCII text, hashed as if trimmed of ASCII white space and lower-cased, which is
    // what normalizing does to ASCII text; spares the copy.
    void add_ascii_normalized(const char *bytes, size_t size) {
        while (size > 0 && is_ascii_space(static_cast<unsigned char>(bytes[size - 1])))
            --size;
        size_t begin = 0;
        while (begin < size && is_ascii_space(static_cast<unsigned char>(bytes[begin])))
            ++begin;
        for (size_t i = begin; i < size; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            mix(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        mix(0xff);
    }
    void add(const QString &normalized_text) {
        // ASCII text is its own UTF-8: hash its units without converting.
        const char16_t *units = reinterpret_cast<const char16_t *>(normalized_text.utf16());
        const qsizetype size = normalized_text.size();
        bool ascii = true;
        for (qsizetype i = 0; i < size && ascii; ++i)
            ascii = units[i] < 0x80;
        if (!ascii) {
            const QByteArray bytes = normalized_text.toUtf8();
            add(bytes.constData(), size_t(bytes.size()));
            return;
        }
        for (qsizetype i = 0; i < size; ++i)
            mix(static_cast<unsigned char>(units[i]));
        mix(0xff);
    }
    // A stored or to-be-stored value's UTF-8 bytes, as their normalized text. Plain
    // ASCII, most of what is stored, is trimmed and folded as it is hashed; anything
    // else takes the full text rules. The content index's SQL function and the CSV
    // import both hash values through here, so they agree.
    void add_value(const char *bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
                add(text_rules::normalized(QString::fromUtf8(bytes, qsizetype(size))));
                return;
            }
        }
        add_ascii_normalized(bytes, size);
    }
    qint64 value() const { return qint64(hash_); }

    static bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

private:
    void mix(unsigned char byte) {
        hash_ ^= byte;
        hash_ *= 0x100000001b3ULL;
    }
    quint64 hash_ = 0xcbf29ce484222325ULL;
};

// A report's content signature: its content fields' normalized texts, no value read as
// empty text. Two reports with the same signature carry the same content.
inline QStringList content_signature(const BugReport &values) {
    QStringList signature;
    signature.reserve(qsizetype(std::size(kSignatureFields)));
    for (BugReport::Field field : kSignatureFields) {
        QString text = text_rules::normalized(values.field(field));
        signature.append(text.isNull() ? QString(QLatin1String("")) : text);
    }
    return signature;
}

// The hash of a signature as content_signature gives it.
inline qint64 signature_hash(const QStringList &signature) {
    SignatureHash hash;
    for (const QString &text : signature)
        hash.add(text);
    return hash.value();
}
