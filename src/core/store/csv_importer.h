#pragma once

#include "core/records.h"
#include "core/store/csv_import_support.h"
#include "core/store/store_statements.h"
#include "core/ticket_ids.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class DataManager;

// One CSV import: reads and checks the whole file, classifies the stored reports under
// its IDs, writes reports and history in one transaction, and keeps the store's content
// index and change log in step. DataManager::import_csv_to_db runs its steps in order.
class CsvImporter {
public:
    // A step's refusal: the message the import fails with. No value when it passed.
    using Refusal = std::optional<QString>;

    // The store, the version and the policy must outlive the importer.
    CsvImporter(DataManager &store, const std::optional<QString> &assigned_version, const QString &policy);

    // The whole file is read and checked; the store is not touched.
    Refusal read_and_check_file(const QString &filepath);
    // Starts the transaction and looks up the stored report under each ID; nothing is
    // written yet.
    Refusal classify_stored_reports();
    void apply_records();
    void index_written_reports();
    // Until this, everything is rolled back when the importer goes.
    void commit() { transaction_->commit(); }
    QString summary() const;

private:
    struct Row {
        qint64 content_hash;
        enum class Stored : char { No, Same, Conflict } stored = Stored::No;
    };

    // The statements of the write phase, prepared once for all records.
    struct Statements {
        explicit Statements(SQLite::Database &database);
        store_statements::ReportInsert insert;
        store_statements::HistoryBatch history;
        store_statements::RawStatement read_stored;
        SQLite::Statement update;
        store_statements::RawStatement read_content;
        SQLite::Statement candidates;
    };

    // Reading the file.
    Refusal read_bytes(const QString &filepath);
    Refusal read_header(csv::Reader &reader);
    Refusal read_records(csv::Reader &reader);
    Refusal check_ids() const;

    // Writing.
    void load_stored_hashes();
    void apply_record(size_t index);
    bool matches_other(size_t index);
    QStringList stored_signature(const QString &id);
    void insert_new(size_t index);
    void insert_under_new_id(size_t index);
    void update_stored(size_t index);
    void insert_report(const std::array<std::string_view, BugReport::FieldCount> &values);
    std::array<std::string_view, BugReport::FieldCount> record_values(size_t index) const;
    // The ID of record index, as text.
    QString id_of(size_t index) const { return records_.text(index, BugReport::Id); }
    void note_written(qint64 content_hash, std::string_view id);
    void write_history(std::string_view bug_id, std::string_view field, std::string_view old_value,
                       std::string_view new_value, std::string_view action);
    void record_history(const QString &bug_id, const QString &field, const QString &old_value,
                        const QString &new_value, const QString &action);

    DataManager &store_;
    const std::optional<QString> &assigned_version_;
    const QString &policy_;

    // The file: its bytes until every kept record is in records_.
    QByteArray bytes_;
    std::array<qsizetype, BugReport::FieldCount> column_of_{}; // -1 for a field the file lacks
    std::string version_given_;
    std::vector<Row> rows_; // rows_[i] is records_' record i
    csv_import::ImportRecords records_;
    csv_import::FileIds file_ids_; // every ID the file carries, kept records or not
    QStringList repeated_in_file_;
    qsizetype repeated_content_ = 0;

    // Declared in this order so that the statements go first, then the transaction
    // (rolled back unless committed), then the page cache.
    SQLite::Database *database_ = nullptr;
    std::optional<csv_import::ImportPageCache> page_cache_;
    std::optional<SQLite::Transaction> transaction_;
    std::optional<Statements> statements_;

    qint64 inserted_ = 0, updated_ = 0, identical_ = 0, matched_ = 0, skipped_ = 0, renamed_ = 0;
    std::string now_;
    csv_import::HistoryClock clock_;
    std::array<std::string, 5> history_values_;
    const std::string history_created_;
    ticket_ids::TicketDraws tickets_;
    // Loaded only when the first conflict needs a new ID.
    std::optional<csv_import::FreeIds> free_ids_;

    // Content matching while the transaction runs (see load_stored_hashes).
    std::vector<qint64> stored_hashes_;
    // The reports inserted here: their content hashes and IDs (UTF-8).
    csv_import::HashChains written_;
    std::vector<std::pair<qint64, std::string_view>> written_entries_;
    std::deque<std::string> new_ids_; // the UTF-8 of IDs given here, kept in place
    QSet<qint64> updated_hashes_;     // new content of reports updated here (indexed)
};
