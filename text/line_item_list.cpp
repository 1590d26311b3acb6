/*
 * Keeps composed text as two linked tables: line records, and glyph items whose metrics and ids
 * sit in parallel arrays under the same index. A line names its glyphs by first item and count.
 * Lines and items hold positions relative to the text start, so searches subtract textStart() and
 * rely on ascending order. A point leads to a line, then a glyph, then a story position; a
 * position leads back to a line, an item and a caret point. Item edits leave the line records
 * alone, so shiftLineFirstItems has to follow them. Handles to lists and lines live in
 * process-wide tables keyed by list address, which the destructor clears.
 */
#include "text/line_item_list.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "text/composition/line_state.h"
#include "toolbox/fixed_math.h"
#include "toolbox/system_memory.h"

namespace {
// Text lines and rules are the list's lines; gaps, column and box ends are markers.
bool isHitLine(const LineRecord& line) { return isTextLineKind(line.kind); }
// A line of text: neither a rule nor a marker.
bool holdsText(const LineRecord& line) { return line.kind < lineKindRule; }

// The lists whose reference modules were given (holdRef), and the line handles of each
// list. Never destroyed: lists that live until the program ends still look them up.
// Window thread only.
std::unordered_set<const LineItemList*>& heldLists() {
    static auto* held = new std::unordered_set<const LineItemList*>;
    return *held;
}
using LineHandleTable = std::unordered_map<const LineItemList*, std::vector<std::unique_ptr<ComposedLine>>>;
// Each ComposedLine sits behind its own unique_ptr because its reference is tied to its address,
// which must not change when the vector grows.
LineHandleTable& lineHandles() {
    static auto* handles = new LineHandleTable;
    return *handles;
}

// Bytes of one glyph item's storage: its item, metric and id. Growth past this many bytes
// asks the system whether the memory is there before it is taken.
constexpr int64_t kItemStorageBytes = sizeof(GlyphItem) + sizeof(GlyphMetric) + sizeof(uint16_t);
// 64 MiB. A request up to this size goes straight to the allocator.
constexpr int64_t kLargeItemStorage = int64_t(64) << 20;
}  // namespace

// Looks the line up anew on each call, so a handle names an index and not a particular line: after
// lines are inserted or erased it gives whatever now stands at that index, or null past the end.
const LineRecord* ComposedLine::record() const { return list ? list->line(index) : nullptr; }

LineItemList::~LineItemList() {
    // The line handles point back at this list, so they go first.
    dropLineHandles();
    if (std::unordered_set<const LineItemList*>& held = heldLists(); !held.empty()) held.erase(this);
    if (!ObjectHasRef(this)) return;
    // Only the list's own reference: a record that starts with a list may have one too.
    if (ObjectFromRefOfKind(ObjectRefOf(this), kLineListRefKind) == this) ObjectRefRelease(this);
}

// The new reference is looked up again and must lead back to this list under the list kind before
// the list counts as held; otherwise the answer is 0 and nothing is recorded. Repeated calls add
// no second entry, because the table is a set.
ObjectRef LineItemList::holdRef() {
    const ObjectRef ref = ObjectRefOf(this, kLineListRefKind);
    if (ref != 0 && ObjectFromRefOfKind(ref, kLineListRefKind) == this) {
        heldLists().insert(this);
        return ref;
    }
    return 0;
}

bool LineItemList::refHeld() const { return heldLists().count(this) != 0; }

// Makes a handle on the first request for an index and gives the same one afterwards, until
// dropLineHandles. An index without a line gives 0.
ObjectRef LineItemList::lineHandle(int32_t index) {
    if (!line(index)) return 0;
    std::vector<std::unique_ptr<ComposedLine>>& own = lineHandles()[this];
    for (const std::unique_ptr<ComposedLine>& h : own)
        if (h->index == index) return ObjectRefOf(h.get(), kComposedLineRefKind);
    auto made = std::make_unique<ComposedLine>(ComposedLine{this, index});
    const ObjectRef ref = ObjectRefOf(made.get(), kComposedLineRefKind);
    if (ref == 0) return 0;
    // Stored only once the reference exists; on the early return above, the unique_ptr frees the
    // object.
    own.push_back(std::move(made));
    return ref;
}

const ComposedLine* LineItemList::lineOfHandle(ObjectRef handle) {
    return static_cast<const ComposedLine*>(ObjectFromRefOfKind(handle, kComposedLineRefKind));
}

