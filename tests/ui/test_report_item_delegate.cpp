#include "ui/table/report_item_delegate.h"

#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

// The remembered sizes are the ones the standard delegate measures, also after the
// view's font or style changes.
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
};

QTEST_MAIN(TestReportItemDelegate)
#include "test_report_item_delegate.moc"
