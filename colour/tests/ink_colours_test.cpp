/*
 * Runs the ink-colour services against real colour tables: finding or making a model's inks,
 * checking and mending a table, asking modules which colours they use, refreshing library colours,
 * and marking the colours an output plate needs. Tests that pass a table use the fixture's scratch
 * one. The others open a scoped document and pass a null table. Many lookups pass 0 as their last
 * argument, which finds an ink but does not make one, so they rely on an earlier call having made
 * it. Handlers, output setups and queries that a test installs are removed in that test, since
 * they live outside the table.
 */
#include "colour/ink_colours.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_usage.h"
#include "colour/colour_value_text.h"
#include "colour/multi_ink_colours.h"
#include "colour/colour_space_stack.h"
#include "colour/output_item_colours.h"
#include "colour/tests/colour_test_support.h"
#include "document/tests/scoped_test_document.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"

namespace {

// Gives each test its own table filled with the built-in colours, so fixed ids such as 1, 5, 6 and
// 7 mean the process colours and no test sees colours added by another.
class InkColoursTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
    }
    void TearDown() override {
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    // Returns the id that the list assigned to its new colour. The id starts as kNoColour, so an
    // add that writes no id shows up as that value and not as a random number.
    int16_t add(const ColourDefinition& colour) {
        int16_t id = kNoColour;
        colourListOf(table)->addColourDefinition(colour, &id);
        return id;
    }
    // Reads the screen number from the low three bits of the first halftone byte, so a byte of
    // 0x0B would give 3. The higher bits are ignored.
    static uint8_t screenOf(const OrdinaryColour& c) {
        uint8_t halftone[24];
        c.halftone(halftone);
        return halftone[0] & 7;
    }
    ColourTable* table = nullptr;
};

TEST_F(InkColoursTest, InkColoursAreFoundOrMadeByModelAndComponent) {
    // With 0 as the last argument a missing ink is only reported. The same lookup succeeds further
    // down, once the call with 1 has made the ink.
    EXPECT_EQ(colourOfLibraryByIndex(table, kCmykModel, 2, 0), kNoColour);
    const int16_t yellow = colourOfLibraryByIndex(table, kCmykModel, 2, 1);
    ASSERT_GE(yellow, 0);
    EXPECT_EQ(colourOfLibraryByIndex(table, kCmykModel, 2, 0), yellow) << "found the second time";
    const auto* ink = dynamic_cast<const OrdinaryColour*>(colourObjectOf(table, yellow));
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->flags(), kInkColourFlags);
    EXPECT_EQ(colourHasProperty(table, yellow, 107), 1);
    char value[kColourValueTextBytes] = {};
    uint32_t model = 0;
    getColourValue(table, yellow, kColourValueFirst, &model, value);
    EXPECT_EQ(model, kCmykModel);
    // Goes the other way: the stored value alone must lead back to component 2, the index the ink
    // was made from.
    EXPECT_EQ(callColourModel402(kCmykModel, value), 2);

    // The screens follow message 404: components 0, 1, 2 and beyond.
    struct Case {
        int32_t component;
        uint8_t screen;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 4}}) {
        // Passing 1 works for component 2 as well, which already exists, because an existing ink
        // is returned and not made again.
        const int16_t id = colourOfLibraryByIndex(table, kCmykModel, c.component, 1);
        EXPECT_EQ(screenOf(*dynamic_cast<const OrdinaryColour*>(colourObjectOf(table, id))), c.screen) << c.component;
    }
    // The six-colour inks carry their Lab reference.
    const int16_t sixth = colourOfLibraryByIndex(table, kSixColourModel, 5, 1);
    ReferenceColour ref;
    getColourReference(table, sixth, &ref);
    EXPECT_EQ(ref.kind, kReferenceLab);

    // RGB is asked with 1, so the refusal comes from the model and not from a forbidden creation.
    // The error word is read straight afterwards, while it still belongs to this call.
    EXPECT_EQ(colourOfLibraryByIndex(table, kRgbModel, 0, 1), kNoColour);
    EXPECT_EQ(colourErrorWord(), 26) << "RGB is not made of inks";

    // Process colours stand for the four-plate inks.
    EXPECT_EQ(resolveProcessColourId(table, 6), colourOfLibraryByIndex(table, kCmykModel, 1, 0));
    EXPECT_EQ(resolveProcessColourId(table, 1), colourOfLibraryByIndex(table, kCmykModel, 3, 0));
    EXPECT_EQ(resolveProcessColourId(table, 9), 9);
}

