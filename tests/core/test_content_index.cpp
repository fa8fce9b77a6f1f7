/*
 * Tests ContentIndex, which holds one content hash and report ID per stored report in bug_content,
 * on a fresh empty database per test. Reports are written through store, and the expected index is
 * recomputed with the content-hash SQL function, so the index can be compared entry for entry. The
 * tests cover find's matching and exclusion rules, and when the index is filled or waiting for a
 * refill after another connection's commit. They also cover the suspend and resume pair a bulk
 * writer uses, whose resumed entries must end up the same as the trigger's.
 */
#include "core/store/content_hash.h"
#include "core/store/content_index.h"
#include "core/store/data_manager.h"
#include "support/test_support.h"

#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Stores a report with only an ID, a description and a type; the other content is empty.
void store(SQLite::Database &db, const QString &id, const QString &description,
           const QString &type = QStringLiteral("UI")) {
    SQLite::Statement insert(db, "INSERT INTO bugs (id, description, type) VALUES (?, ?, ?)");
    insert.bind(1, id.toStdString());
    insert.bind(2, description.toStdString());
    insert.bind(3, type.toStdString());
    insert.exec();
}

// Builds a report with no ID and only the description and type set, for find and for computing a
// hash in C++.
BugReport values(const QString &description, const QString &type = QStringLiteral("UI")) {
    BugReport report;
    report.description = description;
    report.type = type;
    return report;
}

// The entries the index should hold: every report's content hash, sorted.
std::vector<qint64> hashes_by_sql(SQLite::Database &db) {
    std::vector<qint64> hashes;
    // Hashes every bugs row, so content shared by several reports appears once per report, as it
    // should in the index.
    SQLite::Statement query(
        db,
        "SELECT quorvin_content_hash(date, time, type, location, description, version, system) FROM bugs");
    while (query.executeStep())
        hashes.push_back(query.getColumn(0).getInt64());
    // Sorted so it can be compared with stored_hashes(true) as a whole.
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

} // namespace

