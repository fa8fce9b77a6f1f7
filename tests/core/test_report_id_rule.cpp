/*
 * Checks that every store operation naming a report by ID matches only the exact stored ID. The
 * data function pairs each of nine operations with the exact ID and four near misses: blanks
 * around it, a tab and no-break space, and lower case. Only the exact ID is expected to act. For a
 * refused ID, the test function compares the returned message and checks that BUG-1, its status,
 * the history count, the single attachment and the attachment folders are all unchanged.
 */
#include "core/store/data_manager.h"
#include "support/test_support.h"

#include <QDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

// Every operation that names a stored report by its ID uses the ID exactly as passed.
class TestReportIdRule : public test_support::StoreTestCase {
    Q_OBJECT

    QString source_file() {
        // Gives the attachment operations a real file to copy in; every call uses the same path
        // under the temporary folder.
        const QString path = tmp_->filePath(QStringLiteral("sources/log.txt"));
        test_support::write_file(path, "log");
        return path;
    }

    // Runs a one-value query on the store's own connection, such as the COUNT(*) snapshots taken
    // before and after an operation.
    int count(const char *sql) { return store_->conn->execAndGet(sql).getInt(); }

private Q_SLOTS:
    // QtTest calls init before each data row, so every row starts with BUG-1 stored as Resolved
    // and with one attachment, whatever the previous row deleted or added.
    void init() {
        open_store();
        BugReport report;
        report.id = QStringLiteral("BUG-1");
        report.description = QStringLiteral("Crash on start");
        report.status = QStringLiteral("Resolved");
        QVERIFY(store_->add_bug(report).success);
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source_file()).success);
    }

    void ids_are_used_as_passed_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        // Nine operations times five IDs give 45 rows, and 9 of them expect the operation to act.
        const QStringList operations = {"bug_exists",         "get_bug",         "update_item",
                                        "update_bug_details", "delete_item",     "bulk_delete_items",
                                        "get_history",        "get_attachments", "add_attachment"};
        const QList<QPair<const char *, QString>> ids = {
            {"exact", QStringLiteral("BUG-1")},
            {"leading blank", QStringLiteral(" BUG-1")},
            {"trailing blank", QStringLiteral("BUG-1 ")},
            {"tab and no-break space", QStringLiteral("\tBUG-1\u00a0")},
            {"other case", QStringLiteral("bug-1")},
        };
        for (const QString &operation : operations) {
            // found is true only where the ID equals BUG-1 exactly, so blanks, a no-break space or
            // another letter case must all miss.
            for (const auto &[name, id] : ids)
                QTest::addRow("%s, %s", qPrintable(operation), name) << operation << id << (id == "BUG-1");
        }
    }
    void ids_are_used_as_passed() {
        QFETCH(QString, operation);
        QFETCH(QString, id);
        QFETCH(bool, found);
        // Taken before the operation, because a refused update or delete must not write history
        // even when the bug row itself stays as it was.
        const int history_before = count("SELECT COUNT(*) FROM bug_history");

        // acted means the operation found or changed something: a true return, a present report, a
        // non-empty list, or a successful OperationResult.
        bool acted = false;
        QString message;
        if (operation == "bug_exists") {
            acted = store_->bug_exists(id);
        } else if (operation == "get_bug") {
            acted = store_->get_bug(id).has_value();
        } else if (operation == "update_item") {
            const OperationResult result =
                store_->update_item(id, QStringLiteral("Closed"), QString(), QString());
            acted = result.success;
            message = result.message;
        } else if (operation == "update_bug_details") {
            const OperationResult result =
                store_->update_bug_details(id, {{QStringLiteral("priority"), QStringLiteral("High")}});
            acted = result.success;
            message = result.message;
        } else if (operation == "delete_item") {
            acted = store_->delete_item(id);
        } else if (operation == "bulk_delete_items") {
            const OperationResult result = store_->bulk_delete_items({id});
            acted = result.success;
            message = result.message;
        } else if (operation == "get_history") {
            acted = !store_->get_history(id).isEmpty();
        } else if (operation == "get_attachments") {
            acted = !store_->get_attachments(id).isEmpty();
        } else if (operation == "add_attachment") {
            const OperationResult result = store_->add_attachment(id, source_file());
            acted = result.success;
            message = result.message;
        }
        // Rows that acted stop here, since the exact ID may legitimately delete BUG-1, change its
        // status or add an attachment.
        QCOMPARE(acted, found);
        if (found)
            return;

        // A refused ID changes nothing: no row, no history, no folder of its own.
        static const QHash<QString, QString> kRefusals = {
            {"update_item", "The selected bug no longer exists."},
            {"update_bug_details", "The selected bug no longer exists."},
            {"bulk_delete_items",
             "One or more selected bug reports no longer exist. Refresh the table and try again."},
            {"add_attachment", "Select an existing bug report first."},
        };
        // Operations with no entry in kRefusals leave message as a default QString, and value()
        // returns a default QString as well, so those rows compare equal too.
        QCOMPARE(message, kRefusals.value(operation));
        QVERIFY(store_->bug_exists(QStringLiteral("BUG-1")));
        // Still Resolved proves that neither update_item's Closed nor any other change reached
        // BUG-1 through a near-miss ID.
        QCOMPARE(store_->get_bug(QStringLiteral("BUG-1"))->status, QStringLiteral("Resolved"));
        QCOMPARE(count("SELECT COUNT(*) FROM bug_history"), history_before);
        // Only init's attachment row remains, and the attachment root still holds BUG-1's folder
        // alone, so a refused add_attachment created no folder for the near-miss ID.
        QCOMPARE(count("SELECT COUNT(*) FROM attachments"), 1);
        QCOMPARE(QDir(store_->attachments_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("BUG-1")});
    }
};

QTEST_GUILESS_MAIN(TestReportIdRule)
#include "test_report_id_rule.moc"
