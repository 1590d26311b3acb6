/*
 * Keeps one floating ruler placed over the text box being edited and turns the pointer's presses
 * on it into new indents and tab stops. A pane takes the ruler through showRulerFor, which loads a
 * TabRulerRecord from the selected paragraphs, places the strip and starts listening to the view
 * and the project window so that the strip follows both. Presses, moves and drops go from
 * rulerItemEvent to the owning pane by callOwner, and the pane's answer decides whether a marker
 * is in hand. The tab editor functions work on the record, so the story stays as it is until
 * applyRulerTabs or applyRulerIndent runs.
 */
#include "panes/tab_ruler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/current_document.h"
#include "document/ui/project_windows.h"
#include "modules/localised_files.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "document/rulers.h"
#include "document/view_control.h"
#include "fonts/text_commands.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/text_box_item.h"
#include "panes/geometry_values.h"
#include "panes/paragraph_pane.h"
#include "text/composition/line_state.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/interface_requests.h"
#include "toolbox/memory.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/windows.h"
#include "view/layout_view_geometry.h"
#include "view/link_tools.h"

namespace {

constexpr int32_t kRangeMessage = 26;
// How near (pixels) a press must come to a marker to take it.
constexpr int32_t kMarkerReach = 5;
constexpr int16_t kFirstRadioItem = 12;
constexpr int16_t kAlignLabelItem = 4, kAlignCharacterItem = 7;

// Decimal and comma exist only as the ruler's kinds: a stored stop is an align-on stop whose
// character is '.' or ','. rulerKindOfStop turns it back, so the two functions must change
// together.
uint8_t storedKindOf(uint8_t rulerKind) {
    return rulerKind == kRulerTabDecimal || rulerKind == kRulerTabComma ? kRulerTabAlignOn : rulerKind;
}

Fixed stopPosition(const TabStop& stop) {
    const Fixed p = stop.position;
    return p;
}

// The order of stops at one position is kept. Equal positions can occur, since TabEditorMoveTab
// does not look for a stop already at its target.
void sortStops(std::vector<TabStop>& tabs) {
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const TabStop& a, const TabStop& b) { return stopPosition(a) < stopPosition(b); });
}

// The stops are compared byte by byte and in order, so both lists must be sorted alike. The empty
// case is answered before memcmp, because the data pointer of an empty vector may be null.
bool sameStops(const std::vector<TabStop>& a, const std::vector<TabStop>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TabStop)) == 0);
}

Story* storyOfBox(ItemObject* box) { return storyOf(storyRefOfTextBox(box)); }

// The column of the box's lines that holds the story position: the column ends passed
// before its line.
int32_t columnOfPosition(TextBoxItem* box, int32_t position) {
    const int32_t line = box->lines.lineIndexOfPosition(position);
    int32_t column = 0;
    for (int32_t i = 0; i < line && i < box->lines.lineCount(); ++i)
        if (const LineRecord* l = box->lines.line(i); l && l->kind == uint32_t(lineKindColumnEnd)) ++column;
    // A count of column ends beyond the box's columns gives the last column, and a column count of
    // 0 is treated as one column.
    return std::min<int32_t>(column, std::max<int32_t>(box->columnCount, 1) - 1);
}

// Pixels stay far enough inside 16 bits that the strip's one-pixel margins and a marker
// glyph's extent around them still fit.
constexpr long kPixelLimit = 32760;
// At the limit a marker rectangle's right edge is 32760 + 5 = 32765 and its left edge at the other
// end -32764, both within an int16_t.
int32_t roundPixel(double v) { return int32_t(std::clamp(std::lround(v), -kPixelLimit, kPixelLimit)); }

}  // namespace

// ---- The tab editor service ----

int16_t TabKindToRadio(uint8_t kind, uint8_t alignCharacter) {
    // The numbers are indexes into RadioToTabKind's table, so both must keep one order. An
    // align-on stop read from a story with ',' gives 4, the same radio as the ruler's own comma
    // kind; indent kinds fall to the default.
    switch (kind) {
    case kRulerTabLeft: return 0;
    case kRulerTabCentre: return 1;
    case kRulerTabRight: return 2;
    case kRulerTabDecimal: return 3;
    case kRulerTabComma: return 4;
    case kRulerTabAlignOn: return alignCharacter == '.' ? 3 : alignCharacter == ',' ? 4 : kTabRadioAlignOn;
    default: return 0;
    }
}

uint8_t RadioToTabKind(int16_t radio) {
    static constexpr uint8_t kKinds[kTabRadioCount] = {kRulerTabLeft,    kRulerTabCentre, kRulerTabRight,
                                                       kRulerTabDecimal, kRulerTabComma,  kRulerTabAlignOn};
    // A radio number outside the table gives a left tab instead of reading past its end.
    return radio >= 0 && radio < kTabRadioCount ? kKinds[radio] : kRulerTabLeft;
}

TabStop makeTabStop(uint8_t kind, uint16_t fill, uint8_t alignCharacter, Fixed position) {
    // Starting from zeros gives any byte not written below a fixed value, which sameStops needs
    // since it compares whole records.
    TabStop stop{};
    stop.kindData[0] = storedKindOf(kind);
    // 0 follows the document's default fill; any other byte, a space too, is the fill.
    stop.kindData[1] = uint8_t(fill);
    // The decimal and comma kinds override the character passed in. A decimal stop is stored as
    // the align-on kind with 0x2E in byte 2 and 0 in byte 3; the 16-bit value is copied because
    // kindData is an array of bytes.
    const uint16_t align = kind == kRulerTabDecimal ? '.' : kind == kRulerTabComma ? ',' : alignCharacter;
    std::memcpy(stop.kindData + 2, &align, sizeof align);
    stop.position = position;
    return stop;
}

uint8_t rulerKindOfStop(const TabStop& stop) {
    const uint8_t kind = stop.kindData[0];
    // A stored kind that is neither align-on nor one of the plain kinds up to right is shown as a
    // left tab.
    if (kind != kRulerTabAlignOn) return kind <= kRulerTabRight ? kind : kRulerTabLeft;
    uint16_t align = 0;
    std::memcpy(&align, stop.kindData + 2, sizeof align);
    return align == '.' ? kRulerTabDecimal : align == ',' ? kRulerTabComma : kRulerTabAlignOn;
}

