#include "text/line_item_list.h"

#include <algorithm>

#include "text/composition/line_state.h"
#include "toolbox/fixed_math.h"

namespace {
// Text lines and rules are the list's lines; gaps, column and box ends are markers.
bool isHitLine(const LineRecord& line) { return isTextLineKind(line.kind); }
// A line of text: neither a rule nor a marker.
bool holdsText(const LineRecord& line) { return line.kind < lineKindRule; }
}  // namespace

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

bool LineItemList::insertLine(int32_t at, const LineRecord& record) {
    if (at < 0 || at > lineCount()) return false;
    lines.insert(lines.begin() + at, record);
    return true;
}

void LineItemList::eraseLines(int32_t first, int32_t end) {
    first = std::clamp(first, 0, lineCount());
    end = std::clamp(end, first, lineCount());
    lines.erase(lines.begin() + first, lines.begin() + end);
}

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
    if (index < 0 || index > lineCount()) index = lineCount() - 1;
    for (int32_t i = index - 1; i >= 0; --i)
        if (isHitLine(lines[size_t(i)])) return i;
    return -1;
}

bool LineItemList::continuesRow(int32_t index) const {
    if (index <= 0 || index >= lineCount()) return false;
    const LineRecord& line = lines[size_t(index)];
    const LineRecord& before = lines[size_t(index - 1)];
    return isHitLine(line) && isHitLine(before) && line.top == before.top && line.left >= before.right;
}

int32_t LineItemList::lineAtPoint(FixedPoint point, const LineColumns& columns) const {
    const Fixed pitch = columns.pitch;
    // The boundary between the point's column and the next lies in the middle of the
    // gutter between them.
    int64_t boundary = int64_t(columns.left) + pitch - columns.gutter / 2;
    int64_t columnLeft = columns.left;
    for (int32_t c = 1; c < columns.count && point.h >= boundary; ++c) {
        boundary += pitch;
        columnLeft += pitch;
    }
    int64_t reference = point.h;
    int32_t answer = -1;
    for (int32_t i = lineCount() - 2; i >= 0 && answer < 0; --i) {
        const LineRecord& line = lines[size_t(i)];
        if (!isHitLine(line) || line.left > boundary) continue;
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
        const Fixed zone = above >= 0 ? std::max(line.top, lines[size_t(above)].baseline) : line.top;
        if (zone <= point.v) {
            answer = i;
        } else if (above < 0) {
            // The first line of its column takes the points above it.
            answer = i;
            reference = columnLeft;
        }
    }
    if (answer < 0) return -1;
    const LineRecord& found = lines[size_t(answer)];
    if (int64_t(found.right) < boundary - pitch) return previousLineIndex(-1);
    if (found.bottom < point.v) reference = found.right;
    // Beside the lower lines of a drop cap, the cap itself: the line that holds it, when
    // the point lies within its width and above its bottom.
    if (found.dropCapLines > 0 && found.dropCapChars == 0 && reference < found.left) {
        int32_t k = answer - 1;
        for (; k >= 0; --k) {
            const LineRecord& l = lines[size_t(k)];
            if (!(isHitLine(l) && l.dropCapLines > 0 && l.dropCapChars == 0 && !l.endsParagraph)) break;
        }
        if (k >= 0) {
            const LineRecord& cap = lines[size_t(k)];
            const int64_t capRight = int64_t(cap.left) + int64_t(cap.dropCapValue) * kDropCapValueUnit;
            if (isHitLine(cap) && cap.dropCapLines > 0 && cap.dropCapChars > 0 && point.v < cap.bottom &&
                reference < capRight)
                return k;
        }
    }
    return answer;
}

void LineItemList::copyStateFrom(const LineItemList& other) {
    std::vector<LineRecord> kept = std::move(lines);
    *this = other;
    lines = std::move(kept);
}

int32_t LineItemList::lastTextLine() const {
    for (int32_t i = lineCount() - 1; i >= 0; --i)
        if (holdsText(lines[size_t(i)])) return i;
    return -1;
}

int32_t LineItemList::lineForPosition(int32_t storyPosition) const {
    if (!containsPosition(storyPosition)) return -1;
    const int64_t r = int64_t(storyPosition) - textStart();
    // The last text line that starts at or before the position, by a binary search over
    // the entries. Rules carry the start of their paragraph's line and gaps and ends the
    // start of the next, so only text lines are candidates.
    int32_t lo = 0, hi = lineCount() - 1, answer = -1;
    while (lo <= hi) {
        const int32_t middle = lo + (hi - lo) / 2;
        int32_t mid = middle;
        while (mid <= hi && !holdsText(lines[size_t(mid)])) ++mid;
        if (mid > hi || lines[size_t(mid)].position > r) {
            // No text line from the middle on starts at or before the position.
            hi = middle - 1;
        } else {
            answer = mid;
            lo = mid + 1;
        }
    }
    return answer;
}

