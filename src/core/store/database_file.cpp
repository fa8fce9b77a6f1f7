#include "core/store/database_file.h"

#include <sqlite3.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace database_file {

namespace {

#ifndef _WIN32
std::optional<FileId> path_id(const char *path) {
    struct stat info {};
    if (::stat(path, &info) != 0)
        return std::nullopt;
    return FileId{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}
#endif

} // namespace

std::optional<FileId> open_file_id(sqlite3 *handle) {
    const char *path = sqlite3_db_filename(handle, "main");
    if (!path || !*path)
        return std::nullopt;
#ifdef _WIN32
    // SQLite opens the file without sharing its deletion, so while it is open nothing can
    // rename another file over it or delete it: the path names the open file.
    return FileId{};
#else
    // SQLite knows the inode of the file it has open and compares it with the path's:
    // when the path names the same file before and after that check, the open file is
    // that one.
    const std::optional<FileId> before = path_id(path);
    int moved = 1;
    if (!before || sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved)
        return std::nullopt;
    if (path_id(path) != before)
        return std::nullopt;
    return before;
#endif
}

} // namespace database_file
