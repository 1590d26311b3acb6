/*
 * Sets up and tears down the state that the colour tests share, and builds the sample colours,
 * value texts and records they use. The application fixture runs inside the basic one: its set-up
 * needs the loaded tables and running model services, and its tear-down puts the application's
 * colours back before handing over to the base. The builder functions work on a table or text
 * passed to them, and the colours they make go through colourValue for their first value.
 */
#include "colour/tests/colour_test_support.h"
#include "colour/colour_table.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_query.h"
#include "colour/colour_state_stack.h"
#include "colour/colour_value_text.h"
#include "colour/multi_ink_colours.h"
#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/default_lists.h"
#include "resources/resource_records.h"
#include "toolbox/api_error.h"
#include "toolbox/resources.h"

void ColourTest::SetUp() {
    // The resource file may already be open; openedResources_ records whether this fixture opened
    // it, so that TearDown closes only its own.
    if (appResourceFile < 0) {
        ASSERT_EQ(openApplicationResources(), noErr);
        openedResources_ = true;
    }
    ResourceUseFile(appResourceFile);
    ASSERT_EQ(loadColourTables(), noErr);
    ASSERT_EQ(startColourModelServices(), 1);
    ASSERT_EQ(initColourStateStack(), 0);
    // Errors left by the set-up are cleared, so a test that reads the last error sees only what it
    // caused.
    clearLastError();
}

void ColourTest::TearDown() {
    stopColourModelServices();
    disposeColourCurves();
    disposeColourStateStack();
    takeColourModelError();
    setApiErrorReporter(nullptr);
    if (openedResources_ && appResourceFile >= 0) ResourceCloseFile(appResourceFile);
}

// Defined here because the header only forward-declares ColourResourceList, and unique_ptr needs
// the complete type to destroy it.
ApplicationColoursTest::ApplicationColoursTest() = default;
ApplicationColoursTest::~ApplicationColoursTest() = default;

void ApplicationColoursTest::SetUp() {
    ColourTest::SetUp();
    savedFile_ = ResourceCurrentFile();
    ResourceCreateFile(0, folder_.folder(), "preferences");
    file_ = ResourceOpenFile(0, folder_.folder(), "preferences", kFilePermissionReadWrite);
    ASSERT_GT(file_, 0);
    application = applicationColourTable();
    ASSERT_NE(application, nullptr);
    // The copy must be taken before the list is emptied, since TearDown restores from it.
    saved_ = std::make_unique<ColourResourceList>(listOf(application));
    listOf(application).removeAll(1);
    ASSERT_TRUE(addBuiltInColours(listOf(application)));
}

void ApplicationColoursTest::TearDown() {
    // saved_ is null when SetUp stopped early; application may then be null too, so the list is
    // left alone.
    if (saved_) {
        listOf(application).listeners().setLocked(false);
        listOf(application).assignFrom(*saved_);
    }
    if (file_ > 0) ResourceCloseFile(file_);
    ResourceUseFile(savedFile_);
    ColourTest::TearDown();
}

bool ApplicationColoursTest::storedDefaults() {
    Handle h = ResourceGet1(kResourceDefaultColours, kDefaultColoursResourceId);
    if (h) ResourceRelease(h);
    return bool(h);
}

ColourResourceList& listOf(ColourTable* table) { return colourListOf(table)->list(); }

// The text is the four bytes of the model code followed by the encoded components, hence the
// starting offset of 4. The returned string ends at the first zero byte.
std::string colourValue(uint32_t model, std::vector<uint16_t> components) {
    char text[kColourValueTextBytes] = {};
    memcpy(text, &model, 4);
    int32_t offset = 4;
    encodeTextValues16(text, &offset, int32_t(components.size()), components.data());
    return text;
}

int32_t handleEveryColourQuery(void* block) {
    auto* b = static_cast<ColourQueryBlock*>(block);
    b->value = 42;
    b->error = 9;
    b->handled = 1;
    return 0;
}

OrdinaryColour modelColour(const char* name, uint32_t model, std::vector<uint16_t> components, uint32_t flags) {
    OrdinaryColour c;
    c.setName(name);
    c.setFlags(flags);
    int32_t first = kColourValueFirst;
    const std::string value = colourValue(model, std::move(components));
    c.setValue(&first, &model, value.c_str());
    return c;
}

void addGoldAndItsMix(ColourTable* colours, int16_t* gold, int16_t* mixed) {
    constexpr int16_t kCyanColour = 5;
    *gold = *mixed = -1;
    colourListOf(colours)->addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}), gold);
    if (*gold < 0) return;
    setColourProperty(colours, *gold, 1, 1);
    // The mix is added without inks first, because each ink record has to carry the id that the
    // list gives it.
    MultiInkColour mix;
    mix.setName("Gold and Cyan");
    int16_t made = -1;
    colourListOf(colours)->addColourDefinition(mix, &made);
    // Shares are fractions of 0xFFFF: all of Gold, and 0x8000, about half, of cyan.
    for (const auto& [inkId, share] : {std::pair<int16_t, int32_t>{*gold, 0xFFFF}, {kCyanColour, 0x8000}}) {
        InkSourceRecord ink{};
        ink.colourId = made;
        ink.inkColourId = inkId;
        std::memcpy(ink.shareData, &share, 4);
        if (made < 0 || addComponent(colours, &ink) == 0) return;
    }
    *mixed = made;
}

CharacterStyleRecord characterStyle(const char* name, int16_t colour) {
    CharacterStyleRecord r;
    // A name longer than the field is cut and still ends in a zero byte.
    snprintf(r.header.name, sizeof r.header.name, "%s", name);
    r.header.nextStyleId = -1;
    r.character.colourId = colour;
    return r;
}

