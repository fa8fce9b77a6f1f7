/*
 * Implements access to BugReport fields by name and by index through a member-pointer table, along
 * with strict equality and conversion to a map keyed by field name.
 */
#include "core/records.h"

// The order must match both the Field enum and BUG_FIELDS, because field_index turns a name's
// BUG_FIELDS position straight into a Field.
const std::array<QString BugReport::*, BugReport::FieldCount> BugReport::kMembers = {
    &BugReport::id,       &BugReport::date,     &BugReport::time,        &BugReport::type,
    &BugReport::priority, &BugReport::location, &BugReport::description, &BugReport::status,
    &BugReport::solution, &BugReport::version,  &BugReport::system,      &BugReport::ticket_id,
};

std::optional<BugReport::Field> BugReport::field_index(const QString &name) {
    const qsizetype index = BUG_FIELDS.indexOf(name);
    if (index < 0)
        return std::nullopt;
    return Field(index);
}

QString BugReport::value(const QString &name) const {
    const auto index = field_index(name);
    return index ? field(*index) : QString();
}

bool BugReport::operator==(const BugReport &other) const {
    for (auto member : kMembers) {
        const QString &a = this->*member;
        const QString &b = other.*member;
        // Null and empty text differ here, so a report missing a column never equals one that
        // holds empty text.
        if (a != b || a.isNull() != b.isNull())
            return false;
    }
    return true;
}

BugValues to_values(const BugReport &report) {
    BugValues values;
    for (int i = 0; i < BugReport::FieldCount; ++i)
        values.insert(BUG_FIELDS[i], report[i]);
    return values;
}
