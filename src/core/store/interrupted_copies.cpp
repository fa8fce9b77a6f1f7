#include "core/store/interrupted_copies.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <exception>
#include <memory>

namespace interrupted_copies {

namespace {

// Ends the settle: what the rows say can no longer be told.
struct RowsUnknown : std::exception {};

} // namespace

attachment_files::Naming CopyRows::naming(const QString &partial) {
    // Every row that gives the copy's ten random digits, whatever the case of its letters
    // or the spelling of its folder: the file system tells which of them leads to it.
    if (!rows_)
        rows_ = std::make_unique<store_statements::RawStatement>(
            connection_, "SELECT stored_path FROM attachments WHERE stored_path LIKE ? ESCAPE '!'");
    const QString own = attachment_files::own_name(QFileInfo(partial).fileName());
    const QByteArray pattern = "%" + own.left(10).toUtf8() + "!_%";
    rows_->reset();
    rows_->bind(1, std::string_view(pattern.constData(), size_t(pattern.size())));
    QStringList stored_paths;
    while (rows_->next_row()) {
        const std::string_view stored = rows_->bytes(0);
        stored_paths.append(QString::fromUtf8(stored.data(), qsizetype(stored.size())));
    }
    rows_->reset();
    return attachment_files::naming_of(partial, base_, stored_paths);
}

void settle(const QString &attachments_root, const QString &path, const database_file::FileId &file) {
    // Opened at the first partial copy found: most openings find none.
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> connection(nullptr, sqlite3_close_v2);
    std::unique_ptr<CopyRows> rows;
    auto naming = [&](const QString &partial) {
        if (!rows) {
            sqlite3 *raw = nullptr;
            const int status = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                               SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
            connection.reset(raw);
            if (status != SQLITE_OK)
                throw RowsUnknown();
            // A writer of another connection holds its lock for a moment only.
            sqlite3_busy_timeout(raw, 2000);
            rows = std::make_unique<CopyRows>(raw, QFileInfo(path).absolutePath());
        }
        const attachment_files::Naming found = rows->naming(partial);
        // Asked once the rows are read: their file was open all along.
        if (database_file::open_file_id(connection.get()) != file)
            throw RowsUnknown();
        return found;
    };
    try {
        attachment_files::settle_report_folders(attachments_root, naming, QDateTime::currentDateTime());
    } catch (const std::exception &) {
        // What is not settled now is settled at its folder's next use or the next opening.
    }
    rows.reset(); // before its connection
}

} // namespace interrupted_copies
