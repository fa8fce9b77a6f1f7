#include "core/file_names.h"
#include "core/store/attachment_files.h"
#include "core/store/data_manager.h"
#include "locked_file.h"
#include "platform/platform.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

qint64 insert_attachment_row(DataManager &store, const QString &bug_id, const QString &stored_path) {
    SQLite::Statement insert(*store.conn,
                             "INSERT INTO attachments (bug_id, original_name, stored_path, added_at) "
                             "VALUES (?, 'evidence.txt', ?, '2024-01-01T00:00:00+00:00')");
    insert.bind(1, bug_id.toStdString());
    insert.bind(2, stored_path.toStdString());
    insert.exec();
    return store.conn->getLastInsertRowid();
}

int attachment_rows(DataManager &store) {
    return store.conn->execAndGet("SELECT COUNT(*) FROM attachments").getInt();
}

} // namespace

class TestAttachments : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<DataManager> store_;
    QString data_;

    void add_report(const QString &id) {
        BugReport report;
        report.id = id;
        report.type = QStringLiteral("UI");
        report.description = QStringLiteral("Report ") + id;
        const OperationResult result = store_->add_bug(report);
        QVERIFY2(result.success, qPrintable(result.message));
    }

    // A source file outside the data folder.
    QString source(const QString &name, const QByteArray &content = "content") {
        const QString path = tmp_->filePath(QStringLiteral("sources/") + name);
        test_support::write_file(path, content);
        return path;
    }

    HistoryEntry newest_history(const QString &id) {
        const QList<HistoryEntry> history = store_->get_history(id);
        return history.isEmpty() ? HistoryEntry() : history.first();
    }

