#pragma once

#include <QLayout>
#include <QList>

// A row of controls that wraps onto further lines when its width runs short, as the words
// of a paragraph do, so that a row of buttons never makes its window wider than the screen.
// While its items fit on one line it places them as a horizontal box layout would: extra
// width goes to the items with a stretch factor, else to those that expand (fields and
// stretches), else to those that can grow. A wrapped line gives its extra width only to
// the first two kinds. Lines are as high as their highest item and share any height
// beyond what they need.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    void add_widget(QWidget *widget, int stretch = 0);
    // An empty space that takes the line's extra width, like a box layout's stretch.
    void add_stretch();
    // The items added between these two calls stay on one line where they fit on one:
    // when the line runs short, all of them go on to the next.
    void begin_group();
    void end_group();
    // Where a line puts the width that no item takes: Qt::AlignLeft (the default) or
    // Qt::AlignHCenter.
    void set_line_alignment(Qt::Alignment alignment);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

private:
    struct Entry {
        QLayoutItem *item = nullptr;
        int stretch = 0;
        int group = -1; // none
    };

    // The width an item asks for on a line: a stretch only its least.
    int preferred_width(int index) const;
    // Whether an item is laid out: hidden widgets are not.
    bool takes_room(int index) const;
    // Places the items in rect when apply is true; returns the height of the lines with
    // the margins.
    int arrange(const QRect &rect, bool apply) const;

    QList<Entry> entries_;
    int groups_ = 0;
    bool grouping_ = false;
    Qt::Alignment line_alignment_ = Qt::AlignLeft;
    // What the layout last worked out, until it is invalidated.
    mutable int cached_width_ = -1;
    mutable int cached_height_ = 0;
    mutable QSize cached_minimum_;
    mutable QSize cached_hint_;
};
