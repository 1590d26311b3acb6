// The frame lists: rows of frame codes with their marks, dash patterns before stripes by
// name, module frame styles as their modules answer, and the rows' codes read back.
#include "pictures/ui/frame_style_list.h"
#include "pictures/ui/style_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/document_model.h"
#include "document/startup_stage.h"
#include "document/tests/project_test_support.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/tests/program_resources.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "pictures/frames/frame_style_table.h"
#include "pictures/tests/frame_hook_module.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/device_context.h"
#include "toolbox/raster.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/popup_menus.h"

namespace {

constexpr int16_t kList = 4;

struct ListPane : DialogPane {
    ListPane() : DialogPane(2001) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) DlgDefineItem(kList, DlgItemKind::list);
        return 0;
    }
};

class FrameStyleListTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = DlgOpenModeless(new ListPane);
        previous = DlgSetCurrent(dialog);
    }
    void TearDown() override {
        DlgSetCurrent(previous);
        DlgClose(dialog);
    }
    std::vector<int16_t> codes() {
        std::vector<int16_t> out;
        for (int32_t row = 0; row < DlgListRowCount(kList); ++row) {
            int16_t code = -1, kind = -1;
            EXPECT_EQ(frameCodeOfRow(kList, row, &code, &kind), 0);
            out.push_back(frameCodeOf(kind, code));
        }
        return out;
    }
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

DashStripeRecord style(const char* name, uint8_t kind, int16_t elements) {
    DashStripeRecord r{};
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.kind = kind;
    r.elementCount = elements;
    r.relative = 1;
    r.patternLength = 0x40000;
    return r;
}

TEST_F(FrameStyleListTest, RowsCarryTheirCodesAndKinds) {
    struct Case { int16_t value, kind, code; };
    const Case cases[] = {{7999, 0, 7999}, {0, 1, 8000}, {19, 1, 8019}, {1, 2, 16001}, {0, 2, 16000}};
    for (const Case& c : cases) ASSERT_EQ(addFrameRow(kList, c.value, c.kind), 0);
    for (int32_t row = 0; row < static_cast<int32_t>(std::size(cases)); ++row) {
        SCOPED_TRACE(row);
        int16_t code = -1, kind = -1;
        ASSERT_EQ(frameCodeOfRow(kList, row, &code, &kind), 0);
        EXPECT_EQ(code, cases[row].value);
        EXPECT_EQ(kind, cases[row].kind);
        EXPECT_EQ(frameRowMark(kList, row), 0);
    }
    // Bad arguments: a missing list or row, and a row that holds no frame code.
    int16_t code = 0, kind = 0;
    EXPECT_NE(addFrameRow(0, 1, 0), 0);
    EXPECT_NE(addFrameRow(-1, 1, 0), 0);
    EXPECT_NE(frameCodeOfRow(kList, 99, &code, &kind), 0);
    EXPECT_NE(frameCodeOfRow(0, 0, &code, &kind), 0);
    int32_t row = -1;
    ASSERT_TRUE(DlgListAddRow(kList, -3, &row));
    EXPECT_EQ(frameCodeOfRow(kList, row, &code, &kind), 1) << "no two-byte value";
    ASSERT_TRUE(DlgListSetRowData(kList, row, 70000));
    EXPECT_EQ(frameCodeOfRow(kList, row, &code, &kind), 1);
    EXPECT_NE(fillFrameStyleList(0, nullptr), 0);
    // Values no code of their kind can name are refused, not cut into another kind's.
    const int32_t rows = DlgListRowCount(kList);
    struct Refused { int16_t value, kind; };
    for (const Refused r : {Refused{8000, 0}, Refused{-1, 0}, Refused{8000, 1}, Refused{-1, 1}, Refused{16768, 2},
                            Refused{INT16_MAX, 2}, Refused{-1, 2}}) {
        SCOPED_TRACE(std::to_string(r.value) + " of kind " + std::to_string(r.kind));
        EXPECT_EQ(addFrameRow(kList, r.value, r.kind), kApiOutOfRange);
        EXPECT_EQ(lastErrorCode(), kApiOutOfRange);
    }
    EXPECT_EQ(DlgListRowCount(kList), rows) << "no row for them";
    ASSERT_EQ(addFrameRow(kList, kLargestModuleFrameKey, 2), 0);
    ASSERT_EQ(frameCodeOfRow(kList, rows, &code, &kind), 0);
    EXPECT_EQ(code, kLargestModuleFrameKey);
    EXPECT_EQ(kind, 2);
}

