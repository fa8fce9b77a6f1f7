/*
 * Lays out the report table's columns from the settings and stores the layout back.
 * apply_column_settings tries three sources in turn: the explicit layout that save_explicit_layout
 * writes (an order string, the long-text widths and the sort), then a saved header state, then a
 * fresh layout. The last two are written in the explicit form at once, so the next start takes the
 * first path. configure_column_sizing is applied after each path, so the resize modes by column
 * kind hold whatever was restored.
 */
#include "ui/table/table_layout.h"

#include "ui/theme/settings_store.h"

#include <QHeaderView>
#include <QSet>
#include <QSettings>
#include <QTableView>

#include <algorithm>
#include <iterator>

namespace table_layout {

namespace {

// The stored visual order as logical indexes, or nothing when any part is not a
// number. Empty parts (a trailing comma) are left out.
QList<int> stored_visual_order(const QSettings &settings) {
    // Example: "2,0,1," splits into "2", "0" and "1", giving [2,0,1]; "2,x,1" gives an empty list,
    // which is_permutation then rejects for any header with columns.
    const QString raw = settings_store::read_text(settings, settings_store::VISUAL_ORDER);
    QList<int> order;
    for (const QString &part : raw.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int logical = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        order.append(logical);
    }
    return order;
}

template <size_t N> bool is_one_of(int column, const int (&columns)[N]) {
    return std::find(std::begin(columns), std::end(columns), column) != std::end(columns);
}

// Checking the size first makes the rest enough: count values, each in range and none repeated,
// must be every index from 0 to count-1 once.
bool is_permutation(const QList<int> &order, int count) {
    if (order.size() != count)
        return false;
    QSet<int> seen;
    for (int logical : order) {
        if (logical < 0 || logical >= count || seen.contains(logical))
            return false;
        seen.insert(logical);
    }
    return true;
}

} // namespace

int fitted_width(const QTableView *table, int column, int contents_width) {
    if (table->horizontalHeader()->sectionResizeMode(column) != QHeaderView::ResizeToContents)
        return contents_width;
    // Example: with a viewport 900 wide, contents needing 1000 get min(1000, 600) = 600, and
    // contents needing 400 keep 400.
    return std::min(contents_width, table->viewport()->width() * 2 / 3);
}

void configure_column_sizing(QTableView *table) {
    QHeaderView *header = table->horizontalHeader();
    const int count = header->count();
    // Columns at or beyond count are skipped, so a model with fewer columns gets no mode for a
    // section it lacks.
    for (int column : CONCISE_COLUMNS) {
        if (column < count)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    for (int column : settings_store::LONG_TEXT_COLUMNS) {
        if (column < count)
            header->setSectionResizeMode(column, QHeaderView::Interactive);
    }
    table->setTextElideMode(Qt::ElideRight);
}

bool restore_explicit_layout(QTableView *table, const QSettings &settings) {
    QHeaderView *header = table->horizontalHeader();
    const int count = header->count();
    const QList<int> order = stored_visual_order(settings);
    if (!is_permutation(order, count))
        return false;

    // Placing each position in turn, first to last, yields exactly the stored order.
    for (int target_visual = 0; target_visual < count; ++target_visual) {
        const int current_visual = header->visualIndex(order.at(target_visual));
        if (current_visual != target_visual)
            header->moveSection(current_visual, target_visual);
    }

    for (int column : settings_store::LONG_TEXT_COLUMNS) {
        if (column < count)
            table->setColumnWidth(
                column, settings_store::read_int(settings, settings_store::column_width_setting(column)));
    }

    const int sort_column = settings_store::read_int(settings, settings_store::SORT_COLUMN);
    // An absent order reads as ascending; a stored one other than 0 or 1 leaves the sort.
    const std::optional<Qt::SortOrder> sort_order = settings_store::read_sort_order(settings);
    // A stored column outside 0..count-1, such as a negative one, leaves the current sort as it
    // is.
    if (sort_column >= 0 && sort_column < count && sort_order)
        table->sortByColumn(sort_column, *sort_order);
    return true;
}

void save_explicit_layout(const QTableView *table, QSettings &settings) {
    const QHeaderView *header = table->horizontalHeader();
    const int count = header->count();
    QStringList order;
    // Each position gets the logical column shown there, the form stored_visual_order reads back:
    // "2,0,1" means column 2 is shown first.
    for (int visual = 0; visual < count; ++visual)
        order.append(QString::number(header->logicalIndex(visual)));
    settings.setValue(settings_store::VISUAL_ORDER.key, order.join(QLatin1Char(',')));
    for (int column : settings_store::LONG_TEXT_COLUMNS) {
        if (column < count)
            settings.setValue(settings_store::column_width_setting(column).key, header->sectionSize(column));
    }
    settings.setValue(settings_store::SORT_COLUMN.key, header->sortIndicatorSection());
    // Written as the enum's int, 0 for ascending and 1 for descending, the two values the restore
    // accepts.
    settings.setValue(settings_store::SORT_ORDER, static_cast<int>(header->sortIndicatorOrder()));
    settings.setValue(settings_store::TABLE_LAYOUT_VERSION.key, settings_store::CURRENT_TABLE_LAYOUT_VERSION);
}

void apply_column_settings(QTableView *table, QSettings &settings, bool reset) {
    // Without a model, the header has no sections to lay out, and the settings are left untouched.
    if (!table->model())
        return;
    const bool remember = settings_store::read_flag(settings, settings_store::REMEMBER_COLUMNS);
    const QByteArray saved = settings_store::read_bytes(settings, settings_store::HEADER_STATE);
    const int layout_version = settings_store::read_int(settings, settings_store::TABLE_LAYOUT_VERSION);

    // A stored order that is not a permutation makes restore_explicit_layout return false before
    // it changes anything, so the header-state path below is tried next.
    if (remember && !reset && layout_version >= settings_store::CURRENT_TABLE_LAYOUT_VERSION &&
        restore_explicit_layout(table, settings)) {
        configure_column_sizing(table);
        return;
    }

    // restoreState fails on data it cannot take. On success, the layout is copied into the
    // explicit form and written, so later starts no longer depend on the header state.
    if (remember && !reset && layout_version >= settings_store::HEADER_STATE_LAYOUT_VERSION &&
        !saved.isEmpty() && table->horizontalHeader()->restoreState(saved)) {
        configure_column_sizing(table);
        save_explicit_layout(table, settings);
        settings_store::write_file(settings);
        return;
    }

    // A fresh layout keeps the current order and sort; only the widths start anew, each
    // column fitted to its contents. The concise columns are fitted by the header from
    // now on and the long-text ones get the configured width, so only the others are
    // measured here: measuring a column reads up to a thousand rows.
    const int long_text_width = settings_store::read_int(settings, settings_store::LONG_TEXT_WIDTH);
    const int count = table->horizontalHeader()->count();
    // A reset also arrives here; the order and sort stay as they are, and only the columns of
    // neither kind are measured.
    for (int column = 0; column < count; ++column) {
        if (!is_one_of(column, CONCISE_COLUMNS) && !is_one_of(column, settings_store::LONG_TEXT_COLUMNS))
            table->resizeColumnToContents(column);
    }
    for (int column : settings_store::LONG_TEXT_COLUMNS) {
        if (column < count)
            table->setColumnWidth(column, long_text_width);
    }
    configure_column_sizing(table);
    settings.setValue(settings_store::TABLE_LAYOUT_VERSION.key, settings_store::CURRENT_TABLE_LAYOUT_VERSION);
    // Storing the fresh layout at once means the next start restores it through the explicit path.
    save_explicit_layout(table, settings);
    settings_store::write_file(settings);
}

} // namespace table_layout
