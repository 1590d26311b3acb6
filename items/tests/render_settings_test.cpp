// Render settings and the add-on entries over them: the defaults, the codes of every entry
// for null and refused arguments, the entry Handles, the option bits and the path copies.
#include "items/render_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "colour/colour_space_stack.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

// Drives the render settings object, the record inside it and its option words through their entry
// functions, each of which returns 0 or an error code and hands results back through out pointers.
// The tests go from fresh defaults to refused arguments, then to the module table that publishes
// the entries by slot number, and last to data copied in and out. Each test builds its own
// objects, but the last error code is shared by the entries, so it has to be read right after the
// call it belongs to.
TEST(RenderSettings, ANewObjectHasTheDefaults) {
    RenderSettings* s = nullptr;
    ASSERT_EQ(newRenderSettings(&s), 0);
    ASSERT_TRUE(s);
    const RenderSettingsRecord& r = s->record;
    EXPECT_EQ(r.offsetX + r.offsetY + r.canvasWidth + r.canvasHeight, 0.0);
    EXPECT_EQ(r.resolutionX, kDefaultRenderResolution);
    EXPECT_EQ(r.resolutionY, kDefaultRenderResolution);
    EXPECT_EQ(r.scaleX, 1.0);
    EXPECT_EQ(r.scaleY, 1.0);
    EXPECT_EQ(r.pathObject, nullptr);
    EXPECT_EQ(r.deviceValue, 72);
    int32_t background[6] = {};
    ASSERT_EQ(renderBackground(&s->record, background), 0);
    EXPECT_EQ(background[0], 0x10000);
    EXPECT_EQ(background[1], 0x10000);
    EXPECT_EQ(background[2], 1) << "colour id 1, half-word 0";
    // The OR of the three words is 0 only when each of them is 0, so one check covers them all.
    EXPECT_EQ(background[3] | background[4] | background[5], 0);
    uint32_t space = 0;
    ASSERT_EQ(renderSettingsColourSpace(s, &space), 0);
    EXPECT_EQ(space, kDisplayColourSpace);
    EXPECT_TRUE(s->entries.empty());
    EXPECT_EQ(s->options.bits | s->options.second, 0u);
    EXPECT_EQ(deleteRenderSettings(s), 0);

    // A record made on its own starts zeroed, unlike the one inside a settings object: its
    // resolution and scale are 0 and its colour id is 0, not 1.
    RenderSettingsRecord* blank = nullptr;
    ASSERT_EQ(newRenderSettingsRecord(&blank), 0);
    EXPECT_EQ(blank->resolutionX + blank->scaleX, 0.0);
    EXPECT_EQ(blank->backgroundColourId, 0);
    EXPECT_EQ(deleteRenderSettingsRecord(blank), 0);
}

