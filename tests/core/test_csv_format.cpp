/*
 * Tests the csv namespace's reader, writer, header-name lookup and UTF-8 check on raw bytes.
 * Reading rows go through read_all, which takes the header with read_header and then calls
 * read_record until it returns false. The records are compared, and then each data record's ID
 * cell is looked up through a Columns built from the header. Writing rows format one record with
 * append_record and compare its UTF-8 bytes. A final round trip writes the standard headers plus
 * awkward fields and expects read_all to return them unchanged.
 */
#include "core/csv/csv.h"

#include <QtTest>

using Records = QList<QStringList>;

namespace {

// Every record of the text, the header line first (empty text gives no header).
Records read_all(const QByteArray &bytes) {
    csv::Reader reader(bytes);
    Records records;
    QStringList record;
    // A false read_header means no records at all, which is what the empty-text and lone
    // byte-order mark rows expect.
    if (!reader.read_header(record))
        return records;
    records << record;
    while (reader.read_record(record))
        records << record;
    return records;
}

QString u(const char *utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

class TestCsvFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reading_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Records>("records");
        // The "ID" value of each data record, found through the header.
        QTest::addColumn<QStringList>("ids");

        // After a field's closing quote, later characters, quotes included, are appended literally
        // to the same field: "ab"c"d" reads as abc"d".
        QTest::newRow("text after a closing quote")
            << QByteArray("ID;x\n\"ab\"c\"d\";e\n") << Records{{"ID", "x"}, {"abc\"d\"", "e"}}
            << QStringList{"abc\"d\""};
        QTest::newRow("quote inside unquoted field")
            << QByteArray("ID\na\"b;c\"\n") << Records{{"ID"}, {"a\"b", "c\""}} << QStringList{"a\"b"};
        // A quote opens a quoted field only as its first character; with a blank before it the
        // field is bare, so the semicolon inside splits it.
        QTest::newRow("blank before quote: not quoted")
            << QByteArray("ID\n \"a;b\"\n") << Records{{"ID"}, {" \"a", "b\""}} << QStringList{" \"a"};
        QTest::newRow("doubled quotes")
            << QByteArray("ID;x\n\"say \"\"hi\"\"\";\"\"\"\"\n") << Records{{"ID", "x"}, {"say \"hi\"", "\""}}
            << QStringList{"say \"hi\""};
        QTest::newRow("delimiter and breaks kept inside quotes")
            << QByteArray("ID;x\r\n\"a;b\r\nc\rd\ne\";f\r\n") << Records{{"ID", "x"}, {"a;b\r\nc\rd\ne", "f"}}
            << QStringList{"a;b\r\nc\rd\ne"};
        QTest::newRow("CR, LF and CR LF end records")
            << QByteArray("ID\ra\nb\r\nc") << Records{{"ID"}, {"a"}, {"b"}, {"c"}}
            << QStringList{"a", "b", "c"};
        QTest::newRow("empty lines skipped") << QByteArray("ID\n\n\r\n\ra\r\r\n\nb\n\n")
                                             << Records{{"ID"}, {"a"}, {"b"}} << QStringList{"a", "b"};
        // Skipping applies only after the header: an empty first line becomes an empty header, so
        // no column is named ID and every row's ID comes out empty.
        QTest::newRow("empty first line is the header")
            << QByteArray("\nID;x\na;b\n") << Records{{}, {"ID", "x"}, {"a", "b"}} << QStringList{"", ""};
        QTest::newRow("empty text") << QByteArray() << Records{} << QStringList{};
        // Only a mark at the very start of the text is dropped; one at the start of a later record
        // stays in the field as U+FEFF.
        QTest::newRow("byte-order mark skipped once")
            << QByteArray("\xEF\xBB\xBFID;x\r\n\xEF\xBB\xBF"
                          "a;b\r\n")
            << Records{{"ID", "x"}, {QChar(0xFEFF) + QStringLiteral("a"), "b"}}
            << QStringList{QChar(0xFEFF) + QStringLiteral("a")};
        QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF") << Records{} << QStringList{};
        QTest::newRow("blanks kept, blank line is a record")
            << QByteArray("ID ; ID\n a ; b \n   \n") << Records{{"ID ", " ID"}, {" a ", " b "}, {"   "}}
            << QStringList{"", ""};
        // Lookup is exact, with case and without trimming, as the previous row also shows with "ID
        // " and " ID" giving empty IDs.
        QTest::newRow("header names compared with case")
            << QByteArray("id;ID\na;b\n") << Records{{"id", "ID"}, {"a", "b"}} << QStringList{"b"};
        // With a name twice, index gives the later column, and Columns::cell yields an empty
        // string when a record is too short to reach it, as with d;e.
        QTest::newRow("duplicated header name takes the later column")
            << QByteArray("ID;x;ID\na;b;c\nd;e\nf;g;h;i;j\n")
            << Records{{"ID", "x", "ID"}, {"a", "b", "c"}, {"d", "e"}, {"f", "g", "h", "i", "j"}}
            << QStringList{"c", "", "h"};
        // The empty line is skipped, but a lone delimiter is a record of two empty fields.
        QTest::newRow("short and long records")
            << QByteArray("x;ID\n1\n2;3;4\n\n;\n") << Records{{"x", "ID"}, {"1"}, {"2", "3", "4"}, {"", ""}}
            << QStringList{"", "3", ""};
        QTest::newRow("trailing delimiter gives an empty field")
            << QByteArray("ID;\na;") << Records{{"ID", ""}, {"a", ""}} << QStringList{"a"};
        // An unclosed quote takes the rest of the text, line ends included, into one field.
        QTest::newRow("open quote runs to the end")
            << QByteArray("ID\n\"abc;d\r\ne\n") << Records{{"ID"}, {"abc;d\r\ne\n"}}
            << QStringList{"abc;d\r\ne\n"};
        QTest::newRow("NUL and characters beyond the BMP are data")
            << QByteArray("ID;x\n\xF0\x9F\x98\x80\0z;\"\xF0\x9F\x90\x9B\"\n", 19)
            << Records{{"ID", "x"}, {u("\xF0\x9F\x98\x80") + QChar(0) + "z", u("\xF0\x9F\x90\x9B")}}
            << QStringList{u("\xF0\x9F\x98\x80") + QChar(0) + "z"};
    }
    void reading() {
        QFETCH(QByteArray, bytes);
        QFETCH(Records, records);
        QFETCH(QStringList, ids);

        QVERIFY(csv::is_valid_utf8(bytes));
        const Records read = read_all(bytes);
        QCOMPARE(read, records);

        QStringList read_ids;
        if (!read.isEmpty()) {
            const csv::Columns columns(read.first());
            for (qsizetype i = 1; i < read.size(); ++i)
                read_ids << csv::Columns::cell(read[i], columns.index(QStringLiteral("ID")));
        }
        QCOMPARE(read_ids, ids);
    }

