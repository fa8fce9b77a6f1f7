#pragma once

#include "core/records.h"

#include <QList>

namespace SQLite {
class Database;
}

// Reading every report at once, as the report list needs them.
namespace report_reading {

// Every report in SQLite's own "ORDER BY id" order, with the same texts as a read of
// one report gives (no value stays a null text); repeated short texts share one copy.
// Inside the caller's transaction it sees that transaction's rows; outside one it reads
// in a transaction of its own.
QList<BugReport> read_all(SQLite::Database &database);

} // namespace report_reading
