#include "core/records.h"
#include "ui/table/bug_filter_proxy_model.h"
#include "ui/table/report_table_model.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>

// The proxy on its own, over the report model and over a generic model: the direct
// path for the report model must give the base class's results.
class TestBugFilterProxyModel : public QObject {
    Q_OBJECT

    static QList<BugReport> reports() {
        QList<BugReport> list;
        const QStringList priorities = {QStringLiteral("High"),        QStringLiteral(" high "),
                                        QStringLiteral("Highest"),     QString(),
                                        QStringLiteral("Stra\u00dfe"), QStringLiteral("LOW")};
        for (int i = 0; i < priorities.size(); ++i) {
            BugReport report;
            report.id = QStringLiteral("ID-%1").arg(i);
            report.priority = priorities[i];
            report.description = i % 2 ? QStringLiteral("Crash in MENU") : QStringLiteral("Äpfel und Birnen");
            report.ticket_id = QStringLiteral("T1234A-0000%1B").arg(i);
            if (i == 2)
                report.location = QStringLiteral("Ma\u017f\u017f \u212aey");
            if (i == 4)
                report.system = QStringLiteral("\U0001F600 Kiosk");
            list.append(report);
        }
        return list;
    }

    static QStringList accepted(QAbstractItemModel *source, const QString &search, const QString &priority) {
        BugFilterProxyModel proxy;
        const QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setFilterKeyColumn(-1);
        proxy.setSourceModel(source);
        proxy.set_search_text(search);
        proxy.set_priority_filter(priority);
        proxy.sort(5, Qt::DescendingOrder);
        QStringList ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids.append(proxy.index(row, 0).data().toString());
        return ids;
    }

    // Rows holding the texts, each text in the column after the previous one's, so the
    // search covers every column, the hidden ones included.
    static QList<BugReport> reports_with(const QStringList &texts) {
        QList<BugReport> list;
        for (int i = 0; i < texts.size(); ++i) {
            BugReport report;
            // In the store's order of IDs, so changes can be applied in place.
            report.id = QStringLiteral("R%1").arg(i, 6, 10, QLatin1Char('0'));
            report.priority = i % 3 ? QStringLiteral("High") : QStringLiteral("Low");
            const int column = 1 + i % (BugReport::FieldCount - 1);
            report[column] = texts[i];
            list.append(report);
        }
        return list;
    }

    static QStringList shown_ids(const QAbstractItemModel &proxy) {
        QStringList ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids.append(proxy.index(row, 0).data().toString());
        return ids;
    }

    // The same reports behind the base class's own fixed-string search.
    struct Reference {
        QStandardItemModel source;
        QSortFilterProxyModel proxy;

        explicit Reference(const QList<BugReport> &list, Qt::CaseSensitivity cs) {
            proxy.setFilterCaseSensitivity(cs);
            proxy.setFilterKeyColumn(-1);
            proxy.setSourceModel(&source);
            load(list);
        }
        void load(const QList<BugReport> &list) {
            source.clear();
            for (const BugReport &report : list) {
                QList<QStandardItem *> row;
                for (int column = 0; column < BugReport::FieldCount; ++column)
                    row.append(new QStandardItem(report[column]));
                source.appendRow(row);
            }
        }
        QStringList shown(const QString &search) {
            proxy.setFilterFixedString(search);
            return shown_ids(proxy);
        }
    };

private Q_SLOTS:
    // Over the report table no row has a parent; over a model with child rows, a child's
    // parent is its parent row, as the base class says.
    void parents_follow_the_source_model() {
        ReportTableModel report_model(reports_with({QStringLiteral("a"), QStringLiteral("b")}));
        BugFilterProxyModel proxy;
        proxy.setSourceModel(&report_model);
        QCOMPARE(proxy.rowCount(), 2);
        for (int row = 0; row < proxy.rowCount(); ++row)
            QVERIFY(!proxy.index(row, 3).parent().isValid());

        QStandardItemModel tree;
        auto *top = new QStandardItem(QStringLiteral("top"));
        top->appendRow(new QStandardItem(QStringLiteral("child")));
        tree.appendRow(top);
        proxy.setSourceModel(&tree);
        const QModelIndex parent = proxy.index(0, 0);
        const QModelIndex child = proxy.index(0, 0, parent);
        QCOMPARE(child.data().toString(), QStringLiteral("child"));
        QCOMPARE(child.parent(), parent);
        QVERIFY(!parent.parent().isValid());
    }

