/*
 * Supplies the store's time stamps, ticket IDs and change history. _now writes local time as ISO
 * text with an explicit offset, and _record_history stamps that on each history row it inserts.
 * generate_ticket_id draws candidates from a per-thread TicketDraws until it finds one absent from
 * the bugs table. get_history reads a report's rows back, newest first.
 */
#include "core/store/data_manager.h"

#include "core/store/store_statements.h"
#include "core/store/store_support.h"
#include "core/ticket_ids.h"

#include <QDateTime>

#include <SQLiteCpp/Statement.h>

namespace {

QString two_digits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString DataManager::draw_ticket_candidate() {
    // GUI thread only, like the whole store; one pool of random numbers per thread.
    thread_local ticket_ids::TicketDraws draws;
    return draws.next();
}

QString DataManager::_now() {
    // Built by hand: Qt's ISO format writes no offset for local time and "Z" for UTC.
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    // Whole minutes of the offset's magnitude. For example, -19800 seconds gives 330 minutes, so
    // the text is written as -05:30.
    const int minutes = qAbs(offset) / 60;
    return now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           two_digits(minutes / 60) + u':' + two_digits(minutes % 60);
}

QString DataManager::generate_ticket_id() {
    SQLite::Statement query(db(), "SELECT 1 FROM bugs WHERE ticket_id = ?");
    // The loop ends only when a candidate has no row. The one prepared query is reset and rebound
    // on each turn rather than prepared again.
    for (;;) {
        const QString candidate = draw_ticket_candidate();
        query.reset();
        query.bind(1, candidate.toStdString());
        if (!query.executeStep())
            return candidate;
    }
}

void DataManager::_record_history(const QString &bug_id, const QString &field, const QString &old_value,
                                  const QString &new_value, const QString &action) {
    store_statements::HistoryInsert(db().getHandle())
        .write(bug_id.toStdString(), _now().toStdString(), field.toStdString(), old_value.toStdString(),
               new_value.toStdString(), action.toStdString());
}

QList<HistoryEntry> DataManager::get_history(const QString &item_id) {
    // Rows come back newest first, because history ids only grow (AUTOINCREMENT) and the order is
    // by id descending.
    SQLite::Statement query(db(), "SELECT id, changed_at, field, old_value, new_value, action\n"
                                  "FROM bug_history WHERE bug_id = ? ORDER BY id DESC");
    query.bind(1, item_id.toStdString());
    QList<HistoryEntry> entries;
    while (query.executeStep()) {
        HistoryEntry entry;
        entry.id = query.getColumn(0).getInt64();
        entry.changed_at = store_support::text_of(query.getColumn(1));
        entry.field = store_support::text_of(query.getColumn(2));
        entry.old_value = store_support::text_of(query.getColumn(3));
        entry.new_value = store_support::text_of(query.getColumn(4));
        entry.action = store_support::text_of(query.getColumn(5));
        entries.append(entry);
    }
    return entries;
}
