/*
 * Exercises how the store attaches files to reports, removes them, and, when opened or listing,
 * settles copies left under their partial names, checking which files on disk change and which
 * stay byte for byte. Each case starts from init's fresh temporary folder, holding a store on
 * data/tracker_data.db with one report, BUG-1, and cleanup closes that store. Helpers write source
 * files outside the data folder, insert attachment rows straight through the store's SQLite
 * connection, and snapshot the files under a folder. make_shape builds whole folder layouts for
 * the data-driven opening case. Failures are forced through platform::set_fault_hook at named
 * points, file size limits, small disks and LockedFile, and each hook is cleared before the
 * asserts.
 */
#include "core/file_names.h"
#include "core/store/attachment_files.h"
#include "core/store/data_manager.h"
#include "locked_file.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Writes an attachments row without add_attachment, so a case can store any stored_path: one
// outside the attachments folder, one in another spelling, or one naming no file. Returns the new
// row's id, the value remove_attachment takes; original_name and added_at are fixed.
qint64 insert_attachment_row(DataManager &store, const QString &bug_id, const QString &stored_path) {
    SQLite::Statement insert(*store.conn,
                             "INSERT INTO attachments (bug_id, original_name, stored_path, added_at) "
                             "VALUES (?, 'evidence.txt', ?, '2024-01-01T00:00:00+00:00')");
    insert.bind(1, bug_id.toStdString());
    insert.bind(2, stored_path.toStdString());
    insert.exec();
    return store.conn->getLastInsertRowid();
}

// Counts the table's rows directly rather than through get_attachments, which in these cases can
// also finish or drop copies while it lists.
int attachment_rows(DataManager &store) {
    return store.conn->execAndGet("SELECT COUNT(*) FROM attachments").getInt();
}

} // namespace