int64_t LineItemList::nextEntryStart(int32_t index) const {
    const LineRecord* l = line(index);
    if (!l) return -1;
    // A rule carries the start of its paragraph's line, not of what follows it.
    for (int32_t i = index + 1; i < lineCount(); ++i)
        if (lines[size_t(i)].kind != lineKindRule) return int64_t(textStart()) + lines[size_t(i)].position;
    return int64_t(textStart()) + l->position + l->length;
}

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
        if (itemFlag(e, kGlyphCentredMark)) continue;
        h += int64_t(metrics_[size_t(e)].advance) + l->charSpacing;
    }
    const GlyphItem& item = items_[size_t(g)];
    const int16_t k = int16_t(int64_t(storyPosition) - textStart() - item.position);
    if (item.charCount > 1 && k > 0)
        h += FixedMultiply(Fixed(k) << 16, FixedDivide(metrics_[size_t(g)].advance, Fixed(item.charCount) << 16));
    out.h = Fixed(std::clamp<int64_t>(std::min<int64_t>(h, l->right), INT32_MIN, INT32_MAX));
    return out;
}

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
    const size_t want = items_.size() + size_t(n);
    items_.reserve(want);
    metrics_.reserve(want);
    glyphIds_.reserve(want);
    return true;
}

bool LineItemList::insertItems(int32_t at, int32_t n) {
    if (n < 0 || at < 0 || at > itemCount()) return false;
    items_.insert(items_.begin() + at, size_t(n), GlyphItem{});
    metrics_.insert(metrics_.begin() + at, size_t(n), GlyphMetric{});
    glyphIds_.insert(glyphIds_.begin() + at, size_t(n), uint16_t(0));
    return true;
}

bool LineItemList::deleteItems(int32_t at, int32_t n) {
    if (n < 0 || at < 0 || int64_t(at) + n > itemCount()) return false;
    items_.erase(items_.begin() + at, items_.begin() + at + n);
    metrics_.erase(metrics_.begin() + at, metrics_.begin() + at + n);
    glyphIds_.erase(glyphIds_.begin() + at, glyphIds_.begin() + at + n);
    return true;
}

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

int32_t LineItemList::setItemPosition(int32_t index, int32_t storyPosition) {
    const int32_t relative = storyPosition - textStart();
    if (validItem(index)) items_[size_t(index)].position = relative;
    return relative;
}

int32_t LineItemList::itemStart(int32_t index) const { return textStart() + item(index).position; }

bool LineItemList::itemFlag(int32_t index, int32_t flagNumber) const {
    return validItem(index) && flagNumber >= 0 && flagNumber <= kGlyphLastFlag &&
           (items_[size_t(index)].flags >> flagNumber & 1);
}

void LineItemList::setItemFlag(int32_t index, int32_t flagNumber, bool on) {
    if (!validItem(index) || flagNumber < 0 || flagNumber > kGlyphLastFlag) return;
    uint16_t& f = items_[size_t(index)].flags;
    f = on ? uint16_t(f | 1u << flagNumber) : uint16_t(f & ~(1u << flagNumber));
}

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
            int32_t hit = middle;
            while (hit > 0 && items_[size_t(hit - 1)].position == m.position) --hit;
            return hit;
        }
    }
    return -1;
}

int32_t LineItemList::clusterSize(int32_t index) const {
    if (!validItem(index)) return 0;
    const int32_t at = items_[size_t(index)].position;
    int32_t first = index, last = index;
    while (first > 0 && items_[size_t(first - 1)].position == at) --first;
    while (last + 1 < itemCount() && items_[size_t(last + 1)].position == at) ++last;
    return last - first + 1;
}

void LineItemList::shiftPositionsAfter(int32_t index, int32_t delta) {
    for (int32_t i = std::max(index + 1, 0); i < itemCount(); ++i) items_[size_t(i)].position += delta;
}

bool LineItemList::takeItems(LineItemList& from, int32_t first, int32_t count, int32_t at) {
    if (&from == this || count < 0 || first < 0 || int64_t(first) + count > from.itemCount() || at < 0 ||
        at > itemCount())
        return false;
    const auto begin = size_t(first), end = size_t(first) + size_t(count);
    items_.insert(items_.begin() + at, from.items_.begin() + begin, from.items_.begin() + end);
    metrics_.insert(metrics_.begin() + at, from.metrics_.begin() + begin, from.metrics_.begin() + end);
    glyphIds_.insert(glyphIds_.begin() + at, from.glyphIds_.begin() + begin, from.glyphIds_.begin() + end);
    const int32_t shift = from.textStart() - textStart();
    if (shift != 0)
        for (size_t i = size_t(at); i < size_t(at) + size_t(count); ++i) items_[i].position += shift;
    from.deleteItems(first, count);
    return true;
}

void LineItemList::compactItems() {
    if (items_.capacity() - items_.size() <= items_.size() / 4 + 16) return;
    items_.shrink_to_fit();
    metrics_.shrink_to_fit();
    glyphIds_.shrink_to_fit();
}
