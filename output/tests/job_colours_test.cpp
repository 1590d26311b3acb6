#include "output/job_colours.h"
#include "fonts/font_list.h"
#include "output/output_error.h"
#include "toolbox/alerts.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour/colour_model_calls.h"
#include "colour/colour_curves.h"
#include "colour/colour_model.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_state_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/ink_colours.h"
#include "colour/item_colour_usage.h"
#include "colour/item_colour_targets.h"
#include "colour/output_colours.h"
#include "document/document_model.h"
#include "document/tests/layout_fixtures.h"
#include "resources/colour_list_exchange.h"
#include "resources/resource_tables.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_fields.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "items/line_frame_geometry.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "modules/module_loader.h"
#include "modules/module_table.h"
#include "output/document_font_iterator.h"
#include "output/output_kind_adapter.h"
#include "output/output_kinds.h"
#include "output/picture_output.h"
#include "output/tests/run_kind.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "text/stories/format_records.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"

namespace {

// Shades and opacities are 16.16 fixed point, so 0x10000 is 1.0 and 0x8000 is 0.5.
constexpr Fixed kFull = 0x10000, kHalf = 0x8000;
// Covers bits 10 to 13. The EPS reader below uses it to cut the process colours out of a block's
// full flag word.
constexpr uint32_t kEpsUsesColourMask = 0x3C00;

// Picture answers a test sets per box.
class TestPictures : public PictureOutputQueries {
public:
    int32_t pictureClass_ = 0;
    bool eps = false;
    // The order is colour, shade, opacity. Colour 22 is at half shade by default, which lets a
    // test tell a shade that was carried along from one that was filled in as full.
    PictureOutputColour picture{21, kFull, kFull}, background{22, kHalf, kFull};
    bool outputSuppressed(ItemObject*) override { return false; }
    int32_t pictureClass(ItemObject*) override { return pictureClass_; }
    PictureOutputColour pictureColour(ItemObject*) override { return picture; }
    PictureOutputColour backgroundColour(ItemObject*) override { return background; }
    bool isEps(ItemObject*) override { return eps; }
    uint32_t fileType(ItemObject*) override { return 0; }
};

// What the test modules answer, reset by each test.
struct ModuleAnswers {
    // While false, the hook 307 handler returns without touching its block. A test can so register
    // the handler once and switch between a module that answers and one that does not.
    bool handle307 = false;
    bool processValid = true;
    // Taken into account only with processValid set. With it cleared the picture's process colours
    // count as unknown, and the scan asks for all process plates instead.
    uint32_t processBits = 0;
    std::vector<int16_t> listed;
    std::string fontNames;
    uint8_t blendAllProcess = 0;
    int listedCalls = 0;
    uint32_t epsFlags = 0;
    std::vector<std::pair<int16_t, uint16_t>> spots;
    uint32_t model = kGreyModel;
    std::vector<uint16_t> components = {0};
    std::map<int16_t, std::vector<uint16_t>> componentsOf;  // by colour, over components
    // Counts the requests for a colour's value, so a test can show that a colour was asked about
    // once, or that a job had no need to ask at all.
    int valueCalls = 0;
    int16_t failingHook = 0;  // a handler of this hook throws after filling its block
    // What the EPS reader gives of a box beyond its process colours.
    struct EpsBlock {
        // Tests fill this struct by position, as in Block{kEpsUsesBlack, 8, 3, ...}, so the order
        // of the fields is part of its use. Moving the two neighbouring int16_t fields would still
        // compile and swap data kind and level.
        uint32_t flags = 0;
        int16_t dataKind = 0, level = 0;
        std::string missingPlateFile;
        std::string customColours;  // packed texts
        std::vector<std::string> plateColours;
    };
    // A box found here gets its block; any other box gets just the process flags in epsFlags. The
    // key is the item's address, so an entry is good only while that item lives. SetUp empties the
    // map with the rest of the answers.
    std::map<const ItemObject*, EpsBlock> epsBlocks;
} answers;

// Throws for the hook the test names, as a module's handler may.
void failIn(int16_t hook) {
    // The handlers call this after they have filled their lists, so the caller is left holding a
    // list with contents when the exception passes through it. That is the moment at which a
    // handle could be lost. 0 stands for no failure.
    if (answers.failingHook == hook) throw std::runtime_error("a module failed");
}

// Despite its name this replaces the contents: the list is resized to exactly these ids and
// written from its start. Three ids make 6 bytes. With no ids the copy is skipped, since data() of
// an empty vector may be null.
void appendIds(Handle list, const std::vector<int16_t>& ids) {
    HandleSetSize(list, int32_t(ids.size() * 2));
    if (!ids.empty()) std::memcpy(*list, ids.data(), ids.size() * 2);
}

int32_t onPictureColours(void* block) {
    auto* b = static_cast<PictureColoursHookBlock*>(block);
    if (!answers.handle307) return 0;
    const Handle list = Handle::fromRef(b->list);
    // One hook serves two questions. This request wants colour ids as 16-bit numbers; the other
    // one handled here wants font names, which go in as raw bytes with their terminating zeros.
    if (b->request == kPictureColoursRequest) {
        appendIds(list, answers.listed);
    } else {
        HandleSetSize(list, int32_t(answers.fontNames.size()));
        std::memcpy(*list, answers.fontNames.data(), answers.fontNames.size());
    }
    // Marks the list as answered. Without it the scan treats the picture as one that no module
    // knows, whatever the list holds.
    b->handled = 1;
    b->processValid = answers.processValid;
    b->processBits = answers.processBits;
    failIn(kHookPictureColours);
    return 0;
}
int32_t onPicturesListed(void*) {
    ++answers.listedCalls;
    failIn(kHookPictureColoursListed);
    return 0;
}
// Hook 17: the add-on item's colours.
int32_t onItemColours(void* block) {
    auto* b = static_cast<ItemColoursRequest*>(block);
    appendIds(Handle::fromRef(b->colours), answers.listed);
    failIn(kHookColourUsedByModule);
    return 0;
}
int32_t onBlendPicture(void* block) {
    static_cast<BlendPictureHookBlock*>(block)->allProcess = answers.blendAllProcess;
    return 0;
}
int32_t readEps(ItemObject* box, int32_t mode, EpsPictureInfo* out) {
    // Refuses other modes before anything is allocated, so a caller that gets -1 has no handle to
    // dispose of.
    if (mode != kEpsReadColours) return -1;
    out->processFlags = answers.epsFlags;
    // A new handle is made for each successful read, even when there are no custom colours, and
    // passes to the caller. The test of failing modules counts live handles to see that it is
    // released when a later step throws.
    out->customColours = HandleNew(0);
    if (const auto found = answers.epsBlocks.find(box); found != answers.epsBlocks.end()) {
        const ModuleAnswers::EpsBlock& b = found->second;
        // The same flag word is given twice: here just the process colour bits, and whole in
        // blockFlags, which also carries marks such as plate files or a picture complete on its
        // own.
        out->processFlags = b.flags & kEpsUsesColourMask;
        out->blockFlags = b.flags;
        out->dataKind = b.dataKind;
        out->languageLevel = b.level;
        out->missingPlateFile = b.missingPlateFile;
        out->plateColours = b.plateColours;
        HandleSetSize(out->customColours, int32_t(b.customColours.size()));
        std::memcpy(*out->customColours, b.customColours.data(), b.customColours.size());
    }
    return 0;
}
// Hook 210: every colour is a grey of 0 with the test's spot entries.
int32_t onValueForSpace(void* block) {
    auto* b = static_cast<SpaceValueBlock*>(block);
    ++answers.valueCalls;
    *ObjectFromRefAs<uint32_t>(b->modelOut) = answers.model;
    const int16_t colour = b->colourId;
    // Components set for this colour win over the shared ones. That lets one test put several
    // colours on different plates while the others use a single value for everything.
    const auto own = answers.componentsOf.find(colour);
    const std::vector<uint16_t>& components = own != answers.componentsOf.end() ? own->second : answers.components;
    // Copies as many components as the test listed into the caller's array, so a test must not
    // list more than kMaxColourComponents.
    std::memcpy(ObjectFromRefAs<uint16_t>(b->components), components.data(), components.size() * 2);
    const Handle list = Handle::fromRef(b->plateList);
    // The plate list is a 16-bit count at offset 0 and, after the header, entries of 4 bytes: the
    // spot colour's id and then its value. The size is set anew on each call, so entries from an
    // earlier colour do not linger.
    HandleSetSize(list, kPlateListHeader + int32_t(answers.spots.size()) * 4);
    const int16_t count = int16_t(answers.spots.size());
    std::memcpy(*list, &count, 2);
    for (size_t i = 0; i < answers.spots.size(); ++i) {
        std::memcpy(*list + kPlateListHeader + 4 * i, &answers.spots[i].first, 2);
        std::memcpy(*list + kPlateListHeader + 4 * i + 2, &answers.spots[i].second, 2);
    }
    b->handled = 1;
    failIn(kHookColourValueForSpace);
    return 0;
}

// Owns whatever a test makes through make() and hook(), and starts the services a collection
// needs: resources, colour tables, colour models, the colour state stack and the module system.
// TearDown unregisters the hooks before it stops the module system they are registered with, and
// deletes the items after both, when no handler can be called on them any more.
class JobColoursTest : public ::testing::Test {
protected:
    void SetUp() override {
        answers = ModuleAnswers{};
        // A negative number means that no application resource file is open. The test opens one
        // only then and remembers it, so TearDown closes just what this fixture opened and leaves
        // a file opened elsewhere alone.
        if (appResourceFile < 0) {
            ASSERT_EQ(openApplicationResources(), noErr);
            openedResources_ = true;
        }
        ResourceUseFile(appResourceFile);
        ASSERT_EQ(loadColourTables(), noErr);
        ASSERT_EQ(startColourModelServices(), 1);
        ASSERT_EQ(initColourStateStack(), 0);
        setPictureOutputQueries(&pictures);
        setEpsPictureInfoReader(readEps);
        // Stopped first and then started, so each test begins with a fresh module system even if
        // an earlier one left it running.
        stopModuleSystem();
        startModuleSystem();
    }
    void TearDown() override {
        for (auto [hook, handle] : hooks_) unregisterHookHandler(hook, handle);
        stopModuleSystem();
        for (ItemObject* item : items_) delete item;
        setPictureOutputQueries(nullptr);
        setEpsPictureInfoReader(nullptr);
        stopColourModelServices();
        disposeColourCurves();
        disposeColourStateStack();
        if (openedResources_ && appResourceFile >= 0) {
            ResourceCloseFile(appResourceFile);
            // Set back to the closed value so that the next SetUp opens the file again instead of
            // using a closed number.
            appResourceFile = -1;
        }
    }
    // Registers a handler for the rest of the test and notes its handle for TearDown. A failed
    // assertion here leaves only this helper, so the calling test goes on, marked as failed.
    void hook(int16_t number, HookHandler handler) {
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(number, handler, 1, 100, &handle), 0);
        hooks_.push_back({number, handle});
    }
    // A rectangle on the page (the pages' sheets draw, and the scan counts, only the items
    // whose outlines meet a page).
    static ItemObject* onPage(ItemObject* item) {
        item->shapeCode = 5;
        const Fixed corners[] = {100 * kFixedOne, 100 * kFixedOne, 200 * kFixedOne, 200 * kFixedOne};
        std::copy(std::begin(corners), std::end(corners), item->outline);
        return item;
    }
    // The fixture deletes the items made here, so an item must not also be handed to something
    // that deletes it. The background is set to 0, which counts as no colour: an item adds no
    // background until the test gives it one.
    ItemObject* make(uint8_t kind, uint8_t shape = 0) {
        ItemObject* item = newItemOfKind(kind);
        item->shapeCode = shape;
        item->backgroundColour = 0;
        items_.push_back(item);
        return item;
    }
    static void setFrame(ItemObject* item, Fixed width, uint8_t flags, int16_t colour, int16_t gap) {
        // Starts from the fields the item has and writes the whole set back, so those not named
        // here keep their values. A gap colour of 0 gets shade and value 0 as well and so adds
        // nothing.
        FrameFields f = frameFieldsOf(*item);
        f.frameWidth = width;
        f.styleFlags = flags;
        f.frameColour = colour;
        f.frameShade = f.frameValue = kFull;
        f.gapColour = gap;
        f.gapShade = f.gapValue = gap ? kFull : 0;
        putFrameFields(item->geometry, f);
    }
    static void setBlend(ItemObject* item, int16_t second, Fixed opacity) {
        ItemBlendData blend;
        blend.colour = second;
        blend.shade = kFull;
        // The opacity goes into the field called secondShade; the shade of the second colour is
        // full in all blends made here. The opacity and shade of the first end are the item's own
        // background fields.
        blend.secondShade = opacity;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&blend);
        // The blend is kept as raw bytes under the item's slot key. Its first four bytes hold the
        // kind, which a test below overwrites to turn it into a blend the scan does not know.
        item->moduleData[kSlotDataKey].assign(bytes, bytes + sizeof blend);
    }
    static std::vector<int16_t> ids(const ColourUseSet& set) {
        // Keeps the set's order, by colour and then shade, so expected lists must be ascending. A
        // colour recorded at two shades would appear twice.
        std::vector<int16_t> out;
        for (const ColourUse& use : set) out.push_back(use.colour);
        return out;
    }
    std::vector<int16_t> scan(ItemObject* item, uint8_t* allProcess = nullptr) {
        uint8_t flag = 0;
        StorySet stories;
        ColourUseSet set;
        // The scan is a temporary whose constructor does all the work; the results are in the set
        // and the flag once this statement ends. The stories it meets are noted in a set of their
        // own and not read here.
        ItemColourScan(item, stories, allProcess ? allProcess : &flag, set);
        return ids(set);
    }

    TestPictures pictures;