// The content index on a connection of its own: look-ups, the fill at the data version,
// and a bulk writer's suspended insert trigger.
class TestContentIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        schema_ = std::make_unique<test_support::SchemaDatabase>(QStringLiteral("index.db"));
        index_ = std::make_unique<ContentIndex>(schema_->db());
    }
    void cleanup() {
        index_.reset();
        schema_.reset();
    }

    void find_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<QString>("expected"); // empty: no match
        QTest::newRow("same content") << "Audio stutters"
                                      << "UI"
                                      << ""
                                      << "B-2";
        // Case and surrounding blanks are ignored in both the description and the type.
        QTest::newRow("other case and blanks") << "  AUDIO stutters "
                                               << "ui"
                                               << ""
                                               << "B-2";
        // C-3 and A-1 differ only in case; A-1 wins as the lower ID, even though C-3 was stored
        // first.
        QTest::newRow("first in ID order") << "Crash on save"
                                           << "UI"
                                           << ""
                                           << "A-1";
        // Excluding A-1 falls through to the next match, C-3.
        QTest::newRow("first excluded") << "Crash on save"
                                        << "UI"
                                        << "A-1"
                                        << "C-3";
        QTest::newRow("only match excluded") << "Audio stutters"
                                             << "UI"
                                             << "B-2"
                                             << "";
        // The type is part of the content, so the same description with another type does not
        // match.
        QTest::newRow("other field differs") << "Audio stutters"
                                             << "Sound"
                                             << ""
                                             << "";
        QTest::newRow("no such content") << "Never seen"
                                         << "UI"
                                         << ""
                                         << "";
    }
    void find() {
        QFETCH(QString, description);
        QFETCH(QString, type);
        QFETCH(QString, exclude);
        QFETCH(QString, expected);
        // Stored in reverse ID order, so "first in ID order" is not just the first one inserted.
        store(schema_->db(), QStringLiteral("C-3"), QStringLiteral("Crash on save"));
        store(schema_->db(), QStringLiteral("B-2"), QStringLiteral("Audio stutters"));
        store(schema_->db(), QStringLiteral("A-1"), QStringLiteral("crash on save"));
        const std::optional<QString> excluded =
            exclude.isEmpty() ? std::nullopt : std::optional<QString>(exclude);
        const std::optional<QString> wanted =
            expected.isEmpty() ? std::nullopt : std::optional<QString>(expected);
        QCOMPARE(index_->find(values(description, type), excluded), wanted);
    }

    // Opening leaves the index waiting; a look-up fills it, the triggers keep it current
    // with this connection's writes, and another connection's commit asks for a refill.
    void fills_at_the_data_version() {
        {
            // This write comes from another connection after the index was built, before anything
            // has filled the index.
            SQLite::Database other(schema_->path().toStdString(), SQLite::OPEN_READWRITE);
            other.exec("INSERT INTO bugs (id, description) VALUES ('A-1', 'first')");
        }
        // The index is ready but not filled: bug_content exists and stays empty until something
        // fills it.
        QVERIFY(index_->ready());
        QVERIFY(!index_->filled());
        QCOMPARE(test_support::count(schema_->db(), "SELECT count(*) FROM bug_content"), 0);
        // sync fills the index from the stored reports, giving A-1's single entry.
        index_->sync();
        QVERIFY(index_->filled());
        QCOMPARE(test_support::count(schema_->db(), "SELECT count(*) FROM bug_content"), 1);
        // A write on this connection goes in through the trigger and does not cost the filled
        // state.
        store(schema_->db(), QStringLiteral("A-2"), QStringLiteral("second"));
        QVERIFY(index_->filled());
        QCOMPARE(test_support::count(schema_->db(), "SELECT count(*) FROM bug_content"), 2);
        {
            SQLite::Database other(schema_->path().toStdString(), SQLite::OPEN_READWRITE);
            other.exec("INSERT INTO bugs (id, description) VALUES ('A-3', 'third')");
        }
        // Another connection's commit makes the index unfilled again.
        QVERIFY(!index_->filled());
        // find refills before looking it up; the null type matches the row the other connection
        // stored without a type.
        QCOMPARE(index_->find(values(QStringLiteral("third"), QString()), std::nullopt),
                 std::optional<QString>(QStringLiteral("A-3")));
        QVERIFY(index_->filled());
        QCOMPARE(test_support::count(schema_->db(), "SELECT count(*) FROM bug_content"), 3);
    }

    // A bulk writer's reports, inserted while the trigger is away, end up in the index
    // (at once when it is filled, by the first look-up when not), the trigger comes back,
    // and a rollback takes back both.
    void suspended_insert_trigger_data() {
        QTest::addColumn<bool>("filled_before");
        QTest::addColumn<bool>("commit");
        QTest::newRow("filled, committed") << true << true;
        QTest::newRow("waiting, committed") << false << true;
        QTest::newRow("filled, rolled back") << true << false;
        QTest::newRow("waiting, rolled back") << false << false;
    }
    void suspended_insert_trigger() {
        QFETCH(bool, filled_before);
        QFETCH(bool, commit);
        store(schema_->db(), QStringLiteral("A-1"), QStringLiteral("stored"));
        // Only the "filled" rows fill the index before the bulk write.
        if (filled_before)
            index_->sync();
        {
            SQLite::Transaction transaction(schema_->db());
            // The assertion needs the index to hold A-1 here in both rows, whether or not sync
            // ran.
            QCOMPARE(index_->stored_hashes(true), hashes_by_sql(schema_->db()));
            index_->suspend_insert_trigger();
            store(schema_->db(), QStringLiteral("B-1"), QStringLiteral("bulk one"));
            store(schema_->db(), QStringLiteral("B-2"), QStringLiteral("bulk two"));
            // B-1 and B-2 are not added while the trigger is suspended.
            QCOMPARE(test_support::count(schema_->db(), "SELECT count(*) FROM bug_content"),
                     1); // A-1, by the trigger
            const std::string one = "B-1", two = "B-2";
            // The entries are passed in reverse, with hashes computed in C++ that must equal the
            // SQL function's, as the comparison after the commit checks.
            index_->resume_insert_trigger(
                {{signature_hash(content_signature(values("bulk two", "UI"))), two},
                 {signature_hash(content_signature(values("bulk one", "UI"))), one}});
            // C-1 is inserted after resume, so the trigger adds it.
            store(schema_->db(), QStringLiteral("C-1"), QStringLiteral("after"));
            if (commit)
                transaction.commit();
        }
        index_->sync();
        // A committed run holds A-1, B-1, B-2 and C-1; a rolled-back run holds only A-1.
        QCOMPARE(test_support::count(schema_->db(), "SELECT count(*) FROM bug_content"), commit ? 4 : 1);
        QCOMPARE(index_->stored_hashes(true), hashes_by_sql(schema_->db()));
        QCOMPARE(index_->find(values(QStringLiteral("bulk one")), std::nullopt),
                 commit ? std::optional<QString>(QStringLiteral("B-1")) : std::nullopt);
        // D-1 is found in both rows, so the trigger is active again even after a rollback.
        store(schema_->db(), QStringLiteral("D-1"), QStringLiteral("trigger back"));
        QCOMPARE(index_->find(values(QStringLiteral("trigger back")), std::nullopt),
                 std::optional<QString>(QStringLiteral("D-1")));
    }

    // Many reports back at once, around the number a statement inserts, with an entry
    // passed twice and reports sharing a hash: each ends up in the index once, and each
    // is found.
    void resumed_insert_trigger_enters_every_report_data() {
        QTest::addColumn<int>("reports");
        for (int reports : {1, 2, 63, 64, 65, 128, 129, 200})
            QTest::addRow("%d reports", reports) << reports;
    }
    void resumed_insert_trigger_enters_every_report() {
        QFETCH(int, reports);
        store(schema_->db(), QStringLiteral("A-1"), QStringLiteral("stored"));
        index_->sync();
        std::vector<std::string> ids;
        std::vector<QString> descriptions;
        {
            SQLite::Transaction transaction(schema_->db());
            index_->suspend_insert_trigger();
            for (int i = 0; i < reports; ++i) {
                // The IDs are not padded, so ID order is string order: B-10 sorts before B-2, and
                // the search below compares the same way.
                ids.push_back(QStringLiteral("B-%1").arg(i + 1).toStdString());
                // Every third one shares its content with the one before.
                descriptions.push_back(QStringLiteral("bulk %1").arg(i - (i % 3 == 2 ? 1 : 0)));
                store(schema_->db(), QString::fromStdString(ids.back()), descriptions.back());
            }
            // The views point into ids, which is complete by now, so they stay valid during the
            // resume.
            std::vector<std::pair<qint64, std::string_view>> inserted;
            for (int i = 0; i < reports; ++i)
                inserted.emplace_back(signature_hash(content_signature(values(descriptions[size_t(i)]))),
                                      ids[size_t(i)]);
            // Repeats the first entry, which must not give a second row.
            inserted.push_back(inserted.front());
            index_->resume_insert_trigger(inserted);
            transaction.commit();
        }
        QVERIFY(index_->filled());
        // One row per bulk report plus A-1; the repeated entry adds nothing.
        QCOMPARE(test_support::count(schema_->db(), "SELECT count(*) FROM bug_content"), qint64(reports) + 1);
        // Every ID must be stored as text, even though it was passed as a string_view.
        QCOMPARE(
            test_support::count(schema_->db(), "SELECT count(*) FROM bug_content WHERE typeof(id) <> 'text'"),
            0);
        QCOMPARE(index_->stored_hashes(true), hashes_by_sql(schema_->db()));
        // Checks the first, middle and last descriptions; with 1 report all three are index 0.
        for (int i : {0, reports / 2, reports - 1}) {
            const QString &description = descriptions[size_t(i)];
            const std::optional<QString> found = index_->find(values(description), std::nullopt);
            QVERIFY2(found, qPrintable(description));
            // The first report of that content, in ID order.
            QString first;
            // Expects the lowest ID with that description, since find returns the first in ID
            // order: B-2 and B-3 both have bulk 1, so B-2.
            for (size_t j = 0; j < ids.size(); ++j) {
                const QString id = QString::fromStdString(ids[j]);
                if (descriptions[j] == description && (first.isEmpty() || id < first))
                    first = id;
            }
            QCOMPARE(*found, first);
        }
    }

    // A bugs table from before the report columns existed gets no index.
    void no_index_without_report_columns() {
        // Drops the index on the test database before building one on the old-style file.
        index_.reset();
        SQLite::Database old(schema_->filePath(QStringLiteral("old.db")).toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // This table has no report columns such as description or type.
        old.exec("CREATE TABLE bugs (id TEXT PRIMARY KEY, title TEXT)");
        index_ = std::make_unique<ContentIndex>(old);
        // On such a table the index is never ready, and the calls below must make no bug_content
        // objects in temp.
        QVERIFY(!index_->ready());
        QVERIFY(!index_->filled());
        index_->sync();
        index_->suspend_insert_trigger();
        index_->resume_insert_trigger({});
        QCOMPARE(test_support::count(
                     old, "SELECT count(*) FROM temp.sqlite_master WHERE name LIKE 'bug_content%'"),
                 0);
        // index_ is a member and would otherwise outlive old, the local connection it was built
        // on.
        index_.reset(); // before its connection goes
    }

private:
    std::unique_ptr<test_support::SchemaDatabase> schema_;
    std::unique_ptr<ContentIndex> index_;
};

QTEST_GUILESS_MAIN(TestContentIndex)
#include "test_content_index.moc"
