// One-line fields too narrow for their text show it cut in the middle, so that the ends
// that tell reports apart (an ID's number, a program's version) stay in view; the tooltip
// and a copy give the whole text. Run on a 1024x740 screen (offscreen_1024x740.json).
#include "support/text_recorder.h"
#include "support/window_test_support.h"
#include "ui/widgets/eliding_line_edit.h"

#include <QClipboard>
#include <QDialog>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QtTest>

#include <limits>

namespace {

using test_support::settle;
using test_support::TextRecorder;

constexpr int kLargest = 18;
const QString kEllipsis(QChar(0x2026));

// A field as a person sees and uses it.
struct SeenField {
    QString drawn;     // the texts drawn in it, in their order
    QRectF drawn_rect; // where they lie
    int width = 0;     // the field's width
    QImage image;      // how it looks
    QString tooltip;   // the tooltip it shows, as plain text; empty when none
    QString copied;    // what Select All and Copy put on the clipboard
};

SeenField seen(QLineEdit *field) {
    SeenField seen;
    TextRecorder recorder(field->size(), field->logicalDpiX());
    field->render(&recorder);
    for (const TextRecorder::Text &text : recorder.texts()) {
        seen.drawn += text.text;
        seen.drawn_rect |= text.rect;
    }
    seen.width = field->width();
    seen.image = field->grab().toImage();
    seen.tooltip = test_support::tooltip_at(field, field->rect().center());
    field->selectAll();
    field->copy();
    seen.copied = QGuiApplication::clipboard()->text();
    field->deselect();
    return seen;
}

QString describe(const SeenField &field) {
    return QStringLiteral("drawn \"%1\" from %2 to %3 in a field %4 wide, tooltip \"%5\"")
        .arg(field.drawn)
        .arg(field.drawn_rect.left())
        .arg(field.drawn_rect.right())
        .arg(field.width)
        .arg(field.tooltip);
}

// Whether field shows whole, drawn inside its field, a start and an end of whole with an
// ellipsis between them, ending in tail.
bool shows_cut_keeping(const SeenField &field, const QString &whole, const QString &tail) {
    const QStringList parts = field.drawn.split(kEllipsis);
    return parts.size() == 2 && !parts[0].isEmpty() && whole.startsWith(parts[0]) &&
           whole.endsWith(parts[1]) && parts[1].endsWith(tail) && field.drawn_rect.left() >= 0 &&
           field.drawn_rect.right() <= field.width;
}

// Where a field begins to draw its text.
qreal text_left(QLineEdit &field) {
    TextRecorder recorder(field.size(), field.logicalDpiX());
    field.render(&recorder);
    qreal left = std::numeric_limits<qreal>::max();
    for (const TextRecorder::Text &text : recorder.texts())
        left = std::min(left, text.rect.left());
    return left;
}

QString drawn_text(QLineEdit &field) {
    TextRecorder recorder(field.size(), field.logicalDpiX());
    field.render(&recorder);
    QString drawn;
    for (const TextRecorder::Text &text : recorder.texts())
        drawn += text.text;
    return drawn;
}

// A report that the store tells from every other by its description.
BugReport report_with(const QString &id) {
    BugReport report;
    report.id = id;
    report.date = QStringLiteral("2024-05-01");
    report.time = QStringLiteral("10:00");
    report.type = QStringLiteral("Interface");
    report.system = QStringLiteral("Windows 11");
    report.priority = QStringLiteral("High");
    report.description = QStringLiteral("The map tiles of %1 flicker.").arg(id);
    report.status = QStringLiteral("Open");
    return report;
}

const QString kLongId = QStringLiteral("BUG-NORTHWINDCARTOGRAPHY-RENDERINGPIPELINE-REGRESSION-");
const QString kLongProgram = QStringLiteral("Northwind Cartography Suite Community Edition");

} // namespace

class TestElidingLineEdit : public QObject, test_support::WindowTestHome {
    Q_OBJECT

    // The window as it starts, maximised, with the largest text size.
    std::unique_ptr<MainWindow> large_text_window() {
        settings->setValue(QStringLiteral("appearance/font_size"), kLargest);
        settings->setValue(QStringLiteral("appearance/header_size"), kLargest);
        auto window = make_window();
        settle(); // the deferred maximise
        return window;
    }

    static void select(MainWindow &window, const QString &id) {
        auto *view = test_support::find_child<QTableView>(window, "table_view");
        view->selectRow(test_support::row_of(window, id));
        settle();
    }

private Q_SLOTS:
    void init() { open_home(); }

    void cleanup() {
        const int unused = test_support::take_unused_answers();
        qApp->setStyleSheet(QString());
        close_home();
        QCOMPARE(unused, 0);
    }

