#pragma once

#include "core/store/database_file.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The copies in the attachments folder that no row names any more. Deleting commits
// the rows first and removes their copies after; a process ended between the two
// leaves copies behind that nothing would ever use or remove, in report folders that
// are not used again.
namespace leftover_copies {

// Settles every file in the attachments folder with the rows that name copies: a file
// a row names stays; a partial copy whose own name a row names takes that name; every
// other regular file is deleted. Links, folders, other kinds of entries and anything
// outside the folder stay as they are, and a row whose file is missing stays too.
//
// stored_paths gives the stored path of every attachment row, or nothing when they
// cannot be read (then nothing is deleted). It is asked after the folder was walked, so
// a copy whose row another process commits meanwhile is kept. base is the folder the
// stored paths are relative to.
void sweep(const QString &attachments_root, const QString &base,
           const std::function<std::optional<QStringList>()> &stored_paths);

// The stored path of every attachment row in the database at path, read through a
// connection of this call's own; nothing when the file at path is not the one file
// names (replaced meanwhile) or the rows cannot be read.
std::optional<QStringList> read_stored_paths(const QString &path, const database_file::FileId &file);

} // namespace leftover_copies
