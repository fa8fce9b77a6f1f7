/*
 * Puts a zero-width break between the grapheme clusters of a piece, so a wrapping label can split
 * it anywhere without splitting a character.
 */
#include "ui/support/text_breaks.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace text_breaks {

QString between_characters(const QString &piece) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
    QString shown;
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
        // None goes before the first cluster.
        if (from > 0)
            shown += kBreak;
        shown += QStringView(piece).mid(from, to - from);
        from = to;
    }
    return shown;
}

} // namespace text_breaks
