// Every control of the window and its dialogs is at least as large as its text needs and
// can be reached, at every interface text size the appearance dialog offers, in both themes
// and on screens from 1024x768 up, which the window and its dialogs never outgrow; the
// detail panel scrolls only downwards.
#include "core/records.h"
#include "support/text_recorder.h"
#include "support/window_test_support.h"
#include "ui/dialogs/report_details_dialog.h"
#include "ui/support/dialog_support.h"
#include "ui/support/message_boxes.h"
#include "ui/widgets/eliding_combo_box.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

using test_support::screen_of_size;
using test_support::settle;

// The smallest, a middle and the largest interface text size the appearance dialog offers.
constexpr int kSmallest = 9;
constexpr int kLargest = 18;

// A catalogue entry longer than the report form is wide at the largest text size, as
// "program - version".
const QString kLongProgram = QStringLiteral("A very long program name for width test");
const QString kLongVersion = QStringLiteral("2.0.0-beta.12345");

// The test platform's screens (offscreen_screens.json); the first is the primary one.
const QList<QSize> kScreens = {QSize(1920, 1080), QSize(1024, 768), QSize(1280, 720), QSize(1366, 768)};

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

// What an empty field's hint lacks when it is drawn cut short; empty when it is whole.
QString cut_hint(QWidget *widget);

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

// What the user works with, who must be able to see it.
bool is_control(const QWidget *widget) {
    if (qobject_cast<const QLineEdit *>(widget))
        return !qobject_cast<const QAbstractSpinBox *>(widget->parentWidget()) &&
               !qobject_cast<const QComboBox *>(widget->parentWidget());
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QAbstractScrollArea *>(widget) || qobject_cast<const QTabBar *>(widget) ||
           qobject_cast<const QScrollBar *>(widget);
}

// Why a shown control cannot be seen in top; empty when it can. A control lies inside
// every widget around it, but a scroll area's contents only in the directions it does
// not scroll in: the others it scrolls into view.
QString unreachable(const QWidget *control, const QWidget &top) {
    QRect rect = control->rect();
    for (const QWidget *widget = control; widget != &top; widget = widget->parentWidget()) {
        const QWidget *parent = widget->parentWidget();
        rect.translate(widget->pos());
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        if (area && area->viewport() == parent) {
            const QRect view = parent->rect();
            const bool sideways = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const bool down = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if ((!sideways && (rect.left() < view.left() || rect.right() > view.right())) ||
                (!down && (rect.top() < view.top() || rect.bottom() > view.bottom())))
                return QStringLiteral("%1 lies outside the scroll area it cannot be scrolled to in")
                    .arg(describe(control, QString()));
            rect = view;
        } else if (!parent->rect().contains(rect)) {
            return QStringLiteral("%1 at %2,%3 %4 lies outside %5, which is %6")
                .arg(describe(control, QString()))
                .arg(rect.x())
                .arg(rect.y())
                .arg(size_text(rect.size()), describe(parent, QString()), size_text(parent->size()));
        }
    }
    return {};
}

// Why a window does not fit its screen's available area; empty when it does.
QString off_screen(const QWidget &window) {
    const QRect area = window.screen()->availableGeometry();
    if (!area.contains(window.frameGeometry()))
        return QStringLiteral("\"%1\" at %2,%3 %4 lies outside the screen's %5,%6 %7")
            .arg(window.windowTitle())
            .arg(window.frameGeometry().x())
            .arg(window.frameGeometry().y())
            .arg(size_text(window.frameGeometry().size()))
            .arg(area.x())
            .arg(area.y())
            .arg(size_text(area.size()));
    if (window.minimumWidth() > area.width() || window.minimumHeight() > area.height())
        return QStringLiteral("\"%1\" asks for at least %2 on a screen of %3")
            .arg(window.windowTitle(), size_text(window.minimumSize()), size_text(area.size()));
    return {};
}

// The complaints about every control shown in top, with each page of its tab widgets
// shown in turn: too small for its text, or out of reach.
QStringList complaints(QWidget &top) {
    QStringList found;
    const auto check_shown = [&] {
        settle();
        for (QWidget *widget : top.findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(&top) || widget->isWindow())
                continue;
            for (const QString &problem : {too_small(widget), cut_hint(widget),
                                           is_control(widget) ? unreachable(widget, top) : QString()}) {
                if (!problem.isEmpty() && !found.contains(problem))
                    found.append(problem);
            }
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
    const QString outside = off_screen(top);
    if (!outside.isEmpty())
        found.append(outside);
    return found;
}

// What is too cramped in a shown dialog: single-line fields narrower than about 15
// characters, text boxes narrower than 25 or lower than two lines, a text to read shown
// fewer than ten lines at a time, a heading smaller than the body text.
QStringList cramped(const QDialog &dialog) {
    QStringList found;
    for (const QWidget *widget : dialog.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&dialog))
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        const int characters = metrics.averageCharWidth();
        const auto *text = qobject_cast<const QTextEdit *>(widget);
        const bool field =
            (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget)) &&
            is_control(widget);
        if (field && widget->width() < 15 * characters) {
            found.append(QStringLiteral("%1 is %2 wide, less than 15 characters")
                             .arg(describe(widget, QString()))
                             .arg(widget->width()));
        } else if (qobject_cast<const QTextBrowser *>(widget)) {
            if (text->viewport()->height() < 10 * metrics.lineSpacing())
                found.append(QStringLiteral("%1 shows %2 px, less than ten lines")
                                 .arg(describe(widget, QString()))
                                 .arg(text->viewport()->height()));
        } else if (text && (text->viewport()->width() < 25 * characters ||
                            text->viewport()->height() < 2 * metrics.lineSpacing())) {
            found.append(QStringLiteral("%1 shows %2, less than 25 characters on two lines")
                             .arg(describe(widget, QString()), size_text(text->viewport()->size())));
        }
        const bool heading = widget->objectName() == QLatin1String("heading") ||
                             widget->objectName() == QLatin1String("DialogTitle");
        if (heading && QFontInfo(widget->font()).pixelSize() < QFontInfo(dialog.font()).pixelSize())
            found.append(QStringLiteral("heading \"%1\" is %2 px, the body text %3 px")
                             .arg(qobject_cast<const QLabel *>(widget)->text())
                             .arg(QFontInfo(widget->font()).pixelSize())
                             .arg(QFontInfo(dialog.font()).pixelSize()));
    }
    return found;
}

