#pragma once

#include <QString>
#include <QUrl>

// Opening attached files with other programs. Every launch goes through the one
// installed FileLauncher: the program uses the desktop's, and tests install a
// recording fake so that no test ever starts a real program.
namespace platform {

class FileLauncher {
public:
    virtual ~FileLauncher() = default;
    // Opens an address with the program registered for its scheme, as the shell's
    // default action would. False when the system refuses it.
    virtual bool open_address(const QUrl &address) = 0;
    // Opens a local file's URL with the desktop's default program for that file.
    virtual bool open_file_url(const QUrl &file_url) = 0;
};

// The launcher in use: the desktop's, unless another was installed.
FileLauncher &file_launcher();
// Installs launcher for the whole program; nullptr restores the desktop's. The caller
// keeps ownership and must uninstall it before destroying it.
void set_file_launcher(FileLauncher *launcher);

enum class Desktop { windows, other };

#ifdef Q_OS_WIN
inline constexpr Desktop this_desktop = Desktop::windows;
#else
inline constexpr Desktop this_desktop = Desktop::other;
#endif

// True for the image types that open in the Windows photo viewer, by the file's last
// suffix, compared case-insensitively.
bool is_viewer_image(const QString &path);

// The photo viewer's address for a file: "ms-photos:viewer" with the native path as
// its "fileName" query item.
QUrl photo_viewer_address(const QString &absolute_path);

// Opens the file at absolute_path. On Windows an image goes to the photo viewer; when
// the system refuses that address the file's own URL is opened instead. Every other
// file, and every file elsewhere, opens with the desktop's default program. False when
// the system opened it with nothing (no program for its kind, say), so the user can be
// told.
bool open_file(const QString &absolute_path, Desktop desktop = this_desktop);

// Whether path lies below folder, both compared as canonical paths (links resolved) by
// whole path components, ignoring letter case on Windows. A path or folder that does not
// exist lies nowhere.
bool lies_inside(const QString &path, const QString &folder, Desktop desktop = this_desktop);

} // namespace platform
