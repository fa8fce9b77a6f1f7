#pragma once

#include <QString>

// Rules about reports that the store enforces and the window asks before it offers an
// action, so both follow one text. Called by DataManager::bulk_delete_items and
// MainWindow::bulk_delete_selected_reports.
namespace report_rules {

// Whether a report with this status may be deleted in bulk: Resolved or Closed,
// trimmed and case-folded as the store compares text.
bool bulk_deletable_status(const QString &status);

} // namespace report_rules