// A test module: hook 393 takes every key but 0; hook 59 offers key 1 with mark 7.
int32_t answerApplies(void* block) {
    auto* q = static_cast<FrameStyleQueryBlock*>(block);
    q->answer = q->key == 0 ? 0 : 1;
    return 0;
}
int32_t answerOffered(void* block) {
    auto* q = static_cast<FrameStyleQueryBlock*>(block);
    q->answer = q->key == 1 ? 1 : 0;
    q->mark = 7;
    return 0;
}
TEST_F(FrameStyleListTest, TheListHoldsDashesStripesAndModuleStyles) {
    ScopedProgramResources resources;
    ScopedStartupFinished started;
    ScopedTestDocument doc;
    DashStyleList* dashes = dashesOf(doc.record().model->resourceTables);
    ASSERT_NE(dashes, nullptr);
    dashes->removeAll(1);
    int32_t at = -1;
    const DashStripeRecord records[] = {style("zigzag", kDashPattern, 2), style("Bands", kStripe, 3),
                                        style("Alpha", kDashPattern, 1), style("beta", kDashPattern, 4),
                                        style("apple bands", kStripe, 0)};
    std::vector<int16_t> ids;
    for (const DashStripeRecord& r : records) {
        ASSERT_EQ(dashes->addRawRecord(&r, -1, &at), 0);
        ids.push_back(static_cast<int16_t>(dashes->resourceAtIndex(at)->id));
    }
    int16_t key = -1;
    addFrameStyle(0x41424344, &key);
    addFrameStyle(0x45464748, &key);
    FrameHookModule module(answerApplies, answerOffered);
    ItemObject item;
    item.shapeCode = 5;
    ASSERT_EQ(fillFrameStyleList(kList, &item), 0);
    // Dashes by name without case, then stripes; key 1 applies, key 1 is offered again.
    const std::vector<int16_t> expected{ids[2], ids[3], ids[0], ids[4], ids[1], 16001, 16001};
    EXPECT_EQ(codes(), expected);
    std::vector<uint8_t> marks;
    for (int32_t row = 0; row < DlgListRowCount(kList); ++row) marks.push_back(frameRowMark(kList, row));
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 0, 0, 1, 0, 0, 7})) << "solid styles and the module's mark";

    // A table from a file may hold keys that no frame code names (negative, or past
    // 16767): their rows are left out, where the codes would have read back as built-in
    // frames or been cut.
    const FrameStyleEntry stored[] = {{1, -2, {0, 0}}, {1, kLargestModuleFrameKey + 1, {0, 0}},
                                      {1, kLargestModuleFrameKey, {0, 0}}, {1, 1, {0, 0}}};
    Handle block = HandleNew(sizeof stored);
    ASSERT_NE(block, nullptr);
    std::memcpy(*block, stored, sizeof stored);
    doc.record().tagList.set(kFrameStyleTableCode, kFrameStyleTableIndex, block);
    ASSERT_TRUE(DlgListClear(kList));
    ASSERT_EQ(fillFrameStyleList(kList, &item), 0);
    const std::vector<int16_t> named{ids[2], ids[3], ids[0], ids[4], ids[1], INT16_MAX, 16001, 16001};
    EXPECT_EQ(codes(), named);
}

}  // namespace

namespace {

TEST_F(FrameStyleListTest, TheCellCallbackMeasuresAndNamesEveryKindOfRow) {
    ScopedProgramResources resources;
    ScopedStartupFinished started;
    ScopedTestDocument doc;
    ListCellRequest r;
    r.request = kCellAskMode;
    EXPECT_EQ(frameListCellCallback(&r), 0);
    EXPECT_EQ(r.cellKind, 1);
    r.request = kCellMeasure;
    EXPECT_EQ(frameListCellCallback(&r), 0);
    EXPECT_EQ(r.height, 20);
    EXPECT_EQ(r.width, 200);
    EXPECT_NE(frameListCellCallback(nullptr), 0);

    DashStyleList* dashes = dashesOf(doc.record().model->resourceTables);
    const DashStripeRecord mine = style("Mine", kDashPattern, 2);
    int32_t at = -1;
    ASSERT_EQ(dashes->addRawRecord(&mine, -1, &at), 0);
    const int16_t id = static_cast<int16_t>(dashes->resourceAtIndex(at)->id);
    struct Case { int16_t value, kind; const char* text; };
    const Case cases[] = {{id, 0, "Mine"}, {19, 1, "Checks"}, {6, 1, "Frame 6"}, {5, 2, "Frame style 5"}};
    r.list = kList;
    r.request = kCellText;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(addFrameRow(kList, c.value, c.kind), 0);
        r.row = DlgListRowCount(kList) - 1;
        r.text.clear();
        EXPECT_EQ(frameListCellCallback(&r), 0);
        EXPECT_EQ(r.text, c.text);
    }
    r.row = 99;
    EXPECT_NE(frameListCellCallback(&r), 0) << "a missing row";
}

}  // namespace