    void invalid_utf8_refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("stray continuation byte") << QByteArray("ID\n\x80\n");
        QTest::newRow("Latin-1 text") << QByteArray("ID\nStra\xDF"
                                                    "e\n");
        QTest::newRow("overlong slash") << QByteArray("ID\n\xC0\xAF\n");
        QTest::newRow("encoded surrogate") << QByteArray("ID\n\xED\xA0\x80\n");
        // A sequence cut off by the end of the text is refused as well as bad bytes in the middle.
        QTest::newRow("truncated at the end") << QByteArray("ID\n\xE2\x82");
    }
    void invalid_utf8_refused() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!csv::is_valid_utf8(bytes));
    }

    void writing_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("written");
        // Only the delimiter, quotes and line breaks cause quoting; surrounding blanks and a
        // leading equals sign are written bare.
        QTest::newRow("bare fields, blanks kept")
            << QStringList{" a ", "", "b c", "=1+2"} << QByteArray(" a ;;b c;=1+2\r\n");
        QTest::newRow("delimiter quoted") << QStringList{"a;b"} << QByteArray("\"a;b\"\r\n");
        QTest::newRow("quotes doubled") << QStringList{"\"q\" x", "y"} << QByteArray("\"\"\"q\"\" x\";y\r\n");
        QTest::newRow("line breaks written as they are")
            << QStringList{"1\r\n2", "3\r", "4\n"} << QByteArray("\"1\r\n2\";\"3\r\";\"4\n\"\r\n");
        // One empty field is written as just the line end, which the reader would skip as an empty
        // line after the header.
        QTest::newRow("single empty field") << QStringList{""} << QByteArray("\r\n");
    }
    void writing() {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, written);
        QString out;
        csv::append_record(out, fields);
        QCOMPARE(out.toUtf8(), written);
    }

    void written_records_read_back_unchanged() {
        // Fields picked to hit each quoting rule: leading or trailing quotes, lone line breaks,
        // doubled quotes, a lone delimiter, blanks only, and a U+FEFF that is not at the start of
        // the text and so must survive.
        const Records records = {
            csv::CSV_HEADERS,
            {"\"starts with a quote", "ends with a quote\"", " ; ", "\r", "\n\n", "a\"\"b", "", "  "},
            {u("Stra\xC3\x9F"
               "e \xF0\x9F\x98\x80"),
             "x\r\ny", "\"\"", ";", QString(QChar(0xFEFF))},
        };
        QString out;
        for (const QStringList &record : records)
            csv::append_record(out, record);
        QCOMPARE(read_all(out.toUtf8()), records);
    }
};

QTEST_GUILESS_MAIN(TestCsvFormat)
#include "test_csv_format.moc"