class TestAttachments : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    // The store under the case. It is reset to close it before its database is swapped or
    // reopened, or before store_ is reused for another database.
    std::unique_ptr<DataManager> store_;
    QString data_;

    // A failing QVERIFY2 returns from this helper only, so its caller carries on; callers that
    // must stop check QTest::currentTestFailed, as the opening case does after make_shape.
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
        // Sources go to tmp/sources, beside the data folder rather than inside it, so a copy the
        // store makes never shares a path with its source.
        const QString path = tmp_->filePath(QStringLiteral("sources/") + name);
        test_support::write_file(path, content);
        return path;
    }

    HistoryEntry newest_history(const QString &id) {
        const QList<HistoryEntry> history = store_->get_history(id);
        // The first entry is taken as the newest. An empty history yields a default entry, so the
        // comparisons after it fail instead of first() being called on an empty list.
        return history.isEmpty() ? HistoryEntry() : history.first();
    }

    void attach(const QString &id, const QString &name, const QByteArray &content = "content") {
        // Each call writes a new source under the given name before attaching it, so two
        // attachments of one name can hold different content.
        const OperationResult result = store_->add_attachment(id, source(name, content));
        QVERIFY2(result.success, qPrintable(result.message));
    }

    // Makes one shape of a data folder, and of what lies around it, in folder, for a store
    // opened on its tracker_data.db. store_ is closed afterwards.
    void make_shape(const QString &shape, const QString &folder) {
        // Every shape but the linked one opens its store on this path. The linked one opens it in
        // tmp/synced and then makes this path a link to that file.
        const QString database = QDir(folder).filePath(QStringLiteral("tracker_data.db"));
        auto write = [&](const char *relative, const QByteArray &content) {
            QVERIFY2(test_support::write_file(QDir(folder).filePath(QLatin1String(relative)), content),
                     relative);
        };
        // No store is opened for this shape: attachment files with no database beside them, which
        // the opening must keep although no row names them.
        if (shape == u"portable folder with files") {
            write("attachments/invoices/2025-03.pdf", "%PDF invoice");
            write("attachments/BUG-1/notes.txt", "notes");
            return;
        }
        // The data file is a link into a synced folder, whose attachments folder holds the
        // user's photos too.
        const bool linked = shape == u"linked data file";
        const QString synced = tmp_->filePath(QStringLiteral("synced"));
        store_ =
            std::make_unique<DataManager>(linked ? synced + QStringLiteral("/tracker_data.db") : database);
        add_report(QStringLiteral("BUG-1"));
        attach(QStringLiteral("BUG-1"), QStringLiteral("a.txt"), "first attachment");
        // From here, BUG-1 has one attachment, a.txt, already copied and committed.
        if (shape == u"restored backup") {
            // Copied over the data file by hand, with the attachments made since left in place.
            const OperationResult backup = store_->create_backup();
            QVERIFY2(backup.success, qPrintable(backup.message));
            attach(QStringLiteral("BUG-1"), QStringLiteral("b.txt"), "after the backup");
            add_report(QStringLiteral("BUG-2"));
            attach(QStringLiteral("BUG-2"), QStringLiteral("c.txt"), "report after the backup");
            // Closed before the data file is removed and the backup copied over it; backup.message
            // is used as the backup file's path. This leaves b.txt, BUG-2 and c.txt with copies on
            // disk but no rows.
            store_.reset();
            QVERIFY(QFile::remove(database));
            QVERIFY(QFile::copy(backup.message, database));
        } else if (shape == u"missing data file" || shape == u"empty data file") {
            // The data file is removed, or cut to zero bytes, after a.txt is copied, leaving a
            // copy that no readable row names.
            store_.reset();
            if (shape == u"missing data file")
                QVERIFY(QFile::remove(database));
            else
                QVERIFY(QFile::resize(database, 0));
        } else if (linked) {
            // The store wrote neither beach.jpg, in the synced attachments folder, nor own.txt, in
            // the attachments folder beside the link, so both must stay as they are.
            QVERIFY(
                test_support::write_file(synced + QStringLiteral("/attachments/photos/beach.jpg"), "beach"));
            write("attachments/BUG-1/0123456789_own.txt", "beside the link");
            QVERIFY(QFile::link(synced + QStringLiteral("/tracker_data.db"), database));
        } else if (shape == u"hand-made files and folders") {
            // None of these is among the expected removals, so each must stay byte for byte.
            // Several are nonetheless named like copies or partial copies, lie above or below a
            // report's folder, or sit in a dot-named folder.
            write("attachments/notes.txt", "notes");
            write("attachments/mine/sub/file.txt", "mine");
            write("attachments/mine/sub/partial_0123456789_x.txt", "deeper than a report's folder");
            write("attachments/partial_0123456789_x.txt", "beside the report folders");
            write("attachments/.stversions/BUG-1/0123456789_a~20250101-101010.txt", "older version");
            write("attachments/BUG-1/notes.txt", "notes of a report");
            write("attachments/BUG-1/.hidden", "hidden");
            write("attachments/BUG-1/0123456789_copy-like.txt", "named like a copy");
            write("attachments/BUG-1/partial_notes.txt", "named partly like a partial copy");
        } else if (shape == u"rows in other forms") {
            // Canonical, so the absolute row holds the folder's path with any links resolved.
            const QString root = QFileInfo(folder).canonicalFilePath();
            // Four rows in forms other than the backslashed one the store writes: absolute,
            // relative to the attachments folder, relative with forward slashes, and one whose
            // file was never made. Opening must leave all three files as they are.
            write("attachments/BUG-1/absolute.txt", "absolute");
            insert_attachment_row(*store_, QStringLiteral("BUG-1"),
                                  root + QStringLiteral("/attachments/BUG-1/absolute.txt"));
            write("attachments/BUG-1/relative.txt", "relative to the attachments folder");
            insert_attachment_row(*store_, QStringLiteral("BUG-1"), QStringLiteral("BUG-1\\relative.txt"));
            write("attachments/BUG-1/slashes.txt", "slashes");
            insert_attachment_row(*store_, QStringLiteral("BUG-1"),
                                  QStringLiteral("attachments/BUG-1/slashes.txt"));
            insert_attachment_row(*store_, QStringLiteral("BUG-1"),
                                  QStringLiteral("attachments\\BUG-1\\aaaaaaaaaa_missing.txt"));
        } else if (shape == u"links") {
            // Links from BUG-1's folder to a file outside the data folder, one of them named like
            // a partial copy, plus a folder link, attachments/linked, whose target holds a
            // partial-named file. No file they lead to may change or go.
            const QString outside = tmp_->filePath(QStringLiteral("outside"));
            QVERIFY(test_support::write_file(outside + QStringLiteral(".txt"), "outside"));
            QVERIFY(
                test_support::write_file(outside + QStringLiteral("/partial_0123456789_x.txt"), "linked in"));
            QVERIFY(QFile::link(outside + QStringLiteral(".txt"),
                                folder + QStringLiteral("/attachments/BUG-1/link.txt")));
            QVERIFY(QFile::link(outside + QStringLiteral(".txt"),
                                folder + QStringLiteral("/attachments/BUG-1/partial_0123456789_link.txt")));
            QVERIFY(QFile::link(outside, folder + QStringLiteral("/attachments/linked")));
        } else if (shape == u"recorded removals") {
            // As a deletion ended after its commit leaves them: one copy inside the folder,
            // and records a damaged or foreign file could hold that lead out of it.
            attach(QStringLiteral("BUG-1"), QStringLiteral("b.txt"));
            // b.txt is attached and then removed the ordinary way, so its copy is already gone
            // before the hand-made records are added.
            QVERIFY(store_->remove_attachment(store_->get_attachments(QStringLiteral("BUG-1")).last().id)
                        .success);
            write("attachments/BUG-1/aaaaaaaaaa_removed.txt", "removed");
            const QString outside = tmp_->filePath(QStringLiteral("outside.txt"));
            QVERIFY(test_support::write_file(outside, "outside"));
            write("kept.txt", "beside the attachments folder");
            QVERIFY(QFile::link(outside, folder + QStringLiteral("/attachments/BUG-1/link.txt")));
            // Six records. Only the first names a file inside the attachments folder. The others
            // lead to a file outside, climb back to kept.txt, name kept.txt directly, pass through
            // a link, or name the attachments folder, and the expected removals hold the first
            // alone.
            for (const QString &path :
                 {QStringLiteral("attachments\\BUG-1\\aaaaaaaaaa_removed.txt"), outside,
                  QStringLiteral("attachments\\BUG-1\\..\\..\\kept.txt"), QStringLiteral("kept.txt"),
                  QStringLiteral("attachments\\BUG-1\\link.txt"), QStringLiteral("attachments")}) {
                SQLite::Statement record(*store_->conn,
                                         "INSERT INTO pending_removals (stored_path) VALUES (?)");
                record.bind(1, path.toStdString());
                record.exec();
            }
        } else if (shape == u"interrupted copies") {
            // Only aaaaaaaaaa_x.txt gets a row, so its partial copy should take that name. The two
            // row-less partials should go, one of them in BUG-9, a report that does not exist.
            insert_attachment_row(*store_, QStringLiteral("BUG-1"),
                                  QStringLiteral("attachments\\BUG-1\\aaaaaaaaaa_x.txt"));
            write("attachments/BUG-1/partial_aaaaaaaaaa_x.txt", "partial");
            write("attachments/BUG-1/partial_bbbbbbbbbb_y.txt", "partial");
            write("attachments/BUG-9/partial_cccccccccc_z.txt", "partial");
        } else {
            // A shape name with no branch ends the whole run rather than passing with nothing
            // made.
            qFatal("no shape %s", qPrintable(shape));
        }
        // Closed here so that the case opens the database with a store of its own.
        store_.reset();
    }

    // Every file below root (a link to a file as the file it names) by its path relative
    // to root, with what it holds. The database files, which the store writes, are left out.
    static QMap<QString, QByteArray> files_under(const QString &root) {
        QMap<QString, QByteArray> files;
        // Hidden brings dot-named files and folders such as .stversions into the snapshot, so
        // their loss or change would show. Folder links are not descended into, since
        // FollowSymlinks is not given.
        QDirIterator walk(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            // Comparing with startsWith rather than equality also leaves out SQLite's companion
            // files named after the database, such as its -journal or -wal file.
            if (!QFileInfo(path).fileName().startsWith(QStringLiteral("tracker_data.db")))
                files.insert(QDir(root).relativeFilePath(path), test_support::read_file(path));
        }
        return files;
    }

