/*
 * Exercises DataManager's catalogue of program/version pairs through the store_ member supplied by
 * test_support::StoreTestCase. Checks that adding trims its input, that listing comes back in byte
 * order, and that duplicate pairs are refused when they differ only in A–Z letter case. Also
 * covers updating and deleting by id, including unknown ids, and checks that catalogue edits leave
 * an existing bug report's version text unchanged. The helpers labels and id_of read everything
 * back through get_all_versions, so each check sees only what the store returns.
 */
#include "core/store/data_manager.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Keeps the order of get_all_versions, so comparing the result against a list also checks the
// listing order.
QStringList labels(DataManager &store) {
    QStringList result;
    for (const VersionEntry &entry : store.get_all_versions())
        result << entry.program + QStringLiteral(" - ") + entry.version;
    return result;
}

} // namespace

class TestVersions : public test_support::StoreTestCase {
    Q_OBJECT

    qint64 id_of(const QString &program, const QString &version) {
        // Linear scan with exact, case-sensitive matching; returns -1 when no entry matches.
        for (const VersionEntry &entry : store_->get_all_versions()) {
            if (entry.program == program && entry.version == version)
                return entry.id;
        }
        return -1;
    }

private Q_SLOTS:
    // The expected list puts "App - 1.5" before "App - 10.0" before "App - 9.0" ('.' 0x2E precedes
    // '0' 0x30, and '1' precedes '9'), and "Zed" before "app" because 'Z' 0x5A precedes 'a' 0x61.
    void add_trims_and_lists_in_byte_order() {
        QVERIFY(store_->get_all_versions().isEmpty());
        // The leading no-break space and the tab are trimmed, so this is stored and listed as "App
        // - 9.0".
        const OperationResult added =
            store_->add_version(QStringLiteral(" \u00a0App "), QStringLiteral("\t9.0 "));
        QCOMPARE(added.success, true);
        QCOMPARE(added.message, QStringLiteral("Program and version added."));
        for (const char *version : {"10.0", "1.5"})
            QVERIFY(store_->add_version(QStringLiteral("App"), QLatin1String(version)).success);
        QVERIFY(store_->add_version(QStringLiteral("app"), QStringLiteral("2")).success);
        QVERIFY(store_->add_version(QStringLiteral("Zed"), QStringLiteral("1")).success);
        QCOMPARE(labels(*store_), QStringList({QStringLiteral("App - 1.5"), QStringLiteral("App - 10.0"),
                                               QStringLiteral("App - 9.0"), QStringLiteral("Zed - 1"),
                                               QStringLiteral("app - 2")}));
    }

    // Each row runs after "Äpp-Tool"/"v1.0" has been added. " ÄPP-TOOL "/"V1.0" is refused because
    // it differs only in A–Z case and Ä matches exactly, while "äpp-tool" differs at Ä versus ä,
    // outside A–Z, so it counts as a new pair.
    void add_refusals_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        const QString required = QStringLiteral("Program and version are required.");
        const QString exists = QStringLiteral("This program and version already exist.");
        QTest::newRow("blank program") << " \t"
                                       << "1.0" << false << required;
        QTest::newRow("blank version") << "App"
                                       << "\u00a0" << false << required;
        QTest::newRow("same pair, A-Z case") << " ÄPP-TOOL "
                                             << "V1.0" << false << exists;
        QTest::newRow("other case beyond A-Z")
            << "äpp-tool"
            << "v1.0" << true << QStringLiteral("Program and version added.");
    }
    void add_refusals() {
        QFETCH(QString, program);
        QFETCH(QString, version);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QVERIFY(store_->add_version(QStringLiteral("Äpp-Tool"), QStringLiteral("v1.0")).success);
        const OperationResult result = store_->add_version(program, version);
        QCOMPARE(result.success, success);
        QCOMPARE(result.message, message);
        // The count confirms that a refused add leaves the catalogue unchanged.
        QCOMPARE(store_->get_all_versions().size(), success ? 2 : 1);
    }

    void update_and_delete() {
        QVERIFY(store_->add_version(QStringLiteral("App"), QStringLiteral("1.0")).success);
        QVERIFY(store_->add_version(QStringLiteral("Tool"), QStringLiteral("2.0")).success);
        const qint64 app = id_of(QStringLiteral("App"), QStringLiteral("1.0"));
        const qint64 tool = id_of(QStringLiteral("Tool"), QStringLiteral("2.0"));

        // Changing an entry to a case variant of its own pair succeeds and keeps its id, so the
        // duplicate check does not count the entry being updated.
        OperationResult result = store_->update_version(app, QStringLiteral(" APP "), QStringLiteral("1.0"));
        QCOMPARE(result.success, true);
        QCOMPARE(result.message, QStringLiteral("Program and version updated."));
        QCOMPARE(id_of(QStringLiteral("APP"), QStringLiteral("1.0")), app);

        // Refused because "tool"/"2.0" matches the other entry apart from A–Z case.
        result = store_->update_version(app, QStringLiteral("tool"), QStringLiteral("2.0"));
        QCOMPARE(result.success, false);
        QCOMPARE(result.message, QStringLiteral("This program and version already exist."));
        result = store_->update_version(tool, QStringLiteral(" "), QStringLiteral("2.0"));
        QCOMPARE(result.message, QStringLiteral("Program and version are required."));

        // An unknown id changes nothing; another entry's pair is still refused first.
        result = store_->update_version(9999, QStringLiteral("tool"), QStringLiteral("2.0"));
        QCOMPARE(result.message, QStringLiteral("This program and version already exist."));
        // An unknown id with a new pair fails; only the fact that a message is present is checked,
        // not its text.
        result = store_->update_version(9999, QStringLiteral("New"), QStringLiteral("3.0"));
        QCOMPARE(result.success, false);
        QVERIFY(!result.message.isEmpty());
        QCOMPARE(labels(*store_), QStringList({QStringLiteral("APP - 1.0"), QStringLiteral("Tool - 2.0")}));

        // Deleting returns false for an id that never existed or is already gone.
        QCOMPARE(store_->delete_version(9999), false);
        QCOMPARE(store_->delete_version(tool), true);
        QCOMPARE(store_->delete_version(tool), false);
        QCOMPARE(labels(*store_), QStringList({QStringLiteral("APP - 1.0")}));
    }

    // The report stores its version as the text "App - 1.0", which must survive both renaming and
    // deleting the catalogue entry.
    void catalogue_changes_leave_reports_alone() {
        QVERIFY(store_->add_version(QStringLiteral("App"), QStringLiteral("1.0")).success);
        BugReport report;
        report.id = QStringLiteral("BUG-1");
        report.description = QStringLiteral("d");
        report.version = QStringLiteral("App - 1.0");
        QVERIFY(store_->add_bug(report).success);
        const qint64 id = store_->get_all_versions().value(0).id;
        QVERIFY(store_->update_version(id, QStringLiteral("App"), QStringLiteral("1.1")).success);
        QVERIFY(store_->delete_version(id));
        QCOMPARE(store_->get_bug(QStringLiteral("BUG-1"))->version, QStringLiteral("App - 1.0"));
    }
};

QTEST_GUILESS_MAIN(TestVersions)
#include "test_versions.moc"
