// What the tests of the contour tabs (item dialog and palette) do as a user: the item
// dialog's frame, a type chosen in a tab's type popup, a value typed into a field and
// left; and the stored bytes of a set-up to compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/fuzz/flat_part_file.h"
#include "items/item_part_stream.h"
#include "pictures/contour_item_regeneration.h"
#include "pictures/picture_contours.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/ui/contour_pane_ops.h"
#include "toolbox/ui/dialog_manager.h"

// A 40 x 30 pixel packed bitmap, white with a red disc of radius 10 centred on it.
inline std::vector<uint8_t> discBitmap() {
    std::vector<uint8_t> dib = whiteBitmap(40, 30);
    const size_t row = (40 * 3 + 3) / 4 * 4;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if ((x - 20) * (x - 20) + (y - 15) * (y - 15) <= 100) {
                uint8_t* px = dib.data() + 40 + size_t(29 - y) * row + size_t(x) * 3;  // rows bottom-up, BGR
                px[0] = px[1] = 0;
                px[2] = 0xFF;
            }
    return dib;
}

// A shape's stored bytes (none for null or a freed handle), to compare two contours byte
// for byte.
inline std::vector<uint8_t> shapeBytes(Handle h) {
    if (!h || !HandleIsValid(h)) return {};
    const auto* at = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(at, at + HandleSize(h));
}

// How a picture lies in its box for the tests that compare runarounds made on different
// roads: as placed, scaled unevenly, and turned.
struct PicturePlacement {
    const char* name;
    Fixed across, down, angle;
};
inline constexpr PicturePlacement kRunaroundPlacements[] = {
    {"as placed", 0x10000, 0x10000, 0}, {"scaled", 0x8000, 0x18000, 0}, {"turned", 0xC000, 0xC000, 30 << 16}};

// The item dialog's frame: a pane area whose pages are the tabs.
struct ContourHostPane : DialogPane {
    static constexpr int16_t kArea = 3;
    ContourHostPane() : DialogPane(200) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) DlgDefineItem(kArea, DlgItemKind::paneArea);
        return 0;
    }
};

// What modules heard of committed set-ups (hook 931): the last block and how many; the
// handler to register for the hook.
inline ContourChangeNotice& lastContourNotice() {
    static ContourChangeNotice notice;
    return notice;
}
inline int32_t& contourNoticeCount() {
    static int32_t count = 0;
    return count;
}
inline int32_t takeContourNotice(void* block) {
    lastContourNotice() = *static_cast<ContourChangeNotice*>(block);
    ++contourNoticeCount();
    return 0;
}

inline void chooseContourType(DialogPane* pane, int16_t popup, uint8_t type, bool clipping) {
    DlgPaneScope scope(pane);
    const int16_t row = clipTypeMenuIndex(type, clipping);
    ASSERT_TRUE(DlgListRowEnabled(popup, row)) << int(type);
    DlgChooseRow(popup, row);
}
inline void typeAndLeave(DialogPane* pane, int16_t field, const std::string& text) {
    DlgPaneScope scope(pane);
    DlgTypeText(field, text);
    DlgLeaveField(field);
}
// Every stored byte of a set-up but its path reference (a redo owns a new copy).
inline std::vector<uint8_t> contourSpecBytes(ContourSpec contourSetUp) {
    contourSetUp.auxData[0] = contourSetUp.auxData[0] ? 1 : 0;
    const auto* p = reinterpret_cast<const uint8_t*>(&contourSetUp);
    return std::vector<uint8_t>(p, p + sizeof contourSetUp);
}

// A spread saved in the little-endian form and read again, and its last item of a kind
// there (null none).
struct ReopenedSpread {
    std::vector<std::unique_ptr<SpreadRecord>> spreads;
    ItemObject* item = nullptr;
};
inline ReopenedSpread saveAndReadAgain(SpreadRecord& spread, uint8_t kind) {
    FlatPartFile file;
    ItemPartStream(file, 'D', kLittleEndianOrder).writeSpreadsAndItems(2, {&spread});
    file.position = 0;
    ReopenedSpread read;
    read.spreads = ItemPartStream(file, 'D', kLittleEndianOrder).readSpreadsAndItems(2, 1);
    if (read.spreads.size() == 1)
        for (ItemObject* item : spreadItemsInOrder(*read.spreads[0]))
            if (item->kind == kind) read.item = item;
    return read;
}