void LineItemList::dropLineHandles() {
    auto& all = lineHandles();
    if (all.empty()) return;
    auto it = all.find(this);
    if (it == all.end()) return;
    // Release needs the objects' addresses, so it must come before the erase that frees them.
    for (const std::unique_ptr<ComposedLine>& h : it->second) ObjectRefRelease(h.get());
    all.erase(it);
}

// Compares what decides how a line is set, not where it stands: top, bottom, baseline, firstItem
// and itemCount are left out, so a line that only moved down its column, or whose glyphs moved in
// the arrays, still compares equal.
bool sameLineLayout(const LineRecord& a, const LineRecord& b) {
    return a.position == b.position && a.length == b.length && a.kind == b.kind && a.ascent == b.ascent &&
           a.descent == b.descent && a.left == b.left && a.right == b.right && a.wordSpacing == b.wordSpacing &&
           a.charSpacing == b.charSpacing && a.indentLines == b.indentLines && a.indentValue == b.indentValue &&
           a.dropCapLines == b.dropCapLines && a.dropCapChars == b.dropCapChars && a.dropCapValue == b.dropCapValue &&
           a.endsParagraph == b.endsParagraph && a.endsWithHyphen == b.endsWithHyphen &&
           a.justified == b.justified && a.stretched == b.stretched;
}

bool LineItemList::showsNoText() const {
    return compositionStatus >= 2 && lines.size() == 1 && lines.front().kind == lineKindStoryEnd;
}

const LineRecord* LineItemList::line(int32_t index) const {
    return index >= 0 && index < lineCount() ? &lines[size_t(index)] : nullptr;
}

LineRecord* LineItemList::lineAt(int32_t index) {
    return index >= 0 && index < lineCount() ? &lines[size_t(index)] : nullptr;
}

// Accepts at equal to the line count, which appends. The vector may move its storage, so pointers
// taken earlier from line or lineAt must not be used afterwards.
bool LineItemList::insertLine(int32_t at, const LineRecord& record) {
    if (at < 0 || at > lineCount()) return false;
    lines.insert(lines.begin() + at, record);
    return true;
}

void LineItemList::eraseLines(int32_t first, int32_t end) {
    first = std::clamp(first, 0, lineCount());
    // Clamped against the adjusted first, so a reversed range erases nothing: with 5 lines, first
    // 3 and end 1 become 3 and 3.
    end = std::clamp(end, first, lineCount());
    lines.erase(lines.begin() + first, lines.begin() + end);
}

// Finds the last entry, marker or not, that starts at or before the position, or -1 when the
// position precedes them all. countAt receives how many adjacent entries share that start. With
// starts 0, 10, 10, 25 and relative position 12, the upper bound is entry 3, so the answer is 2
// and the count 2. lineForPosition is the search that considers text lines alone.
int32_t LineItemList::lineIndexOfPosition(int32_t storyPosition, int32_t* countAt) const {
    const int32_t relative = storyPosition - textStart();
    auto after = std::upper_bound(lines.begin(), lines.end(), relative,
                                  [](int32_t p, const LineRecord& l) { return p < l.position; });
    const int32_t index = int32_t(after - lines.begin()) - 1;
    if (countAt) {
        *countAt = 0;
        if (index >= 0) {
            const int32_t at = lines[size_t(index)].position;
            for (int32_t i = index; i >= 0 && lines[size_t(i)].position == at; --i) ++*countAt;
        }
    }
    return index;
}

int32_t LineItemList::previousLineIndex(int32_t index) const {
    // An index out of range stands for the last entry, and the search begins before it. With 5
    // entries, -1 starts at entry 3, while 5 itself is in range and starts at entry 4.
    if (index < 0 || index > lineCount()) index = lineCount() - 1;
    for (int32_t i = index - 1; i >= 0; --i)
        if (isHitLine(lines[size_t(i)])) return i;
    return -1;
}

// Two adjacent lines form one row when they share a top and the second begins at or beyond the
// right edge of the first, as when a line is split into pieces side by side.
bool LineItemList::continuesRow(int32_t index) const {
    if (index <= 0 || index >= lineCount()) return false;
    const LineRecord& line = lines[size_t(index)];
    const LineRecord& before = lines[size_t(index - 1)];
    return isHitLine(line) && isHitLine(before) && line.top == before.top && line.left >= before.right;
}