private:
    bool openedResources_ = false;
    std::vector<ItemObject*> items_;
    std::vector<std::pair<int16_t, uint16_t>> hooks_;
};

// All cases give the frame colour 11, so 11 in a result shows that the frame was counted. A line
// counts its frame even at width 0, while a box needs a width above 0 for it. For blends the two
// opacities are judged together: 0 and 0.5 record both colours, 0 and 0 neither. An end without a
// colour does not take part, so first opacity 0 against an absent second colour at 0.5 records
// nothing.
TEST_F(JobColoursTest, ItemsGiveTheirBackgroundFrameAndBlendColours) {
    struct Case {
        const char* why;
        uint8_t shape;
        int16_t background;
        Fixed backgroundShade, backgroundOpacity;
        uint8_t noBackground;
        Fixed frameWidth;
        uint8_t frameFlags;
        int16_t gap;
        bool blend;
        int16_t second;
        Fixed secondOpacity;
        std::vector<int16_t> want;
    } cases[] = {
        {"a line of frame width 0 keeps its frame colour", 1, 9, kFull, kFull, 0, 0, 0, 0, false, 0, 0, {11}},
        {"line shapes 1 to 4 have no background", 4, 9, kFull, kFull, 0, 0, 0, 0, false, 0, 0, {11}},
        {"a box of frame width 0 has no frame colour", 0, 9, kFull, kFull, 0, 0, 0, 0, false, 0, 0, {9}},
        {"a framed box: background, frame and gaps", 0, 9, kFull, kFull, 0, 1 << 16, 0, 12, false, 0, 0, {9, 11, 12}},
        {"frame flag 1: the frame colour is not drawn", 0, 9, kFull, kFull, 0, 1 << 16, 1, 12, false, 0, 0, {9, 12}},
        {"no background", 0, 9, kFull, kFull, 1, 0, 0, 0, false, 0, 0, {}},
        {"a shade of 0 is no colour", 0, 9, 0, kFull, 0, 0, 0, 0, false, 0, 0, {}},
        {"an opacity of 0 is no colour", 0, 9, kFull, 0, 0, 0, 0, 0, false, 0, 0, {}},
        {"a blend at opacity 0 on both ends records nothing", 0, 4, kFull, 0, 0, 0, 0, 0, true, 6, 0, {}},
        {"a blend with one end at 0.5 records both", 0, 4, kFull, 0, 0, 0, 0, 0, true, 6, kHalf, {4, 6}},
        {"a blend ignores the no-background byte", 0, 4, kFull, kFull, 1, 0, 0, 0, true, 7, kFull, {4, 7}},
        {"no colour at one end keeps the other's opacity", 0, 4, kFull, 0, 0, 0, 0, 0, true, kNoBlendColour, kHalf, {}},
        {"no colour at one end, the other visible", 0, 4, kFull, kHalf, 0, 0, 0, 0, true, kNoBlendColour, kHalf, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = make(kItemPlain, c.shape);
        item->backgroundColour = c.background;
        item->backgroundShade = c.backgroundShade;
        item->backgroundOpacity = c.backgroundOpacity;
        // A byte other than 0 here means no background. It silences a plain background, but a
        // two-colour blend is drawn in spite of it, as the case with colours 4 and 7 shows.
        item->field18Flag = c.noBackground;
        setFrame(item, c.frameWidth, c.frameFlags, 11, c.gap);
        if (c.blend) setBlend(item, c.second, c.secondOpacity);
        EXPECT_EQ(scan(item), c.want);
    }
    // A blend of another kind (a module's) adds no background at all.
    ItemObject* other = make(kItemPlain);
    other->backgroundColour = 4;
    setBlend(other, 6, kFull);
    std::memcpy(other->moduleData[kSlotDataKey].data(), "Xbld", 4);
    // Makes sure that the overwritten bytes really changed the kind; otherwise the empty result
    // below would not be about a foreign blend.
    ASSERT_NE(itemBlendKind(other), kTwoColourBlend);
    EXPECT_EQ(scan(other), std::vector<int16_t>{});
}

// Goes through the picture classes with and without a module that answers. Where neither a module
// nor EPS information tells the colours, the scan cannot know the plates and raises allProcess.
// Classes 1 and 2 take their two colours from the picture queries and do not ask the module, and
// class 6 adds nothing.
TEST_F(JobColoursTest, PicturesByClassWithAndWithoutModules) {
    struct Case {
        const char* why;
        int32_t pictureClass;
        bool eps;
        bool hooked;
        bool processValid;
        std::vector<int16_t> want;
        uint8_t allProcess;
    } cases[] = {
        {"class 0, no module: every process plate", 0, false, false, true, {}, 1},
        {"class 0, a module lists colours and process bits", 0, false, true, true, {1, 5, 20}, 0},
        {"class 0, a module without process bits", 0, false, true, false, {20}, 1},
        {"class 0 EPS: its process colours", 0, true, false, true, {1, 6}, 0},
        {"class 0 EPS and a module", 0, true, true, true, {1, 5, 6, 20}, 0},
        {"class 1: picture and background colours", 1, false, false, true, {21, 22}, 0},
        {"class 1 with a module: the module is not asked", 1, false, true, true, {21, 22}, 0},
        {"class 2: the blend's two colours", 2, false, false, true, {21, 22}, 0},
        {"class 3 without a module", 3, false, false, true, {}, 1},
        {"class 3 with a module", 3, false, true, true, {1, 5, 20}, 0},
        {"class 4 without a module", 4, false, false, true, {}, 1},
        {"class 4 with a module", 4, false, true, true, {1, 5, 20}, 0},
        {"class 5 without a module", 5, false, false, true, {}, 1},
        {"class 5 with a module", 5, false, true, true, {1, 5, 20}, 0},
        {"class 6 is none of them", 6, false, false, true, {}, 0},
    };
    hook(kHookPictureColours, onPictureColours);
    hook(kHookPictureColoursListed, onPicturesListed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        answers.handle307 = c.hooked;
        answers.processValid = c.processValid;
        // These two bits come out as colours 1 and 5, and the two EPS flags below as 1 and 6. With
        // both sources at work the result is their union, 1, 5, 6, plus the listed 20.
        answers.processBits = 1 | 8;
        // The 0 is there to be dropped: it stands for no colour and must not reach the set.
        answers.listed = {20, 0};
        answers.epsFlags = kEpsUsesMagenta | kEpsUsesBlack;
        answers.listedCalls = 0;
        pictures.pictureClass_ = c.pictureClass;
        pictures.eps = c.eps;
        uint8_t allProcess = 0;
        EXPECT_EQ(scan(make(kItemPictureBox), &allProcess), c.want);
        EXPECT_EQ(allProcess, c.allProcess);
        // The second hook, which tells modules that the colours were listed, runs once for a
        // picture whose module answered. The counter is set to 0 before each case, so a call left
        // from an earlier case cannot hide one that did not come.
        if (c.hooked && c.pictureClass != 1 && c.pictureClass != 2) {
            EXPECT_EQ(answers.listedCalls, 1);
        }
    }
    // A transparent imported picture puts nothing out, and asks nobody.
    pictures.pictureClass_ = 0;
    pictures.picture.opacity = 0;
    uint8_t allProcess = 0;
    EXPECT_EQ(scan(make(kItemPictureBox), &allProcess), std::vector<int16_t>{});
    EXPECT_EQ(allProcess, 0);
    // A blend picture whose module asks for every process plate.
    hook(kHookBlendPicturePlates, onBlendPicture);
    answers.blendAllProcess = 1;
    pictures.pictureClass_ = 2;
    pictures.picture.opacity = kFull;
    EXPECT_EQ(scan(make(kItemPictureBox), &allProcess), (std::vector<int16_t>{21, 22}));
    EXPECT_EQ(allProcess, 1);
}

TEST_F(JobColoursTest, AddOnItemsListTheirColours) {
    hook(kHookColourUsedByModule, onItemColours);
    answers.listed = {30, 0, 31};
    // The line kind is a Kind5Item here. Its field half, when negative, keeps the item from giving
    // colours although the handler would still list 30 and 31.
    Kind5Item* item = static_cast<Kind5Item*>(make(kItemLine));
    EXPECT_EQ(scan(item), (std::vector<int16_t>{30, 31}));
    item->half = -1;
    EXPECT_EQ(scan(item), std::vector<int16_t>{}) << "a negative no-colours field: none";
}

// Counts the live handles around a collection that a module's exception breaks off. The
// constructor throws, so no destructor of the collection itself runs; each list held at that
// moment has to be released by its own owner on the way out. The four cases stop the scan at
// different points, with a different set of handles open.
TEST_F(JobColoursTest, AModuleThatFailsLeavesNoHandleBehind) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1});
    SpreadRecord* page = spreadRecordAt(doc.record(), 1);
    ASSERT_TRUE(page);
    hook(kHookPictureColours, onPictureColours);
    hook(kHookPictureColoursListed, onPicturesListed);
    hook(kHookColourUsedByModule, onItemColours);
    struct Case {
        int16_t failing;
        uint8_t kind;
        int32_t pictureClass;
        bool eps;
        const char* why;
    } cases[] = {
        {kHookPictureColours, kItemPictureBox, 3, false, "the picture's colour list"},
        {kHookPictureColoursListed, kItemPictureBox, 3, false, "the list and its copy"},
        {kHookPictureColours, kItemPictureBox, 0, true, "the EPS information"},
        {kHookColourUsedByModule, kItemLine, 0, false, "an add-on item's colour list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        answers.failingHook = c.failing;
        answers.handle307 = true;
        answers.listed = {20};
        pictures.pictureClass_ = c.pictureClass;
        pictures.eps = c.eps;
        // The item is made before the handles are counted, so memory it takes for itself is not
        // mistaken for a leak. The same order is kept in the blocks that follow.
        page->firstItem = make(c.kind);
        const int32_t live = MemoryLiveHandleCount();
        EXPECT_THROW(JobColours colours(doc.id()), std::runtime_error);
        EXPECT_EQ(MemoryLiveHandleCount(), live);
    }
    // The fonts of a picture that modules name.
    answers.failingHook = kHookPictureColours;
    pictures.pictureClass_ = 0;
    pictures.eps = false;
    page->firstItem = make(kItemPictureBox);
    {
        const int32_t live = MemoryLiveHandleCount();
        EXPECT_THROW(JobFonts fonts(doc.id()), std::runtime_error);
        EXPECT_EQ(MemoryLiveHandleCount(), live);
    }
    // The spot list of the plates' marking.
    answers.failingHook = 0;
    pictures.pictureClass_ = 1;
    JobColours colours(doc.id());
    // The collection has copied what it needs, so the page can be emptied before the plates are
    // marked.
    page->firstItem = nullptr;
    ASSERT_FALSE(colours.colours().empty());
    hook(kHookColourValueForSpace, onValueForSpace);
    answers.failingHook = kHookColourValueForSpace;
    // Allocated before the count, because the table belongs to the test and is still alive at the
    // second count.
    ColourUsageTable plates = newColourUsageTable();
    const int32_t live = MemoryLiveHandleCount();
    EXPECT_THROW(colours.markPlates(true, plates), std::runtime_error);
    EXPECT_EQ(MemoryLiveHandleCount(), live);
    HandleDispose(plates);
}

