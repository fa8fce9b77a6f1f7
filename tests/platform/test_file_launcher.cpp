/*
 * Tests platform::open_file, platform::photo_viewer_address and platform::lies_inside, with a
 * recording launcher installed in place of the real one so that each launch is logged as text and
 * its acceptance is set per row. init installs a fresh recorder before each test and cleanup
 * clears it afterwards. Data rows choose the file name, the desktop kind and whether each route
 * accepts. For the listed image suffixes on Windows, the expected log is the viewer address, then
 * the file URL only if the viewer refused. In every other row the expected log is the file URL
 * alone.
 */
#include "platform/file_launcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Records every launch instead of starting a program.
class RecordingLauncher final : public platform::FileLauncher {
public:
    // Returned by open_address and open_file_url respectively; rows set them false to play a
    // desktop that refuses that route.
    bool address_accepted = true;
    bool file_accepted = true;
    // Entries appear in call order, as "address <encoded URL>" or "file <local path>". Comparing
    // the whole list checks both the order and the number of launches.
    QStringList calls;

    bool open_address(const QUrl &address) override {
        calls << QStringLiteral("address ") + QString::fromLatin1(address.toEncoded());
        return address_accepted;
    }
    bool open_file_url(const QUrl &file_url) override {
        calls << QStringLiteral("file ") + file_url.toLocalFile();
        return file_accepted;
    }
};

// Builds the exact entry the recorder logs for the viewer address of path, so expected and
// recorded lists match text for text.
QString viewer(const QString &path) {
    return QStringLiteral("address ") + QString::fromLatin1(platform::photo_viewer_address(path).toEncoded());
}

} // namespace

class TestFileLauncher : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp_;
    RecordingLauncher fake_;

