/*
 * Checks the report table model through its public calls: loading and reloading reports, priority
 * colours keyed on normalized priority text, lookup of rows by exact ID, code-point ordering of
 * IDs, per-column sort ranks and applying changed and deleted reports in place. Reports are built
 * by one helper, so only ID, priority and description ever differ. Several cases rely on one
 * precondition: apply_changes works only while both the stored rows and the changed reports are in
 * ascending ID order by compare_ids, and it refuses otherwise, leaving the rows as they were.
 */
#include "core/records.h"
#include "core/text_rules.h"
#include "ui/table/report_table_model.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// Builds a report with the given ID and priority; the description repeats the ID so that two
// reports with different IDs also differ in another column.
BugReport report(const QString &id, const QString &priority) {
    BugReport result;
    result.id = id;
    result.priority = priority;
    result.description = QStringLiteral("About ") + id;
    return result;
}

} // namespace

// The report table's model under Qt's model checks, with its ID index.
class TestReportTableModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One model goes through construction, colouring and two reloads while a model tester watches
    // every signal it sends.
    void reload_and_colours_keep_the_model_consistent() {
        ReportTableModel model({report(QStringLiteral("BUG-1"), QStringLiteral("High")),
                                report(QStringLiteral("BUG-2"), QStringLiteral(" low "))});
        // The tester stays alive until the end of the test, so every later reset and dataChanged
        // is checked against Qt's model rules.
        const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), int(BugReport::FieldCount));
        // Column 9 is the tenth field of BugReport; its header is pinned by text so that a
        // reordering of the columns shows up here.
        QCOMPARE(model.headerData(9, Qt::Horizontal).toString(), QStringLiteral("Program and Version"));
        // Solution is never set by the helper, so an unset field reads back as empty text.
        QCOMPARE(model.index(0, BugReport::Solution).data().toString(), QStringLiteral(""));

        // One colour pair per priority key, each with its own shade of red, so a report coloured
        // from the wrong slot fails the comparison.
        std::array<ReportTableModel::PriorityColors, 4> colors;
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = {QBrush(QColor(int(i) * 10, 0, 0)), QBrush(Qt::white)};
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The first change of colours sends a single dataChanged for the whole colour update, not
        // one per cell.
        model.set_priority_colors(colors);
        QCOMPARE(changed.count(), 1);
        model.set_priority_colors(colors); // unchanged: no repaint
        QCOMPARE(changed.count(), 1);
        // Row 1 holds " low ", which trims and folds to the first key, so it takes colors[0].
        QCOMPARE(model.index(1, ReportTableModel::kPriorityColumn).data(Qt::BackgroundRole).value<QBrush>(),
                 colors[0].background);

        // The colours survive a reload: "Critical" maps to the fourth key and takes colors[3].
        model.reload({report(QStringLiteral("BUG-3"), QStringLiteral("Critical"))});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, ReportTableModel::kPriorityColumn).data(Qt::BackgroundRole).value<QBrush>(),
                 colors[3].background);
        // An empty list is accepted and leaves a model with no rows.
        model.reload({});
        QCOMPARE(model.rowCount(), 0);
    }

    // Each row pairs a priority text with the slot it must colour; the blank cases cover Unicode
    // spaces at either end, and the -1 cases show that blanks inside the text, zero-width
    // characters and non-ASCII letters never match a key.
    void priority_colour_follows_the_trimmed_folded_text_data() {
        QTest::addColumn<QString>("priority");
        QTest::addColumn<int>("slot"); // index into kPriorityKeys, or -1 for no colour
        QTest::newRow("plain") << QStringLiteral("High") << 2;
        QTest::newRow("capitals and blanks") << QStringLiteral(" \tCRITICAL \n") << 3;
        QTest::newRow("no-break spaces") << QStringLiteral("\u00a0High\u00a0") << 2;
        QTest::newRow("no-break space before") << QStringLiteral("\u00a0low") << 0;
        QTest::newRow("narrow no-break space") << QStringLiteral("Normal\u202f") << 1;
        QTest::newRow("ideographic space") << QStringLiteral("\u3000CRITICAL\u3000") << 3;
        QTest::newRow("em space and line separator") << QStringLiteral("\u2003hIgH\u2028") << 2;
        QTest::newRow("next line") << QStringLiteral("\u0085Low") << 0;
        QTest::newRow("non-ASCII inside") << QStringLiteral("H\u00efgh") << -1;
        QTest::newRow("no-break space inside") << QStringLiteral("Hi\u00a0gh") << -1;
        QTest::newRow("zero-width space is no blank") << QStringLiteral("\u200bHigh") << -1;
        QTest::newRow("full-width letters") << QStringLiteral("\uff28\uff49\uff47\uff48") << -1;
        QTest::newRow("urgent") << QStringLiteral("\u00a0Urgent") << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void priority_colour_follows_the_trimmed_folded_text() {
        QFETCH(QString, priority);
        QFETCH(int, slot);
        // The one rule: the store's trimmed, case-folded text is one of the keys.
        const QString normalized = text_rules::normalized(priority);
        const auto key = std::find(ReportTableModel::kPriorityKeys.cbegin(),
                                   ReportTableModel::kPriorityKeys.cend(), normalized);
        QCOMPARE(key == ReportTableModel::kPriorityKeys.cend()
                     ? -1
                     : int(key - ReportTableModel::kPriorityKeys.cbegin()),
                 slot);

        // A single report whose priority cell is checked against the slot chosen above.
        ReportTableModel model({report(QStringLiteral("BUG-1"), priority)});
        std::array<ReportTableModel::PriorityColors, 4> colors;
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = {QBrush(QColor(int(i) * 10 + 5, 0, 0)), QBrush(Qt::white)};
        model.set_priority_colors(colors);
        const QModelIndex cell = model.index(0, ReportTableModel::kPriorityColumn);
        // Without a matching key the model gives no colour roles at all rather than a default
        // brush.
        if (slot < 0) {
            QVERIFY(!cell.data(Qt::BackgroundRole).isValid());
            QVERIFY(!cell.data(Qt::ForegroundRole).isValid());
        } else {
            QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>(), colors[size_t(slot)].background);
            QCOMPARE(cell.data(Qt::ForegroundRole).value<QBrush>(), colors[size_t(slot)].foreground);
        }
        // The priority filter compares the same text.
        QCOMPARE(model.normalized_priority(0), normalized);
        // The text as stored stays in the cell.
        QCOMPARE(cell.data().toString(), priority.isNull() ? QStringLiteral("") : priority);
    }

    // Duplicate IDs and near misses show that the lookup is exact and case-sensitive, with no
    // trimming.
    void rows_are_found_by_exact_id() {
        ReportTableModel model({report(QStringLiteral("BUG-1"), QString()),
                                report(QStringLiteral("BUG-2"), QString()),
                                report(QStringLiteral("BUG-1"), QString())});
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-2")), 1);
        // With "BUG-1" in rows 0 and 2, the lookup returns the lower row.
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-1")), 0); // the first of two
        for (const QString &id : {QStringLiteral("bug-2"), QStringLiteral(" BUG-2"), QString()})
            QCOMPARE(model.row_of_id(id), -1);

        // The index follows a reload.
        model.reload(
            {report(QStringLiteral("BUG-3"), QString()), report(QStringLiteral("BUG-2"), QString())});
        // After the reload the index is built from the new rows only, so the stale "BUG-1" is no
        // longer found.
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-2")), 1);
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-3")), 0);
        QCOMPARE(model.row_of_id(QStringLiteral("BUG-1")), -1);
    }

    // Each pair lists the smaller ID first; the last two pairs are ordered differently by UTF-16
    // units than by code points.
    void ids_compare_by_code_point_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("letters") << QStringLiteral("BUG-1") << QStringLiteral("BUG-2");
        QTest::newRow("prefix first") << QStringLiteral("BUG") << QStringLiteral("BUG-1");
        QTest::newRow("capitals first") << QStringLiteral("BUG-1") << QStringLiteral("bug-1");
        QTest::newRow("umlaut after z") << QStringLiteral("z") << QStringLiteral("\u00c4");
        // UTF-16 puts a surrogate pair before U+FF21; code points (and UTF-8) after it.
        QTest::newRow("beyond the BMP") << QStringLiteral("\uFF21") << QStringLiteral("\U0001F41B");
        QTest::newRow("private use") << QStringLiteral("\uE000") << QStringLiteral("\U00010000");
    }

    void ids_compare_by_code_point() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QVERIFY(ReportTableModel::compare_ids(left, right) < 0);
        QVERIFY(ReportTableModel::compare_ids(right, left) > 0);
        QCOMPARE(ReportTableModel::compare_ids(left, left), 0);
        // The expected order also matches byte order of the UTF-8 encoding.
        QVERIFY(QByteArray(left.toUtf8()) < QByteArray(right.toUtf8()));
    }

    // Every list is in ascending ID order, as apply_changes requires; "X-1" deletes an ID that was
    // never stored.
    void applied_changes_equal_a_reload_data() {
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("deleted");
        // Stored: B-2, B-4, B-6, B-8; a changed ID that is stored gets new texts.
        QTest::newRow("insert first, middle, last") << QStringList{"A-1", "B-5", "C-9"} << QStringList{};
        QTest::newRow("inserted block") << QStringList{"B-41", "B-42", "B-43"} << QStringList{};
        QTest::newRow("update in place") << QStringList{"B-4", "B-8"} << QStringList{};
        QTest::newRow("delete runs") << QStringList{} << QStringList{"B-2", "B-4", "B-8", "X-1"};
        QTest::newRow("everything") << QStringList{"A-1", "B-4", "B-7", "B-71"} << QStringList{"B-2", "B-6"};
        QTest::newRow("all gone, then new") << QStringList{"Z-1"} << QStringList{"B-2", "B-4", "B-6", "B-8"};
    }

    // Rows, derived values and kept sort ranks after applying changes are those of a
    // model loaded with the outcome; the signals keep a proxy's view consistent.
    void applied_changes_equal_a_reload() {
        // The expected outcome is kept in a QMap keyed by ID, whose values come out in key order;
        // for these ASCII IDs that is the same as compare_ids order.
        QFETCH(QStringList, changed);
        QFETCH(QStringList, deleted);
        QMap<QString, BugReport> stored;
        for (const char *id : {"B-2", "B-4", "B-6", "B-8"})
            stored.insert(QString::fromLatin1(id), report(QString::fromLatin1(id), QStringLiteral("Low")));
        // Loaded from the map's values, the rows start out in the ascending ID order that
        // apply_changes needs.
        ReportTableModel model(stored.values());
        const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Ranks built before the change must be carried over.
        for (int column : {int(BugReport::Id), int(BugReport::Priority), int(BugReport::Description)})
            QVERIFY(model.sort_ranks(column, Qt::CaseInsensitive));

        // A changed report gets priority "High" and a new description, so an update in place is
        // visible in the priority and description columns.
        QList<BugReport> changed_reports;
        for (const QString &id : changed) {
            BugReport changed_report = report(id, QStringLiteral("High"));
            changed_report.description = QStringLiteral("new ") + id;
            changed_reports.append(changed_report);
            stored.insert(id, changed_report);
        }
        for (const QString &id : deleted)
            stored.remove(id);
        // Deleted IDs are removed from the expected map before the call, so the reference model
        // below holds exactly the outcome.
        QVERIFY(model.apply_changes(changed_reports, deleted));

        // A freshly loaded model is the reference for rows, normalized priorities, the ID index
        // and the ranks.
        const ReportTableModel expected(stored.values());
        QCOMPARE(model.rowCount(), expected.rowCount());
        for (int row = 0; row < model.rowCount(); ++row) {
            QVERIFY(model.report(row) == expected.report(row));
            QCOMPARE(model.normalized_priority(row), expected.normalized_priority(row));
            // The ID index points at each row's new position after inserts and deletes.
            QCOMPARE(model.row_of_id(model.report(row).id), row);
        }
        // Every column is compared in both case modes, including columns whose ranks were not
        // asked for before the change.
        for (int column = 0; column < BugReport::FieldCount; ++column) {
            for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
                QCOMPARE(*model.sort_ranks(column, cs), *expected.sort_ranks(column, cs));
        }
    }

    // Each list mixes IDs whose order differs between compare_ids and QString::compare, or between
    // case modes.
    void id_ranks_follow_text_comparison_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("plain") << QStringList{"BUG-1", "BUG-10", "BUG-2", "bug-1"};
        QTest::newRow("umlaut") << QStringList{"Z-1", "a-1", "\u00c4-1"};
        QTest::newRow("beyond the BMP") << QStringList{"A-1", "\uFF21-1", "\U0001F41B-1"};
    }

    // The ID column's ranks equal those QString::compare gives, whichever way the model
    // works them out.
    void id_ranks_follow_text_comparison() {
        QFETCH(QStringList, ids);
        std::sort(ids.begin(), ids.end(),
                  [](const QString &a, const QString &b) { return ReportTableModel::compare_ids(a, b) < 0; });
        QList<BugReport> reports;
        for (const QString &id : ids)
            reports.append(report(id, QString()));
        const ReportTableModel model(reports);
        for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            // Ranks are indexed by row; because the check below is an equivalence, texts that
            // compare equal, such as "BUG-1" and "bug-1" without case, must get equal ranks.
            const std::vector<int> &ranks = *model.sort_ranks(BugReport::Id, cs);
            for (int a = 0; a < ids.size(); ++a) {
                for (int b = 0; b < ids.size(); ++b)
                    QCOMPARE(ranks[size_t(a)] < ranks[size_t(b)], ids[a].compare(ids[b], cs) < 0);
            }
        }
    }

    // Both precondition failures are tried: rows out of order in the model, then changes out of
    // order in the call.
    void changes_out_of_id_order_are_refused() {
        ReportTableModel model(
            {report(QStringLiteral("B-2"), QString()), report(QStringLiteral("B-1"), QString())});
        // The stored rows B-2, B-1 descend, so even a single well-formed change is refused and the
        // rows stay as they were.
        QVERIFY(!model.apply_changes({report(QStringLiteral("B-3"), QString())}, {}));
        QCOMPARE(model.rowCount(), 2);
        ReportTableModel ordered({report(QStringLiteral("B-1"), QString())});
        // The stored row is fine, but the changes B-3, B-2 descend, so the call is refused without
        // inserting either.
        QVERIFY(!ordered.apply_changes(
            {report(QStringLiteral("B-3"), QString()), report(QStringLiteral("B-2"), QString())}, {}));
        QCOMPARE(ordered.rowCount(), 1);
    }

    void changes_next_to_misread_ids_are_refused_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("changed");
        // Stored as the bytes "B" 0x80, read as "B" U+FFFD: SQLite puts it before "B\u00e9".
        QTest::newRow("a row misread") << QStringList{"A1", "B\uFFFD", "C1"} << QStringList{"B\u00e9"};
        // Here the misread ID is in the changes and the stored rows are plain ASCII.
        QTest::newRow("a change misread") << QStringList{"A1", "C1"} << QStringList{"B\uFFFD"};
    }
    // Where SQLite puts a report whose ID is not valid UTF-8 cannot be told from its text.
    void changes_next_to_misread_ids_are_refused() {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, changed);
        QList<BugReport> reports;
        for (const QString &id : rows)
            reports.append(report(id, QString()));
        ReportTableModel model(reports);
        QList<BugReport> changed_reports;
        for (const QString &id : changed)
            changed_reports.append(report(id, QString()));
        // A change whose place among the rows depends on a misread ID is refused, and the model
        // keeps all its rows.
        QVERIFY(!model.apply_changes(changed_reports, {}));
        QCOMPARE(model.rowCount(), rows.size());
        // An empty change set succeeds only when no stored ID contains U+FFFD, so a misread row
        // blocks every later change, while a misread change only blocks its own call.
        QVERIFY(model.apply_changes({}, {}) == !rows.join(QString()).contains(QChar::ReplacementCharacter));
    }
};

QTEST_MAIN(TestReportTableModel)
#include "test_report_table_model.moc"