// Two limits mirror each other: 65 and less is empty for inks, 65470 and more is full for light,
// and 65 + 65470 is 65535. In Lab, a and b from 32640 to 32894 become the neutral 32767 and a
// lightness from 65280 is full. In HSB the hue is left alone, saturation follows the ink limit and
// brightness the light limit.
TEST_F(JobColoursTest, ComponentsAreClampedAtTheThresholds) {
    struct Case {
        uint32_t model;
        std::vector<uint16_t> in, want;
        const char* why;
    } cases[] = {
        {kRgbModel, {65469, 65470, 0}, {65469, 65535, 0}, "RGB: above 65469 is full"},
        {kCmykModel, {65, 66, 0, 65535}, {0, 66, 0, 65535}, "CMYK: below 66 is empty"},
        {kSixColourModel, {65, 66, 1, 2, 3, 100}, {65, 66, 1, 2, 3, 100}, "six colours are left alone"},
        {kLabModel, {65279, 32640, 32895}, {65279, 32767, 32895}, "Lab: a near-neutral a, L at 65279 stays"},
        {kLabModel, {65280, 32639, 32894}, {65535, 32639, 32767}, "Lab: L above 65279 is full"},
        {kHsbModel, {10, 65, 65470}, {10, 0, 65535}, "HSB: hue alone, saturation and brightness clamped"},
        {kHsbModel, {65535, 66, 65469}, {65535, 66, 65469}, "HSB at the thresholds"},
        {kGreyModel, {65, 0, 0}, {65, 0, 0}, "grey is unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint16_t> values = c.in;
        values.resize(kMaxColourComponents);
        // Two functions are compared on the same input, so each needs a copy of its own: both
        // write into the array they are given.
        std::vector<uint16_t> forPlates = values;
        EXPECT_EQ(clampPlateComponents(c.model, forPlates.data()), callColourModel(c.model));
        forPlates.resize(c.want.size());
        EXPECT_EQ(forPlates, c.want);
        // The job's plate marking clamps as the plate decision does, and also empties the
        // six-colour model's nearly-empty components.
        clampColourComponents(c.model, values.data());
        values.resize(c.want.size());
        // For the input 65, 66, 1, 2, 3, 100 the job's clamp empties 65, 1, 2 and 3 and keeps 66
        // and 100. The plate decision leaves all six as they are. The two agree for the other
        // models in the table.
        const std::vector<uint16_t> sixColours{0, 66, 0, 0, 0, 100};
        EXPECT_EQ(values, c.model == kSixColourModel ? sixColours : c.want);
    }
    // An XYZ value near neutral comes back through Lab.
    uint16_t xyz[kMaxColourComponents] = {1000, 1000, 1000};
    clampPlateComponents(kXyzModel, xyz);
    EXPECT_GT(xyz[0], 0);
}

// The plates a value puts ink on: nearly-empty components are none, paper white is none.
TEST_F(JobColoursTest, AValuesPlateMaskAndPaperWhite) {
    // Bit n of the mask is the plate of component n. CMYK 65535, 0, 300, 0 gives 0x1 + 0x4 = 0x5.
    // RGB, HSB and Lab have no plates of their own, so a value that is not white gives 7, three
    // plates together.
    struct Case {
        uint32_t model;
        std::vector<uint16_t> value;
        uint32_t mask;
        bool white;
        const char* why;
    } cases[] = {
        {kCmykModel, {0, 0, 0, 65}, 0, true, "CMYK 0,0,0,65: no plate"},
        {kCmykModel, {0, 0, 0, 66}, 0x8, false, "CMYK 0,0,0,66: the black plate only"},
        {kCmykModel, {65535, 0, 300, 0}, 0x5, false, "cyan and yellow"},
        {kRgbModel, {65470, 65470, 65470}, 0, true, "RGB 65470: white"},
        {kRgbModel, {65469, 65470, 65470}, 7, false, "RGB 65469 in one component: three plates"},
        {kHsbModel, {100, 65, 65470}, 0, true, "HSB: unsaturated and bright is white"},
        {kLabModel, {65280, 32640, 32894}, 0, true, "Lab near white"},
        {kLabModel, {65280, 32639, 32767}, 7, false, "Lab off neutral"},
        {kGreyModel, {1}, 1, false, "grey: any component"},
        {kSixColourModel, {0, 0, 0, 0, 0, 1}, 0x20, false, "six colours: the last plate"},
        {0x58585858, {65535}, 0, false, "an unknown model adds nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint16_t> v = c.value;
        v.resize(kMaxColourComponents);
        // Starts with a bit that none of these models use. It must still be set afterwards, which
        // shows that the function adds to the mask of earlier colours and does not overwrite it.
        uint32_t mask = 0x100;
        plateMaskOfValue(v.data(), c.model, &mask);
        EXPECT_EQ(mask, 0x100 | c.mask) << "bits are only added";
        if (c.model != kGreyModel && c.model != kSixColourModel) {
            // The test for white is given clamped values. CMYK 0, 0, 0, 65 becomes four zeros
            // first and then counts as paper white.
            clampPlateComponents(c.model, v.data());
            EXPECT_EQ(isPaperWhite(c.model, v.data()), c.white);
        }
    }
}

// Marking by model does not clamp: a component of 1 is enough to mark its plate, so callers that
// want nearly-empty values ignored must clamp beforehand. White RGB marks nothing.
TEST_F(JobColoursTest, ModelValuesMarkTheirPlates) {
    struct Case {
        uint32_t model;
        std::vector<uint16_t> values;
        std::vector<int16_t> want;
    } cases[] = {
        {kGreyModel, {0}, {}},
        {kGreyModel, {1}, {kBlackColour}},
        {kCmykModel, {0, 5, 0, 9}, {kBlackColour, kMagentaColour}},
        {kCmykModel, {1, 1, 1, 1}, {kBlackColour, kCyanColour, kMagentaColour, kYellowColour}},
        {kRgbModel, {65535, 65535, 65535}, {}},
    };
    for (const Case& c : cases) {
        ColourUsageTable plates = newColourUsageTable();
        std::vector<uint16_t> values = c.values;
        values.resize(kMaxColourComponents);
        markPlatesOfModel(c.model, values.data(), plates);
        std::vector<int16_t> marked;
        // The plates are read back in order of colour id, not of component. CMYK 0, 5, 0, 9 marks
        // magenta and black and is listed as black, magenta.
        for (int16_t id = 1; id < 64; ++id)
            if (handleTableEntry(plates, id) & kPlateMark) marked.push_back(id);
        EXPECT_EQ(marked, c.want);
        HandleDispose(plates);
    }
}

TEST_F(JobColoursTest, ADocumentsColoursAndThePlatesTheyNeed) {
    ScopedTestDocument doc;
    // One master page and one page. The master comes first among the spread records, so the page
    // is number 2.
    giveSpreads(doc.record(), {1}, {1});
    SpreadRecord* master = spreadRecordAt(doc.record(), 1);
    SpreadRecord* page = spreadRecordAt(doc.record(), 2);
    ASSERT_TRUE(master && page);
    // A master page's box and a page's blend, and a picture whose colours nobody lists.
    ItemObject* box = make(kItemPlain);
    box->backgroundColour = 4;
    box->backgroundShade = box->backgroundOpacity = kFull;
    ItemObject* blend = make(kItemPlain);
    blend->backgroundColour = 4;
    setBlend(blend, 7, kFull);
    // Colour 4 is now used twice, in full on the master's box and at half shade in this blend. A
    // use is a colour together with its shade, so the set must hold 4 at both.
    blend->backgroundShade = kHalf;
    ItemObject* picture = make(kItemPictureBox);
    // Class 3 with no module to answer, so this picture alone raises the all-process flag for the
    // document.
    pictures.pictureClass_ = 3;
    master->firstItem = box;
    page->firstItem = blend;
    blend->next = picture;
    ASSERT_TRUE(doc.record().model && doc.record().model->resourceTables);
    ASSERT_TRUE(addBuiltInColours(doc.record().model->resourceTables->colours));
    JobColours colours(doc.id());
    // The collection was filled in its constructor. The links are cut at once, so a failing check
    // further down cannot leave the document pointing at items that the fixture deletes.
    master->firstItem = page->firstItem = blend->next = nullptr;
    EXPECT_EQ(colours.document(), doc.id());
    EXPECT_EQ(colours.colours(), (ColourUseSet{{4, kHalf}, {4, kFull}, {7, kFull}}));
    EXPECT_TRUE(colours.allProcess());

    // Every process plate, and a spot plate only when its value is above 65.
    hook(kHookColourValueForSpace, onValueForSpace);
    // The space has to be on the stack while plates are marked and is popped near the end of the
    // test, after the last marking.
    ASSERT_EQ(pushColourSpace(fourCC("TSEP")), 0);
    const std::vector<int16_t> process = {kBlackColour, kCyanColour, kMagentaColour, kYellowColour};
    struct Spot {
        uint16_t value;
        std::vector<int16_t> want;
    } spots[] = {{65, process}, {66, {kBlackColour, kCyanColour, kMagentaColour, kYellowColour, 8}}};
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.value);
        // Each colour reports spot 8 with this value. At 65 the spot counts as empty and the four
        // process plates stand alone; at 66 plate 8 joins them.
        answers.spots = {{8, spot.value}};
        ColourUsageTable plates = newColourUsageTable();
        colours.markPlates(true, plates);
        std::vector<int16_t> marked;
        for (int16_t id = 1; id < 64; ++id)
            if (handleTableEntry(plates, id) & kPlateMark) marked.push_back(id);
        EXPECT_EQ(marked, spot.want);
        HandleDispose(plates);
    }

    // Without the all-process flag the values decide, clamped first: 65 is no ink.
    picture->next = nullptr;
    pictures.pictureClass_ = 1;
    pictures.picture.colour = pictures.background.colour = 0;
    master->firstItem = box;
    JobColours plain(doc.id());
    master->firstItem = nullptr;
    EXPECT_FALSE(plain.allProcess());
    answers.spots = {};
    answers.model = kCmykModel;
    // Clamped before the plates are chosen: 65 becomes 0 and leaves cyan out, 13107 keeps magenta,
    // 0 is no yellow and 66 is just enough for black.
    answers.components = {65, 13107, 0, 66};
    ColourUsageTable plates = newColourUsageTable();
    plain.markPlates(true, plates);
    std::vector<int16_t> marked;
    for (int16_t id = 1; id < 64; ++id)
        if (handleTableEntry(plates, id) & kPlateMark) marked.push_back(id);
    EXPECT_EQ(marked, (std::vector<int16_t>{kBlackColour, kMagentaColour}));
    HandleDispose(plates);
    popColourSpace(fourCC("TSEP"));

    // An id that names no open document gives nothing.
    JobColours none(-12345);
    EXPECT_TRUE(none.colours().empty());
    EXPECT_FALSE(none.allProcess());
}