private Q_SLOTS:
    void init() {
        // Reassigning empties calls and sets both flags back to true, because QtTest reuses this
        // one object for every test and row.
        fake_ = RecordingLauncher();
        platform::set_file_launcher(&fake_);
    }
    void cleanup() { platform::set_file_launcher(nullptr); }

    void chooses_the_program_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("viewer_accepts");
        QTest::addColumn<bool>("photo_viewer");
        QTest::addColumn<bool>("file_url");
        QTest::newRow("PNG on Windows") << "Shot.PNG" << true << true << true << false;
        QTest::newRow("JPEG on Windows") << "photo.JPEG" << true << true << true << false;
        QTest::newRow("jpg on Windows") << "a.b.jpg" << true << true << true << false;
        QTest::newRow("webp on Windows") << "clip.webp" << true << true << true << false;
        QTest::newRow("bmp on Windows") << "scan.bmp" << true << true << true << false;
        QTest::newRow("gif on Windows") << "anim.gif" << true << true << false << true;
        QTest::newRow("log on Windows") << "crash.log" << true << true << false << true;
        // Only the last suffix counts: ".png.zip" is not an image, so it goes straight to the file
        // URL.
        QTest::newRow("png inside an archive name") << "shots.png.zip" << true << true << false << true;
        // A bare name with no dot has no suffix, even though the name spells "png".
        QTest::newRow("no suffix") << "png" << true << true << false << true;
        // A refusing viewer makes open_file fall back, so the log holds the viewer address first
        // and then the file URL.
        QTest::newRow("viewer refused") << "Shot.png" << true << false << true << true;
        // The same image name off Windows never tries the viewer.
        QTest::newRow("PNG elsewhere") << "Shot.PNG" << false << true << false << true;
        QTest::newRow("log elsewhere") << "crash.log" << false << true << false << true;
    }

    void chooses_the_program() {
        QFETCH(QString, name);
        QFETCH(bool, windows);
        QFETCH(bool, viewer_accepts);
        QFETCH(bool, photo_viewer);
        QFETCH(bool, file_url);
        const QString path = tmp_.filePath(name);
        QFile file(path);
        // Creates the file empty, so that the path names a file that exists.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Only the viewer's answer varies in this test; file_accepted stays true from init.
        fake_.address_accepted = viewer_accepts;

        platform::open_file(path, windows ? platform::Desktop::windows : platform::Desktop::other);

        QStringList expected;
        if (photo_viewer)
            expected << viewer(path);
        if (file_url)
            expected << QStringLiteral("file ") + path;
        QCOMPARE(fake_.calls, expected);
    }

    void tells_whether_a_program_took_the_file_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("viewer_accepts");
        QTest::addColumn<bool>("file_accepted");
        QTest::addColumn<bool>("opened");
        QTest::newRow("log, a program for it") << "crash.log" << false << true << true << true;
        QTest::newRow("log, no program for it") << "crash.log" << false << true << false << false;
        QTest::newRow("image in the viewer") << "Shot.png" << true << true << false << true;
        QTest::newRow("image, viewer refused, file taken") << "Shot.png" << true << false << true << true;
        QTest::newRow("image, both refused") << "Shot.png" << true << false << false << false;
    }

    void tells_whether_a_program_took_the_file() {
        QFETCH(QString, name);
        QFETCH(bool, windows);
        QFETCH(bool, viewer_accepts);
        QFETCH(bool, file_accepted);
        QFETCH(bool, opened);
        fake_.address_accepted = viewer_accepts;
        fake_.file_accepted = file_accepted;
        // Per the rows, the result is true when either the viewer or the file URL was accepted,
        // and false only when every route tried refused.
        QCOMPARE(platform::open_file(tmp_.filePath(name),
                                     windows ? platform::Desktop::windows : platform::Desktop::other),
                 opened);
    }

    void viewer_address_carries_the_native_path() {
        // The name holds characters that carry meaning in a URL (space, &, =, #, %, +). Re-parsing
        // the encoded address checks that they all survive as the fileName value and that none
        // starts a fragment.
        const QString path = QStringLiteral("/shots/a b&c=d#e%f+g.png");
        const QUrl address = platform::photo_viewer_address(path);
        QCOMPARE(address.scheme(), QStringLiteral("ms-photos"));
        QCOMPARE(address.path(), QStringLiteral("viewer"));
        QVERIFY(!address.hasFragment());
        const QUrl reparsed = QUrl::fromEncoded(address.toEncoded());
        // On Windows the expected value has backslashes; elsewhere the path is unchanged.
        QCOMPARE(QUrlQuery(reparsed).queryItemValue(QStringLiteral("fileName"), QUrl::FullyDecoded),
                 QDir::toNativeSeparators(path));
    }

    void lies_inside_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("inside");
        QTest::newRow("file inside") << "data/attachments/BUG-1/a.png" << false << true;
        QTest::newRow("through ..") << "data/attachments/BUG-1/../BUG-1/a.png" << false << true;
        // The ".." is resolved before comparing, so this lands in data and is outside.
        QTest::newRow("escaping with ..") << "data/attachments/../secret.txt" << false << false;
        // A plain string-prefix test would wrongly accept "attachments2".
        QTest::newRow("sibling sharing the prefix") << "data/attachments2/a.png" << false << false;
        QTest::newRow("the folder itself") << "data/attachments" << false << false;
        // Per this row, a path to a file that does not exist is never inside.
        QTest::newRow("missing file") << "data/attachments/BUG-1/gone.png" << false << false;
        // The link sits inside the folder but points at data/secret.txt, so its resolved target is
        // outside.
        QTest::newRow("link leading outside") << "data/attachments/BUG-1/link.txt" << false << false;
        QTest::newRow("other case, Windows") << "data/ATTACHMENTS/BUG-1/a.png" << true << true;
        QTest::newRow("other case, elsewhere") << "data/ATTACHMENTS/BUG-1/a.png" << false << false;
    }

    void lies_inside() {
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(bool, inside);
        // Each row gets a fresh tree, so the files and the link are rebuilt per row.
        QTemporaryDir root;
        const QDir dir(root.path());
        QVERIFY(dir.mkpath("data/attachments/BUG-1"));
        QVERIFY(dir.mkpath("data/attachments2"));
        QVERIFY(dir.mkpath("data/ATTACHMENTS/BUG-1"));
        for (const char *name : {"data/attachments/BUG-1/a.png", "data/attachments2/a.png", "data/secret.txt",
                                 "data/ATTACHMENTS/BUG-1/a.png"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(
            QFile::link(dir.filePath("data/secret.txt"), dir.filePath("data/attachments/BUG-1/link.txt")));
        // On a case-sensitive file system the upper-case folder is a folder of its own; on
        // Windows it names the same folder, which the case-insensitive comparison mirrors.
        const QString folder = dir.filePath("data/attachments");
        QCOMPARE(platform::lies_inside(dir.filePath(path), folder,
                                       windows ? platform::Desktop::windows : platform::Desktop::other),
                 inside);
    }
};

QTEST_MAIN(TestFileLauncher)
#include "test_file_launcher.moc"
