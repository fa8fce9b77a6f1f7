#pragma once

#include <QString>

// How names from outside become names of the copies in the attachments folder.
// Both rules walk the text one code point at a time and replace every character
// they do not keep by one "_", so a cleaned name has as many characters as the
// original.
namespace file_names {

// The report's folder name: letters and digits of any script and "._-" stay. A name
// made only of full stops becomes underscores, so no report folder is "." or "..".
QString report_folder_name(const QString &item_id);

// The cleaned file name of a copy: letters, digits, "._-" and the blank stay.
QString clean_file_name(const QString &original_name);

// Bytes the name of a file may take: the tightest limit of the common file systems.
inline constexpr int MAX_FILE_NAME_BYTES = 255;
// Characters put before a copy's name: "partial_" while it is written, then a random
// ten-character prefix and "_".
inline constexpr int COPY_PREFIX_LENGTH = 19;

// The name a copy of original_name is stored under, before its prefix: the cleaned
// name, shortened when needed so that with the prefix it still fits in
// MAX_FILE_NAME_BYTES of UTF-8, keeping its extension.
QString copy_file_name(const QString &original_name);

} // namespace file_names
