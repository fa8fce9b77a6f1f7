// Where the main window and its dialogs appear and how large they are, on screens from
// 1024x768 up: the window never comes back from maximised larger than its screen,
// dialogs open over the window as it is shown and keep their size while open.
#include "support/report_builder.h"
#include "support/window_test_support.h"
#include "ui/support/dialog_support.h"

#include <QAction>
#include <QDialog>
#include <QFormLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <functional>

namespace {

using test_support::screen_of_size;
using test_support::settle;

// The test platform's screens (offscreen_screens.json): the large one is the primary.
const QSize kLarge(1920, 1080);
const QSize kSmall(1024, 768);
const QSize kLow(1280, 720);

QString rect_text(const QRect &rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class TestWindowGeometry : public QObject, test_support::WindowTestHome {
    Q_OBJECT

    void set_text_size(int size) {
        settings->setValue(QStringLiteral("appearance/font_size"), size);
        settings->setValue(QStringLiteral("appearance/header_size"), size);
    }

    // A main window built, put on screen and shown as the program starts it: it maximises
    // itself at the first turn of the event loop.
    std::unique_ptr<MainWindow> start_window(QScreen *screen) {
        auto window = std::make_unique<MainWindow>(store.get(), settings.get());
        if (window->screen() != screen) {
            window->setScreen(screen);
            window->move(screen->availableGeometry().topLeft());
        }
        test_support::show_window(*window);
        settle();
        return window;
    }

private Q_SLOTS:
    void init() { open_home(); }

    void cleanup() {
        const int unused = test_support::take_unused_answers();
        qApp->setStyleSheet(QString());
        close_home();
        QCOMPARE(unused, 0);
    }

    // Restored from maximised, the window fits the screen it is on: its first size and
    // a size stored on a larger screen alike.
    void restored_window_fits_its_screen_data() {
        QTest::addColumn<QSize>("screen_size");
        QTest::addColumn<QSize>("stored"); // the stored window size; empty when none is stored
        QTest::addColumn<bool>("stored_maximised");
        QTest::addColumn<int>("size");
        for (const QSize &screen : {kSmall, kLow}) {
            QTest::addRow("%dx%d, first start", screen.width(), screen.height())
                << screen << QSize() << false << 10;
            QTest::addRow("%dx%d, first start, 18 pt", screen.width(), screen.height())
                << screen << QSize() << false << 18;
            QTest::addRow("%dx%d, stored 1800x1000", screen.width(), screen.height())
                << screen << QSize(1800, 1000) << false << 10;
            QTest::addRow("%dx%d, stored maximised from 1800x1000", screen.width(), screen.height())
                << screen << QSize(1800, 1000) << true << 10;
        }
    }

    void restored_window_fits_its_screen() {
        QFETCH(QSize, screen_size);
        QFETCH(QSize, stored);
        QFETCH(bool, stored_maximised);
        QFETCH(int, size);
        QScreen *screen = screen_of_size(screen_size);
        QVERIFY(screen);
        set_text_size(size);
        if (!stored.isEmpty()) {
            // Stored while this screen had a larger resolution.
            QWidget earlier;
            earlier.setScreen(screen);
            earlier.setGeometry(QRect(screen->availableGeometry().topLeft() + QPoint(20, 20), stored));
            if (stored_maximised)
                earlier.setWindowState(Qt::WindowMaximized);
            settings->setValue(QStringLiteral("window/geometry"), earlier.saveGeometry());
        }
        auto window = start_window(screen);
        QVERIFY(window->isMaximized());

        window->showNormal();
        settle();
        QVERIFY(!window->isMaximized());
        QCOMPARE(window->screen(), screen);
        const QRect room = screen->availableGeometry();
        QVERIFY2(room.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("the window at %1 on a screen's %2")
                                .arg(rect_text(window->frameGeometry()), rect_text(room))));
    }

    // A dialog opens centred on the window as it is shown: maximised, also when the
    // window system has not yet told the window its maximised size (the first welcome
    // opens right after the window maximises itself).
    void dialogs_open_centred_on_the_window_data() {
        QTest::addColumn<QSize>("screen_size");
        QTest::addColumn<bool>("first_run");
        for (const QSize &screen : {kSmall, kLarge}) {
            QTest::addRow("%dx%d, first welcome", screen.width(), screen.height()) << screen << true;
            QTest::addRow("%dx%d, as the window maximises", screen.width(), screen.height())
                << screen << false;
        }
    }

    void dialogs_open_centred_on_the_window() {
        QFETCH(QSize, screen_size);
        QFETCH(bool, first_run);
        QScreen *screen = screen_of_size(screen_size);
        QVERIFY(screen);
        QRect opened;
        dialog_support::queue_dialog_answer([&opened](QDialog &dialog) {
            opened = dialog.frameGeometry();
            dialog.reject();
        });
        std::unique_ptr<MainWindow> window;
        if (first_run) {
            settings->setValue(QStringLiteral("startup/welcome_seen"), false);
            window = start_window(screen);
        } else {
            window = start_window(screen);
            window->showNormal();
            settle();
            window->showMaximized();
            window->show_help();
        }
        settle();
        QVERIFY(window->isMaximized());
        QVERIFY(opened.isValid());
        const QPoint off = opened.center() - window->frameGeometry().center();
        QVERIFY2(off.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("the dialog at %1 over the window at %2")
                                .arg(rect_text(opened), rect_text(window->frameGeometry()))));
    }

