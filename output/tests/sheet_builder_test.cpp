// The builder of sheets of reduced pages: its layout in rows across sheets at one scale,
// the page groups of spreads, the placing and framing hooks, and reduced pages printed
// through the print kind.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/item_reference.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "output/output_error.h"
#include "output/output_kinds.h"
#include "output/page_list.h"
#include "output/postscript_job.h"
#include "output/print_settings.h"
#include "output/ps_stream.h"
#include "output/sheet_builder.h"
#include "output/sheet_placement.h"
#include "output/tests/ghostscript_run.h"
#include "output/tests/postscript_job_fixture.h"
#include "resources/tests/program_resources.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/tests/temp_folder.h"

namespace {

constexpr Fixed kPt = 0x10000;

// Spreads of the given page counts after one master page (a loop, for any count).
void giveDocumentSpreads(DocumentRecord& record, const std::vector<int16_t>& spreads) {
    giveSpreads(record, {1}, {1});
    const Fixed margin = record.settings.spreadMargin, width = record.settings.pageWidth;
    for (int32_t i = 0; i < HandleSize(record.spreads) / int32_t(sizeof(ItemObject*)); ++i)
        deleteItem(HandleAs<ItemObject*>(record.spreads)[i], 0);
    HandleSetSize(record.spreads, int32_t((1 + spreads.size()) * sizeof(ItemObject*)));
    auto* master = new SpreadRecord(record.documentId);
    master->firstPageNumber = 1;
    setSpreadPages(*master, 1, margin, width);
    HandleAs<ItemObject*>(record.spreads)[0] = master;
    int16_t first = 1;
    for (size_t i = 0; i < spreads.size(); ++i) {
        auto* spread = new SpreadRecord(record.documentId);
        spread->firstPageNumber = first;
        setSpreadPages(*spread, spreads[i], margin, width);
        first = int16_t(first + spreads[i]);
        HandleAs<ItemObject*>(record.spreads)[1 + i] = spread;
    }
    record.settings.documentSpreadCount = int16_t(spreads.size());
}

// A box 10 to 100 points into the spread's page at position, across and down.
void addBox(DocumentRecord& record, int16_t spread, int16_t position = 0) {
    SpreadRecord* s = documentSpreadAt(record, spread);
    ASSERT_TRUE(s);
    auto* box = new PictureBoxItem;
    box->shapeCode = 5;
    box->backgroundColour = 1;
    box->backgroundShade = box->backgroundOpacity = kPt;
    const Fixed left = record.settings.spreadMargin + position * record.settings.pageWidth;
    const Fixed corners[] = {10 * kPt, left + 10 * kPt, 100 * kPt, left + 100 * kPt};
    std::copy(std::begin(corners), std::end(corners), box->outline);
    box->documentId = s->documentId;
    registerItemId(box, s->documentId, 100 + spread * 4 + position);
    s->appendItem(box);
}

// The turn a module gives every group after the builder has placed it.
int32_t turnGroupQuarter(void* block) {
    static_cast<SheetDrawBlock*>(block)->rotation = 90 * kPt;
    return 0;
}

std::vector<std::pair<int32_t, int32_t>> rangesOf(Handle list) {
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (int32_t i = 0; i < HandleSize(list) / int32_t(sizeof(SheetRange)); ++i) {
        SheetRange range;
        std::memcpy(&range, *list + size_t(i) * sizeof range, sizeof range);
        EXPECT_EQ(range.reserved[0], 0u);
        EXPECT_EQ(range.reserved[1], 0u);
        ranges.emplace_back(range.first, range.last);
    }
    return ranges;
}

SheetBuilderSetup letterPaper(int16_t width = 612, int16_t height = 792, uint32_t flags = 0) {
    SheetBuilderSetup setup;
    setup.paper = IntRect{0, 0, width, height};
    setup.pageRect = setup.paper;
    setup.printFlags = flags;
    return setup;
}

// Where a group's top-left corner lands on the sheet, in points.
std::pair<double, double> landing(const SheetBuilder& builder, int32_t index) {
    const SheetGroup& g = builder.groups().at(index);
    return {FixedMultiply(g.rect.left + g.offsetH, builder.scale()) / 65536.0,
            FixedMultiply(g.rect.top + g.offsetV, builder.scale()) / 65536.0};
}

class SheetBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        flushPendingHookRegistrations(kProgramOwnerCode);
    }
    void TearDown() override {
        HandleDispose(entries);
        stopHookBus();
    }
    void pages(const std::vector<int16_t>& numbers) {
        HandleDispose(entries);
        entries = pageListOf(doc.record().documentId, numbers);
    }
    ProgramResources resources;
    ScopedTestDocument doc;
    Handle entries;
};

