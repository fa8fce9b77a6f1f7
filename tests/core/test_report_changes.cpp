/*
 * Tests the store's change feed (take_changes and forget_changes) and its statistics. The test
 * keeps its own copy of the reports in rows_ and a report_statistics::Counter, both fed only from
 * take_changes. After random writes, including attachments, rolled-back SQL and edits that empty
 * the status, the copy must equal fetch_all and the counted statistics must equal get_statistics.
 * Other tests cover reads that change nothing, another connection's commit, forgetting and a
 * change limit. The last test checks the statistics against the three SQL queries in
 * statistics_by_sql.
 */
#include "core/report_statistics.h"
#include "core/store/data_manager.h"
#include "support/random_workload.h"
#include "support/test_support.h"

#include <QFile>
#include <QMap>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Statuses and priorities that SQLite's trim() and lower() treat in ways QString's own
// trimmed() and toLower() would not.
test_support::WorkloadTexts feed_texts() {
    test_support::WorkloadTexts texts;
    texts.id_stems = {QStringLiteral("R-")};
    texts.id_numbers = 30;
    // SQLite's trim() removes only spaces by default, so "\tOpen" stays apart from "Open"; its
    // lower() folds only ASCII, so "ÖFFEN" and "hİgh" keep their non-ASCII letters.
    texts.statuses = {QStringLiteral("Open"),        QStringLiteral(" closed "),   QStringLiteral("Resolved"),
                      QStringLiteral("IN PROGRESS"), QStringLiteral("\tOpen"),     QStringLiteral("ÖFFEN"),
                      QStringLiteral("   "),         QStringLiteral("Unspecified")};
    texts.priorities = {QStringLiteral("High"), QStringLiteral(" high"),    QStringLiteral("CRITICAL"),
                        QStringLiteral("Low"),  QStringLiteral("blocking"), QStringLiteral("hİgh")};
    texts.words = {QStringLiteral("crash"), QStringLiteral("Straße"), QStringLiteral("lag"),
                   QStringLiteral("STRASSE"), QStringLiteral("flicker")};
    // Every policy, and IDs that repeat within a file.
    texts.import_policies = {DuplicatePolicy::new_id, DuplicatePolicy::skip, DuplicatePolicy::update,
                             DuplicatePolicy::stop};
    return texts;
}

// The statistics as the three SQL queries that define them give them.
ReportStatistics statistics_by_sql(SQLite::Database &database) {
    ReportStatistics stats;
    // The total counts every row, whatever its status.
    stats.total = database.execAndGet("SELECT COUNT(*) FROM bugs").getInt64();
    SQLite::Statement by_status(
        database, "SELECT lower(trim(status)), COUNT(*) FROM bugs GROUP BY lower(trim(status))");
    while (by_status.executeStep()) {
        QString key = QString::fromStdString(by_status.getColumn(0).getString());
        // An empty key, from a blank or missing status, is filed under "unspecified"; += merges it
        // with rows whose status already reads so.
        if (key.isEmpty())
            key = QStringLiteral("unspecified");
        stats.by_status[key] += by_status.getColumn(1).getInt64();
    }
    // Priority is lowered but not trimmed, so " high" does not count as urgent.
    stats.urgent = database
                       .execAndGet("SELECT COUNT(*) FROM bugs WHERE lower(priority) IN "
                                   "('high', 'critical', 'urgent', 'blocking')")
                       .getInt64();
    // value() gives 0 for a status no row has.
    stats.open = stats.by_status.value(QStringLiteral("open"));
    stats.in_progress = stats.by_status.value(QStringLiteral("in progress"));
    stats.resolved = stats.by_status.value(QStringLiteral("resolved"));
    stats.closed = stats.by_status.value(QStringLiteral("closed"));
    return stats;
}

} // namespace

// Uses store_ and tmp_ from StoreTestCase.
class TestReportChanges : public test_support::StoreTestCase {
    Q_OBJECT

