#include "core/file_names.h"

#include <QList>

namespace file_names {

namespace {

QString clean(const QString &text, const QString &kept_marks) {
    QString result;
    result.reserve(text.size());
    // A lone surrogate comes back as the replacement character and becomes "_".
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || (c < 0x80 && kept_marks.contains(QChar(c))))
            result += QString::fromUcs4(&c, 1);
        else
            result += u'_';
    }
    return result;
}

} // namespace

QString report_folder_name(const QString &item_id) {
    QString name = clean(item_id, QStringLiteral("._-"));
    bool only_stops = !name.isEmpty();
    for (QChar c : name) {
        if (c != u'.') {
            only_stops = false;
            break;
        }
    }
    // "." and ".." would step out of the report's own folder; other runs of full
    // stops are dropped by some file systems and would do the same.
    if (only_stops)
        name.fill(u'_');
    return name;
}

QString clean_file_name(const QString &original_name) {
    return clean(original_name, QStringLiteral("._- "));
}

} // namespace file_names
