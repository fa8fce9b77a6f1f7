// Every control of the window and its dialogs is at least as large as its text needs, at
// every interface text size the appearance dialog offers and in both themes; the detail
// panel scrolls only downwards.
#include "support/window_test_support.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <functional>

namespace {

// The smallest, a middle and the largest interface text size the appearance dialog offers.
constexpr int kSmallest = 9;
constexpr int kLargest = 18;

// Lets posted layout requests and resizes take effect.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QString describe(const QWidget *widget, const QString &text) {
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text, widget->objectName());
}

QString size_text(const QSize &size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The lines of a label's text as it shows them; empty for rich text.
QStringList plain_lines(const QLabel *label) {
    const bool plain = label->textFormat() == Qt::PlainText ||
                       (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
    return plain ? label->text().split(QLatin1Char('\n')) : QStringList();
}

// What is too small about one shown control; empty when it fits its text.
QString too_small(const QWidget *widget) {
    const QSize size = widget->size();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (label->text().isEmpty())
            return {};
        const QString name = describe(label, label->text().left(40));
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                return QStringLiteral("%1 is %2 high, its wrapped text needs %3")
                    .arg(name)
                    .arg(label->height())
                    .arg(needed);
            return {};
        }
        const QSize needed = label->minimumSizeHint();
        if (size.width() < needed.width() || size.height() < needed.height())
            return QStringLiteral("%1 is %2, its text needs %3")
                .arg(name, size_text(size), size_text(needed));
        const int room = label->contentsRect().width() - 2 * std::max(0, label->margin());
        for (const QString &line : plain_lines(label)) {
            const int advance = label->fontMetrics().horizontalAdvance(line);
            if (advance > room)
                return QStringLiteral("%1 has %2 px for a line %3 px wide").arg(name).arg(room).arg(advance);
        }
        if (label->contentsRect().height() < label->fontMetrics().height())
            return QStringLiteral("%1 is lower than its text").arg(name);
        return {};
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        if (button->text().isEmpty())
            return {}; // an icon only
        const QSize needed = button->sizeHint();
        if (size.width() < needed.width() || size.height() < needed.height())
            return QStringLiteral("%1 is %2, its text needs %3")
                .arg(describe(button, button->text()), size_text(size), size_text(needed));
        return {};
    }
    const bool field = qobject_cast<const QAbstractSpinBox *>(widget) ||
                       qobject_cast<const QComboBox *>(widget) || qobject_cast<const QLineEdit *>(widget);
    if (!field)
        return {};
    // A spin box's or combo box's own line edit is measured with its box.
    if (qobject_cast<const QLineEdit *>(widget) &&
        (qobject_cast<const QAbstractSpinBox *>(widget->parentWidget()) ||
         qobject_cast<const QComboBox *>(widget->parentWidget())))
        return {};
    const int needed_height = widget->sizeHint().height();
    const int needed_width = widget->minimumSizeHint().width();
    if (size.height() < needed_height || size.width() < needed_width)
        return QStringLiteral("%1 is %2, its text needs %3 high and %4 wide")
            .arg(describe(widget, QString()), size_text(size))
            .arg(needed_height)
            .arg(needed_width);
    return {};
}

// The complaints about every control shown in top, with each page of its tab widgets
// shown in turn.
QStringList complaints(QWidget &top) {
    QStringList found;
    const auto check_shown = [&] {
        settle();
        for (const QWidget *widget : top.findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(&top) || widget->isWindow())
                continue;
            const QString problem = too_small(widget);
            if (!problem.isEmpty() && !found.contains(problem))
                found.append(problem);
        }
    };
    check_shown();
    for (QTabWidget *tabs : top.findChildren<QTabWidget *>()) {
        if (!tabs->isVisibleTo(&top))
            continue;
        const int shown = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            check_shown();
        }
        tabs->setCurrentIndex(shown);
    }
    if (auto *dialog = qobject_cast<QDialog *>(&top)) {
        const QSize needed = dialog->minimumSizeHint();
        if (dialog->width() < needed.width() || dialog->height() < needed.height())
            found.append(QStringLiteral("dialog \"%1\" is %2, its contents need %3")
                             .arg(dialog->windowTitle(), size_text(dialog->size()), size_text(needed)));
    }
    return found;
}

