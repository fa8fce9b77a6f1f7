#pragma once

#include "core/parallel.h"
#include "core/records.h"

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ChangeLog;
class ContentIndex;
class IdHints;
namespace pending_removals {
struct Removal;
}
namespace SQLite {
class Transaction;
}

// The database's file name in the data folder when no other is given.
inline const QString DATABASE_FILE_NAME = QStringLiteral("tracker_data.db");

// The form of a ticket ID; it documents the form, nothing matches text against it.
inline const QString TICKET_PATTERN = QStringLiteral("^T\\d{4}[A-Z]-\\d{5}[A-Z]$");

// The texts of the change history: which action each writer records.
namespace HistoryAction {
inline const QString created = QStringLiteral("created");
inline const QString created_with_new_id = QStringLiteral("created with new ID after import conflict");
inline const QString csv_update = QStringLiteral("CSV update");
inline const QString edited = QStringLiteral("edited");
inline const QString edited_report = QStringLiteral("edited report");
inline const QString deleted = QStringLiteral("deleted");
inline const QString attached = QStringLiteral("attached");
inline const QString removed = QStringLiteral("removed");
} // namespace HistoryAction

// Owns the tracker database and every persistent project operation.
//
// Writing operations return an OperationResult and catch errors only around their
// own transaction and file steps; reads, checks before a transaction, the catalogue
// operations, the constructor and close let a StoreError or SQLite::Exception reach
// the caller.
//
// Report IDs: every operation that names a stored report by its ID (bug_exists,
// get_bug, update_item, update_bug_details, delete_item, bulk_delete_items,
// get_history, get_attachments, add_attachment, and find_matching_bug's exclude_id)
// uses the ID exactly as passed: surrounding blanks are part of it and letter case
// counts, so " BUG-1" names no report when "BUG-1" is stored. Callers pass the IDs the
// store handed out. Only what makes a new ID trims it, since IDs are stored trimmed:
// add_bug, the CSV import and next_available_id. bulk_delete_items passes over
// elements that are empty or hold no value.
class DataManager {
public:
    // Opens or creates the database: db_name when given, else "tracker_data.db" in
    // the data folder. Creates and upgrades the schema.
    explicit DataManager(const QString &db_name = QString());
    ~DataManager();
    DataManager(const DataManager &) = delete;
    DataManager &operator=(const DataManager &) = delete;

    // Closes the connection; a second call does nothing.
    void close();

    // How long a command waits for another program's lock on the data file before it
    // fails (5 seconds unless set); stores opened afterwards and backup tasks made
    // afterwards use it.
    static void set_busy_timeout(int milliseconds);
    static int busy_timeout();

    // How an error that an operation let reach its caller is told to the user: a failure
    // of the data file (locked past the wait, damaged, unreadable) names the file and
    // gives the cause in plain words, as the writing operations word theirs; any other
    // error, a StoreError among them, keeps its own text.
    QString describe_error(const std::exception &error) const;

    QString database_path;
    QString attachments_root;
    QString backups_root;
    std::unique_ptr<SQLite::Database> conn;

    // --- Time stamps, ticket IDs and history -------------------------------------------

    // Local time with its UTC offset, "2026-12-14T13:53:46+01:00".
    static QString _now();
    // A fresh ticket ID that no report holds (the current transaction's rows included).
    QString generate_ticket_id();
    // Inserts one history row; does not commit. Null values are stored as empty text.
    void _record_history(const QString &bug_id, const QString &field, const QString &old_value,
                         const QString &new_value, const QString &action);

    // --- Program and version catalogue --------------------------------------------------

    QList<VersionEntry> get_all_versions();
    OperationResult add_version(const QString &program, const QString &version);
    OperationResult update_version(qint64 v_id, const QString &program, const QString &version);
    bool delete_version(qint64 v_id);

    // --- Report lookup, IDs, matching and creation --------------------------------------

    bool bug_exists(const QString &item_id);
    std::optional<BugReport> get_bug(const QString &item_id);
    QList<BugReport> fetch_all();
    QString next_available_id(const QString &requested_id);
    static bool _same_record(const BugReport &left, const BugReport &right);
    // The first report in ID order with the same content, found through a kept hash
    // index: it sees this connection's uncommitted rows, forgets rolled-back ones and
    // follows other connections' commits, so writers may call it inside their
    // transactions once per row (a bulk form is not needed).
    std::optional<QString> find_matching_bug(const BugReport &values,
                                             const std::optional<QString> &exclude_id = std::nullopt);
    OperationResult add_bug(const BugReport &values);

    // --- Changes for the one reader that keeps the reports -----------------------------

    // The feed has one reader (the main window's table): each call hands over what it
    // reports and forgets it, so a second reader would miss what the first one took.

    // What changed since the last call (or since the store opened): the reports this
    // connection added, changed or deleted, committed or not, rolled-back work left out.
    // A commit by another connection, more than most_rows changed reports, or a report
    // ID stored as a number or a blob, or one read without its leading byte-order mark,
    // asks for a full reload instead. Clears what it reports; call it outside a transaction.
    ReportChanges take_changes(qsizetype most_rows = 2000);
    // Forgets the pending changes without reading them, for the reader that has just read
    // every report; call it outside a transaction.
    void forget_changes();

