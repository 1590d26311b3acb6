/*
 * Writes items into the stored record forms, reads them back into fresh items and compares the
 * two. The full and aligned forms are held to the same list of fields, the old form to a shorter
 * one, and the image form also brings back links, the document id and supplement data. fill gives
 * the source known values and sameCarriedFields judges the result, so a field added to a form
 * belongs in both. The other tests cover the lock bit, content handles, and copying and resetting
 * an item without a record in between.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "items/item_accessors.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_record_forms.h"
#include "items/line_frame_geometry.h"
#include "toolbox/tests/record_census.h"

namespace {

// The list takes the macro to apply as its RECORD argument. A blank line between rows would end
// the definition, so the backslashes must run on to the last row.
#define ITEM_RECORDS(RECORD)             \
    RECORD(StoredItemRecord, 202)        \
    RECORD(OldStoredItemRecord, 148)     \
    RECORD(AlignedItemRecord, 192)       \
    RECORD(ContourSpec, 48)              \
    RECORD(ItemPropertyRecord, 16)       \
    RECORD(TextBoxPropertyRecord, 92)    \
    RECORD(PicturePropertyRecord, 8)     \
    RECORD(PropertyTableHookBlock, 16)   \
    RECORD(PropertyIndexHookBlock, 20)   \
    RECORD(FrameFields, 56)              \
    RECORD(HitRecord, 12)                \
    RECORD(ItemHitHookBlock, 16)         \
    RECORD(ItemTypeTextHookBlock, 16)

GALLEY_RECORD_CENSUS(ItemRecordsFollowTheirFieldLists, ITEM_RECORDS)

// An item with a distinct value in every field the forms carry.
void fill(ItemObject& item) {
    item.itemId = 77;
    item.rotation = 0x5A0000;
    item.skew = 0x10000;
    item.markNumber = 3;
    item.anchorNumber = 4;
    // None of the bits 0x15, which the comparison masks out, is set here. The full writer adds
    // 0x0011, so 0x0200 is stored as 0x0211.
    item.firstFlags = 0x0200;
    item.field18Flag = 1;
    item.field8Flag = 1;
    // Left without 0x2100: writing works those bits out from the mirror and constrained flags set
    // below, and the record then holds 0x2101.
    item.flagsWord = 0x0001;
    item.flipVertical = 1;
    item.constrained = 1;
    item.shapeCode = 12;
    for (int i = 0; i < 14; ++i) item.geometry.words[i] = 100 + i;
    for (int i = 0; i < 48; ++i) item.runaroundContour[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 5; ++i) item.outline[i] = 1000 * (i + 1);
    for (int i = 0; i < 4; ++i) item.auxValues[i] = 10 + i;
    item.auxWords[0] = -1;
    item.auxWords[1] = 2;
    item.backgroundShade = 0x8000;
    item.backgroundOpacity = 0x4000;
    item.backgroundColour = 9;
    item.field20Value = 21;
}

// The order of the arguments matters: a is the item read back and b its source, whose flagsWord
// may still lack the 0x2100 bits that a must have, as in 0x2101 against 0x0001. The id is not
// compared, so tests check it on their own. With old set, the opacity, field20Value and the
// geometry are skipped too.
bool sameCarriedFields(const ItemObject& a, const ItemObject& b, bool old) {
    return a.rotation == b.rotation && a.skew == b.skew && a.markNumber == b.markNumber &&
           a.anchorNumber == b.anchorNumber && (a.firstFlags & ~0x15) == (b.firstFlags & ~0x15) &&
           a.field18Flag == b.field18Flag && a.field8Flag == b.field8Flag && a.flagsWord == (b.flagsWord | 0x2100) &&
           a.flipVertical == b.flipVertical && a.flipHorizontal == b.flipHorizontal && a.constrained == b.constrained &&
           a.kind == b.kind && a.shapeCode == b.shapeCode && !std::memcmp(a.runaroundContour, b.runaroundContour, 48) &&
           !std::memcmp(a.outline, b.outline, 20) && !std::memcmp(a.auxValues, b.auxValues, 16) &&
           a.auxWords[0] == b.auxWords[0] && a.auxWords[1] == b.auxWords[1] && a.backgroundShade == b.backgroundShade &&
           a.backgroundColour == b.backgroundColour &&
           (old || (a.backgroundOpacity == b.backgroundOpacity && a.field20Value == b.field20Value &&
                    !std::memcmp(a.geometry.words, b.geometry.words, 56)));
}

TEST(ItemRecordForms, FullAndAlignedFormsRoundTripEveryField) {
    ItemObject item(kItemTextBox, 1);
    fill(item);
    // Starts zeroed because the full writer keeps bit 0x0004 from the buffer; leftover bytes could
    // turn the expected 0x0211 into 0x0215.
    StoredItemRecord full{};
    writeFullItemRecord(item, full);
    EXPECT_EQ(full.shapeCode, 12);
    EXPECT_EQ(full.flags2, 0x2101);
    EXPECT_EQ(full.flags1, 0x0211);
    AlignedItemRecord aligned{};
    writeAlignedItemRecord(item, aligned);
    for (bool viaAligned : {false, true}) {
        SCOPED_TRACE(viaAligned ? "aligned" : "full");
        // A different kind from the source, so the kinds can match only if the read sets it.
        ItemObject back(kItemLine, 1);
        back.itemId = 5;
        if (viaAligned) readAlignedItemRecord(back, aligned, false);
        else readFullItemRecord(back, full, false);
        EXPECT_EQ(back.itemId, 5) << "the id is taken only when asked";
        EXPECT_EQ(back.shapeCode, 12);
        EXPECT_TRUE(sameCarriedFields(back, item, false));
        EXPECT_FALSE(viaAligned ? itemMatchesAlignedRecord(back, aligned) : itemMatchesFullRecord(back, full))
            << "the ids differ";
        back.itemId = 77;
        EXPECT_TRUE(viaAligned ? itemMatchesAlignedRecord(back, aligned) : itemMatchesFullRecord(back, full));
        back.backgroundOpacity = 1;
        EXPECT_FALSE(viaAligned ? itemMatchesAlignedRecord(back, aligned) : itemMatchesFullRecord(back, full));
    }
}

TEST(ItemRecordForms, InMemoryHandlesAreWrittenAsZeroAndIgnoredWhenRead) {
    ItemObject item(kItemGroup, 1);
    StoredItemRecord full{};
    // Non-zero filler shows that the writer clears the references itself; in a zeroed record the
    // check would pass without that. The OR below is 0 only if each of the three is.
    std::memset(full.contentRefs, 0xEE, sizeof full.contentRefs);
    writeFullItemRecord(item, full);
    EXPECT_EQ(full.contentRefs[0] | full.contentRefs[1] | full.contentRefs[2], 0u);
    std::memset(full.contentRefs, 0xEE, sizeof full.contentRefs);
    ItemObject back(kItemGroup, 1);
    readFullItemRecord(back, full, true);  // nothing is dereferenced or disposed
    EXPECT_TRUE(itemMatchesFullRecord(back, full));
}

TEST(ItemRecordForms, TheLockBitByForm) {
    ItemObject group(kItemGroup, 1), member(kItemPictureBox, 1);
    member.parent = &group;
    member.constrained = 1;
    // The lock sits on the group, while the member's own locks are still clear. This tells the
    // forms that ask the item from the one that asks its group.
    group.deleteLock.registry.lockedFlag = 1;
    StoredItemRecord full{};
    full.flags1 = 0x0004;
    writeFullItemRecord(member, full);
    EXPECT_EQ(full.flags1 & 0x0004, 0x0004) << "the full form keeps the buffer's bit";
    AlignedItemRecord aligned{};
    writeAlignedItemRecord(member, aligned);
    EXPECT_EQ(aligned.flags1 & 0x0004, 0) << "the member's own locks are clear";
    OldStoredItemRecord old{};
    writeOldItemRecord(member, old);
    EXPECT_EQ(old.flags1 & 0x0004, 0x0004) << "a constrained member answers with its group's locks";
    member.editLock.registry.lockedFlag = 1;
    writeAlignedItemRecord(member, aligned);
    EXPECT_EQ(aligned.flags1 & 0x0004, 0) << "the edit lock does not count";
}

TEST(ItemRecordForms, TheOldFormFillsTheGeometryAndLeavesTheItemOpaque) {
    ItemObject item(kItemTextBox, 1);
    fill(item);
    // One lock of three is set. The old form does not keep which one it was, so the item read back
    // ends with move, resize and delete all locked.
    item.resizeLock.registry.lockedFlag = 1;
    OldStoredItemRecord old{};
    writeOldItemRecord(item, old);
    ItemObject back(kItemLine, 1);
    back.backgroundOpacity = 0x100;
    back.editLock.registry.lockedFlag = 1;  // a lock does not stop the read
    readOldItemRecord(back, old, true);
    EXPECT_EQ(back.itemId, 77);
    EXPECT_EQ(back.backgroundOpacity, 0x10000);
    // The shorter comparison is needed: the opacity is now 0x10000 against 0x4000 in the source,
    // and geometry words 3 and 9 are 0x10000 instead of the source's 103 and 109.
    EXPECT_TRUE(sameCarriedFields(back, item, true));
    EXPECT_EQ(back.geometry.words[0], item.geometry.words[0]);
    EXPECT_EQ(back.geometry.words[2], item.geometry.words[2]);
    EXPECT_EQ(back.geometry.words[3], 0x10000);
    EXPECT_EQ(back.geometry.words[9], 0x10000);
    EXPECT_EQ(back.geometry.words[8], item.geometry.words[8]);
    EXPECT_EQ(back.geometry.words[5], 0) << "bytes the old form does not carry keep the item's";
    EXPECT_TRUE(back.moveLock.locked() && back.resizeLock.locked() && back.deleteLock.locked());
}

TEST(ItemRecordForms, TheImageFormCarriesWhatOnlyMemoryKeeps) {
    auto spread = std::make_unique<SpreadRecord>(1);
    ItemObject group(kItemGroup, 1), following(kItemPictureBox, 1);
    ItemObject item(kItemTextBox, -2);
    fill(item);
    item.firstFlags |= 0x0004;
    item.spreadLink = spread.get();
    item.parent = &group;
    item.next = &following;
    item.linkValue = 41;
    item.auxPair[0] = 5;
    item.auxPair[1] = 6;
    item.thirdFlags = 0x0408;
    item.supplement.handles[1] = HandleNewClear(4);
    item.supplement.areas[0][3] = 7;
    item.supplement.values[10] = 9;
    item.supplementAreas[1][25] = 3;
    ItemRecordImage image{};
    writeItemRecordImage(item, image);
    EXPECT_EQ(image.full.flags1 & 0x0004, 0x0004) << "bit 2 is the item's own";
    // The image is packed: its handles are read and written as bytes.
    uint8_t* handles = image.supplement;
    uint32_t second;
    // Copied out because a uint32_t read straight from a packed address may be misaligned. Offset
    // 4 is handles[1], at 4 bytes a handle.
    std::memcpy(&second, handles + 4, 4);
    EXPECT_EQ(second, 0u) << "handles are written as 0";
    EXPECT_EQ(image.documentId, -2);

    const uint32_t bogus = 0xEEEE;  // never taken nor disposed
    std::memcpy(handles, &bogus, 4);
    ItemObject back(kItemLine, 1);
    // Set beforehand, so the null parent checked below must come from the read itself.
    back.parent = &group;
    readItemRecordImage(back, image);
    EXPECT_TRUE(sameCarriedFields(back, item, false));
    EXPECT_EQ(back.itemId, 77);
    EXPECT_EQ(back.firstFlags & 0x0004, 0x0004);
    EXPECT_EQ(back.spreadLink, spread.get());
    EXPECT_EQ(back.next, &following);
    EXPECT_EQ(back.parent, nullptr);
    EXPECT_EQ(back.linkValue, 41);
    EXPECT_EQ(back.auxPair[1], 6);
    EXPECT_EQ(back.thirdFlags, 0x0408);
    EXPECT_EQ(back.documentId, -2) << "sign-extended from 16 bits";
    EXPECT_EQ(back.supplement.handles[0], Handle());
    EXPECT_EQ(back.supplement.areas[0][3], 0) << "the 16-byte areas are cleared";
    EXPECT_EQ(back.supplement.values[10], 9);
    EXPECT_EQ(back.supplementAreas[1][25], 3);
    disposeSupplementHandle2(item);
    EXPECT_EQ(item.supplement.handles[1], Handle());
}

TEST(ItemRecordForms, CopyAndResetSpareTheIdTheKindAndTheOwnedHandles) {
    ItemObject from(kItemTextBox, 3), to(kItemGroup, 1), group(kItemGroup, 1);
    fill(from);
    // sameCarriedFields wants 0x2100 on the copy's side; with the bits already in the source, both
    // sides come to 0x2101.
    from.flagsWord = 0x2101;  // as the constrained and mirror flags say
    from.thirdFlags = 2;
    from.contentRefs[0] = HandleNewClear(4);
    to.itemId = 9;
    to.parent = &group;
    copyItemRecordFields(to, from);
    EXPECT_EQ(to.kind, kItemGroup);
    // The copy left the target's kind alone, so it is set by hand for the comparison, which
    // includes the kind.
    to.kind = from.kind;
    EXPECT_TRUE(sameCarriedFields(to, from, false));
    EXPECT_EQ(to.itemId, 9);
    EXPECT_EQ(to.parent, nullptr);
    EXPECT_EQ(to.documentId, 3);
    EXPECT_EQ(to.contentRefs[0], Handle()) << "the copy does not take the other item's handle";
    // The reset puts the kind and document id to 0 but leaves the item's id and content handle.
    // The handle is therefore not lost, and has to be disposed of separately afterwards.
    resetItemRecordFields(from);
    EXPECT_EQ(from.kind, 0);
    EXPECT_EQ(from.documentId, 0);
    EXPECT_EQ(from.rotation | from.backgroundShade | from.backgroundOpacity | from.thirdFlags, 0);
    EXPECT_EQ(from.itemId, 77);
    EXPECT_NE(from.contentRefs[0], Handle());
    disposeFirstContentRef(from);
    EXPECT_EQ(from.contentRefs[0], Handle());
}

}  // namespace
