#pragma once

#include <QChar>
#include <QString>

// Invisible marks that boxes and tooltips add to long runs of text so that they wrap
// within the screen.
namespace text_breaks {

// Where a line may break without a blank: takes no room and is not drawn.
constexpr QChar kBreak(0x200B);

// piece with a break between any two whole characters (a surrogate pair, a letter with
// its accents stay together).
QString between_characters(const QString &piece);

} // namespace text_breaks
