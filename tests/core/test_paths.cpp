/*
 * Tests how the program picks its data folder, settings file and resource paths through
 * paths_detail functions, which take a LocationContext (executable folder, development-run flag,
 * base folder) so each test can point them at fresh temporary folders. The cases cover portable
 * mode through a portable.flag file and development runs. They also cover a single copy of the
 * legacy folder beside the data folder, including failure and retry, the order of sources for the
 * settings file and the public functions that read LOCALAPPDATA.
 */
#include "core/app_info.h"
#include "core/paths.h"
#include "core/store/store_error.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using paths_detail::LocationContext;
using test_support::write_file;

class TestPaths : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // Rebuilt by init for each test function and row.
    LocationContext context_;
    QString exe_dir_;
    QString base_;

    // The data folder is APP_NAME under base_; the legacy folder lies beside it.
    QString data_folder() const { return QDir(base_).filePath(APP_NAME); }
    QString legacy_folder() const { return QDir(base_).filePath(QStringLiteral("Sorvelin")); }

private Q_SLOTS:
    void init() {
        QVERIFY(tmp_.isValid());
        // QTemporaryDir lives as long as the class, so the time plus a counter gives each test a
        // root of its own, free of other tests' folders.
        const QString root = tmp_.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                           QString::number(qrand_counter_++));
        exe_dir_ = QDir(root).filePath(QStringLiteral("bin"));
        base_ = QDir(root).filePath(QStringLiteral("local"));
        QVERIFY(QDir().mkpath(exe_dir_));
        QVERIFY(QDir().mkpath(base_));
        // Not a development run, with base_ as the folder the data folder is made under.
        context_ = LocationContext{exe_dir_, false, base_};
    }

    void constants() {
        QCOMPARE(APP_NAME, QStringLiteral("Quorvin"));
        QCOMPARE(display_version(), QStringLiteral("Version 1.0.0"));
    }

    void installed_data_folder_is_under_local_app_data() {
        // application_dir also creates the folder, as the next line checks.
        QCOMPARE(paths_detail::application_dir(context_), data_folder());
        QVERIFY(QFileInfo(data_folder()).isDir());
    }

    void portable_flag_must_be_a_file() {
        // A folder named portable.flag does not switch to portable mode.
        QVERIFY(QDir(exe_dir_).mkdir(QStringLiteral("portable.flag")));
        QVERIFY(!paths_detail::is_portable(context_));
        QCOMPARE(paths_detail::application_dir(context_), data_folder());
        // Removed so that the portable half starts without a data folder.
        QVERIFY(QDir(data_folder()).removeRecursively());

        QVERIFY(QDir(exe_dir_).rmdir(QStringLiteral("portable.flag")));
        QVERIFY(write_file(QDir(exe_dir_).filePath(QStringLiteral("portable.flag")), ""));
        // Legacy data is present, yet portable mode must leave it alone, as the last check shows.
        QVERIFY(write_file(QDir(legacy_folder()).filePath(QStringLiteral("tracker_data.db")), "legacy"));
        QVERIFY(paths_detail::is_portable(context_));
        QCOMPARE(paths_detail::application_dir(context_), exe_dir_);
        QCOMPARE(paths_detail::settings_path(context_),
                 QDir(exe_dir_).filePath(QStringLiteral("quorvin_settings.ini")));
        QVERIFY2(!QFileInfo::exists(data_folder()), "portable mode must not read or copy the legacy folder");
    }

    void development_run_uses_the_project_root() {
        // In a development run both data and resources come from the executable folder.
        context_.development_run = true;
        QCOMPARE(paths_detail::application_dir(context_), exe_dir_);
        QCOMPARE(paths_detail::resource_path(context_, {}), exe_dir_);
    }

    void legacy_folder_is_copied_once_with_times() {
        const QString legacy_db = QDir(legacy_folder()).filePath(QStringLiteral("tracker_data.db"));
        const QString legacy_attachment =
            QDir(legacy_folder()).filePath(QStringLiteral("attachments/BUG-1/a.txt"));
        QVERIFY(write_file(legacy_db, "database"));
        QVERIFY(write_file(legacy_attachment, "attached"));
        // A date 30 days back shows whether the copy kept its times.
        const QDateTime old_time = QDateTime::currentDateTime().addDays(-30);
        {
            QFile f(legacy_attachment);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old_time, QFileDevice::FileModificationTime));
        }

        QCOMPARE(paths_detail::application_dir(context_), data_folder());
        const QString copied = QDir(data_folder()).filePath(QStringLiteral("attachments/BUG-1/a.txt"));
        QVERIFY(QFileInfo(copied).isFile());
        // Times are compared in whole seconds, since a file system may store them more coarsely.
        QCOMPARE(QFileInfo(copied).lastModified().toSecsSinceEpoch(), old_time.toSecsSinceEpoch());
        QVERIFY(QFileInfo(legacy_db).isFile());
        // No staging folder is left beside the data folder.
        QCOMPARE(QDir(base_).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("Quorvin"), QStringLiteral("Sorvelin")}));

        // Later starts never merge again.
        QVERIFY(write_file(QDir(legacy_folder()).filePath(QStringLiteral("new.txt")), "x"));
        // The data folder now exists, so this call must not copy the new legacy file.
        paths_detail::application_dir(context_);
        QVERIFY(!QFileInfo::exists(QDir(data_folder()).filePath(QStringLiteral("new.txt"))));
    }

    void legacy_copy_is_skipped_when_data_exists_or_legacy_is_not_a_folder_data() {
        QTest::addColumn<bool>("data_folder_exists");
        QTest::addColumn<bool>("legacy_is_file");
        // An existing data folder, even an empty one, stops the copy.
        QTest::newRow("empty data folder exists") << true << false;
        // A legacy path that is a file gives nothing to copy.
        QTest::newRow("legacy is a file") << false << true;
    }
    void legacy_copy_is_skipped_when_data_exists_or_legacy_is_not_a_folder() {
        QFETCH(bool, data_folder_exists);
        QFETCH(bool, legacy_is_file);
        if (data_folder_exists)
            QVERIFY(QDir().mkpath(data_folder()));
        if (legacy_is_file)
            QVERIFY(write_file(legacy_folder(), "not a folder"));
        else
            QVERIFY(write_file(QDir(legacy_folder()).filePath(QStringLiteral("tracker_data.db")), "legacy"));
        QCOMPARE(paths_detail::application_dir(context_), data_folder());
        QVERIFY(QDir(data_folder()).isEmpty());
    }

    void failed_legacy_copy_leaves_no_data_folder() {
        // A dangling link cannot be copied, whatever rights the test runs with.
        QVERIFY(write_file(QDir(legacy_folder()).filePath(QStringLiteral("tracker_data.db")), "x"));
        const QString dangling = QDir(legacy_folder()).filePath(QStringLiteral("zz-broken"));
        // The link points at a target that does not exist.
        QVERIFY(QFile::link(tmp_.filePath(QStringLiteral("missing-target")), dangling));
        QVERIFY_THROWS_EXCEPTION(StoreError, paths_detail::application_dir(context_));
        QCOMPARE(QDir(base_).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("Sorvelin")}));
        // A later start tries again and succeeds.
        QVERIFY(QFile::remove(dangling));
        // With the link gone, the same call copies the legacy folder.
        paths_detail::application_dir(context_);
        QVERIFY(QFileInfo(QDir(data_folder()).filePath(QStringLiteral("tracker_data.db"))).isFile());
    }

    void file_at_data_folder_path_is_an_error() {
        QVERIFY(write_file(data_folder(), "in the way"));
        // A file where the data folder belongs makes application_dir throw rather than replace it.
        QVERIFY_THROWS_EXCEPTION(StoreError, paths_detail::application_dir(context_));
    }

    void settings_sources_data() {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QByteArray>("expected");
        // With no source, settings_path returns the path and creates no file.
        QTest::newRow("nothing") << false << false << false << QByteArray();
        QTest::newRow("defaults only") << false << true << false << QByteArray("defaults");
        // A legacy settings file in the data folder wins over the defaults shipped in resources.
        QTest::newRow("legacy wins over defaults") << true << true << false << QByteArray("legacy");
        // An existing file, even an empty one, is left as it is.
        QTest::newRow("existing empty file is kept") << true << true << true << QByteArray("");
    }
    void settings_sources() {
        QFETCH(bool, legacy);
        QFETCH(bool, defaults);
        QFETCH(bool, existing);
        QFETCH(QByteArray, expected);
        const QString destination = QDir(data_folder()).filePath(QStringLiteral("quorvin_settings.ini"));
        if (legacy)
            QVERIFY(
                write_file(QDir(data_folder()).filePath(QStringLiteral("sorvelin_settings.ini")), "legacy"));
        if (defaults)
            QVERIFY(
                write_file(QDir(exe_dir_).filePath(QStringLiteral("resources/defaults/quorvin_settings.ini")),
                           "defaults"));
        if (existing)
            QVERIFY(write_file(destination, ""));

        QCOMPARE(paths_detail::settings_path(context_), destination);
        // A null expected value means the file must not exist; the empty but non-null value of the
        // last row means it must exist and be empty.
        if (expected.isNull()) {
            QVERIFY(!QFileInfo::exists(destination));
        } else {
            QFile file(destination);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), expected);
        }
    }

    void resource_path_joins_parts() {
        QCOMPARE(paths_detail::resource_path(context_, {}), exe_dir_);
        // Parts are joined with "/" after the executable folder.
        QCOMPARE(paths_detail::resource_path(context_,
                                             {QStringLiteral("resources"), QStringLiteral("quorvin.ico")}),
                 exe_dir_ + QStringLiteral("/resources/quorvin.ico"));
    }

    void public_functions_use_local_app_data() {
        // application_dir is expected to give TempDataHome's data folder; with LOCALAPPDATA empty,
        // it falls back to AppData/Local under the "home" folder.
        test_support::TempDataHome home;
        QCOMPARE(application_dir(), home.dataFolder());
        qputenv("LOCALAPPDATA", "");
        QCOMPARE(
            application_dir(),
            QDir(home.filePath(QStringLiteral("home"))).filePath(QStringLiteral("AppData/Local/Quorvin")));
    }

private:
    // Added to the time in init so that two roots made in the same millisecond still differ.
    int qrand_counter_ = 0;
};

QTEST_GUILESS_MAIN(TestPaths)
#include "test_paths.moc"
