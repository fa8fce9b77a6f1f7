/*
 * Tests the generated application style sheet at two levels: the placeholder values and the filled
 * text that style_sheet produces, and how Qt actually draws widgets once that sheet is set on the
 * application. The helpers in the anonymous namespace build the inputs (theme palettes,
 * appearances, named palettes with hard colour clashes) and measure the output (grabbed pixels,
 * strongest ink, edge contrast, differing pixels). Rendering tests set the sheet on qApp, lay
 * widgets out in a Showcase or ControlStage window, grab images and compare colours or contrast
 * ratios. cleanup() removes the message handler and the application sheet after each run, so no
 * test inherits another's styling. Tests that use random palettes seed their generator with a
 * constant, so every run checks the same palettes.
 */
#include "core/store/data_manager.h"
#include "support/test_support.h"
#include "ui/dialogs/color_settings_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/theme/color_contrast.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/theme_colors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Directory handed to the sheet builder for the arrow images; arrow_images_load_in_their_tone also
// opens the SVG files straight from here.
const QString kIconDir = QStringLiteral(QUORVIN_SOURCE_DIR "/resources/ui");

// Flattens one theme's entries into key to colour. QMap keeps the keys sorted, and insert replaces
// any earlier colour for the same key.
QMap<QString, QString> default_colors(const QString &theme) {
    QMap<QString, QString> colors;
    for (const auto &entry : theme_colors::palette_for(theme_colors::THEME_COLORS, theme))
        colors.insert(entry.key, entry.color);
    return colors;
}

// Only theme and font size vary between tests; header size 11 and cell padding 3 are fixed. The
// default size of 10 matches the "Light 10" row in derived_values.
style_sheet::Appearance appearance(const QString &theme, int size = 10) {
    style_sheet::Appearance result;
    result.theme = theme;
    result.font_size = size;
    result.header_size = 11;
    result.cell_padding = 3;
    return result;
}

// Every warning Qt prints while the handler is installed.
QStringList g_warnings;
// Appends to the global g_warnings, so callers clear the list before installing this handler and
// uninstall it before reading the list.
void collect(QtMsgType type, const QMessageLogContext &, const QString &message) {
    // The offscreen platform's own notice says nothing about the sheet.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("propagateSizeHints")))
        g_warnings << message;
}

// A window holding one of every kind of widget the sheet styles, with the style hooks
// the program sets.
struct Showcase {
    // Owns every widget below: each one is parented through the layouts and setCentralWidget, and
    // the pointer members only observe them.
    QMainWindow window;
    // Fetched after render() so the tests can sample the fill that each style hook produced.
    QPushButton *primary = nullptr;
    QPushButton *primary_disabled = nullptr;
    QPushButton *secondary = nullptr;
    QPushButton *filter_checked = nullptr;
    QComboBox *combo = nullptr;
    // Gives the alternating-row table real cells to draw, with three rows and three columns.
    QStandardItemModel model{3, 3};

    Showcase() {
        window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("New Bug..."));
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        auto *buttons = new QHBoxLayout;
        // Two buttons share the PrimaryButton name, so both the enabled and the disabled rule for
        // that hook get drawn.
        primary = new QPushButton(QStringLiteral("New Bug"));
        primary->setObjectName(QStringLiteral("PrimaryButton"));
        primary_disabled = new QPushButton(QStringLiteral("Save Changes"));
        primary_disabled->setObjectName(QStringLiteral("PrimaryButton"));
        primary_disabled->setEnabled(false);
        secondary = new QPushButton(QStringLiteral("Edit Report..."));
        secondary->setObjectName(QStringLiteral("SecondaryActionButton"));
        filter_checked = new QPushButton(QStringLiteral("High"));
        // The sheet matches on this dynamic property. The button is also checkable and checked, so
        // the checked filter rule is the one that applies.
        filter_checked->setProperty("priorityFilter", true);
        filter_checked->setCheckable(true);
        filter_checked->setChecked(true);
        for (QPushButton *button : {primary, primary_disabled, secondary, filter_checked}) {
            // Gives every button room, so button_fill's sample 6 pixels in from the left at
            // mid-height falls on plain fill rather than on the label.
            button->setMinimumSize(120, 30);
            buttons->addWidget(button);
        }
        layout->addLayout(buttons);

        combo = new QComboBox;
        combo->addItems({QStringLiteral("Open"), QStringLiteral("Closed")});
        combo->setMinimumWidth(160);
        layout->addWidget(combo);
        layout->addWidget(new QSpinBox);
        layout->addWidget(new QDateEdit);
        auto *title = new QLabel(QStringLiteral("NEW BUG REPORT"));
        title->setObjectName(QStringLiteral("DialogTitle"));
        layout->addWidget(title);
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("StatCard"));
        auto *card_layout = new QVBoxLayout(card);
        auto *value = new QLabel(QStringLiteral("12"));
        value->setObjectName(QStringLiteral("StatValue"));
        auto *caption = new QLabel(QStringLiteral("Open"));
        caption->setObjectName(QStringLiteral("StatLabel"));
        card_layout->addWidget(value);
        card_layout->addWidget(caption);
        layout->addWidget(card);

        auto *splitter = new QSplitter;
        auto *table = new QTableView;
        table->setModel(&model);
        table->setAlternatingRowColors(true);
        splitter->addWidget(table);
        auto *tabs = new QTabWidget;
        auto *panel = new QWidget;
        panel->setObjectName(QStringLiteral("DetailPanel"));
        tabs->addTab(panel, QStringLiteral("Info"));
        tabs->addTab(new QListWidget, QStringLiteral("Files"));
        tabs->addTab(new QTextEdit, QStringLiteral("Ticket"));
        splitter->addWidget(tabs);
        layout->addWidget(splitter);
        auto *group = new QGroupBox(QStringLiteral("Backups"));
        // An empty layout is enough for the group box to be polished and drawn with its title.
        new QVBoxLayout(group);
        layout->addWidget(group);

        window.setCentralWidget(central);
        window.resize(900, 700);
    }

    // Polishes and paints everything once.
    void render() {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Rendering the window into a pixmap forces the pending polish and paint. The image itself
        // is thrown away.
        window.grab();
    }
};