// Decides what a press takes hold of: an indent marker first, then a tab stop, else a new stop at
// the pointer. The answer is 1 in all three cases, with markerKind and dragPosition set, and 0
// when the press has no position on the ruler.
void TabEditorPress(TabRulerRecord& record, Fixed position, int32_t* answer) {
    *answer = 0;
    record.held.reset();
    if (position == kNoRulerPosition) return;
    // The reach is in pixels, so it covers less of the column as the view is enlarged: 5 points at
    // 100%, and at 200% (a scale of 131072) 5 * 65536 / 2 = 163840, or 2.5 points. A scale of 0 or
    // less counts as 100%.
    const double reach = kMarkerReach * 65536.0 / (record.scale > 0 ? record.scale / 65536.0 : 1.0);
    const auto near = [&](Fixed at) { return std::fabs(double(at) - double(position)) <= reach; };
    const RulerParagraph& p = record.paragraph;
    // The first-line indent is relative to the left indent: 36 and -18 points put its marker at
    // 18. The sum is made in 64 bits and clamped because two Fixed values can overflow 32.
    const Fixed first = Fixed(std::clamp<int64_t>(int64_t(p.leftIndent) + p.firstIndent, kFixedMin, kFixedMax));
    struct Indent {
        uint8_t kind;
        Fixed at;
    };
    // The first-line marker sits in the upper half of the band, the left indent's below it.
    const bool upper = record.flags & kRulerUpperHalf;
    const Indent firstMarker{kMarkerFirstIndent, first}, leftMarker{kMarkerLeftIndent, p.leftIndent};
    // With a first-line indent of 0 both left-hand markers are at the same position, so the half
    // of the band pressed decides which is tried first. The right indent is measured from the
    // column's right edge: 20 points in a column of 200 puts its marker at 180.
    for (const Indent& i : {upper ? firstMarker : leftMarker, upper ? leftMarker : firstMarker,
                            Indent{kMarkerRightIndent, Fixed(int64_t(record.columnWidth) - p.rightIndent)}})
        if (near(i.at)) {
            record.markerKind = i.kind;
            record.dragPosition = i.at;
            *answer = 1;
            return;
        }
    std::vector<TabStop>& tabs = record.paragraph.tabs;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (near(stopPosition(tabs[i]))) {
            // The stop is copied before the erase below, which moves the later stops down over its
            // place.
            const TabStop stop = tabs[i];
            record.held = stop;
            record.markerKind = rulerKindOfStop(stop);
            record.markerPosition = stopPosition(stop);
            record.dragPosition = record.markerPosition;
            record.fillCharacters = stop.kindData[1];
            uint16_t align = 0;
            std::memcpy(&align, stop.kindData + 2, sizeof align);
            // The record keeps the align character in one byte, so 0 or a value above 255 leaves
            // the character already there.
            if (align > 0 && align < 256) record.alignCharacter = uint8_t(align);
            // A stop in hand is out of the list and lives in held. Until it is put back,
            // rulerTabsChanged sees the list as changed and drawRulerStrip does not draw the stop
            // from it.
            tabs.erase(tabs.begin() + std::ptrdiff_t(i));
            *answer = 1;
            return;
        }
    // Empty room: a new stop of the chosen kind is in hand.
    if (record.markerKind >= kMarkerLeftIndent) record.markerKind = kRulerTabLeft;
    // held stays empty here, which tells a new stop from one picked up. An indent kind left by an
    // earlier press was replaced by left just above, or this drag would be taken for an indent.
    record.dragPosition = position;
    *answer = 1;
}

// Clearing a list that is already empty answers 0, so the caller can tell that nothing changed.
// The stop in hand is forgotten too, or it could be put back into the cleared list.
void TabEditorCommand(TabRulerRecord& record, int32_t value, int32_t* answer) {
    *answer = 0;
    if (value != kRulerClearAllTabs || record.paragraph.tabs.empty()) return;
    record.paragraph.tabs.clear();
    record.held.reset();
    *answer = 1;
}

// Finishes the drag of an indent marker only; for a tab kind the answer stays 0 and the paragraph
// is untouched.
void TabEditorRelease(TabRulerRecord& record, int32_t* answer) {
    *answer = 0;
    RulerParagraph& p = record.paragraph;
    // In a column of 300 points, a right marker dropped at 280 gives a right indent of 20, and a
    // first-line marker dropped at 18 with a left indent of 36 gives -18. Moving the left indent
    // leaves firstIndent alone, so the first-line marker moves along with it.
    const Fixed at = std::clamp(record.dragPosition, Fixed(0), record.columnWidth);
    switch (record.markerKind) {
    case kMarkerLeftIndent: p.leftIndent = at; break;
    case kMarkerFirstIndent: p.firstIndent = Fixed(int64_t(at) - p.leftIndent); break;
    case kMarkerRightIndent: p.rightIndent = Fixed(int64_t(record.columnWidth) - at); break;
    default: return;
    }
    *answer = 1;
}

// The radios are numbered from item 12 in the order of RadioToTabKind's table: item 14 is radio 2,
// a right tab. An item outside the six gives a left tab.
void TabEditorSelectKind(int16_t item, TabRulerRecord& record) {
    record.markerKind = RadioToTabKind(int16_t(item - kFirstRadioItem));
}

// Adds a stop, or replaces the one at exactly this position. Indent kinds and a missing position
// are refused with false and no message.
bool TabEditorSetTab(TabRulerRecord& record, uint8_t kind, uint16_t fill, uint8_t alignCharacter, Fixed position) {
    if (kind >= kMarkerLeftIndent || position == kNoRulerPosition) return false;
    // The stop keeps one fill character.
    if (fill > 0xFF) {
        CheckValueRange(1 << 16, 0, 0, kRangeMessage);
        return false;
    }
    std::vector<TabStop>& tabs = record.paragraph.tabs;
    // The stop being replaced goes before the count is tested, so a full list still lets one of
    // its stops be replaced.
    tabs.erase(std::remove_if(tabs.begin(), tabs.end(), [&](const TabStop& s) { return stopPosition(s) == position; }),
               tabs.end());
    if (int32_t(tabs.size()) >= kRulerTabsMax) {
        CheckValueRange(kRulerTabsMax + 1, 0, kRulerTabsMax, kRangeMessage);
        return false;
    }
    tabs.push_back(makeTabStop(kind, fill, alignCharacter, position));
    sortStops(tabs);
    record.held.reset();
    return true;
}

// The stop is found by markerPosition, the place it had after the previous move. That field
// therefore has to follow each move, or the next one would find nothing.
void TabEditorMoveTab(TabRulerRecord& record, Fixed value) {
    for (TabStop& s : record.paragraph.tabs)
        if (stopPosition(s) == record.markerPosition) {
            s.position = value;
            break;
        }
    record.markerPosition = value;
    sortStops(record.paragraph.tabs);
}

// Either half can be left out: kNoRulerPosition removes nothing, and an empty entry adds nothing.
// A cancelled drag uses the first to put its saved stop back. With the list full the entry is not
// added.
void TabEditorPutTab(TabRulerRecord& record, Fixed position, const std::optional<TabStop>& entry) {
    std::vector<TabStop>& tabs = record.paragraph.tabs;
    if (position != kNoRulerPosition)
        tabs.erase(std::remove_if(tabs.begin(), tabs.end(), [&](const TabStop& s) { return stopPosition(s) == position; }),
                   tabs.end());
    if (entry && int32_t(tabs.size()) < kRulerTabsMax) {
        tabs.push_back(*entry);
        sortStops(tabs);
    }
}

// Starts the drag of a stop that comes from outside the ruler. The stop that was in hand moves to
// saved, so the caller can put it back with TabEditorPutTab.
void TabEditorBeginDrag(TabRulerRecord& record, uint8_t kind, uint16_t fill, uint8_t alignCharacter, int32_t,
                        std::optional<TabStop>* saved) {
    *saved = record.held;
    record.held.reset();
    record.markerKind = kind;
    record.fillCharacters = fill;
    record.alignCharacter = alignCharacter;
    // With no position the edited tab's marker is not drawn until a position is set.
    record.markerPosition = kNoRulerPosition;
}

void TabEditorFillStates(const TabRulerRecord& record, DialogItemStates& states) {
    // The radio the record's kind and character stand for: an align-on stop on '.' or ','
    // is the decimal or comma radio's.
    const int32_t align =
        TabKindToRadio(record.markerKind, record.alignCharacter) == kTabRadioAlignOn ? kItemEnabled : kItemDisabled;
    states[kAlignLabelItem] = align;
    states[kAlignCharacterItem] = align;
}

