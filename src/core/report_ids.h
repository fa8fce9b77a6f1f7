#pragma once

#include "core/text_rules.h"

#include <QString>

// How a free report ID is derived from a requested one that is taken: the store and
// the CSV import try the same candidates in the same order.
namespace report_ids {

// Candidates are prefix followed by a number, zero-padded to width digits (never
// cut), for the numbers first, first + 1, and so on.
struct IdForm {
    QString prefix;
    int width = 1;
    qint64 first = 1;
};

// The form for a trimmed, non-empty base: "BUG-UI-000007" counts from "BUG-UI-000001"
// (any trailing Unicode decimal digits; a base with a line feed never counts), and any
// other base gets "-2", "-3" and so on.
IdForm form_of(const QString &base);

QString candidate(const IdForm &form, qint64 number);

// The free ID for requested: base is requested trimmed ("BUG" when that leaves
// nothing), base itself when is_taken(base) is false, else the candidate of
// form_of(base) numbered first_free_number(form), which answers the lowest number
// from form.first on whose candidate is not taken. The store and the CSV import
// differ only in how they find that number.
template <typename IsTaken, typename FirstFreeNumber>
QString next_free(const QString &requested, IsTaken &&is_taken, FirstFreeNumber &&first_free_number) {
    QString base = text_rules::trimmed(requested);
    if (base.isEmpty())
        base = QStringLiteral("BUG");
    if (!is_taken(base))
        return base;
    const IdForm form = form_of(base);
    return candidate(form, first_free_number(form));
}

} // namespace report_ids