// A page's record takes the colours of a two-colour blend box and of a blend picture once
// each, with the plates they put ink on; transparent blends and "no colour" add nothing.
// The job's own scan of the same page keeps the same colours in its set.
TEST_F(JobColoursTest, APagesBlendsAreRecordedOnceWithTheirPlates) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1});
    SpreadRecord* page = spreadRecordAt(doc.record(), 1);
    ASSERT_TRUE(page);
    // Sets the back link to the page as well as the blend. The first colour's shade and opacity
    // are the item's own fields, the second's opacity is part of the blend data and its shade is
    // full.
    const auto blendBox = [&](int16_t first, Fixed shade, Fixed opacity, int16_t second, Fixed secondOpacity) {
        ItemObject* box = make(kItemPlain);
        box->backgroundColour = first;
        box->backgroundShade = shade;
        box->backgroundOpacity = opacity;
        setBlend(box, second, secondOpacity);
        box->spreadLink = page;
        return box;
    };
    ItemObject* items[] = {
        blendBox(4, kHalf, 0, 7, kHalf),              // one end visible: both in full
        blendBox(9, kFull, 0, 10, 0),                 // transparent at both ends
        blendBox(11, kFull, 0, kNoBlendColour, kFull),  // no colour, and the other end transparent
        blendBox(kNoBlendColour, kFull, kFull, 12, 0),  // no colour, and the other end transparent
        make(kItemPictureBox),                        // a blend picture of 21 and 22
        blendBox(13, kFull, kHalf, kNoBlendColour, 0),  // no colour, and the other end half seen
    };
    items[4]->spreadLink = page;
    // Chains the items in array order, which is the order the page is walked. Later steps cut and
    // mend this chain, so each of them restores the link it changed.
    for (size_t i = 0; i + 1 < std::size(items); ++i) items[i]->next = items[i + 1];
    pictures.pictureClass_ = 2;
    // The first colour is invisible and the second half visible. As with the boxes, one visible
    // end is enough for both 21 and 22 to be recorded.
    pictures.picture = {21, kFull, 0};
    pictures.background = {22, kHalf, kHalf};
    page->firstItem = items[0];

    hook(kHookColourValueForSpace, onValueForSpace);
    answers.model = kCmykModel;
    answers.components = {0, 0, 0, 0};
    // Each of these colours prints on one plate of its own: 4 on magenta, 7 on black, 21 on cyan
    // and 22 on yellow, at the least value that counts. All four plate bits are set only if none
    // of them was passed over. Colour 13 falls back to the four zeros and adds no plate.
    answers.componentsOf = {{4, {0, 13107, 0, 0}}, {7, {0, 0, 0, 65535}}, {21, {40000, 0, 0, 0}}, {22, {0, 0, 66, 0}}};
    InkCollectOptions options;
    options.separating = true;
    options.outputModel = kCmykModel;
    InkUsageRecord record;
    ASSERT_EQ(collectPageInks(page, options, record), 0);
    EXPECT_EQ(record.usage.colourIds, (std::vector<int16_t>{4, 7, 13, 21, 22}));
    // Five colours, five requests. A blend that recorded its colours once per end or per drawing
    // step would ask more often.
    EXPECT_EQ(answers.valueCalls, 5) << "each colour of a blend is recorded once";
    EXPECT_EQ(record.usage.usageFlags & kUsagePlateBits, 0xFu << kUsagePlateShift);

    // A job that does not separate only learns that the page carries ink.
    answers.valueCalls = 0;
    // With default options the same record is filled again. The ids are the same, but no value is
    // asked for and no plate bit is set; the ink flag is all that tells of the page's contents.
    ASSERT_EQ(collectPageInks(page, {}, record), 0);
    EXPECT_EQ(record.usage.colourIds, (std::vector<int16_t>{4, 7, 13, 21, 22}));
    EXPECT_EQ(answers.valueCalls, 0);
    EXPECT_EQ(record.usage.usageFlags & (kUsageInk | kUsagePlateBits), kUsageInk);

    // Only transparent blends: nothing on the page.
    page->firstItem = items[1];
    items[3]->next = nullptr;
    ASSERT_EQ(collectPageInks(page, options, record), 0);
    EXPECT_TRUE(record.usage.colourIds.empty());
    EXPECT_EQ(record.usage.usageFlags & kUsagePlateBits, 0u);
    items[3]->next = items[4];

    // A page of one blend whose colours find no memory answers the failure.
    page->firstItem = items[0];
    items[0]->next = nullptr;
    // Makes memory requests fail until it is switched off again. The result is kept in a variable
    // and judged after that, so the test's own checks do not run out of memory.
    MemoryFailAllocation(1, true);
    const int16_t failed = collectPageInks(page, options, record);
    MemoryFailAllocation(0, false);
    items[0]->next = items[1];
    EXPECT_NE(failed, 0);

    // The job's scan sees the same colours, at their own shades.
    page->firstItem = items[0];
    JobColours job(doc.id());
    // The set keeps shades and not opacities. Colour 4 is at half because its box has that shade,
    // while its opacity of 0 does not appear; 13 is at full shade although it is half transparent.
    EXPECT_EQ(job.colours(), (ColourUseSet{{4, kHalf}, {7, kFull}, {13, kFull}, {21, kFull}, {22, kHalf}}));
    page->firstItem = nullptr;
}

