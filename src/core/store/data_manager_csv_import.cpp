/*
 * Imports a CSV file of reports into the store through a CsvImporter, in a fixed order: read and
 * check the file, classify its records against the stored reports, apply the records, index the
 * written reports, then commit. Every failure comes back as an unsuccessful OperationResult rather
 * than an exception. An unknown duplicate policy is refused before the file is touched. Memory
 * exhaustion, whether from C++ or from SQLite, gets one shared message, and other SQLite errors
 * name the data file.
 */
#include "core/store/data_manager.h"

#include "core/store/csv_importer.h"
#include "core/store/store_support.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <new>

namespace {

// Every allocation failure of an import, wherever it happens, ends it with this.
const QString kTooLarge = QStringLiteral("The CSV file is too large to import.");

} // namespace

OperationResult DataManager::import_csv_to_db(const QString &filepath,
                                              const std::optional<QString> &assigned_version,
                                              const QString &duplicate_policy) {
    const QString &policy = duplicate_policy;
    if (policy != DuplicatePolicy::new_id && policy != DuplicatePolicy::skip &&
        policy != DuplicatePolicy::update && policy != DuplicatePolicy::stop)
        return {false, QStringLiteral("The selected duplicate-handling option is not supported.")};

    try {
        CsvImporter import(*this, assigned_version, policy);
        // A refusal from either check returns its text before apply_records runs.
        if (const CsvImporter::Refusal refusal = import.read_and_check_file(filepath))
            return {false, *refusal};
        if (const CsvImporter::Refusal refusal = import.classify_stored_reports())
            return {false, *refusal};
        import.apply_records();
        import.index_written_reports();
        import.commit();
        return {true, import.summary()};
    } catch (const std::bad_alloc &) {
        return {false, kTooLarge};
    } catch (const SQLite::Exception &error) {
        if (error.getErrorCode() == SQLITE_NOMEM)
            return {false, kTooLarge};
        return {false, _operation_error(error, QStringLiteral("import the reports into"))};
    } catch (const std::exception &error) {
        return {false, store_support::error_text(error)};
    }
}
