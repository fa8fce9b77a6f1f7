#pragma once

#include <QString>

// How the program words a failed step on a file: what could not be done, the file it
// concerns and the cause in plain words, as in
// "Could not write C:\data\out.csv: No space left on device.".
namespace failure_text {

// "Could not " + action + " " + the path in the platform's notation + ": " + cause + ".".
QString failure(const QString &action, const QString &path, const QString &cause);

} // namespace failure_text
