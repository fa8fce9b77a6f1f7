#pragma once

#include <QString>

// The data store's text rules, in one place so every comparison agrees.
namespace text_rules {

// Leading and trailing white space removed, white space in the Unicode sense
// (blanks, tabs, line breaks, no-break spaces); inner white space stays. A null
// text stays null.
QString trimmed(const QString &text);

// Full Unicode case folding ("Straße" and "STRASSE" fold alike, as do "ﬁ" and "fi").
QString folded(const QString &text);

// Trimmed, then fully case-folded: the form in which the store compares content.
QString normalized(const QString &text);

// Order by Unicode code point, the order SQLite's default collation gives UTF-8 text.
// QString's own operator< compares UTF-16 units and puts characters beyond U+FFFF
// before U+E000..U+FFFF.
int code_point_compare(const QString &left, const QString &right);
inline bool code_point_less(const QString &left, const QString &right) {
    return code_point_compare(left, right) < 0;
}

struct CodePointLess {
    bool operator()(const QString &left, const QString &right) const { return code_point_less(left, right); }
};

} // namespace text_rules
