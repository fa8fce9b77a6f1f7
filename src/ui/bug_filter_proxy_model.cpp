#include "ui/bug_filter_proxy_model.h"

#include "core/text_rules.h"
#include "ui/report_table_model.h"

#include <QThread>
#include <QtAlgorithms>

#include <algorithm>
#include <iterator>
#include <system_error>
#include <thread>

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

BugFilterProxyModel::BugFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void BugFilterProxyModel::set_priority_filter(const QString &priority) {
    priority_filter = text_rules::normalized(priority);
    if (priority_filter.isNull())
        priority_filter = QLatin1String("");
    if (report_model_)
        update_search_hits();
    invalidate();
}

void BugFilterProxyModel::set_search_text(const QString &text) {
    search_text_ = text;
    ascii_search_text_ = QString();
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        ascii_search_text_ = text.toLower();
    if (!report_model_) {
        setFilterFixedString(text);
        return;
    }
    update_search_hits();
    // The base class would apply a changed filter range by range, each range a
    // separate removal or insertion for the view: with many thousand reports one
    // keystroke took seconds. The report model is searched here, refiltered at once.
    invalidate();
}

void BugFilterProxyModel::setSourceModel(QAbstractItemModel *source_model) {
    for (const QMetaObject::Connection &connection : source_connections_)
        disconnect(connection);
    source_connections_.clear();
    drop_search_hits();
    report_model_ = qobject_cast<const ReportTableModel *>(source_model);
    if (report_model_) {
        // Connected before the base class connects its own handlers, so the hits are
        // gone before it asks filterAcceptsRow about changed or new rows.
        const auto drop = [this] {
            drop_search_hits();
        };
        const QAbstractItemModel *model = report_model_;
        source_connections_ = {
            connect(model, &QAbstractItemModel::dataChanged, this, drop),
            connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, drop),
            connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, drop),
            connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, drop),
            connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, drop),
            connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, drop),
            connect(model, &QAbstractItemModel::columnsAboutToBeMoved, this, drop),
            connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, drop),
            connect(model, &QAbstractItemModel::modelAboutToBeReset, this, drop),
        };
    }
    QSortFilterProxyModel::setSourceModel(source_model);
}

void BugFilterProxyModel::drop_search_hits() {
    recent_hits_.clear();
}

bool BugFilterProxyModel::row_matches_search(int source_row, Qt::CaseSensitivity cs) const {
    if (search_text_.isEmpty())
        return true;
    // The common case, a plain ASCII text searched case-insensitively, has a cheaper
    // exact test than full case folding of every character.
    if (cs == Qt::CaseInsensitive && !ascii_search_text_.isNull()) {
        const AsciiNeedle needle(ascii_search_text_);
        for (int column : kSearchOrder) {
            if (needle.found_in(report_model_->cell(source_row, column)))
                return true;
        }
        return false;
    }
    for (int column : kSearchOrder) {
        if (report_model_->cell(source_row, column).contains(search_text_, cs))
            return true;
    }
    return false;
}

void BugFilterProxyModel::search_rows(std::vector<quint8> &hits, quint8 undecided,
                                      Qt::CaseSensitivity cs) const {
    // Only reads: the model's texts are not changed while the rows are searched, and
    // each part of hits is written by one thread.
    const auto search = [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            if (hits[size_t(row)] != undecided)
                continue;
#ifdef QUORVIN_HAVE_SSE2
            // Each of a row's texts is a memory access of its own; asking for a later
            // row's texts now lets them arrive while this row is searched.
            if (const int ahead = row + kPrefetchDistance; ahead < end && hits[size_t(ahead)] == undecided) {
                for (int column : kSearchOrder)
                    _mm_prefetch(
                        reinterpret_cast<const char *>(report_model_->cell(ahead, column).constData()),
                        _MM_HINT_T0);
            }
#endif
            hits[size_t(row)] = row_matches_search(row, cs) ? 1 : 0;
        }
    };
    const int rows = int(hits.size());
    const int parts = std::clamp(std::min(QThread::idealThreadCount(), rows / kRowsPerThread), 1, 8);
    std::vector<std::thread> helpers;
    int first = 0;
    for (int part = 1; part < parts; ++part) {
        const int end = int(qint64(rows) * part / parts);
        try {
            helpers.emplace_back(search, first, end);
        } catch (const std::system_error &) {
            search(first, end); // no thread to be had: this one does the part
        }
        first = end;
    }
    search(first, rows);
    for (std::thread &helper : helpers)
        helper.join();
}

