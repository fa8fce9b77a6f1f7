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

QString copy_file_name(const QString &original_name) {
    const QString cleaned = clean_file_name(original_name);
    const int budget = MAX_FILE_NAME_BYTES - COPY_PREFIX_LENGTH;
    if (cleaned.toUtf8().size() <= budget)
        return cleaned;
    // Keep a short extension; a name with only a leading dot has none.
    const int dot = int(cleaned.lastIndexOf(u'.'));
    QString extension;
    if (dot > 0 && cleaned.size() - dot <= 16)
        extension = cleaned.mid(dot);
    const QList<uint> stem = cleaned.left(cleaned.size() - extension.size()).toUcs4();
    int bytes = int(extension.toUtf8().size());
    QString shortened;
    // Whole code points only, so no surrogate pair or UTF-8 sequence is cut in two.
    for (const uint c : stem) {
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > budget)
            break;
        bytes += size;
        const auto code_point = char32_t(c);
        shortened += QString::fromUcs4(&code_point, 1);
    }
    return shortened + extension;
}

} // namespace file_names
