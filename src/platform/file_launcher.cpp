/*
 * Routes every file opening through one FileLauncher: the installed one when set, otherwise a
 * DesktopLauncher created on first use. open_file sends Windows images first to the photo viewer's
 * address, then falls back to the file's own URL. lies_inside tests containment on canonical
 * paths.
 */
#include "platform/file_launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

namespace platform {

namespace {

class DesktopLauncher final : public FileLauncher {
public:
    // The desktop services hand a non-file address to the shell in its encoded form and
    // report whether the shell accepted it.
    bool open_address(const QUrl &address) override { return QDesktopServices::openUrl(address); }
    bool open_file_url(const QUrl &file_url) override { return QDesktopServices::openUrl(file_url); }
};

// A reference to the one static pointer, so set_file_launcher writes the same slot that
// file_launcher reads.
FileLauncher *&installed_launcher() {
    static FileLauncher *launcher = nullptr;
    return launcher;
}

} // namespace

FileLauncher &file_launcher() {
    if (FileLauncher *launcher = installed_launcher())
        return *launcher;
    static DesktopLauncher desktop;
    return desktop;
}

void set_file_launcher(FileLauncher *launcher) {
    installed_launcher() = launcher;
}

bool is_viewer_image(const QString &path) {
    static const QStringList suffixes = {QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("png"),
                                         QStringLiteral("webp"), QStringLiteral("bmp")};
    // Only the last suffix counts: "scan.tar.PNG" folds to "png" and matches, "photo.png.txt" does
    // not.
    return suffixes.contains(QFileInfo(path).suffix().toCaseFolded());
}

QUrl photo_viewer_address(const QString &absolute_path) {
    QUrl address(QStringLiteral("ms-photos:viewer"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fileName"), QDir::toNativeSeparators(absolute_path));
    address.setQuery(query);
    return address;
}

bool open_file(const QString &absolute_path, Desktop desktop) {
    FileLauncher &launcher = file_launcher();
    if (desktop == Desktop::windows && is_viewer_image(absolute_path)) {
        if (launcher.open_address(photo_viewer_address(absolute_path)))
            return true;
        // canonicalFilePath is empty for a path that does not exist; the path as given is opened
        // then.
        const QString resolved = QFileInfo(absolute_path).canonicalFilePath();
        return launcher.open_file_url(QUrl::fromLocalFile(resolved.isEmpty() ? absolute_path : resolved));
    }
    return launcher.open_file_url(QUrl::fromLocalFile(absolute_path));
}

bool lies_inside(const QString &path, const QString &folder, Desktop desktop) {
    const QString canonical_path = QFileInfo(path).canonicalFilePath();
    QString canonical_folder = QFileInfo(folder).canonicalFilePath();
    // Empty canonical paths mean a missing path or folder, which lies nowhere.
    if (canonical_path.isEmpty() || canonical_folder.isEmpty())
        return false;
    // A root folder already ends in its separator ("/" or "C:/").
    if (!canonical_folder.endsWith(QLatin1Char('/')))
        canonical_folder += QLatin1Char('/');
    const auto sensitivity = desktop == Desktop::windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The added separator keeps "/data/ab/x" from matching folder "/data/a", as only "/data/a/" is
    // compared as the prefix.
    return canonical_path.startsWith(canonical_folder, sensitivity);
}

} // namespace platform
