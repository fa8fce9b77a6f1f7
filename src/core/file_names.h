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

} // namespace file_names
