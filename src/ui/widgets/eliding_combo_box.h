#pragma once

#include <QComboBox>

class QStyleOptionComboBox;

// A drop-down whose entries are chosen, not typed, that marks where its room cuts the
// chosen entry: the entry ends in an ellipsis there, and the tooltip shows it whole in
// place of the box's own, which it shows while the entry fits. A box held narrower than
// its longest entry would otherwise cut it without a mark. An editable box is left to
// its own field.
class ElidingComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

    // Whether the room the box has for its chosen entry cuts it short.
    bool cuts_entry() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The width the style draws the entry in.
    int text_room(const QStyleOptionComboBox &option) const;
};
