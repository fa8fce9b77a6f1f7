/*
 * Builds ticket IDs from twelve random draws written into a fixed 13-character buffer. Each draw
 * comes from a 1024-value pool, which the system generator refills once every value has been used.
 */
#include "core/ticket_ids.h"

#include <QRandomGenerator>

#include <limits>

namespace ticket_ids {

QString TicketDraws::next() {
    static const char kDigits[] = "0123456789";
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char ticket[13];
    ticket[0] = 'T';
    for (int i = 1; i <= 4; ++i)
        ticket[i] = kDigits[draw(10)];
    ticket[5] = kLetters[draw(26)];
    ticket[6] = '-';
    for (int i = 7; i <= 11; ++i)
        ticket[i] = kDigits[draw(10)];
    ticket[12] = kLetters[draw(26)];
    return QString::fromLatin1(ticket, 13);
}

quint32 TicketDraws::draw(quint32 range) {
    // For range 10, max % 10 is 5, so limit is 4294967290; values from there up are thrown away so
    // that each digit is equally likely.
    const quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % range;
    for (;;) {
        if (used_ == pool_.size()) {
            QRandomGenerator::system()->fillRange(pool_.data(), qsizetype(pool_.size()));
            used_ = 0;
        }
        const quint32 value = pool_[used_++];
        if (value < limit)
            return value % range;
    }
}

} // namespace ticket_ids
