#include "ui/support/slot_guard.h"

#include <cstdio>

namespace slot_guard {

void report_uncaught(const char *what) noexcept {
    std::fprintf(stderr, "%s\n", what ? what : "Unknown error");
    std::fflush(stderr);
}

} // namespace slot_guard