namespace {

// A test module "FRMa" that draws and names its frame styles: message 830 names key 1 and
// leaves every other key unnamed; message 63 keeps the block it was sent.
FrameSampleBlock gSample{};
int gSamples = 0;
int32_t nameFrameStyle(void* block, void*) {
    auto* b = static_cast<FrameNameBlock*>(block);
    if (b->key == 1) std::strcpy(b->name, "Waves");
    return 0;
}
int32_t drawFrameStyle(void* block, void*) {
    std::memcpy(static_cast<void*>(&gSample), block, sizeof gSample);
    ++gSamples;
    return 0;
}

TEST_F(FrameStyleListTest, AModuleDrawsAndNamesItsFrameStyles) {
    ScopedProgramResources resources;
    ScopedStartupFinished started;
    ScopedTestDocument doc;
    const bool startBus = !hookBusUp();
    if (startBus) startHookBus();
    moduleTable().add(fourCC("FRMa"), kModuleApiLevel);
    ASSERT_EQ(registerCodeHandler(fourCC("FRMa"), kFrameNameMessage, nameFrameStyle, kHookModeInTurn, 100, nullptr,
                                  nullptr),
              0);
    ASSERT_EQ(registerCodeHandler(fourCC("FRMa"), kFrameSampleMessage, drawFrameStyle, kHookModeInTurn, 100, nullptr,
                                  nullptr),
              0);
    int16_t key = -1;
    addFrameStyle(moduleIdOf("FRMa"), &key);  // key 0
    addFrameStyle(moduleIdOf("FRMa"), &key);  // key 1
    ASSERT_EQ(key, 1);

    ListCellRequest r;
    r.list = kList;
    // Names: the module's own, the numbered one when it gives none or no module owns the key.
    struct Case { int16_t key; const char* text; };
    for (const Case& c : {Case{1, "Waves"}, Case{0, "Frame style 0"}, Case{9, "Frame style 9"}}) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(addFrameRow(kList, c.key, kFrameCodeModule), 0);
        r.row = DlgListRowCount(kList) - 1;
        r.request = kCellText;
        r.text.clear();
        EXPECT_EQ(frameListCellCallback(&r), 0);
        EXPECT_EQ(r.text, c.text);
    }

    // Samples: message 63 with the cell, the key and the state as flags, for every draw
    // request (the module draws the focus frame too); none for a key no module owns.
    ASSERT_EQ(addFrameRow(kList, 1, kFrameCodeModule), 0);
    r.row = DlgListRowCount(kList) - 1;
    r.request = kCellDraw;
    r.rect = {3, 4, 203, 24};
    r.dc = 77;
    struct Sample { uint32_t state, flags; };
    for (const Sample& s : {Sample{kCellDrawBit | kCellSelected, 3}, Sample{kCellDrawBit | kCellFocusAfter, 18},
                            Sample{kCellFocusOnly, 34}}) {
        SCOPED_TRACE(s.state);
        gSamples = 0;
        r.cellState = s.state;
        EXPECT_EQ(frameListCellCallback(&r), 0);
        ASSERT_EQ(gSamples, 1);
        EXPECT_EQ(gSample.flags, s.flags);
        EXPECT_EQ(gSample.key, 1);
        EXPECT_EQ(gSample.left, 3);
        EXPECT_EQ(gSample.top, 4);
        EXPECT_EQ(gSample.right, 203);
        EXPECT_EQ(gSample.bottom, 24);
        EXPECT_EQ(gSample.dc, 77u);
    }
    gSamples = 0;
    r.row = 2;  // key 9: no table entry
    r.cellState = kCellDrawBit;
    EXPECT_EQ(frameListCellCallback(&r), 0);
    EXPECT_EQ(gSamples, 0);
    if (startBus) stopHookBus();
}

}  // namespace