// Every entry with a null first argument answers 4 and sets the error pair; those that
// take an out or a source answer 5 for a null one.
TEST(RenderSettings, EveryEntryChecksItsArguments) {
    RenderSettings settings;
    // A reference into settings, not a copy, so a refused setter that still wrote its value would
    // show in the field checks after the loop.
    RenderSettingsRecord& rec = settings.record;
    RenderOptions opt;
    // The call is wrapped in a function so that it runs inside the loop, just before its error
    // code is read. The slot serves only to label a failure.
    struct Case {
        int slot;
        std::function<int32_t()> call;
        int32_t want;
    };
    // The first argument is checked before the second: slot 4353 with both null answers 4, not 5.
    // Code 5 also covers refused values, here negative sizes, resolutions and scales, and colour
    // space 0. NaN needs its own care in the setters, because a plain "value < 0" test is false
    // for it.
    std::vector<Case> cases = {
        {4351, [] { return newRenderSettings(nullptr); }, 4},
        {4352, [] { return deleteRenderSettings(nullptr); }, 4},
        {4353, [] { return renderSettingsRecordOf(nullptr, nullptr); }, 4},
        {4353, [&] { return renderSettingsRecordOf(&settings, nullptr); }, 5},
        {4354, [&] { return setRenderSettingsRecord(&settings, nullptr); }, 5},
        {4355, [&] { return renderSettingsEntries(&settings, nullptr); }, 5},
        {4356, [] { return setRenderSettingsEntries(nullptr, nullptr); }, 4},
        {4356, [&] { return setRenderSettingsEntries(&settings, nullptr); }, 5},
        {4357, [&] { return renderSettingsColourSpace(&settings, nullptr); }, 5},
        {4358, [&] { return setRenderSettingsColourSpace(&settings, 0); }, 5},
        {4358, [&] { return setRenderSettingsColourSpace(&settings, kNoColourSpace); }, 5},
        {4359, [&] { return renderSettingsOptionsOf(&settings, nullptr); }, 5},
        {4360, [&] { return setRenderSettingsOptions(&settings, nullptr); }, 5},
        {4361, [] { return newRenderSettingsRecord(nullptr); }, 4},
        {4362, [] { return deleteRenderSettingsRecord(nullptr); }, 4},
        {4363, [&] { return renderOffset(&rec, nullptr); }, 5},
        {4364, [] { return setRenderOffset(nullptr, 1, 2); }, 4},
        {4366, [&] { return setRenderCanvasWidth(&rec, -1); }, 5},
        {4368, [&] { return setRenderCanvasHeight(&rec, std::nan("")); }, 5},
        {4370, [&] { return setRenderResolutionX(&rec, -0.001); }, 5},
        {4372, [&] { return setRenderResolutionY(nullptr, 1); }, 4},
        {4373, [&] { return renderScaleX(&rec, nullptr); }, 5},
        {4374, [&] { return setRenderScaleX(&rec, -0.5); }, 5},
        {4376, [&] { return setRenderScaleY(&rec, -INFINITY); }, 5},
        {4377, [&] { return renderPath(&rec, nullptr); }, 5},
        {4378, [&] { return setRenderPath(&rec, nullptr); }, 5},
        {4379, [&] { return renderBackground(&rec, nullptr); }, 5},
        {4380, [] { return setRenderBackground(nullptr, 0, 0, 0, 0, 0, 0); }, 4},
        {4381, [&] { return renderDeviceValue(&rec, nullptr); }, 5},
        {4382, [] { return setRenderDeviceValue(nullptr, 1); }, 4},
        {4383, [] { return newRenderOptions(nullptr); }, 4},
        {4384, [] { return deleteRenderOptions(nullptr); }, 4},
        {4427, [] { return clearRenderOptions(nullptr); }, 4},
        {4385, [&] { return renderOptionBit0(&opt, nullptr); }, 5},
        {4386, [] { return setRenderOptionBit0(nullptr, 1); }, 4},
        {4425, [] { return renderOptionBit5(nullptr, nullptr); }, 4},
        {4433, [] { return setRenderOptionBit23(nullptr, 1); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(c.call(), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
    }
    EXPECT_EQ(rec.scaleX, 1.0) << "refused values leave the field";
    EXPECT_EQ(rec.canvasWidth, 0.0);
    // Zero is the lowest scale accepted, where -0.5 was refused. The successful call also resets
    // the error code, which the last case in the table had left at 4.
    EXPECT_EQ(setRenderScaleX(&rec, 0.0), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(rec.scaleX, 0.0);
}

TEST(RenderSettings, TheTableHoldsTheEntriesAndTheBitsInTheirSlots) {
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    std::set<int> slots;
    for (int slot = 4351; slot <= 4433; ++slot)
        if (moduleSlotObject(*table, slot)) slots.insert(slot);
    // The range 4351 to 4433 holds 83 numbers and empty slots are not inserted, so a count of 83
    // means there is no gap.
    EXPECT_EQ(slots.size(), 83u);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::renderOptionBit4>(*table), &renderOptionBit4);
    EXPECT_EQ(moduleSlot::renderOptionBit4, 4393);
    EXPECT_EQ(moduleSlot::renderOptionBit5, 4425);
    EXPECT_EQ(moduleSlot::setRenderOptionBit5, 4426);
    EXPECT_EQ(moduleSlot::renderOptionBit6, 4395);
    EXPECT_EQ(moduleSlot::setRenderOptionBit20, 4424);
    EXPECT_EQ(moduleSlot::clearRenderOptions, 4427);
    EXPECT_EQ(moduleSlot::renderOptionBit21, 4428);
    EXPECT_EQ(moduleSlot::setRenderOptionBit23, 4433);

    // Each bit's pair through the table: bit 0 of the value counts, the others stay.
    using Get = int32_t (*)(RenderOptions*, uint8_t*);
    using Set = int32_t (*)(RenderOptions*, int32_t);
    // The arrays are indexed by bit number, so they rely on the macro list naming the bits in
    // rising order. The exact pointer types make an entry with another signature fail to compile.
    const Get gets[24] = {
#define GET(n) &renderOptionBit##n,
        RENDER_OPTION_BITS(GET)
#undef GET
    };
    const Set sets[24] = {
#define SET(n) &setRenderOptionBit##n,
        RENDER_OPTION_BITS(SET)
#undef SET
    };
    // The table by number: bits 0 to 4 from 4385, bit 5 at 4425, bits 6 to 20 from 4395,
    // bits 21 to 23 from 4428, each a getter and its setter after it.
    for (int bit = 0; bit < kRenderOptionBitCount; ++bit) {
        // Bit 4 gives 4385 + 8 = 4393, and bit 6 gives 4395, the number bit 5 would have had if
        // the first run went on. Bit 20 gives 4395 + 28 = 4423 and bit 23 gives 4428 + 4 = 4432,
        // with the setter one higher each time.
        const int getter = bit < 5 ? 4385 + 2 * bit
                           : bit == 5 ? 4425
                           : bit <= 20 ? 4395 + 2 * (bit - 6)
                                       : 4428 + 2 * (bit - 21);
        SCOPED_TRACE(getter);
        EXPECT_EQ(moduleSlotObject(*table, uint16_t(getter)), reinterpret_cast<const void*>(gets[bit]));
        EXPECT_EQ(moduleSlotObject(*table, uint16_t(getter + 1)), reinterpret_cast<const void*>(sets[bit]));
    }
    for (int bit = 0; bit < kRenderOptionBitCount; ++bit) {
        SCOPED_TRACE(bit);
        // The word starts with a mix of set and clear neighbours and the tested bit off, so a
        // setter that disturbs another bit is noticed. For bit 0 it goes from 0xA5A5A4 to 0xA5A5A5
        // with value 3, then back with value 2, which is nonzero but even.
        RenderOptions o{0x00A5A5A5u & ~(1u << bit), 7};
        const uint32_t others = o.bits;
        ASSERT_EQ(sets[bit](&o, 3), 0);
        EXPECT_EQ(o.bits, others | 1u << bit);
        uint8_t got = 0;
        ASSERT_EQ(gets[bit](&o, &got), 0);
        // The getter answers 1, not the masked word; for bit 8 and up the mask would not fit the
        // uint8_t.
        EXPECT_EQ(got, 1);
        ASSERT_EQ(sets[bit](&o, 2), 0);
        EXPECT_EQ(o.bits, others) << "2 clears it";
        EXPECT_EQ(o.second, 7u);
    }
}

TEST(RenderSettings, EntriesThroughHandles) {
    RenderSettings settings;
    int a = 0, b = 0;
    // The reference is taken and released at once, and b is registered again in the array below.
    // The old number must still not resolve to b, or a second entry would appear.
    const ObjectRef stale = ObjectRefOf(&b);
    ObjectRefRelease(&b);
    // Items are pairs of reference and flags, 8 bytes each, so 28 bytes hold three pairs and 4
    // bytes over. The last word is a live reference to b, dropped only because its flags word is
    // missing.
    const uint32_t words[7] = {ObjectRefOf(&a), 6, 0, 14, stale, 9, ObjectRefOf(&b)};  // 28 bytes
    Handle h = HandleNewClear(28);
    memcpy(*h, words, 28);
    ASSERT_EQ(setRenderSettingsEntries(&settings, h), 0);
    ASSERT_EQ(settings.entries.size(), 1u) << "item 0, a stale reference and the half pair are dropped";
    EXPECT_EQ(static_cast<void*>(settings.entries[0]->item), static_cast<void*>(&a));
    EXPECT_EQ(settings.entries[0]->flags, 6u);
    Handle out = nullptr;
    ASSERT_EQ(renderSettingsEntries(&settings, &out), 0);
    ASSERT_EQ(HandleSize(out), 8);
    // The entry holds a pointer, so writing it out turns it back into a reference; equal bytes
    // show that a keeps the same number.
    EXPECT_EQ(memcmp(*out, words, 8), 0);

    RenderSettings copy(settings);
    ASSERT_EQ(copy.entries.size(), 1u);
    EXPECT_NE(copy.entries[0], settings.entries[0]) << "each object owns its entries";
    // The setter does not take over the Handle it reads, and the one the getter makes belongs to
    // the caller, so both are disposed of here.
    HandleDispose(h);
    HandleDispose(out);
    ObjectRefRelease(&a);
    ObjectRefRelease(&b);
}

TEST(RenderSettings, RecordsCopyTheirPathAndTheObjectsOwnRecord) {
    RenderSettings settings;
    RenderSettingsRecord* own = nullptr;
    // This points into settings, so writes through it change the object directly and it must not
    // be passed to deleteRenderSettingsRecord.
    ASSERT_EQ(renderSettingsRecordOf(&settings, &own), 0);
    ASSERT_EQ(setRenderCanvasHeight(own, 600), 0);
    EXPECT_EQ(settings.record.canvasHeight, 600) << "the record is the object's own";
    // Source and destination are the same record here, so the assignment must not clear the
    // destination before reading from it.
    ASSERT_EQ(setRenderSettingsRecord(&settings, own), 0);
    EXPECT_EQ(settings.record.canvasHeight, 600) << "assigning it to itself keeps it";

    PathObject path;
    const double box[4] = {0, 0, 10, 10};
    path.addRectangle(box);
    ASSERT_EQ(setRenderPath(own, &path), 0);
    PathObject* held = nullptr;
    ASSERT_EQ(renderPath(own, &held), 0);
    ASSERT_TRUE(held);
    EXPECT_NE(held, &path) << "a copy";

    RenderSettingsRecord* blank = nullptr;
    ASSERT_EQ(newRenderSettingsRecord(&blank), 0);
    *blank = settings.record;
    // Assigning a record duplicates its path instead of sharing the pointer, which lets either
    // record be deleted without affecting the other.
    EXPECT_NE(blank->pathObject, nullptr);
    EXPECT_NE(blank->pathObject, held);
    // The third word packs two half-words: 0x00030002 has colour id 2 in the low half and 3 in the
    // high half. The getter must put both back together.
    ASSERT_EQ(setRenderBackground(blank, 0x8000, 0x4000, 0x00030002, 1, 2, 3), 0);
    int32_t words[6] = {};
    ASSERT_EQ(renderBackground(blank, words), 0);
    EXPECT_EQ(words[2], 0x00030002);
    EXPECT_EQ(blank->backgroundColourId, 2);
    EXPECT_EQ(words[5], 3);
    // The settings take a copy, so blank can be deleted afterwards. The canvas height of 600 went
    // into blank with the earlier assignment and comes back here, which is why the last checks
    // still find it.
    ASSERT_EQ(setRenderSettingsRecord(&settings, blank), 0);
    EXPECT_EQ(settings.record.backgroundShade, 0x8000);
    EXPECT_EQ(deleteRenderSettingsRecord(blank), 0);

    ASSERT_EQ(setRenderSettingsColourSpace(&settings, fourCC("SCMK")), 0);
    // Built first and assigned on the next line, so this runs copy assignment; initialising it
    // from settings would run the copy constructor instead.
    RenderSettings other;
    other = settings;
    EXPECT_EQ(other.colourSpaceCode, fourCC("SCMK"));
    EXPECT_EQ(other.record.canvasHeight, 600);
    EXPECT_NE(other.record.pathObject, settings.record.pathObject);
}

}  // namespace
