#pragma once

#include "core/records.h"

#include <QString>

#include <QList>

#include <deque>
#include <optional>
#include <vector>

// The report table's all-column search: which reports hold the search text in any field,
// as QString::contains finds it. Owns the quick test for plain ASCII texts, the search of
// many rows on several threads and the hits of the latest texts. BugFilterProxyModel
// asks it about the report model's rows and drops the hits whenever those change.
class SearchMatcher {
public:
    // The text looked for; the empty text matches every report.
    void set_text(const QString &text);
    const QString &text() const { return text_; }

    // Whether any field of the report contains the text, with case as cs says.
    bool matches(const BugReport &report, Qt::CaseSensitivity cs) const;

    // Makes the hits of the text over the reports (row i is reports[i]) the current ones,
    // reading as few rows as the texts searched before allow: a text that contains an
    // earlier one can only match rows that one matched, and a text an earlier one
    // contains matches all of them again. The reports are read from several threads, so
    // they must not change meanwhile. Returns how many rows it read.
    qsizetype update_hits(const QList<BugReport> &reports, Qt::CaseSensitivity cs);
    // The current hit of the row when update_hits decided it for this text and cs, else
    // no value (then ask matches).
    // Inline: the proxy asks it for every row at each refilter.
    std::optional<bool> known_hit(int row, Qt::CaseSensitivity cs) const {
        if (recent_hits_.empty())
            return std::nullopt;
        const Hits &current = recent_hits_.front();
        if (current.case_sensitivity != cs || row < 0 || size_t(row) >= current.hits.size() ||
            !(current.text.isSharedWith(text_) || current.text == text_))
            return std::nullopt;
        return current.hits[size_t(row)] != 0;
    }
    // Forgets every hit: the rows or their texts changed.
    void drop_hits() { recent_hits_.clear(); }

private:
    // Which rows one search text matches.
    struct Hits {
        QString text;
        Qt::CaseSensitivity case_sensitivity = Qt::CaseInsensitive;
        std::vector<quint8> hits; // per row, 1 for a match
        qsizetype matches = 0;
    };

    // Decides the rows of hits whose value is undecided; rows are read in parallel.
    void search_rows(std::vector<quint8> &hits, quint8 undecided, Qt::CaseSensitivity cs,
                     const QList<BugReport> &reports) const;

    QString text_;
    // text_ in lower case when it is plain ASCII, else null.
    QString ascii_text_;
    // The hits of the latest texts, the current one first.
    std::deque<Hits> recent_hits_;
};