TEST_F(JobColoursTest, PicturesNameTheirFonts) {
    hook(kHookPictureColours, onPictureColours);
    answers.handle307 = true;
    // The length is given because the zero that ends the name is part of the data: 18 letters and
    // one zero. Without it the string would stop before the zero.
    answers.fontNames = std::string("NoSuchFontAnywhere\0", 19);
    std::set<int32_t> fonts, missing;
    StorySet stories;
    ItemObject* picture = make(kItemPictureBox);
    ItemFontScan(picture, stories, fonts, missing);
    // A name that no font answers to is left out of both sets: it is neither a font in use nor one
    // reported as missing.
    EXPECT_TRUE(fonts.empty());
    EXPECT_TRUE(missing.empty());
    // A text box hands its story on; other kinds give nothing.
    ItemFontScan(make(kItemPlain), stories, fonts, missing);
    EXPECT_TRUE(stories.empty());
}

}  // namespace

namespace {

// The text of a story: run colours by owner code and style, paragraph rules by their flags.
class JobTextColoursTest : public JobColoursTest {
protected:
    void TearDown() override {
        // The stories were created for boxes that the base class deletes, so the tables go first.
        tables.reset();
        JobColoursTest::TearDown();
    }
    Story* storyFor(ItemObject* box, std::u16string_view text) {
        // Created on first use and then shared, so several boxes of one test have their stories in
        // the same tables. After a reset the next call makes new ones, and story pointers from
        // before are no longer valid.
        if (!tables) tables = std::make_unique<TextAttributeTables>(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        Story* story = storyOf(tables->createStory(false, kReasonBoxChain, box, nullptr));
        // The length is in UTF-16 units, not in bytes or characters.
        story->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        return story;
    }
    // Gives one run a new format. Format records are shared and counted, so the record is copied,
    // changed and looked up again, and the run then points to the one found or added. Changing the
    // stored record in place would alter other runs that use it.
    void setRun(Story* story, int32_t run, int16_t colour, uint16_t style, uint32_t owner, int16_t font) {
        FormatRecords& records = tables->formatRecords();
        int32_t& index = story->characterRunRecord(run);
        CharacterFormatRecord r = records.characterRecord(index);
        r.attributes.colourId = colour;
        r.attributes.blockValue64 = kFull;
        r.attributes.blockValue68 = kFull;
        r.attributes.typeStyle = style;
        r.attributes.fontNumber = font;
        runClassWord(r) = owner;
        int32_t found = 0;
        const int32_t added = records.findOrAddCharacterFormat(r, nullptr, &found);
        ASSERT_GE(added, 0);
        // The old use is dropped only after the new record is known to exist. If adding fails, the
        // assertion above leaves the run with its old, still counted index.
        records.dropCharacterUse(index);
        index = added;
    }
    // Each rule at its shade; the word before each shade (+48, +92) holds something else.
    void setRules(Story* story, uint16_t flags, int16_t above, int16_t below, Fixed aboveShade = kFull,
                  Fixed belowShade = kFull) {
        FormatRecords& records = tables->formatRecords();
        int32_t& index = story->paragraphRunRecord(0);
        ParagraphFormatRecord r = records.paragraphRecord(index);
        // The first two bytes of the paragraph attributes hold the rule flags: 0x20 for a rule
        // above, 0x40 for one below.
        std::memcpy(r.attributes.bytes0, &flags, sizeof flags);
        r.attributes.firstRuleColour = above;
        r.attributes.secondRuleColour = below;
        uint8_t* block = reinterpret_cast<uint8_t*>(&r.attributes);
        const Fixed shades[2] = {aboveShade, belowShade}, other = 0x3000;
        for (int rule = 0; rule < 2; ++rule) {
            std::memcpy(block + kParagraphRuleShadeAt[rule], &shades[rule], sizeof(Fixed));
            // The word before each shade gets 0x3000, a value that no expected set contains. A
            // scan that read four bytes too early would show it at once.
            std::memcpy(block + kParagraphRuleShadeAt[rule] - 4, &other, sizeof other);
        }
        const int32_t added = records.findOrAddParagraphFormat(r, nullptr);
        ASSERT_GE(added, 0);
        records.dropParagraphUse(index);
        index = added;
    }
    std::unique_ptr<TextAttributeTables> tables;
};

// Each case gives the text one run of colour 9 in font 3 and, where its flags say so, rules of
// colours 11 and 12. In the style word 0x10 is shadow and 0x08 outline, so 0x18 is both and black
// is not added. A run with the skipped owner code leaves out its font as well as its colour.
TEST_F(JobTextColoursTest, RunsAndRulesOfTheStoriesOfTextBoxes) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1});
    SpreadRecord* page = spreadRecordAt(doc.record(), 1);
    ASSERT_TRUE(page);
    struct Case {
        uint16_t style;
        uint32_t owner;
        uint16_t ruleFlags;
        std::vector<int16_t> want;
        std::set<int32_t> fonts;
        const char* why;
    } cases[] = {
        {0, 0, 0, {9}, {3}, "a plain run: its colour"},
        {0x10, 0, 0, {kBlackColour, 9}, {3}, "shadow without outline adds black"},
        {0x18, 0, 0, {9}, {3}, "shadow with outline does not"},
        {0, kRunSkippedByJob, 0, {}, {}, "owner code 128 gives neither colours nor fonts"},
        {0, 0, 0x20, {9, 11}, {3}, "a rule above"},
        {0, 0, 0x60, {9, 11, 12}, {3}, "rules above and below"},
        {0, 0, 0x40, {9, 12}, {3}, "a rule below"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* box = make(kItemTextBox);
        box->spreadLink = page;
        Story* story = storyFor(box, u"Text");
        setRun(story, 0, 9, c.style, c.owner, 3);
        setRules(story, c.ruleFlags, 11, 12);
        page->firstItem = box;
        JobColours colours(doc.id());
        JobFonts fonts(doc.id());
        page->firstItem = nullptr;
        EXPECT_EQ(ids(colours.colours()), c.want);
        EXPECT_EQ(fonts.fonts(), c.fonts);
        // Drops the story and its records before the next case makes its own, so a case does not
        // meet formats left by another.
        tables.reset();
    }
}

// A rule counts at its own stored shade, and a rule of no shade puts nothing on the job.
TEST_F(JobTextColoursTest, RulesCountAtTheirOwnShades) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1});
    SpreadRecord* page = spreadRecordAt(doc.record(), 1);
    ASSERT_TRUE(page);
    struct Case {
        Fixed above, below;
        // Both rule flags are set in all cases, so the shade alone decides here. A shade of 1, the
        // smallest above 0, still puts its colour in the set.
        ColourUseSet want;
        const char* why;
    } cases[] = {
        {0x8000, kFull, {{9, kFull}, {11, 0x8000}, {12, kFull}}, "half above, full below"},
        {kFull, 0x4000, {{9, kFull}, {11, kFull}, {12, 0x4000}}, "full above, a quarter below"},
        {0, 0x10000, {{9, kFull}, {12, kFull}}, "a rule of no shade adds nothing"},
        {1, 0, {{9, kFull}, {11, 1}}, "the least shade counts, none does not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* box = make(kItemTextBox);
        box->spreadLink = page;
        Story* story = storyFor(box, u"Text");
        setRun(story, 0, 9, 0, 0, 3);
        setRules(story, 0x60, 11, 12, c.above, c.below);
        page->firstItem = box;
        JobColours colours(doc.id());
        page->firstItem = nullptr;
        EXPECT_EQ(colours.colours(), c.want);
        tables.reset();
    }
}

// What the run's module answers to message 669, and what it was sent.
struct RunColoursModule {
    bool handles = false;
    std::vector<int16_t> colours;
    int calls = 0;
    bool fails = false;  // throws after filling its list
    // A copy of the block as it came in, taken before the handler writes its reply, so the test
    // can check what was asked after the block itself is gone.
    ModuleRunColoursBlock seen;
};

int32_t onRunColours(void* block, void* data) {
    // The registration carries a pointer to the test's module object and gets it back here, so
    // this handler needs no global.
    auto* module = static_cast<RunColoursModule*>(data);
    auto* b = static_cast<ModuleRunColoursBlock*>(block);
    ++module->calls;
    module->seen = *b;
    const Handle list = Handle::fromRef(b->list);
    // The list is sized in whole records of shade, opacity and colour. With no colours it is set
    // to size 0 and nothing is copied.
    HandleSetSize(list, int32_t(module->colours.size() * sizeof(ModuleRunColour)));
    for (size_t i = 0; i < module->colours.size(); ++i) {
        ModuleRunColour r;
        r.shade = kFull;
        r.opacity = kFull;
        r.colour = module->colours[i];
        std::memcpy(*list + i * sizeof r, &r, sizeof r);
    }
    // A handled run is left wholly to the module: neither the listed colours nor the run's own are
    // recorded. If it is not handled, both are.
    b->handled = module->handles ? 1 : 0;
    if (module->fails) throw std::runtime_error("a module failed");
    return 0;
}