// Grabs afresh on every call, so the result reflects the widget's current state and not an earlier
// render.
QColor pixel(QWidget *widget, int x, int y) {
    return widget->grab().toImage().pixelColor(x, y);
}

// The colour of a plain background spot of a button: left of its text, mid-height.
QColor button_fill(QPushButton *button) {
    return pixel(button, 6, button->height() / 2);
}

// The pixel of area that differs most from background: the core of the text drawn there.
QColor strongest_ink(const QImage &image, const QRect &area, const QColor &background) {
    // Starting at -1 means the first pixel always wins, so any non-empty area yields a real pixel.
    // Only an empty area returns the background itself.
    QColor strongest = background;
    int most = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // The largest single channel gap. Against #ffffff, the pixel #7f8994 scores max(128,
            // 118, 107) = 128.
            const int difference = std::max({std::abs(color.red() - background.red()),
                                             std::abs(color.green() - background.green()),
                                             std::abs(color.blue() - background.blue())});
            if (difference > most) {
                most = difference;
                strongest = color;
            }
        }
    }
    return strongest;
}

// Each channel must be within tolerance on its own. With 24, #80889a is near #7f8994, but #9a8994
// is not, because its red channel differs by 27.
bool near(const QColor &a, const QColor &b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// An interface palette the colour dialog takes: normal text readable on the window
// background, panels and fields, and header text on its background.
bool accepted(const QMap<QString, QString> &colors) {
    // The dialog's check takes a QHash, so the map is copied over.
    QHash<QString, QString> checked;
    for (auto color = colors.cbegin(); color != colors.cend(); ++color)
        checked.insert(color.key(), color.value());
    // The palette is always checked as the "Light" theme. It counts as accepted when no
    // readability problem is reported.
    return ColorSettingsDialog::_readability_problems(QStringLiteral("Light"), checked).isEmpty();
}

// The theme and colours of a named palette: both themes' defaults, and accepted palettes
// whose borders, buttons or selection melt into their surroundings.
std::pair<QString, QMap<QString, QString>> named_palette(const QString &name) {
    // Only "Dark" and "navy" start from the Dark defaults; every other name starts from Light.
    // "Light" and "Dark" then stay unchanged, as no branch below matches them.
    const bool dark = name == QLatin1String("Dark") || name == QLatin1String("navy");
    const QString theme = dark ? QStringLiteral("Dark") : QStringLiteral("Light");
    QMap<QString, QString> colors = default_colors(theme);
    // Overwrites only the listed keys. Every other key keeps the theme default.
    const auto set = [&colors](std::initializer_list<std::pair<const char *, const char *>> changes) {
        for (const auto &[key, color] : changes)
            colors.insert(QLatin1String(key), QLatin1String(color));
    };
    // In grey, the selection and the header background are the same colour as the window
    // background. In white, the background, header, button and selection are all #ffffff.
    if (name == QLatin1String("grey"))
        set({{"background", "#8c8c8c"},
             {"panel", "#999999"},
             {"field", "#a6a6a6"},
             {"text", "#000000"},
             {"selection", "#8c8c8c"},
             {"header_background", "#8c8c8c"}});
    else if (name == QLatin1String("navy"))
        set({{"background", "#002b55"},
             {"panel", "#003366"},
             {"field", "#001f3f"},
             {"text", "#ffffff"},
             {"button", "#003366"},
             {"selection", "#003366"}});
    else if (name == QLatin1String("white"))
        set({{"background", "#ffffff"},
             {"header_background", "#ffffff"},
             {"button", "#ffffff"},
             {"selection", "#ffffff"}});
    return {theme, colors};
}

// All five palettes feed the check box test. focus_is_marked uses only the first three.
const QStringList kPaletteNames = {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("grey"),
                                   QStringLiteral("navy"), QStringLiteral("white")};

// The largest contrast against background among the outermost depth pixels of image
// across the middle of one side of area.
double edge_contrast(const QImage &image, const QRect &area, Qt::Edge side, const QColor &background,
                     int depth = 3, const QImage *unlike = nullptr) {
    // A contrast ratio of 1.0 is the floor. So a side where every sample is skipped reports 1.0,
    // and a threshold check on it fails.
    double most = 1.0;
    // Walks inward from the side along its middle. With depth 3 on LeftEdge and an area whose left
    // is 10 and centre y is 40, the samples are (10,40), (11,40) and (12,40). Because QRect's
    // right() and bottom() are the last pixels inside, every sample stays within area.
    for (int step = 0; step < depth; ++step) {
        QPoint at;
        switch (side) {
        case Qt::LeftEdge:
            at = QPoint(area.left() + step, area.center().y());
            break;
        case Qt::RightEdge:
            at = QPoint(area.right() - step, area.center().y());
            break;
        case Qt::TopEdge:
            at = QPoint(area.center().x(), area.top() + step);
            break;
        case Qt::BottomEdge:
            at = QPoint(area.center().x(), area.bottom() - step);
            break;
        }
        // Only what differs from the other picture counts, when one is given.
        if (unlike && unlike->pixelColor(at) == image.pixelColor(at))
            continue;
        // Contrast is computed on the colour names, so alpha plays no part.
        most = std::max(most, color_contrast::_contrast(image.pixelColor(at).name(), background.name()));
    }
    return most;
}

// How many pixels of area differ between two pictures.
int differing_pixels(const QImage &first, const QImage &second, const QRect &area) {
    // Compares exact colours pixel by pixel. Both images must cover area, and a difference of a
    // single channel step counts as one.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += first.pixelColor(x, y) != second.pixelColor(x, y) ? 1 : 0;
    }
    return count;
}

