#include "core/text_rules.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

namespace text_rules {

QString trimmed(const QString &text) {
    return text.trimmed();
}

QString folded(const QString &text) {
    // Most stored text is ASCII; fold it without a round trip through ICU.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower();

    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    // Full folding can grow a text up to three times.
    std::vector<UChar> buffer(size_t(text.size()) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(buffer.data(), int32_t(buffer.size()), source, int32_t(text.size()),
                                         U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    return QString(reinterpret_cast<const QChar *>(buffer.data()), length);
}

QString normalized(const QString &text) {
    return folded(trimmed(text));
}

namespace {
// Maps a UTF-16 unit so that unit order equals code-point order: surrogates (which
// encode code points above U+FFFF) move above U+E000..U+FFFF.
inline uint fix_up(char16_t unit) {
    if (unit >= 0xE000)
        return uint(unit) - 0x800;
    if (unit >= 0xD800)
        return uint(unit) + 0x2000;
    return unit;
}
} // namespace

int code_point_compare(const QString &left, const QString &right) {
    const qsizetype n = qMin(left.size(), right.size());
    const char16_t *a = reinterpret_cast<const char16_t *>(left.utf16());
    const char16_t *b = reinterpret_cast<const char16_t *>(right.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return fix_up(a[i]) < fix_up(b[i]) ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

} // namespace text_rules