TEST_F(InkColoursTest, TheCheckFindsFaultsAndMendsWhatItMay) {
    EXPECT_EQ(checkColourTable(table, 0), 0u);
    ColourTable* empty = newScratchColourTable();
    // An empty table fails the count check even with mending allowed: the missing colours are
    // reported, not added.
    EXPECT_EQ(checkColourTable(empty, 1), kTableCheckCount);
    deleteColourTableHolder(&empty);
    ColourTable none;
    EXPECT_EQ(checkColourTable(&none, 1), kTableCheckNoTable) << "no colour list";

    // A multi-ink colour whose flags are wrong: mended only when allowed.
    MultiInkColour mix;
    mix.setName("Mix");
    mix.setFlags(kColourFlagInk);
    const int16_t mixId = add(mix);
    // With 0 the check names the fault and leaves the table alone. With 1 it answers
    // kTableCheckMended, and the next plain check must return 0, which shows that the mend was
    // stored.
    EXPECT_EQ(checkColourTable(table, 0), uint32_t(kTableCheckMultiInkFlags));
    EXPECT_EQ(checkColourTable(table, 1), kTableCheckMended);
    EXPECT_EQ(colourObjectOf(table, mixId)->flags(), kColourFlagSpot);
    EXPECT_EQ(checkColourTable(table, 0), 0u) << "mended for good";

    // An ink colour marked with bit 1.
    OrdinaryColour ink;
    ink.setName("Ink");
    ink.setFlags(kColourFlagInk | kColourFlagSpot);
    const std::string cyan = colourValue(kCmykModel, {0xFFFF, 0, 0, 0});
    int32_t first = kColourValueFirst;
    uint32_t cmyk = kCmykModel;
    ink.setValue(&first, &cmyk, cyan.c_str());
    // The multi-ink colour is already mended here, so the ink's own fault is the only one the next
    // check can report.
    const int16_t inkId = add(ink);
    EXPECT_EQ(checkColourTable(table, 0), uint32_t(kTableCheckInkSpot));
    EXPECT_EQ(checkColourTable(table, 1), kTableCheckMended);
    EXPECT_FALSE(colourObjectOf(table, inkId)->flags() & kColourFlagSpot);

    // A component whose ink is gone.
    const int32_t component = addComponent(table, [&] {
        // The record is static because the lambda returns its address, which must still be valid
        // when addComponent reads it.
        static InkSourceRecord r{};
        r.colourId = mixId;
        r.inkColourId = inkId;
        return &r;
    }());
    ASSERT_NE(component, 0);
    auto* stored = dynamic_cast<MultiInkColour*>(colourObjectOf(table, mixId));
    InkSourceRecord r;
    // The component is read into a copy, pointed at id 999, which no colour here has, and written
    // back. The check is then run with mending allowed and still reports the fault, as it has no
    // ink to put in its place.
    stored->getComponent(component, &r);
    r.inkColourId = 999;
    stored->putComponent(component, r);
    EXPECT_EQ(checkColourTable(table, 1), uint32_t(kTableCheckMissingInk));
}