// The comparison is with the stops last loaded or applied, so a stop moved away and back again
// counts as no change.
bool rulerTabsChanged(const TabRulerRecord& record) { return !sameStops(record.paragraph.tabs, record.savedTabs); }

// ---- The ruler's window ----

namespace {

// Dialog 251: one user item, the strip.
class RulerWindowHolder final : public DialogPane {
public:
    RulerWindowHolder() : DialogPane(kRulerDialogId) {}
    int32_t handleEvent(DialogEvent& event) override {
        switch (event.code) {
        case kDlgEventTitle: {
            const int32_t answer = describe(event);
            // A bare strip that never takes the keys from the window it floats over.
            if (auto* description = reinterpret_cast<DialogPaneDescription*>(event.value))
                description->windowKind = kDialogWindowStrip;
            return answer;
        }
        case kDlgEventDefineItems:
            DlgInstallUserItem(kRulerStripItem, &TabRuler::rulerItemEvent, 0);
            return 1;
        case kDlgEventClose:
            // destroyRulerSingleton clears the pointer before it deletes the ruler, so a close
            // that arrives during the destructor finds no ruler to call.
            if (TabRuler* ruler = existingTabRuler()) ruler->forgetDialog(dialog());
            return 0;
        default: return 0;
        }
    }
};

// The windows whose chain holds our procedure, each with the procedure that came before
// ours and the rulers that hear it. Ours stands once in a window's chain however many
// rulers hear it, and stays under a procedure put in after it (passing messages on) until
// the window ends.
struct RulerHookedWindow {
    WindowProc previous = nullptr;
    std::vector<TabRuler*> rulers;
};
std::map<HWND, RulerHookedWindow>& hookedWindows() {
    static std::map<HWND, RulerHookedWindow> windows;
    return windows;
}

TabRuler*& rulerSingleton() {
    static TabRuler* ruler = nullptr;
    return ruler;
}

}  // namespace

// Follows the view while the ruler is shown: a scroll, a zoom (the view's controls are all
// drawn again) or a change of the box under the ruler places the ruler again.
class RulerViewListener final : public ViewControl {
public:
    // The listener registers itself for its whole life, which ends in the destructor or when the
    // view is destroyed first. Copying is ruled out because a copy would unregister a control it
    // never registered.
    RulerViewListener(TabRuler& ruler, LayoutView& view) : ruler_(ruler), view_(&view) { view.registerControl(this); }
    ~RulerViewListener() override {
        if (view_) view_->unregisterControl(this);
    }
    RulerViewListener(const RulerViewListener&) = delete;
    RulerViewListener& operator=(const RulerViewListener&) = delete;
    LayoutView* view() const { return view_; }
    void viewScrolled(int16_t, int32_t, int16_t, uint8_t*, int32_t) override { ruler_.placeRuler(false); }
    void invalidateAll() override { ruler_.placeRuler(false); }
    // The box under the ruler moved or changed (the view's controls are told to draw it).
    void redrawChangedItem(ItemObject* item, int32_t, int32_t) override { followItem(item); }
    void invalidateItem(int32_t, ItemObject* item) override { followItem(item); }
    void invalidateItemArea(ItemObject* item, const RegionRef*) override { followItem(item); }
    // The view goes before the ruler is hidden: neither keeps it.
    void viewDestroyed(LayoutView* view) override {
        // view_ is cleared before the ruler is told, so if the ruler drops this listener in
        // response, the destructor does not call a view that is being destroyed.
        if (view != view_) return;
        view_ = nullptr;
        ruler_.forgetView(view);
    }

private:
    void followItem(const ItemObject* item) {
        // Changes to other items cannot move the strip, which lies over the view's current item
        // only.
        if (item && view_ && item == view_->currentItem()) ruler_.placeRuler(false);
    }
    TabRuler& ruler_;
    LayoutView* view_;
};

TabRuler::TabRuler() = default;

TabRuler::~TabRuler() {
    // A shown ruler gives the project window its procedure back and stops hearing the view.
    setRulerShown(false);
    listener_.reset();
    if (rulerDialog_) {
        DialogRecord* d = rulerDialog_;
        // The field is cleared before the close, so code run by the close cannot reach the dying
        // dialog through the ruler.
        rulerDialog_ = nullptr;
        DlgClose(d);
    }
}

// Does the same letting go as setRulerShown(false) but does not touch the window, since the dialog
// is already closing.
void TabRuler::forgetDialog(DialogRecord* dialog) {
    if (rulerDialog_ == dialog) rulerDialog_ = nullptr;
    shown_ = false;
    listener_.reset();
    unhookProjectWindow();
}

void TabRuler::hookProjectWindow() {
    HWND window = 0;
    if (view_ && view_->document() && view_->document()->project)
        window = findProjectWindow(view_->document()->project, kAnyProjectWindow);
    // A view shown in a window of its own (no project window) follows that window.
    if (!window && view_ && view_->port()) window = view_->port()->window;
    // Staying on the same window must end here: going on would add this ruler to the window's list
    // twice, and it would act twice on each message.
    if (window == projectWindow_) return;
    unhookProjectWindow();
    if (!window || !IsWindow(window)) return;
    auto& windows = hookedWindows();
    auto hooked = windows.find(window);
    // An entry found here means our procedure is already in the window's chain, perhaps under
    // another one. Putting it in again would make previous lead back to itself, and messages would
    // go round without end.
    if (hooked == windows.end()) {
        const intptr_t previous =
            SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<intptr_t>(&TabRuler::rulerWindowProc));
        if (!previous) return;
        hooked = windows.emplace(window, RulerHookedWindow{reinterpret_cast<WindowProc>(previous), {}}).first;
    }
    hooked->second.rulers.push_back(this);
    projectWindow_ = window;
}

void TabRuler::unhookProjectWindow() {
    if (!projectWindow_) return;
    const HWND window = projectWindow_;
    // From here on the ruler counts as unhooked, so a second call returns at once.
    projectWindow_ = 0;
    auto& windows = hookedWindows();
    const auto hooked = windows.find(window);
    if (hooked == windows.end()) return;
    auto& rulers = hooked->second.rulers;
    rulers.erase(std::remove(rulers.begin(), rulers.end(), this), rulers.end());
    if (!rulers.empty()) return;
    // The last ruler lets go: the window gets its procedure back unless another procedure
    // was put in after ours, which keeps its place (ours then only passes messages on).
    if (!IsWindow(window)) {
        // When neither branch runs, the entry stays with an empty list of rulers: rulerWindowProc
        // still needs its previous procedure, and a later hook adds its ruler to this entry.
        windows.erase(hooked);
    } else if (reinterpret_cast<WindowProc>(GetWindowLongPtrA(window, GWL_WNDPROC)) == &TabRuler::rulerWindowProc) {
        SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<intptr_t>(hooked->second.previous));
        windows.erase(hooked);
    }
}