// Walks the lines from the bottom up and takes the first whose zone begins at or above the point,
// then corrects the choice for a column without lines and for a drop cap. Gives -1 when no line
// qualifies.
int32_t LineItemList::lineAtPoint(FixedPoint point, const LineColumns& columns) const {
    const Fixed pitch = columns.pitch;
    // The boundary between the point's column and the next lies in the middle of the
    // gutter between them.
    int64_t boundary = int64_t(columns.left) + pitch - columns.gutter / 2;
    // With left 0, pitch 200 and gutter 20 the first boundary is 190. A point at 195 in a
    // two-column layout moves on once, to boundary 390 and column left 200.
    int64_t columnLeft = columns.left;
    for (int32_t c = 1; c < columns.count && point.h >= boundary; ++c) {
        boundary += pitch;
        columnLeft += pitch;
    }
    int64_t reference = point.h;
    int32_t answer = -1;
    // Starts at the entry before the last, so the final entry is never an answer here.
    for (int32_t i = lineCount() - 2; i >= 0 && answer < 0; --i) {
        const LineRecord& line = lines[size_t(i)];
        // Lines that begin beyond the boundary belong to a column further right.
        if (!isHitLine(line) || line.left > boundary) continue;
        // A later piece of a row gives up points to its left, so that an earlier piece can take
        // them.
        if (continuesRow(i) && point.h < line.left) continue;
        // The line above: the last piece of the row before this one's row; none past a
        // column end.
        int32_t above = -1;
        for (int32_t j = i - 1; j >= 0; --j) {
            if (lines[size_t(j)].kind >= lineKindColumnEnd) break;
            if (isHitLine(lines[size_t(j)]) && !continuesRow(j + 1)) {
                above = j;
                break;
            }
        }
        // A line's zone starts no higher than the baseline of the line above. With top 100 and
        // that baseline at 108, a point at 104 still goes to the line above, whose descenders
        // reach there.
        const Fixed zone = above >= 0 ? std::max(line.top, lines[size_t(above)].baseline) : line.top;
        if (zone <= point.v) {
            answer = i;
        } else if (above < 0) {
            // The first line of its column takes the points above it.
            answer = i;
            // From here on reference serves only the drop cap test; the column's left edge lets a
            // point above the first line count as beside the cap.
            reference = columnLeft;
        }
    }
    if (answer < 0) return -1;
    const LineRecord& found = lines[size_t(answer)];
    // boundary - pitch is the left boundary of the point's column. A line that ends before it lies
    // in an earlier column, so the point's own column has no line to offer and the last line
    // before the final entry is taken.
    if (int64_t(found.right) < boundary - pitch) return previousLineIndex(-1);
    // Below the found line, its right edge stands in for the point, which keeps the drop cap test
    // from applying.
    if (found.bottom < point.v) reference = found.right;
    // Beside the lower lines of a drop cap, the cap itself: the line that holds it, when
    // the point lies within its width and above its bottom.
    if (found.dropCapLines > 0 && found.dropCapChars == 0 && reference < found.left) {
        // Steps back over the lines that run beside the cap but hold none of its characters. A
        // line that ends a paragraph stops the walk, so it does not run on through an earlier
        // paragraph.
        int32_t k = answer - 1;
        for (; k >= 0; --k) {
            const LineRecord& l = lines[size_t(k)];
            if (!(isHitLine(l) && l.dropCapLines > 0 && l.dropCapChars == 0 && !l.endsParagraph)) break;
        }
        if (k >= 0) {
            const LineRecord& cap = lines[size_t(k)];
            // The cap's width is stored in coarser units; it is widened to 64 bits before scaling
            // so the product cannot overflow.
            const int64_t capRight = int64_t(cap.left) + int64_t(cap.dropCapValue) * kDropCapValueUnit;
            if (isHitLine(cap) && cap.dropCapLines > 0 && cap.dropCapChars > 0 && point.v < cap.bottom &&
                reference < capRight)
                return k;
        }
    }
    return answer;
}

void LineItemList::copyStateFrom(const LineItemList& other) {
    // The assignment below would replace the lines too, so they are moved out of its way and put
    // back. Their item indices stay as they were, whatever items the list now holds.
    std::vector<LineRecord> kept = std::move(lines);
    *this = other;
    lines = std::move(kept);
}

int32_t LineItemList::lastTextLine() const {
    for (int32_t i = lineCount() - 1; i >= 0; --i)
        if (holdsText(lines[size_t(i)])) return i;
    return -1;
}

