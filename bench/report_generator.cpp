/*
 * Generates reproducible bug reports from one seeded random generator and bulk-writes them into an
 * existing database file. next() draws a type by weight, numbers the ID from that type's own
 * counter and fills the other fields by uniform picks from fixed lists. Repeated list entries make
 * some values likelier: "Normal" and "Open" each come up in two draws of five. populate opens a
 * connection of its own, relaxes durability, and inserts every report inside one transaction
 * through one prepared statement. It binds each report's fields first and then two shared time
 * stamps.
 */
#include "report_generator.h"

#include "core/store/data_manager.h"

#include <QDate>

#include <sqlite3.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace bench {

namespace {

// weight is a relative share. The eight current weights sum to 100, so each weight is also a
// percentage.
struct TypeShare {
    const char *name;
    int weight;
};

// Report types with their share of reports, roughly as a game studio files them.
const TypeShare kTypes[] = {
    {"UI", 24},   {"Crash", 14},   {"Performance", 12}, {"Gameplay", 16},
    {"Audio", 8}, {"Network", 10}, {"Data loss", 6},    {"System", 10},
};

// "Normal" is listed twice, so a uniform pick gives it 2 chances in 5.
const QStringList kPriorities = {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("Normal"),
                                 QStringLiteral("High"), QStringLiteral("Critical")};
const QStringList kStatuses = {QStringLiteral("Open"), QStringLiteral("Open"), QStringLiteral("In progress"),
                               QStringLiteral("Resolved"), QStringLiteral("Closed")};
const QStringList kLocations = {
    QStringLiteral("Main menu"),         QStringLiteral("Settings / Audio"),
    QStringLiteral("Inventory screen"),  QStringLiteral("Level 3 - Harbour"),
    QStringLiteral("Multiplayer lobby"), QStringLiteral("Save dialog"),
    QStringLiteral("Straßenkarte"),      QStringLiteral("Éditeur de niveaux"),
    QStringLiteral("Launcher"),          QStringLiteral("Character creator"),
};
// The first entry is a null QString. next() turns it into an empty, non-null string before the
// report leaves it.
const QStringList kVersions = {
    QString(),
    QStringLiteral("Skyforge - 1.0.0"),
    QStringLiteral("Skyforge - 1.1.2"),
    QStringLiteral("Skyforge - 2.0.0-beta"),
    QStringLiteral("Harbour Tools - 0.9"),
    QStringLiteral("Launcher - 3.4.1"),
};
const QStringList kSystems = {QStringLiteral("Windows 11 23H2"), QStringLiteral("Windows 10 22H2"),
                              QStringLiteral("Ubuntu 24.04"), QStringLiteral("macOS 14.5")};
const QStringList kSubjects = {
    QStringLiteral("The button"),  QStringLiteral("The game"),    QStringLiteral("The texture"),
    QStringLiteral("Audio"),       QStringLiteral("The tooltip"), QStringLiteral("The save file"),
    QStringLiteral("Die Anzeige"), QStringLiteral("La fenêtre"),  QStringLiteral("The frame rate"),
};
const QStringList kVerbs = {QStringLiteral("freezes"),    QStringLiteral("flickers"),
                            QStringLiteral("disappears"), QStringLiteral("is cut off"),
                            QStringLiteral("crashes"),    QStringLiteral("lags"),
                            QStringLiteral("stottert"),   QStringLiteral("overlaps the HUD")};
const QStringList kContexts = {
    QStringLiteral("after alt-tab"),
    QStringLiteral("when the resolution is 4K"),
    QStringLiteral("on the second load"),
    QStringLiteral("with a controller"),
    QStringLiteral("if the language is Türkçe"),
    QStringLiteral("during the cutscene"),
    QStringLiteral("after 30 minutes of play"),
    QStringLiteral("in windowed mode"),
};

// Recomputed on every call to next(). With the current table it returns 100.
int total_weight() {
    int sum = 0;
    for (const TypeShare &type : kTypes)
        sum += type.weight;
    return sum;
}

} // namespace

ReportGenerator::ReportGenerator(quint32 seed) : random_(seed) {}

// Upper-cases the type, then replaces every character outside A-Z with '-', so spaces and
// non-ASCII letters both become dashes.
QString ReportGenerator::type_code(const QString &type) {
    QString code;
    for (QChar c : type.toUpper())
        code += (c >= u'A' && c <= u'Z') ? c : QChar(u'-');
    return code;
}

// Uniform over the list's indices. The list must not be empty.
QString ReportGenerator::pick(const QStringList &list) {
    return list.at(int(random_.bounded(quint32(list.size()))));
}

QString ReportGenerator::sentence() {
    return pick(kSubjects) + u' ' + pick(kVerbs) + u' ' + pick(kContexts) + u'.';
}