void BugFilterProxyModel::update_search_hits() {
    const int rows = report_model_->rowCount();
    const Qt::CaseSensitivity cs = filterCaseSensitivity();
    const auto same_search = [&](const SearchHits &entry) {
        return entry.case_sensitivity == cs && entry.text == search_text_ &&
               entry.hits.size() == size_t(rows);
    };
    if (const auto known = std::find_if(recent_hits_.begin(), recent_hits_.end(), same_search);
        known != recent_hits_.end()) {
        std::rotate(recent_hits_.begin(), known, known + 1);
        return;
    }

    SearchHits current{search_text_, cs, {}, 0};
    if (search_text_.isEmpty()) {
        current.hits.assign(size_t(rows), 1);
    } else {
        // The earlier search that leaves the fewest rows to read. Texts with surrogates
        // fold by code points rather than units, so they are searched afresh.
        const SearchHits *base = nullptr;
        quint8 undecided = 1;
        qsizetype to_read = rows;
        if (!has_surrogates(search_text_)) {
            for (const SearchHits &entry : recent_hits_) {
                if (entry.case_sensitivity != cs || entry.hits.size() != size_t(rows) ||
                    has_surrogates(entry.text))
                    continue;
                if (search_text_.contains(entry.text) && entry.matches < to_read) {
                    base = &entry, undecided = 1, to_read = entry.matches;
                } else if (entry.text.contains(search_text_) && rows - entry.matches < to_read) {
                    base = &entry, undecided = 0, to_read = rows - entry.matches;
                }
            }
        }
        if (base)
            current.hits = base->hits;
        else
            current.hits.assign(size_t(rows), 1);
        search_rows(current.hits, undecided, cs);
    }
    current.matches = std::count(current.hits.cbegin(), current.hits.cend(), quint8(1));
    recent_hits_.push_front(std::move(current));
    if (recent_hits_.size() > kRememberedSearches)
        recent_hits_.pop_back();
}

bool BugFilterProxyModel::direct_search_applies() const {
    return report_model_ && filterKeyColumn() == -1 && filterRole() == Qt::DisplayRole;
}

bool BugFilterProxyModel::direct_sort_applies() const {
    return report_model_ && sortRole() == Qt::DisplayRole;
}

bool BugFilterProxyModel::filterAcceptsRow(int source_row, const QModelIndex &source_parent) const {
    if (direct_search_applies() && !source_parent.isValid()) {
        // A filter set on the base class directly still applies.
        if (!filterRegularExpression().pattern().isEmpty() &&
            !QSortFilterProxyModel::filterAcceptsRow(source_row, source_parent))
            return false;
        // The fixed-string search of the base class: a plain substring of any cell,
        // hidden columns included.
        const Qt::CaseSensitivity cs = filterCaseSensitivity();
        const SearchHits *current = recent_hits_.empty() ? nullptr : &recent_hits_.front();
        const bool known = current && current->case_sensitivity == cs &&
                           size_t(source_row) < current->hits.size() &&
                           (current->text.isSharedWith(search_text_) || current->text == search_text_);
        const bool hit = known ? current->hits[size_t(source_row)] != 0 : row_matches_search(source_row, cs);
        if (!hit)
            return false;
        return priority_filter.isEmpty() || report_model_->normalized_priority(source_row) == priority_filter;
    }

    if (!QSortFilterProxyModel::filterAcceptsRow(source_row, source_parent))
        return false;
    if (priority_filter.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(source_row, 4, source_parent);
    return text_rules::normalized(sourceModel()->data(index, Qt::DisplayRole).toString()) == priority_filter;
}

bool BugFilterProxyModel::lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const {
    if (!direct_sort_applies())
        return QSortFilterProxyModel::lessThan(source_left, source_right);
    int order = 0;
    const std::vector<int> *ranks =
        isSortLocaleAware() ? nullptr
                            : report_model_->sort_ranks(source_left.column(), sortCaseSensitivity());
    if (ranks) {
        // The order QString::compare gives, ranked by the model once per column:
        // the base class compares two texts at each step of every re-sort.
        const int left = (*ranks)[size_t(source_left.row())];
        const int right = (*ranks)[size_t(source_right.row())];
        order = left < right ? -1 : (left > right ? 1 : 0);
    } else {
        // The base class compares the two display texts the same way.
        const QString &left = report_model_->cell(source_left.row(), source_left.column());
        const QString &right = report_model_->cell(source_right.row(), source_right.column());
        order =
            isSortLocaleAware() ? left.localeAwareCompare(right) : left.compare(right, sortCaseSensitivity());
    }
    if (order != 0)
        return order < 0;
    // Equal texts keep the model's (ID) order in either direction, as a stable sort of
    // the whole table leaves them; so a row put in its place after a change lands
    // exactly where sorting everything again would put it.
    return sortOrder() == Qt::AscendingOrder ? source_left.row() < source_right.row()
                                             : source_left.row() > source_right.row();
}
