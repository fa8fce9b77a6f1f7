#include "core/data_manager.h"

#include "core/csv.h"
#include "core/text_rules.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Look-ups that bind one parameter per CSV row are split so that a file of any length
// stays below SQLite's limit on bound parameters (999 in older builds).
constexpr int kIdsPerLookup = 500;

// The export hands its text to the file in pieces of about this many characters.
constexpr qsizetype kWriteChunk = 1 << 20;

const QString kEmpty = QStringLiteral("");

// A column as report text: NULL stays "no value", anything else is its text.
QString column_text(SQLite::Statement &query, int index) {
    SQLite::Column column = query.getColumn(index);
    if (column.isNull())
        return QString();
    const int bytes = column.getBytes();
    if (bytes == 0)
        return kEmpty;
    return QString::fromUtf8(static_cast<const char *>(column.getBlob()), bytes);
}

std::string utf8(const QString &text) {
    return text.toStdString();
}

// A no-value field compares and is written as empty text.
const QString &text_of(const QString &value) {
    return value.isNull() ? kEmpty : value;
}

std::string report_columns() {
    return BUG_FIELDS.join(QStringLiteral(", ")).toStdString();
}

// IDs listed in messages: distinct, in code-point order.
QString sorted_id_list(QStringList ids) {
    std::sort(ids.begin(), ids.end(), text_rules::CodePointLess());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids.join(QStringLiteral(", "));
}

// A hash of a content signature. It only narrows a search: every candidate it yields is
// compared in full, so a collision costs time, never a wrong answer.
quint64 signature_key(const QStringList &signature) {
    size_t hash = 0x9e3779b9;
    for (const QString &text : signature)
        hash = qHash(text, hash);
    return quint64(hash);
}

// The time stamp of history rows: _now() text, computed again only when the second
// changes, so that a large import does not format the clock once per row.
class HistoryClock {
public:
    const QString &now() {
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        if (second != second_ || text_.isEmpty()) {
            text_ = DataManager::_now();
            // Keep the text for this second only when the clock did not move meanwhile.
            second_ = QDateTime::currentSecsSinceEpoch() == second ? second : -1;
        }
        return text_;
    }

private:
    qint64 second_ = -1;
    QString text_;
};