// Rows of groups 36 points apart from the area's corner, 24 points in; a new row when the
// row is full, a new sheet when the sheet is; one scale, never above an eighth.
TEST_F(SheetBuilderTest, GroupsGoInRowsAcrossSheetsAtOneScale) {
    struct Case {
        const char* why;
        Fixed pageWidth;
        int16_t paperWidth, paperHeight;
        int32_t count;
        Fixed scale;
        std::vector<std::pair<int32_t, int32_t>> sheets;
        std::vector<std::tuple<int32_t, double, double>> places;
    };
    const Case cases[] = {
        {"letter pages on letter paper: five by five at an eighth", 612 * kPt, 612, 792, 26, 0x2000,
         {{0, 24}, {25, 25}},
         {{0, 24, 24}, {1, 136.5, 24}, {4, 474, 24}, {5, 24, 159}, {24, 474, 564}, {25, 24, 24}}},
        {"one page smaller than the area keeps the starting scale", 612 * kPt, 612, 792, 1, 0x2000, {{0, 0}},
         {{0, 24, 24}}},
        {"a wide page: its width sets the scale, the second goes on a new row", 6000 * kPt, 612, 792, 2,
         Fixed(564LL * 65536 / 6000), {{0, 1}}, {{0, 24, 24}, {1, 24, 24 + 792 * (564.0 / 6000) + 36}}},
        {"a low sheet: the page's height sets the scale", 612 * kPt, 612, 120, 2, Fixed(72LL * 65536 / 792),
         {{0, 1}}, {{0, 24, 24}, {1, 24 + 612 * (72.0 / 792) + 36, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        giveDocumentSpreads(doc.record(), std::vector<int16_t>(size_t(c.count), 1));
        doc.record().settings.pageWidth = c.pageWidth;
        std::vector<int16_t> numbers;
        for (int32_t i = 1; i <= c.count; ++i) numbers.push_back(int16_t(i));
        pages(numbers);
        SheetBuilder builder(letterPaper(c.paperWidth, c.paperHeight));
        EXPECT_EQ(builder.areaWidth(), (c.paperWidth - 48) * kPt);
        EXPECT_EQ(builder.areaHeight(), (c.paperHeight - 48) * kPt);
        EXPECT_EQ(builder.marginH(), 24 * kPt);
        Handle list = builder.buildSheets(entries);
        EXPECT_EQ(builder.scale(), c.scale);
        EXPECT_EQ(rangesOf(list), c.sheets);
        for (const auto& [index, h, v] : c.places) {
            SCOPED_TRACE(index);
            const auto [x, y] = landing(builder, index);
            EXPECT_NEAR(x, h, 0.01);
            EXPECT_NEAR(y, v, 0.01);
        }
        HandleDispose(list);
    }
}

// The job's scale makes the sheet's units the document's; the page rectangle's place on the
// paper moves the area.
TEST_F(SheetBuilderTest, TheAreaIsInTheJobsUnitsInsideThePageRectangle) {
    SheetBuilderSetup setup = letterPaper();
    setup.pageRect = IntRect{18, 10, 594, 782};
    setup.scale = 2 * kPt;
    SheetBuilder builder(setup);
    EXPECT_EQ(builder.areaWidth(), (576 - 48) * 2 * kPt);
    EXPECT_EQ(builder.areaHeight(), (772 - 48) * 2 * kPt);
    EXPECT_EQ(builder.marginH(), (18 + 24) * 2 * kPt);
    EXPECT_EQ(builder.marginV(), (10 + 24) * 2 * kPt);
}

// With spreads as sheets a group is the consecutive pages of one spread; a range start or
// a page that does not follow on ends it, walking either way.
TEST_F(SheetBuilderTest, AGroupIsTheFollowingPagesOfOneSpread) {
    giveDocumentSpreads(doc.record(), {2, 1, 2});
    pages({1, 2, 3, 4, 5});
    const struct {
        int32_t index;
        bool backward;
        int32_t want;
    } runs[] = {{0, false, 2}, {1, false, 1}, {1, true, 2}, {2, false, 1}, {3, false, 2}, {4, true, 2},
                {0, true, 1}, {5, false, 0}, {-1, false, 0}};
    for (const auto& r : runs) EXPECT_EQ(pagesInGroup(entries, r.index, r.backward), r.want) << r.index << r.backward;

    SheetBuilder builder(letterPaper(612, 792, kPrintSpreadsAsSheets));
    Handle list = builder.buildSheets(entries);
    EXPECT_EQ(rangesOf(list), (std::vector<std::pair<int32_t, int32_t>>{{0, 4}}));
    ASSERT_EQ(builder.groups().size(), 3u);
    EXPECT_EQ(builder.groups().at(0).pages, 2);
    EXPECT_EQ(builder.groups().at(3).pages, 2);
    const FixedRect r = builder.groups().at(0).rect;
    EXPECT_EQ(r.right - r.left, 2 * 612 * kPt);
    EXPECT_EQ(r.left, 36 * kPt + kPt);  // the spread's margin, moved by a point
    HandleDispose(list);

    // A range that starts at page 2 splits the spread; pages out of order do too.
    PageRef second;
    std::memcpy(&second, *entries + sizeof second, sizeof second);
    second.reserved = 1;
    std::memcpy(*entries + sizeof second, &second, sizeof second);
    EXPECT_EQ(pagesInGroup(entries, 0, false), 1);
    EXPECT_EQ(pagesInGroup(entries, 1, true), 1);
    pages({2, 1});
    EXPECT_EQ(pagesInGroup(entries, 0, false), 1);
}

// The builder refuses what it cannot lay out, with the error its caller sees.
TEST_F(SheetBuilderTest, ListsAndPagesItCannotLayOutAreRefused) {
    giveDocumentSpreads(doc.record(), {1});
    SheetBuilder builder(letterPaper());
    auto codeOf = [&](Handle list) {
        try {
            HandleDispose(builder.buildSheets(list));
        } catch (const OutputError& e) {
            EXPECT_EQ(e.code(), kOutputNotAccepted);
            return e.info().line;
        }
        return 0;
    };
    EXPECT_EQ(codeOf(Handle()), kSheetNoPageList);
    pages({1});
    doc.record().settings.pageWidth = 0;
    EXPECT_EQ(codeOf(entries), kSheetPageWithoutSize);
    doc.record().settings.pageWidth = 612 * kPt;
    pages({7});  // no such page
    EXPECT_EQ(codeOf(entries), kSheetPageWithoutSize);
    // Paper smaller than its two margins leaves no area.
    SheetBuilder tiny(letterPaper(40, 40));
    pages({1});
    EXPECT_THROW(HandleDispose(tiny.buildSheets(entries)), OutputError);
    // An empty list has no sheets.
    pages({});
    Handle none = builder.buildSheets(entries);
    EXPECT_EQ(HandleSize(none), 0);
    HandleDispose(none);
}

// The most entries a list of 16-bit pages can hold: every group keeps its index.
TEST_F(SheetBuilderTest, TheLargestPageCountFillsItsSheets) {
    giveDocumentSpreads(doc.record(), {1});
    pages(std::vector<int16_t>(32767, 1));
    SheetBuilder builder(letterPaper());
    Handle list = builder.buildSheets(entries);
    const auto ranges = rangesOf(list);
    ASSERT_EQ(ranges.size(), size_t((32767 + 24) / 25));
    EXPECT_EQ(ranges.front(), (std::pair<int32_t, int32_t>{0, 24}));
    EXPECT_EQ(ranges.back(), (std::pair<int32_t, int32_t>{32750, 32766}));
    HandleDispose(list);
}

// Hook 683 places only a group's first entry; every entry becomes the current one, and
// hook 155 frames the current group (a spread with its dividing lines), the same each time.
TEST_F(SheetBuilderTest, TheHooksPlaceAndFrameEachGroupOnce) {
    giveDocumentSpreads(doc.record(), {2, 1});
    pages({1, 2, 3});
    PsStream stream;
    setCurrentPsStream(&stream);
    {
        SheetBuilder builder(letterPaper(612, 792, kPrintSpreadsAsSheets));
        EXPECT_EQ(countHookHandlers(kHookPlaceGroup), 1);
        EXPECT_EQ(countHookHandlers(kHookGroupDrawn), 1);
        HandleDispose(builder.buildSheets(entries));
        SheetDrawBlock block;
        block.index = 1;  // inside the spread: left alone
        callHookHandlers(kHookAllModules, kHookPlaceGroup, &block, 0, nullptr);
        EXPECT_EQ(block.scaleH, kPt);
        EXPECT_EQ(block.offsetH, 0);
        // The current entry is inside the spread: no frame.
        callHookHandlers(kHookAllModules, kHookGroupDrawn, nullptr, 0, nullptr);
        EXPECT_EQ(stream.bytes, "");
        block.index = 0;
        callHookHandlers(kHookAllModules, kHookPlaceGroup, &block, 0, nullptr);
        const SheetGroup& g = builder.groups().at(0);
        EXPECT_EQ(block.scaleH, builder.scale());
        EXPECT_EQ(block.scaleV, builder.scale());
        EXPECT_EQ(block.offsetH, g.offsetH);
        EXPECT_EQ(block.offsetV, g.offsetV);
        EXPECT_EQ(std::memcmp(&block.clipA, &g.rect, sizeof g.rect), 0);
        EXPECT_EQ(std::memcmp(&block.clipB, &g.rect, sizeof g.rect), 0);
        callHookHandlers(kHookAllModules, kHookGroupDrawn, nullptr, 0, nullptr);
        const std::string spread = std::exchange(stream.bytes, std::string());
        // The frame, half a line outside the two pages, and the line between them.
        EXPECT_NE(spread.find("gsave 0 setgray 0 setlinejoin 4.000 setlinewidth\n-1.000 35.000 795.000 1263.000 false "),
                  std::string::npos) << spread;
        EXPECT_NE(spread.find("newpath 649.000 614.000 1259.000 {-1.000 moveto 0 796.000 rlineto} for stroke grestore\n"),
                  std::string::npos) << spread;
        callHookHandlers(kHookAllModules, kHookGroupDrawn, nullptr, 0, nullptr);
        EXPECT_EQ(std::exchange(stream.bytes, std::string()), spread) << "a second copy's frame";
        block.index = 2;
        callHookHandlers(kHookAllModules, kHookPlaceGroup, &block, 0, nullptr);
        callHookHandlers(kHookAllModules, kHookGroupDrawn, nullptr, 0, nullptr);
        const std::string single = std::exchange(stream.bytes, std::string());
        EXPECT_NE(single.find("closepath stroke\ngrestore\n"), std::string::npos) << single;
        EXPECT_EQ(single.find(" for "), std::string::npos) << "one page, no dividing line";
    }
    EXPECT_EQ(countHookHandlers(kHookPlaceGroup), 0);
    EXPECT_EQ(countHookHandlers(kHookGroupDrawn), 0);
    setCurrentPsStream(nullptr);
}

// Reduced pages through the print kind: the builder's sheets are the job's, each group
// placed and framed at the builder's scale, and Ghostscript runs the file.
class ReducedPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        installPostScriptJobParts();
        startOutputKinds();
        flushPendingHookRegistrations(kProgramOwnerCode);
        outputErrorWord() = 0;
    }
    void TearDown() override {
        setPrintJobChoices(1, 0);
        setPrintToFileTarget("");
        setOutputJobParts({});
        stopOutputKinds();
        stopHookBus();
    }
    std::string print(uint32_t flags, int16_t copies = 1) {
        PrintSettings settings{};
        settings.outputFlags = kOutputPortrait | flags;
        if (doc.record().outputSettings) HandleDispose(doc.record().outputSettings);
        doc.record().outputSettings = HandleNewClear(int32_t(sizeof settings));
        std::memcpy(*doc.record().outputSettings, &settings, sizeof settings);
        setPrintJobChoices(copies, flags);
        const std::string path = dir.pathOf("reduced.ps");
        result = printDocumentToFile(doc.record().documentId, path);
        return readFile(path);
    }
    int32_t result = 0;
    ProgramResources resources;
    ScopedTestDocument doc;
    TempFolder dir;
};

TEST_F(ReducedPrintTest, TheBuildersSheetsAreTheJobsSheets) {
    giveDocumentSpreads(doc.record(), std::vector<int16_t>(26, 1));
    // Every page but the seventh has an item: a group with none is neither placed nor framed.
    for (int16_t spread = 1; spread <= 26; ++spread) {
        if (spread == 7) continue;
        ASSERT_NO_FATAL_FAILURE(addBox(doc.record(), spread));
    }
    const std::string ps = print(kOutputThumbnails);
    ASSERT_EQ(result, 0);
    // 26 pages, 25 to a sheet: two page sections, the first naming its 25 pages.
    EXPECT_NE(ps.find("%%Pages: 2\n"), std::string::npos);
    // Each group framed at an eighth: the frame inside the group's placing, after its
    // items and their clip.
    const std::regex placing("gsave \\.125 \\.125 scale [-0-9.]+ [-0-9.]+ translate gsave \n");
    const auto groups = std::distance(std::sregex_iterator(ps.begin(), ps.end(), placing), std::sregex_iterator());
    EXPECT_EQ(groups, 25);
    const auto countOf = [](const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    };
    const std::string frame = "grestore\ngsave gsave 0 setgray";
    EXPECT_EQ(countOf(ps, frame), 25u);
    EXPECT_EQ(runGhostscriptFile(dir.pathOf("reduced.ps")).status, 0);
    // The builder goes with its job: no handler is left on either hook.
    EXPECT_EQ(countHookHandlers(kHookPlaceGroup), 0);
    EXPECT_EQ(countHookHandlers(kHookGroupDrawn), 0);

    // A module that turns each group: its frame turns with it, about the centre of the
    // group's rectangle (a page of 612 by 792 points a point in: 307, 397).
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPlaceGroup, turnGroupQuarter, 1, 950, &handle), 0);
    const std::string turned = print(kOutputThumbnails);
    unregisterHookHandler(kHookPlaceGroup, handle);
    ASSERT_EQ(result, 0);
    const std::regex turning("gsave \\.125 \\.125 scale [-0-9.]+ [-0-9.]+ translate 343\\.000 397\\.000 translate "
                             "90\\.000 rotate -343\\.000 -397\\.000 translate gsave \n");
    EXPECT_EQ(std::distance(std::sregex_iterator(turned.begin(), turned.end(), turning), std::sregex_iterator()), 25);
    EXPECT_EQ(countOf(turned, frame), 25u);
    EXPECT_EQ(runGhostscriptFile(dir.pathOf("reduced.ps")).status, 0);

    // Spreads as sheets: a two-page spread is one group with its dividing line; an item on
    // its second page alone is enough.
    giveDocumentSpreads(doc.record(), {2, 1});
    ASSERT_NO_FATAL_FAILURE(addBox(doc.record(), 1, 1));
    ASSERT_NO_FATAL_FAILURE(addBox(doc.record(), 2));
    const std::string spreads = print(kOutputThumbnails | kOutputSpreads, 2);
    ASSERT_EQ(result, 0);
    EXPECT_NE(spreads.find("%%Pages: 2\n"), std::string::npos);
    const std::regex divider(" for stroke ");
    EXPECT_EQ(std::distance(std::sregex_iterator(spreads.begin(), spreads.end(), divider), std::sregex_iterator()), 2)
        << "one dividing line a copy";
    EXPECT_EQ(runGhostscriptFile(dir.pathOf("reduced.ps")).status, 0);
}

TEST_F(ReducedPrintTest, AZeroSizedPageStopsTheJobBeforeItsFirstByte) {
    giveDocumentSpreads(doc.record(), {1, 1});
    doc.record().settings.pageWidth = 0;
    print(kOutputThumbnails);
    EXPECT_NE(result, 0);
}

}  // namespace