LRESULT TabRuler::rulerWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto& windows = hookedWindows();
    auto hooked = windows.find(window);
    if (hooked == windows.end()) return DefWindowProcA(window, message, wParam, lParam);
    // Copied now because a ruler hidden in the loop may erase the entry, while the message must
    // still be passed on at the end.
    const WindowProc previous = hooked->second.previous;
    // A ruler may let go of the window, or another take it, while one acts.
    const std::vector<TabRuler*> rulers = hooked->second.rulers;
    for (TabRuler* ruler : rulers) {
        // Looked up again for each ruler, since the action of the one before may have erased the
        // entry or taken this ruler off the list; the old iterator would then be invalid.
        hooked = windows.find(window);
        if (hooked == windows.end()) break;
        const auto& now = hooked->second.rulers;
        if (std::find(now.begin(), now.end(), ruler) == now.end()) continue;
        switch (message) {
        case WM_DESTROY: ruler->setRulerShown(false); break;
        case WM_MOVE:
            // ignoreNextMove_ skips a single move: it is cleared by the first WM_MOVE, whether or
            // not the ruler was shown.
            if (!ruler->ignoreNextMove_ && ruler->shown_) ruler->moveRulerWindow();
            ruler->ignoreNextMove_ = false;
            break;
        case WM_SIZE:
            // A size of 0 by 0, as a minimised window reports, gives no place to put the ruler.
            if (lParam != 0) ruler->placeRuler(false);
            break;
        case kTransferLayoutMessage:
            ruler->setRulerShown(false);
            // Makes showRulerFor take its full path next time, even for the same box and view;
            // setRulerShown(true) clears it.
            ruler->needsUpdate_ = true;
            break;
        default: break;
        }
    }
    // The window's last message: nothing of ours is left on it.
    if (message == WM_NCDESTROY) {
        // The entry is looked up once more because a WM_DESTROY or the loop above may already have
        // removed it. Rulers still listed forget the handle, which is about to become invalid.
        if (hooked = windows.find(window); hooked != windows.end()) {
            for (TabRuler* ruler : hooked->second.rulers) ruler->projectWindow_ = 0;
            windows.erase(hooked);
        }
    }
    return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                    : DefWindowProcA(window, message, wParam, lParam);
}

// Creates the ruler on first use. Code that should not bring one into being calls
// existingTabRuler, which may return null.
TabRuler& tabRulerSingleton() {
    if (!rulerSingleton()) rulerSingleton() = new TabRuler;
    return *rulerSingleton();
}

TabRuler* existingTabRuler() { return rulerSingleton(); }

void destroyRulerSingleton() {
    TabRuler* ruler = rulerSingleton();
    // Cleared before the delete, so events raised while the ruler is torn down see no ruler
    // instead of a half-destroyed one.
    rulerSingleton() = nullptr;
    delete ruler;
}

// Gives a pixel of the ruler's window. 72 points at 150% is 108 pixels, plus 1 for the strip's
// left margin: 109. With 20 pixels of the strip hidden on the left, origin is -20 and the result
// is 89.
int32_t TabRuler::pixelOfPosition(Fixed position) const {
    return roundPixel(record_.origin + double(position) / 65536.0 * record_.scale / 65536.0 + 1);
}

// The inverse of pixelOfPosition: pixel 109 at 150% with origin 0 gives 108 / 1.5 = 72 points. The
// scale must not be 0, and the result may lie outside the column, so callers that need a position
// in it clamp.
Fixed TabRuler::positionOfPixel(int32_t x) const {
    const double points = double(x - 1 - record_.origin) * 65536.0 / record_.scale;
    return Fixed(std::clamp(int64_t(std::llround(points * 65536.0)), int64_t(kFixedMin), int64_t(kFixedMax)));
}

// Works out where the strip goes and also sets columnLeft_ and stripPlace_, even when the caller
// only wants to compare. stripPlace_ keeps the strip's full width; place is cut at the sides to
// what the view shows. It returns false, setting nothing, for an item that is no text box or has
// no story.
bool TabRuler::rulerPlaceForBox(ItemObject* item, IntRect* place, bool* usable) {
    auto* box = dynamic_cast<TextBoxItem*>(item);
    Story* story = storyOfBox(item);
    if (!box || !story) return false;
    // Line-shaped boxes (shape codes 1 to 4), rotated ones and those drawn the complex way
    // show the ruler without taking presses.
    const uint16_t shape = item->shapeCode & 0x1F;
    *usable = item->rotation == 0 && !(shape >= 1 && shape <= 4) && !needsComplexDrawing(item);
    const Fixed width = textColumnWidth(box);
    const Fixed left = box->textInsets.inset[box->individualInsets ? 1 : 0];
    const int32_t column = columnOfPosition(box, story->selectionStart());
    // A box that takes no presses gets its ruler at 100%, whatever the view's scale.
    const double scale = (*usable ? record_.scale : kFixedOne) / 65536.0;
    // A box starting at 100 points with a left inset of 6, columns 200 wide and a gutter of 12 has
    // its column 1 at 100 + 6 + 1 * (200 + 12) = 318 points. The sum is made in double, so wide
    // boxes do not overflow Fixed.
    const double columnLeft =
        (double(box->outline[1]) + left + double(column) * (double(width) + box->gutterWidth)) / 65536.0;
    columnLeft_ = Fixed(std::clamp(int64_t(std::llround(columnLeft * 65536.0)), int64_t(kFixedMin), int64_t(kFixedMax)));
    // View pixels: the box's spread band origin (scroll and band; far above the view for a
    // band off screen) plus its points at the scale; only a view showing the box's page
    // limits the strip to what it shows.
    IntPoint origin{0, 0};
    IntRect visible{-32767, -32767, 32767, 32767};
    if (view_) {
        const int16_t spread = itemPageNumberInView(*view_, item);
        pageOriginInView(*view_, spread, &origin);
        if (isPageVisibleInView(*view_, spread)) visible = viewVisibleRect(*view_);
    }
    IntRect strip{};
    // The strip is one pixel wider than the column on each side. At 150% with the view's origin at
    // 0, a column from 318 to 518 points covers pixels 477 to 777 and the strip 476 to 778, which
    // is why pixelOfPosition adds 1.
    strip.left = clampToShort(int64_t{origin.h} + roundPixel(columnLeft * scale) - 1);
    strip.right = clampToShort(int64_t{origin.h} + roundPixel((columnLeft + width / 65536.0) * scale) + 1);
    int64_t top = int64_t{origin.v} + roundPixel(box->outline[0] / 65536.0 * scale) - kRulerStripHeight;
    // When the box's top is scrolled out of view, the strip stops at the top of the visible area.
    // The upper limit leaves room for the strip's height, so bottom also fits in 16 bits.
    top = std::clamp<int64_t>(std::max<int64_t>(top, visible.top), INT16_MIN, INT16_MAX - kRulerStripHeight);
    strip.top = int16_t(top);
    strip.bottom = int16_t(top + kRulerStripHeight);
    stripPlace_ = strip;
    *place = strip;
    place->left = std::max(place->left, visible.left);
    place->right = std::min(place->right, visible.right);
    return true;
}