    // The reader's copy of the reports, kept from the change feed alone.
    QMap<QString, BugReport> rows_;
    report_statistics::Counter counter_;
    // Reseeded per data row in feed_follows_random_work.
    test_support::RandomWorkload workload_{feed_texts()};

    // A full read rebuilds both the rows and the counter from nothing.
    void load_all() {
        rows_.clear();
        counter_ = {};
        for (const BugReport &report : store_->fetch_all()) {
            rows_.insert(report.id, report);
            counter_.add(report);
        }
    }

    // A full reload replaces the copy; otherwise deletions come before changes, so an ID that is
    // both deleted and changed ends up present.
    void apply(const ReportChanges &changes) {
        if (changes.full_reload) {
            load_all();
            return;
        }
        for (const QString &id : changes.deleted) {
            // A deleted ID must be gone from the store, or any report get_bug returns for it must
            // carry a different ID.
            QVERIFY2(!store_->bug_exists(id) || store_->get_bug(id)->id != id, qPrintable(id));
            if (const auto old = rows_.find(id); old != rows_.end()) {
                counter_.remove(*old);
                rows_.erase(old);
            }
        }
        for (const BugReport &report : changes.changed) {
            // The old version leaves the counter before the new one is added, so no report is
            // counted twice.
            if (const auto old = rows_.find(report.id); old != rows_.end())
                counter_.remove(*old);
            rows_.insert(report.id, report);
            counter_.add(report);
        }
    }

    // The copy equals a fresh read, row for row and field for field (no value apart
    // from empty text), and its counted statistics equal the store's.
    void check_copy() {
        const QList<BugReport> all = store_->fetch_all();
        QCOMPARE(rows_.size(), all.size());
        for (const BugReport &report : all) {
            QVERIFY2(rows_.contains(report.id), qPrintable(report.id));
            QVERIFY2(rows_.value(report.id) == report, qPrintable(report.id));
        }
        test_support::compare_statistics(counter_.statistics(), store_->get_statistics());
    }

    QString stored_id() { return workload_.some_id(rows_.keys()); }

    // Writes that end in a rollback, whole or to a savepoint.
    void rolled_back_writes() {
        SQLite::Database &database = *store_->conn;
        // Half the time the undone work sits in a whole transaction, half the time under a
        // savepoint inside an outer one.
        const bool whole = workload_.bounded(2) == 0;
        database.exec(whole ? "BEGIN" : "SAVEPOINT outer_work");
        if (!whole)
            database.exec(
                "UPDATE bugs SET priority = 'kept' WHERE rowid IN (SELECT rowid FROM bugs LIMIT 1)");
        database.exec("SAVEPOINT undone");
        database.exec("UPDATE bugs SET status = 'Gone'");
        // Renames only reports without attachments.
        database.exec("UPDATE bugs SET id = id || '-x' WHERE id NOT IN (SELECT bug_id FROM attachments)");
        database.exec("INSERT INTO bugs (id, description, status) VALUES ('RB-1', 'rolled back', 'Open')");
        database.exec("DELETE FROM bugs WHERE rowid IN (SELECT rowid FROM bugs LIMIT 2)");
        // Everything after SAVEPOINT undone is taken back, so none of it may appear in the feed.
        database.exec(whole ? "ROLLBACK" : "ROLLBACK TO undone");
        if (!whole)
            database.exec("RELEASE outer_work");
    }

