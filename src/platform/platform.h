#pragma once

#include <QString>

#include <cstddef>

#include <functional>

class QFileDevice;

// The small OS layer: everything the program asks of the operating system about
// where it runs and how files are copied. Nothing outside this module reads the
// environment, the home folder or the executable's own path.
namespace platform {

// Absolute, link-resolved path of the running executable, as the system reports it
// (not the first process argument, which is only what the launcher typed).
QString executable_file_path();

// The user's local application-data folder: LOCALAPPDATA when it is set and not
// empty, else the home folder joined with "AppData" and "Local".
QString local_app_data_base();

class FileLock;

enum class CopyResult { copied, target_exists, failed, lost };

// Creates target exclusively and copies into it the content, the modification and
// access times and the permission bits of source. On target_exists nothing was
// created; on failed, *created tells whether this call made the target. With a lock,
// the call takes it on target as soon as it has made it, so that clean-ups leave the
// file alone, and the caller holds it afterwards (where the file system grants no such
// lock, the copy is made without it); lost: a clean-up took the new file before it could
// be locked, and the file is no longer this call's to touch.
CopyResult copy_to_new_file(const QString &source, const QString &target, QString *error, bool *created,
                            FileLock *lock = nullptr);

// Copies one file with its content, times and permissions to a target that must not
// exist. Returns false with a readable reason on failure.
bool copy_file_keep_times(const QString &source, const QString &target, QString *error);

// Copies a whole folder tree (sub-folders and files with their times) to a target
// folder that must not exist yet.
bool copy_tree_keep_times(const QString &source, const QString &target, QString *error);

// Keeps memory the program frees for its own next allocations instead of handing it
// back to the system at once. Reading all reports again after freeing the earlier
// read then reuses the same pages: a page fresh from the system costs more than the
// work done in it, at a million reports seconds per read. Call once at start.
void keep_freed_memory();
// Asks the system to back the whole large pages inside [begin, begin + bytes) with
// large pages when it first touches them: a read of all reports fills hundreds of
// megabytes at a million reports, and each small page costs a fault of its own. Only a
// hint; it does nothing where the system has no such pages or the block is small.
void advise_large_pages(void *begin, size_t bytes);
// Writes all of data to the open file, writing again after a short write so that the
// system names the reason (a short write is what a disk filling part-way gives), and
// empties Qt's buffer into the file. Returns false with the reason in *error; when the
// system gives none, "No space left on the disk".
bool write_all(QFileDevice &file, const char *data, qint64 size, QString *error);

// Hands what is written to the open file, and to the file at path, to the disk.
bool sync_file(QFileDevice &file, QString *error);
bool sync_file(const QString &path, QString *error);
// Makes the names created or renamed in folder durable (nothing to do on Windows).
bool sync_folder(const QString &folder, QString *error);

// Renames source to target in the same folder; refuses when target exists.
bool rename_new(const QString &source, const QString &target, QString *error);

// For tests: a function the file steps call at named points (a copy's chunk written, a
// backup copied, an attachment committed...), so a test can end the process there.
using FaultHook = std::function<void(const char *point)>;
void set_fault_hook(FaultHook hook);
void fault_point(const char *point);

} // namespace platform