    // The report form opens with its whole frame on the screen, its title bar included,
    // where a long catalogue entry puts each label above its field and the form is taller
    // than the screen: the maximised window it opens over may lack a title bar it will have.
    void report_form_opens_within_its_screen_data() {
        QTest::addColumn<QSize>("screen_size");
        QTest::addColumn<bool>("editing");
        for (const QSize &screen : {kSmall, kLow}) {
            for (const bool editing : {false, true})
                QTest::addRow("%dx%d, 18 pt, %s", screen.width(), screen.height(), editing ? "edit" : "new")
                    << screen << editing;
        }
    }

    void report_form_opens_within_its_screen() {
        QFETCH(QSize, screen_size);
        QFETCH(bool, editing);
        set_text_size(18);
        const QString program = QStringLiteral("A very long program name that keeps going and going");
        const QString version = QStringLiteral("2.0.0-beta.12345");
        QVERIFY(store->add_version(program, version).success);
        add(test_support::ReportBuilder()
                .id(QStringLiteral("BUG-UI-000001"))
                .type(QStringLiteral("UI"))
                .priority(QStringLiteral("High"))
                .location(QStringLiteral("Settings"))
                .description(QStringLiteral("Cut at the bottom."))
                .status(QStringLiteral("Open"))
                .version(program + QStringLiteral(" - ") + version)
                .build());
        QScreen *screen = screen_of_size(screen_size);
        QVERIFY(screen);
        auto window = start_window(screen);
        QVERIFY(window->isMaximized());
        if (editing)
            test_support::find_child<QTableView>(*window, "table_view")->selectRow(0);

        bool wrapped = false;
        QRect framed;
        dialog_support::queue_dialog_answer([&](QDialog &dialog) {
            settle();
            auto *scroll = test_support::find_child<QScrollArea>(dialog, "form_scroll");
            const auto *form = qobject_cast<QFormLayout *>(scroll->widget()->layout());
            wrapped = form && form->rowWrapPolicy() == QFormLayout::WrapAllRows;
            // The test platform frames a window with thin borders only. A window's place is
            // its frame's, so the title bar a window manager adds, taken to be one as the
            // style draws it, makes the frame that much longer downwards.
            framed = dialog.frameGeometry().adjusted(
                0, 0, 0, dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog));
            dialog.reject();
        });
        if (editing)
            test_support::find_child<QPushButton>(*window, "SecondaryActionButton")->click();
        else
            test_support::find_child<QAction>(*window, "new_bug_action")->trigger();
        QVERIFY2(wrapped, "the labels stand beside their fields");
        QVERIFY2(screen->availableGeometry().contains(framed),
                 qPrintable(QStringLiteral("the form with its title bar at %1 on a screen's %2")
                                .arg(rect_text(framed), rect_text(screen->availableGeometry()))));
    }

    // A dialog is as large from the start as its largest page and its longest button
    // texts need: choosing a page or turning Save into Update leaves its size alone.
    void dialogs_keep_their_size_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("dialog");
        for (const int size : {10, 14, 18}) {
            for (const char *dialog : {"appearance", "colours", "versions"})
                QTest::addRow("%s, %d pt", dialog, size) << size << QString::fromLatin1(dialog);
        }
    }

    void dialogs_keep_their_size() {
        QFETCH(int, size);
        QFETCH(QString, dialog);
        set_text_size(size);
        QVERIFY(
            store->add_version(QStringLiteral("Quorvin Desktop Client"), QStringLiteral("2.14.0")).success);
        QVERIFY(store->add_version(QStringLiteral("Game"), QStringLiteral("1.0")).success);
        auto window = start_window(screen_of_size(kSmall));
        QStringList changes{QStringLiteral("the dialog did not open")};
        dialog_support::queue_dialog_answer([&changes](QDialog &shown) {
            changes.clear();
            settle();
            const QSize opened = shown.size();
            const auto check = [&](const QString &when) {
                settle();
                if (shown.size() != opened)
                    changes.append(QStringLiteral("%1x%2 after %3, %4x%5 at first")
                                       .arg(shown.width())
                                       .arg(shown.height())
                                       .arg(when)
                                       .arg(opened.width())
                                       .arg(opened.height()));
            };
            if (auto *tabs = shown.findChild<QTabWidget *>(QStringLiteral("tabs"))) {
                for (int page = tabs->count() - 1; page >= 0; --page) {
                    tabs->setCurrentIndex(page);
                    check(QStringLiteral("page ") + tabs->tabText(page));
                }
            } else {
                test_support::find_child<QTableView>(shown, "table_view")->selectRow(0);
                test_support::find_child<QPushButton>(shown, "edit_btn")->click();
                auto *save = test_support::find_child<QPushButton>(shown, "PrimaryButton");
                if (save->text() != QLatin1String("Update"))
                    changes.append(QStringLiteral("no Update"));
                check(QStringLiteral("Update"));
                save->click();
                check(QStringLiteral("Save"));
            }
            shown.reject();
        });
        if (dialog == QLatin1String("appearance"))
            window->open_appearance_settings();
        else if (dialog == QLatin1String("colours"))
            window->open_color_settings();
        else
            test_support::find_child<QAction>(*window, "manage_ver_action")->trigger();
        QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestWindowGeometry)
#include "test_window_geometry.moc"
