/*
 * Edits a dash or stripe pattern as sorted markers on a ruler and turns them back into element
 * lengths. The constructor loads the markers from the record; press picks or inserts markers, drag
 * moves them, and release settles them and rebuilds the record, which lags behind the markers
 * until then. Typed positions and changes of length or unit rebuild it at once. Element i lies
 * between markers i - 1 and i, even elements being dashes and odd ones gaps, so adding or removing
 * markers in pairs keeps the later elements' roles.
 */
#include "pictures/frames/dash_ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "resources/edit_session.h"
#include "toolbox/char_classes.h"
#include "toolbox/fixed_math.h"
#include "toolbox/text_string.h"

namespace {

constexpr Fixed kOne = 0x10000;
// Within this much of a multiple of 5 %, a position snaps to it (0.5 %, in percent units).
constexpr double kSnapPercent = 32766.0 / 65536.0;
// A marker this close along the ruler is hit.
constexpr int32_t kHitPixels = 5;

Fixed fixedOf(double v) {
    return Fixed(std::clamp(std::lround(v * 65536.0), long(INT32_MIN) + 1, long(INT32_MAX)));
}

}  // namespace

RulerState::RulerState(const DashRecord& record, const SysRect& rect)
    : record_(record), rect_(rect), horizontal_(record.kind != kStripe) {
    // A count from a list or a module is held to the slots, as the markers are.
    record_.elementCount = int16_t(dashElementsUsed(record));
    markersFromRecord();
}

// The scale is inset 10 pixels at each end: with left 0 and right 220, position 0.5 falls at x =
// 10 + 100 = 110.
SysPoint RulerState::rulerPoint(Fixed position) const {
    const double f = position / 65536.0;
    if (horizontal_)
        return {rect_.left + 10 + int32_t(std::lround(f * (rect_.right - rect_.left - 20))), rect_.top + 25};
    return {rect_.left + 40, rect_.top + 10 + int32_t(std::lround(f * (rect_.bottom - rect_.top - 20)))};
}

Fixed RulerState::rulerPosition(int32_t x, int32_t y, bool asLength) const {
    const int32_t span = horizontal_ ? rect_.right - rect_.left - 20 : rect_.bottom - rect_.top - 20;
    if (span <= 0) return 0;
    const double f = horizontal_ ? double(x - rect_.left - 10) / span : double(y - rect_.top - 10) / span;
    const Fixed patternLength = record_.patternLength;
    if (asLength && absolute()) return fixedOf(f * (patternLength / 65536.0));
    double percent = f * 100.0;
    // On a span of 400 pixels, 201 pixels along is 50.25 % and snaps to 50 %, while 202 pixels,
    // 50.5 %, lies just past the limit and stays.
    const double nearest = std::round(percent / 5.0) * 5.0;
    if (std::fabs(percent - nearest) <= kSnapPercent) percent = nearest;
    return fixedOf(percent / 100.0);
}

// Running sums of the elements become positions: 3, 3 and 6 points in an absolute pattern of 12
// give 0.25, 0.5 and 1.0. Indexes into the old markers mean nothing afterwards, so the selection
// is dropped.
void RulerState::markersFromRecord() {
    markers_.clear();
    selected_ = partner_ = -1;
    pair_ = off_ = false;
    const int n = std::min(dashElementsUsed(record_), kDashElementsMaximum);
    const Fixed patternLength = record_.patternLength;
    const bool divide = absolute() && patternLength > 0;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += record_.elements[i];
        DashMarker m;
        // A record from a file may hold anything: the positions are held to the Fixed range.
        m.position = Fixed(std::clamp<int64_t>(divide ? sum * kOne / patternLength : sum, INT32_MIN + 1, INT32_MAX));
        const SysPoint p = rulerPoint(m.position);
        m.x = p.x, m.y = p.y;
        markers_.push_back(m);
    }
    // A stored pattern may step back (a negative element); the ruler keeps its markers in
    // position order whatever the record held.
    std::stable_sort(markers_.begin(), markers_.end(),
                     [](const DashMarker& a, const DashMarker& b) { return a.position < b.position; });
}

