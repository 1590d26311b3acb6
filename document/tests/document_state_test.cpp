/*
 * Checks the state a document carries while it is open: its merged type settings, its modified
 * byte with the saved history, and the listeners told of events. Settings live in an own block
 * that is ORed into an effective one when read, so earlier bits persist until a preset replaces
 * the block. The modified state of a layout without a project also takes in its text tables, their
 * store and its pictures, and saving or restoring it works by token from the newest entry back.
 * Listeners are registered by address and hear an event once, however often they were added.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "document/document_listener.h"
#include "document/document_model.h"
#include "document/layout_type_settings.h"
#include "document/modified_state.h"
#include "document/tests/document_test_support.h"
#include "pictures/picture_registry.h"
#include "document/layout_type_table.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Takes a snapshot of the raw bytes. Merging hands back a pointer to the record's block, so
// comparing two results needs copies made at the time.
Bytes bytesOf(const LayoutTypeSettings& s) {
    const auto* p = reinterpret_cast<const uint8_t*>(&s);
    return Bytes(p, p + sizeof s);
}

TEST_F(DocumentTableTest, TypeSettingsMergeTheOwnBlockIntoTheEffectiveOne) {
    DocumentRecord& r = record(openDocument());
    // With every own bit set, a bit still 0 in the result is one that merging leaves out.
    std::memset(static_cast<void*>(&r.ownTypeSettings), 0xFF, sizeof r.ownTypeSettings);
    const Bytes first = bytesOf(*mergeDocumentChangeFlags(r));
    EXPECT_EQ(first, bytesOf(*mergeDocumentChangeFlags(r))) << "reading twice gives the same block";

    // The parts that merging leaves alone stay as the zeroed effective block had them.
    struct Unmerged { int byte; uint8_t bits; };
    // Each entry names a byte and the bits in it that do not merge. For byte 2 with 0x18 the two
    // checks together demand exactly 0xE7; where the mask is 0xFF the whole byte must stay 0.
    const Unmerged unmerged[] = {{2, 0x18}, {21, 0x08}, {24, 0xF0}, {25, 0xFF}, {28, 0xFF}, {31, 0xFF},
                                 {32, 0x40}, {44, 0xFF}, {47, 0xFF}};
    for (const Unmerged& u : unmerged) {
        EXPECT_EQ(first[u.byte] & u.bits, 0) << "byte " << u.byte;
        EXPECT_EQ(first[u.byte] | u.bits, 0xFF) << "the other bits of byte " << u.byte << " merge";
    }
    // ORing combines numbers by their bits and does not choose one: 40 and 92 would give 124.
    EXPECT_EQ(first[11], 0xFF) << "numeric fields are ORed too";

    // A preset replaces the effective block; the next read ORs the own block into it.
    LayoutTypeRecord preset{};
    preset.typeId = fourCC("TSTp");
    preset.settings.flags12[0] = 0x0F;
    preset.settings.further[10] = 0x80;  // byte 28, not merged: kept from the preset
    presetTable().push_back(preset);
    std::memset(static_cast<void*>(&r.ownTypeSettings), 0, sizeof r.ownTypeSettings);
    // The own block holds the upper half of the byte and the preset the lower, so 0xF0 | 0x0F =
    // 0xFF shows that both took part.
    r.ownTypeSettings.flags12[0] = 0xF0;
    EXPECT_EQ(setDocumentPreset(r, static_cast<int32_t>(fourCC("TSTp"))), 0);
    EXPECT_EQ(r.presetKey, static_cast<int32_t>(fourCC("TSTp")));
    const LayoutTypeSettings* merged = mergeDocumentChangeFlags(r);
    EXPECT_EQ(merged->flags12[0], 0xFF);
    EXPECT_EQ(merged->further[10], 0x80);
    // An unknown key is refused with -192.
    EXPECT_EQ(setDocumentPreset(r, static_cast<int32_t>(fourCC("none"))), -192);
    presetTable().pop_back();

    // The override puts another block in place of the own one and brings both back.
    const Bytes own = bytesOf(r.ownTypeSettings), effective = bytesOf(r.typeSettings);
    {
        LayoutTypeSettings other{};
        other.labelLengthLimit = 7;
        LayoutTypeSettingsOverride guard(r, other);
        // The other block is ORed into what the effective block already holds, so further bits may
        // be set. The mask looks at the three bits of the 7 alone.
        EXPECT_EQ(mergeDocumentChangeFlags(r)->labelLengthLimit & 7, 7);
    }
    // Both blocks are compared, because the merge inside the scope changed the effective one as
    // well.
    EXPECT_EQ(bytesOf(r.ownTypeSettings), own);
    EXPECT_EQ(bytesOf(r.typeSettings), effective);
}

struct StateProbe : ModifiedStateListener {
    std::vector<uint8_t> heard;
    void modifiedStateChanged(uint8_t state) override { heard.push_back(state); }
};

TEST_F(DocumentTableTest, TheModifiedStateTellsItsListenersOfChangesOnly) {
    DocumentRecord& r = record(openDocument());
    StateProbe probe;
    addModifiedStateListener(r, &probe);
    // The second registration is deliberate: it must not make the probe hear a change twice.
    addModifiedStateListener(r, &probe);
    // The result is the previous state, so the three calls give 0, 3 and 3. The middle one changes
    // nothing and the listener stays silent.
    EXPECT_EQ(setDocumentModifiedState(r, 3), 0);
    EXPECT_EQ(setDocumentModifiedState(r, 3), 3) << "the same state again";
    EXPECT_EQ(setDocumentModifiedState(r, 0), 3);
    EXPECT_EQ(probe.heard, (std::vector<uint8_t>{3, 0})) << "once per change, however often it registered";
    removeModifiedStateListener(r, &probe);

    // Without a project the layout folds in its text tables, their store and its pictures
    // (a picture's file path followed); becoming clean clears each.
    TextAttributeTables* tables = r.model->textAttributeTables;
    ASSERT_NE(r.model->pictureRegistry, nullptr);
    const std::pair<const char*, ChangeState*> parts[] = {{"text tables", &tables->changeState},
                                                          {"text store", &tables->textStore.changeState},
                                                          {"pictures", &r.model->pictureRegistry->changeState}};
    for (const auto& [name, part] : parts) {
        SCOPED_TRACE(name);
        // The record's own byte is 0, so the 1 read back comes from this part. The parts are taken
        // one at a time to show that each is looked at.
        part->setChanged(1);
        EXPECT_EQ(documentModifiedState(r), 1) << "its own byte is 0, a part changed";
        setDocumentModifiedState(r, 3);
        setDocumentModifiedState(r, 0);
        EXPECT_EQ(part->changed(), 0);
        EXPECT_EQ(documentModifiedState(r), 0);
        // Here the own byte is already 0, so setting 0 is no change for the record. The parts must
        // be cleared all the same, or the document would go on reading as modified.
        part->setChanged(1);
        setDocumentModifiedState(r, 0);
        EXPECT_EQ(documentModifiedState(r), 0) << "clean while its own byte is clean already";
    }
}

TEST_F(DocumentTableTest, SavedStatesAreFiftyDeepAndMatchedByToken) {
    DocumentRecord& r = record(openDocument());
    // Odd tokens save state 3 and even ones 0, so neighbouring entries differ and a pop of the
    // wrong one is noticed. With 51 pushes and room for 50, token 1 falls out.
    for (int32_t token = 1; token <= 51; ++token) {
        setDocumentModifiedState(r, static_cast<uint8_t>(token % 2 ? 3 : 0));
        pushModifiedState(r, token);
    }
    EXPECT_EQ(r.modifiedHistory.size(), 50u);
    EXPECT_EQ(r.modifiedHistory.oldest().token, 2) << "the 51st push dropped the oldest";
    EXPECT_EQ(r.model->textAttributeTables->changeState.history().size(), 50u)
        << "a layout without project saves its text tables' state too";
    EXPECT_EQ(r.model->pictureRegistry->changeState.history().size(), 50u) << "and its pictures' state";

    setDocumentModifiedState(r, 0);
    // A pop must name the newest token, which is 51. The refusal with 12 changes neither the state
    // nor the stack, as the next pop shows by succeeding.
    EXPECT_EQ(popModifiedState(r, 50), 12) << "not the last token pushed";
    EXPECT_EQ(r.modifiedState, 0);
    EXPECT_EQ(popModifiedState(r, 51), 0);
    // The state was set to 0 before the pops, so this 3 can only have come from the entry for
    // token 51.
    EXPECT_EQ(r.modifiedState, 3);
    EXPECT_EQ(popModifiedState(r, 50), 0);
    EXPECT_EQ(r.modifiedState, 0);
}

// Hears every event, counting each operation by name.
struct EventProbe : DocumentListener {
    std::vector<std::string> heard;
    void linesRecomposed(int32_t, int32_t, int32_t) override { heard.push_back("lines"); }
    void itemChanged(ItemObject*, int32_t, int32_t) override { heard.push_back("changed"); }
    void itemTouched(ItemObject*) override { heard.push_back("touched"); }
    void documentRefresh() override { heard.push_back("refresh"); }
    void documentRenamed() override { heard.push_back("renamed"); }
    void moduleNotice(int32_t* a, int32_t* b, int32_t d) override {
        heard.push_back("module " + std::to_string(*a) + " " + std::to_string(*b) + " " + std::to_string(d));
    }
    void itemRemoved(ItemObject*) override { heard.push_back("removed"); }
    void documentClosing() override { heard.push_back("closing"); }
    // Hands its first number back, so the test can follow the answer to where the caller puts it.
    int32_t itemViewEvent(ItemObject*, int32_t a, int32_t, int16_t, uint8_t) override {
        heard.push_back("view");
        return a;
    }
};

TEST_F(DocumentTableTest, ListenersAreToldOfEveryEventOnce) {
    const DocumentIndex index = openDocument();
    DocumentRecord& r = record(index);
    EventProbe a, b;
    addDocumentListener(r, &a);
    addDocumentListener(r, &b);
    // Adding the first listener again must not double its entries in the list compared below.
    addDocumentListener(r, &a);
    broadcastLinesRecomposed(r, 1, 2, 3);
    broadcastItemChanged(r, nullptr, 2, 0);
    broadcastItemTouched(r, nullptr);
    broadcastDocumentRefresh(r);
    broadcastDocumentRenamed(r);
    broadcastItemRemoved(r, nullptr);
    notifyItemViewControls(r, nullptr, 7, 0, 0, 0);
    EXPECT_EQ(lastErrorCode(), 7) << "the controls' answer becomes the error code";
    // Of the four numbers the third is not passed on: 10, 20, 30, 40 arrive at the listener as 10,
    // 20 and 40.
    EXPECT_EQ(notifyDocumentListenersById(r.documentId, 10, 20, 30, 40), 0);
    EXPECT_EQ(notifyDocumentListenersById(30000, 1, 2, 3, 4), 0) << "an unknown id does nothing";
    // The two ids without a document are answered differently: an unknown one gives 0, while -1
    // gives the error 4. Neither reaches the listeners, whose lists hold a single module entry.
    EXPECT_EQ(notifyDocumentListenersById(-1, 1, 2, 3, 4), 4);
    const std::vector<std::string> want = {"lines", "changed", "touched", "refresh", "renamed",
                                           "removed", "view", "module 10 20 40"};
    EXPECT_EQ(a.heard, want);
    EXPECT_EQ(b.heard, want);
    // One listener is removed before the close and the other stays, so the closing event must
    // appear in the first list and be absent from the second.
    removeDocumentListener(r, &b);
    table().closeDocument(index);
    EXPECT_EQ(a.heard.back(), "closing");
    EXPECT_EQ(b.heard.back(), "module 10 20 40") << "a removed listener hears no more";
}

}  // namespace
