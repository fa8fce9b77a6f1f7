#include "core/store/interrupted_copies.h"

#include "core/store/attachment_files.h"
#include "core/store/store_statements.h"

#include <sqlite3.h>

#include <exception>
#include <memory>
#include <optional>

namespace interrupted_copies {

namespace {

// Ends the settle: what the rows say can no longer be told.
struct RowsUnknown : std::exception {};

} // namespace

void settle(const QString &attachments_root, const QString &path, const database_file::FileId &file) {
    // Opened at the first partial copy found: most openings find none.
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> connection(nullptr, sqlite3_close_v2);
    std::optional<store_statements::RawStatement> named;
    auto is_named = [&](const QString &folder, const QString &name) {
        if (!named) {
            sqlite3 *raw = nullptr;
            const int status = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                               SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
            connection.reset(raw);
            if (status != SQLITE_OK)
                throw RowsUnknown();
            // A writer of another connection holds its lock for a moment only.
            sqlite3_busy_timeout(raw, 2000);
            named.emplace(raw, "SELECT 1 FROM attachments WHERE stored_path = ?");
        }
        const QByteArray stored = attachment_files::stored_path(folder, name).toUtf8();
        named->reset();
        named->bind(1, std::string_view(stored.constData(), size_t(stored.size())));
        const bool found = named->next_row();
        named->reset();
        // Asked once the row is read: its file was open all along.
        if (database_file::open_file_id(connection.get()) != file)
            throw RowsUnknown();
        return found;
    };
    try {
        attachment_files::settle_report_folders(attachments_root, is_named);
    } catch (const std::exception &) {
        // What is not settled now is settled at its folder's next use or the next opening.
    }
    named.reset(); // before its connection
}

} // namespace interrupted_copies
