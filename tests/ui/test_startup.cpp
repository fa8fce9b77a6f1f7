#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

// Starts the real program as a user would, against a temporary data home.
class TestStartup : public QObject {
    Q_OBJECT

    static int run(const QStringList &arguments, const QProcessEnvironment &environment, QByteArray *errors) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUORVIN_EXECUTABLE), arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            return -1;
        }
        *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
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
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(path));
        QByteArray errors;
        QCOMPARE(run({QStringLiteral("--smoke-test")}, QProcessEnvironment::systemEnvironment(), &errors), 0);
        const QFileInfo after(path);
        QVERIFY(after.exists() && !after.isFile() && after.isDir() == !pipe);
        QVERIFY(QDir(home.dataFolder()).entryList({QStringLiteral("*.ini")}, QDir::Files).isEmpty());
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