    void direct_path_matches_base_class_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("priority");
        QTest::newRow("all") << ""
                             << "";
        QTest::newRow("menu") << "menu"
                              << "";
        QTest::newRow("umlaut case") << "äPFEL"
                                     << "";
        QTest::newRow("ticket") << "00003b"
                                << "";
        QTest::newRow("regex characters") << "T1234A-.*"
                                          << "";
        QTest::newRow("high") << ""
                              << "HIGH";
        QTest::newRow("folded sharp s") << ""
                                        << "STRASSE";
        QTest::newRow("both") << "crash"
                              << "high";
        // Letters outside ASCII that fold to ASCII ones, and the reverse.
        QTest::newRow("kelvin sign") << "k"
                                     << "";
        QTest::newRow("long s") << "SS"
                                << "";
        QTest::newRow("needle folds to ascii") << "\u212a"
                                               << "";
        QTest::newRow("whole cell") << "crash in menu"
                                    << "";
        QTest::newRow("longer than every cell") << "crash in menu and more text than any cell holds"
                                                << "";
    }
    // Texts that order differently by case, ties, no value against empty text, and
    // characters past U+FFFF against ones just below it.
    static QList<BugReport> sort_reports() {
        const QStringList texts = {QStringLiteral("beta"),    QStringLiteral("Alpha"),
                                   QStringLiteral("alpha"),   QString(),
                                   QStringLiteral(""),        QStringLiteral("\U0001F600"),
                                   QStringLiteral("\uFF21"),  QStringLiteral("\u00c4pfel"),
                                   QStringLiteral("ALPHA"),   QStringLiteral("beta"),
                                   QStringLiteral("alpha 2"), QStringLiteral("Beta")};
        QList<BugReport> list;
        for (int i = 0; i < 24; ++i) {
            BugReport report;
            for (int column = 0; column < BugReport::FieldCount; ++column)
                report[column] = texts[(i * (column + 1) + column) % texts.size()];
            // IDs in an order of their own, to tell the rows apart.
            report.id = QStringLiteral("ID-%1").arg((i * 7) % 24, 2, 10, QLatin1Char('0'));
            list.append(report);
        }
        return list;
    }

    static QStringList sorted_ids(QSortFilterProxyModel &proxy, int column, Qt::SortOrder order,
                                  Qt::CaseSensitivity cs) {
        proxy.setSortCaseSensitivity(cs);
        proxy.sort(column, order);
        QStringList ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids.append(proxy.index(row, 0).data().toString());
        return ids;
    }

    // The shown texts of the report model in a generic model.
    static void copy_texts(const ReportTableModel &from, QStandardItemModel &to) {
        to.clear();
        for (int row = 0; row < from.rowCount(); ++row) {
            QList<QStandardItem *> items;
            for (int column = 0; column < from.columnCount(); ++column)
                items.append(new QStandardItem(from.index(row, column).data().toString()));
            to.appendRow(items);
        }
    }

    void sort_matches_base_class() {
        ReportTableModel report_model(sort_reports());
        BugFilterProxyModel proxy;
        const QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&report_model);
        QStandardItemModel generic;
        QSortFilterProxyModel reference;
        reference.setSourceModel(&generic);

        // The second pass reloads the model: its ranks must follow the new texts.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                QList<BugReport> list = sort_reports();
                std::reverse(list.begin(), list.end());
                list[3].description = QStringLiteral("aardvark");
                report_model.reload(std::move(list));
            }
            copy_texts(report_model, generic);
            for (int column = 0; column < BugReport::FieldCount; ++column) {
                for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                        // Equal texts stay in the model's order whatever was sorted
                        // before: the base class keeps them so only from a fresh start.
                        reference.sort(-1);
                        QCOMPARE(sorted_ids(proxy, column, order, cs),
                                 sorted_ids(reference, column, order, cs));
                    }
                }
            }
        }
    }

    void direct_path_matches_base_class() {
        QFETCH(QString, search);
        QFETCH(QString, priority);
        const QList<BugReport> list = reports();
        ReportTableModel report_model(list);
        QStandardItemModel generic;
        for (const BugReport &report : list) {
            QList<QStandardItem *> row;
            for (int column = 0; column < BugReport::FieldCount; ++column)
                row.append(new QStandardItem(report[column]));
            generic.appendRow(row);
        }
        QCOMPARE(accepted(&report_model, search, priority), accepted(&generic, search, priority));
    }

    // A search typed a character at a time and erased again shows at each step the rows
    // the base class's search shows; on the way rows change in place and then all are
    // replaced, which must not leave rows found before behind.
    void typed_search_matches_base_class_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("case_sensitive");
        // Copies of the texts: enough for some searches to be spread over threads.
        QTest::addColumn<int>("copies");
        QTest::newRow("ascii word") << "crash" << false << 1500;
        QTest::newRow("ascii word, case sensitive") << "Crash" << true << 20;
        QTest::newRow("upper case") << "MENU" << false << 20;
        QTest::newRow("sharp s against ss") << "strasse" << false << 20;
        QTest::newRow("sharp s typed") << "stra\u00dfe" << false << 1500;
        QTest::newRow("long s and kelvin sign") << "sk" << false << 20;
        QTest::newRow("kelvin sign typed") << "\u212aelvin" << false << 20;
        QTest::newRow("dotted and dotless i") << "i\u0130\u0131" << false << 20;
        QTest::newRow("greek sigma") << "\u03c3\u03af\u03c3" << false << 20;
        QTest::newRow("accented") << "\u00e9t\u00c9" << false << 20;
        QTest::newRow("combining accent") << "e\u0301t" << false << 20;
        QTest::newRow("fullwidth") << "\uff21b" << false << 20;
        QTest::newRow("cherokee") << "\uab70\u13a0" << false << 20;
        QTest::newRow("emoji") << "\U0001F600 k" << false << 20;
        QTest::newRow("emoji, case sensitive") << "\U0001F600 K" << true << 20;
        QTest::newRow("symbols") << "-.*(" << false << 20;
        QTest::newRow("spaces") << " in " << false << 20;
    }

    void typed_search_matches_base_class() {
        QFETCH(QString, typed);
        QFETCH(bool, case_sensitive);
        QFETCH(int, copies);
        const Qt::CaseSensitivity cs = case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QStringList texts = {
            QStringLiteral("Crash in MENU"),
            QStringLiteral("crash"),
            QStringLiteral("CRASH when saving"),
            QStringLiteral("Stra\u00dfe"),
            QStringLiteral("STRASSE"),
            QStringLiteral("stra\u017f\u017fe"),
            QStringLiteral("\u017f\u212a and sk"),
            QStringLiteral("\u212aelvin"),
            QStringLiteral("KELVIN"),
            QStringLiteral("\u0130stanbul \u0131i"),
            QStringLiteral("ISTANBUL iI"),
            QStringLiteral("\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3"),
            QStringLiteral("\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2"),
            QStringLiteral("\u00c9T\u00e9 and \u00e9t\u00e9"),
            QStringLiteral("e\u0301te\u0301"),
            QStringLiteral("\uff21\uff22 and \uff41b"),
            QStringLiteral("\u13a0 \uab70"),
            QStringLiteral("\U0001F600 Kiosk"),
            QStringLiteral("\U0001F600 k\U0001F601"),
            QStringLiteral("\U0001F600 \u212a"),
            QStringLiteral("a -.*( b"),
            QStringLiteral("stuck in a loop"),
            QString(),
        };
        QStringList many;
        for (int copy = 0; copy < copies; ++copy)
            many << texts;
        QList<BugReport> list = reports_with(many);
        ReportTableModel report_model(list);
        BugFilterProxyModel proxy;
        proxy.setFilterCaseSensitivity(cs);
        proxy.setFilterKeyColumn(-1);
        proxy.setSourceModel(&report_model);
        proxy.sort(0);
        Reference reference(list, cs);
        reference.proxy.sort(0);

        // The texts on the way, a whole character at a time as the search bar gives them.
        QStringList typing;
        for (qsizetype size = 1; size <= typed.size(); ++size) {
            if (!typed[size - 1].isHighSurrogate())
                typing << typed.left(size);
        }
        QStringList steps = typing;
        for (qsizetype i = typing.size() - 2; i >= 0; --i)
            steps << typing[i];
        steps << QString();
        // Typed again after the reports changed; then a priority is chosen.
        steps << typing.first() << typed;
        for (int step = 0; step < steps.size(); ++step) {
            if (step == typing.size()) {
                // Rows change in place while the text is typed: texts move to other rows.
                // Among the first rows, as each change in place costs the proxy a pass.
                QList<BugReport> changed;
                for (int row = 0; row + 1 < std::min(int(list.size()), 400); row += 3) {
                    list[row].description = list[row + 1][1 + (row + 1) % (BugReport::FieldCount - 1)];
                    changed.append(list[row]);
                }
                QVERIFY(report_model.apply_changes(changed, {}));
                reference.load(list);
            }
            if (step == typing.size() + 1) {
                // Rows removed and added in place.
                QStringList deleted;
                for (int row = 0; row < std::min(int(list.size()), 400); row += 11)
                    deleted.append(list[row].id);
                list.erase(
                    std::remove_if(list.begin(), list.end(),
                                   [&](const BugReport &report) { return deleted.contains(report.id); }),
                    list.end());
                QList<BugReport> added = reports_with(texts);
                for (BugReport &report : added) {
                    report.id.prepend(u'S');
                    list.append(report);
                }
                QVERIFY(report_model.apply_changes(added, deleted));
                reference.load(list);
            }
            if (step == typing.size() * 2) {
                std::rotate(list.begin(), list.begin() + 5, list.end());
                report_model.reload(list);
                reference.load(list);
            }
            proxy.set_search_text(steps[step]);
            QCOMPARE(shown_ids(proxy), reference.shown(steps[step]));
        }
        proxy.set_priority_filter(QStringLiteral("high"));
        QStringList high;
        for (const QString &id : reference.shown(typed)) {
            if (report_model.report(report_model.row_of_id(id)).priority == u"High")
                high << id;
        }
        QCOMPARE(shown_ids(proxy), high);
    }

    // Every unit of the Basic Multilingual Plane, lone surrogates included, against
    // search texts of plain ASCII: exactly the units Qt's case folding matches.
    void ascii_search_folds_every_unit_as_qt_does() {
        QStringList texts;
        for (int unit = 0; unit <= 0xffff; ++unit)
            texts << QStringLiteral("x") + QChar(char16_t(unit)) + QStringLiteral("y");
        const QList<BugReport> list = reports_with(texts);
        ReportTableModel report_model(list);
        BugFilterProxyModel proxy;
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setFilterKeyColumn(-1);
        proxy.setSourceModel(&report_model);
        Reference reference(list, Qt::CaseInsensitive);
        for (const char *search : {"k", "S", "xky", "XSY", "i", "x\x7fy", "x y", "-", "xy"}) {
            proxy.set_search_text(QLatin1String(search));
            QCOMPARE(shown_ids(proxy), reference.shown(QLatin1String(search)));
        }
    }
};

QTEST_MAIN(TestBugFilterProxyModel)
#include "test_bug_filter_proxy_model.moc"