// Each element is the distance from the previous kept marker: markers at 0.25 and 0.5 give the
// fractions 0.25, 0.25 and a last 0.5 up to the ruler's end. With no markers the one element is
// the whole length.
void RulerState::recordFromMarkers() {
    const Fixed patternLength = record_.patternLength;
    const bool scale = absolute();
    const auto length = [&](Fixed fraction) -> int64_t { return scale ? FixedMultiply(fraction, patternLength) : fraction; };
    const auto difference = [](int64_t a, int64_t b) { return Fixed(std::clamp<int64_t>(a - b, INT32_MIN + 1, INT32_MAX)); };
    Fixed elements[kDashElementsMaximum] = {};
    int count = 0;
    Fixed previous = 0;
    for (const DashMarker& m : markers_) {
        if (m.x == kMarkerRemoved || m.position < 0 || m.position > kOne) continue;
        if (count >= kDashElementsMaximum) break;
        // Both ends are scaled before subtracting, so rounding errors do not add up from element
        // to element.
        elements[count++] = difference(length(m.position), length(previous));
        previous = m.position;
    }
    if (previous < kOne && count < kDashElementsMaximum) elements[count++] = difference(length(kOne), length(previous));
    for (int i = 0; i < kDashElementsMaximum; ++i) record_.elements[i] = elements[i];
    record_.elementCount = int16_t(count);
}

bool RulerState::inMarkerZone(SysPoint p) const {
    return horizontal_ ? p.y <= rect_.top + 35 : p.x <= rect_.left + 50;
}

bool RulerState::offRuler(SysPoint p) const {
    return horizontal_ ? p.y < rect_.top || p.y > rect_.bottom : p.x < rect_.left || p.x > rect_.right;
}

SysPoint RulerState::pointAlong(int32_t a) const {
    SysPoint p = rulerPoint(0);
    (horizontal_ ? p.x : p.y) = a;
    return p;
}

// Goes behind markers at the same position. Later indexes move up by one, and selected_ and
// partner_ are left for the caller to set.
int RulerState::insertMarker(Fixed position) {
    int at = 0;
    while (at < int(markers_.size()) && markers_[size_t(at)].position <= position) ++at;
    DashMarker m;
    m.position = position;
    const SysPoint p = rulerPoint(position);
    m.x = p.x, m.y = p.y;
    markers_.insert(markers_.begin() + at, m);
    return at;
}

