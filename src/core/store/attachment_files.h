#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDateTime;

namespace platform {
class FileLock;
}

// File steps of the attachment copies: exclusive copying, resolving stored paths and
// the test that keeps deletions inside the attachments folder.
namespace attachment_files {

// Ten random lower-case hexadecimal characters from a fresh version-4 UUID.
QString random_prefix();

// Copies source into folder for the name draw_prefix() + "_" + name, drawing a new
// prefix while that name is taken (a few tries), so no copy ever overwrites another.
// The copy is written and left under partial_path() of that name: it takes the name
// only once its row is committed (finish_copy). *lock holds the copy from its creation,
// and the caller holds it until the copy has its name, so that the settle of another
// running program (or of this one) leaves it alone. Returns the name's path, or an empty
// text with *error set (naming the file); a half-made copy is removed.
QString copy_with_fresh_prefix(const QString &source, const QString &folder, const QString &name,
                               const std::function<QString()> &draw_prefix, platform::FileLock *lock,
                               QString *error);

// The stored path of the copy named file_name in the report folder folder_name:
// "attachments\<folder>\<file>", with backslashes on every system.
QString stored_path(const QString &folder_name, const QString &file_name);

// Where a copy for path waits until its row is committed. A copy's own name starts with
// ten hexadecimal digits, so no copy's name starts like this.
QString partial_path(const QString &path);

// Whether a file name is that of a copy waiting under its partial name: "partial_", ten
// lower-case hexadecimal digits, "_" and a name. Only files of this form are ever
// settled. own_name gives the copy's own name then.
bool is_partial_name(const QString &file_name);
QString own_name(const QString &partial_name);

// Moves the finished copy from partial_path(path) to path.
bool finish_copy(const QString &path, QString *error);

// Whether an attachment row names a copy waiting under its partial name.
enum class Naming { named, unnamed, in_doubt };

// Whether one of stored_paths names the copy waiting at partial, matched as the file
// system matches names: the row this program writes for the copy's folder and own name
// names it, and so does a row whose path (from base, the data file's folder) leads to
// the copy, such as one that spells the folder in another case where the file system
// ignores case. A row that gives the copy's own name but leads elsewhere, or a row that
// cannot be followed, leaves it in doubt.
Naming naming_of(const QString &partial, const QString &base, const QStringList &stored_paths);

// Settles one copy left under its partial name by an ended process, asking naming()
// whether a row names it only while holding the copy's lock: a named copy (its row was
// committed) takes its own name; an unnamed one is deleted, and so is a named one that
// cannot take its name because a file holds it already. A named copy that cannot take
// its name for another reason stays for a later try, and so does one in doubt. A copy
// whose writer still holds its lock is in progress, not left, and stays as it is; where
// the file system grants no lock, so does every copy not certainly abandoned by now
// (see platform::FileLock::lock_abandoned).
using NamingOf = std::function<Naming(const QString &partial)>;
void settle_partial_copy(const QString &partial, const NamingOf &naming, const QDateTime &now);

// settle_partial_copy for the copies in folder that an ended process left under their
// partial name. Only regular files of the partial form directly in folder count; links,
// folders and other names stay as they are. Folders that do not exist hold nothing to
// settle.
void settle_partial_copies(const QString &folder, const NamingOf &naming, const QDateTime &now);

// settle_partial_copies in every report folder, that is every folder directly inside
// root that is no link.
void settle_report_folders(const QString &root, const NamingOf &naming, const QDateTime &now);

// The absolute path with "." and ".." steps and symbolic links resolved; the file
// need not exist. Throws StoreError when the file system cannot be asked.
QString canonical_path(const QString &path);

// base joined with a stored relative path, "\" and "/" both taken as separators (an
// absolute stored path replaces base), then made canonical.
QString resolve_stored_path(const QString &base, const QString &stored_path);

// True when path lies strictly inside root; both must be canonical.
bool is_inside(const QString &root, const QString &path);

// Deletes one file; false with *error set when it cannot be removed.
bool remove_file(const QString &path, QString *error);

} // namespace attachment_files
