/*
 * Decides bulk deletion from the status alone, allowing only "resolved" and "closed" after
 * text_rules::normalized.
 */
#include "core/report_rules.h"

#include "core/text_rules.h"

namespace report_rules {

bool bulk_deletable_status(const QString &status) {
    const QString normalized = text_rules::normalized(status);
    return normalized == QLatin1String("resolved") || normalized == QLatin1String("closed");
}

} // namespace report_rules