QScrollArea *info_scroll(MainWindow &window) {
    return test_support::find_child<QScrollArea>(window, "info_scroll");
}

} // namespace

class TestTextFits : public QObject, test_support::WindowTestHome {
    Q_OBJECT

    void set_appearance(int size, const QString &theme) {
        settings->setValue(QStringLiteral("appearance/font_size"), size);
        settings->setValue(QStringLiteral("appearance/header_size"), size);
        settings->setValue(QStringLiteral("appearance/theme"), theme);
    }

    // A shown window of the given size, or maximised on the test screen when size is empty.
    std::unique_ptr<MainWindow> window_of_size(const QSize &size) {
        auto window = make_window();
        settle(); // the deferred maximise
        if (!size.isEmpty()) {
            window->showNormal();
            window->resize(size);
        }
        settle();
        return window;
    }

    void select_first_report(MainWindow &window) {
        auto *view = test_support::find_child<QTableView>(window, "table_view");
        view->selectRow(0);
        QVERIFY(!window.selected_id().isEmpty());
        settle();
    }

    // Opens a dialog through open, checks it while it is shown and closes it unchanged;
    // returns what does not fit.
    static QStringList check_dialog(const QString &what, const std::function<void()> &open) {
        QStringList problems{what + QStringLiteral(" did not open")};
        dialog_support::queue_dialog_answer([&](QDialog &dialog) {
            problems.clear();
            for (const QString &problem : complaints(dialog))
                problems.append(what + QStringLiteral(": ") + problem);
            dialog.reject();
        });
        open();
        return problems;
    }

    static void sizes_and_themes() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("theme");
        for (const int size : {kSmallest, 14, kLargest}) {
            for (const char *theme : {"Light", "Dark"})
                QTest::addRow("%d pt %s", size, theme) << size << QString::fromLatin1(theme);
        }
    }

