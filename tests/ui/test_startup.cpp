#include "support/test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QtTest>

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
