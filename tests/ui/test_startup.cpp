#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <filesystem>
#include <functional>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Starts the real program as a user would, against a temporary data home.
class TestStartup : public QObject {
    Q_OBJECT

    static int run(const QStringList &arguments, const QProcessEnvironment &environment, QByteArray *errors,
                   const std::function<void()> &in_child = {},
                   const QString &program = QStringLiteral(QUORVIN_EXECUTABLE)) {
        QProcess process;
        process.setProcessEnvironment(environment);
#ifdef Q_OS_UNIX
        if (in_child)
            process.setChildProcessModifier(in_child);
#endif
        process.start(program, arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            return -1;
        }
        *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    // A copy of the program with its resources folder beside it in folder (made), for a
    // user who may not reach the build's folder: its path, or empty when it could not be
    // made.
    static QString copy_of_program(const QString &folder) {
        namespace fs = std::filesystem;
        const fs::path program(QFile::encodeName(QStringLiteral(QUORVIN_EXECUTABLE)).toStdString());
        const fs::path target(QFile::encodeName(folder).toStdString());
        std::error_code error;
        fs::create_directories(target, error);
        if (!error)
            fs::copy_file(program, target / program.filename(), error);
        if (!error)
            fs::copy(program.parent_path() / "resources", target / "resources", fs::copy_options::recursive,
                     error);
        return error ? QString()
                     : QFile::decodeName(QByteArray::fromStdString((target / program.filename()).string()));
    }

private Q_SLOTS:
    void smoke_test_quits_with_status_zero() {
        test_support::TempDataHome home;
        QByteArray errors;
        QCOMPARE(run({QStringLiteral("--smoke-test")}, QProcessEnvironment::systemEnvironment(), &errors), 0);
        QVERIFY(QFileInfo(home.dataFolder() + QStringLiteral("/tracker_data.db")).isFile());
        QSettings settings(home.dataFolder() + QStringLiteral("/quorvin_settings.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("startup/welcome_seen")).toBool(), true);
        // Such a run saves no layout.
        for (const char *key : {"window/geometry", "window/detail_width", "window/splitter_layout_version",
                                "window/detail_tab", "table/header_state"})
            QVERIFY2(!settings.contains(QLatin1String(key)), key);
    }

    // A settings file saved as UTF-16 (as Windows tools write it), in Latin-1 (as a hand
    // edit may), or ending in NULs (as a crash may leave it) is kept as it was beside the
    // settings file, and its values are read and written on.
    void settings_file_in_another_form_is_kept_and_read_data() {
        QTest::addColumn<QByteArray>("content");
        const QByteArray text(
            "[appearance]\r\nfont_family=\xDCn\xEF Sans\r\n[backups]\r\nenabled=false\r\nretention=7\r\n");
        QByteArray wide("\xFF\xFE");
        for (const char c : text) {
            wide += c;
            wide += '\0';
        }
        QTest::newRow("UTF-16LE with mark") << wide;
        QTest::newRow("Latin-1") << text;
        QTest::newRow("UTF-8, NULs at the end") << QString::fromLatin1(text).toUtf8() + QByteArray(7, '\0');
    }
    void settings_file_in_another_form_is_kept_and_read() {
        QFETCH(QByteArray, content);
        test_support::TempDataHome home;
        const QString path = home.dataFolder() + QStringLiteral("/quorvin_settings.ini");
        QVERIFY(test_support::write_file(path, content));
        QByteArray errors;
        QCOMPARE(run({QStringLiteral("--smoke-test")}, QProcessEnvironment::systemEnvironment(), &errors), 0);
        QCOMPARE(
            test_support::read_file(home.dataFolder() + QStringLiteral("/quorvin_settings.unreadable.ini")),
            content);
        const QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("appearance/font_family")).toString(),
                 QStringLiteral("\u00dcn\u00ef Sans"));
        QCOMPARE(settings.value(QStringLiteral("backups/retention")).toString(), QStringLiteral("7"));
        QCOMPARE(settings.value(QStringLiteral("backups/enabled")).toString(), QStringLiteral("false"));
        QCOMPARE(settings.value(QStringLiteral("startup/welcome_seen")).toBool(), true);
    }

    // Something other than a file in the settings file's place (a named pipe would make
    // reading it wait for ever): the program starts on the defaults and leaves it as it is.
    void settings_entry_that_is_no_file_is_left_alone_data() {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("a named pipe") << true;
        QTest::newRow("a folder") << false;
    }
    void settings_entry_that_is_no_file_is_left_alone() {
        QFETCH(bool, pipe);
        test_support::TempDataHome home;
        const QString path = home.dataFolder() + QStringLiteral("/quorvin_settings.ini");
        QVERIFY(QDir().mkpath(home.dataFolder()));
        if (pipe) {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#else
            QSKIP("no named pipes here");
#endif
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        QByteArray errors;
        QCOMPARE(run({QStringLiteral("--smoke-test")}, QProcessEnvironment::systemEnvironment(), &errors), 0);
        const QFileInfo after(path);
        QVERIFY(after.exists() && !after.isFile() && after.isDir() == !pipe);
        QVERIFY(QDir(home.dataFolder()).entryList({QStringLiteral("*.ini")}, QDir::Files).isEmpty());
    }

    // A settings file the user may not read (another user's) is never replaced: the program
    // starts on the defaults and writes nothing over it.
    void settings_file_that_cannot_be_read_is_left_alone() {
#ifndef Q_OS_UNIX
        QSKIP("A file's mode does not keep its owner from reading it here.");
#else
        test_support::TempDataHome home;
        const QString path = home.dataFolder() + QStringLiteral("/quorvin_settings.ini");
        const QByteArray content("[appearance]\nfont_size=14\n[backups]\nretention=50\n");
        QVERIFY(test_support::write_file(path, content));
        const bool root = ::geteuid() == 0;
        std::function<void()> as_nobody;
        QString program = QStringLiteral(QUORVIN_EXECUTABLE);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (root) {
            // Root reads any file: the program runs as an unprivileged user instead, in a
            // home it may write, on a settings file only root may read. That user may not
            // reach the checkout (one in a private folder): a copy of the program in the
            // home runs instead, on the plain headless platform, whose screens file in
            // the checkout it could not read either.
            for (QDir up(home.path()); up.cdUp();) {
                if (!QFileInfo(up.path()).permissions().testFlag(QFile::ExeOther))
                    QSKIP("An unprivileged user cannot reach the temporary folder here.");
            }
            const QFile::Permissions open_to_all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            QVERIFY(QFile::setPermissions(home.path(), open_to_all));
            QVERIFY(QFile::setPermissions(home.dataFolder(), open_to_all));
            program = copy_of_program(home.filePath(QStringLiteral("program")));
            QVERIFY(!program.isEmpty());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            as_nobody = [] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(3);
            };
        }
        QVERIFY(
            QFile::setPermissions(path, root ? QFile::ReadOwner | QFile::WriteOwner : QFile::Permissions()));
        QByteArray errors;
        QCOMPARE(run({QStringLiteral("--smoke-test")}, environment, &errors, as_nobody, program), 0);
        QVERIFY(QFileInfo(home.dataFolder() + QStringLiteral("/tracker_data.db")).isFile());
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(test_support::read_file(path), content);
        QCOMPARE(QDir(home.dataFolder()).entryList({QStringLiteral("*.ini")}, QDir::Files),
                 QStringList{QStringLiteral("quorvin_settings.ini")});
#endif
    }

    void error_before_the_event_loop_ends_with_status_one() {
        test_support::TempDataHome home;
        // A file where the data folder belongs makes start-up fail.
        QVERIFY(test_support::write_file(home.dataFolder(), "in the way"));
        QByteArray errors;
        QCOMPARE(run({QStringLiteral("--smoke-test")}, QProcessEnvironment::systemEnvironment(), &errors), 1);
        QVERIFY2(errors.contains("Could not create the folder"), errors.constData());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
