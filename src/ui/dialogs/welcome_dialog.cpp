/*
 * Builds the getting-started dialog: a heading, a wrapped introduction, a scrolling HTML page of
 * five numbered steps and a row of two buttons. The text is fixed apart from the program name, and
 * the dialog sets no state beyond its widgets. It ends through done() with one of two results:
 * Accepted from the start button, or MANAGE_VERSIONS from the version-manager button. Closing the
 * window any other way gives QDialog's Rejected.
 */
#include "ui/dialogs/welcome_dialog.h"

#include "core/app_info.h"
#include "ui/support/dialog_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The steps are one constant HTML string with its own style block for font size, line height and
// the spacing between steps; nothing is inserted into it.
QString steps_html() {
    return QStringLiteral(
        "<style>"
        "body { font-size: 14px; line-height: 1.45; }"
        ".step { margin: 10px 0; padding: 10px; }"
        "</style>"
        "<div class=\"step\"><b>1. Your database is ready automatically</b><br>"
        "The program creates <i>tracker_data.db</i> by itself the first time it starts. Portable releases "
        "place it beside the EXE; installed releases keep it in your local application-data folder.</div>"
        "<div class=\"step\"><b>2. Add your programs and versions</b><br>"
        "Open <i>Settings \u2192 Manage Versions</i> and add the programs you test. A CSV import needs at "
        "least one program and version combination.</div>"
        "<div class=\"step\"><b>3. Add your bug reports</b><br>"
        "Drag a semicolon-separated CSV file onto the dashboard to import it, or select <i>New Bug</i> to "
        "create a single report by hand.</div>"
        "<div class=\"step\"><b>4. Assign the correct version</b><br>"
        "The import window asks for the program and version before the reports are stored, so every "
        "imported report belongs to the right release.</div>"
        "<div class=\"step\"><b>5. Review and resolve</b><br>"
        "Select a row, update its status and solution, add screenshots or logs, then export all reports "
        "with <i>Export to CSV</i>. A database backup is made automatically every day.</div>");
}

} // namespace

WelcomeDialog::WelcomeDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Welcome to ") + APP_NAME);
    // The minimum size keeps the heading, the introduction and the buttons readable, while the
    // step list scrolls within whatever height is left.
    setMinimumSize(620, 430);
    resize(700, 480);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(12);

    QLabel *heading =
        dialog_support::make_fixed_heading(QStringLiteral("WELCOME TO ") + APP_NAME.toUpper(), 24, 750, this);
    // Each widget gets a fixed object name so it can be found by name, for example through
    // findChild or a style sheet.
    heading->setObjectName(QStringLiteral("heading"));
    layout->addWidget(heading);

    QLabel *intro = dialog_support::make_plain_label(
        QStringLiteral("Organize bug reports, assign each report to the correct program and version, record "
                       "solutions, and export your data whenever needed. ") +
            APP_NAME +
            QStringLiteral(" works with any program, game, or project. When the application starts, it "
                           "automatically creates a local database file named tracker_data.db. Portable "
                           "releases store data beside the EXE; installed releases use your local Windows "
                           "application-data folder."),
        this);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *steps = new QTextBrowser(this);
    steps->setObjectName(QStringLiteral("steps_browser"));
    // With this off, a clicked link is not passed on to the system's browser.
    steps->setOpenExternalLinks(false);
    steps->setHtml(steps_html());
    // Stretch factor 1 gives all extra height to the step list when the dialog grows, so the
    // heading, introduction and buttons keep their size.
    layout->addWidget(steps, 1);

    auto *row = new QHBoxLayout;
    auto *manage_button = new QPushButton(QStringLiteral("Manage Versions Now\u2026"), this);
    manage_button->setObjectName(QStringLiteral("manage_versions_button"));
    auto *start_button = new QPushButton(QStringLiteral("Start Using ") + APP_NAME, this);
    start_button->setObjectName(QStringLiteral("start_button"));
    start_button->setDefault(true);
    row->addWidget(manage_button);
    // The stretch pushes the start button to the right edge and keeps the manage button on the
    // left.
    row->addStretch();
    row->addWidget(start_button);
    layout->addLayout(row);

    // done() makes exec() return MANAGE_VERSIONS (2), which differs from Accepted (1) and Rejected
    // (0), so the caller can tell the two buttons apart.
    connect(manage_button, &QPushButton::clicked, this, [this] { done(MANAGE_VERSIONS); });
    connect(start_button, &QPushButton::clicked, this, &QDialog::accept);
}
