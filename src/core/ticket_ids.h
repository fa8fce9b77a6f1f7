#pragma once

#include <QString>

#include <array>

// Ticket IDs: "T", four digits, a capital letter, "-", five digits, a capital letter.
namespace ticket_ids {

// Draws ticket ID candidates; every character is an independent, unbiased draw from
// the system's secure source (values beyond the last whole cycle of an alphabet are
// thrown away). Random numbers are fetched in batches, not one system call per
// character, so a large import can draw one per report cheaply.
class TicketDraws {
public:
    QString next();

private:
    quint32 draw(quint32 range);

    std::array<quint32, 1024> pool_{};
    size_t used_ = pool_.size();
};

} // namespace ticket_ids