TEST_F(JobTextColoursTest, TheModuleThatOwnsARunIsAskedForItsColours) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1});
    SpreadRecord* page = spreadRecordAt(doc.record(), 1);
    ASSERT_TRUE(page);
    // A run owned by the module "ABC" (its kind in the low byte), after a plain run of 2.
    constexpr uint32_t kOwner = 0x41424305;
    RunColoursModule module;
    ASSERT_GT(moduleTable().add(fourCC("ABCx"), kModuleApiLevel), 0);
    // The module has to be in the table before a handler is registered under its code. The owner
    // word of a run names the module by three characters, and the handler is registered under the
    // full four-character code.
    ASSERT_EQ(registerCodeHandler(fourCC("ABCx"), kModuleRunColoursMessage, onRunColours, kHookModeInTurn, 100,
                                  nullptr, &module),
              0);
    struct Case {
        bool handles;
        std::vector<int16_t> listed;
        std::vector<int16_t> want;
        const char* why;
    } cases[] = {
        {false, {30, 31}, {9, 30, 31}, "not handled: the listed colours and the run's own"},
        {false, {}, {9}, "nothing listed: the run's own colour"},
        {true, {30}, {}, "handled: the run adds nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        module.handles = c.handles;
        module.colours = c.listed;
        module.calls = 0;
        ItemObject* box = make(kItemTextBox);
        box->spreadLink = page;
        Story* story = storyFor(box, u"Text");
        // Splits the four letters into two runs of two. The first has colour 0 and no owner and
        // adds nothing; the second starts at offset 2, the offset the module is expected to see.
        ASSERT_GE(story->splitCharacterRunAt(2), 0);
        setRun(story, 0, 0, 0, 0, 3);
        setRun(story, 1, 9, 0, kOwner, 3);
        setRules(story, 0, 0, 0);
        page->firstItem = box;
        JobColours colours(doc.id());
        page->firstItem = nullptr;
        // One call for two runs: a run without an owner does not ask a module.
        EXPECT_EQ(module.calls, 1);
        // The block's fields are packed: read them by value.
        const uint32_t seenModule = module.seen.module;
        const auto seenOffset = module.seen.offset;
        EXPECT_EQ(seenModule, kOwner & kRunClassModuleMask);
        EXPECT_EQ(seenOffset, 2) << "the run's text offset";
        EXPECT_EQ(ids(colours.colours()), c.want);
        tables.reset();
    }
    // A module that fails leaves no list behind.
    module.fails = true;
    module.colours = {30};
    ItemObject* box = make(kItemTextBox);
    box->spreadLink = page;
    Story* story = storyFor(box, u"Text");
    setRun(story, 0, 9, 0, kOwner, 3);
    page->firstItem = box;
    // Counted with the story already in place, since its own handles stay alive until the tables
    // are reset.
    const int32_t live = MemoryLiveHandleCount();
    EXPECT_THROW(JobColours colours(doc.id()), std::runtime_error);
    EXPECT_EQ(MemoryLiveHandleCount(), live);
    page->firstItem = nullptr;
    tables.reset();
}

// The fonts of a document's output for modules: collected anew, or the running job's own.
TEST_F(JobTextColoursTest, TheFontIteratorListsTheOutputFonts) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1});
    SpreadRecord* page = spreadRecordAt(doc.record(), 1);
    ASSERT_TRUE(page);
    auto listed = [&](int32_t id) {
        DocumentFontIterator* iterator = nullptr;
        std::vector<int32_t> fonts;
        EXPECT_EQ(apiNewDocumentFontIterator(id, &iterator), 0);
        // The end is not an error: the step answers 0 and gives -1 as the font. The loop therefore
        // stops on either, and an error would show as a list that is too short.
        for (int32_t font = 0; apiNextDocumentFont(iterator, &font) == 0 && font != -1;) fonts.push_back(font);
        EXPECT_EQ(apiDisposeDocumentFontIterator(iterator), 0);
        return fonts;
    };
    EXPECT_TRUE(listed(doc.id()).empty()) << "no texts: the first step answers -1";

    ItemObject* box = make(kItemTextBox);
    box->spreadLink = page;
    Story* story = storyFor(box, u"Text");
    setRun(story, 0, 9, 0, 0, 5);
    page->firstItem = box;
    EXPECT_EQ(listed(doc.id()), std::vector<int32_t>{5});
    // Starts at a value that is neither answer, so a call that leaves the byte alone is noticed.
    uint8_t uses = 9;
    EXPECT_EQ(documentUsesFontForOutput(&doc.record(), 5, &uses), 0);
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(documentUsesFontForOutput(&doc.record(), 6, &uses), 0);
    EXPECT_EQ(uses, 0);
    EXPECT_EQ(documentUsesFontForOutput(nullptr, 5, &uses), kApiNoObject);

    // While a job of the document runs, its own collection is listed.
    const std::vector<int32_t> running = [&] {
        std::vector<int32_t> seen;
        startHookBus();
        OutputJobParts parts;
        parts.makeJob = [](uint32_t, const OutputJobRequest&) {
            auto job = std::make_unique<KindJob>();
            job->flags = kJobNoSetUpDialog | kJobWithoutInterface;
            return job;
        };
        // Called when the job has already collected its fonts. The run is switched from font 5 to
        // 7 at this point, so a list of 5 can come only from the job's own collection and a list
        // of 7 only from a fresh scan.
        parts.postScriptPass = [&](KindJob& job, ProgressTracker*) {
            setRun(story, 0, 9, 0, 0, 7);  // the document changed after the job collected
            seen = listed(doc.id());
            EXPECT_EQ(job.fonts->fonts(), std::set<int32_t>{5});
        };
        setOutputJobParts(parts);
        startOutputKinds();
        // Registrations made while the output kinds start are held back; this puts them in force
        // before the job is run.
        flushPendingHookRegistrations(kProgramOwnerCode);
        runKindForDocument(kPrintKindCode, doc.id());
        // The parts hold lambdas that refer to locals of this function, so they must be cleared
        // before it returns.
        setOutputJobParts({});
        stopOutputKinds();
        stopHookBus();
        return seen;
    }();
    EXPECT_EQ(running, std::vector<int32_t>{5});
    EXPECT_EQ(listed(doc.id()), std::vector<int32_t>{7}) << "without a job: collected anew";

    // The errors: document -1, a word that holds an iterator, no iterator or no out.
    DocumentFontIterator* held = nullptr;
    ASSERT_EQ(apiNewDocumentFontIterator(doc.id(), &held), 0);
    DocumentFontIterator* kept = held;
    EXPECT_EQ(apiNewDocumentFontIterator(doc.id(), &held), kApiOutOfRange);
    EXPECT_EQ(held, kept) << "the word is left as it was";
    // The word still holds an iterator here, yet the answer is about the document: the document is
    // checked before the word. In the same way the next line shows that a null iterator is
    // reported before a null output pointer.
    EXPECT_EQ(apiNewDocumentFontIterator(-1, &held), kApiNoObject);
    EXPECT_EQ(apiNextDocumentFont(nullptr, nullptr), kApiNoObject);
    EXPECT_EQ(apiNextDocumentFont(held, nullptr), kApiOutOfRange);
    EXPECT_EQ(apiDisposeDocumentFontIterator(nullptr), kApiNoObject);
    EXPECT_EQ(apiDisposeDocumentFontIterator(held), 0);
    page->firstItem = nullptr;
    tables.reset();
}

}  // namespace

// Two pages share one missing font in different colours and a third has no items. The scan must
// give a record for each spread, gather shared lists for the job and ask about the font once, not
// once a page. The answer 1 goes on and 2 stops the job.
TEST_F(JobTextColoursTest, ThePreScanRecordsEachSpreadAndWarnsOnceAboutMissingFonts) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1, 1, 1});
    // Spreads 1 and 2 use font -7 (which no font service has) in colours 9 and black;
    // spread 3 is blank.
    const int16_t colours[] = {9, kBlackColour};
    for (int32_t n = 0; n < 2; ++n) {
        SpreadRecord* page = spreadRecordAt(doc.record(), n + 1);
        ASSERT_TRUE(page);
        ItemObject* box = onPage(make(kItemTextBox));
        box->spreadLink = page;
        setRun(storyFor(box, u"Text"), 0, colours[n], 1, 0, -7);
        page->firstItem = box;
    }
    ASSERT_TRUE(fontObjectIsMissing(-7));
    AlertLogClear();
    int shown = 0;
    AlertSetResponder([&](const AlertRecord& r) {
        ++shown;
        EXPECT_EQ(r.alertId, 513);
        return int16_t(1);
    });
    const JobPageResources scan = preScanPages(doc.id(), false);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(scan.records.size(), 3u);
    EXPECT_EQ(scan.spreads, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(scan.empty, (std::vector<bool>{false, false, true}));
    // Font -7 in style 1 is used on two pages but stands in the job's list once, as both uses
    // agree in font and style.
    EXPECT_EQ(scan.lists.fontUses(), (std::vector<FontUse>{{-7, 1}}));
    EXPECT_EQ(scan.lists.colourIds(), (std::vector<int16_t>{9, kBlackColour}));
    // Black prints on the black plate: usage bit 3 reaches the job.
    EXPECT_EQ(scan.jobUsageFlags & 0xF, 0x8u);
    PageResourceFields first, second, third;
    ASSERT_TRUE(readPageResourceRecord(scan.records[0], &first));
    ASSERT_TRUE(readPageResourceRecord(scan.records[1], &second));
    ASSERT_TRUE(readPageResourceRecord(scan.records[2], &third));
    // A page record holds positions in the job's lists, not the numbers themselves. Both pages
    // refer to entry 0 for the font; for the colour the first page has entry 0, which is 9, and
    // the second entry 1, which is black.
    EXPECT_EQ(first.fontUses, (std::vector<uint32_t>{0}));
    EXPECT_EQ(second.fontUses, (std::vector<uint32_t>{0}));
    EXPECT_EQ(first.colourIds, (std::vector<uint32_t>{0}));
    EXPECT_EQ(second.colourIds, (std::vector<uint32_t>{1}));
    EXPECT_EQ(second.usageFlags, 0x8u);
    EXPECT_TRUE(third.fontUses.empty() && third.colourIds.empty() && third.usageFlags == 0);
    // Quiet: nothing is shown; cancelling stops the job with the user's stop.
    shown = 0;
    preScanPages(doc.id(), true);
    EXPECT_EQ(shown, 0);
    AlertSetResponder([](const AlertRecord&) { return int16_t(2); });
    // Caught by hand so that the status can be read. Without the failure in the try block, a scan
    // that ran through would pass unnoticed.
    try {
        preScanPages(doc.id(), false);
        ADD_FAILURE() << "not stopped";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.status(), kOutputUserStop);
    }
    AlertLogClear();
    for (int32_t n = 1; n <= 3; ++n) spreadRecordAt(doc.record(), n)->firstItem = nullptr;
}

