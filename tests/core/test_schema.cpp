/*
 * Checks how DataManager opens a database file. A new file gets four tables, three indexes and
 * foreign keys switched on. A file holding the older bugs layout is first copied into a backups
 * folder beside it and then upgraded; a failed upgrade leaves the file as it was. A file in the
 * current layout only gets its blank tickets filled, and a file whose tables lack required
 * columns, or that is no database, is refused unchanged. Each test starts from a new temporary
 * folder made by init(); make_old_database writes the file before the store opens it, and the
 * helpers read the result back through separate SQLite connections.
 */
#include "core/store/data_manager.h"
#include "core/store/store_error.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Lists the names of one kind of schema object (table or index), sorted so the comparisons with
// fixed lists do not depend on creation order. Names starting with sqlite_ are left out, such as
// the sqlite_sequence table an AUTOINCREMENT column adds and the automatic index behind a TEXT
// PRIMARY KEY.
QStringList names(SQLite::Database &db, const char *type) {
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
                                "ORDER BY name");
    query.bind(1, type);
    QStringList result;
    while (query.executeStep())
        result << QString::fromStdString(query.getColumn(0).getString());
    return result;
}

// Gives the bugs columns in declaration order, which the joined comparisons below rely on.
QStringList columns(SQLite::Database &db) {
    SQLite::Statement query(db, "PRAGMA table_info(bugs)");
    QStringList result;
    while (query.executeStep())
        result << QString::fromStdString(query.getColumn("name").getString());
    return result;
}

// Only .db files count, sorted by name; a missing backups folder gives an empty list.
QStringList backups(const QString &folder) {
    return QDir(folder + QStringLiteral("/backups"))
        .entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
}

