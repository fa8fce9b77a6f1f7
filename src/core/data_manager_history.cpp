/*
 * Produces the random ticket IDs for reports, each checked against the bugs table until one is
 * unused. Also builds local timestamps that carry an explicit UTC offset, and appends one
 * bug_history row per recorded change, stamped with that time.
 */
#include "core/data_manager.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <SQLiteCpp/Statement.h>

#include <random>

namespace {

QString two_digits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString DataManager::draw_ticket_candidate() {
    static const char kDigits[] = "0123456789";
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto &source = *QRandomGenerator::system();
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> letter(0, 25);
    QString ticket;
    // The result is always 13 characters: 'T', four digits, a letter, '-', five digits, a letter,
    // e.g. T0427K-90311B.
    ticket.reserve(13);
    ticket += QLatin1Char('T');
    for (int i = 0; i < 4; ++i)
        ticket += QLatin1Char(kDigits[digit(source)]);
    ticket += QLatin1Char(kLetters[letter(source)]);
    ticket += QLatin1Char('-');
    for (int i = 0; i < 5; ++i)
        ticket += QLatin1Char(kDigits[digit(source)]);
    ticket += QLatin1Char(kLetters[letter(source)]);
    return ticket;
}

QString DataManager::_now() {
    // Built by hand: Qt's ISO format writes no offset for local time and "Z" for UTC.
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    // offsetFromUtc is in seconds; e.g. -19800 gives 330 minutes, written as "-05:30".
    const int minutes = qAbs(offset) / 60;
    return now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           two_digits(minutes / 60) + u':' + two_digits(minutes % 60);
}

QString DataManager::generate_ticket_id() {
    SQLite::Statement query(db(), "SELECT 1 FROM bugs WHERE ticket_id = ?");
    // Reuses one prepared statement, resetting it before each rebind; the loop only ends when the
    // lookup finds no row with that ticket_id.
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
    SQLite::Statement insert(
        db(), "INSERT INTO bug_history (bug_id, changed_at, field, old_value, new_value, action) "
              "VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, bug_id.toStdString());
    insert.bind(2, _now().toStdString());
    insert.bind(3, field.toStdString());
    // A null old_value is stored as empty text.
    insert.bind(4, old_value.toStdString());
    insert.bind(5, new_value.toStdString());
    insert.bind(6, action.toStdString());
    insert.exec();
}