// The roll falls in [0, total) and is walked down the cumulative weights. For example, 40 passes
// UI (40-24=16), then passes Crash (16-14=2), and stops at Performance because 2 < 12.
BugReport ReportGenerator::next() {
    int roll = int(random_.bounded(quint32(total_weight())));
    int type_index = 0;
    while (roll >= kTypes[type_index].weight)
        roll -= kTypes[type_index++].weight;
    const QString type = QString::fromUtf8(kTypes[type_index].name);

    BugReport report;
    // Each type has its own counter, pre-incremented, so the first UI report is "BUG-UI-000001".
    // counters_ holds 16 slots, and only the first 8 are used by kTypes.
    report.id = QStringLiteral("BUG-%1-%2")
                    .arg(type_code(type))
                    .arg(++counters_[size_t(type_index)], 6, 10, QLatin1Char('0'));
    // The date is one of 1,095 consecutive days counted from the fixed start date.
    const QDate date = QDate(2023, 1, 1).addDays(random_.bounded(3 * 365));
    report.date = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Hour 0-23 and minute 0-59, each zero-padded to two digits, e.g. "07:05".
    report.time = QStringLiteral("%1:%2")
                      .arg(random_.bounded(24), 2, 10, QLatin1Char('0'))
                      .arg(random_.bounded(60), 2, 10, QLatin1Char('0'));
    report.type = type;
    report.priority = pick(kPriorities);
    report.location = pick(kLocations);
    // One to four sentences, joined by single spaces with none at the start.
    const int sentences = 1 + int(random_.bounded(4));
    for (int i = 0; i < sentences; ++i)
        report.description += (i ? QStringLiteral(" ") : QString()) + sentence();
    report.status = pick(kStatuses);
    // A solution is written only for Resolved and Closed reports. Every other report gets an empty
    // string built from a Latin-1 literal.
    report.solution = (report.status == u"Resolved" || report.status == u"Closed")
                          ? QStringLiteral("Fixed in the next build.")
                          : QString(QLatin1String(""));
    report.version = pick(kVersions);
    if (report.version.isNull())
        report.version = QLatin1String("");
    // Only System reports get an operating system. All others carry an empty string.
    report.system = type == u"System" ? pick(kSystems) : QString(QLatin1String(""));
    report.ticket_id = QLatin1String("");
    return report;
}

// Takes its other fields from next(), so it also advances the random state and that type's
// counter. As a result, later generated IDs of that type skip one number.
BugReport ReportGenerator::unique_report(int serial) {
    BugReport report = next();
    report.id = QStringLiteral("BENCH-NEW-%1").arg(serial);
    report.description = QStringLiteral("Unseen problem number %1 in the benchmark.").arg(serial);
    return report;
}

// The file is opened READWRITE without CREATE, so it must already exist with the bugs table. check
// throws std::runtime_error for any code other than OK, DONE or ROW. Because the connection is
// held by a unique_ptr, a throw closes it with the transaction uncommitted, and SQLite rolls it
// back.
void populate(const QString &database_path, int count, QList<BugReport> *written, quint32 seed) {
    sqlite3 *raw = nullptr;
    const int status =
        sqlite3_open_v2(database_path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> connection(raw, sqlite3_close);
    auto check = [&](int code) {
        if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
            throw std::runtime_error(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
    };
    check(status);
    // A benchmark file needs no crash safety while it is written.
    check(sqlite3_exec(raw,
                       "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY; PRAGMA cache_size = -262144; "
                       "BEGIN",
                       nullptr, nullptr, nullptr));
    sqlite3_stmt *statement = nullptr;
    check(
        sqlite3_prepare_v2(raw,
                           "INSERT INTO bugs (id, date, time, type, priority, location, description, status, "
                           "solution, version, system, ticket_id, created_at, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &statement, nullptr));
    // Declared after the connection, so it is finalized before sqlite3_close runs on the
    // connection.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> insert(statement, sqlite3_finalize);

    ReportGenerator generator(seed);
    if (written)
        written->reserve(written->size() + count);
    // One time stamp taken once serves as both created_at and updated_at for every row.
    const QByteArray now = DataManager::_now().toUtf8();
    // SQLITE_STATIC tells SQLite not to copy the text. Each UTF-8 buffer must therefore stay alive
    // in this array until the step that uses it, and is only replaced after the statement is
    // reset.
    std::array<QByteArray, BugReport::FieldCount> bytes;
    for (int i = 0; i < count; ++i) {
        BugReport report = generator.next();
        // Distinct tickets of the stored form without a look-up per report.
        report.ticket_id = QStringLiteral("T%1%2-%3%4")
                               .arg(i % 10000, 4, 10, QLatin1Char('0'))
                               .arg(QChar(u'A' + (i / 10000) % 26))
                               .arg(i % 100000, 5, 10, QLatin1Char('0'))
                               .arg(QChar(u'A' + (i / 260000) % 26));
        // Report field f binds to parameter f+1, following the insert's column order. Parameters
        // 13 and 14 are the time stamps.
        for (int f = 0; f < BugReport::FieldCount; ++f) {
            bytes[size_t(f)] = report[f].toUtf8();
            check(sqlite3_bind_text(insert.get(), f + 1, bytes[size_t(f)].constData(),
                                    int(bytes[size_t(f)].size()), SQLITE_STATIC));
        }
        check(sqlite3_bind_text(insert.get(), 13, now.constData(), int(now.size()), SQLITE_STATIC));
        check(sqlite3_bind_text(insert.get(), 14, now.constData(), int(now.size()), SQLITE_STATIC));
        check(sqlite3_step(insert.get()));
        // Resetting lets the same statement take the next row's bindings.
        check(sqlite3_reset(insert.get()));
        // The report is appended after the insert, so the copy handed back carries the ticket ID
        // that was stored.
        if (written)
            written->append(std::move(report));
    }
    check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr));
}

} // namespace bench