// Whether a read-only field shows all of its value; its size hint is 17 x wide besides
// its frame and margins.
bool shows_whole_value(const QLineEdit *field) {
    const QFontMetrics metrics = field->fontMetrics();
    return field->width() >= field->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) +
                                 metrics.horizontalAdvance(field->text());
}

using test_support::TextRecorder;

QString cut_hint(QWidget *widget) {
    auto *field = qobject_cast<QLineEdit *>(widget);
    if (!field || !field->text().isEmpty() || field->placeholderText().isEmpty())
        return {};
    // Qt cuts a hint wider than the room it has with an ellipsis.
    TextRecorder recorder(field->size(), field->logicalDpiX());
    field->render(&recorder);
    QString drawn;
    for (const TextRecorder::Text &text : recorder.texts())
        drawn += text.text;
    if (drawn == field->placeholderText())
        return {};
    return QStringLiteral("%1 is %2 wide and shows its hint \"%3\" as \"%4\"")
        .arg(describe(field, QString()))
        .arg(field->width())
        .arg(field->placeholderText(), drawn);
}

// What the closed drop-down lacks to show its chosen entry whole; empty when it does.
QString cut_choice(const QComboBox *combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = combo->currentText();
    const QRect room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText());
    if (needed <= room.width())
        return {};
    return QStringLiteral("\"%1\" needs %2 px, %3 shows %4")
        .arg(combo->currentText())
        .arg(needed)
        .arg(combo->objectName())
        .arg(room.width());
}

// A closed drop-down as a person sees it.
struct ClosedBox {
    QString drawn;        // the texts drawn in it, in their order
    QRectF drawn_rect;    // where they lie
    QRect field;          // the box's field for its entry
    int window_right = 0; // the field's right end in its window, beside the window's width
    int window_width = 0;
    QString tooltip; // the tooltip it shows, as plain text; empty when none
};

