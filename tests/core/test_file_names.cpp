/*
 * Table-driven checks of three name-cleaning functions: clean_file_name, copy_file_name and
 * report_folder_name. Each *_data slot builds rows of input and expected output, and its partner
 * slot fetches each row and compares the function's result with it. The rows fix which characters
 * pass through (letters and digits of any script, and blanks in file names) and which become one
 * underscore each. For copies they also fix the byte limit, which must leave room for a prefix.
 */
#include "core/file_names.h"

#include <QtTest>

class TestFileNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clean_file_name_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("plain") << "screenshot.png"
                               << "screenshot.png";
        QTest::newRow("blanks stay") << "my log file.txt"
                                     << "my log file.txt";
        // Every mark here except the final dot becomes its own underscore, so neighbouring marks
        // give several: "a(b)[c]" turns into "a_b__c_".
        QTest::newRow("marks") << "a(b)[c]+d#e&f'g,h.txt"
                               << "a_b__c__d_e_f_g_h.txt";
        QTest::newRow("separators and colon") << "a/b\\c:d"
                                              << "a_b_c_d";
        // Letters of other scripts and the hyphen pass through, so cleaning is not limited to
        // ASCII.
        QTest::newRow("accents and other scripts")
            << u"Größe_日本語-файл.log"_qs << u"Größe_日本語-файл.log"_qs;
        // The superscript two counts as a digit and is kept.
        QTest::newRow("superscript digit") << u"x²"_qs << u"x²"_qs;
        // The emoji is two UTF-16 units yet gives a single underscore, so replacement works on
        // whole code points.
        QTest::newRow("emoji is one character") << u"a#b c😀.txt"_qs << "a_b c_.txt";
        // Both units of this surrogate pair stay, because together they form a letter.
        QTest::newRow("letter beyond the BMP stays") << u"𝐀b"_qs << u"𝐀b"_qs;
        // The combining accent is no letter by itself, so it becomes an underscore even though it
        // displays as part of the "e".
        QTest::newRow("combining mark") << u"e\u0301.txt"_qs << "e_.txt";
        // Only the plain space survives as a blank; the tab and the no-break space are replaced.
        QTest::newRow("tab and no-break space") << u"a\tb\u00A0c"_qs << "a_b_c";
        // A high surrogate without its partner is no valid code point and becomes one underscore.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'x' << "_x";
        QTest::newRow("empty") << ""
                               << "";
    }
    void clean_file_name() {
        QFETCH(QString, name);
        QFETCH(QString, cleaned);
        QCOMPARE(file_names::clean_file_name(name), cleaned);
    }

    void copy_file_name_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("copy");
        QTest::newRow("short stays") << "screenshot.png"
                                     << "screenshot.png";
        QTest::newRow("cleaned") << "a#b.txt"
                                 << "a_b.txt";
        // 232 letters plus ".png" make 236 bytes, the longest copy these rows allow.
        QTest::newRow("just fits") << QString(232, u'a') + ".png" << QString(232, u'a') + ".png";
        // At 237 bytes one letter of the stem goes and the extension is kept.
        QTest::newRow("one byte over") << QString(233, u'a') + ".png" << QString(232, u'a') + ".png";
        // Stem and ".jpeg" share 236 bytes: 231 letters plus 5 bytes of extension.
        QTest::newRow("extension kept") << QString(300, u'a') + ".jpeg" << QString(231, u'a') + ".jpeg";
        // Three bytes each in UTF-8: 77 of them and the extension take 235 of the 236 bytes.
        QTest::newRow("whole characters")
            << QString(100, QChar(0x65E5)) + ".txt" << QString(77, QChar(0x65E5)) + ".txt";
        // Without an extension the name is simply cut to 236 bytes.
        QTest::newRow("no extension") << QString(300, u'b') << QString(236, u'b');
        // When the extension itself is too long, the stem "a." stays and the extension is cut to
        // fill 236 bytes: 2 plus 234.
        QTest::newRow("overlong extension is cut") << "a." + QString(300, u'c') << "a." + QString(234, u'c');
    }
    void copy_file_name() {
        QFETCH(QString, name);
        QFETCH(QString, copy);
        const QString result = file_names::copy_file_name(name);
        QCOMPARE(result, copy);
        // The limit is counted in UTF-8 bytes, not UTF-16 units, after the copy prefix is added.
        QVERIFY(result.toUtf8().size() + file_names::COPY_PREFIX_LENGTH <= file_names::MAX_FILE_NAME_BYTES);
    }

    void report_folder_name_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "BUG-UI-000001"
                               << "BUG-UI-000001";
        // Unlike in file names, blanks become underscores in folder names.
        QTest::newRow("blank becomes underscore") << "BUG 1"
                                                  << "BUG_1";
        // Outer blanks are replaced, not trimmed.
        QTest::newRow("surrounding blanks") << " BUG-1 "
                                            << "_BUG-1_";
        QTest::newRow("separators") << "a/b\\c:d"
                                    << "a_b_c_d";
        // The slash becomes an underscore, so "../x" names no parent folder; its dots stay because
        // the name holds more than dots.
        QTest::newRow("climbing out") << "../x"
                                      << ".._x";
        // ")+#&'," after the 1 are six marks, giving six underscores; the dot stays.
        QTest::newRow("marks") << "A(1)+#&',.x_y"
                               << "A_1______.x_y";
        QTest::newRow("accents") << u"Fehler-Größe"_qs << u"Fehler-Größe"_qs;
        QTest::newRow("emoji") << u"B😀"_qs << "B_";
        // A name of nothing but dots would mean the current or parent folder, so each of its dots
        // becomes an underscore.
        QTest::newRow("dot") << "."
                             << "_";
        QTest::newRow("dot dot") << ".."
                                 << "__";
        QTest::newRow("three dots") << "..."
                                    << "___";
        QTest::newRow("dots with a letter") << "..a"
                                            << "..a";
    }
    void report_folder_name() {
        QFETCH(QString, id);
        QFETCH(QString, folder);
        QCOMPARE(file_names::report_folder_name(id), folder);
    }
};

QTEST_GUILESS_MAIN(TestFileNames)
#include "test_file_names.moc"
