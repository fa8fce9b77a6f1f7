#pragma once

#include <QString>
#include <QStringList>

// Lists of report IDs or files that the program words into its messages. A long list
// names its first items and how many more, so that the message box showing it stays
// on the screen; the program shortens only the lists it builds itself.
namespace message_lists {

// Items a list names before "and N more".
inline constexpr qsizetype kNamedItems = 10;

// The items joined by ", "; beyond kNamedItems, the first kNamedItems and how many more,
// as in "A-1, A-2, A-3, A-4, A-5, A-6, A-7, A-8, A-9, A-10 and 4990 more".
QString listed(const QStringList &items);

} // namespace message_lists