ClosedBox seen_closed(QComboBox *combo) {
    ClosedBox seen;
    TextRecorder recorder(combo->size(), combo->logicalDpiX());
    combo->render(&recorder);
    for (const TextRecorder::Text &text : recorder.texts()) {
        seen.drawn += text.text;
        seen.drawn_rect |= text.rect;
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    seen.field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    seen.window_right = combo->mapTo(combo->window(), seen.field.topRight()).x();
    seen.window_width = combo->window()->width();
    seen.tooltip = test_support::tooltip_at(combo, combo->rect().center());
    return seen;
}

// What is wrong with drawn as the closed box's picture of the catalogue entry program
// " - " version: each part shown whole or as its start, an ellipsis and its end, the
// program with at least its first character and the version with at least its last.
// Empty when it is right.
QString wrong_parts(const QString &drawn, const QString &program, const QString &version) {
    const QString separator = QStringLiteral(" - ");
    const QString ellipsis(QChar(0x2026));
    const auto shows = [&](const QString &part, const QString &whole, bool start) {
        if (part == whole)
            return true;
        const QStringList sides = part.split(ellipsis);
        return sides.size() == 2 && whole.startsWith(sides[0]) && whole.endsWith(sides[1]) &&
               !(start ? sides[0] : sides[1]).isEmpty();
    };
    // A program's name may hold the separator itself.
    for (int at = int(drawn.indexOf(separator)); at >= 0; at = int(drawn.indexOf(separator, at + 1))) {
        if (shows(drawn.left(at), program, true) && shows(drawn.mid(at + separator.size()), version, false))
            return {};
    }
    return QStringLiteral("\"%1 - %2\" drawn as \"%3\"").arg(program, version, drawn);
}

// Where a single-line field begins to draw its text, in its own coordinates.
qreal text_left(QLineEdit &field) {
    TextRecorder recorder(field.size(), field.logicalDpiX());
    field.render(&recorder);
    qreal left = std::numeric_limits<qreal>::max();
    for (const TextRecorder::Text &text : recorder.texts())
        left = std::min(left, text.rect.left());
    return left;
}

// The named single-line fields of window that draw their text from further left than a
// text that fits: they show its end, not its start. Empty when all show their start.
QString fields_cut_at_start(QWidget &window, const QStringList &names) {
    QStringList cut;
    for (const QString &name : names) {
        auto *field = window.findChild<QLineEdit *>(name);
        if (!field)
            return QStringLiteral("no field %1").arg(name);
        QLineEdit fits(QStringLiteral("B"), field->parentWidget());
        fits.setReadOnly(true);
        fits.resize(field->size());
        fits.ensurePolished();
        const qreal start = text_left(fits);
        const qreal drawn = text_left(*field);
        if (drawn < start - 0.5)
            cut.append(QStringLiteral("%1 draws \"%2\" from %3, not from %4")
                           .arg(field->objectName(), field->text())
                           .arg(drawn)
                           .arg(start));
    }
    return cut.join(QStringLiteral("; "));
}

// What an opened drop-down list does not show whole: a list that scrolls, an entry outside
// the list's visible part or drawn cut short; empty when every entry shows whole.
QStringList cut_entries(QComboBox *combo) {
    QStringList problems;
    QAbstractItemView *list = combo->view();
    if (!list->isVisible())
        return {combo->objectName() + QStringLiteral(" did not open its list")};
    if (list->verticalScrollBar()->maximum() > 0)
        problems.append(QStringLiteral("the list of %1 scrolls").arg(combo->objectName()));
    QWidget *shown = list->viewport();
    TextRecorder recorder(shown->size(), shown->logicalDpiX());
    shown->render(&recorder);
    for (int row = 0; row < combo->count(); ++row) {
        const QString entry = combo->itemText(row);
        const QRect rect = list->visualRect(list->model()->index(row, combo->modelColumn()));
        const bool drawn_whole = std::any_of(
            recorder.texts().cbegin(), recorder.texts().cend(), [&](const TextRecorder::Text &text) {
                return text.text == entry && text.rect.left() >= 0 && text.rect.right() <= shown->width();
            });
        if (rect.top() < 0 || rect.bottom() > shown->rect().bottom() || !drawn_whole)
            problems.append(QStringLiteral("the list of %1 shows \"%2\" at %3..%4 in %5 px, not whole")
                                .arg(combo->objectName(), entry)
                                .arg(rect.top())
                                .arg(rect.bottom())
                                .arg(shown->height()));
    }
    return problems;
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

    // A shown window of the given size, or maximised as it starts when size is empty, on
    // the screen of screen_size.
    std::unique_ptr<MainWindow> window_of_size(const QSize &size,
                                               const QSize &screen_size = kScreens.first()) {
        QScreen *screen = screen_of_size(screen_size);
        if (!screen)
            return nullptr;
        auto window = std::make_unique<MainWindow>(store.get(), settings.get());
        window->setScreen(screen);
        window->move(screen->availableGeometry().topLeft());
        test_support::show_window(*window);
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
    // returns what does not fit. A dialog with a start size of its own opens at it where
    // that fits: part_size, when it is given.
    static QStringList check_dialog(const QString &what, const std::function<void()> &open,
                                    const QSize &part_size = QSize()) {
        QStringList problems{what + QStringLiteral(" did not open")};
        dialog_support::queue_dialog_answer([&](QDialog &dialog) {
            problems = complaints(dialog) + cramped(dialog);
            if (part_size.isValid() && dialog.size() != part_size)
                problems.append(QStringLiteral("opens at %1, not at %2")
                                    .arg(size_text(dialog.size()), size_text(part_size)));
            for (QString &problem : problems)
                problem.prepend(what + QStringLiteral(": "));
            dialog.reject();
        });
        open();
        return problems;
    }

    // 10, 14 pt and the largest text size, in both themes.
    static void sizes_and_themes() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("theme");
        for (const int size : {10, 14, kLargest}) {
            for (const char *theme : {"Light", "Dark"})
                QTest::addRow("%d pt %s", size, theme) << size << QString::fromLatin1(theme);
        }
    }

    // Every screen at every text size, in both themes; with a window_size column when
    // window_sizes holds the sizes of a normal window on the first screen to add (empty:
    // maximised).
    static void screens_sizes_and_themes(const QList<QSize> &window_sizes = {}) {
        QTest::addColumn<QSize>("screen_size");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("theme");
        if (!window_sizes.isEmpty())
            QTest::addColumn<QSize>("window_size");
        const auto add_rows = [&](const QSize &screen, const QSize &window) {
            for (const int size : {kSmallest, 10, 14, kLargest}) {
                for (const char *theme : {"Light", "Dark"}) {
                    const QSize shown = window.isEmpty() ? screen : window;
                    QTestData &row =
                        QTest::addRow("%s %dx%d %d pt %s", window.isEmpty() ? "maximised" : "window",
                                      shown.width(), shown.height(), size, theme)
                        << screen << size << QString::fromLatin1(theme);
                    if (!window_sizes.isEmpty())
                        row << window;
                }
            }
        };
        for (const QSize &screen : kScreens)
            add_rows(screen, QSize());
        for (const QSize &window : window_sizes)
            add_rows(kScreens.first(), window);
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

    // The window maximised on every screen, and a small window on the large screen: the
    // window never asks for more than the screen has, its rows wrap where they must, and
    // the sizes it was built with stay where they fit.
    void window_controls_fit_their_text_data() { screens_sizes_and_themes({QSize(1024, 700)}); }

    void window_controls_fit_their_text() {
        QFETCH(QSize, screen_size);
        QFETCH(int, size);
        QFETCH(QString, theme);
        QFETCH(QSize, window_size);
        set_appearance(size, theme);
        auto window = window_of_size(window_size, screen_size);
        QVERIFY(window);
        if (window_size.isEmpty())
            QVERIFY(window->isMaximized());
        else
            QCOMPARE(window->size(), window_size);
        select_first_report(*window);
        QStringList problems = complaints(*window);
        // The panels keep their least widths, the statistics bar its height.
        const auto *table_panel = test_support::find_child<QWidget>(*window, "table_panel");
        const auto *detail_panel = test_support::find_child<QWidget>(*window, "DetailPanel");
        if (table_panel->width() < 500 || detail_panel->width() < 340)
            problems.append(QStringLiteral("the panels are %1 and %2 wide")
                                .arg(table_panel->width())
                                .arg(detail_panel->width()));
        // The report's ID and time of creation are read whole, however narrow the panel.
        for (const char *name : {"info_id", "info_created"}) {
            const auto *field = test_support::find_child<QLineEdit>(*window, name);
            if (!shows_whole_value(field))
                problems.append(QStringLiteral("%1 is %2 wide for \"%3\"")
                                    .arg(QLatin1String(name))
                                    .arg(field->width())
                                    .arg(field->text()));
        }
        const auto *statistics = test_support::find_child<QWidget>(*window, "statistics_bar");
        if (statistics->height() != 76)
            problems.append(QStringLiteral("the statistics bar is %1 high").arg(statistics->height()));
        // The rows above take only what their lines need, whichever page the panel shows.
        auto *tabs = test_support::find_child<QTabWidget>(*window, "detail_tabs");
        const auto *splitter = test_support::find_child<QWidget>(*window, "splitter");
        const int splitter_height = splitter->height();
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            settle();
            if (splitter->height() != splitter_height)
                problems.append(QStringLiteral("the table is %1 high on page %2, %3 before")
                                    .arg(splitter->height())
                                    .arg(page)
                                    .arg(splitter_height));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    void dialogs_fit_their_text_data() { screens_sizes_and_themes(); }

    void dialogs_fit_their_text() {
        QFETCH(QSize, screen_size);
        QFETCH(int, size);
        QFETCH(QString, theme);
        set_appearance(size, theme);
        auto window = window_of_size(QSize(), screen_size);
        QVERIFY(window);
        select_first_report(*window);
        MainWindow *shown = window.get();
        QStringList problems;
        // At the usual text sizes the dialogs that have a size of their own open at it.
        const auto part = [size](int width, int height) {
            return size <= 10 ? QSize(width, height) : QSize();
        };

        problems += check_dialog(
            QStringLiteral("appearance"), [shown] { shown->open_appearance_settings(); }, part(620, 560));
        problems += check_dialog(
            QStringLiteral("colours"), [shown] { shown->open_color_settings(); }, part(640, 680));
        problems += check_dialog(QStringLiteral("backups"), [shown] { shown->open_backup_settings(); });
        problems += check_dialog(
            QStringLiteral("new report"),
            [shown] { test_support::find_child<QAction>(*shown, "new_bug_action")->trigger(); },
            part(680, 620));
        problems += check_dialog(
            QStringLiteral("edit report"),
            [shown] { test_support::find_child<QPushButton>(*shown, "SecondaryActionButton")->click(); },
            part(680, 620));
        problems += check_dialog(
            QStringLiteral("versions"),
            [shown] { test_support::find_child<QAction>(*shown, "manage_ver_action")->trigger(); },
            part(500, 400));
        const QString csv = home->filePath(QStringLiteral("reports.csv"));
        QVERIFY(test_support::write_file(csv, "ID,Type\n"));
        dialog_support::queue_file_answer(csv);
        problems += check_dialog(QStringLiteral("import"), [shown] {
            test_support::find_child<QAction>(*shown, "import_action")->trigger();
        });
        problems += check_dialog(
            QStringLiteral("details"), [shown] { shown->open_report_details(); }, part(760, 680));
        problems += check_dialog(
            QStringLiteral("history"), [shown] { shown->open_report_history(); }, part(620, 520));
        problems += check_dialog(
            QStringLiteral("help"), [shown] { shown->show_help(); }, part(760, 600));
        problems += check_dialog(QStringLiteral("about"), [shown] { shown->show_about(); });
        problems += check_dialog(
            QStringLiteral("welcome"), [shown] { shown->show_welcome(); }, part(700, 480));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // A checked filter's text is bold: the button is wide enough for it, at the large text
    // sizes too, in both themes.
    void checked_priority_filters_hold_their_text_data() { sizes_and_themes(); }

    void checked_priority_filters_hold_their_text() {
        QFETCH(int, size);
        QFETCH(QString, theme);
        set_appearance(size, theme);
        auto window = window_of_size(QSize(), QSize(1024, 768));
        QVERIFY(window);
        QList<QPushButton *> filters;
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->property("priorityFilter").toBool())
                filters.append(button);
        }
        QCOMPARE(filters.size(), 5);

        QStringList problems;
        for (QPushButton *filter : filters) {
            QTest::mouseClick(filter, Qt::LeftButton);
            QVERIFY(filter->isChecked());
            settle();
            TextRecorder recorder(filter->size(), filter->logicalDpiX());
            filter->render(&recorder);
            QStyleOptionButton option;
            option.initFrom(filter);
            option.state |= QStyle::State_On;
            option.text = filter->text();
            const QRect room =
                filter->style()->subElementRect(QStyle::SE_PushButtonContents, &option, filter);
            bool drawn = false;
            for (const TextRecorder::Text &text : recorder.texts()) {
                if (text.text != filter->text())
                    continue;
                drawn = true;
                if (text.font.weight() < QFont::Bold)
                    problems.append(QStringLiteral("\"%1\" is not bold when checked").arg(text.text));
                if (text.rect.left() < room.left() || text.rect.right() > room.right() + 1)
                    problems.append(
                        QStringLiteral("\"%1\" is drawn from %2 to %3, the button has room from %4 to %5")
                            .arg(text.text)
                            .arg(text.rect.left())
                            .arg(text.rect.right())
                            .arg(room.left())
                            .arg(room.right() + 1));
            }
            if (!drawn)
                problems.append(QStringLiteral("\"%1\" was not drawn").arg(filter->text()));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // A program and version added through Manage Versions while the import dialog is open,
    // its list empty when it opened, shows whole as the list's choice.
    void import_choice_shows_a_version_added_while_open_data() { sizes_and_themes(); }

    void import_choice_shows_a_version_added_while_open() {
        QFETCH(int, size);
        QFETCH(QString, theme);
        set_appearance(size, theme);
        for (const VersionEntry &entry : store->get_all_versions())
            store->delete_version(entry.id);
        auto window = window_of_size(QSize(), QSize(1024, 768));
        QVERIFY(window);
        const QString csv = home->filePath(QStringLiteral("reports.csv"));
        QVERIFY(test_support::write_file(csv, "ID,Type\n"));
        dialog_support::queue_file_answer(csv);
        QStringList problems{QStringLiteral("the import dialog did not open")};
        dialog_support::queue_dialog_answer([&](QDialog &dialog) {
            dialog.activateWindow();
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("manage_button")),
                              Qt::LeftButton);
            settle();
            problems = complaints(dialog);
            const QString cut = cut_choice(test_support::find_child<QComboBox>(dialog, "version_combo"));
            if (!cut.isEmpty())
                problems.append(cut);
            dialog.reject();
        });
        dialog_support::queue_dialog_answer([](QDialog &manager) {
            manager.findChild<QLineEdit *>(QStringLiteral("prog_input"))
                ->setText(QStringLiteral("Quorvin Desktop Client"));
            manager.findChild<QLineEdit *>(QStringLiteral("ver_input"))
                ->setText(QStringLiteral("2.14.0-beta.3"));
            manager.findChild<QPushButton *>(QStringLiteral("PrimaryButton"))->click();
            manager.reject();
        });
        test_support::find_child<QAction>(*window, "import_action")->trigger();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // The report form shows all its rows where the screen has room for them, also the
    // operating system's once the type is System; only a dialog as high as the screen
    // lets the form scroll.
    void report_form_shows_its_rows_data() {
        QTest::addColumn<QSize>("screen_size");
        QTest::addColumn<int>("size");
        for (const QSize &screen : kScreens) {
            for (const int size : {10, 14, kLargest})
                QTest::addRow("%dx%d %d pt", screen.width(), screen.height(), size) << screen << size;
        }
    }

    void report_form_shows_its_rows() {
        QFETCH(QSize, screen_size);
        QFETCH(int, size);
        set_appearance(size, QStringLiteral("Light"));
        auto window = window_of_size(QSize(), screen_size);
        QVERIFY(window);
        QStringList problems{QStringLiteral("the form did not open")};
        dialog_support::queue_dialog_answer([&problems](QDialog &dialog) {
            problems.clear();
            auto *form = test_support::find_child<QScrollArea>(dialog, "form_scroll");
            const auto check = [&](const QString &when) {
                settle();
                const int room = dialog.screen()->availableGeometry().height();
                if (form->verticalScrollBar()->maximum() > 0 && dialog.frameGeometry().height() < room)
                    problems.append(
                        QStringLiteral("%1 the form scrolls in a dialog %2 high on a screen %3 high")
                            .arg(when)
                            .arg(dialog.frameGeometry().height())
                            .arg(room));
                for (const QString &problem : complaints(dialog))
                    problems.append(when + QLatin1Char(' ') + problem);
            };
            check(QStringLiteral("at first:"));
            test_support::find_child<QComboBox>(dialog, "type_input")
                ->setCurrentText(QStringLiteral("System"));
            if (!test_support::find_child<QComboBox>(dialog, "system_input")->isVisible())
                problems.append(QStringLiteral("no operating system row"));
            check(QStringLiteral("with the operating system:"));
            dialog.reject();
        });
        test_support::find_child<QAction>(*window, "new_bug_action")->trigger();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // With a catalogue entry longer than the form is wide at large text, the report form
    // never scrolls sideways: where its labels and fields do not fit side by side, each
    // label stands above its field. Every field's end and every drop-down's arrow are in
    // view, and the chosen entry shows whole where the screen has room for it.
    void report_form_never_scrolls_sideways_data() {
        QTest::addColumn<QSize>("screen_size");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("program");
        for (const QSize &screen : {QSize(1024, 768), QSize(1280, 720)}) {
            for (const int size : {10, 14, kLargest}) {
                for (const bool editing : {false, true})
                    QTest::addRow("%dx%d %d pt %s", screen.width(), screen.height(), size,
                                  editing ? "edit" : "new")
                        << screen << size << editing << kLongProgram;
            }
        }
        // Too long for the screen: the box cuts the entry rather than scroll to it.
        for (const bool editing : {false, true})
            QTest::addRow("1024x768 %d pt %s, wider than the screen", kLargest, editing ? "edit" : "new")
                << QSize(1024, 768) << kLargest << editing << kLongProgram.repeated(4);
    }

    void report_form_never_scrolls_sideways() {
        QFETCH(QSize, screen_size);
        QFETCH(int, size);
        QFETCH(bool, editing);
        QFETCH(QString, program);
        set_appearance(size, QStringLiteral("Light"));
        QVERIFY(store->add_version(program, kLongVersion).success);
        const QString entry = program + QStringLiteral(" - ") + kLongVersion;
        QVERIFY(store->update_item(QStringLiteral("BUG-UI-000001"), QStringLiteral("Open"), QString(), entry)
                    .success);
        auto window = window_of_size(QSize(), screen_size);
        QVERIFY(window);
        select_first_report(*window);
        const bool fits_screen = program == kLongProgram;
        QStringList problems{QStringLiteral("the form did not open")};
        dialog_support::queue_dialog_answer([&](QDialog &dialog) {
            problems = fits_screen ? complaints(dialog) : QStringList();
            auto *form = test_support::find_child<QScrollArea>(dialog, "form_scroll");
            if (form->horizontalScrollBar()->maximum() > 0)
                problems.append(QStringLiteral("the form scrolls sideways by %1 px")
                                    .arg(form->horizontalScrollBar()->maximum()));
            QWidget *view = form->viewport();
            for (QWidget *field : form->widget()->findChildren<QWidget *>()) {
                auto *combo = qobject_cast<QComboBox *>(field);
                if ((!combo && !qobject_cast<QTextEdit *>(field)) || !field->isVisibleTo(&dialog))
                    continue;
                QRect end(field->mapTo(view, QPoint(0, 0)), field->size());
                if (combo) {
                    QStyleOptionComboBox option;
                    option.initFrom(combo);
                    end = combo->style()
                              ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo)
                              .translated(end.topLeft());
                }
                if (end.left() < 0 || end.right() > view->rect().right())
                    problems.append(QStringLiteral("%1 reaches %2..%3 in a view %4 wide")
                                        .arg(field->objectName())
                                        .arg(end.left())
                                        .arg(end.right())
                                        .arg(view->width()));
            }
            if (editing && fits_screen) {
                const QString cut = cut_choice(test_support::find_child<QComboBox>(dialog, "version_input"));
                if (!cut.isEmpty())
                    problems.append(cut);
            }
            dialog.reject();
        });
        if (editing)
            test_support::find_child<QPushButton>(*window, "SecondaryActionButton")->click();
        else
            test_support::find_child<QAction>(*window, "new_bug_action")->trigger();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // The detail panel's version drop-down, squeezed below a long catalogue entry, marks
    // and shows it as the report form's does.
    void detail_panel_drop_down_marks_a_cut_entry() {
        set_appearance(kLargest, QStringLiteral("Light"));
        const QString entry = kLongProgram.repeated(4) + QStringLiteral(" - ") + kLongVersion;
        QVERIFY(store->add_version(kLongProgram.repeated(4), kLongVersion).success);
        QVERIFY(store->update_item(QStringLiteral("BUG-UI-000001"), QStringLiteral("Open"), QString(), entry)
                    .success);
        auto window = window_of_size(QSize(), QSize(1024, 768));
        QVERIFY(window);
        select_first_report(*window);
        auto *combo =
            qobject_cast<ElidingComboBox *>(test_support::find_child<QComboBox>(*window, "ver_combo"));
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), entry);
        QVERIFY(combo->cuts_entry());
        QCOMPARE(test_support::tooltip_at(combo, combo->rect().center()), entry);
    }

    // A closed drop-down of the report form too narrow for its chosen catalogue entry ends
    // the entry in an ellipsis where it cuts it, and its tooltip shows the entry whole; one
    // that fits shows the entry as it is, and the box's own tooltip. The entry chosen in a
    // new report, or stored with the edited one.
    void closed_drop_down_marks_a_cut_entry_data() {
        QTest::addColumn<QSize>("screen_size");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("cut");
        for (const bool editing : {false, true}) {
            const char *mode = editing ? "edit" : "new";
            QTest::addRow("1024x768 %d pt %s, wider than the screen", kLargest, mode)
                << QSize(1024, 768) << editing << kLongProgram.repeated(4) << true;
            QTest::addRow("1920x1080 %d pt %s, fits", kLargest, mode)
                << QSize(1920, 1080) << editing << kLongProgram << false;
        }
    }

    void closed_drop_down_marks_a_cut_entry() {
        QFETCH(QSize, screen_size);
        QFETCH(bool, editing);
        QFETCH(QString, program);
        QFETCH(bool, cut);
        set_appearance(kLargest, QStringLiteral("Light"));
        QVERIFY(store->add_version(program, kLongVersion).success);
        const QString entry = program + QStringLiteral(" - ") + kLongVersion;
        if (editing)
            QVERIFY(
                store->update_item(QStringLiteral("BUG-UI-000001"), QStringLiteral("Open"), QString(), entry)
                    .success);
        auto window = window_of_size(QSize(), screen_size);
        QVERIFY(window);
        select_first_report(*window);
        QString chosen;
        ClosedBox seen;
        QString own_tooltip;
        dialog_support::queue_dialog_answer([&](QDialog &dialog) {
            auto *combo = test_support::find_child<QComboBox>(dialog, "version_input");
            if (!editing)
                test_support::choose_in_list(combo, combo->findText(entry) - combo->currentIndex());
            settle();
            chosen = combo->currentText();
            seen = seen_closed(combo);
            own_tooltip = combo->toolTip();
            dialog.reject();
        });
        if (editing)
            test_support::find_child<QPushButton>(*window, "SecondaryActionButton")->click();
        else
            test_support::find_child<QAction>(*window, "new_bug_action")->trigger();
        QCOMPARE(chosen, entry);
        if (cut) {
            // The program name is cut in its middle; the short version stays whole.
            const QString problem = wrong_parts(seen.drawn, program, kLongVersion);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY2(seen.drawn.endsWith(QStringLiteral(" - ") + kLongVersion), qPrintable(seen.drawn));
            QVERIFY2(seen.drawn_rect.right() <= seen.field.right() + 1,
                     qPrintable(QStringLiteral("drawn to %1 in a field ending at %2")
                                    .arg(seen.drawn_rect.right())
                                    .arg(seen.field.right())));
            QCOMPARE(seen.tooltip, entry);
        } else {
            QCOMPARE(seen.drawn, entry);
            QCOMPARE(seen.tooltip, own_tooltip);
        }
    }

    // Two versions of one long program, each chosen in turn in a closed drop-down too
    // narrow for it (the report form's, the import dialog's and the detail panel's, at the
    // largest text on 1024x768), look different: each is drawn with its program name cut
    // in its middle and its version whole, or where the version is long too, with both cut
    // in their middle; always inside its window, marked, with the whole entry in its
    // tooltip.
    void versions_of_one_program_stay_apart_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<bool>("whole"); // the versions shown whole
        const QStringList long_versions = {QStringLiteral("1.0.4 for Windows"),
                                           QStringLiteral("1.0.5 for Windows")};
        QTest::newRow("new report") << QStringLiteral("new report") << long_versions << true;
        QTest::newRow("import") << QStringLiteral("import") << long_versions << true;
        QTest::newRow("detail panel")
            << QStringLiteral("detail panel") << QStringList{QStringLiteral("1.0.4"), QStringLiteral("1.0.5")}
            << true;
        QTest::newRow("detail panel, versions too long")
            << QStringLiteral("detail panel") << long_versions << false;
    }

    void versions_of_one_program_stay_apart() {
        QFETCH(QString, where);
        QFETCH(QStringList, versions);
        QFETCH(bool, whole);
        set_appearance(kLargest, QStringLiteral("Light"));
        const QString program = kLongProgram.repeated(4);
        for (const QString &version : versions)
            QVERIFY(store->add_version(program, version).success);
        auto window = window_of_size(QSize(), QSize(1024, 768));
        QVERIFY(window);
        select_first_report(*window);

        QList<ClosedBox> seen;
        const auto look = [&](QComboBox *combo) {
            for (const QString &version : versions) {
                combo->setCurrentIndex(combo->findText(program + QStringLiteral(" - ") + version));
                settle();
                seen.append(seen_closed(combo));
            }
        };
        if (where == QLatin1String("detail panel")) {
            look(test_support::find_child<QComboBox>(*window, "ver_combo"));
        } else {
            const bool import = where == QLatin1String("import");
            if (import) {
                const QString csv = home->filePath(QStringLiteral("reports.csv"));
                QVERIFY(test_support::write_file(csv, "ID,Type\n"));
                dialog_support::queue_file_answer(csv);
            }
            dialog_support::queue_dialog_answer([&](QDialog &dialog) {
                settle();
                look(test_support::find_child<QComboBox>(dialog, import ? "version_combo" : "version_input"));
                dialog.reject();
            });
            test_support::find_child<QAction>(*window, import ? "import_action" : "new_bug_action")
                ->trigger();
        }

        QCOMPARE(seen.size(), versions.size());
        for (int i = 0; i < versions.size(); ++i) {
            const ClosedBox &box = seen[i];
            const QString problem = wrong_parts(box.drawn, program, versions[i]);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY2(box.drawn.endsWith(QStringLiteral(" - ") + versions[i]) == whole, qPrintable(box.drawn));
            QVERIFY2(
                box.drawn_rect.right() <= box.field.right() + 1 && box.window_right < box.window_width,
                qPrintable(QStringLiteral("drawn to %1 in a field ending at %2, at %3 in a window %4 wide")
                               .arg(box.drawn_rect.right())
                               .arg(box.field.right())
                               .arg(box.window_right)
                               .arg(box.window_width)));
            QCOMPARE(box.tooltip, program + QStringLiteral(" - ") + versions[i]);
        }
        QVERIFY(seen[0].drawn != seen[1].drawn);
    }

    // Catalogue entries too long for a narrow closed drop-down keep a part of both their
    // program and their version: the program its start, the version its end, each cut in its
    // middle. Two entries that differ only in the program (past its first letter) or only
    // in the version are drawn differently, and a short program stays in view beside a long
    // version. Each cut entry shows whole in its tooltip.
    void catalogue_entries_keep_program_and_version_data() {
        QTest::addColumn<QStringList>("entries"); // program " - " version, the first chosen first
        QTest::addColumn<int>("characters");      // the room the box has, in average characters
        const QString nightly = QStringLiteral("2024.1.0-beta.3-nightly.20240612");
        for (const int characters : {22, 28, 34}) {
            QTest::addRow("programs alike but for a part after the first letter, %d characters", characters)
                << QStringList{QStringLiteral("Northwind Atlas - ") + nightly,
                               QStringLiteral("Northwood Atlas - ") + nightly}
                << characters;
            QTest::addRow("programs alike but for the first letter after N, %d characters", characters)
                << QStringList{QStringLiteral("Nordic Cartography Suite - 2024.1.0-beta.3"),
                               QStringLiteral("Nightfall Cartography Suite - 2024.1.0-beta.3")}
                << characters;
            QTest::addRow("a four-letter program, long versions, %d characters", characters)
                << QStringList{QStringLiteral("Tool - 10.0.1-nightly.20240612.123456789"),
                               QStringLiteral("Tool - 10.0.1-nightly.20240612.123456788")}
                << characters;
            QTest::addRow("a name holding the separator, %d characters", characters)
                << QStringList{QStringLiteral("Atlas - Northwind Edition - 3.2.0-rc.1+build.4711"),
                               QStringLiteral("Atlas - Northwood Edition - 3.2.0-rc.1+build.4711")}
                << characters;
        }
    }

    void catalogue_entries_keep_program_and_version() {
        QFETCH(QStringList, entries);
        QFETCH(int, characters);
        ElidingComboBox combo;
        QList<VersionEntry> catalogue;
        for (const QString &entry : entries) {
            // The version is what follows the last separator.
            const int at = int(entry.lastIndexOf(VersionEntry::separator()));
            VersionEntry version;
            version.program = entry.left(at);
            version.version = entry.mid(at + VersionEntry::separator().size());
            catalogue.append(version);
            combo.add_version(version, entry);
        }
        // As wide as its frame and arrow and that many characters of its font.
        combo.resize(1000, combo.sizeHint().height());
        QStyleOptionComboBox option;
        option.initFrom(&combo);
        const int frame =
            1000 - combo.style()
                       ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo)
                       .width();
        combo.resize(frame + characters * combo.fontMetrics().averageCharWidth(), combo.height());
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));

        QStringList drawn;
        for (int i = 0; i < catalogue.size(); ++i) {
            combo.setCurrentIndex(i);
            QVERIFY(combo.cuts_entry());
            const ClosedBox box = seen_closed(&combo);
            const QString problem = wrong_parts(box.drawn, catalogue[i].program, catalogue[i].version);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY2(box.drawn_rect.right() <= box.field.right() + 1,
                     qPrintable(QStringLiteral("\"%1\" drawn to %2 in a field ending at %3")
                                    .arg(box.drawn)
                                    .arg(box.drawn_rect.right())
                                    .arg(box.field.right())));
            QCOMPARE(box.tooltip, entries[i]);
            drawn.append(box.drawn);
        }
        QVERIFY2(drawn[0] != drawn[1], qPrintable(drawn.join(QStringLiteral(" | "))));
    }

    // The detail panel's one-line fields show the start of a value too long for them (cut
    // in its middle, never scrolled to its end) at the largest text on 1024x768; also
    // after the window was made smaller and after the panel was filled anew.
    void detail_panel_fields_show_their_start() {
        set_appearance(kLargest, QStringLiteral("Light"));
        BugReport report = *store->get_bug(QStringLiteral("BUG-UI-000001"));
        report.id = QStringLiteral("BUG-SYSTEM-000001");
        report.type = QStringLiteral("System");
        report.system = QStringLiteral("Windows 11 IoT Enterprise LTSC 2024 on an ARM64 test device");
        report.description = QStringLiteral("Another report");
        add(report);
        auto window = window_of_size(QSize(), QSize(1024, 768));
        QVERIFY(window);
        auto *view = test_support::find_child<QTableView>(*window, "table_view");
        const auto show = [&](const QString &id) {
            view->selectRow(test_support::row_of(*window, id));
            settle();
        };
        show(report.id);

        // A field that shows the start of its text draws it where it draws a text that fits.
        const QStringList fields{QStringLiteral("info_id"),       QStringLiteral("info_created"),
                                 QStringLiteral("info_type"),     QStringLiteral("info_system"),
                                 QStringLiteral("info_priority"), QStringLiteral("ticket_id_view")};
        const auto cut_at_start = [&] {
            return fields_cut_at_start(*window, fields);
        };
        QCOMPARE(cut_at_start(), QString());
        window->showNormal();
        window->resize(900, 700);
        settle();
        QCOMPARE(cut_at_start(), QString());
        show(QStringLiteral("BUG-UI-000001"));
        show(report.id);
        QCOMPARE(cut_at_start(), QString());
    }

    // The whole entry of a cut drop-down shows in a tooltip that stays within the screen,
    // however long its unbroken runs.
    void cut_entry_tooltip_stays_within_the_screen() {
        QScreen *screen = screen_of_size(QSize(1024, 768));
        QVERIFY(screen);
        ElidingComboBox combo;
        const QString entry =
            QStringLiteral("Sternenwacht_Chronicles_").repeated(60) + QStringLiteral(" - 1.0.4");
        combo.addItem(entry);
        combo.setScreen(screen);
        combo.setGeometry(QRect(screen->availableGeometry().topLeft() + QPoint(100, 100), QSize(240, 30)));
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        // Too long to show whole beside the pointer, the entry keeps its start and its version.
        const QString tip = test_support::tooltip_at(&combo, combo.rect().center());
        QVERIFY2(tip.startsWith(entry.left(40)) && tip.endsWith(entry.right(40)), qPrintable(tip));
        const QPoint at = combo.rect().center();
        QHelpEvent help(QEvent::ToolTip, at, combo.mapToGlobal(at));
        QApplication::sendEvent(&combo, &help);
        const QRect frame = test_support::shown_tooltip_frame();
        QVERIFY(!frame.isEmpty());
        QVERIFY2(screen->geometry().contains(frame), qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                                                    .arg(frame.width())
                                                                    .arg(frame.height())
                                                                    .arg(frame.x())
                                                                    .arg(frame.y())));
    }

    // The report details dialog, at its smallest, shows its fields from their start too.
    void report_details_fields_show_their_start() {
        set_appearance(kLargest, QStringLiteral("Light"));
        BugReport report = *store->get_bug(QStringLiteral("BUG-UI-000001"));
        report.id = QStringLiteral("BUG-SYSTEM-AND-PLATFORM-COMPATIBILITY-000001");
        report.type = QStringLiteral("System and Platform Compatibility");
        report.system = QStringLiteral("Windows 11 IoT Enterprise LTSC 2024 on an ARM64 test device");
        report.version = QStringLiteral("Sternenwacht Chronicles Remastered Collection - 1.0.4 for Windows");
        auto window = window_of_size(QSize(), QSize(1024, 768)); // styles the application
        QVERIFY(window);
        ReportDetailsDialog dialog(report, window.get());
        dialog.resize(dialog.minimumSize());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(
            fields_cut_at_start(dialog, {QStringLiteral("id_field"), QStringLiteral("type_field"),
                                         QStringLiteral("system_field"), QStringLiteral("version_field")}),
            QString());
    }

    // An opened program and version list with three entries shows every one of them whole,
    // without scrolling, where the screen has room: in the import dialog, in the report
    // form and in the detail panel (its status list).
    void opened_lists_show_every_entry_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("where");
        for (const int size : {10, kLargest}) {
            for (const char *where : {"import", "new report", "edit report", "detail panel"})
                QTest::addRow("%s %d pt", where, size) << size << QString::fromLatin1(where);
        }
    }

    void opened_lists_show_every_entry() {
        QFETCH(int, size);
        QFETCH(QString, where);
        set_appearance(size, QStringLiteral("Light"));
        QVERIFY(store->add_version(kLongProgram, kLongVersion).success);
        QVERIFY(store->add_version(QStringLiteral("Game"), QStringLiteral("1.0")).success);
        QCOMPARE(store->get_all_versions().size(), 3);
        auto window = window_of_size(QSize(), QSize(1024, 768));
        QVERIFY(window);
        select_first_report(*window);
        // Opened as a click does: the box has the focus.
        const auto open_list = [](QComboBox *combo) {
            combo->setFocus(Qt::MouseFocusReason);
            if (!combo->hasFocus())
                return QStringList{combo->objectName() + QStringLiteral(" did not take the focus")};
            combo->showPopup();
            settle();
            const QStringList problems = cut_entries(combo);
            combo->hidePopup();
            return problems;
        };
        QStringList problems{where + QStringLiteral(" did not open")};
        if (where == QLatin1String("detail panel")) {
            problems = open_list(test_support::find_child<QComboBox>(*window, "status_combo"));
        } else {
            const bool importing = where == QLatin1String("import");
            dialog_support::queue_dialog_answer([&](QDialog &dialog) {
                // Shown without its modal loop, the dialog is made the active window as a
                // modal one is.
                dialog.activateWindow();
                QCoreApplication::processEvents();
                problems = open_list(test_support::find_child<QComboBox>(
                    dialog, importing ? "version_combo" : "version_input"));
                dialog.reject();
            });
            if (importing) {
                const QString csv = home->filePath(QStringLiteral("reports.csv"));
                QVERIFY(test_support::write_file(csv, "ID,Type\n"));
                dialog_support::queue_file_answer(csv);
                test_support::find_child<QAction>(*window, "import_action")->trigger();
            } else if (where == QLatin1String("edit report")) {
                test_support::find_child<QPushButton>(*window, "SecondaryActionButton")->click();
            } else {
                test_support::find_child<QAction>(*window, "new_bug_action")->trigger();
            }
        }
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
