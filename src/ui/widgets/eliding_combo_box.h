#pragma once

#include <QComboBox>

class QStyleOptionComboBox;
struct VersionEntry;

// A drop-down whose entries are chosen, not typed, that marks where its room cuts the
// chosen entry: the entry shows an ellipsis there, and the tooltip shows it whole in place
// of the box's own, which it shows while the entry fits. A box held narrower than its
// longest entry would otherwise cut it without a mark. An editable box is left to its own
// field.
//
// A program's version (add_version) is cut in both its parts, each given a share of the
// room: the program keeps its start and the version its end, each cut in its middle where
// needed, and each where the room allows so that it still differs from the other programs
// of the box and from the other versions of its program. Any other entry is cut in its
// middle, which keeps both its start and its end.
class ElidingComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

    // Adds the catalogue entry as its label (the program, " - ", the version), with data as
    // the item's data.
    void add_version(const VersionEntry &entry, const QVariant &data = QVariant());

    // Whether the room the box has for its chosen entry cuts it short.
    bool cuts_entry() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The width the style draws the entry in.
    int text_room(const QStyleOptionComboBox &option) const;
    // The chosen entry as it shows in room.
    QString shown_entry(const QString &text, int room) const;
    // The chosen program's version as it shows in room; empty where the chosen entry is no
    // program's version or room is too small to show a part of both.
    QString shown_version_entry(const QString &text, int room) const;
};