// Returns a null QString when there is no row or the value is SQL NULL, so callers can use isNull
// to tell NULL apart from stored text.
QString text(SQLite::Database &db, const std::string &sql) {
    SQLite::Statement query(db, sql);
    if (!query.executeStep() || query.getColumn(0).isNull())
        return QString();
    return QString::fromStdString(query.getColumn(0).getString());
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    // Set again by init() before every test; two_upgrades_in_one_second_get_two_copies also points
    // it at other files.
    QString db_path_;

    // The report columns of the oldest databases, which every later one kept.
    static constexpr char kOldColumns[] = "id TEXT PRIMARY KEY, date TEXT, time TEXT, type TEXT, priority "
                                          "TEXT, description TEXT, status TEXT, solution TEXT, version TEXT";

    // An older database made by hand: the old columns and the given ones for bugs, and rows.
    void make_old_database(const std::string &bug_columns, const std::string &rows) {
        SQLite::Database db(db_path_.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // For example, "studio TEXT" gives the old columns followed by ", studio TEXT".
        db.exec(std::string("CREATE TABLE bugs (") + kOldColumns + ", " + bug_columns + ")");
        // exec runs every statement in the text, so rows may also carry a CREATE INDEX after a
        // semicolon.
        db.exec(rows);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function. Replacing tmp_ destroys the previous folder
    // with its files, and the database file itself does not exist until a test creates it.
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        db_path_ = tmp_->filePath(QStringLiteral("tracker_data.db"));
    }

    void fresh_database_has_tables_and_indexes() {
        DataManager store(db_path_);
        // canonicalFilePath is empty for a file that does not exist, so this also shows that the
        // constructor created the file.
        QCOMPARE(store.database_path, QFileInfo(db_path_).canonicalFilePath());
        QCOMPARE(store.attachments_root,
                 QFileInfo(db_path_).canonicalPath() + QStringLiteral("/attachments"));
        QCOMPARE(names(*store.conn, "table"),
                 QStringList({QStringLiteral("attachments"), QStringLiteral("bug_history"),
                              QStringLiteral("bugs"), QStringLiteral("versions")}));
        QCOMPARE(names(*store.conn, "index"),
                 QStringList({QStringLiteral("idx_attachments_bug"), QStringLiteral("idx_bugs_ticket_id"),
                              QStringLiteral("idx_history_bug")}));
        // A new file has nothing to upgrade, so no backups folder is made.
        QVERIFY(!QFileInfo::exists(tmp_->filePath(QStringLiteral("backups"))));
        QCOMPARE(store.conn->execAndGet("PRAGMA foreign_keys").getInt(), 1);
    }

    // The path goes through a symbolic link and a folder that does not exist yet. The store must
    // create "deeper" and keep the resolved path, e.g. <tmp>/real/deeper/store.db.
    void database_in_a_new_folder_through_a_link() {
        QVERIFY(QDir().mkpath(tmp_->filePath(QStringLiteral("real"))));
        QVERIFY(QFile::link(tmp_->filePath(QStringLiteral("real")), tmp_->filePath(QStringLiteral("link"))));
        DataManager store(tmp_->filePath(QStringLiteral("link/deeper/store.db")));
        QCOMPARE(store.database_path, QFileInfo(tmp_->filePath(QStringLiteral("real"))).canonicalFilePath() +
                                          QStringLiteral("/deeper/store.db"));
    }

    void old_schemas_are_copied_then_upgraded_data() {
        QTest::addColumn<QString>("bug_columns");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("location_of_bug_1");
        // Only studio exists, so location takes studio's value for BUG-1.
        QTest::newRow("studio without location")
            << "studio TEXT"
            << "INSERT INTO bugs (id, description, studio) VALUES ('BUG-1', 'crash', 'Main Hall'), "
               "('BUG-2', 'slow', NULL)"
            << "Main Hall";
        // Location already exists, so BUG-1 keeps its empty location rather than taking 'Main
        // Hall' from studio.
        QTest::newRow("location and studio")
            << "location TEXT, studio TEXT"
            << "INSERT INTO bugs (id, description, location, studio) VALUES ('BUG-1', 'crash', '', "
               "'Main Hall'), ('BUG-2', 'slow', 'Lab', 'X')"
            << "";
        // Location and ticket_id already hold values; BUG-1 keeps 'Menu' and BUG-2's ticket must
        // still match the pattern after the upgrade.
        QTest::newRow("only created_at missing")
            << "location TEXT, system TEXT, ticket_id TEXT, updated_at TEXT"
            << "INSERT INTO bugs (id, description, location, ticket_id) VALUES ('BUG-1', 'crash', 'Menu', "
               "'T1234A-12345B'), ('BUG-2', 'slow', 'Lab', 'T1234A-12345C')"
            << "Menu";
    }
    void old_schemas_are_copied_then_upgraded() {
        QFETCH(QString, bug_columns);
        QFETCH(QString, rows);
        QFETCH(QString, location_of_bug_1);
        make_old_database(bug_columns.toStdString(), rows.toStdString());

        DataManager store(db_path_);
        const QStringList copies = backups(tmp_->path());
        QCOMPARE(copies.size(), 1);
        // Exactly one pre-upgrade copy, named with digit groups of 8, 6 and 6 characters.
        QVERIFY(QRegularExpression(QStringLiteral("^tracker_pre_upgrade_\\d{8}_\\d{6}_\\d{6}\\.db$"))
                    .match(copies.first())
                    .hasMatch());
        {
            // The copy holds the old layout and rows.
            SQLite::Database copy(
                (tmp_->path() + QStringLiteral("/backups/") + copies.first()).toStdString());
            // The expected list comes from the CREATE text. For "studio TEXT" the string
            // "...version TEXT,studio TEXT" loses " TEXT PRIMARY KEY", then " TEXT", then spaces,
            // giving "id,date,time,type,priority,description,status,solution,version,studio". The
            // PRIMARY KEY removal must come first, or "id PRIMARY KEY" would be left as
            // "idPRIMARYKEY".
            QCOMPARE(columns(copy).join(u','), QString(QLatin1String(kOldColumns) + u',' + bug_columns)
                                                   .remove(QStringLiteral(" TEXT PRIMARY KEY"))
                                                   .remove(QStringLiteral(" TEXT"))
                                                   .remove(u' '));
            QCOMPARE(copy.execAndGet("SELECT COUNT(*) FROM bugs").getInt(), 2);
        }
        const QStringList now = columns(*store.conn);
        // The upgrade drops studio and leaves each of the five listed columns in place.
        QVERIFY(!now.contains(QStringLiteral("studio")));
        for (const char *name : {"location", "system", "ticket_id", "created_at", "updated_at"})
            QVERIFY2(now.contains(QLatin1String(name)), name);
        QCOMPARE(text(*store.conn, "SELECT location FROM bugs WHERE id = 'BUG-1'"), location_of_bug_1);
        // Existing rows get no created_at value from the upgrade.
        QVERIFY(text(*store.conn, "SELECT created_at FROM bugs WHERE id = 'BUG-1'").isNull());
        const QRegularExpression ticket(TICKET_PATTERN);
        QVERIFY(ticket.match(text(*store.conn, "SELECT ticket_id FROM bugs WHERE id = 'BUG-2'")).hasMatch());
    }

    void current_database_gets_blank_tickets_filled_without_copy_data() {
        // The reopened store must fill blanks both with and without the ticket index it creates.
        QTest::addColumn<bool>("keep_index");
        QTest::newRow("ticket index kept") << true;
        QTest::newRow("ticket index dropped") << false;
    }

    void current_database_gets_blank_tickets_filled_without_copy() {
        QFETCH(bool, keep_index);
        {
            // This store is closed at the end of the block, before the second one opens the same
            // file.
            DataManager store(db_path_);
            if (!keep_index)
                store.conn->exec("DROP INDEX idx_bugs_ticket_id");
            store.conn->exec("INSERT INTO bugs (id, ticket_id) VALUES ('A', NULL), ('B', ''), ('C', '   '), "
                             "('D', char(9)), ('E', 'T0000A-00000A'), ('F', x'2020'), ('G', ' x'), "
                             "('H', char(9, 32)), ('I', '!')");
        }
        DataManager store(db_path_);
        // The layout is current, so no pre-upgrade copy is made.
        QVERIFY(backups(tmp_->path()).isEmpty());
        const QRegularExpression ticket(TICKET_PATTERN);
        QSet<QString> tickets;
        // NULL, an empty string, spaces only and the blob in row F count as blank and get tickets.
        // The tab in D, the tab and space in H, ' x', '!' and an existing ticket are kept as they
        // are, as checked below.
        for (const char *id : {"A", "B", "C", "F"}) {
            const QString value =
                text(*store.conn, std::string("SELECT ticket_id FROM bugs WHERE id = '") + id + "'");
            QVERIFY2(ticket.match(value).hasMatch(), qPrintable(value));
            tickets.insert(value);
        }
        // Four distinct values, so one fill never hands out the same ticket twice.
        QCOMPARE(tickets.size(), 4);
        QCOMPARE(text(*store.conn, "SELECT ticket_id FROM bugs WHERE id = 'D'"), QStringLiteral("\t"));
        QCOMPARE(text(*store.conn, "SELECT ticket_id FROM bugs WHERE id = 'E'"),
                 QStringLiteral("T0000A-00000A"));
        QCOMPARE(text(*store.conn, "SELECT ticket_id FROM bugs WHERE id = 'G'"), QStringLiteral(" x"));
        QCOMPARE(text(*store.conn, "SELECT ticket_id FROM bugs WHERE id = 'H'"), QStringLiteral("\t "));
        QCOMPARE(text(*store.conn, "SELECT ticket_id FROM bugs WHERE id = 'I'"), QStringLiteral("!"));
    }

    // A file with only a versions table is not treated as an older bugs layout: bugs is created
    // without any copy being made.
    void versions_only_database_gets_no_copy() {
        {
            SQLite::Database db(db_path_.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE versions (id INTEGER PRIMARY KEY AUTOINCREMENT, program TEXT NOT NULL, "
                    "version TEXT NOT NULL)");
        }
        DataManager store(db_path_);
        QVERIFY(!QFileInfo::exists(tmp_->filePath(QStringLiteral("backups"))));
        QVERIFY(names(*store.conn, "table").contains(QStringLiteral("bugs")));
    }

    void failed_upgrade_leaves_database_as_it_was() {
        // An index on studio makes dropping the column fail after location was added.
        make_old_database("studio TEXT", "INSERT INTO bugs (id, description, studio) VALUES ('BUG-1', "
                                         "'crash', 'Main Hall');"
                                         "CREATE INDEX idx_studio ON bugs(studio)");
        // The failure surfaces as SQLite::Exception, not as StoreError.
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, DataManager{db_path_});
        SQLite::Database db(db_path_.toStdString());
        // Same derivation as above: ", studio" becomes ",studio", so the column list is exactly
        // the old one.
        QCOMPARE(columns(db).join(u','), QString(QLatin1String(kOldColumns) + QStringLiteral(", studio"))
                                             .remove(QStringLiteral(" TEXT PRIMARY KEY"))
                                             .remove(QStringLiteral(" TEXT"))
                                             .remove(u' '));
        QCOMPARE(text(db, "SELECT studio FROM bugs"), QStringLiteral("Main Hall"));
        // The versions table the upgrade would add is missing too, so all upgrade steps were
        // undone together.
        QVERIFY(!names(db, "table").contains(QStringLiteral("versions")));
        // The copy made before the upgrade stays behind.
        QCOMPARE(backups(tmp_->path()).size(), 1);
    }

    void foreign_database_is_refused_unchanged_data() {
        QTest::addColumn<QByteArray>("setup"); // SQL, or the file's bytes when it is no database
        QTest::addColumn<QString>("missing");  // the missing column the refusal names
        QTest::newRow("bugs without time")
            << QByteArray("CREATE TABLE bugs (id TEXT PRIMARY KEY, date TEXT, type TEXT, priority TEXT, "
                          "description TEXT, status TEXT, solution TEXT, version TEXT, studio TEXT);"
                          "INSERT INTO bugs (id) VALUES ('BUG-1')")
            << "\"bugs\" has no column \"time\"";
        QTest::newRow("bugs without description")
            << QByteArray("CREATE TABLE bugs (id TEXT PRIMARY KEY, date TEXT, time TEXT, type TEXT, "
                          "priority TEXT, status TEXT, solution TEXT, version TEXT)")
            << "\"bugs\" has no column \"description\"";
        QTest::newRow("versions without program")
            << QByteArray("CREATE TABLE versions (id INTEGER PRIMARY KEY, name TEXT)")
            << "\"versions\" has no column \"program\"";
        // An empty missing value makes the test write these bytes raw, and since every string
        // contains "", only the general refusal text is checked.
        QTest::newRow("no database at all") << QByteArray("ID;Date\r\nBUG-1;today\r\n") << "";
    }
    void foreign_database_is_refused_unchanged() {
        QFETCH(QByteArray, setup);
        QFETCH(QString, missing);
        if (missing.isEmpty()) {
            QVERIFY(test_support::write_file(db_path_, setup));
        } else {
            SQLite::Database db(db_path_.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec(setup.toStdString());
        }
        QFile file(db_path_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        QString message;
        // If the constructor does not throw, message stays empty and the checks below fail.
        try {
            DataManager store(db_path_);
        } catch (const StoreError &error) {
            message = error.message();
        }
        // The path is expected with native separators, i.e. backslashes on Windows.
        QVERIFY2(message.contains(QDir::toNativeSeparators(db_path_)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("is not a database this program can open")),
                 qPrintable(message));
        QVERIFY2(message.contains(missing), qPrintable(message));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file must be unchanged byte for byte, with no backups folder and no leftover
        // rollback journal.
        QCOMPARE(file.readAll(), before);
        QVERIFY(!QFileInfo::exists(tmp_->filePath(QStringLiteral("backups"))));
        QVERIFY(!QFileInfo::exists(db_path_ + QStringLiteral("-journal")));
    }

    void pre_upgrade_copy_that_cannot_be_made_stops_the_upgrade() {
        make_old_database("studio TEXT", "INSERT INTO bugs (id, studio) VALUES ('BUG-1', 'Hall')");
        // A plain file named backups keeps the folder from being made, so the pre-upgrade copy
        // fails.
        QVERIFY(test_support::write_file(tmp_->filePath(QStringLiteral("backups")), "a file in the way"));
        QVERIFY_THROWS_EXCEPTION(StoreError, DataManager{db_path_});
        SQLite::Database db(db_path_.toStdString());
        // Studio is still there: the upgrade did not start without its copy.
        QVERIFY(columns(db).contains(QStringLiteral("studio")));
    }

    void duplicate_tickets_stop_with_a_named_cause() {
        {
            DataManager store(db_path_);
            // Dropping the index lets two rows share one ticket; the next open must refuse and
            // name that ticket.
            store.conn->exec("DROP INDEX idx_bugs_ticket_id");
            store.conn->exec("INSERT INTO bugs (id, ticket_id) VALUES ('A', 'T1111A-11111A'), "
                             "('B', 'T1111A-11111A')");
        }
        try {
            DataManager store(db_path_);
            QFAIL("opening should fail");
        } catch (const StoreError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("T1111A-11111A")), qPrintable(error.message()));
        }
    }

    void two_upgrades_in_one_second_get_two_copies() {
        for (const char *name : {"one.db", "two.db"}) {
            db_path_ = tmp_->filePath(QLatin1String(name));
            // "SELECT 1" inserts no rows. Both files live in the same folder, so both copies go to
            // one backups folder and need different names even when made within the same second.
            make_old_database("studio TEXT", "SELECT 1");
            DataManager store(db_path_);
        }
        QCOMPARE(backups(tmp_->path()).size(), 2);
    }

    void close_twice_is_harmless() {
        DataManager store(db_path_);
        store.close();
        store.close();
        QVERIFY(!store.conn);
        // After close the store has no connection, and generating a ticket throws StoreError.
        QVERIFY_THROWS_EXCEPTION(StoreError, store.generate_ticket_id());
    }

    void default_database_lives_in_the_data_folder() {
        test_support::TempDataHome home;
        // While home exists, the default constructor puts tracker_data.db in home.dataFolder() and
        // creates it.
        DataManager store;
        QCOMPARE(store.database_path, home.dataFolder() + QStringLiteral("/tracker_data.db"));
        QVERIFY(QFileInfo(store.database_path).isFile());
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
