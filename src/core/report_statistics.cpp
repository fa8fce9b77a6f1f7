/*
 * Counts reports by status key and urgency under SQLite's trim() and lower() text rules, with one
 * form for UTF-8 bytes and one for QString. Counter keeps running totals per key, and a weight of
 * -1 takes back an earlier count. statistics() copies those totals out and picks the four named
 * statuses from the map. counted() builds a Counter from a list and works out each distinct status
 * text's key only once.
 */
#include "core/report_statistics.h"

#include <QByteArray>

#include <array>

namespace report_statistics {

namespace {

const QString kUnspecified = QStringLiteral("unspecified");

// SQLite's trim(): blanks only, from both ends.
std::string_view trim_blanks(std::string_view text) {
    // Only U+0020 is stripped, so "\tOpen " keeps its tab and gives the key "\topen".
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

QString status_key(std::string_view status_utf8) {
    const std::string_view trimmed = trim_blanks(status_utf8);
    if (trimmed.empty())
        return kUnspecified;
    QByteArray lower(trimmed.data(), qsizetype(trimmed.size()));
    // Only the bytes A to Z change, so multi-byte UTF-8 sequences pass through untouched.
    for (char &c : lower)
        c = ascii_lower(c);
    return QString::fromUtf8(lower);
}

QString status_key(const QString &status) {
    qsizetype begin = 0;
    qsizetype end = status.size();
    while (begin < end && status.at(begin) == u' ')
        ++begin;
    while (end > begin && status.at(end - 1) == u' ')
        --end;
    if (begin == end)
        return kUnspecified;
    QString key = status.mid(begin, end - begin);
    for (QChar &c : key) {
        // Only ASCII capitals fold, so "ÉTAT" becomes "État".
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    }
    return key;
}

bool is_urgent(std::string_view priority_utf8) {
    static constexpr std::array<std::string_view, 4> kUrgent = {"high", "critical", "urgent", "blocking"};
    for (const std::string_view word : kUrgent) {
        // The lengths must match first, so "High " with its trailing blank never matches, since
        // the priority is not trimmed.
        if (priority_utf8.size() != word.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i)
            same = ascii_lower(priority_utf8[i]) == word[i];
        if (same)
            return true;
    }
    return false;
}

bool is_urgent(const QString &priority) {
    // Every urgent word is short ASCII; anything else cannot match.
    if (priority.size() > 8)
        return false;
    std::array<char, 8> bytes{};
    for (qsizetype i = 0; i < priority.size(); ++i) {
        const char16_t unit = priority.at(i).unicode();
        // A non-ASCII unit can never equal an ASCII letter once folded, so the answer is no at
        // once.
        if (unit >= 0x80)
            return false;
        bytes[size_t(i)] = char(unit);
    }
    return is_urgent(std::string_view(bytes.data(), size_t(priority.size())));
}

void Counter::count(const QString &key, bool urgent, qint64 weight) {
    total_ += weight;
    if (urgent)
        urgent_ += weight;
    auto it = by_status_.find(key);
    if (it == by_status_.end()) {
        by_status_.insert(key, weight);
    } else if ((it.value() += weight) == 0) {
        by_status_.erase(it); // the store lists only statuses that some report has
    }
}

ReportStatistics Counter::statistics() const {
    ReportStatistics stats;
    stats.total = total_;
    stats.urgent = urgent_;
    for (auto it = by_status_.cbegin(); it != by_status_.cend(); ++it)
        stats.by_status.insert(it.key(), it.value());
    // value() gives 0 for a status that no report has.
    stats.open = stats.by_status.value(QStringLiteral("open"));
    stats.in_progress = stats.by_status.value(QStringLiteral("in progress"));
    stats.resolved = stats.by_status.value(QStringLiteral("resolved"));
    stats.closed = stats.by_status.value(QStringLiteral("closed"));
    return stats;
}

Counter counted(const QList<BugReport> &reports) {
    Counter counter;
    // Statuses and priorities repeat a handful of texts: work each out once.
    QHash<QString, QString> keys;
    for (const BugReport &report : reports) {
        // The cache is keyed by the raw status text, so "Open" and "open " are two entries that
        // share one key.
        auto key = keys.constFind(report.status);
        if (key == keys.cend())
            key = keys.insert(report.status, status_key(report.status));
        counter.count(*key, is_urgent(report.priority), 1);
    }
    return counter;
}

ReportStatistics of(const QList<BugReport> &reports) {
    return counted(reports).statistics();
}

} // namespace report_statistics