private Q_SLOTS:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        data_ = tmp_->filePath(QStringLiteral("data"));
        store_ = std::make_unique<DataManager>(data_ + QStringLiteral("/tracker_data.db"));
        add_report(QStringLiteral("BUG-1"));
    }
    void cleanup() { store_.reset(); }

    void refusals_write_nothing_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        const QString no_report = QStringLiteral("Select an existing bug report first.");
        const QString no_file = QStringLiteral("The selected file does not exist.");
        QTest::newRow("unknown report") << "BUG-2"
                                        << "sources/a.txt" << no_report;
        QTest::newRow("empty ID") << ""
                                  << "sources/a.txt" << no_report;
        QTest::newRow("blank ID") << "   "
                                  << "sources/a.txt" << no_report;
        QTest::newRow("missing file") << "BUG-1"
                                      << "sources/missing.txt" << no_file;
        QTest::newRow("folder") << "BUG-1"
                                << "sources" << no_file;
    }
    void refusals_write_nothing() {
        QFETCH(QString, id);
        QFETCH(QString, file);
        QFETCH(QString, message);
        source(QStringLiteral("a.txt"));
        const OperationResult result = store_->add_attachment(id, tmp_->filePath(file));
        QCOMPARE(result.success, false);
        QCOMPARE(result.message, message);
        QCOMPARE(attachment_rows(*store_), 0);
        QVERIFY(!QFileInfo::exists(store_->attachments_root));
        QCOMPARE(store_->get_history(QStringLiteral("BUG-1")).size(), 1);
    }

    void attach_copies_file_with_times_and_permissions() {
        const QString path = source(QStringLiteral("a#b c.txt"), "line 1\r\nline 2\n");
        const QDateTime modified = QDateTime::currentDateTime().addDays(-30);
        const QDateTime accessed = QDateTime::currentDateTime().addDays(-3);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
            QVERIFY(file.setFileTime(accessed, QFileDevice::FileAccessTime));
        }
        const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(path, permissions));

        const OperationResult result = store_->add_attachment(QStringLiteral("BUG-1"), path);
        QCOMPARE(result.message, QStringLiteral("File 'a#b c.txt' attached."));
        QVERIFY(result.success);

        const QList<AttachmentEntry> entries = store_->get_attachments(QStringLiteral("BUG-1"));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].original_name, QStringLiteral("a#b c.txt"));
        QVERIFY2(QRegularExpression(QStringLiteral("^attachments\\\\BUG-1\\\\[0-9a-f]{10}_a_b c\\.txt$"))
                     .match(entries[0].stored_path)
                     .hasMatch(),
                 qPrintable(entries[0].stored_path));
        QCOMPARE(entries[0].added_at.size(), 25);

        const QString copy = store_->resolve_attachment_path(entries[0].stored_path);
        QCOMPARE(QFileInfo(copy).absolutePath(),
                 QFileInfo(store_->attachments_root + "/BUG-1").canonicalFilePath());
        // Times first: reading the copy may move its access time.
        const QFileInfo info(copy);
        QCOMPARE(info.lastModified().toMSecsSinceEpoch(), modified.toMSecsSinceEpoch());
        QCOMPARE(info.lastRead().toMSecsSinceEpoch(), accessed.toMSecsSinceEpoch());
        QCOMPARE(QFile::permissions(copy) & 0x7077, permissions); // owner, group and other bits
        QCOMPARE(test_support::read_file(copy), QByteArray("line 1\r\nline 2\n"));

        const HistoryEntry history = newest_history(QStringLiteral("BUG-1"));
        QCOMPARE(history.action, QStringLiteral("attached"));
        QCOMPARE(history.field, QStringLiteral("attachment"));
        QCOMPARE(history.old_value, QString(""));
        QCOMPARE(history.new_value, QStringLiteral("a#b c.txt"));
    }

    void same_name_twice_gives_two_copies() {
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("log.txt"), "first"))
                    .success);
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("log.txt"), "second"))
                    .success);
        const QList<AttachmentEntry> entries = store_->get_attachments(QStringLiteral("BUG-1"));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].original_name, entries[1].original_name);
        QVERIFY(entries[0].stored_path != entries[1].stored_path);
        QCOMPARE(test_support::read_file(store_->resolve_attachment_path(entries[0].stored_path)),
                 QByteArray("first"));
        QCOMPARE(test_support::read_file(store_->resolve_attachment_path(entries[1].stored_path)),
                 QByteArray("second"));
    }

    void name_too_long_with_the_prefix_is_still_attached() {
        // 250 bytes fit the file system alone, but not with the copy's prefix.
        const QString name = QString(246, u'n') + QStringLiteral(".log");
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(name, "long")).success);
        const AttachmentEntry entry = store_->get_attachments(QStringLiteral("BUG-1"))[0];
        QCOMPARE(entry.original_name, name);
        const QString copy = store_->resolve_attachment_path(entry.stored_path);
        QCOMPARE(test_support::read_file(copy), QByteArray("long"));
        QVERIFY(copy.endsWith(QStringLiteral(".log")));
        QVERIFY(QFileInfo(copy).fileName().size() > 200);
        QVERIFY(QFileInfo(copy).fileName().toUtf8().size() <= file_names::MAX_FILE_NAME_BYTES);
    }

    void taken_copy_name_draws_a_new_prefix() {
        const QString folder = tmp_->filePath(QStringLiteral("copies"));
        test_support::write_file(folder + QStringLiteral("/aaaaaaaaaa_x.txt"), "other attachment");
        const QString path = source(QStringLiteral("x.txt"), "new");

        QStringList prefixes = {QStringLiteral("aaaaaaaaaa"), QStringLiteral("bbbbbbbbbb")};
        QString error;
        const QString target = attachment_files::copy_with_fresh_prefix(
            path, folder, QStringLiteral("x.txt"), [&] { return prefixes.takeFirst(); }, &error);
        QCOMPARE(target, folder + QStringLiteral("/bbbbbbbbbb_x.txt"));
        // The copy waits under its partial name until its row is committed.
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(test_support::read_file(attachment_files::partial_path(target)), QByteArray("new"));
        QCOMPARE(test_support::read_file(folder + QStringLiteral("/aaaaaaaaaa_x.txt")),
                 QByteArray("other attachment"));

        // When every draw is taken the copy fails and the other file stays as it was.
        const QString none = attachment_files::copy_with_fresh_prefix(
            path, folder, QStringLiteral("x.txt"), [] { return QStringLiteral("aaaaaaaaaa"); }, &error);
        QVERIFY(none.isEmpty());
        QVERIFY(!error.isEmpty());
        QCOMPARE(test_support::read_file(folder + QStringLiteral("/aaaaaaaaaa_x.txt")),
                 QByteArray("other attachment"));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }

    void full_disk_is_named_and_leaves_no_folder() {
        test_support::SmallDisk disk(store_->attachments_root, 64 * 1024);
        if (!disk.isValid())
            QSKIP("A small disk cannot be mounted here.");
        const OperationResult result = store_->add_attachment(
            QStringLiteral("BUG-1"), source(QStringLiteral("big.log"), QByteArray(300000, 'x')));
        QCOMPARE(result.success, false);
        QVERIFY2(result.message.contains(QStringLiteral("No space left")), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("big.log")), qPrintable(result.message));
        QVERIFY(!QFileInfo::exists(store_->attachments_root + QStringLiteral("/BUG-1")));
        QCOMPARE(attachment_rows(*store_), 0);
    }

    // A copy that fails part-way leaves no copy and no folder the call made.
    void failed_copy_leaves_no_new_folder_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("folder_existed"); // the attachments folder, before the call
        QTest::newRow("write refused, first attachment") << "file size limit" << false;
        QTest::newRow("write refused, attachments folder in use") << "file size limit" << true;
        QTest::newRow("out of memory part-way") << "out of memory" << false;
    }
    void failed_copy_leaves_no_new_folder() {
        QFETCH(QString, failure);
        QFETCH(bool, folder_existed);
        if (folder_existed) {
            add_report(QStringLiteral("BUG-2"));
            QVERIFY(store_->add_attachment(QStringLiteral("BUG-2"), source(QStringLiteral("a.txt"))).success);
        }
        const QString big = source(QStringLiteral("big.log"), QByteArray(300000, 'x'));

        OperationResult result;
        if (failure == u"file size limit") {
#ifdef Q_OS_LINUX
            // Writes past 64 KiB are refused, as a disk that fills part-way refuses them.
            {
                const test_support::FileSizeLimit limit(64 * 1024);
                QVERIFY(limit.isValid());
                result = store_->add_attachment(QStringLiteral("BUG-1"), big);
            }
            QVERIFY2(result.message.contains(QStringLiteral("big.log")), qPrintable(result.message));
#else
            QSKIP("A file size limit needs Linux.");
#endif
        } else {
            platform::set_fault_hook([](const char *point) {
                if (std::strcmp(point, "copy chunk written") == 0)
                    throw std::bad_alloc();
            });
            result = store_->add_attachment(QStringLiteral("BUG-1"), big);
            platform::set_fault_hook(nullptr);
        }
        QCOMPARE(result.success, false);
        QCOMPARE(attachment_rows(*store_), folder_existed ? 1 : 0);
        QVERIFY(!QFileInfo::exists(store_->attachments_root + QStringLiteral("/BUG-1")));
        QCOMPARE(QFileInfo::exists(store_->attachments_root), folder_existed);
    }

    // Opening the store deletes the copies no row names any more, and nothing else.
    void opening_deletes_only_copies_no_row_names_data() {
        QTest::addColumn<QString>("file");        // made in the data folder, "" for none
        QTest::addColumn<QString>("link_to");     // when set, file is a link to this
        QTest::addColumn<QString>("stored_path"); // an attachment row of BUG-1, "" for none
        QTest::addColumn<QString>("kept");        // what must be there after, "" for nothing
        QTest::addColumn<QString>("gone");        // what must not, "" for nothing
        const QString copy = QStringLiteral("attachments/BUG-1/aaaaaaaaaa_x.txt");
        QTest::newRow("copy of a deleted report") << "attachments/BUG-9/aaaaaaaaaa_x.txt"
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "attachments/BUG-9/aaaaaaaaaa_x.txt";
        QTest::newRow("copy of a removed attachment") << copy << ""
                                                      << ""
                                                      << "" << copy;
        QTest::newRow("file loose in the folder") << "attachments/loose.txt"
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "attachments/loose.txt";
        QTest::newRow("hidden file") << "attachments/BUG-1/.x"
                                     << ""
                                     << ""
                                     << ""
                                     << "attachments/BUG-1/.x";
        QTest::newRow("named as the store names") << copy << ""
                                                  << "attachments\\BUG-1\\aaaaaaaaaa_x.txt" << copy << "";
        QTest::newRow("named with slashes") << copy << ""
                                            << "attachments/BUG-1/aaaaaaaaaa_x.txt" << copy << "";
        QTest::newRow("named by absolute path") << copy << ""
                                                << "<data>/attachments/BUG-1/aaaaaaaaaa_x.txt" << copy << "";
        QTest::newRow("named through a climbing path")
            << copy << ""
            << "attachments\\BUG-2\\..\\BUG-1\\aaaaaaaaaa_x.txt" << copy << "";
        QTest::newRow("named through a link") << "attachments/BUG-1/link.txt"
                                              << "data/attachments/BUG-2/target.txt"
                                              << "attachments\\BUG-1\\link.txt"
                                              << "data/attachments/BUG-2/target.txt"
                                              << "";
        QTest::newRow("link to a file outside") << "attachments/BUG-1/link.txt"
                                                << "outside.txt"
                                                << ""
                                                << "outside.txt"
                                                << "";
        QTest::newRow("folder linked in from outside") << "attachments/linked"
                                                       << "outside"
                                                       << ""
                                                       << "outside/inside.txt"
                                                       << "";
        QTest::newRow("file beside the folder") << "other.txt"
                                                << ""
                                                << ""
                                                << "data/other.txt"
                                                << "";
        QTest::newRow("partial copy with its row")
            << "attachments/BUG-1/partial_aaaaaaaaaa_x.txt"
            << ""
            << "attachments\\BUG-1\\aaaaaaaaaa_x.txt" << copy << "attachments/BUG-1/partial_aaaaaaaaaa_x.txt";
        QTest::newRow("partial copy without a row") << "attachments/BUG-1/partial_aaaaaaaaaa_x.txt"
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << "attachments/BUG-1/partial_aaaaaaaaaa_x.txt";
        QTest::newRow("row without its file") << ""
                                              << ""
                                              << "attachments\\BUG-1\\aaaaaaaaaa_x.txt"
                                              << ""
                                              << "";
    }
    void opening_deletes_only_copies_no_row_names() {
        QFETCH(QString, file);
        QFETCH(QString, link_to);
        QFETCH(QString, stored_path);
        QFETCH(QString, kept);
        QFETCH(QString, gone);
        // Another report's copy and a file outside, which must stay whatever happens.
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("a.txt"))).success);
        const QString other =
            store_->resolve_attachment_path(store_->get_attachments(QStringLiteral("BUG-1"))[0].stored_path);
        QVERIFY(test_support::write_file(tmp_->filePath(QStringLiteral("outside.txt")), "outside"));
        QVERIFY(test_support::write_file(tmp_->filePath(QStringLiteral("outside/inside.txt")), "inside"));
        QVERIFY(test_support::write_file(data_ + QStringLiteral("/attachments/BUG-2/target.txt"), "target"));
        if (!file.isEmpty()) {
            const QString made = data_ + u'/' + file;
            if (link_to.isEmpty()) {
                QVERIFY(test_support::write_file(made, "leftover"));
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(made).absolutePath()));
                QVERIFY(QFile::link(tmp_->filePath(link_to), made));
            }
        }
        if (!stored_path.isEmpty()) {
            stored_path.replace(QStringLiteral("<data>"), data_);
            insert_attachment_row(*store_, QStringLiteral("BUG-1"), stored_path);
        }
        const int rows = attachment_rows(*store_);
        store_.reset();

        DataManager(data_ + QStringLiteral("/tracker_data.db")).close();

        store_ = std::make_unique<DataManager>(data_ + QStringLiteral("/tracker_data.db"));
        QCOMPARE(attachment_rows(*store_), rows);
        QCOMPARE(test_support::read_file(other), QByteArray("content"));
        QCOMPARE(test_support::read_file(tmp_->filePath(QStringLiteral("outside.txt"))),
                 QByteArray("outside"));
        QCOMPARE(test_support::read_file(tmp_->filePath(QStringLiteral("outside/inside.txt"))),
                 QByteArray("inside"));
        if (!kept.isEmpty()) {
            const QString path =
                kept.startsWith(u"attachments/") ? data_ + u'/' + kept : tmp_->filePath(kept);
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        }
        if (!gone.isEmpty())
            QVERIFY2(!QFileInfo::exists(data_ + u'/' + gone), qPrintable(gone));
        if (!link_to.isEmpty())
            QVERIFY(QFileInfo(data_ + u'/' + file).isSymLink());
    }

    void dot_ids_get_folders_of_their_own() {
        add_report(QStringLiteral("."));
        add_report(QStringLiteral(".."));
        QVERIFY(store_->add_attachment(QStringLiteral("."), source(QStringLiteral("one.txt"))).success);
        QVERIFY(store_->add_attachment(QStringLiteral(".."), source(QStringLiteral("two.txt"))).success);
        const QString root = QFileInfo(store_->attachments_root).canonicalFilePath();
        const QString one =
            store_->resolve_attachment_path(store_->get_attachments(QStringLiteral("."))[0].stored_path);
        const QString two =
            store_->resolve_attachment_path(store_->get_attachments(QStringLiteral(".."))[0].stored_path);
        QCOMPARE(QFileInfo(one).absolutePath(), root + QStringLiteral("/_"));
        QCOMPARE(QFileInfo(two).absolutePath(), root + QStringLiteral("/__"));
        QVERIFY(QFileInfo(one).isFile());
        QVERIFY(QFileInfo(two).isFile());
    }

    void resolve_reads_both_separators() {
        const QString base = QFileInfo(store_->database_path).absolutePath();
        QCOMPARE(store_->resolve_attachment_path(QStringLiteral("attachments\\BUG-1\\x.txt")),
                 base + QStringLiteral("/attachments/BUG-1/x.txt"));
        QCOMPARE(store_->resolve_attachment_path(QStringLiteral("attachments/BUG-1/x.txt")),
                 base + QStringLiteral("/attachments/BUG-1/x.txt"));
        QCOMPARE(store_->resolve_attachment_path(QStringLiteral("attachments\\a\\..\\..\\y.txt")),
                 base + QStringLiteral("/y.txt"));
        const QString absolute = QFileInfo(tmp_->path()).canonicalFilePath() + QStringLiteral("/z.txt");
        QCOMPARE(store_->resolve_attachment_path(absolute), absolute);
    }

    void remove_deletes_row_and_copy_and_keeps_order() {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(
                store_->add_attachment(QStringLiteral("BUG-1"), source(QString::fromLatin1(name))).success);
        const QList<AttachmentEntry> before = store_->get_attachments(QStringLiteral("BUG-1"));
        const QString copy = store_->resolve_attachment_path(before[1].stored_path);
        QVERIFY(QFileInfo(copy).isFile());

        const OperationResult result = store_->remove_attachment(before[1].id);
        QCOMPARE(result.message, QStringLiteral("Attached file removed."));
        QVERIFY(result.success);
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(QFileInfo(store_->attachments_root + QStringLiteral("/BUG-1")).isDir());
        const QList<AttachmentEntry> after = store_->get_attachments(QStringLiteral("BUG-1"));
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[0].original_name, QStringLiteral("a.txt"));
        QCOMPARE(after[1].original_name, QStringLiteral("c.txt"));

        const HistoryEntry history = newest_history(QStringLiteral("BUG-1"));
        QCOMPARE(history.action, QStringLiteral("removed"));
        QCOMPARE(history.field, QStringLiteral("attachment"));
        QCOMPARE(history.old_value, QStringLiteral("b.txt"));
        QCOMPARE(history.new_value, QString(""));

        const OperationResult again = store_->remove_attachment(before[1].id);
        QCOMPARE(again.success, false);
        QCOMPARE(again.message, QStringLiteral("The attached file could not be found."));
    }

    void remove_with_copy_gone_succeeds() {
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("a.txt"))).success);
        const AttachmentEntry entry = store_->get_attachments(QStringLiteral("BUG-1"))[0];
        QVERIFY(QFile::remove(store_->resolve_attachment_path(entry.stored_path)));
        const OperationResult result = store_->remove_attachment(entry.id);
        QVERIFY(result.success);
        QCOMPARE(newest_history(QStringLiteral("BUG-1")).action, QStringLiteral("removed"));
    }

    void remove_leaves_files_outside_the_folder_alone_data() {
        QTest::addColumn<QString>("stored_path");
        QTest::addColumn<QString>("victim");
        QTest::newRow("absolute") << "<tmp>/outside.txt"
                                  << "outside.txt";
        QTest::newRow("climbing out") << "attachments\\BUG-1\\..\\..\\..\\outside.txt"
                                      << "outside.txt";
        QTest::newRow("climbing with slashes") << "../outside.txt"
                                               << "outside.txt";
        QTest::newRow("the database") << "tracker_data.db"
                                      << "data/tracker_data.db";
        QTest::newRow("the attachments folder") << "attachments"
                                                << "data/attachments";
        QTest::newRow("link out of the folder") << "attachments\\BUG-1\\link.txt"
                                                << "outside.txt";
    }
    void remove_leaves_files_outside_the_folder_alone() {
        QFETCH(QString, stored_path);
        QFETCH(QString, victim);
        test_support::write_file(tmp_->filePath(QStringLiteral("outside.txt")), "keep me");
        QVERIFY(QDir().mkpath(store_->attachments_root + QStringLiteral("/BUG-1")));
        QVERIFY(QFile::link(tmp_->filePath(QStringLiteral("outside.txt")),
                            store_->attachments_root + QStringLiteral("/BUG-1/link.txt")));
        stored_path.replace(QStringLiteral("<tmp>"), tmp_->path());
        const qint64 id = insert_attachment_row(*store_, QStringLiteral("BUG-1"), stored_path);

        const OperationResult result = store_->remove_attachment(id);
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(attachment_rows(*store_), 0);
        QVERIFY(QFileInfo::exists(tmp_->filePath(victim)));
        QCOMPARE(test_support::read_file(tmp_->filePath(QStringLiteral("outside.txt"))),
                 QByteArray("keep me"));
    }

    void remove_reports_a_copy_that_cannot_be_deleted() {
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("a.txt"))).success);
        const AttachmentEntry entry = store_->get_attachments(QStringLiteral("BUG-1"))[0];
        const QString copy = store_->resolve_attachment_path(entry.stored_path);
        LockedFile lock(copy);
        if (!lock.locked())
            QSKIP("No way to make a file undeletable here");

        const OperationResult result = store_->remove_attachment(entry.id);
        QCOMPARE(result.success, false);
        QVERIFY(!result.message.isEmpty());
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(attachment_rows(*store_), 0);
        QCOMPARE(newest_history(QStringLiteral("BUG-1")).action, QStringLiteral("removed"));
    }
};

QTEST_GUILESS_MAIN(TestAttachments)
#include "test_attachments.moc"