namespace {

// The indents and tab stops of the paragraphs the story's selection covers (mixed values
// as 0).
RulerParagraph selectionParagraph(Story& story) {
    RulerParagraph out;
    const int32_t s = story.selectionStart(), e = story.selectionEnd();
    const auto indent = [&](int16_t kind) {
        const int32_t v = story.rangeParagraphAttributes(s, e, kind, nullptr);
        return v == kMixed32 ? 0 : v;
    };
    out.leftIndent = indent(26);
    out.firstIndent = indent(27);
    out.rightIndent = indent(28);
    int32_t ref = story.rangeParagraphAttributes(s, e, kParagraphTabList, nullptr);
    // A reference below -1 stands for a list as well: -2 is list 0 and -5 is list 3. Only -1
    // remains negative, and the paragraph then has no stops.
    if (ref < -1) ref = -ref - 2;
    if (ref >= 0 && story.tables()) {
        const TabListEntry list = story.tables()->formatRecords().tabLists().entry(ref);
        const Handle stops = Handle::fromRef(list.stops);
        const int32_t count = list.stopCount;
        // The list's own count and its block's size must agree; the smaller holds.
        const int32_t held = stops ? std::min<int32_t>(count, HandleSize(stops) / int32_t(sizeof(TabStop))) : 0;
        if (held > 0) {
            out.tabs.resize(size_t(held));
            std::memcpy(out.tabs.data(), *stops, size_t(held) * sizeof(TabStop));
        }
    }
    return out;
}

bool storyRefusesRuler(const Story& story) { return story.isLocked() || story.isBusy(); }

}  // namespace

// Reads the paragraph from the story afresh, which discards stops changed on the ruler but not yet
// applied, and any stop in hand.
void TabRuler::loadRulerParagraph(ItemObject* item) {
    auto* box = dynamic_cast<TextBoxItem*>(item);
    Story* story = storyOfBox(item);
    if (!box || !story) return;
    record_.flags = uint16_t(record_.flags & ~(kRulerReloaded | kRulerStoryLocked));
    if (storyRefusesRuler(*story)) record_.flags |= kRulerStoryLocked;
    record_.columnWidth = textColumnWidth(box);
    record_.fillCharacters = ' ';
    record_.held.reset();
    record_.paragraph = selectionParagraph(*story);
    // The baseline for rulerTabsChanged, and what applyRulerTabs goes back to when the story does
    // not take the change.
    record_.savedTabs = record_.paragraph.tabs;
}

void TabRuler::reloadRuler(ItemObject* box) {
    // Set before the place is worked out, since rulerPlaceForBox reads it. For a box that is not
    // usable it goes back to 100% below, the scale its strip was measured at, so ticks and markers
    // agree with the strip.
    record_.scale = view_ && view_->viewScale() > 0 ? view_->viewScale() : kFixedOne;
    IntRect place{};
    bool usable = false;
    if (!rulerPlaceForBox(box, &place, &usable)) return;
    record_.flags = uint16_t(usable ? record_.flags | kRulerUsable : record_.flags & ~kRulerUsable);
    if (!usable) record_.scale = kFixedOne;
    loadRulerParagraph(box);
    record_.markerRect = {-100, -100, -100, -100};
    record_.origin = 0;
    RulerTickSpec spacing;
    rulerTickSpacing(view_ ? view_->document() : currentDocument(), 0, record_.scale, &spacing);
    record_.minorTick = spacing.minor;
    record_.majorTick = spacing.major;
    moveRulerWindow();
}

void TabRuler::setRulerShown(bool shown) {
    // The dialog is opened the first time the ruler is shown and only hidden afterwards. If it
    // cannot be opened, shown_ stays false and the call does the same as hiding.
    if (shown && !rulerDialog_) rulerDialog_ = DlgOpenModeless(new RulerWindowHolder);
    shown_ = shown && rulerDialog_;
    if (!shown_) {
        listener_.reset();
        unhookProjectWindow();
        if (const HWND window = rulerDialog_ ? DialogWindowOf(rulerDialog_) : 0) ShowWindow(window, SW_HIDE);
        return;
    }
    needsUpdate_ = false;
    hookProjectWindow();
    if (view_ && (!listener_ || listener_->view() != view_)) {
        // The old listener goes first, so it unregisters from its view before the new one
        // registers.
        listener_.reset();
        listener_ = std::make_unique<RulerViewListener>(*this, *view_);
    }
    moveRulerWindow();
    if (view_) showRulerIfVisible(*view_);
}

// Puts the strip in its place again after a scroll, a zoom or a change of the box, without reading
// the paragraph again; stops being edited on the ruler survive it.
void TabRuler::placeRuler(bool ignoreMove) {
    if (!shown_ || !view_ || !view_->currentItem()) return;
    ItemObject* box = view_->currentItem();
    const Fixed scale = view_->viewScale() > 0 ? view_->viewScale() : kFixedOne;
    record_.scale = (record_.flags & kRulerUsable) ? scale : kFixedOne;
    IntRect place{};
    bool usable = false;
    if (!rulerPlaceForBox(box, &place, &usable)) return;
    RulerTickSpec spacing;
    rulerTickSpacing(view_->document(), 0, record_.scale, &spacing);
    record_.minorTick = spacing.minor;
    record_.majorTick = spacing.major;
    moveRulerWindow();
    notifyRulerRedraw(kRulerStripItem, false);
    showRulerIfVisible(*view_);
    ignoreNextMove_ = ignoreMove;
}

bool TabRuler::rulerItemVisible(LayoutView& view, const ItemObject* box) {
    IntRect rect{};
    if (!linkOutlineRect(view, box, &rect)) return false;
    if (!isPageVisibleInView(view, itemPageNumberInView(view, box))) return false;
    return intersectWithViewRect(view, &rect);
}

void TabRuler::showRulerIfVisible(LayoutView& view) {
    if (!shown_ || !rulerDialog_ || &view != view_ || !view.currentItem()) return;
    const HWND window = DialogWindowOf(rulerDialog_);
    if (!window) return;
    // SW_SHOWNA shows the window without activating it, so the keys stay with the window the ruler
    // floats over.
    ShowWindow(window, rulerItemVisible(view, view.currentItem()) ? SW_SHOWNA : SW_HIDE);
}

bool TabRuler::rulerWindowVisible() const {
    const HWND window = rulerDialog_ ? DialogWindowOf(rulerDialog_) : 0;
    return window && IsWindowVisible(window);
}

// Cuts the strip to the page area of the view and moves the window there. For a strip starting at
// -30 in a page area starting at 0, the window starts at 0 and origin becomes -30, so the first 30
// pixels of the strip fall left of the window.
void TabRuler::moveRulerWindow() {
    if (!rulerDialog_) return;
    IntRect shown = stripPlace_;
    if (view_) intersectWithViewPageRect(*view_, &shown);
    // A strip wholly outside the page area would end left of its start; it becomes an empty window
    // instead of one with a negative width.
    if (shown.right < shown.left) shown.right = shown.left;
    // The strip's pixels left of the page area are hidden: its ticks and markers start
    // that far to the left of the window.
    record_.origin = clampToShort(int64_t{stripPlace_.left} - shown.left);
    rulerDialog_->bounds = shown;
    {
        DlgPaneScope scope(rulerDialog_->main());
        DlgSetItemRect(kRulerStripItem, {0, 0, int16_t(shown.right - shown.left), int16_t(shown.bottom - shown.top)});
    }
    if (!view_ || !view_->port() || !view_->port()->window) return;
    // The strip is in view pixels: adding the view's origin gives pixels of the window's client
    // area, and ClientToScreen the screen's. windowPlace_ changes only once the window has really
    // moved.
    const IntPoint at = viewPixelOrigin(*view_);
    SysPoint corner{int32_t{shown.left} + at.h, int32_t{shown.top} + at.v};
    if (!ClientToScreen(view_->port()->window, &corner)) return;
    const SysRect screen{corner.x, corner.y, corner.x + (shown.right - shown.left), corner.y + (shown.bottom - shown.top)};
    if (MoveDialogWindow(rulerDialog_, screen)) windowPlace_ = screen;
}