private Q_SLOTS:
    void init() {
        open_home();
        store->add_version(QStringLiteral("Quorvin Desktop Client"), QStringLiteral("2.14.0-beta.3"));
        BugReport report;
        report.id = QStringLiteral("BUG-UI-000001");
        report.date = QStringLiteral("2024-05-01");
        report.time = QStringLiteral("10:00");
        report.type = QStringLiteral("Interface");
        report.system = QStringLiteral("Windows 11");
        report.priority = QStringLiteral("High");
        report.location = QStringLiteral("Settings dialog, Table page");
        report.description = QStringLiteral("The spin boxes are cut at the bottom.");
        report.status = QStringLiteral("Open");
        report.version = QStringLiteral("Quorvin Desktop Client - 2.14.0-beta.3");
        add(report);
    }

    void cleanup() {
        const int unused = test_support::take_unused_answers();
        qApp->setStyleSheet(QString());
        close_home();
        QCOMPARE(unused, 0);
    }

    // A maximised window, and a small screen's window: at the usual text sizes that one
    // keeps the size it was given.
    void window_controls_fit_their_text_data() {
        QTest::addColumn<QSize>("window_size"); // empty: maximised
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("theme");
        const auto add_rows = [](const QSize &window_size, std::initializer_list<int> sizes) {
            const QByteArray window = window_size.isEmpty() ? QByteArray("maximised")
                                                            : QByteArray::number(window_size.width()) + 'x' +
                                                                  QByteArray::number(window_size.height());
            for (const int size : sizes) {
                for (const char *theme : {"Light", "Dark"})
                    QTest::addRow("%s %d pt %s", window.constData(), size, theme)
                        << window_size << size << QString::fromLatin1(theme);
            }
        };
        add_rows(QSize(), {kSmallest, 14, kLargest});
        add_rows(QSize(1024, 700), {kSmallest, 10, 14, kLargest});
    }

    void window_controls_fit_their_text() {
        QFETCH(QSize, window_size);
        QFETCH(int, size);
        QFETCH(QString, theme);
        set_appearance(size, theme);
        auto window = window_of_size(window_size);
        if (!window_size.isEmpty()) {
            // The usual sizes fit as they are; larger text widens the window as far as
            // its controls need.
            if (size <= 10)
                QCOMPARE(window->size(), window_size);
            QCOMPARE(window->height(), window_size.height());
        }
        select_first_report(*window);
        const QStringList problems = complaints(*window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    void dialogs_fit_their_text_data() { sizes_and_themes(); }

    void dialogs_fit_their_text() {
        QFETCH(int, size);
        QFETCH(QString, theme);
        set_appearance(size, theme);
        auto window = window_of_size(QSize());
        select_first_report(*window);
        MainWindow *shown = window.get();
        QStringList problems;

        problems +=
            check_dialog(QStringLiteral("appearance"), [shown] { shown->open_appearance_settings(); });
        problems += check_dialog(QStringLiteral("colours"), [shown] { shown->open_color_settings(); });
        problems += check_dialog(QStringLiteral("backups"), [shown] { shown->open_backup_settings(); });
        problems += check_dialog(QStringLiteral("new report"), [shown] {
            test_support::find_child<QAction>(*shown, "new_bug_action")->trigger();
        });
        problems += check_dialog(QStringLiteral("edit report"), [shown] {
            test_support::find_child<QPushButton>(*shown, "SecondaryActionButton")->click();
        });
        problems += check_dialog(QStringLiteral("versions"), [shown] {
            test_support::find_child<QAction>(*shown, "manage_ver_action")->trigger();
        });
        const QString csv = home->filePath(QStringLiteral("reports.csv"));
        QVERIFY(test_support::write_file(csv, "ID,Type\n"));
        dialog_support::queue_file_answer(csv);
        problems += check_dialog(QStringLiteral("import"), [shown] {
            test_support::find_child<QAction>(*shown, "import_action")->trigger();
        });
        problems += check_dialog(QStringLiteral("details"), [shown] { shown->open_report_details(); });
        problems += check_dialog(QStringLiteral("history"), [shown] { shown->open_report_history(); });
        problems += check_dialog(QStringLiteral("help"), [shown] { shown->show_help(); });
        problems += check_dialog(QStringLiteral("about"), [shown] { shown->show_about(); });
        problems += check_dialog(QStringLiteral("welcome"), [shown] { shown->show_welcome(); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // The panel's content fits its width at every text size, on a small screen too: the
    // controls below the description are reached by scrolling down only, also after a
    // save.
    void detail_panel_scrolls_only_down_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("window_size");
        QTest::addRow("10 pt, 1024x700") << 10 << QSize(1024, 700);
        QTest::addRow("9 pt, 1024x700") << kSmallest << QSize(1024, 700);
        QTest::addRow("14 pt, 1024x700") << 14 << QSize(1024, 700);
        QTest::addRow("18 pt, 1024x700") << kLargest << QSize(1024, 700);
        QTest::addRow("14 pt, maximised") << 14 << QSize();
        QTest::addRow("18 pt, maximised") << kLargest << QSize();
    }

    void detail_panel_scrolls_only_down() {
        QFETCH(int, size);
        QFETCH(QSize, window_size);
        set_appearance(size, QStringLiteral("Light"));
        auto window = window_of_size(window_size);
        select_first_report(*window);
        QScrollArea *scroll = info_scroll(*window);
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);

        auto *status = test_support::find_child<QComboBox>(*window, "status_combo");
        auto *save = scroll->findChild<QPushButton *>(QStringLiteral("PrimaryButton"));
        QVERIFY(save);
        for (QWidget *control : std::initializer_list<QWidget *>{status, save}) {
            scroll->ensureWidgetVisible(control);
            settle();
            QCOMPARE(scroll->horizontalScrollBar()->value(), 0);
            const QRect shown(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
            QVERIFY2(scroll->viewport()->rect().contains(shown),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4 in a viewport of %5")
                                    .arg(control->objectName())
                                    .arg(shown.x())
                                    .arg(shown.y())
                                    .arg(size_text(shown.size()), size_text(scroll->viewport()->size()))));
        }

        status->setFocus();
        status->setCurrentText(QStringLiteral("Resolved"));
        QVERIFY(save->isEnabled());
        message_boxes::queue_answer(QMessageBox::Ok); // "Changes Saved"
        QTest::mouseClick(save, Qt::LeftButton);
        settle();
        QCOMPARE(store->get_bug(QStringLiteral("BUG-UI-000001"))->status, QStringLiteral("Resolved"));
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->horizontalScrollBar()->value(), 0);
    }
};

QTEST_MAIN(TestTextFits)
#include "test_text_fits.moc"