TEST_F(InkColoursTest, AProcessColourMadeAnInkTurnsBackAndItsUsersTakeTheInk) {
    // Cyan marked as an ink, used by a multi-ink colour.
    ColourResource* entry = colourEntryOf(table, 5);
    // Works on a copy of the definition, so the table changes only through
    // replaceColourDefinition.
    OrdinaryColour cyan(*dynamic_cast<OrdinaryColour*>(entry->definition.get()));
    cyan.setFlags(cyan.flags() | kColourFlagInk);
    // The spot bit has to go as well: an ink that keeps it is a different fault, the one reported
    // as kTableCheckInkSpot in the test above.
    cyan.setFlags(cyan.flags() & ~kColourFlagSpot);
    colourListOf(table)->replaceColourDefinition(*entry, cyan, 1);
    ASSERT_EQ(colourHasProperty(table, 5, 107), 1);
    MultiInkColour mix;
    mix.setName("Mix");
    mix.setFlags(kColourFlagSpot);
    const int16_t mixId = add(mix);
    InkSourceRecord r{};
    r.colourId = mixId;
    r.inkColourId = 5;
    const int32_t component = addComponent(table, &r);
    ASSERT_NE(component, 0);

    // Compares only the low 16 bits of the result, so anything reported above them does not fail
    // the test.
    EXPECT_EQ(checkColourTable(table, 1) & 0xFFFF, 0u);
    EXPECT_EQ(colourHasProperty(table, 5, 107), 0);
    EXPECT_EQ(colourHasProperty(table, 5, 1), 0) << "a process colour again";
    // Looked up with 0, so the cyan ink must have been made by the check itself. The component is
    // then read again to see that its ink id moved from 5 to the new ink.
    const int16_t cyanInk = colourOfLibraryByIndex(table, kCmykModel, 0, 0);
    ASSERT_GE(cyanInk, 0);
    ASSERT_EQ(componentById(table, component, &r), 1);
    EXPECT_EQ(r.inkColourId, cyanInk);
}

// The handler receives nothing but the block, so the test passes it the two ids through these
// globals, which must be set before the hook runs.
int16_t usedByModule, markedBefore;
int32_t answerUse(void* block) {
    auto* words = static_cast<int32_t*>(block);
    int16_t id;
    // The colour id is the 16-bit value at byte offset 16 of the block, and the answer goes into
    // the third word, at offset 8.
    memcpy(&id, words + 4, 2);
    EXPECT_NE(id, markedBefore) << "already marked: not asked";
    // Says yes for the marked colour too, so a needless question about it could also disturb its
    // mark, which the test expects to stay 1.
    words[2] = id == usedByModule || id == markedBefore;
    return 0;
}

TEST_F(InkColoursTest, ModulesSayWhichColoursTheyUse) {
    ScopedTestDocument document;
    int16_t ids[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(addColourObject(nullptr, 0, &ids[i]), 0);
        const std::string name = "Asked colour " + std::to_string(i);
        ASSERT_EQ(setColourName(nullptr, ids[i], 0, name.c_str()), 1);
    }
    usedByModule = ids[0];
    markedBefore = ids[1];
    Handle usage = newColourUsageTable();
    markColourUsage(usage, markedBefore, 1);
    // Run before the hook bus is started: the call still succeeds and leaves the table as it was,
    // so the mark seen later can only come from the handler.
    EXPECT_EQ(markColoursUsedByModules(usage), 0) << "no module asked";
    EXPECT_EQ(handleTableEntry(usage, usedByModule), 0);
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourUsedByModule, answerUse, 1, 100, &handle), 0);
    EXPECT_EQ(markColoursUsedByModules(usage), 0);
    EXPECT_EQ(handleTableEntry(usage, usedByModule), kUsedForOutput);
    EXPECT_EQ(handleTableEntry(usage, markedBefore), 1);
    EXPECT_EQ(handleTableEntry(usage, ids[2]), 0);
    unregisterHookHandler(kHookColourUsedByModule, handle);
    stopHookBus();
    disposeHandleAt(usage);
}