// Gives -1 for a position outside the glyph items, the place just after the last character
// included.
int32_t LineItemList::lineForPosition(int32_t storyPosition) const {
    if (!containsPosition(storyPosition)) return -1;
    const int64_t r = int64_t(storyPosition) - textStart();
    // The last text line that starts at or before the position, by a binary search over
    // the entries. Rules carry the start of their paragraph's line and gaps and ends the
    // start of the next, so only text lines are candidates.
    int32_t lo = 0, hi = lineCount() - 1, answer = -1;
    // With text at 0, text at 10, a gap at 20 and text at 20, relative position 15 first accepts
    // entry 1. The next middle is the gap, which is skipped to entry 3; that starts too late, so
    // the range closes and the answer stays 1.
    while (lo <= hi) {
        const int32_t middle = lo + (hi - lo) / 2;
        int32_t mid = middle;
        while (mid <= hi && !holdsText(lines[size_t(mid)])) ++mid;
        if (mid > hi || lines[size_t(mid)].position > r) {
            // No text line from the middle on starts at or before the position.
            hi = middle - 1;
        } else {
            // The entry is a candidate, but a later text line may also start early enough, so the
            // search goes on to its right.
            answer = mid;
            lo = mid + 1;
        }
    }
    return answer;
}

// The story position where the entry after this one begins. With nothing but rules after it, the
// line's own end is used: position 40 and length 12 give the text start plus 52. An index without
// a line gives -1.
int64_t LineItemList::nextEntryStart(int32_t index) const {
    const LineRecord* l = line(index);
    if (!l) return -1;
    // A rule carries the start of its paragraph's line, not of what follows it.
    for (int32_t i = index + 1; i < lineCount(); ++i)
        if (lines[size_t(i)].kind != lineKindRule) return int64_t(textStart()) + lines[size_t(i)].position;
    return int64_t(textStart()) + l->position + l->length;
}

// The point is the line's top and the caret's distance across, found by adding up the glyphs
// before the position. A position with no item on the line gets the left edge, or the right edge
// when it is exactly where the next entry begins.
FixedPoint LineItemList::caretPoint(int32_t lineIndex, int32_t storyPosition) const {
    const LineRecord* l = line(lineIndex);
    if (!l) return {};
    FixedPoint out{l->top, l->left};
    const int32_t g = l->itemCount > 0 ? findItem(storyPosition, l->firstItem, l->itemCount) : -1;
    if (g < 0) {
        const bool atNext = int64_t(storyPosition) == nextEntryStart(lineIndex);
        // An empty line (the last paragraph left empty) keeps the caret at its left.
        if (atNext && l->length > 0) out.h = l->right;
        return out;
    }
    int64_t h = l->left;
    for (int32_t e = l->firstItem; e < g; ++e) {
        // A centred mark sits over its base and takes no width, so it must not push the caret
        // along.
        if (itemFlag(e, kGlyphCentredMark)) continue;
        h += int64_t(metrics_[size_t(e)].advance) + l->charSpacing;
    }
    const GlyphItem& item = items_[size_t(g)];
    const int16_t k = int16_t(int64_t(storyPosition) - textStart() - item.position);
    // Inside a ligature the advance is shared evenly: with advance 12.0 over 3 characters, the
    // caret before the second character stands 4.0 in.
    if (item.charCount > 1 && k > 0)
        h += FixedMultiply(Fixed(k) << 16, FixedDivide(metrics_[size_t(g)].advance, Fixed(item.charCount) << 16));
    // Glyphs that run past the right edge, such as trailing spaces, leave the caret at that edge.
    out.h = Fixed(std::clamp<int64_t>(std::min<int64_t>(h, l->right), INT32_MIN, INT32_MAX));
    return out;
}

// The end is exclusive and comes from the last item alone. With text start 100 and a last item at
// 40 holding 2 characters, 141 is inside and 142 is not. Positions between the text start and the
// first item count as inside; glyphIndexAt rules those out itself.
bool LineItemList::containsPosition(int32_t position) const {
    if (position < textStart() || items_.empty()) return false;
    const GlyphItem& last = items_.back();
    return int64_t(position) < int64_t(textStart()) + last.position + last.charCount;
}

int32_t LineItemList::glyphIndexAt(int32_t position, int32_t* clusterSizeOut) const {
    if (clusterSizeOut) *clusterSizeOut = 0;
    if (items_.empty() || int64_t(position) < int64_t(textStart()) + items_.front().position ||
        !containsPosition(position))
        return -1;
    const int32_t index = findItem(position, 0, itemCount());
    if (index >= 0 && clusterSizeOut) *clusterSizeOut = clusterSize(index);
    return index;
}