// The items' shape codes 6 to 9 (inside groups too) ask the job for their pieces; the
// pre-scan gathers them over the pages. A page warning stops the job before its first byte
// unless the job is quiet.
TEST_F(JobTextColoursTest, ThePreScanGathersShapeNeedsAndStopsAtAPageWarning) {
    struct Case {
        uint8_t shape;
        uint32_t needs;
    } cases[] = {{6, 0x10}, {7, 0x20}, {8, 0x40}, {9, 0x08}, {0, 0}, {5, 0}, {10, 0}, {0xFF, 0}};
    for (const Case& c : cases) {
        uint32_t needs = 0;
        notePictureNeeds(make(kItemPictureBox, c.shape), &needs);
        EXPECT_EQ(needs, c.needs) << int(c.shape);
    }
    uint32_t none = 0;
    notePictureNeeds(nullptr, &none);
    EXPECT_EQ(none, 0u);

    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1, 1});
    ItemObject* group = make(kItemGroup);
    // The members are made directly and not with make(), so the fixture does not delete them one
    // by one: it knows just the group.
    group->members = {newItemOfKind(kItemPictureBox), newItemOfKind(kItemPictureBox)};
    group->members[0]->shapeCode = 6;
    group->members[1]->shapeCode = 9;
    ItemObject* line = make(kItemLine, 7);
    // On the pages: only the items a page's sheet draws ask for pieces.
    for (ItemObject* item : {group->members[0], group->members[1], line}) {
        const Fixed corners[] = {100 * kFixedOne, 100 * kFixedOne, 200 * kFixedOne, 200 * kFixedOne};
        std::copy(std::begin(corners), std::end(corners), item->outline);
    }
    SpreadRecord* first = spreadRecordAt(doc.record(), 1);
    SpreadRecord* second = spreadRecordAt(doc.record(), 2);
    group->spreadLink = first, line->spreadLink = second;
    first->firstItem = group;
    second->firstItem = line;
    AlertLogClear();
    // Shapes 6 and 9 inside the group give 0x10 and 0x08, and the line's shape 7 on the second
    // page gives 0x20, together 0x38.
    EXPECT_EQ(preScanPages(doc.id(), true).jobNeeds, 0x10u | 0x08u | 0x20u);
    // A page with the third option field unset under option bit 15 is warned about once.
    PageWarningJob warnings;
    warnings.setupMode = 1;
    warnings.outputOptions = 1u << 15;
    int shown = 0;
    AlertSetResponder([&](const AlertRecord& r) {
        ++shown;
        EXPECT_EQ(r.message, 31);
        return int16_t(1);
    });
    preScanPages(doc.id(), false, warnings);
    EXPECT_EQ(shown, 1);
    shown = 0;
    preScanPages(doc.id(), true, warnings);
    EXPECT_EQ(shown, 0) << "quiet";
    AlertSetResponder([](const AlertRecord&) { return int16_t(2); });
    try {
        preScanPages(doc.id(), false, warnings);
        ADD_FAILURE() << "not stopped";
    } catch (const OutputError& e) {
        // A stop at a page warning has a status of its own, different from the user's stop that
        // follows a refused font or picture alert.
        EXPECT_EQ(e.status(), kWarningsCancelled);
    }
    AlertLogClear();
    first->firstItem = second->firstItem = nullptr;
}

// Pictures printed from their files (picture mode 1) whose files are missing are named once
// a job, by their numbers among the document's pictures; a box without picture has none.
TEST_F(JobTextColoursTest, MissingPictureFilesAreWarnedAboutOnceAJob) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1, 1});
    const std::string here = ::testing::TempDir() + "/prescan-present.tif";
    { std::FILE* f = std::fopen(here.c_str(), "wb"); ASSERT_TRUE(f); std::fputs("II*", f); std::fclose(f); }
    // Gives a box a picture with a file record for the path. The small block of zeros stands for
    // the picture's data. A box can be passed in, for the one inside the group, which must not be
    // made by make().
    const auto filed = [&](const std::string& path, ItemObject* box = nullptr) {
        if (!box) box = make(kItemPictureBox);
        PictureContent* content = doc.record().model->pictureRegistry->createContent(kReasonDocumentBox, box, nullptr);
        content->data = HandleNewClear(8);
        content->fileRecord()->setPath(path.c_str());
        content->fileRecord()->referenceKind = 1;
        return box;
    };
    // Page 1: a present file, a box without picture, a missing file; page 2: two missing, a
    // group around a missing one, and a missing one whose picture is kept from the output.
    ItemObject* group = make(kItemGroup);
    group->members = {filed("/nonexistent/d.tif", newItemOfKind(kItemPictureBox))};
    ItemObject* kept = filed("/nonexistent/e.tif");
    // A path that names a folder, no file, is missing too.
    ItemObject* folder = filed(::testing::TempDir());
    // This picture is missing as well, but it is kept from the output and must not be named.
    static_cast<PictureBoxItem*>(kept)->pictureFlags |= kPictureKeptFromOutput;
    ItemObject* items[] = {filed(here), make(kItemPictureBox), filed("/nonexistent/a.tif"),
                           filed("/nonexistent/b.tif"), filed("/nonexistent/c.tif"), group, kept, folder};
    SpreadRecord* first = spreadRecordAt(doc.record(), 1);
    SpreadRecord* second = spreadRecordAt(doc.record(), 2);
    items[0]->next = items[1], items[1]->next = items[2];
    items[3]->next = items[4], items[4]->next = items[5], items[5]->next = items[6], items[6]->next = items[7];
    for (int i = 0; i < 3; ++i) items[i]->spreadLink = first;
    for (int i = 3; i < 8; ++i) items[i]->spreadLink = second;
    first->firstItem = items[0];
    second->firstItem = items[3];
    // Pictures are numbered as the pages are walked: the present file is 1, a is 2, b 3, c 4, d in
    // the group 5, e 6 and the folder 7. The box without a picture takes no number. 1 is present
    // and 6 kept from output, which leaves 2, 3, 4, 5 and 7.
    EXPECT_EQ(missingPictureNumbers(doc.id()), (std::vector<int32_t>{2, 3, 4, 5, 7}));
    // A job of the second page alone names only its pictures, by the same numbers; a job
    // of no pages names none.
    const std::vector<const SpreadRecord*> secondOnly = {second}, none;
    EXPECT_EQ(missingPictureNumbers(doc.id(), &secondOnly), (std::vector<int32_t>{3, 4, 5, 7}));
    EXPECT_TRUE(missingPictureNumbers(doc.id(), &none).empty());

    PageWarningJob job;
    job.setupMode = 1;
    job.pictureMode = kPictureModeFromFiles;
    std::vector<AlertRecord> shown;
    int16_t answer = 1;
    AlertLogClear();
    // The responder refers to answer itself, so changing the variable later changes the reply
    // without a new responder.
    AlertSetResponder([&](const AlertRecord& r) {
        shown.push_back(r);
        return answer;
    });
    preScanPages(doc.id(), false, job);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].alertId, 516);
    // At most four numbers are written out. Five are missing, so the fifth becomes three dots;
    // with the four of the second page the list ends in a full stop.
    EXPECT_NE(shown[0].text.find(": 2, 3, 4, 5, ..."), std::string::npos) << shown[0].text;
    shown.clear();
    job.printedSpreads = &secondOnly;
    preScanPages(doc.id(), false, job);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(": 3, 4, 5, 7."), std::string::npos) << shown[0].text;
    job.printedSpreads = nullptr;
    // Answer 3 goes on as 1 does.
    shown.clear();
    answer = 3;
    preScanPages(doc.id(), false, job);
    EXPECT_EQ(shown.size(), 1u);
    // Quiet, another picture mode or a request without the alert: nothing is asked.
    shown.clear();
    preScanPages(doc.id(), true, job);
    // Two copies of the job that differ from it in one setting each, so each shows on its own that
    // it keeps the alert away.
    PageWarningJob placeholders = job, noAlert = job;
    placeholders.pictureMode = 0;
    noAlert.noPictureAlert = true;
    preScanPages(doc.id(), false, placeholders);
    preScanPages(doc.id(), false, noAlert);
    EXPECT_TRUE(shown.empty());
    answer = 2;
    try {
        preScanPages(doc.id(), false, job);
        ADD_FAILURE() << "not stopped";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.info().line, 237);
        EXPECT_EQ(e.status(), kOutputUserStop);
    }
    AlertLogClear();
    first->firstItem = second->firstItem = nullptr;
    // The links are undone too, so no item points to another while the fixture deletes them one
    // after the other.
    for (ItemObject* item : items) item->next = nullptr;
    std::remove(here.c_str());
}

// A single process ink, no colour, an unknown id or no table is never full on all four plates.
TEST_F(JobTextColoursTest, OnlyAColourFullOnAllFourPlatesIsAllPlates) {
    ScopedTestDocument doc;
    ColourTable* table = colourTableOfDocument(documentTable().documentIndexOfId(doc.record().documentId));
    ASSERT_TRUE(table);
    for (int16_t id : {int16_t(0), kBlackColour, kCyanColour, kMagentaColour, kYellowColour, int16_t(999), int16_t(-1)})
        EXPECT_FALSE(isAllPlatesColour(table, id)) << id;
    EXPECT_FALSE(isAllPlatesColour(nullptr, 8));
}

