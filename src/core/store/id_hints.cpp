#include "core/store/id_hints.h"

#include "core/store/store_statements.h"
#include "core/store/store_support.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

using store_statements::RawStatement;
using store_support::data_version;
// The smallest power of ten with more digits than width, or no limit.
qint64 first_number_wider_than(int width) {
    qint64 limit = 1;
    for (int i = 0; i < width; ++i) {
        if (limit > std::numeric_limits<qint64>::max() / 10)
            return std::numeric_limits<qint64>::max();
        limit *= 10;
    }
    return limit;
}

// The first number n >= start whose candidate of form is no report's ID. Walks the
// primary-key index over the IDs that start with the form's prefix and a digit,
// stopping at the first gap: among numbers of one written length, byte order is
// number order, so a stored ID that sorts after the candidate proves it free.
qint64 first_free_number_from(SQLite::Database &database, const report_ids::IdForm &form, qint64 start) {
    RawStatement range(database, "SELECT id FROM bugs WHERE id >= ? AND id < ? ORDER BY id");
    const std::string upper = form.prefix.toStdString() + ':'; // ':' follows '9'
    qint64 number = start;
    for (;;) {
        const int digits = std::max(form.width, int(std::to_string(number).size()));
        const qint64 limit = first_number_wider_than(digits);
        const std::string from = report_ids::candidate(form, number).toStdString(); // bound while stepping
        std::string candidate = from;
        range.reset();
        range.bind(1, from);
        range.bind(2, upper);
        bool wider = false;
        while (range.next_row()) {
            const int order = range.bytes(0).compare(candidate);
            if (order > 0)
                return number; // the candidate would sort before this ID: it is free
            if (order < 0)
                continue; // an ID of some other form between two candidates
            if (++number >= limit) {
                wider = true; // the next candidate has one digit more: restart from it
                break;
            }
            candidate = report_ids::candidate(form, number).toStdString();
        }
        if (!wider)
            return number;
    }
}

// Numbered IDs remembered per form: every candidate from start up to (not including)
// next is taken. Inserts only take more numbers, so a hint stays true until a report
// leaves or changes its ID, when the triggers forget all hints; being a TEMP table,
// a rollback takes back the hints written inside the rolled-back transaction too.
const char kIdHintScript[] = R"sql(
CREATE TEMP TABLE id_hints (
    prefix TEXT NOT NULL, width INTEGER NOT NULL, start INTEGER NOT NULL, next INTEGER NOT NULL,
    PRIMARY KEY (prefix, width, start)) WITHOUT ROWID;
CREATE TEMP TRIGGER id_hints_delete AFTER DELETE ON main.bugs BEGIN
    DELETE FROM id_hints;
END;
CREATE TEMP TRIGGER id_hints_rename AFTER UPDATE OF id ON main.bugs WHEN old.id IS NOT new.id BEGIN
    DELETE FROM id_hints;
END;
)sql";

} // namespace

IdHints::IdHints(SQLite::Database &database) : database_(database) {
    SQLite::Transaction transaction(database);
    database.exec(kIdHintScript);
    transaction.commit();
    data_version_ = data_version(database);
}

void IdHints::sync() {
    // The triggers see this connection's writes (and a rollback undoes their work with
    // the rest); only a commit by another connection can leave the hints behind.
    const qint64 version = data_version(database_);
    if (version == data_version_)
        return;
    database_.exec("DELETE FROM id_hints");
    // Inside an open transaction the clearing may yet be rolled back: check again next time.
    if (sqlite3_get_autocommit(database_.getHandle()))
        data_version_ = version;
}

qint64 IdHints::first_free_number(const report_ids::IdForm &form) {
    sync();
    const std::string prefix = form.prefix.toStdString();
    SQLite::Statement hint(database_,
                           "SELECT next FROM id_hints WHERE prefix = ? AND width = ? AND start = ?");
    hint.bind(1, prefix);
    hint.bind(2, form.width);
    hint.bind(3, static_cast<int64_t>(form.first));
    const qint64 from =
        hint.executeStep() ? std::max<qint64>(form.first, hint.getColumn(0).getInt64()) : form.first;
    const qint64 number = first_free_number_from(database_, form, from);
    if (number != from) {
        SQLite::Statement remember(database_, "INSERT OR REPLACE INTO id_hints (prefix, width, start, next) "
                                              "VALUES (?, ?, ?, ?)");
        remember.bind(1, prefix);
        remember.bind(2, form.width);
        remember.bind(3, static_cast<int64_t>(form.first));
        remember.bind(4, static_cast<int64_t>(number));
        remember.exec();
    }
    return number;
}