namespace {

// A dash row's focus frame: after the drawn cell when the state asks for it, alone for
// state 8; every other pixel of the cell's outline inverted.
TEST_F(FrameStyleListTest, ADashCellDrawsItsFocusFrameWhenAsked) {
    ScopedProgramResources resources;
    ScopedStartupFinished started;
    ScopedTestDocument doc;
    DashStyleList* dashes = dashesOf(doc.record().model->resourceTables);
    DashStripeRecord mine = style("Mine", kDashPattern, 2);
    mine.elements[0] = mine.elements[1] = 0x8000;
    int32_t at = -1;
    ASSERT_EQ(dashes->addRawRecord(&mine, -1, &at), 0);
    ASSERT_EQ(addFrameRow(kList, static_cast<int16_t>(dashes->resourceAtIndex(at)->id), kFrameCodeDash), 0);
    MemoryCanvas canvas(220, 30);
    ListCellRequest r;
    r.list = kList;
    r.row = 0;
    r.request = kCellDraw;
    r.rect = {0, 0, 200, 20};
    r.dc = canvas.dc;
    struct Case { uint32_t state; bool sample, focus; };
    for (const Case& c : {Case{kCellDrawBit, true, false}, Case{kCellDrawBit | kCellFocusAfter, true, true},
                          Case{kCellFocusOnly, false, true}, Case{kCellDrawBit | kCellFocusOnly, true, false}}) {
        SCOPED_TRACE(c.state);
        canvas.raster().fillRaw(canvas.raster().rawOfRgb(0xFFFFFF));
        r.cellState = c.state;
        ASSERT_EQ(frameListCellCallback(&r), 0);
        auto inked = [&](int32_t x, int32_t y) { return (canvas.raster().rgb(x, y) & 0xFFFFFF) != 0xFFFFFF; };
        EXPECT_EQ(inked(0, 0), c.focus);
        EXPECT_EQ(inked(3, 19), c.focus);
        EXPECT_EQ(inked(199, 5), c.focus);
        EXPECT_FALSE(inked(1, 0)) << "every other pixel";
        EXPECT_EQ(inked(10, 10), c.sample);
    }
}

}  // namespace