bool LineItemList::reserveItems(int32_t n) {
    if (n < 0) return false;
    // The count is kept in 32 bits; storage past what the system has free is refused
    // before it is asked for.
    const int64_t want = int64_t(items_.size()) + n;
    if (want > INT32_MAX) return false;
    // All three capacities are tested, because an earlier call that failed partway may have grown
    // one array and not the others.
    if (want <= int64_t(items_.capacity()) && want <= int64_t(metrics_.capacity()) &&
        want <= int64_t(glyphIds_.capacity()))
        return true;
    const int64_t bytes = want * kItemStorageBytes;
    if (bytes > kLargeItemStorage) {
        const int64_t available = SystemMemoryAvailable();
        // An answer of zero or less tells nothing about free memory, so the allocation is then
        // tried anyway.
        if (available > 0 && bytes > available) return false;
    }
    // Growing one array and not the next leaves the contents as they were.
    try {
        items_.reserve(size_t(want));
        metrics_.reserve(size_t(want));
        glyphIds_.reserve(size_t(want));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Opens room for n blank items in all three arrays, or changes nothing and gives false. Their
// positions must be set before the next search, which relies on ascending order, and
// shiftLineFirstItems must then be told of the same at and n.
bool LineItemList::insertItems(int32_t at, int32_t n) {
    if (n < 0 || at < 0 || at > itemCount()) return false;
    // With the room made first, the inserts below cannot fail halfway.
    if (!reserveItems(n)) return false;
    items_.insert(items_.begin() + at, size_t(n), GlyphItem{});
    metrics_.insert(metrics_.begin() + at, size_t(n), GlyphMetric{});
    glyphIds_.insert(glyphIds_.begin() + at, size_t(n), uint16_t(0));
    return true;
}

// Removes the same range from all three arrays to keep their indices in step. The lines still name
// the old indices until shiftLineFirstItems is called with a negative count.
bool LineItemList::deleteItems(int32_t at, int32_t n) {
    if (n < 0 || at < 0 || int64_t(at) + n > itemCount()) return false;
    items_.erase(items_.begin() + at, items_.begin() + at + n);
    metrics_.erase(metrics_.begin() + at, metrics_.begin() + at + n);
    glyphIds_.erase(glyphIds_.begin() + at, glyphIds_.begin() + at + n);
    return true;
}

// Takes a story position and stores it relative to the text start. Items must be appended in
// ascending position, with the glyphs of one cluster sharing theirs.
int32_t LineItemList::appendItem(int32_t position, uint16_t charCount, uint16_t flags) {
    items_.push_back({position - textStart(), flags, charCount});
    metrics_.push_back({});
    glyphIds_.push_back(0);
    return itemCount() - 1;
}

GlyphItem LineItemList::item(int32_t index) const { return validItem(index) ? items_[size_t(index)] : GlyphItem{}; }
GlyphItem* LineItemList::itemAt(int32_t index) { return validItem(index) ? &items_[size_t(index)] : nullptr; }
GlyphMetric* LineItemList::metricAt(int32_t index) { return validItem(index) ? &metrics_[size_t(index)] : nullptr; }
uint16_t LineItemList::glyphId(int32_t index) const { return validItem(index) ? glyphIds_[size_t(index)] : 0; }

bool LineItemList::setGlyphId(int32_t index, uint16_t glyph) {
    if (!validItem(index)) return false;
    glyphIds_[size_t(index)] = glyph;
    return true;
}

// Gives back the relative position even when the index is invalid and nothing was stored.
int32_t LineItemList::setItemPosition(int32_t index, int32_t storyPosition) {
    const int32_t relative = storyPosition - textStart();
    if (validItem(index)) items_[size_t(index)].position = relative;
    return relative;
}

int32_t LineItemList::itemStart(int32_t index) const { return textStart() + item(index).position; }

// flagNumber is a bit number, not a mask: flag 3 tests the bit of value 8.
bool LineItemList::itemFlag(int32_t index, int32_t flagNumber) const {
    return validItem(index) && flagNumber >= 0 && flagNumber <= kGlyphLastFlag &&
           (items_[size_t(index)].flags >> flagNumber & 1);
}

void LineItemList::setItemFlag(int32_t index, int32_t flagNumber, bool on) {
    if (!validItem(index) || flagNumber < 0 || flagNumber > kGlyphLastFlag) return;
    uint16_t& f = items_[size_t(index)].flags;
    f = on ? uint16_t(f | 1u << flagNumber) : uint16_t(f & ~(1u << flagNumber));
}

// Binary search among count items from first for the one whose characters cover the story
// position. With items at 0 (1 character), 1 (3 characters) and 4 (1 character), relative position
// 2 hits the middle item, which covers 1 to 3. An item of no characters covers nothing and is
// passed over.
int32_t LineItemList::findItem(int32_t position, int32_t first, int32_t count) const {
    if (first < 0) return -1;
    count = int32_t(std::min<int64_t>(count, int64_t(itemCount()) - first));
    const int64_t p = int64_t(position) - textStart();
    while (count > 0) {
        const int32_t half = count / 2;
        const int32_t middle = first + half;
        const GlyphItem& m = items_[size_t(middle)];
        if (m.position > p) {
            count = half;
        } else if (int64_t(m.position) + m.charCount - 1 < p) {
            first = middle + 1;
            count = count - half - 1;
        } else {
            // Glyphs of one cluster share a position and the search may land on any of them, so it
            // steps back to the first. The step back is bounded by item 0 and not by first.
            int32_t hit = middle;
            while (hit > 0 && items_[size_t(hit - 1)].position == m.position) --hit;
            return hit;
        }
    }
    return -1;
}

// Counts the neighbouring glyphs that share this one's position. A ligature is the opposite case,
// one glyph for several characters, and counts as 1.
int32_t LineItemList::clusterSize(int32_t index) const {
    if (!validItem(index)) return 0;
    const int32_t at = items_[size_t(index)].position;
    int32_t first = index, last = index;
    while (first > 0 && items_[size_t(first - 1)].position == at) --first;
    while (last + 1 < itemCount() && items_[size_t(last + 1)].position == at) ++last;
    return last - first + 1;
}

// The item at index stays put; -1 shifts the whole list. A negative delta must not carry items
// below those before them, or findItem loses its order.
void LineItemList::shiftPositionsAfter(int32_t index, int32_t delta) {
    for (int32_t i = std::max(index + 1, 0); i < itemCount(); ++i) items_[size_t(i)].position += delta;
}

// Moves items between two lists, refusing the same list because a vector cannot insert a range of
// its own elements. The line records of both lists are left for the caller to adjust.
bool LineItemList::takeItems(LineItemList& from, int32_t first, int32_t count, int32_t at) {
    if (&from == this || count < 0 || first < 0 || int64_t(first) + count > from.itemCount() || at < 0 ||
        at > itemCount())
        return false;
    const auto begin = size_t(first), end = size_t(first) + size_t(count);
    items_.insert(items_.begin() + at, from.items_.begin() + begin, from.items_.begin() + end);
    metrics_.insert(metrics_.begin() + at, from.metrics_.begin() + begin, from.metrics_.begin() + end);
    glyphIds_.insert(glyphIds_.begin() + at, from.glyphIds_.begin() + begin, from.glyphIds_.begin() + end);
    // Rebases the positions so the story position is unchanged: moving from text start 100 to text
    // start 80, relative 5 becomes 25, and both mean 105.
    const int32_t shift = from.textStart() - textStart();
    if (shift != 0)
        for (size_t i = size_t(at); i < size_t(at) + size_t(count); ++i) items_[i].position += shift;
    from.deleteItems(first, count);
    return true;
}

void LineItemList::compactItems() {
    // Some slack is kept so that small edits do not reallocate each time: 1000 items may have up
    // to 266 spare places.
    if (items_.capacity() - items_.size() <= items_.size() / 4 + 16) return;
    items_.shrink_to_fit();
    metrics_.shrink_to_fit();
    glyphIds_.shrink_to_fit();
}

namespace {
// What a glyph takes of its line: its advance and, unless it is a centred mark, the line's
// character spacing (as the line is drawn and the caret placed).
int64_t glyphWidthOnLine(const LineRecord& line, const GlyphMetric& m, const GlyphItem& item) {
    return int64_t(m.advance) + (item.flags & glyphFlagBit(kGlyphCentredMark) ? 0 : line.charSpacing);
}
Fixed clampToFixed(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

int32_t LineItemList::itemForPosition(int32_t lineIndex, int32_t storyPosition) const {
    const LineRecord* l = line(lineIndex);
    if (!l || l->itemCount <= 0) return -1;
    return findItem(storyPosition, l->firstItem, l->itemCount);
}

// Walks the line's glyphs from its left edge and gives the first whose right edge lies beyond the
// point, with its left edge in out. Past the end it gives the last glyph and that glyph's left
// edge. The vertical coordinate plays no part. A line without glyphs gives firstItem - 1, which is
// no valid index, so positionAtPoint rules such lines out beforehand.
int32_t LineItemList::glyphItemAtPoint(int32_t lineIndex, FixedPoint point, FixedPoint* out) const {
    const LineRecord* l = line(lineIndex);
    FixedPoint at{l ? l->top : 0, l ? l->left : 0};
    if (!l) {
        if (out) *out = at;
        return -1;
    }
    int64_t h = l->left;
    const int32_t first = l->itemCount > 0 ? l->firstItem : -1;
    const int32_t end = first < 0 ? first : int32_t(std::min<int64_t>(int64_t(first) + l->itemCount, itemCount()));
    int64_t last = 0;
    for (int32_t i = first; i >= 0 && i < end; ++i) {
        last = glyphWidthOnLine(*l, metrics_[size_t(i)], items_[size_t(i)]);
        if (point.h < h + last) {
            at.h = clampToFixed(h);
            if (out) *out = at;
            return i;
        }
        h += last;
    }
    at.h = clampToFixed(h - last);
    if (out) *out = at;
    return first < 0 || end <= first ? l->firstItem - 1 : end - 1;
}

// Points above or left of the line give its start, and points below or right of it the place after
// its last glyph. In between, the glyph under the point decides, rounded to the nearer side.
int32_t LineItemList::positionAtPoint(int32_t lineIndex, FixedPoint point) const {
    const LineRecord* l = line(lineIndex);
    if (!l) return -1;
    const int32_t start = textStart() + l->position;
    if (point.v < l->top || point.h < l->left) return start;
    const bool glyphs = l->itemCount > 0 && l->firstItem >= 0 && l->firstItem < itemCount();
    if (point.h >= l->right || point.v > l->bottom) {
        if (!glyphs) return start;
        const GlyphItem& lastItem = items_[size_t(std::min(l->firstItem + l->itemCount, itemCount()) - 1)];
        return textStart() + lastItem.position + lastItem.charCount;
    }
    if (!glyphs) return start;
    FixedPoint x0{};
    const int32_t g = glyphItemAtPoint(lineIndex, point, &x0);
    const GlyphItem& item = items_[size_t(g)];
    const int32_t s = textStart() + item.position;
    const int32_t n = item.charCount;
    const Fixed advance = metrics_[size_t(g)].advance;
    if (n <= 1 || (item.flags & glyphFlagBit(kGlyphControl))) {
        const int32_t size = clusterSize(g);
        if (size == 1) return int64_t(point.h) < int64_t(x0.h) + (advance >> 1) ? s : s + n;
        int32_t firstOfCluster = g;
        while (firstOfCluster > 0 && items_[size_t(firstOfCluster - 1)].position == item.position) --firstOfCluster;
        // Within a cluster the glyph's rank decides, not the distance: of 3 glyphs, the first
        // gives the place before the cluster and the other two the place after it.
        return g < firstOfCluster + size / 2 ? s : s + n;
    }
    // A ligature: the share of its advance each character takes.
    const Fixed share = FixedDivide(advance, Fixed(n) << 16);
    // A glyph without width has no share to divide by and gives its start.
    const Fixed c = share != 0 ? FixedDivide(clampToFixed(int64_t(point.h) - x0.h), share) : 0;
    // Adding half rounds to the nearest character edge: with a share of 4.0 and a point 7.0 in,
    // 1.75 becomes 2.
    const int16_t whole = int16_t((int64_t(c) + 0x8000) >> 16);
    return s + std::clamp<int32_t>(whole, 0, n);
}

// ids and places must have room for last - first + 1 entries; a range outside the items writes
// nothing and gives a blank place. Pens are measured from the start of the run. The line holding
// the first item supplies the character spacing for the whole run, zero when there is none.
GlyphRunPlace LineItemList::glyphRun(int32_t first, int32_t last, uint16_t* ids, GlyphRunPlace* places) const {
    const int32_t n = last - first + 1;
    if (first < 0 || n <= 0 || last >= itemCount()) return {};
    const LineRecord* l = line(lineForPosition(itemStart(first)));
    const Fixed spacing = l ? l->charSpacing : 0;
    auto has = [this](int32_t g, int32_t flag) { return (items_[size_t(g)].flags >> flag & 1) != 0; };
    places[0] = {0, 0};
    int64_t pen = 0, x = 0, y = 0;
    // A run that starts on a centred mark takes the offsets of the marks before it.
    if (has(first, kGlyphCentredMark) && first > 0) {
        int32_t b = first - 1;
        while (b > 0 && has(b, kGlyphCentredMark)) --b;
        x = metrics_[size_t(b)].offset;
        for (int32_t g = b + 1; g < first; ++g) {
            x += metrics_[size_t(g)].offset;
            y += metrics_[size_t(g)].advance;
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        const int32_t g = first + k;
        const GlyphMetric& m = metrics_[size_t(g)];
        ids[k] = glyphIds_[size_t(g)];
        if (!has(g, kGlyphMark)) {
            pen += m.advance;
            // Taken before the character spacing is added, so centred marks are placed from the
            // end of the glyph itself and not from the spaced pen.
            y = pen;
            x = m.offset;
            if (has(g, kGlyphBase)) pen += spacing;
            places[k].x = m.offset;
            if (k + 1 < n) places[k + 1].pen = clampToFixed(pen);
        } else if (has(g, kGlyphCentredMark)) {
            y += m.advance;
            x += m.offset;
            places[k] = {clampToFixed(x), clampToFixed(y)};
        } else {
            pen += m.advance;
            y += m.advance;
            if (k + 1 < n && !has(g + 1, kGlyphMark)) places[k + 1].pen = clampToFixed(pen);
        }
    }
    return {places[n - 1].x, clampToFixed(pen)};
}

// Counts from the first glyph at a through the last glyph of b's cluster, so a should not lie
// after b. With a at item 4 and b at item 7 in a cluster of 2, the count is 5. It is 0 when either
// position has no glyph.
int32_t LineItemList::glyphsBetween(int32_t a, int32_t b) const {
    int32_t sizeA = 0, sizeB = 0;
    const int32_t ga = glyphIndexAt(a, &sizeA);
    if (ga < 0) return 0;
    if (a == b) return sizeA;
    const int32_t gb = glyphIndexAt(b, &sizeB);
    if (gb < 0) return 0;
    return gb + sizeB - ga;
}

// Brings the lines' item ranges back in step after count items were inserted at at, or removed
// there when count is negative. An insertion must already be in the arrays, since an append is
// recognised by the new item count.
void LineItemList::shiftLineFirstItems(int32_t at, int32_t count) {
    if (count == 0 || at < 0) return;
    if (count > 0) {
        // The line that takes the new items: the one holding item at, else (an append) the
        // last line whose glyphs end at at.
        int32_t taker = -1;
        for (int32_t i = 0; i < lineCount(); ++i) {
            const LineRecord& l = lines[size_t(i)];
            if (l.firstItem < 0 || l.itemCount <= 0) continue;
            const int64_t end = int64_t(l.firstItem) + l.itemCount;
            if (l.firstItem <= at && at < end) taker = i;
            if (taker < 0 && end == at && at == itemCount() - count) taker = i;
        }
        for (int32_t i = 0; i < lineCount(); ++i) {
            LineRecord& l = lines[size_t(i)];
            // The taker grows in place and the lines from at onwards move up. With lines over
            // items 0 to 4 and 5 to 9, inserting 2 at item 5 leaves the second line starting at 5
            // with 7 items.
            if (i == taker)
                l.itemCount += count;
            else if (l.firstItem >= 0 && l.itemCount > 0 && l.firstItem >= at)
                l.firstItem += count;
        }
        return;
    }
    const int64_t gone = -int64_t(count), goneEnd = int64_t(at) + gone;
    for (LineRecord& l : lines) {
        if (l.firstItem < 0 || l.itemCount <= 0) continue;
        const int64_t first = l.firstItem, end = first + l.itemCount;
        // Removing items 3 to 7 from lines over 0 to 4 and 5 to 9 overlaps them by 2 and 3. The
        // first keeps items 0 to 2; the second keeps 2 items and now starts at 3, where the gap
        // closed.
        const int64_t overlap = std::max<int64_t>(0, std::min(end, goneEnd) - std::max(first, int64_t(at)));
        l.itemCount -= int32_t(overlap);
        if (first >= goneEnd)
            l.firstItem = int32_t(first - gone);
        else if (first > at)
            l.firstItem = at;
        // A line that lost all its glyphs takes the form without items that the searches and this
        // method skip.
        if (l.itemCount <= 0) l.firstItem = -1, l.itemCount = 0;
    }
}