// A window holding a line edit, which takes the focus away, above the control under test.
struct ControlStage {
    QWidget window;
    // Built as a member before the constructor body runs, so the line edit is already a child of
    // the window when the layout takes it.
    QLineEdit *other = new QLineEdit(&window);

    // Adding control to the layout reparents it into window, so the stage deletes the control when
    // the stage goes. Any model the control shows must therefore be declared before the stage.
    explicit ControlStage(QWidget *control) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(control);
    }

    // Shows the window active, with the focus in the line edit and the cursor off the
    // window, where it would bring up the hover colours. False when it does not activate.
    bool show() {
        // Puts the window away from the top-left corner, where the cursor is parked next, so no
        // control starts hovered.
        window.move(300, 300);
        QCursor::setPos(5, 5);
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // Given focus only after activation, so the control under test starts out unfocused.
        other->setFocus();
        return true;
    }

    // Converted to a single 32-bit format, so equality checks between renders compare colours and
    // not storage layout.
    QImage render() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

} // namespace

// Qt Test runs each private slot as a test. A slot with a _data twin runs once for each row that
// the twin adds.
class TestStyleSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and data row, including one that failed between installing and
    // removing the handler. Otherwise a leftover handler or sheet would affect the next test.
    void cleanup() {
        qInstallMessageHandler(nullptr);
        qApp->setStyleSheet(QString());
    }

    void fills_every_placeholder_data() {
        // Both themes, since each fills placeholders from its own defaults.
        QTest::addColumn<QString>("theme");
        QTest::newRow("Light") << QStringLiteral("Light");
        QTest::newRow("Dark") << QStringLiteral("Dark");
    }

    // Fills the template by hand, checks that nothing is left unfilled, and then checks that
    // build() gives exactly the same text.
    void fills_every_placeholder() {
        QFETCH(QString, theme);
        const auto values =
            style_sheet::placeholder_values(default_colors(theme), appearance(theme), kIconDir);
        QStringList unfilled;
        // unfilled collects every placeholder that has no value. The check after it prints their
        // names when the list is not empty.
        const QString sheet = style_sheet::fill_placeholders(style_sheet::template_text(), values, &unfilled);
        QVERIFY2(unfilled.isEmpty(), qPrintable(unfilled.join(QLatin1Char(' '))));
        QVERIFY(!sheet.contains(QLatin1String("${")));
        QCOMPARE(style_sheet::build(default_colors(theme), appearance(theme), kIconDir), sheet);

        // Every value the sheet is given has its place in the template.
        QSet<QString> used;
        // Matches only names made of lower-case letters and underscores, the same form the values
        // use.
        static const QRegularExpression placeholder(QStringLiteral(R"(\$\{([a-z_]+)\})"));
        for (auto it = placeholder.globalMatch(style_sheet::template_text()); it.hasNext();)
            used.insert(it.next().captured(1));
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            QVERIFY2(used.contains(it.key()), qPrintable(it.key()));
        // Pins the number of distinct placeholder names in the template at 35. Adding or removing
        // one changes this count.
        QCOMPARE(used.size(), 35);
    }

    // A value is inserted literally and never filled again. In "<${a}|${b}|${c}>", a becomes the
    // text ${b}, b becomes x, and c has no value, so it stays as it is and is reported.
    void fill_is_one_pass() {
        const QHash<QString, QString> values{{QStringLiteral("a"), QStringLiteral("${b}")},
                                             {QStringLiteral("b"), QStringLiteral("x")}};
        QStringList unfilled;
        QCOMPARE(style_sheet::fill_placeholders(QStringLiteral("<${a}|${b}|${c}>"), values, &unfilled),
                 QStringLiteral("<${b}|x|${c}>"));
        QCOMPARE(unfilled, QStringList{QStringLiteral("c")});
    }

    void derived_values_data() {
        // Each row gives the font size and the derived values expected from it. In every row,
        // stat_value_size is the size plus 4 and dialog_title_size is the size plus 6.
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("stat_value_size");
        QTest::addColumn<QString>("dialog_title_size");
        QTest::addColumn<QString>("control_border");
        QTest::addColumn<QString>("arrow_tone");
        // The Light theme's control border is #dce4ec and the Dark theme's is #303b48. Light takes
        // the dark arrows and Dark takes the light ones.
        QTest::newRow("Light 10") << "Light" << 10 << "14"
                                  << "16"
                                  << "#dce4ec"
                                  << "dark";
        QTest::newRow("Light 9") << "Light" << 9 << "13"
                                 << "15"
                                 << "#dce4ec"
                                 << "dark";
        QTest::newRow("Dark 18") << "Dark" << 18 << "22"
                                 << "24"
                                 << "#303b48"
                                 << "light";
        // Only exactly "Dark" is the dark theme; the colours here are the Light defaults.
        QTest::newRow("dark in lower case") << "dark" << 10 << "14"
                                            << "16"
                                            << "#dce4ec"
                                            << "dark";
    }

    void derived_values() {
        QFETCH(QString, theme);
        QFETCH(int, size);
        QFETCH(QString, stat_value_size);
        QFETCH(QString, dialog_title_size);
        QFETCH(QString, control_border);
        QFETCH(QString, arrow_tone);
        // A fixed directory, so the expected arrow paths can be spelled out. Each path is the
        // directory, then chevron_down_ or chevron_up_, the tone and ".svg".
        const auto values = style_sheet::placeholder_values(default_colors(theme), appearance(theme, size),
                                                            QStringLiteral("/opt/Quorvin/resources/ui"));
        QCOMPARE(values.value(QStringLiteral("stat_value_size")), stat_value_size);
        QCOMPARE(values.value(QStringLiteral("dialog_title_size")), dialog_title_size);
        QCOMPARE(values.value(QStringLiteral("control_border")), control_border);
        QCOMPARE(values.value(QStringLiteral("down_arrow")),
                 QStringLiteral("/opt/Quorvin/resources/ui/chevron_down_%1.svg").arg(arrow_tone));
        QCOMPARE(values.value(QStringLiteral("up_arrow")),
                 QStringLiteral("/opt/Quorvin/resources/ui/chevron_up_%1.svg").arg(arrow_tone));
    }

    void readable_text_colours() {
        // The light theme's accent and selection are dark enough for white text; the
        // light buttons take near-black text.
        const auto light = style_sheet::placeholder_values(default_colors(QStringLiteral("Light")),
                                                           appearance(QStringLiteral("Light")), kIconDir);
        QCOMPARE(light.value(QStringLiteral("accent_text")), QStringLiteral("#ffffff"));
        QCOMPARE(light.value(QStringLiteral("selected_text")), QStringLiteral("#ffffff"));
        QCOMPARE(light.value(QStringLiteral("button_text")), QStringLiteral("#111111"));
        QCOMPARE(light.value(QStringLiteral("edit_button_text")), QStringLiteral("#111111"));
        const auto dark = style_sheet::placeholder_values(default_colors(QStringLiteral("Dark")),
                                                          appearance(QStringLiteral("Dark")), kIconDir);
        // The Dark theme's buttons take white text instead.
        QCOMPARE(dark.value(QStringLiteral("button_text")), QStringLiteral("#ffffff"));
        QCOMPARE(dark.value(QStringLiteral("edit_button_text")), QStringLiteral("#ffffff"));
    }

    void harness_sees_a_broken_sheet() {
        // The check below is only worth something if a sheet Qt cannot parse is noticed.
        g_warnings.clear();
        qInstallMessageHandler(collect);
        // The missing closing brace makes this sheet unparsable. Qt only reports that when widgets
        // are polished, which is why the window is rendered first.
        qApp->setStyleSheet(QStringLiteral("QPushButton { color: red; "));
        Showcase showcase;
        showcase.render();
        // Removed before the check, so whatever the test logs afterwards is not collected.
        qInstallMessageHandler(nullptr);
        QVERIFY(!g_warnings.isEmpty());
    }

    void qt_takes_the_sheet_without_warnings_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Light") << QStringLiteral("Light");
        QTest::newRow("Dark") << QStringLiteral("Dark");
    }

    void qt_takes_the_sheet_without_warnings() {
        QFETCH(QString, theme);
        const QMap<QString, QString> colors = default_colors(theme);
        g_warnings.clear();
        qInstallMessageHandler(collect);
        // The real sheet for the theme. Rendering the showcase polishes every styled widget kind,
        // so any rule Qt rejects shows up as a warning.
        qApp->setStyleSheet(style_sheet::build(colors, appearance(theme), kIconDir));
        Showcase showcase;
        showcase.render();
        qInstallMessageHandler(nullptr);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));

        // The rules took effect: the hooks show their theme colours.
        QCOMPARE(button_fill(showcase.primary).name(), colors.value(QStringLiteral("accent")));
        // A disabled primary button takes the panel colour instead of the accent.
        QCOMPARE(button_fill(showcase.primary_disabled).name(), colors.value(QStringLiteral("panel")));
        QCOMPARE(button_fill(showcase.secondary).name(), colors.value(QStringLiteral("edit_button")));
        // The checked priority filter is filled with the selection colour.
        QCOMPARE(button_fill(showcase.filter_checked).name(), colors.value(QStringLiteral("selection")));
        // 700 is QFont::Bold on Qt 6's weight scale. The sheet's bold rule reached the button's
        // font.
        QCOMPARE(showcase.primary->font().weight(), 700);
    }

    void arrow_images_load_in_their_tone_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("light_tone");
        QTest::newRow("down dark") << "chevron_down_dark.svg" << false;
        QTest::newRow("up dark") << "chevron_up_dark.svg" << false;
        QTest::newRow("down light") << "chevron_down_light.svg" << true;
        QTest::newRow("up light") << "chevron_up_light.svg" << true;
    }

    void arrow_images_load_in_their_tone() {
        QFETCH(QString, file);
        QFETCH(bool, light_tone);
        // Needs Qt's SVG image plugin at run time.
        const QImage image(kIconDir + QLatin1Char('/') + file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor color = image.pixelColor(x, y);
                // Only nearly opaque pixels count, which leaves out the soft antialiased rim.
                if (color.alpha() > 200) {
                    ++drawn;
                    // Every drawn pixel must lie on its tone's side of lightness 0.62.
                    QCOMPARE(color.lightnessF() > 0.62, light_tone);
                }
            }
        }
        // At least five drawn pixels, so an empty or nearly blank image fails.
        QVERIFY(drawn > 4);
    }

    void scroll_handle_stands_out_from_its_track_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Light") << QStringLiteral("Light");
        QTest::newRow("Dark") << QStringLiteral("Dark");
    }

    void scroll_handle_stands_out_from_its_track() {
        QFETCH(QString, theme);
        const QMap<QString, QString> colors = default_colors(theme);
        const auto values = style_sheet::placeholder_values(colors, appearance(theme), kIconDir);
        const QString track = colors.value(QStringLiteral("background"));
        const QString handle = values.value(QStringLiteral("scroll_handle"));
        // 3.0 is the contrast ratio that both the handle and its hover colour must reach against
        // the window background used as the track.
        QVERIFY2(color_contrast::_contrast(handle, track) >= 3.0, qPrintable(handle));
        QVERIFY(color_contrast::_contrast(values.value(QStringLiteral("scroll_handle_hover")), track) >= 3.0);

        // Drawn so: the top of a scroll bar at its start is the handle, the rest the track.
        qApp->setStyleSheet(style_sheet::build(colors, appearance(theme), kIconDir));
        QScrollBar bar(Qt::Vertical);
        // The value starts at the minimum, 0, so the handle sits at the top of the groove. A page
        // step of 10 over a range of 100 keeps the handle short, so that y 250 of 300 falls on the
        // track.
        bar.setRange(0, 100);
        bar.setPageStep(10);
        bar.setFixedSize(16, 300);
        bar.move(600, 400); // away from the pointer, which would show the hover colour
        QCursor::setPos(10, 10);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QImage image = bar.grab().toImage();
        // The exact colours must match. This proves that the sheet's handle and track rules are
        // the ones being drawn.
        QCOMPARE(image.pixelColor(8, 12).name(), handle);
        QCOMPARE(image.pixelColor(8, 250).name(), track);
    }

    void scroll_handle_stands_out_for_any_readable_palette() {
        // Every palette the colour dialog accepts has text readable on the window
        // background; the handle must then stand out from that background too.
        QRandomGenerator random(20261214);
        const auto random_color = [&random] {
            // Masking to 24 bits keeps red, green and blue, and leaves alpha fully opaque.
            return QColor::fromRgb(random.generate() & 0xffffff).name();
        };
        int checked = 0;
        while (checked < 2000) {
            QMap<QString, QString> colors = default_colors(QStringLiteral("Light"));
            const QString track = random_color();
            const QString text = random_color();
            // Pairs whose text would be unreadable are skipped without counting. The loop runs
            // until 2000 readable pairs have been checked.
            if (color_contrast::_contrast(text, track) < color_contrast::MIN_TEXT_CONTRAST)
                continue;
            ++checked;
            colors.insert(QStringLiteral("background"), track);
            colors.insert(QStringLiteral("text"), text);
            const auto values =
                style_sheet::placeholder_values(colors, appearance(QStringLiteral("Light")), kIconDir);
            for (const char *name : {"scroll_handle", "scroll_handle_hover"}) {
                const QString handle = values.value(QLatin1String(name));
                QVERIFY2(color_contrast::_contrast(handle, track) >= 3.0,
                         qPrintable(QStringLiteral("%1 on %2 with text %3").arg(handle, track, text)));
            }
        }
    }

    void check_box_and_focus_marks_stand_out_for_any_accepted_palette() {
        // The box's border and the focus mark may lie on the window background, a panel or
        // a field; in every palette the dialog takes they stand out from all three.
        QRandomGenerator random(20261215);
        const auto random_color = [&random] {
            return QColor::fromRgb(random.generate() & 0xffffff).name();
        };
        int checked = 0;
        while (checked < 2000) {
            // Five keys are random and the rest keep the Dark defaults. Only palettes the dialog
            // accepts are counted toward the 2000.
            QMap<QString, QString> colors = default_colors(QStringLiteral("Dark"));
            for (const char *key : {"background", "panel", "field", "text", "selection"})
                colors.insert(QLatin1String(key), random_color());
            if (!accepted(colors))
                continue;
            ++checked;
            const auto values =
                style_sheet::placeholder_values(colors, appearance(QStringLiteral("Dark")), kIconDir);
            // Each of these seven derived colours must reach 3.0 against each of the three
            // surfaces, which makes 21 checks per palette.
            for (const char *name :
                 {"indicator_border", "indicator_border_hover", "focus_mark", "button_focus_mark",
                  "primary_focus_mark", "secondary_focus_mark", "checked_focus_mark"}) {
                const QString mark = values.value(QLatin1String(name));
                for (const char *surface : {"background", "panel", "field"}) {
                    const QString under = colors.value(QLatin1String(surface));
                    QVERIFY2(color_contrast::_contrast(mark, under) >= 3.0,
                             qPrintable(QStringLiteral("%1 %2 on %3").arg(QLatin1String(name), mark, under)));
                }
            }
            // A checked filter's mark also stands out from its selection-coloured fill
            // wherever black or white would.
            const QStringList around_checked = {
                colors.value(QStringLiteral("background")), colors.value(QStringLiteral("panel")),
                colors.value(QStringLiteral("field")), colors.value(QStringLiteral("selection"))};
            // The checked mark is held to 3.0 only when black or white reaches 3.0 by
            // least_contrast against all four colours. A palette where neither can reach it is not
            // held to it.
            if (std::max(color_contrast::least_contrast(QStringLiteral("#000000"), around_checked),
                         color_contrast::least_contrast(QStringLiteral("#ffffff"), around_checked)) >= 3.0) {
                const QString mark = values.value(QStringLiteral("checked_focus_mark"));
                QVERIFY2(color_contrast::least_contrast(mark, around_checked) >= 3.0,
                         qPrintable(QStringLiteral("%1 around %2").arg(mark, around_checked.join(' '))));
            }
        }
    }

    void disabled_menu_entries_look_disabled_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Light") << QStringLiteral("Light");
        QTest::newRow("Dark") << QStringLiteral("Dark");
    }

    void disabled_menu_entries_look_disabled() {
        QFETCH(QString, theme);
        const QMap<QString, QString> colors = default_colors(theme);
        // Set before the menu is built, so the menu is polished with this sheet.
        qApp->setStyleSheet(style_sheet::build(colors, appearance(theme), kIconDir));
        QMenu menu;
        QAction *enabled = menu.addAction(QStringLiteral("Export to CSV..."));
        QAction *disabled = menu.addAction(QStringLiteral("Delete Report..."));
        disabled->setEnabled(false);
        // popup places the menu at (100, 100) on screen and shows it.
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QImage image = menu.grab().toImage();
        // The menu entries are drawn on the panel colour, which serves as the background for
        // finding the text.
        const QColor panel(colors.value(QStringLiteral("panel")));
        const QColor enabled_ink = strongest_ink(image, menu.actionGeometry(enabled), panel);
        const QColor disabled_ink = strongest_ink(image, menu.actionGeometry(disabled), panel);
        // The text core must be within 24 per channel of the theme's text colour. That tolerance
        // absorbs antialiasing.
        QVERIFY2(near(enabled_ink, QColor(colors.value(QStringLiteral("text"))), 24),
                 qPrintable(enabled_ink.name()));
        // The disabled entry is checked against the same fixed grey in both themes.
        QVERIFY2(near(disabled_ink, QColor(QStringLiteral("#7f8994")), 24), qPrintable(disabled_ink.name()));
        menu.hide();
    }

    void title_style_stays_off_its_tooltip() {
        // The title label's own bold style must not reach the tooltip shown for it.
        test_support::TempDataHome home;
        DataManager store(home.filePath(QStringLiteral("data/tracker_data.db")));
        QSettings settings(home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // Marks the startup welcome as seen before the window is built.
        settings.setValue(QStringLiteral("startup/welcome_seen"), true);
        MainWindow window(&store, &settings);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *title = window.findChild<QLabel *>(QStringLiteral("TitleLabel"));
        QVERIFY(title);
        // The title's own style makes it bold, which the tooltip must not inherit.
        QCOMPARE(title->font().weight(), 700);

        // Shows the title's tooltip text for the title widget at a point just inside the label.
        QToolTip::showText(title->mapToGlobal(QPoint(4, 4)), title->toolTip(), title);
        QWidget *tip = nullptr;
        // QTipLabel is the class Qt uses for tooltip windows. If more than one is visible, the
        // last one found is checked.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = widget;
        }
        QVERIFY(tip);
        QVERIFY(tip->font().weight() < 700);
        // Equal left and right margins.
        QCOMPARE(tip->contentsMargins().right(), tip->contentsMargins().left());
        QToolTip::hideText();
    }

    void check_box_is_drawn_in_every_state_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<bool>("on_panel");
        // Five palettes, each on the plain window and on a framed panel, give 10 rows.
        for (const QString &name : kPaletteNames) {
            QTest::addRow("%s on the window", qPrintable(name)) << name << false;
            QTest::addRow("%s on a panel", qPrintable(name)) << name << true;
        }
    }

    void check_box_is_drawn_in_every_state() {
        QFETCH(QString, palette);
        QFETCH(bool, on_panel);
        const auto [theme, colors] = named_palette(palette);
        QVERIFY(accepted(colors));
        qApp->setStyleSheet(style_sheet::build(colors, appearance(theme), kIconDir));

        // A QFrame holder is drawn in the panel colour and a plain QWidget in the window
        // background. The check at the sampled pixel below confirms which one is in use.
        QWidget *holder = on_panel ? new QFrame : new QWidget;
        auto *holder_layout = new QVBoxLayout(holder);
        auto *box = new QCheckBox(QStringLiteral("Wrap long text inside table cells"));
        holder_layout->addWidget(box);
        ControlStage stage(holder);
        QVERIFY(stage.show());

        QStyleOptionButton option;
        option.initFrom(box);
        // The indicator rectangle comes from the style in the box's own coordinates. It is shifted
        // into window coordinates, because the images are grabs of the whole window.
        const QRect indicator = box->style()
                                    ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                                    .translated(box->mapTo(&stage.window, QPoint(0, 0)));
        // At least 12 pixels each way, so the three pixels sampled from each side stay inside the
        // box.
        QVERIFY(indicator.width() >= 12 && indicator.height() >= 12);
        const QColor background(
            colors.value(on_panel ? QStringLiteral("panel") : QStringLiteral("background")));
        const QImage unchecked = stage.render();
        QCOMPARE(unchecked.pixelColor(holder->mapTo(&stage.window, QPoint(1, 1))), background);

        // The order of these steps matters. Checking gives checked, disabling gives disabled
        // checked, and unchecking gives disabled. Enabling with tab focus then gives focused.
        box->setChecked(true);
        const QImage checked = stage.render();
        box->setEnabled(false);
        const QImage disabled_checked = stage.render();
        box->setChecked(false);
        const QImage disabled = stage.render();
        box->setEnabled(true);
        box->setFocus(Qt::TabFocusReason);
        QVERIFY(box->hasFocus());
        const QImage focused = stage.render();
        // Focus goes back to the line edit before hovering, so the hovered image shows no focus
        // mark.
        stage.other->setFocus();
        QTest::mouseMove(box, box->mapFrom(&stage.window, indicator.center()));
        // Hover state arrives through events, so the test waits for it up to the shared patience
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(box->underMouse(), test_support::kPatience);
        const QImage hovered = stage.render();
        // Moves the pointer off the box again.
        QTest::mouseMove(stage.other, QPoint(2, 2));

        // Whatever its state, an enabled box shows all four sides against what lies around it.
        const std::pair<const char *, const QImage *> enabled[] = {
            {"unchecked", &unchecked}, {"checked", &checked}, {"focused", &focused}, {"hovered", &hovered}};
        for (const auto &[state, image] : enabled) {
            for (Qt::Edge side : {Qt::LeftEdge, Qt::RightEdge, Qt::TopEdge, Qt::BottomEdge}) {
                // Compares the outer three pixels of each side with the surface around the box,
                // not with the box's inside.
                const double contrast = edge_contrast(*image, indicator, side, background);
                QVERIFY2(
                    contrast >= color_contrast::MIN_UI_CONTRAST,
                    qPrintable(
                        QStringLiteral("%1, side %2: %3").arg(QLatin1String(state)).arg(side).arg(contrast)));
            }
        }

        // Each state looks different from the others.
        const std::pair<const char *, const QImage *> states[] = {
            {"unchecked", &unchecked}, {"checked", &checked},
            {"disabled", &disabled},   {"disabled checked", &disabled_checked},
            {"focused", &focused},     {"hovered", &hovered}};
        // Every pair among the six states must differ by more than 4 pixels inside the indicator,
        // which makes 15 pairs.
        for (size_t i = 0; i < std::size(states); ++i) {
            for (size_t j = i + 1; j < std::size(states); ++j) {
                QVERIFY2(differing_pixels(*states[i].second, *states[j].second, indicator) > 4,
                         qPrintable(QStringLiteral("%1 / %2").arg(QLatin1String(states[i].first),
                                                                  QLatin1String(states[j].first))));
            }
        }
    }

    void focus_is_marked_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("kind");
        const QStringList kinds = {"button",
                                   "primary button",
                                   "secondary button",
                                   "priority filter",
                                   "checked priority filter",
                                   "checked toggle button",
                                   "line edit",
                                   "combo box",
                                   "editable combo box",
                                   "text edit",
                                   "spin box",
                                   "list",
                                   "table",
                                   "tab"};
        // Three palettes times 14 kinds give 42 rows. grey is included because its selection
        // matches its background.
        for (const QString &name :
             {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("grey")}) {
            for (const QString &kind : kinds)
                QTest::addRow("%s %s", qPrintable(name), qPrintable(kind)) << name << kind;
        }
    }

    void focus_is_marked() {
        QFETCH(QString, palette);
        QFETCH(QString, kind);
        const auto [theme, colors] = named_palette(palette);
        QVERIFY(accepted(colors));
        qApp->setStyleSheet(style_sheet::build(colors, appearance(theme), kIconDir));

        QWidget *control = nullptr;
        // The colour a button or the current tab is filled with, which lies inside its mark.
        QString fill;
        // Declared before the stage, so it outlives the table view that the stage deletes.
        QStandardItemModel model(4, 3);
        // Both push-button kinds land here. A plain button and a checked toggle button keep the
        // button fill, and a checked filter switches to the selection colour.
        if (kind.endsWith(QLatin1String("button")) || kind.endsWith(QLatin1String("priority filter"))) {
            auto *button = new QPushButton(QStringLiteral("Save Changes"));
            fill = colors.value(QStringLiteral("button"));
            if (kind == QLatin1String("primary button")) {
                button->setObjectName(QStringLiteral("PrimaryButton"));
                fill = colors.value(QStringLiteral("accent"));
            } else if (kind == QLatin1String("secondary button")) {
                button->setObjectName(QStringLiteral("SecondaryActionButton"));
                fill = colors.value(QStringLiteral("edit_button"));
            } else if (kind.endsWith(QLatin1String("priority filter"))) {
                button->setProperty("priorityFilter", true);
            }
            if (kind.startsWith(QLatin1String("checked"))) {
                button->setCheckable(true);
                button->setChecked(true);
                if (kind.endsWith(QLatin1String("priority filter")))
                    fill = colors.value(QStringLiteral("selection"));
            }
            control = button;
        } else if (kind == QLatin1String("tab")) {
            auto *tabs = new QTabWidget;
            tabs->addTab(new QWidget, QStringLiteral("Info"));
            tabs->addTab(new QWidget, QStringLiteral("Files"));
            fill = colors.value(QStringLiteral("button"));
            control = tabs;
        } else if (kind == QLatin1String("line edit")) {
            control = new QLineEdit(QStringLiteral("Main menu"));
        } else if (kind.endsWith(QLatin1String("combo box"))) {
            auto *combo = new QComboBox;
            combo->setEditable(kind.startsWith(QLatin1String("editable")));
            combo->addItems({QStringLiteral("Open"), QStringLiteral("Closed")});
            control = combo;
        } else if (kind == QLatin1String("text edit")) {
            control = new QTextEdit(QStringLiteral("Restart the game"));
        } else if (kind == QLatin1String("spin box")) {
            control = new QSpinBox;
        } else if (kind == QLatin1String("list")) {
            auto *list = new QListWidget;
            list->addItems({QStringLiteral("crash.log"), QStringLiteral("screen.png")});
            control = list;
        } else {
            auto *view = new QTableView;
            view->setModel(&model);
            control = view;
        }
        // Keeps narrow controls wide enough for the area sampled below.
        control->setMinimumWidth(220);
        ControlStage stage(control);
        QVERIFY(stage.show());

        // A tab strip marks its current tab; the tab's foot joins the page below.
        auto *tabs = qobject_cast<QTabWidget *>(control);
        const auto marked_area = [&] {
            if (!tabs)
                return control->geometry();
            const QRect tab = tabs->tabBar()->tabRect(tabs->currentIndex());
            return QRect(tabs->tabBar()->mapTo(&stage.window, tab.topLeft()), tab.size());
        };
        // A tab skips its bottom, which joins the page. Other controls skip their right side.
        const QList<Qt::Edge> sides = tabs ? QList<Qt::Edge>{Qt::LeftEdge, Qt::TopEdge, Qt::RightEdge}
                                           : QList<Qt::Edge>{Qt::LeftEdge, Qt::TopEdge, Qt::BottomEdge};
        const QRect area = marked_area();
        const QImage unfocused = stage.render();
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(control->hasFocus());
        const QImage focused = stage.render();
        // Focus must not move or resize the area. Otherwise the pixel comparison between the two
        // images would compare different spots.
        QCOMPARE(marked_area(), area);

        // Focus adds a mark round the control that stands out from the window around it
        // and from the control's own fill, as it looks without focus (checked, a filter is
        // filled with the selection colour). A spin box's buttons cover its right side.
        QStringList around = {colors.value(QStringLiteral("background"))};
        // Only buttons and tabs set a fill. Other controls are checked against the window
        // background alone.
        if (!fill.isEmpty()) {
            // Sampled 5 pixels in from the left at mid-height, and it must equal the expected
            // fill. This confirms the sample is inside the control before its colour is used as a
            // neighbour.
            const QColor unfocused_fill = unfocused.pixelColor(area.left() + 5, area.center().y());
            QCOMPARE(unfocused_fill.name(), fill);
            around << fill;
        }
        for (const QString &neighbour : around) {
            for (Qt::Edge side : sides) {
                // Passing the unfocused image means only pixels that focus changed are measured.
                // If focus draws nothing, the side reports 1.0 and fails.
                const double contrast = edge_contrast(focused, area, side, QColor(neighbour), 3, &unfocused);
                QVERIFY2(
                    contrast >= color_contrast::MIN_UI_CONTRAST,
                    qPrintable(
                        QStringLiteral("side %1 against %2: %3").arg(side).arg(neighbour).arg(contrast)));
            }
        }
    }

    void focused_tab_shows_one_mark_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Light") << QStringLiteral("Light");
        QTest::newRow("Dark") << QStringLiteral("Dark");
    }

    void focused_tab_shows_one_mark() {
        // The ring round the current tab marks the focus; inside it the tab looks as it
        // does without focus, with no frame or fill drawn behind its label.
        QFETCH(QString, theme);
        // Uses the theme defaults, not the named palettes.
        qApp->setStyleSheet(style_sheet::build(default_colors(theme), appearance(theme), kIconDir));
        auto *tabs = new QTabWidget;
        tabs->addTab(new QWidget, QStringLiteral("Info"));
        tabs->addTab(new QWidget, QStringLiteral("Files"));
        tabs->setMinimumWidth(220);
        ControlStage stage(tabs);
        QVERIFY(stage.show());
        const QRect tab = tabs->tabBar()->tabRect(tabs->currentIndex());
        const QRect area(tabs->tabBar()->mapTo(&stage.window, tab.topLeft()), tab.size());
        const QImage unfocused = stage.render();
        // By the Tab key, after which a style draws its own focus frames too.
        QTest::keyClick(stage.other, Qt::Key_Tab);
        QVERIFY(tabs->tabBar()->hasFocus());
        const QImage focused = stage.render();

        // Two pixels in from each side of the tab.
        const QRect inside_ring = area.adjusted(2, 2, -2, -2);
        // Focus changed something in the tab. Because nothing changed inside the inset, every
        // change within the tab lies in its outer two-pixel band.
        QVERIFY(differing_pixels(focused, unfocused, area) > 0);
        QCOMPARE(differing_pixels(focused, unfocused, inside_ring), 0);
    }

    void combo_draws_the_arrow() {
        // The light theme's dark arrow on the light drop-down button.
        qApp->setStyleSheet(style_sheet::build(default_colors(QStringLiteral("Light")),
                                               appearance(QStringLiteral("Light")), kIconDir));
        Showcase showcase;
        showcase.render();
        // The combo is grabbed after the whole showcase has been polished and painted.
        const QImage image = showcase.combo->grab().toImage();
        const int width = image.width();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Scans a 20-pixel-wide strip ending 2 pixels from the right edge, over the full
            // height, where the drop-down button is.
            for (int x = width - 22; x < width - 2; ++x) {
                if (image.pixelColor(x, y).lightnessF() < 0.4)
                    ++dark;
            }
        }
        // More than 4 dark pixels means the arrow image was found and drawn.
        QVERIFY(dark > 4);
    }
};

// Creates the application object and runs the private slots in order. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestStyleSheet)
#include "test_style_sheet.moc"