    // The workload's writes, and those only the store's own test makes: attachments,
    // rolled back SQL, and an edit that empties the status.
    void random_step() {
        // Cases 0 to 2 each come up one time in eight; the workload's own step takes the other
        // five.
        switch (workload_.bounded(8)) {
        case 0: {
            // The serial gives each source file a new name.
            const QString source = tmp_->filePath(QStringLiteral("file%1.txt").arg(workload_.serial()));
            QVERIFY(test_support::write_file(source, "attached"));
            store_->add_attachment(stored_id(), source);
            // stored_id is drawn again, so this may be another report; an attachment is removed
            // only if it has one.
            const QList<AttachmentEntry> attachments = store_->get_attachments(stored_id());
            if (!attachments.isEmpty())
                store_->remove_attachment(attachments.first().id);
            break;
        }
        case 1:
            rolled_back_writes();
            break;
        case 2:
            if (workload_.bounded(2) == 0)
                store_->update_item(stored_id(), QString(), QString(), QString());
            else
                store_->update_item(stored_id(), workload_.pick(workload_.texts().statuses),
                                    workload_.pick(workload_.texts().words), QStringLiteral("App - 1.0"));
            break;
        default:
            workload_.step(*store_, rows_.keys());
            break;
        }
    }

private Q_SLOTS:
    void feed_follows_random_work_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    // A reader that applies only what take_changes reports keeps the same reports and
    // statistics as a fresh read, through every kind of write and rollback.
    void feed_follows_random_work() {
        QFETCH(quint32, seed);
        workload_.seed(seed);
        // Thousands of commits: the disk's wait for each would only slow the test.
        store_->conn->exec("PRAGMA synchronous = OFF");
        load_all();
        // The feed starts from this read, with nothing pending from setup.
        store_->forget_changes();
        for (int step = 0; step < 120; ++step) {
            // One to three writes between takes, so changes pile up before each is read.
            const int writes = 1 + int(workload_.bounded(3));
            for (int i = 0; i < writes; ++i)
                random_step();
            const ReportChanges changes = store_->take_changes();
            // Every write here goes through the store's own connection, so a full reload is never
            // expected.
            QVERIFY(!changes.full_reload);
            QVERIFY(std::is_sorted(changes.changed.cbegin(), changes.changed.cend(),
                                   [](const BugReport &a, const BugReport &b) { return a.id < b.id; }));
            apply(changes);
            check_copy();
            // Stops at the first failing step and names it.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after step %1").arg(step)));
        }
    }

    void nothing_changed_reports_nothing() {
        QVERIFY(store_->add_bug(workload_.report()).success);
        store_->forget_changes();
        // Reads alone must produce no change.
        store_->fetch_all();
        store_->get_statistics();
        const ReportChanges changes = store_->take_changes();
        QVERIFY(!changes.full_reload);
        QVERIFY(changes.changed.isEmpty());
        QVERIFY(changes.deleted.isEmpty());
    }

    void another_connection_commit_asks_for_full_reload() {
        QVERIFY(store_->add_bug(workload_.report()).success);
        // Clears what the add left pending.
        store_->take_changes();
        {
            // The second connection commits and closes at the end of this scope.
            SQLite::Database other(store_->database_path.toStdString(), SQLite::OPEN_READWRITE);
            other.exec("UPDATE bugs SET status = 'Closed'");
        }
        QVERIFY(store_->take_changes().full_reload);
        // Only once: the reader has reloaded since.
        QVERIFY(!store_->take_changes().full_reload);
    }

    // A reader that has just read every report forgets what was pending, another
    // connection's commit included.
    void forgotten_changes_are_not_reported() {
        QVERIFY(store_->add_bug(workload_.report()).success);
        {
            SQLite::Database other(store_->database_path.toStdString(), SQLite::OPEN_READWRITE);
            other.exec("UPDATE bugs SET status = 'Closed'");
        }
        store_->forget_changes();
        const ReportChanges changes = store_->take_changes();
        QVERIFY(!changes.full_reload);
        QVERIFY(changes.changed.isEmpty());
        QVERIFY(changes.deleted.isEmpty());
    }

