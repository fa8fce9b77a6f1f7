#pragma once

#include <QString>

#include <functional>

// File steps of the attachment copies: exclusive copying, resolving stored paths and
// the test that keeps deletions inside the attachments folder.
namespace attachment_files {

// Ten random lower-case hexadecimal characters from a fresh version-4 UUID.
QString random_prefix();

// Copies source into folder as draw_prefix() + "_" + name, drawing a new prefix while
// that name is taken (a few tries), so no copy ever overwrites another. Returns the
// new file's path, or an empty text with *error set; a half-made copy is removed.
QString copy_with_fresh_prefix(const QString &source, const QString &folder, const QString &name,
                               const std::function<QString()> &draw_prefix, QString *error);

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
