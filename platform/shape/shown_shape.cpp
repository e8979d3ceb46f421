// The shown mask and its rectangles: see shown_shape.h.
#include "platform/shape/shown_shape.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::shape {

namespace {

constexpr int kWordBits = 64;

// Bits first .. first + count - 1 of a word.
std::uint64_t Span(int first, int count)
{
    // A shift by all 64 bits is undefined in C++, so a full word gets its own case instead of the
    // subtraction. `first` has to be below 64 for the same reason. Span(3, 2) makes 0b11 and moves
    // it up to 0b11000.
    const std::uint64_t ones = count >= kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    return ones << first;
}

// Bit i for each of the count (at most 64) pixels: whether it is not the key.
std::uint64_t NotKeyBits(const std::uint32_t* pixels, int count, std::uint32_t key)
{
    std::uint64_t bits = 0;
    int i = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time, four to a compare: the changed areas of a
    // resize step are recorded on every step.
    const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
    auto isKey = [&](int at) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at)), keys);
    };
    for (; i + 16 <= count; i += 16) {
        // The packs narrow sixteen 32-bit compare results to bytes without changing their order:
        // all-ones stays all-ones and zero stays zero. Bit n of keyBits therefore belongs to pixel
        // i + n.
        const __m128i low = _mm_packs_epi32(isKey(i), isKey(i + 4));
        const __m128i high = _mm_packs_epi32(isKey(i + 8), isKey(i + 12));
        const int keyBits = _mm_movemask_epi8(_mm_packs_epi16(low, high));
        // The inversion also sets the int's upper bits; without the 0xFFFF they would be widened
        // and mark later pixels as showing.
        bits |= static_cast<std::uint64_t>(~keyBits & 0xFFFF) << i;
    }
    for (; i + 4 <= count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const int isKey = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, keys)));
        bits |= static_cast<std::uint64_t>(~isKey & 0xF) << i;
    }
#endif
    // Takes the last pixels that fill no group of four, or the whole run in a build without SSE2.
    for (; i < count; ++i)
        bits |= static_cast<std::uint64_t>(pixels[i] != key) << i;
    return bits;
}

int LowestBit(std::uint64_t word)
{
    // The builtin's result is undefined for zero, so the caller tests the word first.
    return __builtin_ctzll(word);
}

}  // namespace

void ShownMask::reset(int width, int height)
{
    width_ = width;
    height_ = height;
    // Rounded up, so that each row starts on a word of its own: a width of 65 takes two words a
    // row.
    words_ = (width + kWordBits - 1) / kWordBits;
    const std::size_t size = static_cast<std::size_t>(words_) * static_cast<std::size_t>(height);
    shows_.assign(size, 0);
    known_.assign(size, 0);
}

std::uint8_t ShownMask::at(int x, int y) const
{
    const std::size_t word = static_cast<std::size_t>(y) * words_ + x / kWordBits;
    const std::uint64_t bit = std::uint64_t{1} << (x % kWordBits);
    // Asked first, because a pixel not recorded has a clear shows bit too and would pass for the
    // key.
    if (!(known_[word] & bit))
        return kNotKnown;
    return shows_[word] & bit ? kShows : kKey;
}

ShownMask::Columns ShownMask::ColumnsOf(const Rect& area)
{
    // right() is not included, so the last word is that of right() - 1. An area of no width has no
    // such pixel; both update methods return before coming here. For left 60 and width 10 the
    // words are 0 and 1, firstSpan is bits 60 to 63 and lastSpan bits 0 to 5.
    Columns columns{area.left, area.right(), area.left / kWordBits, (area.right() - 1) / kWordBits, 0, 0};
    columns.firstSpan = ~std::uint64_t{0} << (area.left % kWordBits);
    const int lastBits = area.right() - columns.lastWord * kWordBits;
    columns.lastSpan = Span(0, lastBits);
    return columns;
}

bool ShownMask::updateRow(const std::uint32_t* pixels, int y, const Columns& columns, std::uint32_t colorKey)
{
    std::uint64_t* shows = showsRow(y);
    std::uint64_t* known = knownRow(y);
    const bool keyed = colorKey != kNoColorKey;
    std::uint64_t changed = 0;
    for (int word = columns.firstWord; word <= columns.lastWord; ++word) {
        const int start = word == columns.firstWord ? columns.left : word * kWordBits;
        const int end = word == columns.lastWord ? columns.right : (word + 1) * kWordBits;
        // An area that begins and ends in the same word gets both cuts, which leaves just the bits
        // between its edges.
        std::uint64_t span = ~std::uint64_t{0};
        if (word == columns.firstWord)
            span &= columns.firstSpan;
        if (word == columns.lastWord)
            span &= columns.lastSpan;
        // `bits` has nothing set outside `span`, so it can be merged below without another mask.
        // The shift matters in the first word alone: later words start at a multiple of 64.
        const std::uint64_t bits = keyed ? NotKeyBits(pixels + start, end - start, colorKey) << (start % kWordBits) : span;
        // Worked out before the words are overwritten. A pixel not known yet counts as changed
        // even if its shows bit stays the same, so the first record after a reset reports a change
        // for keyed pixels too.
        changed |= ((shows[word] ^ bits) | ~known[word]) & span;
        shows[word] = (shows[word] & ~span) | bits;
        known[word] |= span;
    }
    return changed != 0;
}

