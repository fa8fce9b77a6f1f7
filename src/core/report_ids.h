#pragma once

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

} // namespace report_ids
