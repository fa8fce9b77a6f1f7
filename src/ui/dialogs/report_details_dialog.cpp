/*
 * Builds a read-only window for one report. It has a heading with the report's ID, then a
 * scrollable body, then a Close button. The body holds a form of one-line fields and three
 * captioned multi-line boxes. Every field gets its own object name. Nothing here writes to the
 * record or the store, and the dialog keeps no state of its own after construction.
 */
#include "ui/dialogs/report_details_dialog.h"

#include "ui/support/dialog_support.h"
#include "ui/support/scrolled_page.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

using dialog_support::make_bold_caption;
using dialog_support::make_id_heading;
using dialog_support::read_only_line;
using dialog_support::read_only_text;

namespace {

// The date and time joined by one blank, an empty part left out with its blank.
QString created_text(const QString &date, const QString &time) {
    // With both parts set the result is date, one blank, time. With only a time it is the time
    // alone, with no leading blank. With neither part it is empty.
    QStringList parts;
    if (!date.isEmpty())
        parts << date;
    if (!time.isEmpty())
        parts << time;
    return parts.join(QLatin1Char(' '));
}

} // namespace

ReportDetailsDialog::ReportDetailsDialog(const BugReport &report, QWidget *parent) : QDialog(parent) {
    // The em dash separates the fixed title from the report's ID.
    setWindowTitle(QStringLiteral("Bug Report \u2014 ") + report.id);
    setMinimumSize(620, 520);
    resize(760, 680);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(make_id_heading(QStringLiteral("BUG REPORT  "), report.id, this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("details_scroll"));
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *body_layout = new QVBoxLayout(body);

    auto *form = new QFormLayout;
    // Captures form and body by reference, so each call adds one labelled row to the same form, in
    // call order.
    const auto add_line = [&](const QString &label, const QString &name, const QString &value) {
        QLineEdit *field = read_only_line(value, body);
        field->setObjectName(name);
        form->addRow(label, field);
    };
    add_line(QStringLiteral("ID:"), QStringLiteral("id_field"), report.id);
    add_line(QStringLiteral("Ticket ID:"), QStringLiteral("ticket_id_field"), report.ticket_id);
    add_line(QStringLiteral("Created:"), QStringLiteral("created_field"),
             created_text(report.date, report.time));
    add_line(QStringLiteral("Type:"), QStringLiteral("type_field"), report.type);
    add_line(QStringLiteral("Operating system:"), QStringLiteral("system_field"), report.system);
    add_line(QStringLiteral("Priority:"), QStringLiteral("priority_field"), report.priority);
    add_line(QStringLiteral("Status:"), QStringLiteral("status_field"), report.status);
    add_line(QStringLiteral("Program and version:"), QStringLiteral("version_field"), report.version);
    body_layout->addLayout(form);

    // Unlike add_line, this puts each caption and box straight into body_layout, below the form.
    // The order of calls is the order on screen.
    const auto add_text = [&](const QString &caption, const QString &name, const QString &value, int height) {
        body_layout->addWidget(make_bold_caption(caption, body));
        QTextEdit *field = read_only_text(value, height, body);
        field->setObjectName(name);
        body_layout->addWidget(field);
    };
    add_text(QStringLiteral("Where"), QStringLiteral("location_field"), report.location, 80);
    add_text(QStringLiteral("Description"), QStringLiteral("description_field"), report.description, 150);
    add_text(QStringLiteral("Solution"), QStringLiteral("solution_field"), report.solution, 120);

    // The body is handed to the scroll area only after all its rows exist.
    scroll->setWidget(body);
    scrolled_page::settle(*scroll);
    // Stretch factor 1 gives the scroll area all extra height, so the button box keeps its natural
    // size at the bottom.
    layout->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // Close emits rejected, so this dialog always finishes rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