// Ticket IDs for a large import: the same form and the same secure source as the
// store's own, but its random numbers are fetched in batches, not one system call per
// character. Each character is an unbiased draw (values beyond the last whole cycle of
// the alphabet are thrown away).
class TicketDraws {
public:
    QString next() {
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

private:
    quint32 draw(quint32 range) {
        const quint32 limit =
            std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % range;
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

    std::array<quint32, 1024> pool_{};
    size_t used_ = pool_.size();
};

// Trailing decimal digits (Unicode class Nd) of text, as the position where they start.
qsizetype trailing_digits_start(const QString &text) {
    qsizetype position = text.size();
    while (position > 0) {
        qsizetype before = position - 1;
        char32_t code = text.at(before).unicode();
        if (text.at(before).isLowSurrogate() && before > 0 && text.at(before - 1).isHighSurrogate()) {
            --before;
            code = QChar::surrogateToUcs4(text.at(before), text.at(before + 1));
        }
        if (QChar::category(code) != QChar::Number_DecimalDigit)
            break;
        position = before;
    }
    return position;
}

// Free report IDs for one import, derived as the store derives them for a single ID,
// but among the stored IDs, the IDs the file carries and the IDs this import gave out.
// Nothing is deleted during an import, so the lowest free number of a form can only
// rise: the search for a form resumes where its last answer was found.
class FreeIds {
public:
    explicit FreeIds(QSet<QString> taken) : taken_(std::move(taken)) {}

    QString next(const QString &requested) {
        QString base = text_rules::trimmed(requested);
        if (base.isEmpty())
            base = QStringLiteral("BUG");
        if (!taken_.contains(base))
            return take(base);

        const qsizetype digits_start = trailing_digits_start(base);
        if (!base.contains(u'\n') && digits_start < base.size()) {
            const QString prefix = base.left(digits_start);
            const int width = int(QStringView(base).mid(digits_start).toUcs4().size());
            return search(prefix, width, 1);
        }
        return search(base + u'-', 0, 2);
    }

private:
    QString search(const QString &prefix, int width, qint64 first) {
        const QString form = prefix + u'\x1f' + QString::number(width);
        qint64 number = std::max(first, resume_.value(form, first));
        QString candidate;
        for (;; ++number) {
            candidate = prefix + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
            if (!taken_.contains(candidate))
                break;
        }
        resume_.insert(form, number + 1);
        return take(candidate);
    }

    QString take(const QString &id) {
        taken_.insert(id);
        return id;
    }

    QSet<QString> taken_;
    QHash<QString, qint64> resume_;
};

} // namespace

OperationResult DataManager::export_to_csv(const QString &filepath) {
    try {
        const QList<BugReport> reports = fetch_all();
        if (reports.isEmpty())
            return {false, QStringLiteral("There are no bug reports to export.")};

        // Written aside and moved into place at the end: a failed export leaves an
        // earlier file at the path as it was.
        QSaveFile file(filepath);
        if (!file.open(QIODevice::WriteOnly))
            return {false, file.errorString()};

        QString buffer;
        buffer.reserve(kWriteChunk + 4096);
        auto flush = [&]() {
            const QByteArray bytes = buffer.toUtf8();
            buffer.clear();
            return file.write(bytes) == bytes.size();
        };

        csv::append_record(buffer, csv::CSV_HEADERS);
        QStringList fields;
        for (const BugReport &report : reports) {
            fields.clear();
            for (int i = 0; i < BugReport::FieldCount; ++i)
                fields.append(text_of(report[i]));
            csv::append_record(buffer, fields);
            if (buffer.size() >= kWriteChunk && !flush())
                return {false, file.errorString()};
        }
        if (!flush() || !file.commit())
            return {false, file.errorString()};
        return {true, QStringLiteral("Export complete.")};
    } catch (const std::exception &error) {
        return {false, QString::fromUtf8(error.what())};
    }
}

OperationResult DataManager::import_csv_to_db(const QString &filepath,
                                              const std::optional<QString> &assigned_version,
                                              const QString &duplicate_policy) {
    const QString &policy = duplicate_policy;
    if (policy != DuplicatePolicy::new_id && policy != DuplicatePolicy::skip &&
        policy != DuplicatePolicy::update && policy != DuplicatePolicy::stop)
        return {false, QStringLiteral("The selected duplicate-handling option is not supported.")};

    try {
        // The file is held as bytes and read twice: once to check every record, once to
        // write. Only the IDs, the content keys and the record positions stay in between,
        // which keeps a large import small in memory.
        QByteArray bytes;
        {
            QFile file(filepath);
            if (!file.open(QIODevice::ReadOnly))
                return {false, file.errorString()};
            bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                return {false, file.errorString()};
        }
        if (!csv::is_valid_utf8(bytes))
            return {false, QStringLiteral("The CSV file is not valid UTF-8 text.")};

        csv::Reader reader(bytes);
        QStringList record;
        reader.read_header(record);
        const csv::Columns columns(record);

        QStringList missing;
        static const QStringList kRequired = {QStringLiteral("Date"), QStringLiteral("Description"),
                                              QStringLiteral("ID"),   QStringLiteral("Priority"),
                                              QStringLiteral("Time"), QStringLiteral("Type"),
                                              QStringLiteral("Where")};
        for (const QString &name : kRequired) {
            if (!columns.contains(name))
                missing << name;
        }
        if (!missing.isEmpty())
            return {false,
                    QStringLiteral("Missing required CSV columns: ") + missing.join(QStringLiteral(", "))};

        // The column of each report field ("Where" holds the location); -1 when absent.
        std::array<qsizetype, BugReport::FieldCount> column_of{};
        for (int i = 0; i < BugReport::FieldCount; ++i)
            column_of[size_t(i)] = columns.index(csv::CSV_HEADERS[i]);

        // The incoming report of one record: every value trimmed, absent ones empty.
        auto make_incoming = [&](const QStringList &fields) {
            BugReport incoming;
            for (int i = 0; i < BugReport::FieldCount; ++i)
                incoming[i] = text_rules::trimmed(csv::Columns::cell(fields, column_of[size_t(i)]));
            // A cell of blanks only is not empty, so it gives empty text, not "Open".
            if (csv::Columns::cell(fields, column_of[BugReport::Status]).isEmpty())
                incoming.status = QStringLiteral("Open");
            if (assigned_version)
                incoming.version = text_rules::trimmed(text_of(*assigned_version));
            return incoming;
        };
        csv::Reader rereader(bytes);
        auto read_again = [&](qsizetype position) {
            rereader.seek(position);
            QStringList fields;
            rereader.read_record(fields);
            return make_incoming(fields);
        };

        // --- Check every record; nothing is written before the whole file passed. ---
        struct Row {
            qsizetype position; // where its record starts in the file
            QString id;
            enum class Stored : char { No, Same, Conflict } stored = Stored::No;
        };
        std::vector<Row> rows;
        QHash<QString, qsizetype> seen; // ID -> its index in rows, -1 for a dropped record
        seen.reserve(bytes.count('\n') + 1);
        QStringList repeated_in_file;
        qsizetype repeated_content = 0;
        {
            QMultiHash<quint64, qsizetype> seen_content;
            qint64 row_number = 1;
            for (;;) {
                const qsizetype position = reader.position();
                if (!reader.read_record(record))
                    break;
                ++row_number;
                const BugReport incoming = make_incoming(record);
                if (incoming.id.isEmpty())
                    return {false, QStringLiteral("Row %1 has no ID.").arg(row_number)};
                const bool repeated_id = seen.contains(incoming.id);
                if (repeated_id)
                    repeated_in_file << incoming.id;
                else
                    seen.insert(incoming.id, -1);

                const QStringList signature = _content_signature(incoming);
                const quint64 key = signature_key(signature);
                bool repeated = false;
                for (auto it = seen_content.constFind(key); it != seen_content.cend() && it.key() == key;
                     ++it) {
                    if (_content_signature(read_again(rows[size_t(it.value())].position)) == signature) {
                        repeated = true;
                        break;
                    }
                }
                if (repeated) {
                    ++repeated_content;
                    continue;
                }
                seen_content.insert(key, qsizetype(rows.size()));
                if (!repeated_id)
                    seen[incoming.id] = qsizetype(rows.size());
                rows.push_back(Row{position, incoming.id});
            }
        }
        if (rows.empty())
            return {false, QStringLiteral("The CSV file contains no bug records.")};
        if (!repeated_in_file.isEmpty())
            return {false, QStringLiteral("Duplicate IDs were found within the CSV file: ") +
                               sorted_id_list(repeated_in_file) + u'.'};

        // --- The stored reports under the file's IDs, read before any write. ---
        SQLite::Database &database = db();
        QStringList conflicting_ids;
        for (size_t start = 0; start < rows.size(); start += kIdsPerLookup) {
            const size_t count = std::min(size_t(kIdsPerLookup), rows.size() - start);
            std::string sql = "SELECT " + report_columns() + " FROM bugs WHERE id IN (";
            for (size_t i = 0; i < count; ++i)
                sql += i == 0 ? "?" : ",?";
            sql += ")";
            SQLite::Statement lookup(database, sql);
            for (size_t i = 0; i < count; ++i)
                lookup.bind(int(i + 1), utf8(rows[start + i].id));
            while (lookup.executeStep()) {
                BugReport stored;
                for (int f = 0; f < BugReport::FieldCount; ++f)
                    stored[f] = column_text(lookup, f);
                Row &row = rows[size_t(seen.value(stored.id))];
                if (_same_record(stored, read_again(row.position))) {
                    row.stored = Row::Stored::Same;
                } else {
                    row.stored = Row::Stored::Conflict;
                    conflicting_ids << row.id;
                }
            }
        }
        if (!conflicting_ids.isEmpty() && policy == DuplicatePolicy::stop)
            return {false,
                    QStringLiteral("Import stopped. These IDs already exist but contain different data: ") +
                        sorted_id_list(conflicting_ids) + u'.'};

        qint64 inserted = 0, updated = 0, identical = 0, matched = 0, skipped = 0, renamed = 0;
        const std::string now = utf8(_now());
        HistoryClock clock;

        // --- Apply every record in one transaction. ---
        SQLite::Transaction transaction(database);

        SQLite::Statement insert(database, "INSERT INTO bugs\n"
                                           "(id, date, time, type, priority, location, description, status,\n"
                                           "solution, version, system, ticket_id, created_at, updated_at)\n"
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        SQLite::Statement history(
            database, "INSERT INTO bug_history (bug_id, changed_at, field, old_value, new_value, action) "
                      "VALUES (?, ?, ?, ?, ?, ?)");
        SQLite::Statement read_stored(database, "SELECT * FROM bugs WHERE id=?");
        SQLite::Statement update(database, "UPDATE bugs SET date = ?, time = ?, type = ?, priority = ?, "
                                           "location = ?, description = ?, status = ?, solution = ?, "
                                           "version = ?, system = ?, updated_at = ? WHERE id = ?");
        SQLite::Statement read_content(database, "SELECT date, time, type, location, description, version, "
                                                 "system FROM bugs WHERE id = ?");

        auto record_history = [&](const QString &bug_id, const QString &field, const QString &old_value,
                                  const QString &new_value, const QString &action) {
            history.reset();
            history.bind(1, utf8(bug_id));
            history.bind(2, utf8(clock.now()));
            history.bind(3, utf8(field));
            history.bind(4, utf8(text_of(old_value)));
            history.bind(5, utf8(text_of(new_value)));
            history.bind(6, utf8(action));
            history.exec();
        };
        // Inserts the report under a fresh ticket ID. The unique index on the ticket
        // column is the check: a drawn ticket that some report holds already fails only
        // this statement (the transaction goes on), and another one is drawn.
        TicketDraws tickets;
        std::array<std::string, BugReport::FieldCount> values; // alive until the statement ran
        auto insert_report = [&](BugReport &report) {
            for (;;) {
                report.ticket_id = tickets.next();
                insert.tryReset(); // after a refused ticket it answers that error again
                for (int i = 0; i < BugReport::FieldCount; ++i) {
                    values[size_t(i)] = utf8(report[i]);
                    insert.bindNoCopy(i + 1, values[size_t(i)]);
                }
                insert.bindNoCopy(BugReport::FieldCount + 1, now);
                insert.bindNoCopy(BugReport::FieldCount + 2, now);
                try {
                    insert.exec();
                    return;
                } catch (const SQLite::Exception &error) {
                    if (error.getExtendedErrorCode() != SQLITE_CONSTRAINT_UNIQUE ||
                        std::string_view(error.what()).find("bugs.ticket_id") == std::string_view::npos)
                        throw;
                }
            }
        };

        // Content matches go through the store's kept content index, which the inserts
        // and updates below keep current, so a match costs an index look-up, not a scan.
        _sync_content_index();
        SQLite::Statement candidates(database, "SELECT id FROM bug_content WHERE hash = "
                                               "quorvin_content_hash(?, ?, ?, ?, ?, ?, ?)");
        auto stored_signature = [&](const QString &id) {
            read_content.reset();
            read_content.bind(1, utf8(id));
            BugReport stored;
            if (read_content.executeStep()) {
                stored.date = column_text(read_content, 0);
                stored.time = column_text(read_content, 1);
                stored.type = column_text(read_content, 2);
                stored.location = column_text(read_content, 3);
                stored.description = column_text(read_content, 4);
                stored.version = column_text(read_content, 5);
                stored.system = column_text(read_content, 6);
            }
            return _content_signature(stored);
        };
        // Whether a report other than the incoming one's ID carries its content.
        auto matches_other = [&](const BugReport &incoming) {
            if (!content_index_ready)
                return find_matching_bug(incoming, incoming.id).has_value();
            candidates.reset();
            int index = 1;
            for (BugReport::Field field :
                 {BugReport::Date, BugReport::Time, BugReport::Type, BugReport::Location,
                  BugReport::Description, BugReport::Version, BugReport::System}) {
                values[size_t(field)] = utf8(incoming.field(field));
                candidates.bindNoCopy(index++, values[size_t(field)]);
            }
            std::optional<QStringList> signature;
            while (candidates.executeStep()) {
                const QString id = column_text(candidates, 0);
                if (id == incoming.id)
                    continue;
                if (!signature)
                    signature = _content_signature(incoming);
                if (stored_signature(id) == *signature) {
                    candidates.reset();
                    return true;
                }
            }
            return false;
        };

        // Stored IDs are loaded only when the first conflict needs a new ID.
        std::optional<FreeIds> free_ids;

        for (const Row &row : rows) {
            if (row.stored == Row::Stored::Same) {
                ++identical;
                continue;
            }
            BugReport incoming = read_again(row.position);
            const QString &id = row.id;
            if (matches_other(incoming)) {
                ++matched;
                continue;
            }
            if (row.stored == Row::Stored::No) {
                insert_report(incoming);
                record_history(id, QStringLiteral("record"), kEmpty, QStringLiteral("Imported from CSV"),
                               HistoryAction::created);
                ++inserted;
            } else if (policy == DuplicatePolicy::new_id) {
                if (!free_ids) {
                    QSet<QString> taken;
                    taken.reserve(seen.size());
                    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                        taken.insert(it.key());
                    SQLite::Statement ids(database, "SELECT id FROM bugs");
                    while (ids.executeStep())
                        taken.insert(column_text(ids, 0));
                    free_ids.emplace(std::move(taken));
                }
                incoming.id = free_ids->next(id);
                insert_report(incoming);
                record_history(incoming.id, QStringLiteral("id"), id, incoming.id,
                               HistoryAction::created_with_new_id);
                ++inserted;
                ++renamed;
            } else if (policy == DuplicatePolicy::skip) {
                ++skipped;
            } else {
                read_stored.reset();
                read_stored.bind(1, utf8(id));
                BugReport before;
                if (read_stored.executeStep()) {
                    for (int f = 0; f < BugReport::FieldCount; ++f)
                        before[f] = column_text(
                            read_stored, read_stored.getColumnIndex(BUG_FIELDS[f].toUtf8().constData()));
                }
                update.reset();
                int index = 1;
                for (int f = BugReport::Date; f <= BugReport::System; ++f)
                    update.bind(index++, utf8(incoming[f]));
                update.bind(index++, now);
                update.bind(index, utf8(id));
                update.exec();
                for (int f = BugReport::Date; f <= BugReport::System; ++f) {
                    // A field with no value compares as empty text.
                    if (text_of(before[f]) != incoming[f])
                        record_history(id, BUG_FIELDS[f], before[f], incoming[f], HistoryAction::csv_update);
                }
                ++updated;
            }
        }
        transaction.commit();

        const QStringList summary = {
            QStringLiteral("CSV import finished successfully."),
            QString(),
            QStringLiteral("Reports added: %1").arg(inserted),
            QStringLiteral("Reports updated: %1").arg(updated),
            QStringLiteral("Exact duplicates skipped: %1").arg(identical),
            QStringLiteral("Matching reports skipped: %1").arg(matched + repeated_content),
            QStringLiteral("Conflicting IDs skipped: %1").arg(skipped),
            QStringLiteral("New IDs assigned: %1").arg(renamed),
        };
        return {true, summary.join(u'\n')};
    } catch (const std::exception &error) {
        return {false, QString::fromUtf8(error.what())};
    }
}
