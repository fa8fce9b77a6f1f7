#include "support/window_test_support.h"
#include "ui/table/report_item_delegate.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

namespace {

// A report table whose first column fits its contents but is held to width, as the
// window's table holds such a column to a share of its width.
class HeldTable : public QTableView {
public:
    int width = 0;
    int sizeHintForColumn(int column) const override {
        return column == 0 ? width : QTableView::sizeHintForColumn(column);
    }
};

// The tooltip a pointer resting on the cell gets; empty for none.
QString tooltip_of(QTableView &view, const QModelIndex &cell) {
    return test_support::tooltip_at(view.viewport(), view.visualRect(cell).center());
}

} // namespace

// The remembered sizes are the ones the standard delegate measures, also after the
// view's font or style changes; a cell too small for its text marks the cut, shows what
// tells its row apart and the whole text in its tooltip.
class TestReportItemDelegate : public QObject {
    Q_OBJECT

    static QStyleOptionViewItem option_of(QTableView &view) {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.displayAlignment = Qt::AlignCenter;
        return option;
    }

    static void compare_sizes(QTableView &view, const QStandardItemModel &model) {
        const QStyledItemDelegate standard;
        const QStyleOptionViewItem option = option_of(view);
        for (int pass = 0; pass < 2; ++pass) { // measured, then remembered
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex index = model.index(row, 0);
                QCOMPARE(view.itemDelegate()->sizeHint(option, index), standard.sizeHint(option, index));
            }
        }
    }

