// The dash and stripe editor's ruler: the markers that bound a pattern's elements, placed,
// picked up, dragged and dropped with the mouse or added at a typed position, the record
// they make and the record they come from, and the record and name the editor confirms. Pixel
// coordinates are those of the dialog; positions are fractions of the ruler (0 to 1.0).
// Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/dash_stripe_record.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

// The record the editor's ruler edits.
using DashRecord = DashStripeRecord;

// A dash pattern's ruler holds 10 markers, a stripe's 41 (so 42 bands).
constexpr int kDashRulerFullDash = 10;
constexpr int kDashRulerFullStripe = 41;
// Where a marker dragged off the ruler is shown.
constexpr int32_t kMarkerRemoved = -9999;
// The alert of a full ruler.
constexpr int16_t kRulerFullAlert = 69;

struct DashMarker {
    int32_t x = 0, y = 0;
    Fixed position = 0;
};

// What a press on the ruler did.
enum class RulerPress { nothing, selected, added, pickedUp, endAdded, cleared, full };

class RulerState {
public:
    // A ruler over the record (horizontal for a dash pattern, vertical for a stripe) in the
    // ruler item's rectangle; its markers come from the record.
    RulerState(const DashRecord& record, const SysRect& rect);

    const DashRecord& record() const { return record_; }
    const std::vector<DashMarker>& markers() const { return markers_; }
    bool horizontal() const { return horizontal_; }
    int selected() const { return selected_; }
    int partner() const { return partner_; }
    bool pairPicked() const { return pair_; }
    bool full() const { return int(markers_.size()) >= capacity(); }
    int capacity() const { return horizontal_ ? kDashRulerFullDash : kDashRulerFullStripe; }
    // Whether lengths are points (an absolute dash pattern) rather than fractions.
    bool absolute() const { return horizontal_ && !record_.relative; }

    // The point of a position on the ruler, and the position of a point: a fraction that
    // snaps to the nearest 5 % within half a percent; asLength answers an absolute dash
    // pattern's length (unsnapped, in points) instead.
    SysPoint rulerPoint(Fixed position) const;
    Fixed rulerPosition(int32_t x, int32_t y, bool asLength = false) const;

    // The markers made again from the record's elements, and the record from the markers.
    void markersFromRecord();
    void recordFromMarkers();

    // Mouse on the ruler: a press (clearAll: the dialog manager's flag 0x20, which removes
    // every marker), moves while the button is down, and the release.
    RulerPress press(SysPoint at, bool clearAll);
    void drag(SysPoint at);
    void release();
    // Whether a dragged marker (and its partner) is shown as removed.
    bool draggedOff() const { return off_; }
    // The cursor over a point: 1002 over a marker in the marker zone, 1001 over a dash
    // beyond it, 1053 or 1054 while a dragged marker is off the ruler, else 0 (the arrow).
    int16_t cursorAt(SysPoint at) const;

    // A typed position (a fraction, or points for an absolute dash pattern): whether Add
    // takes it, and Add itself (false when the ruler is full).
    bool canAdd(Fixed typed) const;
    bool add(Fixed typed);

    // The repeat length and the unit: the record is rebuilt from the markers.
    void setPatternLength(Fixed length);
    void setRelative(bool relative);
    // The settings that leave the elements as they are.
    void setStretchToCorners(bool on) { record_.stretchToCorners = on ? 1 : 0; }
    void setJoinStyle(int16_t style) { record_.joinStyle = style; }
    void setCapStyle(int16_t style) { record_.capStyle = style; }
    const SysRect& rect() const { return rect_; }

    // The record that OK hands back: stripes lose the dash settings, then the elements
    // are cleaned (cleanDashRecord).
    DashRecord confirmedRecord() const;

private:
    int32_t along(SysPoint p) const { return horizontal_ ? p.x : p.y; }
    int32_t start() const { return (horizontal_ ? rect_.left : rect_.top) + 10; }
    int32_t end() const { return (horizontal_ ? rect_.right : rect_.bottom) - 10; }
    bool inMarkerZone(SysPoint p) const;
    bool offRuler(SysPoint p) const;
    SysPoint pointAlong(int32_t a) const;
    int insertMarker(Fixed position);
    int hitMarker(int32_t a) const;
    void setPartnerOf(int index);
    void resortSelected();
    void showRemoved(bool removed);

    DashRecord record_;
    SysRect rect_;
    bool horizontal_;
    std::vector<DashMarker> markers_;
    int selected_ = -1, partner_ = -1;
    int32_t dragOffset_ = 0;
    int32_t pressAlong_ = 0;
    bool pair_ = false, off_ = false;
};

// Removes the zero-length elements the editor leaves: two in a row go together (the last
// alone at the end); with butt caps a zero-length element after the first goes with the
// element before it, whose length joins the element after it (at the end it goes alone). A
// record left with one element keeps none; the slots past the count are zero.
void cleanDashRecord(DashRecord* record);

class ResourceEditSession;
// The editor's messages: no name, and a name another style has.
constexpr int32_t kDashNameMissing = 148;
constexpr int32_t kDashNameTaken = 149;
constexpr size_t kDashNameLimit = 63;
// The typed name without its leading and trailing blanks (the blank class and the no-break
// space, 0xA0, of the code page).
std::string trimmedDashName(const std::string& typed);
// OK of the editor: the ruler's confirmed record with the typed name, or the message that
// keeps the dialog open: 148 for a name empty after trimming (or past 63 characters), 149
// when it differs from the former name other than in case and the working list holds a
// style of that name in any case. A name changed (case too) is stored with originMark 1.
int32_t confirmDashEdit(const RulerState& ruler, const std::string& typedName, const std::string& formerName,
                        const ResourceEditSession& list, DashRecord* out);
