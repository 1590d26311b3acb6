// The paragraph pane of the item palette (dialog 611, layout 11): the left, right and
// first-line indents, space before and after, leading, drop caps, alignment and the
// paragraph flag of the selection in the current text box, each change applied to the
// selection as one undo step (kind 7). The tab ruler floats over the box meanwhile: its
// indent markers and tab stops dragged there reach the selection the same way. Window
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "panes/tab_ruler.h"

constexpr int16_t kParagraphPaneDialogId = 611;
enum : int16_t {
    kParagraphLeftIndent = 5, kParagraphRightIndent = 7, kParagraphFirstIndent = 9,
    kParagraphFlag = 10, kParagraphFlagLabel = 11,
    kParagraphSpaceBefore = 13, kParagraphSpaceAfter = 15,
    kParagraphLeadingLabel = 16, kParagraphLeading = 17, kParagraphLeadingUp = 18, kParagraphLeadingDown = 19,
    kParagraphDropCaps = 20, kParagraphDropCapChars = 22, kParagraphDropCapLines = 24,
    kParagraphAlignFirst = 25, kParagraphAlignLast = 29,
};
// The limits of the space and drop cap fields.
constexpr Fixed kParagraphSpaceLimit = 1080 << 16;
constexpr int32_t kDropCapCharsMax = 127, kDropCapLinesMin = 2, kDropCapLinesMax = 16;

// The width of one column of a text box (its inner width less the gutters, shared by
// its columns); 0 for other items.
Fixed textColumnWidth(const ItemObject* item);

class ParagraphPane final : public RulerTextPane {
public:
    ParagraphPane() : RulerTextPane(kParagraphPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;

private:
    void defineItems() override;
    void showLeading();
    // The indents and spaces typed, applied as one step; a value beyond its field's limits
    // is refused with an alert before anything changes.
    void applyIndentsAndSpaces();
    void applyDropCaps();
    int32_t itemHit(int32_t detail, intptr_t value, int16_t item) override;
    // A step of the ruler's pointer protocol (sub-codes 1 to 5).
    int32_t rulerHit(int32_t subCode, intptr_t value) override;
    Fixed typedValue(int16_t item) const;
    std::map<int16_t, std::string> shownText_;
    Fixed columnWidth_ = 0;
    uint8_t savedMarkerKind_ = 0;
};
