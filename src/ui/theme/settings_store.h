#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The settings file: every key the program reads or writes, with its default and
// range, and one reader per kind of value. Readers keep nothing between calls and
// never change the file; writers store a batch of keys and write the file at once.

namespace settings_store {

struct TextSetting {
    QString key;
    QString default_value;
};

struct FlagSetting {
    QString key;
    bool default_value;
};

// An integer key; a missing bound means no limit on that side.
struct IntSetting {
    QString key;
    int default_value;
    std::optional<int> minimum = std::nullopt;
    std::optional<int> maximum = std::nullopt;
};

// --- appearance ------------------------------------------------------------------------

inline const TextSetting FONT_FAMILY{QStringLiteral("appearance/font_family"), QStringLiteral("Segoe UI")};
inline const IntSetting FONT_SIZE{QStringLiteral("appearance/font_size"), 10, 9, 18};
inline const IntSetting HEADER_SIZE{QStringLiteral("appearance/header_size"), 10, 9, 18};
// Exactly "Dark" selects dark mode; any other text is light mode.
inline const TextSetting THEME{QStringLiteral("appearance/theme"), QStringLiteral("Light")};
inline const IntSetting ROW_HEIGHT{QStringLiteral("appearance/row_height"), 30, 24, 52};
inline const IntSetting CELL_PADDING{QStringLiteral("appearance/cell_padding"), 3, 0, 12};
inline const IntSetting LONG_TEXT_WIDTH{QStringLiteral("appearance/long_text_width"), 280, 160, 600};
inline const FlagSetting WORD_WRAP{QStringLiteral("appearance/word_wrap"), false};
inline const FlagSetting ALTERNATING_ROWS{QStringLiteral("appearance/alternating_rows"), true};
inline const FlagSetting SHOW_GRID{QStringLiteral("appearance/show_grid"), true};
inline const FlagSetting REMEMBER_COLUMNS{QStringLiteral("appearance/remember_columns"), true};
// 2 once the dark palettes have been repaired by the colour migration.
inline const IntSetting THEME_PALETTE_VERSION{QStringLiteral("appearance/theme_palette_version"), 0};
inline constexpr int CURRENT_THEME_PALETTE_VERSION = 2;

// --- colours ---------------------------------------------------------------------------
// Themed overrides are group + "/" + case-folded theme + "/" + key (themed_color_key);
// the older, unthemed form group + "/" + key is only read by the colour migration.

inline const QString COLORS_GROUP = QStringLiteral("colors");
inline const QString PRIORITY_COLORS_GROUP = QStringLiteral("priority_colors");

// --- backups and start-up --------------------------------------------------------------

inline const FlagSetting BACKUPS_ENABLED{QStringLiteral("backups/enabled"), true};
// At start-up the count is at least 2 with no upper bound; the backup dialog offers
// BACKUP_RETENTION.minimum .. BACKUP_RETENTION_DIALOG_MAXIMUM.
inline const IntSetting BACKUP_RETENTION{QStringLiteral("backups/retention"), 20, 2, std::nullopt};
inline constexpr int BACKUP_RETENTION_DIALOG_MAXIMUM = 100;
inline const FlagSetting WELCOME_SEEN{QStringLiteral("startup/welcome_seen"), false};

// --- window ----------------------------------------------------------------------------

// Byte array as saveGeometry gives it.
inline const QString WINDOW_GEOMETRY = QStringLiteral("window/geometry");
// Default and lower bound are the detail panel's minimum width, which the window knows.
inline const QString DETAIL_WIDTH = QStringLiteral("window/detail_width");
// The detail width is honoured only when this is at least CURRENT_SPLITTER_LAYOUT_VERSION.
inline const IntSetting SPLITTER_LAYOUT_VERSION{QStringLiteral("window/splitter_layout_version"), 0};
inline constexpr int CURRENT_SPLITTER_LAYOUT_VERSION = 3;
// Upper bound is the tab count minus 1, which the window knows.
inline const QString DETAIL_TAB = QStringLiteral("window/detail_tab");

// --- report table ----------------------------------------------------------------------

// Byte array as the header's saveState gives it.
inline const QString HEADER_STATE = QStringLiteral("table/header_state");
// 5 or more: the explicit layout keys hold; 4 or more: the header state may be used.
inline const IntSetting TABLE_LAYOUT_VERSION{QStringLiteral("table/layout_version"), 0};
inline constexpr int CURRENT_TABLE_LAYOUT_VERSION = 5;
inline constexpr int HEADER_STATE_LAYOUT_VERSION = 4;
// Logical column indexes in visual order, joined by ",".
inline const TextSetting VISUAL_ORDER{QStringLiteral("table/visual_order"), QString()};
// Used only when 0 or more and below the column count, which the table knows.
inline const IntSetting SORT_COLUMN{QStringLiteral("table/sort_column"), 0};
// 0 ascending, 1 descending; see read_sort_order.
inline const QString SORT_ORDER = QStringLiteral("table/sort_order");
// The long-text columns (Where, Description, Solution, Program and Version) each keep
// a width under column_width_setting(column).
inline constexpr int LONG_TEXT_COLUMNS[] = {5, 6, 8, 9};
IntSetting column_width_setting(int column);

// --- keys ------------------------------------------------------------------------------

// group + "/" + the theme name case-folded + "/" + key, e.g. "colors/dark/accent".
QString themed_color_key(const QString &group, const QString &theme, const QString &key);
// group + "/" + key: the colour key of older settings files.
QString legacy_color_key(const QString &group, const QString &key);

// --- readers ---------------------------------------------------------------------------

// The stored value as text, or the default when absent; a list (an unquoted value
// with commas in a hand-edited file) is joined again with ",".
QString read_text(const QSettings &settings, const QString &key, const QString &default_value);
QString read_text(const QSettings &settings, const TextSetting &setting);

// The stored flag: true, 1, yes or on; false, 0, no or off (in any case). The default
// when it is absent or holds anything else (a list, as "true, keep 25" reads).
bool read_flag(const QSettings &settings, const QString &key, bool default_value);
bool read_flag(const QSettings &settings, const FlagSetting &setting);

// The stored integer (also one written with a zero fraction, "50.0"), or the default
// when it is absent or holds anything else; then max(minimum, min(maximum, value)) with
// the bounds that are given.
// The stored value is never changed.
int read_int(const QSettings &settings, const QString &key, int default_value,
             std::optional<int> minimum = std::nullopt, std::optional<int> maximum = std::nullopt);
int read_int(const QSettings &settings, const IntSetting &setting);

// The stored value when it is a non-empty byte array, else an empty one.
QByteArray read_bytes(const QSettings &settings, const QString &key);

// table/sort_order: 1 is descending, 0 ascending; anything else (or nothing) gives no
// value and leaves the sort as it is.
std::optional<Qt::SortOrder> read_sort_order(const QSettings &settings);

// --- the file --------------------------------------------------------------------------

// Opens the settings file at path for the run; it is not written here. Every settings
// file is read and written by the program's own reader and writer (settings_ini), in
// memory. A file Qt would misread is read from its text and written as UTF-8 once a key
// is stored: one with a byte-order mark (UTF-8, UTF-16 or UTF-32), UTF-16 without one,
// 8-bit text with bytes that are part of no UTF-8 character (each read as Latin-1, the
// rest as UTF-8), and a file with NULs at its end (as a crash leaves them), which are
// ignored together with the line they cut into. A file that is not read as it stands
// (settings_ini::read: a line that is not blank, a comment, a lone section header or a
// key and value as Qt writes them; a NUL anywhere; one key on two lines with different
// values), or that is not all UTF-8, is kept beside it, "<name>.unreadable.ini"
// (numbered when that is taken), by the write that replaces it whole with only the keys
// that could be read; that write judges the file as it is on disk then, whoever asks for
// it, and where no copy can be kept it writes nothing and the file stays as it is
// (write_refusal says why). Anything but a regular file at path (a folder, a named pipe)
// is never read nor written: the settings then hold no key and every write fails.
std::unique_ptr<QSettings> open(const QString &path);

// The path of the settings file as the user knows it: the one open() was given.
QString file_path(const QSettings &settings);

// Why the last write of the settings file was refused, in a sentence for the user: it
// could not be read, or it is not read as it stands and no copy of it could be kept.
// Empty when the last write went through, or none was refused.
QString write_refusal(const QSettings &settings);

// read_int's value as the settings file on disk holds it now, or nothing when it would
// not come from the file as written: the file cannot be read or decoded, the key is
// present but holds no whole number ("50.5", "50,"), a line naming the key was not taken
// as it stands (see open: such a line gives no key, and two lines giving it different
// values give none that counts), or the key is absent from a file not read whole (where
// its line may have been lost). A whole number read from the key's own line counts however
// malformed the rest of the file is. Nothing either while the file holds the key's
// unconfirmed mark, or while the switch of automatic backups (backups/enabled) is named by
// a line not taken as it stands or holds no flag word. For a value the program must not
// guess, as acting on a wrong one loses data.
std::optional<int> read_int_as_written(const QSettings &settings, const IntSetting &setting);

// The key that marks a value the program wrote in place of one it could not trust (see
// write_file): "backups/retention_unconfirmed" for the kept count.
QString unconfirmed_key(const IntSetting &setting);

// --- writers ---------------------------------------------------------------------------

using Batch = QList<QPair<QString, QVariant>>;

// Writes the file now, with every key stored in settings and not yet written; true
// when it was written (or nothing needed writing). Where the kept count cannot be
// trusted in the file as it is at this write (read_int_as_written), the file written
// says so in its unconfirmed mark, so that no later start takes what it holds, or its
// default, for the user's count; where it can (another running copy may have set it
// since this one read the file), the mark goes; a batch that stores the count clears
// it. Each call is judged by its own write: an earlier failed write, or a file that was
// read as malformed (which this write replaces whole), does not make it fail. It never
// reports an unwritten file as written.
bool write_file(QSettings &settings);

// Stores every key of the batch in order, then writes the file at once; true when
// the file was written.
bool write_batch(QSettings &settings, const Batch &batch);

} // namespace settings_store