// Each page's record from its EPS pictures: data kinds, level, whether its pictures carry
// plate comments, their missing plate files and custom colours; the page warnings fire from
// those and only from those, each once a job.
TEST_F(JobTextColoursTest, EpsPicturesFillThePageRecordAndFireTheirWarnings) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1, 1, 1});
    pictures.eps = true;
    // The paths lead nowhere, as just their last part is used, in the messages. What the EPS data
    // holds comes from the blocks set below, found by the box.
    const auto filed = [&](const std::string& path) {
        ItemObject* box = onPage(make(kItemPictureBox));
        PictureContent* content = doc.record().model->pictureRegistry->createContent(kReasonDocumentBox, box, nullptr);
        content->data = HandleNewClear(8);
        content->fileRecord()->setPath(path.c_str());
        return box;
    };
    using Block = ModuleAnswers::EpsBlock;
    // Each packed text is four components, a name in brackets and a closing zero, and the length
    // counts that zero. Joining two of them with + makes a list of two colours.
    const std::string gold("0 0 0.5 0 (Gold)\0", 17), gold2("0.1 0 0 0 (Gold)\0", 17);
    // Page 1: a binary picture (kind 8) of level 3 without plate comments, naming the custom
    // colour Gold twice; page 2: a plate-file DCS picture (kind 1) missing its yellow plate
    // and a second naming Gold again; page 3: a picture its writer marks whole and a
    // plate-file picture with a plate of a colour the document lacks.
    ItemObject* binary = filed("/pictures/binary.eps");
    ItemObject* dcs = filed("/pictures/dcs.eps");
    ItemObject* other = filed("/pictures/other.eps");
    ItemObject* whole = filed("/pictures/whole.eps");
    ItemObject* unfit = filed("/pictures/unfit.eps");
    answers.epsBlocks[unfit] = Block{kEpsInfoPlateFiles, 4, 2, "", "", {"No Such Ink"}};
    answers.epsBlocks[binary] = Block{kEpsUsesBlack, 8, 3, "", gold + gold2, {}};
    answers.epsBlocks[dcs] = Block{kEpsInfoPlateFiles | kEpsUsesCyan | kEpsUsesYellow, 1, 2, "dcs.Y", "", {}};
    answers.epsBlocks[other] = Block{0, 0, 0, "", gold, {}};
    answers.epsBlocks[whole] = Block{kEpsInfoCompleteAlone, 4, 1, "", std::string("0 0 0 1 (Black)\0", 16), {}};
    SpreadRecord* pages[] = {spreadRecordAt(doc.record(), 1), spreadRecordAt(doc.record(), 2),
                             spreadRecordAt(doc.record(), 3)};
    binary->spreadLink = pages[0], dcs->spreadLink = pages[1], other->spreadLink = pages[1];
    whole->spreadLink = pages[2], unfit->spreadLink = pages[2];
    whole->next = unfit;
    dcs->next = other;
    pages[0]->firstItem = binary, pages[1]->firstItem = dcs, pages[2]->firstItem = whole;

    InkCollectOptions separated;
    separated.separating = true;
    separated.outputModel = kCmykModel;
    const std::vector<SpreadUsage> usage = collectPageUsage(doc.id(), separated);
    ASSERT_EQ(usage.size(), 3u);
    const InkUsageRecord& one = usage[0].inks;
    // The kind of the page's data is a bit set gathered over its pictures. Kind 8 stands alone
    // here because the picture has no plate comments; the pages below have the bit for those as
    // well.
    EXPECT_EQ(one.dataKinds, 8);
    EXPECT_EQ(one.languageLevel, 3);
    EXPECT_FALSE(one.complete);
    EXPECT_EQ(one.outputModel, kCmykModel);
    ASSERT_EQ(one.usage.customColours.size(), 1u) << "one record per name";
    EXPECT_EQ(one.usage.customColours[0].name(), "Gold");
    // The first definition of Gold gives the record its components: 0.5 of 65535 is about 32768
    // for yellow. The second one adds no record, but its cyan still counts for the page below.
    EXPECT_NEAR(one.usage.customColours[0].component(2), 32768, 1);
    EXPECT_LT(one.usage.customColours[0].documentColour(), 0);
    // Gold puts yellow on the page; the picture's own black too; cyan from the second Gold.
    EXPECT_EQ(one.usage.usageFlags & 0xF, kUsageCyan | kUsageYellow | kUsageBlack);
    EXPECT_EQ(one.usage.usageFlags & kUsagePlateBits, (0x1u | 0x4u | 0x8u) << kUsagePlateShift);
    const InkUsageRecord& two = usage[1].inks;
    EXPECT_EQ(two.dataKinds, 1 | kDataKindPlateComments);
    EXPECT_EQ(two.languageLevel, 2);
    // A page is complete only if its pictures with EPS data all carry plate comments. The first
    // picture here does and the second does not.
    EXPECT_FALSE(two.complete) << "the second picture has no plate comments";
    EXPECT_EQ(two.missingPlatePicture, "dcs.eps");
    EXPECT_EQ(two.missingPlateFile, "dcs.Y");
    EXPECT_TRUE(two.unfitPlatePicture.empty());
    const InkUsageRecord& three = usage[2].inks;
    EXPECT_TRUE(three.complete);
    EXPECT_EQ(three.dataKinds, 4 | kDataKindPlateComments);
    EXPECT_EQ(three.unfitPlatePicture, "unfit.eps");
    // A custom colour the document has by name is that colour, not a record of its own.
    EXPECT_TRUE(three.usage.customColours.empty());
    EXPECT_EQ(three.usage.colourIds, std::vector<int16_t>{kBlackColour});
    EXPECT_EQ(three.languageLevel, 2) << "a lower level does not lower the page's";
    // A composite job names no missing plate file and lists no plates.
    const std::vector<SpreadUsage> composite = collectPageUsage(doc.id());
    // The missing plate file belongs to separations alone, so the same page without them has no
    // such name in its record.
    EXPECT_TRUE(composite[1].inks.missingPlatePicture.empty());
    EXPECT_EQ(composite[0].inks.outputModel, 0u);
    EXPECT_EQ(composite[0].inks.usage.usageFlags & kUsagePlateBits, 0u);

    // The warnings of a separated job of mode 0 under option bit 15, level 3 asked of a
    // level-2 printer: 8 (page 1's binary data), 30 (its level), 12 (page 2's plate file),
    // 99 (page 2: plate comments on an incomplete page) and 11 (page 3's unfit plates), each once.
    PageWarningJob job;
    job.separations = true;
    job.outputModel = kCmykModel;
    job.setupMode = 0;
    job.outputOptions = 1u << 15;
    job.thirdOptionField = 1;
    std::vector<int32_t> messages;
    std::vector<std::string> texts;
    AlertSetResponder([&](const AlertRecord& r) {
        // Other alerts are answered as well but not recorded, so the list holds just the page
        // warnings, in the order they came.
        if (r.alertId == 513) messages.push_back(r.message), texts.push_back(r.text);
        return int16_t(1);
    });
    preScanPages(doc.id(), false, job);
    EXPECT_EQ(messages, (std::vector<int32_t>{8, 30, 12, 99, 11}));
    ASSERT_EQ(texts.size(), 5u);
    // The alert's own messages have no text here: each shows as its number and the names.
    EXPECT_EQ(texts, (std::vector<std::string>{"message 8", "message 30", "message 12: dcs.eps, dcs.Y", "message 99",
                                               "message 11: unfit.eps"}));
    // Mode 2 warns of page 3's kind 4 data not at all.
    messages.clear();
    job.setupMode = 2;
    // Leaves page 3 alone on the job, so the messages that follow come from its two pictures.
    pages[0]->firstItem = nullptr;
    pages[1]->firstItem = nullptr;
    preScanPages(doc.id(), false, job);
    EXPECT_EQ(messages, (std::vector<int32_t>{11}));
    // Mode 0 warns of it (message 9); level-3 printers and composite jobs hear of nothing.
    messages.clear();
    job.setupMode = 0;
    preScanPages(doc.id(), false, job);
    // Message 9 is expected here, with page 3 alone, and after 11. The run over all three pages in
    // the same mode gave 11 without 9.
    EXPECT_EQ(messages, (std::vector<int32_t>{11, 9}));
    messages.clear();
    pages[0]->firstItem = binary, pages[1]->firstItem = dcs;
    PageWarningJob composite2;
    composite2.setupMode = 1;
    // This job asks through another option bit and makes no separations, and with all three pages
    // back none of the warnings may appear.
    composite2.outputOptions = 1u << 1;
    preScanPages(doc.id(), false, composite2);
    EXPECT_TRUE(messages.empty());
    AlertLogClear();
    for (SpreadRecord* page : pages) page->firstItem = nullptr;
}

// A page's font uses are listed in font and style order, whatever order its texts use them
// in: the job's font list (its downloads and comments) keeps the order it always had.
TEST_F(JobTextColoursTest, APagesFontUsesAreInFontAndStyleOrder) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1});
    SpreadRecord* page = spreadRecordAt(doc.record(), 1);
    ASSERT_TRUE(page);
    ItemObject* first = make(kItemTextBox);
    ItemObject* second = make(kItemTextBox);
    first->spreadLink = second->spreadLink = page;
    first->next = second;
    // The text met first has the higher font number, -3 against -9. A list in order of use would
    // start with -3; sorting by font and then style puts -9 first.
    setRun(storyFor(first, u"One"), 0, kBlackColour, 2, 0, -3);
    setRun(storyFor(second, u"Two"), 0, kBlackColour, 0, 0, -9);
    page->firstItem = first;
    InkUsageRecord record;
    ASSERT_EQ(collectPageInks(page, {}, record), 0);
    EXPECT_EQ(record.usage.fontUses, (std::vector<FontUse>{{-9, 0}, {-3, 2}}));
    page->firstItem = nullptr;
}

// The page walk leaves out an item kept from output and one a module keeps out on hook 918.
const ItemObject* gOfferedOut = nullptr;
// Counts the offers, so the test can tell an item that was skipped by the handler from one that
// was not offered to it at all. Both are globals because a plain hook function receives just its
// block.
int gOffers = 0;
int32_t onPageItemOffered(void* block) {
    auto* b = static_cast<PageItemOfferBlock*>(block);
    ++gOffers;
    // Set on every call and not only for the chosen item, so the reply is definite for the other
    // items too.
    b->skip = ObjectFromRefAs<ItemObject>(b->item) == gOfferedOut;
    return 0;
}

TEST_F(JobTextColoursTest, ThePageWalkSkipsItemsKeptFromOutput) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {}, {1});
    SpreadRecord* page = spreadRecordAt(doc.record(), 1);
    ASSERT_TRUE(page);
    ItemObject* boxes[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = make(kItemPictureBox, 5);
        boxes[i]->backgroundColour = int16_t(9 + i);
        boxes[i]->backgroundShade = boxes[i]->backgroundOpacity = kFull;
        boxes[i]->spreadLink = page;
        if (i) boxes[i - 1]->next = boxes[i];
    }
    // Class 6 gives no picture colours, so the ids in the record are the three backgrounds and
    // nothing else.
    pictures.pictureClass_ = 6;
    page->firstItem = boxes[0];
    InkUsageRecord record;
    ASSERT_EQ(collectPageInks(page, {}, record), 0);
    EXPECT_EQ(record.usage.colourIds, (std::vector<int16_t>{9, 10, 11}));
    // This bit keeps the third box from the output. Of 9, 10 and 11 the walk then drops 11 by
    // itself and 10 on the module's word, and 9 remains. The handler is asked about two boxes.
    boxes[2]->thirdFlags |= 0x400;
    hook(kHookPageItemOffered, onPageItemOffered);
    gOfferedOut = boxes[1];
    gOffers = 0;
    ASSERT_EQ(collectPageInks(page, {}, record), 0);
    EXPECT_EQ(record.usage.colourIds, (std::vector<int16_t>{9}));
    EXPECT_EQ(gOffers, 2) << "an item kept from output is not offered";
    page->firstItem = nullptr;
}
