#pragma once

#include "core/store/data_manager.h"
#include "platform/file_launcher.h"
#include "support/test_support.h"
#include "ui/main_window/main_window.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/widgets/statistics_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest>

#include <SQLiteCpp/Statement.h>

#include <cstdlib>
#include <memory>

namespace test_support {

// Rolls the mouse wheel over the middle of widget by notches (negative towards the user,
// which scrolls down), as the window system delivers it: to widget first, then on to its
// parents while none takes it. An event Qt sees as sent by the program would stop at widget.
inline void roll_wheel(QWidget *widget, int notches) {
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Handed to notify() as QTest hands its key events: sendEvent() would clear the mark.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(widget, &event);
}

// Chooses in a drop-down's opened list as a user does who clicks it: the box takes the
// focus, its list opens, steps entries further down (up when negative) are reached with
// the list's own keys and Return takes the entry and closes the list.
inline void choose_in_list(QComboBox *combo, int steps) {
    combo->setFocus(Qt::MouseFocusReason);
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(list, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
}

// How a person puts text into a field.
enum class Entry { typed, pasted };

// Replaces all that edit holds with text, typed key by key (Latin-1 characters) or pasted
// from the clipboard, as a person does.
inline void replace_text(QTextEdit &edit, const QString &text, Entry how) {
    edit.setFocus();
    edit.selectAll();
    if (how == Entry::pasted) {
        QGuiApplication::clipboard()->setText(text);
        // What Ctrl+V runs; a simulated Ctrl+V would leave the application believing Ctrl
        // still held, which turns the next test's row selections into Ctrl+clicks.
        edit.paste();
    } else {
        QTest::keyClicks(&edit, text);
    }
}

// The tooltip a pointer resting at `at` on widget gets, as the user reads it: plain text,
// its lines joined again, without the zero-width breaks added to wrap it; empty for none.
// The tooltip is hidden again.
inline QString tooltip_at(QWidget *widget, const QPoint &at) {
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    if (!QToolTip::isVisible())
        return QString();
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    QToolTip::hideText();
    return shown.toPlainText().remove(QLatin1Char('\n')).remove(QChar(0x200B));
}

// Where the tooltip on show lies on the screen, frame included; empty when none shows.
// The tooltip is hidden again.
inline QRect shown_tooltip_frame() {
    QRect frame;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            frame = widget->frameGeometry();
    }
    QToolTip::hideText();
    return frame;
}

// The test platform's screen of that size (offscreen_screens.json), or null.
inline QScreen *screen_of_size(const QSize &size) {
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().size() == size)
            return screen;
    }
    return nullptr;
}

// Lets posted layout requests, resizes and window state changes take effect.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Shows a window and waits until it is exposed (offscreen); warns when it is not.
inline void show_window(QWidget &window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("window not exposed");
}

// The set-up of a main window test: a temporary data home, a store in it and a settings
// file in which the welcome was already seen. A test class derives from it next to
// QObject, calls open_home() in init() and close_home() in cleanup().
class WindowTestHome {
protected:
    std::unique_ptr<TempDataHome> home;
    std::unique_ptr<DataManager> store;
    std::unique_ptr<QSettings> settings;

    void open_home() {
        home = std::make_unique<TempDataHome>();
        store = std::make_unique<DataManager>(home->filePath(QStringLiteral("data/tracker_data.db")));
        settings =
            std::make_unique<QSettings>(home->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings->setValue(QStringLiteral("startup/welcome_seen"), true);
    }

    // Closes the settings and the store before their folder goes.
    void close_home() {
        settings.reset();
        store.reset();
        home.reset();
    }

    void add(const BugReport &report) {
        const OperationResult result = store->add_bug(report);
        QVERIFY2(result.success, qPrintable(result.message));
    }

    // Gives the stored report with this ID the test's own ticket ID in place of the one
    // the store drew, for a test that searches or compares beside it: a drawn ticket such
    // as "T1234A-35678B" holds "A-3", "-3" and "8B".
    void set_ticket(const QString &id, const QString &ticket) {
        SQLite::Statement update(*store->conn, "UPDATE bugs SET ticket_id = ? WHERE id = ?");
        update.bind(1, ticket.toStdString());
        update.bind(2, id.toStdString());
        QCOMPARE(update.exec(), 1);
    }

    // A shown main window on the store and settings.
    std::unique_ptr<MainWindow> make_window() {
        auto window = std::make_unique<MainWindow>(store.get(), settings.get());
        show_window(*window);
        return window;
    }
};

// The row of the report with this ID in the window's table as shown, or -1.
inline int row_of(MainWindow &window, const QString &id) {
    const QAbstractItemModel *shown = find_child<QTableView>(window, "table_view")->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        if (shown->index(row, 0).data().toString() == id)
            return row;
    }
    return -1;
}

// The IDs of the reports the window's table shows, sorted.
inline QStringList shown_ids(MainWindow &window) {
    const QAbstractItemModel *shown = find_child<QTableView>(window, "table_view")->model();
    QStringList ids;
    for (int row = 0; row < shown->rowCount(); ++row)
        ids.append(shown->index(row, 0).data().toString());
    ids.sort();
    return ids;
}

// Clears every queue of answers (message boxes, dialogs, menus, files) and returns how
// many answers were left unused, so a test's clean-up can fail on answers it never needed.
inline int take_unused_answers() {
    const int unused = message_boxes::pending_answers() + dialog_support::pending_dialog_answers() +
                       dialog_support::pending_menu_answers() + dialog_support::pending_file_answers();
    message_boxes::clear_queue();
    dialog_support::clear_dialog_answers();
    dialog_support::clear_menu_answers();
    dialog_support::clear_file_answers();
    return unused;
}

// The texts the statistics bar shows, in its order.
inline QStringList statistics_texts(const StatisticsBar &bar) {
    QStringList texts;
    for (const auto &definition : StatisticsBar::DEFINITIONS)
        texts.append(bar.value_text(definition.first));
    return texts;
}

// Records every launch instead of starting a program or the desktop's file browser.
// With refuse set it answers as a system that has no program for it.
class RecordingLauncher final : public platform::FileLauncher {
public:
    QStringList calls;
    bool refuse = false;
    bool open_address(const QUrl &address) override {
        calls << QString::fromLatin1(address.toEncoded());
        return !refuse;
    }
    bool open_file_url(const QUrl &file_url) override {
        calls << file_url.toLocalFile();
        return !refuse;
    }
};

} // namespace test_support
