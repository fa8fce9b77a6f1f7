#pragma once

#include "core/records.h"

#include <QDialog>

// The read-only, complete view of one report. It neither reads nor writes the store;
// it shows the record it is given, every text as plain text.
class ReportDetailsDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReportDetailsDialog(const BugReport &report, QWidget *parent = nullptr);
};
