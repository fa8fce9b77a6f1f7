#pragma once

#include <cstdint>
#include <optional>

struct sqlite3;

// Which file a connection has open: another connection opened by the same path reads
// the very same file only when both give one identity. A file renamed over the path
// while the program runs would otherwise mix two files in one read.
namespace database_file {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId &other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const FileId &other) const { return !(*this == other); }
};

// The identity of the main database file the connection has open, while the file at its
// path is still that file; nothing when it was renamed over or deleted, or when that
// cannot be told. Ask while the connection has its file open (after a first read).
std::optional<FileId> open_file_id(sqlite3 *handle);

} // namespace database_file
