#pragma once

#include <QList>
#include <QString>

namespace SQLite {
class Database;
}

// The attached copies a deletion is to remove. A deletion records them in the same
// transaction that deletes their rows, removes them after the commit and then forgets
// them: a process ended in between leaves the next opening exactly this list to finish.
// Nothing else in the attachments folder is ever removed for want of a row. The table is
// made by the first deletion that records a copy, so a data file that no deletion has
// written to keeps the schema it had.
namespace pending_removals {

struct Removal {
    qint64 id = 0;       // the record's key
    QString stored_path; // as the deleted attachment row held it
};

// Records the copies of the attachment rows of report bug_id, or of the one attachment
// row attachment_id, inside the caller's transaction and before those rows go.
QList<Removal> record_report(SQLite::Database &database, const QString &bug_id);
QList<Removal> record_attachment(SQLite::Database &database, qint64 attachment_id);

// Every recorded removal, oldest first.
QList<Removal> recorded(SQLite::Database &database);

// Forgets the removals done, in a transaction of its own. False when that fails: they
// stay recorded and are done again at the next opening, when their files are gone.
bool forget(SQLite::Database &database, const QList<qint64> &ids);

} // namespace pending_removals
