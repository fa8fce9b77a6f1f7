#pragma once

#include "core/records.h"

#include <QDialog>
#include <QList>

class QListWidget;

// The audit trail of one report: its history entries in the order given (newest first),
// under a date heading for each run of entries of the same day. It neither reads nor
// writes the store; it shows what it is given.
class ReportHistoryDialog : public QDialog {
    Q_OBJECT

public:
    ReportHistoryDialog(const QString &report_id, const QList<HistoryEntry> &entries,
                        QWidget *parent = nullptr);

    // "created with new ID" -> "Created With New Id": a letter right after another letter
    // becomes lower case, every other letter upper case.
    static QString title_case(const QString &text);

private:
    // Appends the items for entries to the list; does not clear it first.
    void _populate(const QList<HistoryEntry> &entries);

    QListWidget *history_view = nullptr;
};
