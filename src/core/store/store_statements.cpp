/*
 * Builds and prepares the SQL that the store's report writers share: multi-row INSERT texts, the
 * SELECT of one report, the report insert and the change-history inserts. RawStatement prepares in
 * its constructor and throws on failure, so every object of it holds a ready statement.
 * BatchInsert keeps one statement for full batches and prepares a fresh one for each shorter
 * batch. HistoryBatch copies row texts into its buffer, and flush binds them all into one
 * BatchInsert statement and runs it.
 */
#include "core/store/store_statements.h"

#include "core/store/content_hash.h"

namespace store_statements {

namespace {

// head (ending in "VALUES ") followed by `rows` copies of the placeholder row, such as
// "(?, ?)", separated by commas.
std::string multi_row_insert_sql(std::string_view head, std::string_view row, size_t rows) {
    // Example: a head ending in "VALUES ", row "(?, ?)" and rows 3 give "... VALUES (?, ?), (?,
    // ?), (?, ?)".
    std::string sql(head);
    for (size_t i = 0; i < rows; ++i) {
        if (i > 0)
            sql += ", ";
        sql += row;
    }
    return sql;
}

// The head of the store's one INSERT of change-history rows, up to "VALUES ".
const char kHistoryInsertHead[] =
    "INSERT INTO bug_history (bug_id, changed_at, field, old_value, new_value, action) VALUES ";

} // namespace

RawStatement::RawStatement(sqlite3 *handle, const std::string &sql) : handle_(handle) {
    sqlite3_stmt *statement = nullptr;
    const int status = sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &statement, nullptr);
    // Taken into statement_ before the status check, so whatever prepare set is finalized by the
    // deleter on every path, the throw included.
    statement_.reset(statement);
    if (status != SQLITE_OK)
        throw SQLite::Exception(handle, status);
}

RawStatement &BatchInsert::rows(size_t rows) {
    // Only a full batch reuses the kept statement; it is prepared on the first full batch.
    if (rows == kRowsPerInsert) {
        if (!full_)
            full_.emplace(handle_, multi_row_insert_sql(head_, row_, rows));
        return *full_;
    }
    // emplace destroys the earlier short statement, so a reference returned by an earlier short
    // call no longer holds.
    return short_.emplace(handle_, multi_row_insert_sql(head_, row_, rows));
}

std::string placeholder_row(size_t columns) {
    std::string row = "(";
    // Example: 3 columns give "(?, ?, ?)".
    for (size_t i = 0; i < columns; ++i)
        row += i == 0 ? "?" : ", ?";
    return row + ")";
}

std::string signature_columns(std::string_view prefix) {
    return column_list(kSignatureFields, prefix);
}

std::string report_by_id_sql() {
    return "SELECT " + store_support::report_columns() + " FROM bugs WHERE id = ?";
}

BugReport read_report(const RawStatement &row, int first) {
    BugReport report;
    // Field i comes from column first + i, so the SELECT must list the fields in BUG_FIELDS order.
    for (int i = 0; i < BugReport::FieldCount; ++i)
        report[i] = row.text(first + i);
    return report;
}

// The report's fields, then its creation and change times.
ReportInsert::ReportInsert(sqlite3 *handle)
    : statement_(handle, "INSERT INTO bugs (" + store_support::report_columns() +
                             ", created_at, updated_at) VALUES " +
                             placeholder_row(BugReport::FieldCount + 2)) {}

bool ReportInsert::is_taken_ticket(const SQLite::Exception &error) {
    // Only a unique failure that names bugs.ticket_id counts as a taken ticket; insert rethrows
    // any other unique failure.
    return error.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE &&
           std::string_view(error.what()).find("bugs.ticket_id") != std::string_view::npos;
}

HistoryInsert::HistoryInsert(sqlite3 *handle)
    : statement_(handle, multi_row_insert_sql(kHistoryInsertHead, placeholder_row(kHistoryColumns), 1)) {}

HistoryBatch::HistoryBatch(sqlite3 *handle) : insert_(handle, kHistoryInsertHead, kHistoryColumns) {}

void HistoryBatch::flush() {
    if (rows_ == 0)
        return;
    RawStatement &insert = insert_.rows(rows_);
    // Parameters are numbered row after row from 1: column c of row r is parameter r * 6 + c + 1.
    for (size_t i = 0; i < rows_ * kHistoryColumns; ++i)
        insert.bind(int(i) + 1, texts_[i]);
    // rows_ is cleared before run, so a run that throws leaves no buffered rows for the next
    // flush.
    rows_ = 0;
    insert.run();
}

} // namespace store_statements