void TabRuler::drawRulerStrip(HDC dc, const SysRect& strip, bool markersOnly) {
    constexpr int32_t m = kRulerMetric;
    const HBRUSH paper = CreateSolidBrush(ColorRefOf(255, 255, 255));
    const HBRUSH ink = CreateSolidBrush(ColorRefOf(0, 0, 0));
    // Cuts each rectangle to the strip and drops the empty ones, so the callers can draw feet and
    // ticks that run over its edges.
    const auto fill = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, HBRUSH brush) {
        const SysRect r{std::max(left, strip.left), std::max(top, strip.top), std::min(right, strip.right),
                        std::min(bottom, strip.bottom)};
        if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, brush);
    };
    const int32_t bandTop = strip.bottom - 11 * m / 15 - m + 1, bandBottom = strip.bottom - m;
    // Moving a marker repaints just the band the markers stand in; the line and the ticks below it
    // stay as drawn.
    if (markersOnly) {
        fill(strip.left, bandTop, strip.right, bandBottom, paper);
    } else {
        fill(strip.left, strip.top, strip.right, strip.bottom, paper);
        const int32_t line = strip.top + 11 * m / 15 - 1;
        fill(strip.left, line, strip.right, line + 1, ink);
        // Minor ticks a third of the lower part high, major ticks all of it.
        const double minor = record_.minorTick / 65536.0, major = record_.majorTick / 65536.0;
        // Ticks closer than 2 pixels would merge into a block, so none are drawn. The test also
        // keeps out a spacing of 0, with which the loop would not advance.
        if (minor >= 2) {
            const int32_t base = strip.left + record_.origin + 1;
            for (int32_t k = 0;; ++k) {
                // Each tick is worked out from its number, not from the one before, so rounding
                // errors do not add up: a spacing of 7.5 gives pixels 0, 8, 15 and 23.
                const double at = k * minor;
                const int32_t x = base + int32_t(std::lround(at));
                if (x >= strip.right || k > 100000) break;
                // A tick is major when it is within half a pixel of a multiple of the major
                // spacing. With 7.5 and 45, tick 6 lies at 45 and is major; tick 5, at 37.5, is
                // 7.5 away and is not.
                const bool isMajor = major > 0 && std::fabs(std::remainder(at, major)) < 0.5;
                fill(x, isMajor ? line + 1 : strip.bottom - m / 3, x + 1, strip.bottom, ink);
            }
        }
    }
    // A marker's glyph: a stem at x from the band's top to the line, with feet that tell its
    // kind; indent markers are triangles, the first-line one pointing down.
    const int32_t glyphTop = strip.bottom - 11 * m / 15 - m + 2, glyphBottom = strip.bottom - m;
    const auto marker = [&](uint8_t kind, Fixed position) {
        if (position == kNoRulerPosition) return;
        const int32_t x = strip.left + pixelOfPosition(position);
        if (x < strip.left || x >= strip.right) return;
        const int32_t height = glyphBottom - glyphTop;
        if (kind >= kMarkerLeftIndent) {
            // In a glyph 9 pixels high each triangle has 4 rows. The first-line one narrows from
            // half width 3 to 0 in the upper half, the others widen from 0 to 3 in the lower half,
            // which matches the half of the band TabEditorPress tests.
            for (int32_t row = 0; row < height / 2; ++row) {
                const int32_t half = kind == kMarkerFirstIndent ? height / 2 - 1 - row : row;
                const int32_t y = kind == kMarkerFirstIndent ? glyphTop + row : glyphTop + height / 2 + row;
                fill(x - std::min(half, 4), y, x + std::min(half, 4) + 1, y + 1, ink);
            }
            return;
        }
        fill(x, glyphTop, x + 1, glyphBottom, ink);
        const int32_t foot = glyphBottom - 2;
        // A left tab's foot runs right from the stem, a right tab's runs left, and the rest have
        // both. Kinds from align-on up also get a dot beside the stem.
        if (kind == kRulerTabLeft) fill(x, foot, x + 5, glyphBottom, ink);
        else if (kind == kRulerTabRight) fill(x - 4, foot, x + 1, glyphBottom, ink);
        else fill(x - 4, foot, x + 5, glyphBottom, ink);
        if (kind >= kRulerTabAlignOn) fill(x + 2, glyphTop + 2, x + 4, glyphTop + 4, ink);
    };
    const RulerParagraph& p = record_.paragraph;
    // An indent in hand is left out of its old place while it is dragged. A tab in hand needs no
    // such test, since TabEditorPress has taken it from the list.
    const bool heldIndent = (record_.flags & kRulerMarkerHeld) && record_.markerKind >= kMarkerLeftIndent;
    const Fixed first = Fixed(std::clamp<int64_t>(int64_t(p.leftIndent) + p.firstIndent, kFixedMin, kFixedMax));
    const Fixed right = Fixed(std::clamp<int64_t>(int64_t(record_.columnWidth) - p.rightIndent, kFixedMin, kFixedMax));
    for (const auto& [kind, at] : {std::pair{kMarkerLeftIndent, p.leftIndent}, std::pair{kMarkerFirstIndent, first},
                                   std::pair{kMarkerRightIndent, right}})
        if (!(heldIndent && record_.markerKind == kind) && !(kind == kMarkerRightIndent && languageCode() == 2))
            marker(kind, at);
    for (const TabStop& stop : p.tabs) marker(rulerKindOfStop(stop), stopPosition(stop));
    if (record_.flags & kRulerEditedTabShown) marker(record_.markerKind, record_.markerPosition);
    DeleteObject(paper);
    DeleteObject(ink);
}

void TabRuler::notifyRulerRedraw(int16_t item, bool markersOnly) {
    if (!rulerDialog_) return;
    // The window draws the strip again when it paints.
    if (const HWND window = DialogWindowOf(rulerDialog_)) InvalidateRect(window, nullptr, false);
    // The flag serves one draw: rulerItemEvent passes it to drawRulerStrip and clears it, so a
    // later draw covers the whole strip again.
    if (markersOnly) record_.flags |= kRulerMarkersOnly;
    DlgPaneScope scope(rulerDialog_->main());
    DlgSendUserItemEvent(item, kUserItemDraw);
}

// While kRulerChangeWaits is set, applyRulerTabs applies nothing. This lifts the wait and redraws
// the strip in full.
void TabRuler::flushRulerChange() {
    if (!(record_.flags & kRulerChangeWaits)) return;
    record_.flags = uint16_t(record_.flags & ~kRulerChangeWaits);
    notifyRulerRedraw(kRulerStripItem, false);
}

// Runs the owner's item hit in the owner's own dialog scope, since the caller may be working in
// the ruler's. Without an owner the result is 0, which callers take as no marker taken and nothing
// changed.
int32_t TabRuler::callOwner(int32_t subCode, intptr_t value) {
    if (!owner_ || !owner_->dialog()) return 0;
    DlgPaneScope scope(owner_);
    return DlgCallItemHit(kRulerStripItem, subCode, value);
}