private Q_SLOTS:
    void init() {
        // Each case gets a new temporary folder; the previous one is deleted when its
        // QTemporaryDir is replaced.
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        // The database lives in data/, so the sources, copies, outside and shape folders made
        // later lie beside it, not inside its attachments.
        data_ = tmp_->filePath(QStringLiteral("data"));
        store_ = std::make_unique<DataManager>(data_ + QStringLiteral("/tracker_data.db"));
        add_report(QStringLiteral("BUG-1"));
    }
    void cleanup() { store_.reset(); }

    void refusals_write_nothing_data() {
        // Each row gives a report ID and a source path relative to tmp. Unknown or blank IDs, and
        // paths that are not files, must all be refused with the row's message.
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
        // a.txt is written in every row. This also creates the sources folder, so the folder row
        // points at a real folder.
        source(QStringLiteral("a.txt"));
        const OperationResult result = store_->add_attachment(id, tmp_->filePath(file));
        QCOMPARE(result.success, false);
        QCOMPARE(result.message, message);
        QCOMPARE(attachment_rows(*store_), 0);
        // A refusal creates nothing on disk, not even the attachments folder.
        QVERIFY(!QFileInfo::exists(store_->attachments_root));
        // History stays at the single entry BUG-1 had after init, so a refusal records nothing.
        QCOMPARE(store_->get_history(QStringLiteral("BUG-1")).size(), 1);
    }

    void attach_copies_file_with_times_and_permissions() {
        // The '#' and the space exercise name cleaning, and the mixed CRLF and LF line ends show
        // that bytes are copied unchanged. The regex below expects '#' as '_' and the space kept.
        const QString path = source(QStringLiteral("a#b c.txt"), "line 1\r\nline 2\n");
        // These times lie apart from now and from each other, so a copy stamped with the current
        // time, or with the two times swapped, fails the compares below.
        const QDateTime modified = QDateTime::currentDateTime().addDays(-30);
        const QDateTime accessed = QDateTime::currentDateTime().addDays(-3);
        {
            // setFileTime needs an open file; the block closes it before the permissions change.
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
        // The stored path uses backslashes: attachments, then the report's folder, a prefix of ten
        // lowercase hex digits, an underscore and the cleaned name.
        QVERIFY2(QRegularExpression(QStringLiteral("^attachments\\\\BUG-1\\\\[0-9a-f]{10}_a_b c\\.txt$"))
                     .match(entries[0].stored_path)
                     .hasMatch(),
                 qPrintable(entries[0].stored_path));
        // 25 characters is the length of a timestamp with seconds and an offset, such as the
        // 2024-01-01T00:00:00+00:00 that insert_attachment_row writes.
        QCOMPARE(entries[0].added_at.size(), 25);

        const QString copy = store_->resolve_attachment_path(entries[0].stored_path);
        // The right side is canonical, so the resolved copy path is expected with its links
        // resolved too.
        QCOMPARE(QFileInfo(copy).absolutePath(),
                 QFileInfo(store_->attachments_root + "/BUG-1").canonicalFilePath());
        // Times first: reading the copy may move its access time.
        const QFileInfo info(copy);
        QCOMPARE(info.lastModified().toMSecsSinceEpoch(), modified.toMSecsSinceEpoch());
        QCOMPARE(info.lastRead().toMSecsSinceEpoch(), accessed.toMSecsSinceEpoch());
        // The mask keeps Qt's owner, group and other bits and drops its user bits, which describe
        // the running user's access rather than the file's mode.
        QCOMPARE(QFile::permissions(copy) & 0x7077, permissions); // owner, group and other bits
        QCOMPARE(test_support::read_file(copy), QByteArray("line 1\r\nline 2\n"));

        const HistoryEntry history = newest_history(QStringLiteral("BUG-1"));
        QCOMPARE(history.action, QStringLiteral("attached"));
        QCOMPARE(history.field, QStringLiteral("attachment"));
        // An attach records an empty old_value and the original name as new_value.
        QCOMPARE(history.old_value, QString(""));
        QCOMPARE(history.new_value, QStringLiteral("a#b c.txt"));
    }

    void same_name_twice_gives_two_copies() {
        // The second source overwrites the first at the same path only after the first has been
        // copied, so each copy must keep its own content.
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("log.txt"), "first"))
                    .success);
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("log.txt"), "second"))
                    .success);
        const QList<AttachmentEntry> entries = store_->get_attachments(QStringLiteral("BUG-1"));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].original_name, entries[1].original_name);
        // Same original name, different stored paths: the prefix keeps the second copy from
        // replacing the first.
        QVERIFY(entries[0].stored_path != entries[1].stored_path);
        QCOMPARE(test_support::read_file(store_->resolve_attachment_path(entries[0].stored_path)),
                 QByteArray("first"));
        QCOMPARE(test_support::read_file(store_->resolve_attachment_path(entries[1].stored_path)),
                 QByteArray("second"));
    }

    void name_too_long_with_the_prefix_is_still_attached() {
        // 250 bytes fit the file system alone, but not with the copy's prefix.
        const QString name = QString(246, u'n') + QStringLiteral(".log");
        // 246 n's plus .log make 250 ASCII characters, so 250 bytes.
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(name, "long")).success);
        const AttachmentEntry entry = store_->get_attachments(QStringLiteral("BUG-1"))[0];
        QCOMPARE(entry.original_name, name);
        const QString copy = store_->resolve_attachment_path(entry.stored_path);
        QCOMPARE(test_support::read_file(copy), QByteArray("long"));
        // The extension survives the shortening, and more than 200 characters of the name remain.
        QVERIFY(copy.endsWith(QStringLiteral(".log")));
        QVERIFY(QFileInfo(copy).fileName().size() > 200);
        // The limit is compared in UTF-8 bytes.
        QVERIFY(QFileInfo(copy).fileName().toUtf8().size() <= file_names::MAX_FILE_NAME_BYTES);
    }

    void taken_copy_name_draws_a_new_prefix() {
        const QString folder = tmp_->filePath(QStringLiteral("copies"));
        // A file already holds the name the first draw gives, as another attachment's copy would.
        test_support::write_file(folder + QStringLiteral("/aaaaaaaaaa_x.txt"), "other attachment");
        const QString path = source(QStringLiteral("x.txt"), "new");

        // copy_with_fresh_prefix calls the lambda once per try. The first draw meets the existing
        // file, so the copy must land under the second.
        QStringList prefixes = {QStringLiteral("aaaaaaaaaa"), QStringLiteral("bbbbbbbbbb")};
        QString error;
        platform::FileLock lock;
        const QString target = attachment_files::copy_with_fresh_prefix(
            path, folder, QStringLiteral("x.txt"), [&] { return prefixes.takeFirst(); }, &lock, &error);
        QCOMPARE(target, folder + QStringLiteral("/bbbbbbbbbb_x.txt"));
        // The copy waits under its partial name until its row is committed.
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(test_support::read_file(attachment_files::partial_path(target)), QByteArray("new"));
        // The existing file under the first draw's name keeps its content.
        QCOMPARE(test_support::read_file(folder + QStringLiteral("/aaaaaaaaaa_x.txt")),
                 QByteArray("other attachment"));

        // When every draw is taken the copy fails and the other file stays as it was.
        const QString none = attachment_files::copy_with_fresh_prefix(
            path, folder, QStringLiteral("x.txt"), [] { return QStringLiteral("aaaaaaaaaa"); }, &lock,
            &error);
        // The failure shows as an empty path together with a filled error.
        QVERIFY(none.isEmpty());
        QVERIFY(!error.isEmpty());
        QCOMPARE(test_support::read_file(folder + QStringLiteral("/aaaaaaaaaa_x.txt")),
                 QByteArray("other attachment"));
        // Two files: the existing one and the first call's partial copy. The failing call left
        // nothing.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }

    void full_disk_is_named_and_leaves_no_folder() {
        // A 64 KiB file system for the attachments folder, so the 300000-byte source cannot fit.
        test_support::SmallDisk disk(store_->attachments_root, 64 * 1024);
        if (!disk.isValid())
            QSKIP("A small disk cannot be mounted here.");
        const OperationResult result = store_->add_attachment(
            QStringLiteral("BUG-1"), source(QStringLiteral("big.log"), QByteArray(300000, 'x')));
        QCOMPARE(result.success, false);
        // The message names both the cause and the file.
        QVERIFY2(result.message.contains(QStringLiteral("No space left")), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("big.log")), qPrintable(result.message));
        // Neither the report's folder nor a row survives the failed copy.
        QVERIFY(!QFileInfo::exists(store_->attachments_root + QStringLiteral("/BUG-1")));
        QCOMPARE(attachment_rows(*store_), 0);
    }

    // A copy that fails part-way leaves no copy and no folder the call made.
    void failed_copy_leaves_no_new_folder_data() {
        // When folder_existed is true, BUG-2 attaches a.txt first, so the attachments folder is in
        // use and must survive BUG-1's failure.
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
                // The limit holds only inside this block, so the checks after it write freely.
                const test_support::FileSizeLimit limit(64 * 1024);
                QVERIFY(limit.isValid());
                result = store_->add_attachment(QStringLiteral("BUG-1"), big);
            }
            QVERIFY2(result.message.contains(QStringLiteral("big.log")), qPrintable(result.message));