// A model whose values of an older form ("old ...") are rewritten ("new ...").
int32_t rewritingModel(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    // A call that another callback has already handled is left untouched, result included.
    if (call->handled) return 0;
    call->handled = 1;
    call->result = 0;
    if (call->message == 7) call->result = 1;
    if (call->message == 17) {
        const char* stored = colourCallPointer<const char>(call->args[0]);
        char* out = colourCallPointer<char>(call->args[1]);
        // The first four bytes of a value are the model's code, so the text starts at offset 4.
        // They are copied as they are, then "old 12" becomes "new" followed by the rest from
        // offset 7, giving "new 12". Any other text leaves the result 0, and the value stays as
        // stored.
        if (stored && out && strncmp(stored + 4, "old", 3) == 0) {
            memcpy(out, stored, 4);
            strcpy(out + 4, "new");
            strcat(out + 4, stored + 7);
            call->result = 1;
        }
    }
    return 0;
}

TEST_F(InkColoursTest, RefreshingLibraryColoursRewritesOldValuesAndMakesInks) {
    ColourTable bare;
    EXPECT_EQ(refreshLibraryColours(&bare), 0) << "no colour list";
    const uint32_t code = fourCC("TsRw");
    ASSERT_EQ(registerColourModelCallback(code, rewritingModel), 1);
    std::string old = "TsRwold 12", kept = "TsRwkept";
    // The first four characters only reserve room. They are overwritten with the code's bytes as
    // they lie in memory, whose order need not match the text.
    memcpy(&old[0], &code, 4);
    memcpy(&kept[0], &code, 4);
    OrdinaryColour c;
    c.setName("Rewritten");
    int32_t which = kColourValueFirst;
    uint32_t model = code;
    c.setValue(&which, &model, old.c_str());
    const int16_t rewritten = add(c);
    c.setName("Kept");
    // Set again before the second call because setValue takes it by pointer and may have changed
    // it.
    which = kColourValueFirst;
    c.setValue(&which, &model, kept.c_str());
    const int16_t unchanged = add(c);

    // Cleared first, so that the 68 read afterwards must have been written by the refresh.
    colourListOf(table)->list().store().tableValue = 0;
    EXPECT_EQ(refreshLibraryColours(table), 1);
    EXPECT_EQ(colourListOf(table)->list().store().tableValue, 68);
    char value[kColourValueTextBytes] = {};
    getColourValue(table, rewritten, kColourValueFirst, &model, value);
    EXPECT_STREQ(value + 4, "new 12");
    getColourValue(table, unchanged, kColourValueFirst, &model, value);
    EXPECT_STREQ(value + 4, "kept");
    // These lookups cannot make inks, so each one that succeeds was made by the refresh.
    for (int i = 0; i < 4; ++i) EXPECT_GE(colourOfLibraryByIndex(table, kCmykModel, i, 0), 0) << "CMYK ink " << i;
    for (int i = 0; i < 6; ++i) EXPECT_GE(colourOfLibraryByIndex(table, kSixColourModel, i, 0), 0) << "six-colour ink " << i;
    const int32_t count = countColours(table, 0x10);
    EXPECT_EQ(refreshLibraryColours(table), 1);
    EXPECT_EQ(countColours(table, 0x10), count) << "inks are made once";
}

