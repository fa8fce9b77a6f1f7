// The wrapping row: laid out as a box layout while its items fit on one line, on more
// lines when they do not.
#include "ui/widgets/flow_layout.h"

#include <QtTest>

namespace {

// A widget that asks for 100 x 30 and can grow sideways.
class Box : public QWidget {
public:
    explicit Box(QWidget *parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        setMinimumWidth(60);
    }
    QSize sizeHint() const override { return QSize(100, 30); }
};

} // namespace

class TestFlowLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void items_share_a_line_or_wrap_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("stretch"); // of the second item
        QTest::addColumn<bool>("centred");
        QTest::addColumn<QList<QRect>>("expected");
        QTest::addColumn<int>("height");
        // One line: the item with a stretch takes the extra width, else all grow alike.
        QTest::newRow("one line, a stretch")
            << 400 << 1 << false << QList<QRect>{{0, 0, 100, 30}, {106, 0, 188, 30}, {300, 0, 100, 30}} << 30;
        QTest::newRow("one line, no stretch")
            << 400 << 0 << false << QList<QRect>{{0, 0, 129, 30}, {135, 0, 129, 30}, {270, 0, 130, 30}} << 30;
        // Two lines: each gives its extra width to a stretch; items that only can grow
        // keep their widths.
        QTest::newRow("two lines") << 220 << 1 << false
                                   << QList<QRect>{{0, 0, 100, 30}, {106, 0, 114, 30}, {0, 36, 100, 30}}
                                   << 66;
        // Narrower than an item: one a line, each narrowed down to its minimum at most.
        QTest::newRow("one a line") << 80 << 0 << false
                                    << QList<QRect>{{0, 0, 80, 30}, {0, 36, 80, 30}, {0, 72, 80, 30}} << 102;
        QTest::newRow("narrower than the minimum")
            << 40 << 0 << false << QList<QRect>{{0, 0, 60, 30}, {0, 36, 60, 30}, {0, 72, 60, 30}} << 102;
        // Items that cannot grow leave the rest of each line on both sides when centred.
        QTest::newRow("centred") << 220 << -1 << true
                                 << QList<QRect>{{7, 0, 100, 30}, {113, 0, 100, 30}, {60, 36, 100, 30}} << 66;
    }

    void items_share_a_line_or_wrap() {
        QFETCH(int, width);
        QFETCH(int, stretch);
        QFETCH(bool, centred);
        QFETCH(QList<QRect>, expected);
        QFETCH(int, height);
        QWidget row;
        auto *layout = new FlowLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        if (centred)
            layout->set_line_alignment(Qt::AlignHCenter);
        QList<Box *> boxes;
        for (int i = 0; i < 3; ++i) {
            boxes.append(new Box(&row));
            if (stretch < 0)
                boxes.last()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            layout->add_widget(boxes.last(), i == 1 ? std::max(0, stretch) : 0);
        }
        QCOMPARE(layout->heightForWidth(width), height);
        layout->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes.at(i)->geometry(), expected.at(i));
        // One line at the least and all items on one line at its best.
        QCOMPARE(layout->minimumSize(), QSize(60, 30));
        QCOMPARE(layout->sizeHint(), QSize(312, 30));
    }

    // A stretch takes its line's extra width; a group goes to the next line whole, with
    // the stretch it starts with; a hidden item takes no room.
    void groups_stretches_and_hidden_items() {
        QWidget row;
        auto *layout = new FlowLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        QList<Box *> boxes;
        for (int i = 0; i < 4; ++i)
            boxes.append(new Box(&row));
        auto *hidden = new Box(&row);
        layout->add_widget(boxes[0]);
        layout->add_widget(boxes[1]);
        layout->add_widget(hidden);
        layout->begin_group();
        layout->add_stretch();
        layout->add_widget(boxes[2]);
        layout->add_widget(boxes[3]);
        layout->end_group();
        hidden->hide();

        const auto geometries = [&](int width) {
            layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width)));
            QList<QRect> placed;
            for (const Box *box : boxes)
                placed.append(box->geometry());
            return placed;
        };
        QCOMPARE(layout->heightForWidth(500), 30);
        QCOMPARE(geometries(500),
                 (QList<QRect>{{0, 0, 100, 30}, {106, 0, 100, 30}, {294, 0, 100, 30}, {400, 0, 100, 30}}));
        // The third box would still fit beside the first two, but not the group.
        QCOMPARE(layout->heightForWidth(320), 66);
        QCOMPARE(geometries(320),
                 (QList<QRect>{{0, 0, 100, 30}, {106, 0, 100, 30}, {114, 36, 100, 30}, {220, 36, 100, 30}}));

        // A group wider than a line wraps as single items do.
        QCOMPARE(layout->heightForWidth(150), 138);
    }
};

QTEST_MAIN(TestFlowLayout)
#include "test_flow_layout.moc"