namespace {

int64_t inkIn(Raster& raster, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int64_t n = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            if ((raster.rgb(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
    return n;
}

// The frame combo boxes' items and the frame lists' rows: measured, drawn as dash rows of
// the document's list (its solid style for an id it lacks) and as module samples through
// message 63 with the item's bits.
TEST_F(FrameStyleListTest, ComboItemsAndRowsDrawTheirSamples) {
    ScopedProgramResources resources;
    ScopedStartupFinished started;
    ScopedTestDocument doc;
    DashStyleList* dashes = dashesOf(doc.record().model->resourceTables);
    ASSERT_GE(dashes->resourceIndexOfId(0), 0);
    DashStripeRecord mine = style("Mine", kDashPattern, 2);
    mine.elements[0] = mine.elements[1] = 0x8000;
    DashStripeRecord wide = style(std::string(60, 'W').c_str(), kStripe, 0);
    int32_t at = -1;
    ASSERT_EQ(dashes->addRawRecord(&mine, -1, &at), 0);
    const int16_t mineId = static_cast<int16_t>(dashes->resourceAtIndex(at)->id);
    ASSERT_EQ(dashes->addRawRecord(&wide, -1, &at), 0);
    const int16_t wideId = static_cast<int16_t>(dashes->resourceAtIndex(at)->id);
    MemoryCanvas canvas(220, 60);
    auto clear = [&] { canvas.raster().fillRaw(canvas.raster().rawOfRgb(0xFFFFFF)); };

    // Measuring: 22 high; 100 wide, with the name 104 more and the name's width up to 100.
    SysSize mineWidth{};
    GetTextExtentPoint32A(canvas.dc, "Mine", 4, &mineWidth);
    ASSERT_GT(mineWidth.cx, 0);
    ASSERT_LT(mineWidth.cx, 100);
    struct Measure { int16_t code; bool withName; int32_t width; };
    for (const Measure& m : {Measure{mineId, false, 100}, Measure{mineId, true, 104 + mineWidth.cx},
                             Measure{wideId, true, 204}, Measure{16001, true, 0}}) {
        SCOPED_TRACE(m.code);
        OwnerDrawItem item;
        item.dc = canvas.dc;
        item.itemData = m.code;
        EXPECT_TRUE(frameComboOwnerDraw(kOwnerMeasure, &item, m.withName));
        EXPECT_EQ(item.itemHeight, 22);
        EXPECT_EQ(item.itemWidth, m.width);
    }

    // Drawing a dash row: the sample in the first 100 pixels of a wide item, the name after.
    OwnerDrawItem item;
    item.dc = canvas.dc;
    item.rect = {0, 0, 200, 20};
    item.action = kOwnerDrawEntire;
    item.itemData = mineId;
    clear();
    EXPECT_FALSE(frameComboOwnerDraw(kOwnerDraw, &item, true));
    EXPECT_GT(inkIn(canvas.raster(), 5, 0, 95, 20), 0);
    EXPECT_GT(inkIn(canvas.raster(), 102, 0, 200, 20), 0) << "the name";
    const int64_t dashed = inkIn(canvas.raster(), 0, 0, 100, 20);
    // An id the list lacks draws its solid style: more ink than the dashes.
    item.itemData = 30000 % 8000;
    clear();
    frameComboOwnerDraw(kOwnerDraw, &item, false);
    EXPECT_GT(inkIn(canvas.raster(), 0, 0, 100, 20), dashed);
    // A focused item gets its focus frame; an item of no height draws nothing.
    item.itemData = mineId;
    item.state = kOwnerStateFocus;
    clear();
    frameComboOwnerDraw(kOwnerDraw, &item, false);
    EXPECT_NE(canvas.raster().rgb(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    item.state = 0;
    item.rect = {0, 10, 200, 10};
    clear();
    frameComboOwnerDraw(kOwnerDraw, &item, true);
    EXPECT_EQ(inkIn(canvas.raster(), 0, 0, 220, 60), 0);

    // A stripe row's band is half the item's height, at 0, 6 (all inset), 20 and 40 pixels.
    item.itemData = wideId;
    struct Band { int32_t height, rows; };
    for (const Band& b : {Band{0, 0}, Band{6, 0}, Band{20, 10}, Band{40, 20}}) {
        SCOPED_TRACE(b.height);
        item.rect = {0, 0, 100, b.height};
        clear();
        frameComboOwnerDraw(kOwnerDraw, &item, false);
        int32_t rows = 0;
        for (int32_t y = 0; y < 60; ++y)
            if ((canvas.raster().rgb(50, y) & 0xFFFFFF) != 0xFFFFFF) ++rows;
        EXPECT_EQ(rows, b.rows);
    }

    // A module frame: message 63 with the item's bits and its rectangle one pixel taller
    // each way; true.
    const bool startBus = !hookBusUp();
    if (startBus) startHookBus();
    moduleTable().add(fourCC("FRMc"), kModuleApiLevel);
    ASSERT_EQ(registerCodeHandler(fourCC("FRMc"), kFrameSampleMessage, drawFrameStyle, kHookModeInTurn, 100, nullptr,
                                  nullptr),
              0);
    int16_t key = -1;
    addFrameStyle(moduleIdOf("FRMc"), &key);
    OwnerDrawItem module;
    module.dc = 55;
    module.window = 9;
    module.rect = {3, 4, 203, 24};
    module.itemData = static_cast<int16_t>(16000 + key);
    module.action = kOwnerDrawEntire | kOwnerDrawFocus;
    module.state = kOwnerStateSelected | kOwnerStateFocus;
    gSamples = 0;
    EXPECT_TRUE(frameComboOwnerDraw(kOwnerDraw, &module, true));
    ASSERT_EQ(gSamples, 1);
    EXPECT_EQ(gSample.flags, 1u | 2u | 8u | 16u);
    EXPECT_EQ(gSample.key, key);
    EXPECT_EQ(gSample.top, 3);
    EXPECT_EQ(gSample.bottom, 25);
    EXPECT_EQ(gSample.window, 9u);
    module.action = kOwnerDrawSelect;
    module.state = 0;
    EXPECT_TRUE(frameComboOwnerDraw(kOwnerDraw, &module, true));
    EXPECT_EQ(gSample.flags, 32u);

    // The list's rows carry cells that draw the same samples.
    ItemObject box;
    box.shapeCode = 5;
    ASSERT_EQ(fillFrameStyleList(kList, &box), 0);
    int32_t mineRow = -1;
    for (int32_t row = 0; row < DlgListRowCount(kList); ++row) {
        int16_t code = -1, kind = -1;
        ASSERT_EQ(frameCodeOfRow(kList, row, &code, &kind), 0);
        EXPECT_NE(DlgListGetCell(kList, row, 0), 0u) << row;
        if (kind == kFrameCodeDash && code == mineId) mineRow = row;
    }
    ASSERT_GE(mineRow, 0);
    const HMENU cell = DlgListGetCell(kList, mineRow, 0);
    MenuItemContext context{canvas.dc, 0, {0, 0, 200, 20}};
    ASSERT_TRUE(MenuSendDataItem(cell, 1, 1, &context));
    EXPECT_EQ(context.rect.bottom - context.rect.top, 22);
    EXPECT_EQ(context.rect.right - context.rect.left, 104 + mineWidth.cx);
    context.rect = {0, 0, 200, 20};
    clear();
    ASSERT_TRUE(MenuSendDataItem(cell, 1, 0, &context));
    EXPECT_EQ(inkIn(canvas.raster(), 0, 0, 100, 20), dashed);
    if (startBus) stopHookBus();
}

}  // namespace
