#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

#include <array>

class QLabel;
struct ReportStatistics;

// Compact live overview without taking space away from the bug table.
class StatisticsBar : public QWidget {
    Q_OBJECT
public:
    // The cards from left to right: statistics key and caption.
    static const std::array<QPair<QString, QString>, 6> DEFINITIONS;

    explicit StatisticsBar(QWidget *parent = nullptr);

    void refresh(const ReportStatistics &statistics);
    // Counts by key; a missing key counts as 0, keys without a card are ignored.
    void refresh(const QMap<QString, qint64> &statistics);

    // The text the card of key shows; empty for a key without a card.
    QString value_text(const QString &key) const;

private:
    static constexpr int kHeight = 76;
    QMap<QString, QLabel *> values_;
};
