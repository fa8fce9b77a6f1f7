/*
 * Shows six count cards, one for each entry of DEFINITIONS, in a FlowLayout that centres each line
 * and wraps cards onto further lines when the bar is narrow. The constructor builds each card as a
 * frame holding a value label over a caption, and keeps the value label in values_ under the
 * card's key. Both refresh overloads then only rewrite those labels' text, so they depend on the
 * constructor having filled values_ for every key. value_text reads back what a card shows.
 */
#include "ui/widgets/statistics_bar.h"

#include "core/records.h"
#include "ui/support/dialog_support.h"
#include "ui/widgets/flow_layout.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

// This order is both the cards' order from left to right and the order refresh walks. Keys must be
// unique: values_ keeps one label per key, so a repeated key would leave the earlier card's label
// unreachable.
const std::array<QPair<QString, QString>, 6> StatisticsBar::DEFINITIONS = {{
    {QStringLiteral("total"), QStringLiteral("Total")},
    {QStringLiteral("open"), QStringLiteral("Open")},
    {QStringLiteral("in_progress"), QStringLiteral("In progress")},
    {QStringLiteral("resolved"), QStringLiteral("Resolved")},
    {QStringLiteral("closed"), QStringLiteral("Closed")},
    {QStringLiteral("urgent"), QStringLiteral("High priority")},
}};

StatisticsBar::StatisticsBar(QWidget *parent) : QWidget(parent) {
    // The cards sit side by side, centred as a group; where the width runs short they
    // wrap onto a second line, each line centred.
    auto *layout = new FlowLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->set_line_alignment(Qt::AlignHCenter);
    for (const auto &[key, caption] : DEFINITIONS) {
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("StatCard"));
        card->setMinimumWidth(120);
        // A Fixed horizontal policy keeps the flow layout from giving spare width to a card. The
        // centred line alignment places that width around the cards instead, and the 120 minimum
        // keeps each card at least that wide.
        card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto *card_layout = new QVBoxLayout(card);
        card_layout->setContentsMargins(10, 6, 10, 6);
        card_layout->setSpacing(0);
        auto *value = new QLabel(QStringLiteral("0"), card);
        value->setObjectName(QStringLiteral("StatValue"));
        value->setAlignment(Qt::AlignCenter);
        auto *label = new QLabel(caption, card);
        label->setObjectName(QStringLiteral("StatLabel"));
        label->setAlignment(Qt::AlignCenter);
        card_layout->addWidget(value);
        card_layout->addWidget(label);
        layout->add_widget(card);
        // Every key in DEFINITIONS gets its label here, which is what lets refresh use
        // values_[key] without meeting an empty entry.
        values_.insert(key, value);
    }
    // 76 high and 120 wide cards unless larger text needs more: the bar and the cards
    // grow to fit their labels, never cutting them, and the bar to its lines of cards.
    dialog_support::follow_layout(this, Qt::Vertical, kHeight, dialog_support::SideHold::Fixed);
}

void StatisticsBar::refresh(const ReportStatistics &statistics) {
    // Maps the struct's fields onto the card keys, so both overloads share one capping and
    // formatting path.
    refresh(QMap<QString, qint64>{
        {QStringLiteral("total"), statistics.total},
        {QStringLiteral("open"), statistics.open},
        {QStringLiteral("in_progress"), statistics.in_progress},
        {QStringLiteral("resolved"), statistics.resolved},
        {QStringLiteral("closed"), statistics.closed},
        {QStringLiteral("urgent"), statistics.urgent},
    });
}

void StatisticsBar::refresh(const QMap<QString, qint64> &statistics) {
    for (const auto &definition : DEFINITIONS) {
        // A missing key reads as 0, and negative counts are raised to 0. For example, -3 shows 0,
        // 99999 shows 99999, and 100000 shows 99999+, which keeps the text short inside a
        // fixed-policy card.
        const qint64 count = qMax<qint64>(0, statistics.value(definition.first, 0));
        values_[definition.first]->setText(count > 99999 ? QStringLiteral("99999+") : QString::number(count));
    }
}

QString StatisticsBar::value_text(const QString &key) const {
    // value() gives null for a key without a card, hence the empty string.
    const QLabel *value = values_.value(key);
    return value ? value->text() : QString();
}
