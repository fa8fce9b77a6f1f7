/*
 * Words a failed file step as one sentence, showing the path in the platform's native notation.
 */
#include "core/failure_text.h"

#include <QDir>

namespace failure_text {

QString failure(const QString &action, const QString &path, const QString &cause) {
    QString text = QStringLiteral("Could not %1 %2: %3").arg(action, QDir::toNativeSeparators(path), cause);
    // A cause that already ends in a full stop does not get a second one.
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace failure_text