#else
            QSKIP("A file size limit needs Linux.");
#endif
        } else {
            // The hook throws bad_alloc once a chunk of the copy has been written, so the
            // exception leaves the copy part-way through.
            platform::set_fault_hook([](const char *point) {
                if (std::strcmp(point, "copy chunk written") == 0)
                    throw std::bad_alloc();
            });
            result = store_->add_attachment(QStringLiteral("BUG-1"), big);
            // Cleared before the asserts, so later store calls in this case run without it.
            platform::set_fault_hook(nullptr);
        }
        QCOMPARE(result.success, false);
        // BUG-2's row stays when it was made; BUG-1 has none.
        QCOMPARE(attachment_rows(*store_), folder_existed ? 1 : 0);
        QVERIFY(!QFileInfo::exists(store_->attachments_root + QStringLiteral("/BUG-1")));
        // The attachments folder exists after the call exactly when it existed before it.
        QCOMPARE(QFileInfo::exists(store_->attachments_root), folder_existed);
    }

    // Opening the store and using each report's files remove only what the store itself
    // decided to remove: every other file in and around the data folder stays as it was,
    // byte for byte, whatever rows the database holds or lacks.
    void opening_keeps_what_the_store_did_not_decide_to_remove_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("gone");     // the store's own decisions: files removed
        QTest::addColumn<QStringList>("finished"); // the store's own decisions: copies finished
        // These eight shapes expect no removal and no finished copy.
        for (const char *shape :
             {"restored backup", "missing data file", "empty data file", "portable folder with files",
              "linked data file", "hand-made files and folders", "rows in other forms", "links"})
            QTest::newRow(shape) << shape << QStringList() << QStringList();
        QTest::newRow("recorded removals")
            << "recorded removals"
            << QStringList{QStringLiteral("shape/attachments/BUG-1/aaaaaaaaaa_removed.txt")} << QStringList();
        // A copy whose row was committed takes its name; one without a row goes, also in
        // the folder of a report that is gone.
        QTest::newRow("interrupted copies")
            << "interrupted copies"
            << QStringList{QStringLiteral("shape/attachments/BUG-1/partial_aaaaaaaaaa_x.txt"),
                           QStringLiteral("shape/attachments/BUG-1/partial_bbbbbbbbbb_y.txt"),
                           QStringLiteral("shape/attachments/BUG-9/partial_cccccccccc_z.txt")}
            << QStringList{QStringLiteral("shape/attachments/BUG-1/aaaaaaaaaa_x.txt")};
    }
    void opening_keeps_what_the_store_did_not_decide_to_remove() {
        QFETCH(QString, shape);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, finished);
        // The store from init is closed before make_shape reuses store_.
        store_.reset();
        const QString folder = tmp_->filePath(QStringLiteral("shape"));
        make_shape(shape, folder);
        const QString database = folder + QStringLiteral("/tracker_data.db");
        // QVERIFY failures inside make_shape return from make_shape alone. This stops the case
        // before it snapshots a half-made shape.
        if (QTest::currentTestFailed())
            return;
        // The snapshot covers the whole temporary folder, so the sources, synced and outside files
        // count as well as the shape folder.
        const QMap<QString, QByteArray> before = files_under(tmp_->path());

        {
            // Opens the shaped database, lists each report's attachments and, where BUG-1 exists,
            // attaches new.txt, so both listing and attaching run against the shape. The store
            // closes at the block's end.
            DataManager store(database);
            for (const BugReport &report : store.fetch_all())
                store.get_attachments(report.id);
            if (store.bug_exists(QStringLiteral("BUG-1")))
                QVERIFY(
                    store.add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("new.txt"))).success);
        }
        // Opened and closed once more, so the result includes whatever a second opening does to
        // the same folder.
        DataManager(database).close();

        const QMap<QString, QByteArray> after = files_under(tmp_->path());
        // Every record is drained, including those that led out of the folder and whose files
        // stayed.
        if (shape == u"recorded removals")
            QCOMPARE(
                test_support::count(*DataManager(database).conn, "SELECT COUNT(*) FROM pending_removals"), 0);
        // Only files present before are checked, so new files such as new.txt's copy and the
        // finished names may appear.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (gone.contains(it.key()))
                QVERIFY2(!after.contains(it.key()), qPrintable(it.key()));
            else
                QVERIFY2(after.value(it.key(), "<missing>") == it.value(), qPrintable(it.key()));
        }
        for (const QString &path : finished)
            QCOMPARE(after.value(path, "<missing>"), QByteArray("partial"));
    }

    // Only the copy's last step, taking its own name, fails after its row was committed:
    // the answer tells what is stored. A whole copy whose name is free gets it at the
    // next listing and counts as attached; a copy that is gone, or whose name another
    // file took, takes its row and history entry back with it.
    void failed_final_rename_tells_what_is_stored_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("attached");
        QTest::newRow("copy cannot be renamed for the moment") << "copy cannot be renamed" << true;
        QTest::newRow("its name taken meanwhile") << "name taken" << false;
        QTest::newRow("copy gone meanwhile") << "copy gone" << false;
    }
    void failed_final_rename_tells_what_is_stored() {
        QFETCH(QString, failure);
        QFETCH(bool, attached);
        // The history before the call, so the later compare counts what the call adds.
        const QList<HistoryEntry> history = store_->get_history(QStringLiteral("BUG-1"));
        std::unique_ptr<LockedFile> locked;
        QString taken;
        platform::set_fault_hook([&](const char *point) {
            // Acts once the row is committed and before the copy takes its name, making the row's
            // chosen failure happen at that moment.
            if (std::strcmp(point, "attachment committed") != 0)
                return;
            // value(0) gives an empty QFileInfo when no partial copy is found.
            const QString partial = QDir(store_->attachments_root + QStringLiteral("/BUG-1"))
                                        .entryInfoList({QStringLiteral("partial_*")}, QDir::Files)
                                        .value(0)
                                        .filePath();
            if (failure == u"copy cannot be renamed") {
                locked = std::make_unique<LockedFile>(partial);
            } else if (failure == u"name taken") {
                // mid(8) drops "partial_", eight characters, leaving the final name:
                // partial_abc_a.txt becomes abc_a.txt.
                taken = QFileInfo(partial).path() + u'/' + QFileInfo(partial).fileName().mid(8);
                test_support::write_file(taken, "another file");
            } else {
                QFile::remove(partial);
            }
        });
        const OperationResult result =
            store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("a.txt"), "attached"));
        platform::set_fault_hook(nullptr);
        // Checked only after the call and after the hook is cleared, since LockedFile is made
        // inside the hook and only in the rename row.
        if (locked && !locked->locked())
            QSKIP("No way to make a file unmovable here");
        // Unlocked before listing, so the listing below can give the whole copy its name.
        locked.reset();

        QCOMPARE(result.success, attached);
        if (!attached)
            QVERIFY2(result.message.startsWith(QStringLiteral("Could not finish the copy ")),
                     qPrintable(result.message));
        const QList<AttachmentEntry> entries = store_->get_attachments(QStringLiteral("BUG-1"));
        QCOMPARE(entries.size(), attached ? 1 : 0);
        // History grows by one entry when the file counts as attached and by none otherwise, since
        // the entry is taken back with the row.
        QCOMPARE(store_->get_history(QStringLiteral("BUG-1")).size(), history.size() + (attached ? 1 : 0));
        if (attached)
            QCOMPARE(test_support::read_file(store_->resolve_attachment_path(entries[0].stored_path)),
                     QByteArray("attached"));
        if (!taken.isEmpty())
            QCOMPARE(test_support::read_file(taken), QByteArray("another file"));
        // Nothing else is left: no partial copy, and no folder this call made for nothing.
        const QString folder = store_->attachments_root + QStringLiteral("/BUG-1");
        // One file stays: the copy when attached, or the other file when the name was taken;
        // otherwise none.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), attached || !taken.isEmpty() ? 1 : 0);
        // The folder remains only when it holds that one file.
        QCOMPARE(QFileInfo::exists(folder), attached || !taken.isEmpty());
    }

    // Where the file system ignores letter case, the reports BUG-1 and bug-1 share one
    // folder, and on Windows so do BUG-1 and "BUG-1." (it drops a name's final full stop):
    // a copy cut short after its row was committed lies in the folder as it was first
    // made, under a row that spells the folder otherwise. Such a file system is played
    // here by a second name (a link) for BUG-1's folder. The next opening gives the copy
    // its name; where the row's folder is not the copy's, the match is in doubt and the
    // copy stays as it is.
    void interrupted_copy_matches_its_row_as_the_file_system_does_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("one_folder"); // whether the file system takes its folder for BUG-1's
        // In the first two rows the link below makes the file system take id's folder for BUG-1's;
        // in the third the two folders stay apart.
        QTest::newRow("IDs differing only in case") << "bug-1" << true;
        QTest::newRow("ID ending in a full stop") << "BUG-1." << true;
        QTest::newRow("IDs differing only in case, folders kept apart") << "bug-1" << false;
    }
    void interrupted_copy_matches_its_row_as_the_file_system_does() {
        QFETCH(QString, id);
        QFETCH(bool, one_folder);
        BugReport report;
        report.id = id;
        report.type = QStringLiteral("UI");
        report.description = QStringLiteral("Another report");
        QVERIFY(store_->add_bug(report).success);
        // first.txt creates BUG-1's folder before the link is made.
        attach(QStringLiteral("BUG-1"), QStringLiteral("first.txt"), "made the folder");
        const QString folder = store_->attachments_root + QStringLiteral("/BUG-1");
        if (one_folder)
            QVERIFY(
                QFile::link(folder, store_->attachments_root + u'/' + file_names::report_folder_name(id)));
        // The row names the copy under id's folder, while the partial copy is written into BUG-1's
        // folder.
        const QString stored = attachment_files::stored_path(file_names::report_folder_name(id),
                                                             QStringLiteral("aaaaaaaaaa_mid.bin"));
        insert_attachment_row(*store_, id, stored);
        QVERIFY(
            test_support::write_file(folder + QStringLiteral("/partial_aaaaaaaaaa_mid.bin"), "committed"));

        // Reopening the store, and listing both reports below, is what settles the partial copy.
        store_ = std::make_unique<DataManager>(data_ + QStringLiteral("/tracker_data.db"));
        store_->get_attachments(QStringLiteral("BUG-1"));
        store_->get_attachments(id);

        const QByteArray committed("committed");
        const QByteArray missing("<missing>");
        // With one folder, the partial takes its final name. With two, the row's folder is not the
        // copy's, so the partial stays as it is.
        QCOMPARE(test_support::read_file(folder + QStringLiteral("/aaaaaaaaaa_mid.bin")),
                 one_folder ? committed : missing);
        QCOMPARE(test_support::read_file(folder + QStringLiteral("/partial_aaaaaaaaaa_mid.bin")),
                 one_folder ? missing : committed);
        if (one_folder)
            QCOMPARE(test_support::read_file(store_->resolve_attachment_path(stored)),
                     QByteArray("committed"));
    }

    // A writer commits its row and lets its copy go just as a settle reaches the copy
    // (forced here): the settle asks for the row only once it holds the copy, and so
    // finishes the copy rather than deleting it.
    void settle_asks_for_the_row_while_holding_the_copy() {
        // A whole copy under its partial name, with no row yet.
        const QString partial =
            store_->attachments_root + QStringLiteral("/BUG-1/partial_aaaaaaaaaa_late.txt");
        QVERIFY(test_support::write_file(partial, "whole copy"));
        platform::FileLock writer;
        QString error;
        // The lock marks the copy as still held by a writer.
        writer.lock(partial, &error);
        QVERIFY2(writer.held(), qPrintable(error));
        const QString stored = QStringLiteral("attachments\\BUG-1\\aaaaaaaaaa_late.txt");
        platform::set_fault_hook([&](const char *point) {
            // Fires at "partial copy found" while the writer still holds its lock; the release
            // below keeps it from firing again.
            if (std::strcmp(point, "partial copy found") != 0 || !writer.held())
                return;
            // A second connection commits the row, as a writer in another program would.
            SQLite::Database other(store_->database_path.toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Statement insert(other,
                                     "INSERT INTO attachments (bug_id, original_name, stored_path, added_at) "
                                     "VALUES ('BUG-1', 'late.txt', ?, '2024-01-01T00:00:00+00:00')");
            insert.bind(1, stored.toStdString());
            insert.exec();
            // The lock goes only after the commit, so the settle sees the row once it takes the
            // copy.
            writer.release();
        });
        store_->get_attachments(QStringLiteral("BUG-1"));
        platform::set_fault_hook(nullptr);
        QVERIFY(!writer.held());
        // The copy took its final name and kept its bytes.
        QCOMPARE(store_->get_attachments(QStringLiteral("BUG-1")).size(), 1);
        QCOMPARE(test_support::read_file(store_->resolve_attachment_path(stored)), QByteArray("whole copy"));
        QVERIFY(!QFileInfo::exists(partial));
    }

    // Where the file system grants no lock, nobody can tell whether a copy under its
    // partial name is still being written: only copies certainly abandoned are settled,
    // the others stay. The settle's now is three days ahead here, so that files written
    // just now pass for three days old.
    void partial_copies_where_no_lock_is_granted() {
        const QString folder = tmp_->filePath(QStringLiteral("copies"));
        const QDateTime now = QDateTime::currentDateTime().addDays(3);
        QVERIFY(test_support::write_file(folder + QStringLiteral("/partial_aaaaaaaaaa_left.txt"), "no row"));
        QVERIFY(test_support::write_file(folder + QStringLiteral("/partial_bbbbbbbbbb_named.txt"), "a row"));
        const QString fresh = folder + QStringLiteral("/partial_cccccccccc_fresh.txt");
        QVERIFY(test_support::write_file(fresh, "being written"));
        {
            QFile file(fresh);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // fresh's modification time is set an hour before now, so the settle sees it as recent
            // while the other two look three days old.
            QVERIFY(file.setFileTime(now.addSecs(-3600), QFileDevice::FileModificationTime));
        }
        // Every lock request returns ENOLCK whatever its two flags, so no copy can be held.
        platform::set_lock_refusal([](bool, bool) { return ENOLCK; });
        attachment_files::settle_partial_copies(
            folder,
            [](const QString &partial) {
                return partial.contains(QStringLiteral("bbbbbbbbbb")) ? attachment_files::Naming::named
                                                                      : attachment_files::Naming::unnamed;
            },
            now);
        platform::set_lock_refusal(nullptr);
        // Expected: the old row-less copy is removed, the named one takes its final name, and the
        // recent one stays as it was.
        QCOMPARE(files_under(folder),
                 (QMap<QString, QByteArray>{{QStringLiteral("bbbbbbbbbb_named.txt"), "a row"},
                                            {QFileInfo(fresh).fileName(), "being written"}}));
    }

    // Another running program deletes the report while this one's copy is still taking its
    // name after the commit (forced here): that program's removal finds no copy of that
    // name yet, so this one removes its copy once it sees the row gone.
    void report_deleted_during_the_attach_leaves_no_copy() {
        // Keeps the hook from deleting the report more than once, should the point be reached
        // again.
        bool deleted = false;
        platform::set_fault_hook([&](const char *point) {
            if (std::strcmp(point, "attachment committed") != 0 || deleted)
                return;
            deleted = true;
            // A second store on the same database deletes BUG-1, as another running program would.
            DataManager other(store_->database_path);
            QVERIFY(other.delete_item(QStringLiteral("BUG-1")));
        });
        const OperationResult result =
            store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("a.txt"), "attached"));
        platform::set_fault_hook(nullptr);
        QVERIFY(deleted);
        // The attach fails, and neither its row nor its copy remains.
        QCOMPARE(result.success, false);
        QVERIFY(!store_->bug_exists(QStringLiteral("BUG-1")));
        QCOMPARE(attachment_rows(*store_), 0);
        // An empty map: no file is left under the attachments folder.
        QCOMPARE(files_under(store_->attachments_root), (QMap<QString, QByteArray>()));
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
        // As folder names, "." and ".." would mean the folder itself and its parent; these reports
        // get "_" and "__" instead.
        QCOMPARE(QFileInfo(one).absolutePath(), root + QStringLiteral("/_"));
        QCOMPARE(QFileInfo(two).absolutePath(), root + QStringLiteral("/__"));
        QVERIFY(QFileInfo(one).isFile());
        QVERIFY(QFileInfo(two).isFile());
    }

    void resolve_reads_both_separators() {
        // Stored paths resolve against the database's folder.
        const QString base = QFileInfo(store_->database_path).absolutePath();
        QCOMPARE(store_->resolve_attachment_path(QStringLiteral("attachments\\BUG-1\\x.txt")),
                 base + QStringLiteral("/attachments/BUG-1/x.txt"));
        QCOMPARE(store_->resolve_attachment_path(QStringLiteral("attachments/BUG-1/x.txt")),
                 base + QStringLiteral("/attachments/BUG-1/x.txt"));
        // The ".." steps are folded: two steps up from attachments\a reach the data folder, giving
        // base/y.txt.
        QCOMPARE(store_->resolve_attachment_path(QStringLiteral("attachments\\a\\..\\..\\y.txt")),
                 base + QStringLiteral("/y.txt"));
        const QString absolute = QFileInfo(tmp_->path()).canonicalFilePath() + QStringLiteral("/z.txt");
        // An absolute path comes back unchanged.
        QCOMPARE(store_->resolve_attachment_path(absolute), absolute);
    }

    void remove_deletes_row_and_copy_and_keeps_order() {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(
                store_->add_attachment(QStringLiteral("BUG-1"), source(QString::fromLatin1(name))).success);
        const QList<AttachmentEntry> before = store_->get_attachments(QStringLiteral("BUG-1"));
        // The middle attachment is the one removed, so the order check shows that the others keep
        // their places.
        const QString copy = store_->resolve_attachment_path(before[1].stored_path);
        QVERIFY(QFileInfo(copy).isFile());

        const OperationResult result = store_->remove_attachment(before[1].id);
        QCOMPARE(result.message, QStringLiteral("Attached file removed."));
        QVERIFY(result.success);
        QVERIFY(!QFileInfo::exists(copy));
        // A successful delete leaves no removal recorded.
        QCOMPARE(test_support::count(*store_->conn, "SELECT COUNT(*) FROM pending_removals"), 0);
        // The report's folder stays, though one of its files went.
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

        // A second removal of the same id finds no row.
        const OperationResult again = store_->remove_attachment(before[1].id);
        QCOMPARE(again.success, false);
        QCOMPARE(again.message, QStringLiteral("The attached file could not be found."));
    }

    void remove_with_copy_gone_succeeds() {
        QVERIFY(store_->add_attachment(QStringLiteral("BUG-1"), source(QStringLiteral("a.txt"))).success);
        const AttachmentEntry entry = store_->get_attachments(QStringLiteral("BUG-1"))[0];
        // The copy is deleted by hand first; the removal still succeeds and records its history.
        QVERIFY(QFile::remove(store_->resolve_attachment_path(entry.stored_path)));
        const OperationResult result = store_->remove_attachment(entry.id);
        QVERIFY(result.success);
        QCOMPARE(newest_history(QStringLiteral("BUG-1")).action, QStringLiteral("removed"));
    }

    void remove_leaves_files_outside_the_folder_alone_data() {
        QTest::addColumn<QString>("stored_path");
        QTest::addColumn<QString>("victim");
        // In the case, <tmp> is replaced with the temporary folder; victim is the path under tmp
        // that must survive.
        QTest::newRow("absolute") << "<tmp>/outside.txt"
                                  << "outside.txt";
        QTest::newRow("climbing out") << "attachments\\BUG-1\\..\\..\\..\\outside.txt"
                                      << "outside.txt";
        QTest::newRow("climbing with slashes") << "../outside.txt"
                                               << "outside.txt";
        // Rows naming the database or the attachments folder itself must leave them in place.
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
        // BUG-1's folder is made by hand, holding link.txt, which points to the outside file.
        QVERIFY(QDir().mkpath(store_->attachments_root + QStringLiteral("/BUG-1")));
        QVERIFY(QFile::link(tmp_->filePath(QStringLiteral("outside.txt")),
                            store_->attachments_root + QStringLiteral("/BUG-1/link.txt")));
        stored_path.replace(QStringLiteral("<tmp>"), tmp_->path());
        const qint64 id = insert_attachment_row(*store_, QStringLiteral("BUG-1"), stored_path);

        // The row goes and the result succeeds, while the file the row named stays.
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
        {
            // The lock is released at the block's end, before the store is reopened.
            LockedFile lock(copy);
            if (!lock.locked())
                QSKIP("No way to make a file undeletable here");

            const OperationResult result = store_->remove_attachment(entry.id);
            QCOMPARE(result.success, false);
            // It names the copy, and says the entry is gone and the copy will go.
            QVERIFY2(result.message.contains(QDir::toNativeSeparators(copy)), qPrintable(result.message));
            QVERIFY2(result.message.contains(QStringLiteral("no longer attached")),
                     qPrintable(result.message));
            QVERIFY2(result.message.contains(QStringLiteral("next opened")), qPrintable(result.message));
            QVERIFY(QFileInfo::exists(copy));
            // The row and the history change happen even though the copy stays.
            QCOMPARE(attachment_rows(*store_), 0);
            QCOMPARE(newest_history(QStringLiteral("BUG-1")).action, QStringLiteral("removed"));
        }
        // It stays recorded, and the next opening removes it.
        store_ = std::make_unique<DataManager>(data_ + QStringLiteral("/tracker_data.db"));
        // Reopened after the lock is gone, the store removes the recorded copy.
        QVERIFY(!QFileInfo::exists(copy));
    }
};

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestAttachments)
#include "test_attachments.moc"