TEST_F(InkColoursTest, PlateFlagsMarkTheColoursOfTheirPlates) {
    ScopedTestDocument document;
    // All six inks must exist beforehand, because the lookups in the separated cases pass 0 and
    // need a real id to test for a mark.
    for (int32_t i = 0; i < 6; ++i) ASSERT_GE(colourOfLibraryByIndex(nullptr, kSixColourModel, i, 1), 0) << i;
    auto marked = [](Handle usage, int16_t id) { return (handleTableEntry(usage, id) & kUsedForOutput) != 0; };
    // Process colours cyan 5, magenta 6, yellow 7 and black 1.
    struct Case {
        uint32_t flags;
        bool c, m, y, k;
    };
    // Bit 0x20 alone marks all four process colours. Adding 0x10000 marks none of them, and adding
    // 0x20000 to that marks all four again. The remaining rows each select one colour, with 0x10
    // and 0x40 both giving black.
    const Case cases[] = {
        {0x20, true, true, true, true},      {0x10020, false, false, false, false},
        {0x30020, true, true, true, true},   {0x1, true, false, false, false},
        {0x100, false, true, false, false},  {0x4, false, false, true, false},
        {0x10, false, false, false, true},   {0x40, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Handle usage = newColourUsageTable();
        OutputPlateRecord record{c.flags, nullptr};
        EXPECT_EQ(markPlateColours(kCmykModel, &record, usage), 0);
        EXPECT_EQ(marked(usage, 5), c.c);
        EXPECT_EQ(marked(usage, 6), c.m);
        EXPECT_EQ(marked(usage, 7), c.y);
        EXPECT_EQ(marked(usage, 1), c.k);
        // Unseparated output of another model marks the process colours alike.
        disposeHandleAt(usage);
        // A fresh usage table keeps the marks of the first call from answering for the second.
        usage = newColourUsageTable();
        EXPECT_EQ(markPlateColours(kSixColourModel, &record, usage), 0);
        EXPECT_EQ(marked(usage, 5), c.c);
        disposeHandleAt(usage);
    }

    // The record's further ids are marked; an id with bit 15 set is passed over.
    Handle ids = HandleNew(4);
    // The handle's four bytes hold two 16-bit ids. As a 16-bit pattern -4 is 0xFFFC, so bit 15 is
    // set and it is skipped, while 12 is marked. The record's flags are 0, so no mark comes from a
    // plate bit.
    const int16_t further[2] = {12, -4};
    memcpy(*ids, further, 4);
    Handle usage = newColourUsageTable();
    OutputPlateRecord record{0, ids};
    EXPECT_EQ(markPlateColours(kCmykModel, &record, usage), 0);
    EXPECT_TRUE(marked(usage, 12));
    EXPECT_FALSE(marked(usage, 5));
    disposeHandleAt(usage);

    // Separated output of a model made of inks marks the inks its plate bits select.
    int32_t setupWord = 0;
    // The setup is known by its address, so the same one is pushed and popped, and the separated
    // cases must run between the two calls.
    pushOutputSetup(reinterpret_cast<OutputSetup*>(&setupWord));
    setOutputSeparationsQuery([] { return true; });
    struct InkCase {
        uint32_t flags;
        std::vector<int32_t> inks;
    };
    const int32_t black = callColourModel403(kSixColourModel);
    // The same bits mean something else here: 0x1, which marked the process cyan above, selects no
    // ink, and 0x10 selects whichever component the model names as its black.
    for (const InkCase& c : {InkCase{0x20, {0, 1, 2, 3, 4, 5}}, InkCase{0x10, {black}},
                             InkCase{1u << 9, {2}}, InkCase{0x1, {}}}) {
        SCOPED_TRACE(c.flags);
        usage = newColourUsageTable();
        record = OutputPlateRecord{c.flags, nullptr};
        EXPECT_EQ(markPlateColours(kSixColourModel, &record, usage), 0);
        for (int32_t i = 0; i < 6; ++i) {
            const bool expected = std::find(c.inks.begin(), c.inks.end(), i) != c.inks.end();
            EXPECT_EQ(marked(usage, colourOfLibraryByIndex(nullptr, kSixColourModel, i, 0)), expected) << i;
        }
        EXPECT_FALSE(marked(usage, 5)) << "the process cyan is no plate of this model";
        disposeHandleAt(usage);
    }
    // The query is global, so it is cleared before the test ends. Otherwise later output tests
    // would still be told that output is separated.
    setOutputSeparationsQuery(nullptr);
    popOutputSetup(reinterpret_cast<OutputSetup*>(&setupWord));
    disposeHandleAt(ids);
}

}  // namespace