bool ShownMask::update(const Pixels& frame, const Rect& area, std::uint32_t colorKey)
{
    if (area.width <= 0)
        return false;
    const Columns columns = ColumnsOf(area);
    bool changed = false;
    // |= does not short-circuit, so the rows after a changed one are still recorded.
    for (int y = area.top; y < area.bottom(); ++y)
        changed |= updateRow(frame.row(y), y, columns, colorKey);
    return changed;
}

bool ShownMask::update(const Pixels& frame, const Rect& area, std::uint32_t colorKey, std::vector<Rect>& changedBands)
{
    if (area.width <= 0)
        return false;
    const Columns columns = ColumnsOf(area);
    bool changed = false;
    int bandTop = -1;  // of the band of changed rows going on, if any
    for (int y = area.top; y <= area.bottom(); ++y) {
        // The pass at bottom() is one past the last row: it records nothing and counts as
        // unchanged, which closes a band reaching the area's end. With rows 10 to 13 and changes
        // in 12 and 13, the band is closed at y = 14 with height 2.
        const bool rowChanged = y < area.bottom() && updateRow(frame.row(y), y, columns, colorKey);
        if (rowChanged && bandTop < 0)
            bandTop = y;
        if (!rowChanged && bandTop >= 0) {
            changedBands.push_back({area.left, bandTop, area.width, y - bandTop});
            bandTop = -1;
        }
        changed |= rowChanged;
    }
    return changed;
}

void ShownMask::keepWithin(int width, int height)
{
    // The mask can only shrink here; a larger size asked for is cut to the present one.
    width = std::min(width, width_);
    height = std::min(height, height_);
    if (width == width_ && height == height_)
        return;
    const int words = (width + kWordBits - 1) / kWordBits;
    const std::size_t size = static_cast<std::size_t>(words) * static_cast<std::size_t>(height);
    // Both vectors are allocated before a member changes, so a failed allocation leaves the mask
    // as it was.
    std::vector<std::uint64_t> shows(size);
    std::vector<std::uint64_t> known(size);
    for (int y = 0; y < height; ++y) {
        const std::size_t from = static_cast<std::size_t>(y) * words_;
        const std::size_t to = static_cast<std::size_t>(y) * words;
        // Row by row, because fewer words a row move each row but the first to a new offset.
        std::copy_n(shows_.begin() + from, words, shows.begin() + to);
        std::copy_n(known_.begin() + from, words, known.begin() + to);
    }
    // The old storage goes with the vectors it leaves.
    shows_ = std::move(shows);
    known_ = std::move(known);
    width_ = width;
    height_ = height;
    words_ = words;
}

bool ShownMask::rowsShowAlike(int a, int b, int left, int right) const
{
    const std::uint64_t* rowA = showsRow(a);
    const std::uint64_t* rowB = showsRow(b);
    for (int x = left; x < right;) {
        const int word = x / kWordBits;
        // Each step ends at the word's edge or at `right`: from 60 to 70 it compares four bits of
        // one word, then six of the next.
        const int end = std::min(right, (word + 1) * kWordBits);
        if ((rowA[word] ^ rowB[word]) & Span(x % kWordBits, end - x))
            return false;
        x = end;
    }
    return true;
}

int ShownMask::next(bool shows, int y, int x, int right) const
{
    const std::uint64_t* row = showsRow(y);
    while (x < right) {
        const int word = x / kWordBits;
        const int end = std::min(right, (word + 1) * kWordBits);
        // Span also drops the bits the inversion sets outside the range asked for. Pixels not
        // known have clear bits, so they are found as not showing.
        const std::uint64_t wanted = (shows ? row[word] : ~row[word]) & Span(x % kWordBits, end - x);
        if (wanted)
            return word * kWordBits + LowestBit(wanted);
        x = end;
    }
    return right;
}

std::vector<Rect> ShownRectangles(const ShownMask& mask, const Rect& area)
{
    std::vector<Rect> rectangles;
    std::vector<std::pair<int, int>> bandRuns;
    std::vector<std::pair<int, int>> runs;
    int bandTop = area.top;
    // Reads bandTop and bandRuns as they stand, so it has to run before they are replaced. A band
    // without runs adds no rectangle.
    auto closeBand = [&](int bottom) {
        for (const auto& run : bandRuns)
            rectangles.push_back({run.first, bandTop, run.second - run.first, bottom - bandTop});
    };
    for (int y = area.top; y < area.bottom(); ++y) {
        // Most rows show what the row above shows: the band goes on.
        if (y > area.top && mask.rowsShowAlike(y, y - 1, area.left, area.right()))
            continue;
        runs.clear();
        // Runs are half-open pairs: a row showing pixels 2 to 4 and 8 gives (2, 5) and (8, 9).
        for (int x = mask.next(true, y, area.left, area.right()); x < area.right();) {
            const int end = mask.next(false, y, x, area.right());
            runs.emplace_back(x, end);
            x = mask.next(true, y, end, area.right());
        }
        if (y == area.top || runs != bandRuns) {
            if (y != area.top)
                closeBand(y);
            bandRuns = runs;
            bandTop = y;
        }
    }
    // No differing row follows the last band, so it is closed here.
    if (area.height > 0)
        closeBand(area.bottom());
    return rectangles;
}

}  // namespace platform::shape