    // --- Report editing, deletion and history -------------------------------------------

    OperationResult update_item(const QString &item_id, const QString &status, const QString &solution,
                                const QString &version);
    OperationResult update_bug_details(const QString &item_id, const BugValues &values);
    bool delete_item(const QString &item_id);
    OperationResult bulk_delete_items(const QStringList &item_ids);
    QList<HistoryEntry> get_history(const QString &item_id);

    // --- CSV export and import ----------------------------------------------------------

    OperationResult export_to_csv(const QString &filepath);
    // Whether writing path would replace the open database or one of SQLite's files
    // beside it ("-wal", "-shm", "-journal"), whether that file exists or not: the
    // folder is compared with links resolved, a link in the last place is followed,
    // and the file name is compared as the platform's file systems compare names.
    bool is_live_database_file(const QString &path) const;
    OperationResult import_csv_to_db(const QString &filepath,
                                     const std::optional<QString> &assigned_version = std::nullopt,
                                     const QString &duplicate_policy = DuplicatePolicy::new_id);

    // --- Attachments --------------------------------------------------------------------

    // The store removes a file in the attachments folder only when it decided to:
    // remove_attachment, delete_item and bulk_delete_items record the copies of the rows
    // they delete in the same transaction and remove them after the commit (see
    // pending_removals), and an opening finishes what an ended process left recorded. An
    // attach ended part-way leaves a copy under its partial name, which the next use of
    // its report folder, or the next opening, finishes or removes (see
    // interrupted_copies). Any other file there stays, whatever rows the database holds.

    QString resolve_attachment_path(const QString &stored_path) const;
    OperationResult add_attachment(const QString &item_id, const QString &source_path);
    QList<AttachmentEntry> get_attachments(const QString &item_id);
    // A failure after the entry was removed, when its stored copy could not be deleted
    // (it is then deleted at the next opening), sets *copy_left; any other answer clears it.
    OperationResult remove_attachment(qint64 attachment_id, bool *copy_left = nullptr);

    // --- Statistics and backups ---------------------------------------------------------

    ReportStatistics get_statistics();
    OperationResult create_backup(bool automatic = false, int retention = 20);
    OperationResult create_daily_backup(int retention = 20);
    // create_daily_backup as a task that may run on another thread while this store is
    // used: it reads the database through a read-only connection of its own and holds
    // nothing of the store. The store may only read meanwhile, as a write would find
    // the database locked by the copy.
    std::function<OperationResult()> daily_backup_task(int retention = 20) const;

private:
    // The open connection; throws StoreError after close().
    SQLite::Database &db();
    // Begins an edit's write transaction, before the edit reads the report it changes:
    // another program's write that ends while the edit waits for the lock is then the old
    // value its history rows give. The failure when the lock cannot be had.
    std::optional<OperationResult> _begin_edit(std::optional<SQLite::Transaction> &transaction,
                                               const QString &item_id);
    // The text a writing operation answers for a caught error: a failure of the data
    // file says what could not be done (action), names the file and gives the cause;
    // any other error keeps its own text.
    QString _operation_error(const std::exception &error, const QString &action) const;

    // One ticket candidate: every character a separate draw from a secure source.
    static QString draw_ticket_candidate();
    void _create_tables();
    void make_pre_upgrade_copy();
    void backfill_ticket_ids();

    // The kept content index, free-ID hints and change log: made after the schema, and
    // dropped by close() before the connection they use.
    std::unique_ptr<ContentIndex> content_index_;
    std::unique_ptr<IdHints> id_hints_;
    std::unique_ptr<ChangeLog> change_log_;
    // Deletes one report and then its attached copies: whether the report's row went,
    // and whether some copy of it could not be removed.
    struct DeleteOutcome {
        bool deleted = false;
        bool files_left = false;
    };
    DeleteOutcome _delete_report(const QString &item_id);
    // Deletes one report's row and writes its history row, inside the caller's
    // transaction, and adds the copies of its attachments to the pending removals
    // (*removals): false when no such row exists.
    bool _delete_report_row(const QString &item_id, QList<pending_removals::Removal> *removals);
    // A recorded copy that could not be removed: its path and the cause in plain words.
    struct CopyLeft {
        QString path;
        QString cause;
    };
    // Removes recorded copies that lie inside the attachments folder and forgets the
    // records of those done; a copy already gone or outside the folder counts as done.
    // The first copy that could not be removed, when some could not: those stay recorded
    // for the next opening.
    std::optional<CopyLeft> _remove_recorded(const QList<pending_removals::Removal> &removals);

    // Settles the copies ended processes left in every report folder (see
    // interrupted_copies) on a thread of its own, started as the store opens; every step
    // on the attachment files waits for it first (copy_settle.wait()).
    void _start_copy_settle();
    parallel::Thread copy_settle;

    // Attachments: whether a resolved copy path is a file inside the attachments folder.
    bool _deletable_copy(const QString &resolved_path) const;
    // Finishes or deletes the copies an ended process left in a report's folder.
    void _settle_report_folder(const QString &folder_name);
    // One CSV import writes through the connection, the content index and the change log.
    friend class CsvImporter;
};
