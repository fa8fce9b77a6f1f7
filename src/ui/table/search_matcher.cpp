#include "ui/table/search_matcher.h"

#include "core/parallel.h"

#include <QThread>
#include <QtAlgorithms>

#include <algorithm>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUORVIN_HAVE_SSE2 1
#endif

namespace {

// How many searches keep their hits: enough for a word typed and erased again.
constexpr size_t kRememberedSearches = 8;
// Fewer rows than this are searched on the calling thread alone.
constexpr int kRowsPerThread = 16384;
// How far ahead of the row being searched its texts are asked for.
constexpr int kPrefetchDistance = 4;

// The columns in the order they are searched: the long texts first, as a match in any
// cell decides the row.
constexpr int kSearchOrder[] = {BugReport::Description, BugReport::Location, BugReport::Solution,
                                BugReport::Id,          BugReport::Type,     BugReport::Status,
                                BugReport::Priority,    BugReport::Version,  BugReport::System,
                                BugReport::TicketId,    BugReport::Date,     BugReport::Time};
static_assert(std::size(kSearchOrder) == BugReport::FieldCount);

char16_t ascii_lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// What a unit folds to when that is an ASCII character, as Qt's case folding gives it:
// ASCII folds to lower case, and outside ASCII only the long s and the Kelvin sign fold
// into it. Every other unit gets a value no ASCII text holds.
char16_t fold_to_ascii(char16_t c) {
    if (c < 0x80)
        return ascii_lower(c);
    if (c == u'\u017f')
        return u's';
    if (c == u'\u212a')
        return u'k';
    return 0xffff;
}

bool has_surrogates(const QString &text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
}

// A search text of plain ASCII looked for case-insensitively, as QString::contains
// finds it: a match is a run of units that each fold to the text's unit there. A text
// of ASCII alone only matches ASCII units and the two that fold into it, so no match
// takes part of a surrogate pair.
class AsciiNeedle {
public:
    explicit AsciiNeedle(const QString &lower)
        : units_(reinterpret_cast<const char16_t *>(lower.constData())), size_(lower.size()) {
        const char16_t first = units_[0];
        starts_[0] = first;
        starts_[1] = first >= u'a' && first <= u'z' ? char16_t(first - (u'a' - u'A')) : first;
        starts_[2] = first == u's' ? u'\u017f' : first == u'k' ? u'\u212a' : first;
    }

    bool found_in(const QString &text) const {
        const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
        const qsizetype size = text.size();
        if (size < size_)
            return false;
        const qsizetype last_start = size - size_;
        qsizetype start = 0;
#ifdef QUORVIN_HAVE_SSE2
        // Eight units at a time: the places where the first unit matches, each then
        // checked whole.
        const __m128i first_a = _mm_set1_epi16(short(starts_[0]));
        const __m128i first_b = _mm_set1_epi16(short(starts_[1]));
        const __m128i first_c = _mm_set1_epi16(short(starts_[2]));
        for (; start + 8 <= size; start += 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + start));
            const __m128i hits =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, first_a), _mm_cmpeq_epi16(chunk, first_b)),
                             _mm_cmpeq_epi16(chunk, first_c));
            // Two bits per unit.
            for (uint mask = uint(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1, mask &= mask - 1) {
                const qsizetype candidate = start + qsizetype(qCountTrailingZeroBits(mask) / 2);
                if (candidate > last_start)
                    return false;
                if (rest_matches(units + candidate))
                    return true;
            }
        }
#endif
        for (; start <= last_start; ++start) {
            const char16_t unit = units[start];
            if ((unit == starts_[0] || unit == starts_[1] || unit == starts_[2]) &&
                rest_matches(units + start))
                return true;
        }
        return false;
    }

private:
    // Whether the units after the first match the text's.
    bool rest_matches(const char16_t *units) const {
        for (qsizetype i = 1; i < size_; ++i) {
            if (fold_to_ascii(units[i]) != units_[i])
                return false;
        }
        return true;
    }

    const char16_t *units_;
    qsizetype size_;
    char16_t starts_[3];
};

} // namespace

