/*
 * Checks the table_layout functions on a twelve-column QTableView backed by a temporary INI file.
 * configure_column_sizing must give each column kind its resize mode. restore_explicit_layout must
 * accept only a full permutation as the stored order, clamp widths and ignore an out-of-range
 * sort. save_explicit_layout and apply_column_settings must round-trip, and apply_column_settings
 * must pick an explicit, header-state or fresh path from the stored version and flags. init and
 * cleanup give every test its own directory and QSettings, and reread opens a second QSettings on
 * the same file to see what was written.
 */
#include "support/test_support.h"
#include "ui/table/table_layout.h"

#include <QHeaderView>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Every order string below has this many entries, and visual_order reads this many header
// positions.
constexpr int kColumns = 12;

// A report-like table: twelve columns, a few rows of different lengths.
struct Table {
    QStandardItemModel model{0, kColumns};
    QTableView view;

    Table() {
        for (int row = 0; row < 4; ++row) {
            QList<QStandardItem *> items;
            for (int column = 0; column < kColumns; ++column)
                items.append(
                    new QStandardItem(QStringLiteral("r%1 c%2 ").arg(row).arg(column).repeated(row + 1)));
            model.appendRow(items);
        }
        view.setSortingEnabled(true);
        view.horizontalHeader()->setSectionsMovable(true);
        view.setModel(&model);
        view.resize(1400, 400);
    }

    // Returns the logical column at each visual position; after moving column 11 to the front the
    // list starts with 11.
    QList<int> visual_order() const {
        QList<int> order;
        for (int visual = 0; visual < kColumns; ++visual)
            order.append(view.horizontalHeader()->logicalIndex(visual));
        return order;
    }
};

// Gives "0,1,2,...,11", the order of an untouched header.
QString ascending_order() {
    QStringList parts;
    for (int i = 0; i < kColumns; ++i)
        parts << QString::number(i);
    return parts.join(QLatin1Char(','));
}

// Empty parts are skipped, so a trailing comma gives the same list and an empty string gives an
// empty list; only expected strings are passed here.
QList<int> to_list(const QString &text) {
    QList<int> result;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.append(part.toInt());
    return result;
}

// Both are permutations of 0 to 11, so a restore has to accept them.
const QString kReversed = QStringLiteral("11,10,9,8,7,6,5,4,3,2,1,0");
const QString kShuffled = QStringLiteral("0,6,5,3,4,7,8,9,10,11,1,2");

} // namespace

class TestTableLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    // Recreated by init for every test; cleanup resets it before tmp_, so the QSettings object
    // writes any pending change before its directory is removed.
    std::unique_ptr<QSettings> settings_;

    QString ini_path() const { return tmp_->filePath(QStringLiteral("quorvin_settings.ini")); }

    // A second store on the same file, as the next start would read it.
    std::unique_ptr<QSettings> reread() const {
        return std::make_unique<QSettings>(ini_path(), QSettings::IniFormat);
    }