int RulerState::hitMarker(int32_t a) const {
    int best = -1;
    int32_t bestDistance = kHitPixels + 1;
    for (int i = 0; i < int(markers_.size()); ++i) {
        const int32_t d = std::abs(along({markers_[size_t(i)].x, markers_[size_t(i)].y}) - a);
        // The strict comparison keeps the lower index when two markers are equally near, as a
        // fresh pair is.
        if (d <= kHitPixels && d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

// The other end of the dash the marker bounds: the next marker after an odd index, the one
// before after an even index but 0.
void RulerState::setPartnerOf(int index) {
    const int n = int(markers_.size());
    partner_ = -1;
    if (index <= 0 || n < 2) return;
    const int other = index % 2 ? index + 1 : index - 1;
    if (other < n) partner_ = other;
}

RulerPress RulerState::press(SysPoint at, bool clearAll) {
    if (clearAll) {
        record_.elementCount = 0;
        markersFromRecord();
        return RulerPress::cleared;
    }
    const int32_t a = std::clamp(along(at), start(), end());
    const SysPoint p = pointAlong(a);
    const Fixed position = rulerPosition(p.x, p.y);
    pressAlong_ = a;
    pair_ = off_ = false;
    if (inMarkerZone(at)) {
        const int hit = hitMarker(a);
        if (hit >= 0) {
            selected_ = hit;
            setPartnerOf(hit);
            // A marker grabbed 3 pixels off its place keeps that distance in drag instead of
            // jumping to the pointer.
            dragOffset_ = a - along({markers_[size_t(hit)].x, markers_[size_t(hit)].y});
            return RulerPress::selected;
        }
        // A new marker, and beside an existing one a second at the same place, so that the
        // drag opens a dash or a gap; the second is dragged.
        const int wanted = markers_.empty() ? 1 : 2;
        // Room is needed for both: a dash ruler with 9 of its 10 markers is not full(), yet
        // refuses this press.
        if (int(markers_.size()) + wanted > capacity()) return RulerPress::full;
        const int first = insertMarker(position);
        selected_ = first, partner_ = -1;
        // The second lands right behind the first, so the pair encloses a new element of length 0
        // until the drag parts them.
        if (wanted == 2) {
            selected_ = insertMarker(position);
            partner_ = first < selected_ ? first : first + 1;
        }
        dragOffset_ = 0;
        return RulerPress::added;
    }
    if (selected_ >= 0) return RulerPress::nothing;
    // The element under the press: element i lies between marker i - 1 and marker i.
    int element = 0;
    while (element < int(markers_.size()) && markers_[size_t(element)].position <= position) ++element;
    if (element % 2) return RulerPress::nothing;  // a gap
    if (element == int(markers_.size())) {
        // The pattern ends with a dash: it gets its end marker first.
        if (full()) return RulerPress::full;
        insertMarker(kOne);
        return RulerPress::endAdded;
    }
    if (element == 0) {
        if (int(markers_.size()) + 2 > capacity()) return RulerPress::full;
        // The first dash has no start marker. With one marker at 0.3 the list becomes 0, 0, 0.3:
        // elements 0 and 1 are empty and the pressed dash is now element 2, between markers 1 and
        // 2.
        insertMarker(0);
        insertMarker(0);
        element = 2;
    }
    selected_ = element - 1;
    partner_ = element;
    pair_ = true;
    dragOffset_ = 0;
    return RulerPress::pickedUp;
}

void RulerState::showRemoved(bool removed) {
    off_ = removed;
    for (int i : {selected_, partner_}) {
        if (i < 0) continue;
        DashMarker& m = markers_[size_t(i)];
        if (removed) {
            // Only the pixels change; the position stays, so the marker can return to its place.
            m.x = m.y = kMarkerRemoved;
        } else {
            const SysPoint p = rulerPoint(m.position);
            m.x = p.x, m.y = p.y;
        }
    }
}

// The dragged marker keeps position order: moved past a neighbour it changes places with
// it, and the partner's index follows.
void RulerState::resortSelected() {
    auto swapWith = [&](int other) {
        std::swap(markers_[size_t(selected_)], markers_[size_t(other)]);
        if (partner_ == other) partner_ = selected_;
        selected_ = other;
    };
    while (selected_ > 0 && markers_[size_t(selected_ - 1)].position > markers_[size_t(selected_)].position)
        swapWith(selected_ - 1);
    while (selected_ + 1 < int(markers_.size()) &&
           markers_[size_t(selected_ + 1)].position < markers_[size_t(selected_)].position)
        swapWith(selected_ + 1);
}

void RulerState::drag(SysPoint at) {
    if (selected_ < 0) return;
    if (offRuler(at)) {
        if (!off_) showRemoved(true);
        return;
    }
    // Restored first, since the distances below are measured from the markers' pixels, which are
    // kMarkerRemoved until then.
    if (off_) showRemoved(false);
    auto place = [&](int i, int32_t a) {
        DashMarker& m = markers_[size_t(i)];
        const SysPoint p = pointAlong(a);
        m.x = p.x, m.y = p.y;
        m.position = rulerPosition(p.x, p.y);
    };
    if (!pair_) {
        place(selected_, std::clamp(along(at) - dragOffset_, start(), end()));
        resortSelected();
        return;
    }
    // A whole dash: both ends move by the same distance, between its neighbours.
    const auto alongOf = [&](int i) { return along({markers_[size_t(i)].x, markers_[size_t(i)].y}); };
    const int32_t low = selected_ > 0 ? alongOf(selected_ - 1) : start();
    const int32_t high = partner_ + 1 < int(markers_.size()) ? alongOf(partner_ + 1) : end();
    const int32_t a0 = alongOf(selected_), a1 = alongOf(partner_);
    // With the dash at 60 to 100 and neighbours at 40 and 150, the move is held between -20 and
    // 50, so no resorting is needed.
    int32_t by = along(at) - pressAlong_;
    by = std::clamp(by, low - a0, high - a1);
    // Advances by the distance really moved: a pointer that ran 30 pixels too far must come back
    // those 30 before the dash leaves its neighbour.
    pressAlong_ += by;
    place(selected_, a0 + by);
    place(partner_, a1 + by);
}

void RulerState::release() {
    if (selected_ >= 0 && off_) {
        // What the drag showed as removed goes: the marker and the other end of its dash.
        const int first = partner_ >= 0 ? std::min(selected_, partner_) : selected_;
        const int last = partner_ >= 0 ? std::max(selected_, partner_) : selected_;
        // The higher index goes first, as erasing the lower would shift it.
        markers_.erase(markers_.begin() + last);
        if (first != last) markers_.erase(markers_.begin() + first);
    } else if (selected_ >= 0) {
        // A lone marker's partner did not move and keeps its position, which a round trip through
        // pixels could alter.
        for (int i : {selected_, pair_ ? partner_ : -1}) {
            if (i < 0) continue;
            DashMarker& m = markers_[size_t(i)];
            m.position = rulerPosition(m.x, m.y);
        }
    }
    selected_ = partner_ = -1;
    pair_ = off_ = false;
    // Needed with no selection too: a press that cleared the ruler or added the end marker has not
    // rebuilt the record.
    recordFromMarkers();
}

int16_t RulerState::cursorAt(SysPoint at) const {
    if (selected_ >= 0 && off_) return horizontal_ ? 1053 : 1054;
    const int32_t a = along(at);
    if (inMarkerZone(at)) return hitMarker(a) >= 0 ? 1002 : 0;
    if (a < start() || a > end()) return 0;
    const SysPoint p = pointAlong(a);
    const Fixed position = rulerPosition(p.x, p.y);
    int element = 0;
    while (element < int(markers_.size()) && markers_[size_t(element)].position <= position) ++element;
    // A last dash without an end marker gets the arrow, because a press there only adds that
    // marker.
    return element % 2 == 0 && element < int(markers_.size()) ? 1001 : 0;
}

namespace {
Fixed fractionOfTyped(const RulerState& ruler, Fixed typed) {
    const Fixed patternLength = ruler.record().patternLength;
    if (!ruler.absolute()) return typed;
    // 6 points in a pattern of 24 make 0.25. Results are held to one unit outside 0 to 1.0, so
    // narrowing cannot wrap a huge length back into range; without a pattern length, -1 makes
    // canAdd refuse.
    return patternLength > 0 ? Fixed(std::clamp<int64_t>(int64_t(typed) * 0x10000 / patternLength, -1, 0x10001)) : -1;
}
}  // namespace

bool RulerState::canAdd(Fixed typed) const {
    const Fixed f = fractionOfTyped(*this, typed);
    if (f < 0 || f > kOne) return false;
    return std::none_of(markers_.begin(), markers_.end(), [&](const DashMarker& m) { return m.position == f; });
}

bool RulerState::add(Fixed typed) {
    if (full() || !canAdd(typed)) return false;
    insertMarker(fractionOfTyped(*this, typed));
    recordFromMarkers();
    return true;
}

void RulerState::setPatternLength(Fixed length) {
    // The markers keep their fractions, so absolute elements stretch: 3, 3 and 6 at length 12
    // become 6, 6 and 12 at 24.
    record_.patternLength = length;
    recordFromMarkers();
}

void RulerState::setRelative(bool relative) {
    // Set first, since recordFromMarkers reads the unit through absolute(): a marker at 0.25 of 12
    // points gives 0.25 or 3.
    record_.relative = relative ? 1 : 0;
    recordFromMarkers();
}

DashRecord RulerState::confirmedRecord() const {
    DashRecord r = record_;
    if (r.kind == kStripe) {
        r.patternLength = 0;
        r.relative = 1;
        // Must precede the cleaning, which joins bands across an empty one only for cap style 0.
        r.capStyle = 0;
        r.stretchToCorners = 0;
    }
    cleanDashRecord(&r);
    return r;
}

void cleanDashRecord(DashRecord* record) {
    std::vector<Fixed> e;
    for (int i = 0; i < dashElementsUsed(*record); ++i) e.push_back(record->elements[i]);
    const bool butt = record->capStyle == 0;
    // Away from the end, elements go two at a time, so the rest keep their roles as dash or gap.
    // With butt caps 3, 0, 2, 4 becomes 5, 4; with other caps that single 0 stays.
    for (size_t i = 0; i < e.size();) {
        const bool last = i + 1 == e.size();
        if (e[i] == 0 && i > 0 && e[i - 1] == 0) {
            // Two in a row go together; at the end only the last.
            e.erase(e.begin() + long(i) - (last ? 0 : 1), e.begin() + long(i) + 1);
            // Steps back to the element that moved into the freed place, to test it against its
            // new neighbour; i is above 0 here, so it cannot wrap.
            if (!last) --i;
            continue;
        }
        if (e[i] == 0 && i > 0 && butt) {
            if (last) {
                e.pop_back();
                continue;
            }
            // The dashes on each side of a gap of nothing become one.
            e[i + 1] = Fixed(std::clamp<int64_t>(int64_t(e[i + 1]) + e[i - 1], INT32_MIN + 1, INT32_MAX));
            e.erase(e.begin() + long(i) - 1, e.begin() + long(i) + 1);
            --i;
            continue;
        }
        ++i;
    }
    // A marker pair never dragged apart, as in 0.3, 0, 0.7 with butt caps, has joined to a single
    // 1.0 and ends here as no pattern.
    if (e.size() == 1) e.clear();
    for (int i = 0; i < kDashElementsMaximum; ++i) record->elements[i] = i < int(e.size()) ? e[size_t(i)] : 0;
    record->elementCount = int16_t(e.size());
}

std::string trimmedDashName(const std::string& typed) {
    const auto blank = [](char c) {
        // A plain char may be signed, and 0xA0 would then be negative and not match.
        const unsigned char b = static_cast<unsigned char>(c);
        return b == 0xA0 || CharIsClassB(b);
    };
    size_t from = 0, to = typed.size();
    while (from < to && blank(typed[from])) ++from;
    while (to > from && blank(typed[to - 1])) --to;
    return typed.substr(from, to - from);
}

int32_t confirmDashEdit(const RulerState& ruler, const std::string& typedName, const std::string& formerName,
                        const ResourceEditSession& list, DashRecord* out) {
    const std::string name = trimmedDashName(typedName);
    // Bounds the length that memcpy copies below; a refusal here or in the next test leaves *out
    // untouched.
    if (name.empty() || name.size() > kDashNameLimit) return kDashNameMissing;
    // Names are looked up without regard to case: a name that another style bears in any
    // case is taken.
    if (!TextEqualIgnoringCase(name, formerName) && !list.isResourceNameFree(name)) return kDashNameTaken;
    DashRecord r = ruler.confirmedRecord();
    // Case counts here, unlike in the test above: changing Thin to thin is not refused, yet is
    // stored as a new name.
    if (name != formerName) {
        std::memset(r.name, 0, sizeof r.name);
        std::memcpy(r.name, name.data(), name.size());
        r.originMark = 1;
    }
    *out = r;
    return 0;
}
