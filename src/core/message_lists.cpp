/*
 * Turns a list of items into one phrase that names at most kNamedItems of them.
 */
#include "core/message_lists.h"

namespace message_lists {

QString listed(const QStringList &items) {
    const QString separator = QStringLiteral(", ");
    if (items.size() <= kNamedItems)
        return items.join(separator);
    // With 12 items, this gives the first 10 joined by ", " and then " and 2 more".
    return items.mid(0, kNamedItems).join(separator) +
           QStringLiteral(" and %1 more").arg(items.size() - kNamedItems);
}

} // namespace message_lists
