/*
 * Shows one report's history entries as a list that can be neither selected nor focused. Each run
 * of consecutive entries sharing the date part of their timestamp gets one bold heading item. Each
 * entry then gets a multi-line item: time, action and field, then the previous and new values when
 * present. Action and field names are shown with underscores as blanks and in the casing made by
 * the static title_case. The list is filled once, from the constructor.
 */
#include "ui/dialogs/report_history_dialog.h"

#include "ui/support/dialog_support.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <optional>

namespace {

// "_" read as a blank, then title-cased.
QString titled(const QString &text) {
    // For example "created_with_new_id" becomes "created with new id", then "Created With New Id".
    QString spaced = text;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    return ReportHistoryDialog::title_case(spaced);
}

// The entry's lines: time, action and field, then the previous and the new value.
QString entry_text(const HistoryEntry &entry, const QString &time) {
    // An empty action reads as "Change". The trim drops the two leading blanks when there is no
    // time, so such an entry starts with its action.
    QString first = (time + QStringLiteral("  ") +
                     titled(entry.action.isEmpty() ? QStringLiteral("Change") : entry.action))
                        .trimmed();
    const QString field = titled(entry.field);
    if (!field.isEmpty())
        first += QStringLiteral(" \u2014 ") + field;
    QStringList lines{first};
    // Values that are blank or only whitespace are left out. An entry with neither value is a
    // single line.
    const QString old_value = entry.old_value.trimmed();
    const QString new_value = entry.new_value.trimmed();
    if (!old_value.isEmpty())
        lines << QStringLiteral("Previous: ") + old_value;
    if (!new_value.isEmpty())
        lines << QStringLiteral("New: ") + new_value;
    return lines.join(QLatin1Char('\n'));
}

// Tooltips render text that looks like markup as rich text; such text is converted so
// that stored values (IDs, file names) show exactly as they are.
QString plain_tooltip(const QString &text) {
    // For text that passes the markup test, the conversion escapes it, and Qt::WhiteSpacePre keeps
    // its line breaks and runs of blanks.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace

ReportHistoryDialog::ReportHistoryDialog(const QString &report_id, const QList<HistoryEntry> &entries,
                                         QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Report History \u2014 ") + report_id);
    setMinimumSize(520, 400);
    resize(620, 520);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dialog_support::make_id_heading(QStringLiteral("REPORT HISTORY  "), report_id, this));
    auto *explanation = new QLabel(
        QStringLiteral(
            "This audit trail shows what changed and when, which helps trace accidental edits or imports."),
        this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    history_view = new QListWidget(this);
    history_view->setObjectName(QStringLiteral("history_view"));
    history_view->setWordWrap(true);
    history_view->setTextElideMode(Qt::ElideNone);
    history_view->setAlternatingRowColors(false);
    // NoSelection together with NoFocus makes the list display-only; its items react to nothing
    // but hovering for tooltips.
    history_view->setSelectionMode(QAbstractItemView::NoSelection);
    history_view->setFocusPolicy(Qt::NoFocus);
    history_view->setSpacing(4);
    // Wrapped items of different heights are measured one by one; laying a long trail out
    // in batches after the first screenful lets the dialog open at once.
    history_view->setLayoutMode(QListView::Batched);
    layout->addWidget(history_view, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    _populate(entries);
}

void ReportHistoryDialog::_populate(const QList<HistoryEntry> &entries) {
    // Starts with no value, so the first entry always gets a heading.
    std::optional<QString> last_date;
    for (const HistoryEntry &entry : entries) {
        const QString &stamp = entry.changed_at;
        // The date is the stamp's first 10 characters and the time is the 5 after position 11. A
        // stamp laid out as "YYYY-MM-DD HH:MM:SS" gives "HH:MM". A stamp shorter than 16
        // characters shows no time.
        const QString date = stamp.isEmpty() ? QStringLiteral("Unknown date") : stamp.left(10);
        const QString time = stamp.size() >= 16 ? stamp.mid(11, 5) : QString();
        // A date that returns after a different date gets a second heading; entries are never
        // regrouped.
        if (date != last_date) {
            auto *heading = new QListWidgetItem(date, history_view);
            // Only ItemIsEnabled is set, so headings look active but carry no other flags.
            heading->setFlags(Qt::ItemIsEnabled);
            QFont font = heading->font();
            font.setBold(true);
            heading->setFont(font);
            last_date = date;
        }
        const QString text = entry_text(entry, time);
        auto *item = new QListWidgetItem(text, history_view);
        item->setToolTip(plain_tooltip(text));
    }
}

QString ReportHistoryDialog::title_case(const QString &text) {
    // Works on whole code points, so a letter outside the basic plane counts as one letter. Any
    // non-letter, such as a digit or apostrophe, resets the rule: "x2y" gives "X2Y" and "it's"
    // gives "It'S".
    const QList<uint> points = text.toUcs4();
    QString result;
    result.reserve(text.size());
    bool after_letter = false;
    for (const uint point : points) {
        const bool letter = QChar::isLetter(point);
        const uint shown = letter ? (after_letter ? QChar::toLower(point) : QChar::toUpper(point)) : point;
        const char32_t as_char32 = shown;
        // Each code point is appended as one or two UTF-16 units. The reserve above is in those
        // same units, so it matches the input length.
        result += QString::fromUcs4(&as_char32, 1);
        after_letter = letter;
    }
    return result;
}
