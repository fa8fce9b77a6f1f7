#pragma once

#include "core/report_ids.h"

#include <QtGlobal>

namespace SQLite {
class Database;
}

// The free-ID hints: a TEMP table id_hints of the numbers each ID form has taken, its
// triggers on bugs and the data version it holds for. Owned by DataManager, whose
// next_available_id asks it for a form's first free number.
class IdHints {
public:
    // Makes the empty table and its triggers.
    explicit IdHints(SQLite::Database &database);
    IdHints(const IdHints &) = delete;
    IdHints &operator=(const IdHints &) = delete;

    // The first number from form.first whose candidate of form is no report's ID,
    // searched from the kept hint and kept for the next call.
    qint64 first_free_number(const report_ids::IdForm &form);

private:
    // Forgets the kept numbers after another connection committed changes.
    void sync();

    SQLite::Database &database_;
    qint64 data_version_ = -1;
};