    void runs_on_the_small_screen() {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 740));
    }

    // Two reports that differ only at the end of one field, each shown in turn in the
    // detail panel at the largest text: the field is too narrow for the value, and shows
    // it cut in its middle, so that the two look different; the tooltip and a copy give
    // the whole value.
    void detail_panel_fields_keep_their_ends_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("values");
        const auto numbered = [](const QString &lead) {
            return QStringList{lead + QStringLiteral("000001"), lead + QStringLiteral("000002")};
        };
        QTest::newRow("ID") << QStringLiteral("info_id") << numbered(kLongId);
        QTest::newRow("Created") << QStringLiteral("info_created")
                                 << numbered(QStringLiteral("2024-05-01 10:00, imported from the Northwind "
                                                            "Cartography tracker, batch "));
        QTest::newRow("Type") << QStringLiteral("info_type")
                              << numbered(QStringLiteral(
                                     "Rendering pipeline regression in the tile cache, class "));
        QTest::newRow("Operating system")
            << QStringLiteral("info_system")
            << numbered(
                   QStringLiteral("Windows 11 IoT Enterprise LTSC 2024 on an ARM64 test device, image "));
        QTest::newRow("Priority") << QStringLiteral("info_priority")
                                  << numbered(QStringLiteral("High, escalated by the support desk, case "));
    }

    void detail_panel_fields_keep_their_ends() {
        QFETCH(QString, field);
        QFETCH(QStringList, values);
        QStringList ids;
        for (int i = 0; i < values.size(); ++i) {
            BugReport report = report_with(QStringLiteral("BUG-MAP-%1").arg(i + 1, 6, 10, QLatin1Char('0')));
            if (field == QLatin1String("info_id")) {
                report.id = values[i];
            } else if (field == QLatin1String("info_created")) {
                report.date = values[i];
                report.time.clear();
            } else if (field == QLatin1String("info_type")) {
                report.type = values[i];
            } else if (field == QLatin1String("info_system")) {
                report.system = values[i];
            } else {
                report.priority = values[i];
            }
            add(report);
            ids.append(report.id);
        }
        auto window = large_text_window();
        auto *shown = test_support::find_child<QLineEdit>(*window, qPrintable(field));
        QList<SeenField> looks;
        for (int i = 0; i < values.size(); ++i) {
            select(*window, ids[i]);
            QCOMPARE(shown->text(), values[i]);
            looks.append(seen(shown));
            const SeenField &look = looks.last();
            QVERIFY2(shows_cut_keeping(look, values[i], values[i].right(6)), qPrintable(describe(look)));
            QCOMPARE(look.tooltip, values[i]);
            QCOMPARE(look.copied, values[i]);
        }
        QVERIFY(looks[0].drawn != looks[1].drawn);
        QVERIFY(looks[0].image != looks[1].image);
    }

    // A value that fits is drawn whole, as any field draws it, without a tooltip.
    void detail_panel_field_that_fits_shows_whole() {
        add(report_with(QStringLiteral("BUG-MAP-000001")));
        auto window = large_text_window();
        select(*window, QStringLiteral("BUG-MAP-000001"));
        auto *id = test_support::find_child<QLineEdit>(*window, "info_id");
        const SeenField look = seen(id);
        QCOMPARE(look.drawn, QStringLiteral("BUG-MAP-000001"));
        QCOMPARE(look.tooltip, QString());
    }

    // Report details at the largest text: its one-line fields keep the ends of values too
    // long for them, so that versions of one long program look different.
    void report_details_fields_keep_their_ends_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("values");
        const QString program = kLongProgram + QStringLiteral(" - 2024.1.0-beta.");
        QTest::newRow("program and version")
            << QStringLiteral("version_field")
            << QStringList{program + QStringLiteral("3"), program + QStringLiteral("4"),
                           program + QStringLiteral("10")};
        QTest::newRow("ID") << QStringLiteral("id_field")
                            << QStringList{kLongId + QStringLiteral("000001"),
                                           kLongId + QStringLiteral("000002")};
    }

    void report_details_fields_keep_their_ends() {
        QFETCH(QString, field);
        QFETCH(QStringList, values);
        QStringList ids;
        for (int i = 0; i < values.size(); ++i) {
            BugReport report = report_with(QStringLiteral("BUG-MAP-%1").arg(i + 1, 6, 10, QLatin1Char('0')));
            if (field == QLatin1String("id_field"))
                report.id = values[i];
            else
                report.version = values[i];
            add(report);
            ids.append(report.id);
        }
        auto window = large_text_window();
        QList<SeenField> looks;
        for (int i = 0; i < values.size(); ++i) {
            select(*window, ids[i]);
            dialog_support::queue_dialog_answer([&](QDialog &dialog) {
                settle();
                looks.append(seen(test_support::find_child<QLineEdit>(dialog, qPrintable(field))));
                dialog.reject();
            });
            window->open_report_details();
            QCOMPARE(looks.size(), i + 1);
            const SeenField &look = looks.last();
            // The end that tells the values apart: a version's last number, an ID's number.
            const QString tail = values[i].mid(values[i].lastIndexOf(QLatin1Char('.')) + 1).right(6);
            QVERIFY2(shows_cut_keeping(look, values[i], tail), qPrintable(describe(look)));
            QCOMPARE(look.tooltip, values[i]);
            QCOMPARE(look.copied, values[i]);
        }
        for (int i = 0; i < looks.size(); ++i) {
            for (int j = i + 1; j < looks.size(); ++j)
                QVERIFY2(looks[i].image != looks[j].image,
                         qPrintable(looks[i].drawn + " / " + looks[j].drawn));
        }
    }

    // The cut follows the field's width and its font: it is worked out again when either
    // changes, and the tooltip shows only while the text is cut.
    void cut_follows_width_and_font() {
        ElidingLineEdit field;
        field.setReadOnly(true);
        QFont small = field.font();
        small.setPointSize(9);
        field.setFont(small);
        const QString whole = kLongId + QStringLiteral("000001");
        field.setText(whole);
        field.resize(field.fontMetrics().horizontalAdvance(whole) + 40, field.sizeHint().height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QCOMPARE(drawn_text(field), whole);
        QVERIFY(!field.cuts_text());
        QCOMPARE(test_support::tooltip_at(&field, field.rect().center()), QString());

        QFont large = small;
        large.setPointSize(kLargest);
        field.setFont(large);
        QVERIFY(field.cuts_text());
        const QString large_cut = drawn_text(field);
        QVERIFY2(large_cut.contains(kEllipsis) && large_cut.endsWith(QStringLiteral("000001")),
                 qPrintable(large_cut));
        QCOMPARE(test_support::tooltip_at(&field, field.rect().center()), whole);

        field.resize(QFontMetrics(large).horizontalAdvance(whole) + 40, field.height());
        QVERIFY(!field.cuts_text());
        QCOMPARE(drawn_text(field), whole);
        field.resize(field.width() / 2, field.height());
        const QString cut = drawn_text(field);
        QVERIFY2(cut.contains(kEllipsis) && cut.endsWith(QStringLiteral("000001")), qPrintable(cut));
    }

    // Working in a cut field shows its whole text as a line edit does, and a selection and
    // a copy take it whole. A click on the cut text's start shows the text from its start,
    // wherever the field was scrolled when last used, and one on its end the text's end.
    // Once the user leaves the field, it is drawn cut again.
    void working_in_the_field_shows_the_whole_text() {
        QWidget window;
        auto *field = new ElidingLineEdit(&window);
        field->setReadOnly(true);
        auto *other = new QLineEdit(&window);
        const QString whole = kLongId + QStringLiteral("000002");
        field->setText(whole);
        field->setGeometry(10, 10, field->fontMetrics().horizontalAdvance(whole) / 2,
                           field->sizeHint().height());
        other->setGeometry(10, 60, 100, other->sizeHint().height());
        window.resize(field->width() + 20, 100);
        test_support::show_window(window);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QVERIFY(drawn_text(*field).contains(kEllipsis));
        const qreal cut_left = text_left(*field);

        // Reached with Tab, the field selects its whole text and shows its end.
        field->setFocus(Qt::TabFocusReason);
        QCOMPARE(field->selectedText(), whole);
        // Drawn as a line edit draws it, and once more as selected.
        QCOMPARE(drawn_text(*field), whole + whole);
        QVERIFY(text_left(*field) < cut_left);
        field->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), whole);

        other->setFocus();
        QVERIFY(!field->hasSelectedText());
        QVERIFY(drawn_text(*field).contains(kEllipsis));
        QCOMPARE(text_left(*field), cut_left);

        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier,
                          QPoint(field->width() / 4, field->height() / 2));
        QVERIFY(field->hasFocus());
        QCOMPARE(drawn_text(*field), whole);
        QCOMPARE(text_left(*field), cut_left);
        field->selectAll();
        field->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), whole);

        other->setFocus();
        QVERIFY(drawn_text(*field).contains(kEllipsis));

        // A double click on the number drawn at the cut text's end selects that number, not
        // whatever lies there in the whole text shown from its start.
        const int digit = field->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        const QPoint on_number(field->width() - 4 * digit, field->height() / 2);
        // As a double click comes: a click, then the second press.
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, on_number);
        QTest::mouseDClick(field, Qt::LeftButton, Qt::NoModifier, on_number);
        QCOMPARE(field->selectedText(), QStringLiteral("000002"));
    }
};

QTEST_MAIN(TestElidingLineEdit)
#include "test_eliding_line_edit.moc"
