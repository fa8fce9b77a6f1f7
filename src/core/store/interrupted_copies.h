#pragma once

#include "core/store/attachment_files.h"
#include "core/store/database_file.h"
#include "core/store/store_statements.h"

#include <QString>

#include <memory>
#include <utility>

// The copies an ended process left under their partial name. Attaching commits the row
// while the copy still has its partial name and gives it its own name after: a process
// ended before the commit leaves a copy no row names, one ended after it a copy whose
// row waits for it. The next use of the report's folder settles them, and so does the
// next opening in every report folder.
namespace interrupted_copies {

// The attachment rows that may name a partial copy, asked through one connection.
class CopyRows {
public:
    // base: the data file's folder, from which the rows' paths lead.
    CopyRows(sqlite3 *connection, QString base) : connection_(connection), base_(std::move(base)) {}
    // Whether a row names the copy waiting at partial (see attachment_files::naming_of).
    // Throws when the rows cannot be read.
    attachment_files::Naming naming(const QString &partial);

private:
    sqlite3 *connection_;
    QString base_;
    std::unique_ptr<store_statements::RawStatement> rows_; // prepared at the first copy
};

// Settles the partial copies in every report folder of attachments_root (see
// attachment_files::settle_report_folders), asking the attachment rows of the database
// at path through a connection of this call's own. It settles nothing more once the
// file at path is not the one file names (replaced meanwhile) or a row cannot be read.
void settle(const QString &attachments_root, const QString &path, const database_file::FileId &file);

} // namespace interrupted_copies
