/*
 * Derives numbered ID candidates from a taken base. Trailing decimal digits become the counter, so
 * "BUG-UI-000007" gives prefix "BUG-UI-", width 6 and first 1, while any other base gets "-"
 * appended and counts from 2.
 */
#include "core/report_ids.h"

#include <QChar>
#include <QList>

namespace report_ids {

namespace {

// The position where the trailing decimal digits (Unicode class Nd) of text start.
qsizetype trailing_digits_start(const QString &text) {
    qsizetype position = text.size();
    while (position > 0) {
        qsizetype before = position - 1;
        char32_t code = text.at(before).unicode();
        // A low surrogate after a high one is one character outside the BMP, so both units are
        // stepped over together.
        if (text.at(before).isLowSurrogate() && before > 0 && text.at(before - 1).isHighSurrogate()) {
            --before;
            code = QChar::surrogateToUcs4(text.at(before), text.at(before + 1));
        }
        if (QChar::category(code) != QChar::Number_DecimalDigit)
            break;
        position = before;
    }
    return position;
}

} // namespace

IdForm form_of(const QString &base) {
    const qsizetype digits_start = trailing_digits_start(base);
    if (!base.contains(u'\n') && digits_start < base.size()) {
        // The width counts characters, not UTF-16 units.
        const int width = int(QStringView(base).mid(digits_start).toUcs4().size());
        return {base.left(digits_start), width, 1};
    }
    return {base + u'-', 1, 2};
}

QString candidate(const IdForm &form, qint64 number) {
    // Padding never cuts: width 3 turns 7 into "007" but leaves 1234 as "1234".
    return form.prefix + QStringLiteral("%1").arg(number, form.width, 10, QLatin1Char('0'));
}

} // namespace report_ids