    void more_changes_than_asked_for_ask_for_full_reload() {
        for (int i = 0; i < 5; ++i) {
            BugReport report = workload_.report();
            report.id = QStringLiteral("M-%1").arg(i);
            report.description = QStringLiteral("report %1").arg(i);
            QVERIFY(store_->add_bug(report).success);
        }
        // Five pending changes exceed the limit of 4, so only a full reload is reported, with no
        // list.
        ReportChanges changes = store_->take_changes(4);
        QVERIFY(changes.full_reload);
        QVERIFY(changes.changed.isEmpty());
        // Only the one deletion is pending now, within the limit.
        QVERIFY(store_->delete_item(QStringLiteral("M-1")));
        changes = store_->take_changes(4);
        QVERIFY(!changes.full_reload);
        QCOMPARE(changes.deleted, QStringList{QStringLiteral("M-1")});
    }

    void counted_statistics_equal_the_sql_definition_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("priority");
        QTest::newRow("plain") << "Open"
                               << "High";
        QTest::newRow("blanks around") << "  in progress "
                                       << "Critical";
        // trim() keeps the tab, so this is not "closed" and not urgent.
        QTest::newRow("tab is kept") << "\tClosed"
                                     << "\tHigh";
        QTest::newRow("no-break space is kept") << "\u00a0Resolved"
                                                << "Urgent\u00a0";
        // lower() leaves non-ASCII capitals alone, so neither value folds to a known key.
        QTest::newRow("non-ASCII upper stays") << "ÖFFEN"
                                               << "HİGH";
        QTest::newRow("ASCII upper folds") << "RESOLVED"
                                           << "BLOCKING";
        // Blanks only trim to empty and count as unspecified; the leading blank keeps " high" from
        // being urgent.
        QTest::newRow("blanks only") << "   "
                                     << " high";
        QTest::newRow("empty") << ""
                               << "";
        // A null QString binds as NULL below.
        QTest::newRow("no value") << QString() << QString();
        QTest::newRow("literal unspecified") << " UNSPECIFIED "
                                             << "urgent";
        // The Kelvin sign is not ASCII, so lower() leaves it and the key stays apart from "key".
        QTest::newRow("kelvin sign") << "\u212Aey"
                                     << "critical";
        // The trailing blank keeps "high " from being urgent.
        QTest::newRow("beyond BMP") << "\U0001F41B open"
                                    << "high ";
    }

    // get_statistics and the counter over read reports both follow SQLite's trim() and
    // lower() as the three defining queries do.
    void counted_statistics_equal_the_sql_definition() {
        QFETCH(QString, status);
        QFETCH(QString, priority);
        SQLite::Statement insert(*store_->conn, "INSERT INTO bugs (id, status, priority) VALUES (?, ?, ?)");
        const QStringList others = {QStringLiteral("Open"), QStringLiteral("open "),
                                    QStringLiteral("unspecified")};
        // S-0 to S-2 hold the fixed statuses ("Open" and "open " both count as open), and S-3
        // holds the row's status.
        for (int i = 0; i <= others.size(); ++i) {
            insert.reset();
            insert.bind(1, QStringLiteral("S-%1").arg(i).toStdString());
            const QString &text = i < others.size() ? others[i] : status;
            if (text.isNull())
                insert.bind(2);
            else
                insert.bind(2, text.toStdString());
            if (priority.isNull())
                insert.bind(3);
            else
                insert.bind(3, priority.toStdString());
            insert.exec();
        }
        const ReportStatistics expected = statistics_by_sql(*store_->conn);
        test_support::compare_statistics(store_->get_statistics(), expected);
        // Statistics worked out from the fetched reports must agree as well.
        test_support::compare_statistics(report_statistics::of(store_->fetch_all()), expected);

        report_statistics::Counter counter;
        for (const BugReport &report : store_->fetch_all())
            counter.add(report);
        // This relies on fetch_all returning S-3 last, the row deleted below.
        const BugReport last = store_->fetch_all().last();
        counter.remove(last);
        store_->conn->exec("DELETE FROM bugs WHERE id = 'S-3'");
        test_support::compare_statistics(counter.statistics(), statistics_by_sql(*store_->conn));
    }
};

QTEST_GUILESS_MAIN(TestReportChanges)
#include "test_report_changes.moc"