void TabRuler::rulerHover(int16_t item, int32_t modifiers, int32_t* answer) {
    *answer = 0;
    if (!(record_.flags & kRulerUsable)) return;
    *answer = callOwner(kRulerPointerEvent, modifiers);
    if (*answer == 1) notifyRulerRedraw(item, true);
}

// Going off needs a distance of more than half the strip's height above or below it. Were the
// strip 26 high, a pointer would be off below -13 or above 39, so a slightly unsteady drag does
// not drop the marker.
bool TabRuler::offStrip(SysPoint point) const {
    const int32_t half = kRulerStripHeight / 2;
    return point.y < -half || point.y > kRulerStripHeight + half;
}

void TabRuler::rulerPress(int16_t, SysPoint point) {
    if (!(record_.flags & kRulerUsable)) return;
    record_.flags = uint16_t(record_.flags & ~(kRulerMarkerDrawn | kRulerMarkerHeld));
    // The marker band's part of the strip is 11/15 of the metric high, so 11/30 is its middle.
    if (point.y < 11 * kRulerMetric / 30) record_.flags |= kRulerUpperHalf;
    else record_.flags = uint16_t(record_.flags & ~kRulerUpperHalf);
    // Makes the first trackRulerMarker of this press run, as it skips a pointer equal to the last
    // one.
    record_.lastPointer = {-1, -1};
    const int32_t bottom = kRulerStripHeight;
    const bool inBand = point.y >= bottom - 11 * kRulerMetric / 15 - kRulerMetric + 2 && point.y <= bottom - kRulerMetric;
    if (inBand && (record_.flags & kRulerChangeWaits)) flushRulerChange();
    const Fixed at = positionOfPixel(point.x);
    wasOffStrip_ = false;
    if (callOwner(kRulerPress, inBand ? intptr_t(at) : intptr_t(kNoRulerPosition)) == 1) {
        record_.flags |= kRulerMarkerHeld;
        // The rectangle is built around dragPosition as the owner left it, not around the pointer:
        // pressed within reach of a marker, the marker keeps its own place. It spans x - 4 to x +
        // 5, the width of a glyph's feet.
        const int32_t x = pixelOfPosition(record_.dragPosition);
        record_.markerRect = {int16_t(bottom - 11 * kRulerMetric / 15 - kRulerMetric + 2), int16_t(x - 4),
                              int16_t(bottom - kRulerMetric), int16_t(x + 5)};
    } else {
        record_.dragPosition = std::clamp(at, Fixed(0), record_.columnWidth);
        record_.markerRect = {-100, -100, -100, -100};
    }
    record_.lastX = int16_t(point.x);
    if (record_.flags & kRulerMarkerHeld) record_.flags |= kRulerHeldAtPress;
    else record_.flags = uint16_t(record_.flags & ~kRulerHeldAtPress);
}

// Follows the pointer with the marker in hand. The owner hears of a move only when the marker's
// rectangle changes by a whole pixel, so moving up and down within the strip causes no redraw.
void TabRuler::trackRulerMarker(int16_t item, bool, SysPoint point) {
    if (!(record_.flags & kRulerUsable)) return;
    if (record_.lastPointer.x == point.x && record_.lastPointer.y == point.y) return;
    // Once off, the pointer must come back within the strip's height to count as on it.
    wasOffStrip_ = offStrip(point) || (wasOffStrip_ && (point.y < 0 || point.y > kRulerStripHeight));
    // Snapping: to a minor tick whose pixel is the pointer's.
    int32_t x = point.x;
    Fixed position = positionOfPixel(x);
    if (record_.minorTick > 0) {
        const double tick = record_.minorTick / 65536.0;
        const int32_t rel = x - 1 - record_.origin;
        // With ticks 7.5 pixels apart and origin 0, pointer pixel 9 gives rel 8; tick 1 lies at
        // 7.5, rounds to 8 and matches, so at 100% the position is 7.5 points, not 8. The ticks
        // after k are tried because one may round down: at 7.3 apart, rel 7 gives k 0 but belongs
        // to tick 1.
        const int64_t k = int64_t(std::floor(rel / tick));
        for (int64_t c = k; c <= k + 2; ++c)
            if (std::lround(double(c) * tick) == rel) {
                position = Fixed(std::clamp(int64_t(std::llround(double(c) * tick * 65536.0 * 65536.0 / record_.scale)),
                                            int64_t(kFixedMin), int64_t(kFixedMax)));
                break;
            }
    }
    position = std::clamp(position, Fixed(0), record_.columnWidth);
    // A marker pressed but not moved sideways keeps its exact position. Otherwise a plain click
    // would change a stop at 7.25 points to the position of a whole pixel.
    if (!(x == record_.lastX && (record_.flags & kRulerHeldAtPress))) record_.dragPosition = position;
    const IntRect before = record_.markerRect;
    if (wasOffStrip_) {
        record_.markerRect = {-100, -100, -100, -100};
    } else if (record_.flags & kRulerMarkerHeld) {
        const int32_t px = pixelOfPosition(record_.dragPosition);
        record_.markerRect.left = int16_t(px - 4);
        record_.markerRect.right = int16_t(px + 5);
    }
    const bool moved = std::memcmp(&before, &record_.markerRect, sizeof before) != 0;
    if (moved) record_.flags |= kRulerMarkerDrawn;
    record_.lastPointer = point;
    if (moved) {
        notifyRulerRedraw(item, true);
        callOwner(kRulerMoved, 0);
    }
}

// Ends the drag. The owner is told whether the marker was dropped on the strip or off it, and its
// answer goes back to the caller.
void TabRuler::dropRulerMarker(int16_t item, int32_t* answer) {
    *answer = 0;
    if (!(record_.flags & kRulerUsable)) return;
    const Fixed at = record_.dragPosition;
    bool onStrip = !wasOffStrip_ && at >= 0 && at <= record_.columnWidth;
    if (record_.markerKind == kMarkerLeftIndent || record_.markerKind == kMarkerFirstIndent) {
        const RulerParagraph& p = record_.paragraph;
        // Dragging the left indent takes the first line along, so both must stay in the column. A
        // left indent dropped at 10 points with a first-line indent of -18 puts the first line at
        // -8, and the drop counts as off the strip.
        const int64_t first = record_.markerKind == kMarkerLeftIndent ? int64_t(at) + p.firstIndent : int64_t(at);
        onStrip = onStrip && first >= 0 && first <= record_.columnWidth;
    }
    const bool indent = record_.markerKind >= kMarkerLeftIndent;
    *answer = callOwner(onStrip ? kRulerReleaseOn : kRulerReleaseOff, 0);
    if ((onStrip && *answer == 1) || (!onStrip && indent)) notifyRulerRedraw(item, true);
    record_.flags = uint16_t(record_.flags & ~(kRulerMarkerHeld | kRulerMarkerDrawn));
    record_.markerRect = {-100, -100, -100, -100};
    wasOffStrip_ = false;
}