private Q_SLOTS:
    void sizes_follow_the_text_font_and_style() {
        QStandardItemModel model;
        for (const QString &text : {QStringLiteral("BUG-UI-000001"), QStringLiteral("Critical"), QString(),
                                    QStringLiteral("In Progress"), QStringLiteral("\u00c4rger \U0001F41B")})
            model.appendRow(new QStandardItem(text));
        QTableView view;
        view.setModel(&model);
        view.setItemDelegate(new ReportItemDelegate(&view));
        compare_sizes(view, model);

        QFont larger = view.font();
        larger.setPointSize(larger.pointSize() + 8);
        view.setFont(larger);
        compare_sizes(view, model);

        // A new application style sheet may keep the style object and change its rules.
        for (const QString &padding : {QStringLiteral("2px 4px"), QStringLiteral("9px 30px")}) {
            qApp->setStyleSheet(QStringLiteral("QTableView::item { padding: %1; }").arg(padding));
            compare_sizes(view, model);
        }
        qApp->setStyleSheet(QString());
    }

    // IDs that differ only in their number, in a column too narrow for them: each cell is
    // drawn differently, its number in view, and its tooltip holds the whole ID, with word
    // wrap off and on. Wrapped into rows tall enough, the ID shows whole, without a tooltip.
    void cut_ids_keep_their_number_data() {
        QTest::addColumn<bool>("word_wrap");
        QTest::addColumn<int>("lines");    // the rows' height, in lines of text
        QTest::addColumn<int>("quarters"); // the column's width, in quarters of the ID's on one line
        QTest::addColumn<bool>("cut");
        QTest::newRow("one line") << false << 1 << 2 << true;
        QTest::newRow("wrapped, one line high") << true << 1 << 2 << true;
        QTest::newRow("wrapped, two lines high") << true << 2 << 2 << true;
        QTest::newRow("three lines high, not wrapped") << false << 3 << 3 << true;
        QTest::newRow("wrapped whole") << true << 3 << 3 << false;
    }

    void cut_ids_keep_their_number() {
        QFETCH(bool, word_wrap);
        QFETCH(int, lines);
        QFETCH(int, quarters);
        QFETCH(bool, cut);
        // The application's rules for the table's cells, with padding.
        qApp->setStyleSheet(QStringLiteral("QTableView::item { padding-left: 3px; padding-right: 3px; }"));
        QStandardItemModel model;
        for (int number = 1; number <= 6; ++number)
            model.appendRow(new QStandardItem(
                QStringLiteral("BUG-LOCALIZATION-AND-TRANSLATION-%1").arg(number, 6, 10, QLatin1Char('0'))));
        HeldTable view;
        view.setModel(&model);
        view.setItemDelegate(new ReportItemDelegate(&view, {0}));
        view.setAlternatingRowColors(false);
        view.setShowGrid(false);
        view.setSelectionMode(QAbstractItemView::NoSelection);
        view.setFocusPolicy(Qt::NoFocus);
        view.setWordWrap(word_wrap);
        const QFontMetrics metrics = view.fontMetrics();
        view.width = metrics.horizontalAdvance(model.item(0)->text()) * quarters / 4;
        view.horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        view.verticalHeader()->setDefaultSectionSize(lines * metrics.lineSpacing() + 6);
        view.resize(view.width + 200, 8 * (lines * metrics.lineSpacing() + 6) + 60);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.columnWidth(0), view.width);

        const QImage shown = view.viewport()->grab().toImage();
        QList<QImage> cells;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex cell = model.index(row, 0);
            const QImage image = shown.copy(view.visualRect(cell));
            QVERIFY2(!cells.contains(image),
                     qPrintable(QStringLiteral("row %1 looks like one before").arg(row)));
            cells.append(image);
            QCOMPARE(tooltip_of(view, cell), cut ? model.item(row)->text() : QString());
        }
        qApp->setStyleSheet(QString());
    }

    // Wherever a cell cuts its text, with word wrap or without, in a column fitting its
    // contents or of a width the user or the program set, cut at the right end or in the
    // middle, the tooltip holds the whole text; a cell that shows its text whole has none.
    void cut_text_shows_whole_in_the_tooltip_data() {
        QTest::addColumn<int>("mode"); // how the column's width is set
        QTest::addColumn<bool>("middle_cut");
        QTest::addColumn<bool>("word_wrap");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("percent"); // the column's width, in percent of the text's
        QTest::addColumn<bool>("cut");
        const int fitted = QHeaderView::ResizeToContents;
        const int user = QHeaderView::Interactive;
        const int fixed = QHeaderView::Fixed;
        QTest::newRow("fitted, one line") << fitted << false << false << 1 << 66 << true;
        QTest::newRow("fitted, wrapped, one line high") << fitted << false << true << 1 << 66 << true;
        QTest::newRow("fitted, wrapped whole") << fitted << false << true << 4 << 66 << false;
        QTest::newRow("fitted, four lines high, not wrapped") << fitted << false << false << 4 << 66 << true;
        QTest::newRow("set by the user, one line") << user << false << false << 1 << 66 << true;
        QTest::newRow("set by the user, cut in the middle") << user << true << false << 1 << 50 << true;
        QTest::newRow("set by the user, wrapped, one line high") << user << true << true << 1 << 50 << true;
        QTest::newRow("set by the user, wrapped whole") << user << false << true << 4 << 66 << false;
        QTest::newRow("set by the user, wide enough") << user << true << false << 1 << 150 << false;
        QTest::newRow("fixed, one line") << fixed << false << false << 1 << 40 << true;
        QTest::newRow("fixed, wide enough") << fixed << false << false << 1 << 150 << false;
    }

    void cut_text_shows_whole_in_the_tooltip() {
        QFETCH(int, mode);
        QFETCH(bool, middle_cut);
        QFETCH(bool, word_wrap);
        QFETCH(int, lines);
        QFETCH(int, percent);
        QFETCH(bool, cut);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("Northwind Cartography Suite - 2024.1.0-beta.3")));
        HeldTable view;
        view.setModel(&model);
        view.setItemDelegate(new ReportItemDelegate(&view, {middle_cut ? 0 : 3}));
        view.setWordWrap(word_wrap);
        const QFontMetrics metrics = view.fontMetrics();
        const int width = metrics.horizontalAdvance(model.item(0)->text()) * percent / 100;
        QHeaderView *header = view.horizontalHeader();
        header->setSectionResizeMode(0, QHeaderView::ResizeMode(mode));
        if (mode == QHeaderView::ResizeToContents)
            view.width = width;
        else
            header->resizeSection(0, width);
        view.verticalHeader()->setDefaultSectionSize(lines * metrics.lineSpacing() + 6);
        view.resize(width + 200, lines * metrics.lineSpacing() + 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.columnWidth(0), width);
        QCOMPARE(tooltip_of(view, model.index(0, 0)), cut ? model.item(0)->text() : QString());
    }
};

QTEST_MAIN(TestReportItemDelegate)
#include "test_report_item_delegate.moc"