void SearchMatcher::set_text(const QString &text) {
    text_ = text;
    ascii_text_ = QString();
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        ascii_text_ = text.toLower();
}

bool SearchMatcher::matches(const BugReport &report, Qt::CaseSensitivity cs) const {
    if (text_.isEmpty())
        return true;
    // The common case, a plain ASCII text searched case-insensitively, has a cheaper
    // exact test than full case folding of every character.
    if (cs == Qt::CaseInsensitive && !ascii_text_.isNull()) {
        const AsciiNeedle needle(ascii_text_);
        for (int column : kSearchOrder) {
            if (needle.found_in(report[column]))
                return true;
        }
        return false;
    }
    for (int column : kSearchOrder) {
        if (report[column].contains(text_, cs))
            return true;
    }
    return false;
}

void SearchMatcher::search_rows(std::vector<quint8> &hits, quint8 undecided, Qt::CaseSensitivity cs,
                                const QList<BugReport> &reports) const {
    // Only reads: the texts are not changed while the rows are searched, and each part
    // of hits is written by one thread.
    const auto search = [&](size_t first, size_t end) {
        for (size_t row = first; row < end; ++row) {
            if (hits[row] != undecided)
                continue;
#ifdef QUORVIN_HAVE_SSE2
            // Each of a row's texts is a memory access of its own; asking for a later
            // row's texts now lets them arrive while this row is searched.
            if (const size_t ahead = row + kPrefetchDistance; ahead < end && hits[ahead] == undecided) {
                const BugReport &report = reports[qsizetype(ahead)];
                for (int column : kSearchOrder)
                    _mm_prefetch(reinterpret_cast<const char *>(report[column].constData()), _MM_HINT_T0);
            }
#endif
            hits[row] = matches(reports[qsizetype(row)], cs) ? 1 : 0;
        }
    };
    const int rows = int(hits.size());
    const int parts = std::clamp(std::min(QThread::idealThreadCount(), rows / kRowsPerThread), 1, 8);
    parallel::for_parts(hits.size(), size_t(parts), search);
}

qsizetype SearchMatcher::update_hits(const QList<BugReport> &reports, Qt::CaseSensitivity cs) {
    const int rows = int(reports.size());
    const auto same_search = [&](const Hits &entry) {
        return entry.case_sensitivity == cs && entry.text == text_ && entry.hits.size() == size_t(rows);
    };
    if (const auto known = std::find_if(recent_hits_.begin(), recent_hits_.end(), same_search);
        known != recent_hits_.end()) {
        std::rotate(recent_hits_.begin(), known, known + 1);
        return 0;
    }

    Hits current{text_, cs, {}, 0};
    qsizetype to_read = 0;
    if (text_.isEmpty()) {
        current.hits.assign(size_t(rows), 1);
    } else {
        // The earlier search that leaves the fewest rows to read. Texts with surrogates
        // fold by code points rather than units, so they are searched afresh.
        const Hits *base = nullptr;
        quint8 undecided = 1;
        to_read = rows;
        if (!has_surrogates(text_)) {
            for (const Hits &entry : recent_hits_) {
                if (entry.case_sensitivity != cs || entry.hits.size() != size_t(rows) ||
                    has_surrogates(entry.text))
                    continue;
                if (text_.contains(entry.text) && entry.matches < to_read) {
                    base = &entry, undecided = 1, to_read = entry.matches;
                } else if (entry.text.contains(text_) && rows - entry.matches < to_read) {
                    base = &entry, undecided = 0, to_read = rows - entry.matches;
                }
            }
        }
        if (base)
            current.hits = base->hits;
        else
            current.hits.assign(size_t(rows), 1);
        search_rows(current.hits, undecided, cs, reports);
    }
    current.matches = std::count(current.hits.cbegin(), current.hits.cend(), quint8(1));
    recent_hits_.push_front(std::move(current));
    if (recent_hits_.size() > kRememberedSearches)
        recent_hits_.pop_back();
    return to_read;
}