int32_t TabRuler::rulerItemEvent(int16_t item, const DialogEvent& event) {
    TabRuler* ruler = existingTabRuler();
    if (!ruler) return 0;
    const SysPoint screen = DlgValuePoint(event.value);
    // The window starts where the strip's hidden part ends.
    const SysPoint local{screen.x - ruler->stripPlace_.left + ruler->record_.origin, screen.y - ruler->stripPlace_.top};
    switch (event.code) {
    case kUserItemDraw:
        ++ruler->redraws_;
        if (const HDC dc = DialogUserFieldDc()) {
            SysRect strip{};
            if (!DialogWindowItemRect(ruler->rulerDialog_, item, &strip)) {
                IntRect r{};
                DlgGetItemRect(item, &r);
                strip = {0, 0, r.right - r.left, r.bottom - r.top};
            }
            ruler->drawRulerStrip(dc, strip, ruler->record_.flags & kRulerMarkersOnly);
        }
        ruler->record_.flags = uint16_t(ruler->record_.flags & ~kRulerMarkersOnly);
        return 1;
    case kUserItemMouseDown: {
        int32_t answer = 0;
        // The owner sees the press as a pointer event first, and an answer of 1 ends it there.
        // Otherwise the order is press, track, drop: the press sets the state that tracking moves
        // and the drop clears.
        ruler->rulerHover(item, int32_t(LiveModifierByte()), &answer);
        if (answer == 1) return 1;
        ruler->rulerPress(item, local);
        DlgTrackUserItem(item);
        ruler->dropRulerMarker(item, &answer);
        return 1;
    }
    case kUserItemTrack:
    case kUserItemDrag:
        ruler->trackRulerMarker(item, event.code == kUserItemTrack, local);
        return 1;
    default: return 0;
    }
}

// ---- Applying the ruler ----

bool applyRulerTabs(TabRulerRecord& record, CommandStory* story) {
    // A change that waits is not applied, and without a change nothing is written to the story, so
    // a caller may call this freely.
    if (!story || (record.flags & kRulerChangeWaits) || !rulerTabsChanged(record)) return false;
    const std::vector<TabStop>& tabs = record.paragraph.tabs;
    Handle stops;
    if (!tabs.empty()) {
        stops = HandleNew(int32_t(tabs.size() * sizeof(TabStop)));
        if (!stops) {
            // Without memory for the new stops the ruler goes back to those the story still has.
            record.paragraph.tabs = record.savedTabs;
            return false;
        }
        std::memcpy(*stops, tabs.data(), tabs.size() * sizeof(TabStop));
    }
    // The story keeps a copy of the stops.
    const bool applied = applyAttributeToStory(story, kParagraphKindBase + kParagraphTabList, int32_t(stops.ref()),
                                               kUndoParagraphValues);
    if (stops) HandleDispose(stops);
    // The applied stops become the new baseline, so calling again applies nothing. If the story
    // refuses, the record takes the old stops back and the ruler does not show a change that never
    // reached the text.
    if (applied) record.savedTabs = tabs;
    else record.paragraph.tabs = record.savedTabs;
    return applied;
}

bool applyRulerIndent(const TabRulerRecord& record, CommandStory* story) {
    if (!story || record.markerKind < kMarkerLeftIndent || record.markerKind > kMarkerRightIndent) return false;
    const RulerParagraph& p = record.paragraph;
    // The order must match both the indent marker kinds and the paragraph attributes 26, 27 and 28
    // that selectionParagraph reads, since one index picks all of them: index 1 is the first-line
    // indent, attribute 27.
    const Fixed values[3] = {p.leftIndent, p.firstIndent, p.rightIndent};
    const int32_t i = record.markerKind - kMarkerLeftIndent;
    const int16_t kind = int16_t(kParagraphKindBase + 26 + i);
    // An indent dropped where it was is not applied again.
    if (story->currentValue(kind) == values[i]) return false;
    return applyAttributeToStory(story, kind, values[i], kUndoParagraphValues);
}

// ---- Ruler panes ----

RulerTextPane::~RulerTextPane() {
    // A ruler left shown would call a freed pane.
    hideRuler();
}

// Null when another pane has the ruler, so a pane that has lost it cannot hide it from its new
// owner.
TabRuler* RulerTextPane::ruler() const {
    TabRuler* r = existingTabRuler();
    return r && r->owner() == this ? r : nullptr;
}

// Cheap to call after each change of the selection: while owner, box, view and place are the same,
// the paragraph is read again and the strip redrawn only if something differs. Any other case goes
// through the full setup at the end.
TabRuler& RulerTextPane::showRulerFor(ItemObject* box) {
    TabRuler& r = tabRulerSingleton();
    LayoutView* view = frontLayoutView();
    Story* story = storyOfBox(box);
    if (story && r.owner() == this && r.shown() && !r.needsUpdate() && box == lastItem_ && view == lastView_) {
        IntRect place{};
        bool usable = false;
        if (r.rulerPlaceForBox(box, &place, &usable) && r.stripPlace() == rulerPlace_ &&
            usable == bool(r.record().flags & kRulerUsable)) {
            // The same place: reloaded and redrawn without moving, or left alone.
            int32_t run = -1;
            story->readRunAt(story->selectionStart(), &run);
            RulerParagraph paragraph = selectionParagraph(*story);
            // A ruler whose own stops or indents no longer match the paragraph (a change the
            // story refused) is reloaded too, unless a marker is in hand or a change waits.
            const TabRulerRecord& shown = r.record();
            const bool editing = shown.held || (shown.flags & kRulerChangeWaits);
            if (run != lastRun_ || storyRefusesRuler(*story) != bool(shown.flags & kRulerStoryLocked) ||
                paragraph != lastParagraph_ || (!editing && paragraph != shown.paragraph)) {
                r.loadRulerParagraph(box);
                r.notifyRulerRedraw(kRulerStripItem, false);
                lastRun_ = run;
                lastParagraph_ = std::move(paragraph);
            }
            return r;
        }
    }
    r.setOwner(this);
    // The view is set before the reload, which takes its scale from it, and the reload runs before
    // the ruler is shown, so the strip does not appear with another paragraph's stops.
    r.setView(view);
    r.reloadRuler(box);
    r.setRulerShown(true);
    lastItem_ = box;
    lastView_ = view;
    rulerPlace_ = r.stripPlace();
    // Cleared first, so that without a story nothing from the previous box is left to compare
    // with.
    lastRun_ = -1;
    lastParagraph_ = {};
    if (story) {
        story->readRunAt(story->selectionStart(), &lastRun_);
        lastParagraph_ = selectionParagraph(*story);
    }
    return r;
}

void RulerTextPane::hideRuler() {
    // Forgetting the box makes the next showRulerFor set the ruler up in full, even for the same
    // box.
    lastItem_ = nullptr;
    if (TabRuler* r = ruler()) {
        r->setRulerShown(false);
        r->setOwner(nullptr);
    }
}

int32_t RulerTextPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        defineItems();
        return 1;
    case kDlgEventItemHit:
        // Hits on the strip's item come from the ruler through callOwner, with the kind of event
        // in detail and a position or the modifiers in value.
        if (event.item == kRulerStripItem) return rulerHit(event.detail, event.value);
        if (const int32_t handled = itemHit(event.detail, event.value, event.item)) return handled;
        return ItemPropertySubPane::handleEvent(event);
    case kDlgEventPaneHidden:
        hideRuler();
        shownItem = nullptr;
        return 1;
    case kDlgEventClose:
        hideRuler();
        // After hideRuler a ruler without an owner was this pane's or nobody's, so it is destroyed
        // with the pane. One that another pane has taken over stays.
        if (TabRuler* r = existingTabRuler(); r && !r->owner()) destroyRulerSingleton();
        return 0;
    default:
        return ItemPropertySubPane::handleEvent(event);
    }
}
