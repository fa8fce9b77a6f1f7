/*
 * Shows the user guide: a heading, a read-only text browser filled with fixed HTML, and a single
 * Close button. guide_html assembles the page from a style block and a run of headed sections. The
 * only part worked out at run time is the install folder, built from APP_NAME and spliced into the
 * last section.
 */
#include "ui/dialogs/help_dialog.h"

#include "core/app_info.h"
#include "ui/support/dialog_support.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Returns one HTML string: a style block, then one h2 heading with its paragraphs per topic.
QString guide_html() {
    // %LOCALAPPDATA% stays literal in the text, as the Windows environment variable the reader
    // expands. toHtmlEscaped keeps an &, < or > in APP_NAME from being read as markup.
    const QString installed_folder = (QStringLiteral("%LOCALAPPDATA%\\") + APP_NAME).toHtmlEscaped();
    return QStringLiteral(
               "<style>"
               "body { font-size: 14px; line-height: 1.5; }"
               "h2 { margin-top: 18px; }"
               "code { padding: 2px 4px; }"
               "</style>"

               "<h2>Before importing</h2>"
               "<p>Open <b>Settings \u2192 Manage Versions\u2026</b> and add every program and version "
               "combination you need. The importer asks you to choose one of them for each CSV file.</p>"

               "<h2>Required CSV format</h2>"
               "<p>The file is a semicolon-separated CSV file with these columns:</p>"
               "<p><code>ID;Date;Time;Type;Priority;Where;Description;Status;Solution;Version</code></p>"
               "<p>ID, Date, Time, Type, Priority, Where and Description are required. Where names the "
               "screen, tab, level, feature or other place where the problem occurs. Status, Solution and "
               "Version may be empty, because the program and version are chosen during the import.</p>"

               "<h2>Importing</h2>"
               "<p>Drag the CSV file anywhere onto the dashboard, select the program and version, choose how "
               "existing IDs are handled, then select <b>Import CSV</b>. An exact duplicate is skipped. When "
               "an ID already exists with different information, the recommended option gives the report the "
               "first free number of that ID series, such as <i>BUG-0002</i>, filling gaps in the numbering "
               "first. A report whose content matches an existing report under another ID is recognised and "
               "not added twice.</p>"

               "<h2>Creating a report manually</h2>"
               "<p>Select <b>New Bug</b> or press <b>Ctrl+N</b>. The form needs a description, and the "
               "report ID is generated for you. The application refuses duplicate IDs and reports that match "
               "an existing one.</p>"

               "<h2>Editing records</h2>"
               "<p>Select a table row, change its <b>Status</b>, enter a <b>Solution</b>, select a "
               "<b>Program and Version</b>, then choose <b>Save Changes</b>. Right-click a row to copy its "
               "ID "
               "or description or to delete it. <b>Resolved</b> or <b>Closed</b> above the table selects all "
               "visible reports with that status, after which <b>Delete Selected</b> removes them; bulk "
               "deletion requires every selected report to be Resolved or Closed. Right-clicking empty space "
               "in the table offers the same selection commands. The trash button beside <b>Edit Report</b> "
               "deletes the one selected report. Every saved field change is recorded in the report's "
               "history, which the <b>History</b> button and <b>View \u2192 Selected Report "
               "History\u2026</b> "
               "show.</p>"

               "<h2>Files</h2>"
               "<p>The <b>Files</b> tab of a selected report attaches screenshots, logs or other files. "
               "Double-click an attached file to open it. Images open in the Windows Photos app, with the "
               "default web browser as fallback; other files open in their usual application.</p>"

               "<h2>Dashboard statistics</h2>"
               "<p>The counters above the table show the total, open, in-progress, resolved, closed and "
               "high-priority reports. They are updated at once after every change.</p>"

               "<h2>Searching and exporting</h2>"
               "<p>The search field filters all columns. <b>Export to CSV</b> writes a portable "
               "semicolon-separated copy of the whole database.</p>"

               "<h2>Readability and colors</h2>"
               "<p><b>Settings \u2192 Appearance &amp; Readability\u2026</b> changes the font, text size, "
               "header size, row height and table behaviour. <b>Settings \u2192 Color Themes\u2026</b> edits "
               "the complete interface palette. Colour combinations that would make text hard to read are "
               "refused.</p>"

               "<h2>Full-screen mode</h2>"
               "<p><b>View \u2192 Full Screen</b> or <b>F11</b> uses the entire display; press <b>F11</b> "
               "again to return to the window. Panel and column widths stay as they were.</p>"

               "<h2>Automatic backups</h2>"
               "<p>One database backup is made per day by default. <b>Settings \u2192 Automatic "
               "Backups\u2026</b> switches this on or off and sets how many copies to retain. <b>File \u2192 "
               "Create Backup Now</b> makes an extra copy at any time.</p>"

               "<h2>Where data is stored</h2>"
               "<p><code>tracker_data.db</code> is created at the first start. Portable builds store it "
               "beside the EXE; installed builds store it in <code>") +
           installed_folder +
           QStringLiteral("</code>. No database installation or set-up is needed. Back up this file or "
                          "export your reports regularly.</p>");
}

} // namespace

// Takes no data; everything shown comes from APP_NAME and guide_html.
HelpDialog::HelpDialog(QWidget *parent) : QDialog(parent) {
    // The title and the heading both derive from APP_NAME, so renaming the application changes
    // them with no edit here.
    setWindowTitle(APP_NAME + QStringLiteral(" Help"));
    setMinimumSize(680, 520);
    resize(760, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);

    // The heading text is APP_NAME upper-cased followed by " USER GUIDE".
    QLabel *heading =
        dialog_support::make_fixed_heading(APP_NAME.toUpper() + QStringLiteral(" USER GUIDE"), 20, 750, this);
    heading->setObjectName(QStringLiteral("heading"));
    layout->addWidget(heading);

    // A QTextBrowser is read-only by default, so the guide cannot be edited, only scrolled and
    // selected.
    auto *guide = new QTextBrowser(this);
    guide->setObjectName(QStringLiteral("guide_browser"));
    // setHtml parses the style block too, so the font size, line height and margins there apply
    // only inside this browser.
    guide->setHtml(guide_html());
    // Stretch 1 gives the guide all extra height when the dialog grows.
    layout->addWidget(guide, 1);

    // The Close button has the reject role, so the box emits rejected when it is pressed.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // The dialog has no accept path; closing always ends it with the Rejected result.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