private Q_SLOTS:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        settings_ = std::make_unique<QSettings>(ini_path(), QSettings::IniFormat);
    }

    void cleanup() {
        settings_.reset();
        tmp_.reset();
    }

    // Columns 0, 3, 4, 7 and 10 fit their contents, while 5, 6, 8, 9 and 1, 2, 11 stay
    // user-resizable; long text is elided on the right.
    void sizing_by_column_kind() {
        Table table;
        table_layout::configure_column_sizing(&table.view);
        QHeaderView *header = table.view.horizontalHeader();
        for (int column : {0, 3, 4, 7, 10})
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::ResizeToContents);
        for (int column : {5, 6, 8, 9})
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
        for (int column : {1, 2, 11})
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
        QCOMPARE(table.view.textElideMode(), Qt::ElideRight);

        // A header with fewer sections only gets the modes of the columns it has.
        QStandardItemModel narrow(1, 4);
        QTableView small;
        small.setModel(&narrow);
        // A four-section header only has columns 0 to 3, so only those can receive modes; column 3
        // still gets its fitted mode.
        table_layout::configure_column_sizing(&small);
        QCOMPARE(small.horizontalHeader()->sectionResizeMode(3), QHeaderView::ResizeToContents);
    }

    // Accepted only when the list is a permutation of 0 to 11, with a trailing comma allowed.
    // Eleven numbers, a repeated 10, a 12, a non-number or an empty value are refused, and the
    // refused rows expect the header to stay in ascending order.
    void restore_checks_the_stored_order_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascending") << ascending_order() << true << ascending_order();
        QTest::newRow("trailing comma") << ascending_order() + QLatin1Char(',') << true << ascending_order();
        QTest::newRow("reversed") << kReversed << true << kReversed;
        QTest::newRow("shuffled") << kShuffled << true << kShuffled;
        QTest::newRow("eleven numbers")
            << QStringLiteral("0,1,2,3,4,5,6,7,8,9,10") << false << ascending_order();
        QTest::newRow("repeated number")
            << QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,10") << false << ascending_order();
        QTest::newRow("out of range")
            << QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12") << false << ascending_order();
        QTest::newRow("not a number")
            << QStringLiteral("11,10,9,8,7,6,5,4,3,2,1,x") << false << ascending_order();
        QTest::newRow("empty") << QString() << false << ascending_order();
    }

    void restore_checks_the_stored_order() {
        QFETCH(QString, stored);
        QFETCH(bool, accepted);
        QFETCH(QString, expected);
        Table table;
        // The default width is kept so a refused order can be shown to leave column 6 untouched,
        // while an accepted one applies the stored 444.
        const int width_before = table.view.columnWidth(6);
        settings_->setValue(QStringLiteral("table/visual_order"), stored);
        settings_->setValue(QStringLiteral("table/column_width_6"), 444);
        QCOMPARE(table_layout::restore_explicit_layout(&table.view, *settings_), accepted);
        QCOMPARE(table.visual_order(), to_list(expected));
        // A refused order changes nothing, widths included.
        QCOMPARE(table.view.columnWidth(6), accepted ? 444 : width_before);
    }

    void restore_reads_an_unquoted_order() {
        // A hand-written line without quotes comes back from the store as a list.
        QVERIFY(test_support::write_file(ini_path(), "[table]\nvisual_order=" + kReversed.toLatin1() + "\n"));
        auto settings = reread();
        Table table;
        // The restore has to take the order both as one string and as the list QSettings makes of
        // an unquoted line.
        QVERIFY(table_layout::restore_explicit_layout(&table.view, *settings));
        QCOMPARE(table.visual_order(), to_list(kReversed));
    }

    // Widths and sort come from a file read back after a restart. A width of 50 comes back as 120,
    // 5000 as 800, and 300 unchanged; text or no width gives 250. A sort column outside 0 to 11,
    // or an order other than 0 or 1, leaves the existing sort by column 3 ascending.
    void restore_clamps_widths_and_guards_the_sort_data() {
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<int>("expected_width");
        QTest::addColumn<QVariant>("sort_column");
        QTest::addColumn<QVariant>("sort_order");
        QTest::addColumn<int>("expected_section");
        QTest::addColumn<int>("expected_order");
        // The table starts sorted by column 3, ascending.
        QTest::newRow("descending by 6") << QVariant(300) << 300 << QVariant(6) << QVariant(1) << 6 << 1;
        QTest::newRow("ascending by 0") << QVariant(300) << 300 << QVariant(0) << QVariant(0) << 0 << 0;
        QTest::newRow("narrow width") << QVariant(50) << 120 << QVariant(6) << QVariant(1) << 6 << 1;
        QTest::newRow("wide width") << QVariant(5000) << 800 << QVariant(6) << QVariant(1) << 6 << 1;
        QTest::newRow("width not a number")
            << QVariant(QStringLiteral("wide")) << 250 << QVariant(6) << QVariant(1) << 6 << 1;
        QTest::newRow("absent width") << QVariant() << 250 << QVariant(6) << QVariant(1) << 6 << 1;
        QTest::newRow("sort column -1") << QVariant(300) << 300 << QVariant(-1) << QVariant(1) << 3 << 0;
        QTest::newRow("sort column 12") << QVariant(300) << 300 << QVariant(12) << QVariant(1) << 3 << 0;
        QTest::newRow("sort order 2") << QVariant(300) << 300 << QVariant(6) << QVariant(2) << 3 << 0;
        QTest::newRow("sort order text")
            << QVariant(300) << 300 << QVariant(6) << QVariant(QStringLiteral("down")) << 3 << 0;
    }

    void restore_clamps_widths_and_guards_the_sort() {
        QFETCH(QVariant, width);
        QFETCH(int, expected_width);
        QFETCH(QVariant, sort_column);
        QFETCH(QVariant, sort_order);
        QFETCH(int, expected_section);
        QFETCH(int, expected_order);
        Table table;
        table.view.sortByColumn(3, Qt::AscendingOrder);
        settings_->setValue(QStringLiteral("table/visual_order"), kShuffled);
        // Only a valid width is written, so the "absent width" row stores no width keys at all.
        for (int column : {5, 6, 8, 9}) {
            if (width.isValid())
                settings_->setValue(QStringLiteral("table/column_width_%1").arg(column), width);
        }
        settings_->setValue(QStringLiteral("table/sort_column"), sort_column);
        settings_->setValue(QStringLiteral("table/sort_order"), sort_order);
        // Written to disk first so the second QSettings reads the file rather than this object's
        // memory.
        settings_->sync();
        auto settings = reread(); // integers come back as text, as after a restart

        QVERIFY(table_layout::restore_explicit_layout(&table.view, *settings));
        QCOMPARE(table.visual_order(), to_list(kShuffled));
        for (int column : {5, 6, 8, 9})
            QCOMPARE(table.view.columnWidth(column), expected_width);
        QCOMPARE(table.view.horizontalHeader()->sortIndicatorSection(), expected_section);
        QCOMPARE(static_cast<int>(table.view.horizontalHeader()->sortIndicatorOrder()), expected_order);
    }

    void save_then_restore_round_trip() {
        {
            Table table;
            QHeaderView *header = table.view.horizontalHeader();
            // Moving 6 to visual position 1 gives 0,6,1,...; then moving 11 to the front gives
            // "11,0,6,1,2,3,4,5,7,8,9,10", the order checked after reading back.
            header->moveSection(header->visualIndex(6), 1);
            header->moveSection(header->visualIndex(11), 0);
            table.view.setColumnWidth(5, 333);
            table.view.setColumnWidth(9, 222);
            table.view.sortByColumn(7, Qt::DescendingOrder);
            // The saving table is destroyed at the end of this block, so the second table can only
            // get its layout from the file.
            table_layout::save_explicit_layout(&table.view, *settings_);
            settings_->sync();
        }
        auto settings = reread();
        QCOMPARE(settings->value(QStringLiteral("table/visual_order")).toString(),
                 QStringLiteral("11,0,6,1,2,3,4,5,7,8,9,10"));
        QCOMPARE(settings->value(QStringLiteral("table/layout_version")).toInt(), 5);
        QCOMPARE(settings->value(QStringLiteral("table/sort_order")).toInt(), 1);

        Table table;
        table_layout::apply_column_settings(&table.view, *settings);
        QCOMPARE(table.visual_order(), to_list(QStringLiteral("11,0,6,1,2,3,4,5,7,8,9,10")));
        QCOMPARE(table.view.columnWidth(5), 333);
        QCOMPARE(table.view.columnWidth(9), 222);
        QCOMPARE(table.view.horizontalHeader()->sortIndicatorSection(), 7);
        QCOMPARE(table.view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Restoring also reapplies the sizing modes, so column 0 fits its contents again.
        QCOMPARE(table.view.horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    }

    // From these rows, versions 0 and 3 always start fresh. Version 4 uses the header state when
    // one exists, else starts fresh. Version 5 uses the explicit keys when the order is valid,
    // else the header state, else starts fresh. remember_columns false or reset true starts fresh
    // whatever is stored.
    void apply_chooses_its_path_data() {
        QTest::addColumn<int>("layout_version");
        QTest::addColumn<bool>("valid_order");
        QTest::addColumn<bool>("header_state");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("expected"); // "explicit", "header" or "fresh"
        QTest::newRow("nothing stored") << 0 << false << false << true << false << "fresh";
        QTest::newRow("version 3 ignores both") << 3 << true << true << true << false << "fresh";
        QTest::newRow("version 4 takes the header state") << 4 << true << true << true << false << "header";
        QTest::newRow("version 4 without a state") << 4 << true << false << true << false << "fresh";
        QTest::newRow("version 5 explicit") << 5 << true << true << true << false << "explicit";
        QTest::newRow("version 5 bad order, header state") << 5 << false << true << true << false << "header";
        QTest::newRow("version 5 bad order, no state") << 5 << false << false << true << false << "fresh";
        QTest::newRow("not remembered") << 5 << true << true << false << false << "fresh";
        QTest::newRow("reset") << 5 << true << true << true << true << "fresh";
    }

    void apply_chooses_its_path() {
        QFETCH(int, layout_version);
        QFETCH(bool, valid_order);
        QFETCH(bool, header_state);
        QFETCH(bool, remember);
        QFETCH(bool, reset);
        QFETCH(QString, expected);

        // The header state holds the reversed order; the explicit keys the shuffled one.
        QByteArray state;
        {
            Table other;
            QHeaderView *header = other.view.horizontalHeader();
            for (int visual = 0; visual < kColumns; ++visual)
                header->moveSection(header->visualIndex(kColumns - 1 - visual), visual);
            state = header->saveState();
        }
        if (header_state)
            settings_->setValue(QStringLiteral("table/header_state"), state);
        settings_->setValue(QStringLiteral("table/visual_order"),
                            valid_order ? kShuffled : QStringLiteral("1,2"));
        settings_->setValue(QStringLiteral("table/column_width_6"), 700);
        settings_->setValue(QStringLiteral("table/layout_version"), layout_version);
        settings_->setValue(QStringLiteral("appearance/remember_columns"), remember);
        // The width the fresh path gives the long-text columns.
        settings_->setValue(QStringLiteral("appearance/long_text_width"), 300);
        settings_->sync();
        auto settings = reread();

        Table table;
        QHeaderView *header = table.view.horizontalHeader();
        // Column 4 is moved to the front and the sort set to 10 descending, so the fresh path can
        // be shown to keep the live order and sort rather than resetting them.
        header->moveSection(header->visualIndex(4), 0); // the live order before the layout
        table.view.sortByColumn(10, Qt::DescendingOrder);
        const QList<int> live_order = table.visual_order();
        table_layout::apply_column_settings(&table.view, *settings, reset);

        // Read back after applying, to see which keys the chosen path wrote to the file.
        auto stored = reread();
        if (expected == QLatin1String("explicit")) {
            QCOMPARE(table.visual_order(), to_list(kShuffled));
            QCOMPARE(table.view.columnWidth(6), 700);
            QCOMPARE(stored->value(QStringLiteral("table/visual_order")).toString(), kShuffled);
        } else if (expected == QLatin1String("header")) {
            QCOMPARE(table.visual_order(), to_list(kReversed));
            QCOMPARE(stored->value(QStringLiteral("table/visual_order")).toString(), kReversed);
            QCOMPARE(stored->value(QStringLiteral("table/layout_version")).toInt(), 5);
        } else {
            // Fresh: order and sort stay as they were, the long-text columns get the
            // configured width, and the layout is stored at once.
            QCOMPARE(table.visual_order(), live_order);
            for (int column : {5, 6, 8, 9})
                QCOMPARE(table.view.columnWidth(column), 300);
            QCOMPARE(header->sortIndicatorSection(), 10);
            QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
            QStringList live;
            for (int logical : live_order)
                live << QString::number(logical);
            QCOMPARE(stored->value(QStringLiteral("table/visual_order")).toString(),
                     live.join(QLatin1Char(',')));
            QCOMPARE(stored->value(QStringLiteral("table/column_width_6")).toInt(), 300);
            QCOMPARE(stored->value(QStringLiteral("table/sort_column")).toInt(), 10);
            QCOMPARE(stored->value(QStringLiteral("table/layout_version")).toInt(), 5);
        }
        // Every path ends with the same sizing modes.
        for (int column : {0, 3, 4, 7, 10})
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::ResizeToContents);
        for (int column : {5, 6, 8, 9})
            QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);
    }

    // A fresh layout ends with the widths of fitting every column to its contents, the
    // long-text ones set apart, whichever columns were hidden or moved before.
    void fresh_layout_fits_as_all_columns_fitted_data() {
        QTest::addColumn<QList<int>>("hidden");
        QTest::newRow("all shown") << QList<int>{};
        QTest::newRow("date, time and ticket hidden") << QList<int>{1, 2, 11};
        QTest::newRow("fitted and long-text columns hidden") << QList<int>{0, 4, 6};
    }

    void fresh_layout_fits_as_all_columns_fitted() {
        QFETCH(QList<int>, hidden);
        settings_->setValue(QStringLiteral("appearance/long_text_width"), 300);
        Table fresh;
        Table reference;
        for (Table *table : {&fresh, &reference}) {
            // Both tables get the same move and hidden columns, so any difference in widths comes
            // from how the layout was applied.
            table->view.horizontalHeader()->moveSection(7, 1);
            for (int column : hidden)
                table->view.setColumnHidden(column, true);
        }
        table_layout::apply_column_settings(&fresh.view, *settings_, true);
        // The reference follows the fresh layout by hand: fit everything, set the long-text
        // columns to 300, then set the sizing modes.
        reference.view.resizeColumnsToContents();
        for (int column : {5, 6, 8, 9})
            reference.view.setColumnWidth(column, 300);
        table_layout::configure_column_sizing(&reference.view);

        // The header fits its columns once the events are processed.
        QCoreApplication::processEvents();
        QList<int> fresh_widths, reference_widths;
        // Hidden columns are compared as well, so a column hidden while fitting must end with the
        // same width as in the reference.
        for (int column = 0; column < kColumns; ++column) {
            fresh_widths << fresh.view.horizontalHeader()->sectionSize(column);
            reference_widths << reference.view.horizontalHeader()->sectionSize(column);
        }
        QCOMPARE(fresh_widths, reference_widths);
    }

    // With no model there are no sections to lay out. Even with remember_columns false and reset
    // requested, no layout keys are written.
    void apply_without_a_model_does_nothing() {
        QTableView view;
        settings_->setValue(QStringLiteral("appearance/remember_columns"), false);
        table_layout::apply_column_settings(&view, *settings_, true);
        QVERIFY(!settings_->contains(QStringLiteral("table/layout_version")));
        QVERIFY(!settings_->contains(QStringLiteral("table/visual_order")));
    }
};

QTEST_MAIN(TestTableLayout)
#include "test_table_layout.moc"
