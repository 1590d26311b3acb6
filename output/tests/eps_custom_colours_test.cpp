// The custom colours of EPS pictures made into document colours: one colour from one
// definition (through the function table too), a scanned picture's colours imported
// twice, a Lab definition replacing the colour an RGB one of its name made, the gate of
// plate comments and of the module's colour model, and a definition that parses no way.
#include "output/eps_custom_colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "document/tests/scoped_test_document.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "output/eps_comments.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/tests/program_resources.h"
#include "toolbox/api_error.h"
#include "toolbox/text_string.h"

namespace {

// Builds one block of zero-terminated texts laid back to back, the layout the scan's lists use
// here: {"n0", "n1"} becomes 6 bytes, n0, a zero, n1, a zero. The block's size is what bounds the
// list, as no count is stored. The caller owns the handle.
Handle packed(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& t : texts) bytes += t + '\0';
    Handle h = HandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// A scan of a picture with the definitions (names listed for each) and the flags.
struct Scan {
    // The two lists run in parallel, one name for each definition. The listed names n0, n1 and so
    // on differ on purpose from the names in the definitions' parentheses: the tests look colours
    // up by the latter, so they show which of the two names a colour gets.
    Scan(const std::vector<std::string>& definitions, uint32_t flags) {
        scan.info.flags = flags;
        std::vector<std::string> names;
        for (size_t i = 0; i < definitions.size(); ++i) names.push_back("n" + std::to_string(i));
        scan.lists[kEpsCustomNames] = packed(names);
        scan.lists[kEpsCustomColours] = packed(definitions);
    }
    // The lists are released here, so a Scan has to stay alive until the import reading it has
    // returned.
    ~Scan() { freeEpsColourInfo(&scan); }
    EpsCommentScan scan;
};

class EpsCustomColoursTest : public ::testing::Test {
protected:
    void SetUp() override {
        table = colourTableOfDocument(doc.record().documentIndex);
        ASSERT_TRUE(table);
        colours = colourListOf(table);
        ASSERT_TRUE(colours);
    }
    // Answers 0 for a name the document lacks, so a comparison with a model constant fails for a
    // missing colour as well as for one of another model. The value text is fetched only because
    // the query fills it along with the model.
    uint32_t modelOf(const char* name) {
        const int16_t id = colours->findColourIdByName(name, 0);
        if (id < 0) return 0;
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        getColourValue(table, id, kColourValueFirst, &model, value);
        return model;
    }
    // Declared before the document so that the resources are constructed first and destroyed last.
    ProgramResources resources;
    ScopedTestDocument doc;
    ColourTable* table = nullptr;
    ColourListExchange* colours = nullptr;
};

TEST_F(EpsCustomColoursTest, AScannedPicturesColoursEnterOnceAndLabReplacesWhatRgbMade) {
    // The scanner's own texts of a picture with plate comments.
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                            "%%DocumentCustomColors: (Spot Teal) (Leaf)\n"
                            "%%CMYKCustomColor: 0.5 0 0.25 0 (Spot Teal)\n"
                            "%%RGBCustomColor: 0 1 0 (Leaf)\n%%CyanPlate: (art.c)\n%%EndComments\n";
    auto source = epsMemorySource(eps.data(), eps.size());
    EpsCommentScan scan;
    // The %%CyanPlate line matters: the import below passes model 0, which takes nothing from a
    // picture without plate comments.
    ASSERT_EQ(scanEpsComments(kEpsReadAlways, *source, kEpsScanColours, &scan), 0);
    const int32_t before = colours->colourCount();
    // The second run finds both names in place, so it must still answer 0 while the count stays at
    // before + 2.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(importEpsCustomColours(scan, table, 0), 0);
        EXPECT_EQ(colours->colourCount(), before + 2) << "a second import adds nothing";
        EXPECT_EQ(modelOf("Spot Teal"), kCmykModel);
        EXPECT_EQ(modelOf("Leaf"), kRgbModel);
    }
    freeEpsColourInfo(&scan);
    // In one import an RGB definition makes the colour and a Lab one of its name replaces it;
    // the record of RGB-made colours is empty once the import ends.
    Scan both({"0 0.5 1 (Sky)", "50 10 -20 (Sky)#"}, kEpsSinglePlates);
    // Both definitions hold three numbers and the trailing # marks the second as Lab. They share
    // one name, so the count rises by one, from before + 2 to before + 3.
    EXPECT_EQ(importEpsCustomColours(both.scan, table, 0), 0);
    EXPECT_EQ(modelOf("Sky"), kLabModel);
    EXPECT_EQ(colours->colourCount(), before + 3);
    // Starts at 1 so that the 0 expected below can only come from the call.
    uint8_t made = 1;
    EXPECT_EQ(apiWasRgbCustomColourCreated(colours->findColourIdByName("Sky", 0), &made), 0);
    EXPECT_EQ(made, 0);
}

TEST_F(EpsCustomColoursTest, TheImportIsGatedAndRefusesWhatParsesNoWay) {
    const int32_t before = colours->colourCount();
    // The cases share one document and run in order. Ink A can be repeated because the first two
    // rows make nothing; once the third has made it, later rows need new names to add a colour.
    const struct {
        std::vector<std::string> definitions;
        uint32_t flags, model;
        int16_t want;
        int32_t added;
        const char* why;
    } cases[] = {
        {{"0 0 0 1 (Ink A)"}, 0, 0, 0, 0, "no plate comments, no model: nothing"},
        {{"0 0 0 1 (Ink A)"}, 0, kRgbModel, 0, 0, "no plate comments, an RGB model: nothing"},
        {{"0 0 0 1 (Ink A)"}, 0, fourCC("HSB "), 0, 1, "a model of its own: taken"},
        {{"0 0 0 1 (Ink B)"}, kEpsPlateFileComment, 0, 0, 1, "plate file comments: taken"},
        {{"0.5 0.5 (Ink C)"}, kEpsSinglePlates, 0, kEpsCustomColourMalformed, 0, "two numbers"},
        {{"1 0 0 (Ink D)", "oops"}, kEpsSinglePlates, 0, kEpsCustomColourMalformed, 1, "made before the bad one stays"},
    };
    // A running total, not a count for each case: the rows add 0, 0, 1, 1, 0 and 1, ending at
    // before + 3.
    int32_t expected = before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Scan scan(c.definitions, c.flags);
        EXPECT_EQ(importEpsCustomColours(scan.scan, table, c.model), c.want);
        // Added whatever the result was: the last row answers malformed, yet Ink D, made before
        // the bad definition, still counts.
        expected += c.added;
        EXPECT_EQ(colours->colourCount(), expected);
    }
}

TEST_F(EpsCustomColoursTest, OneColourFromOneDefinitionThroughTheTable) {
    auto slots = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(slots.get());
    const auto make = moduleSlotFunction<moduleSlot::newColourFromCustomColour>(*slots);
    // Once the slot is known to hold this very function, each call through make below tests the
    // function and its place in the table together.
    ASSERT_EQ(make, &newColourFromCustomColour);
    const uint16_t cmyk[4] = {0, 65535, 0, 0}, rgb[3] = {65535, 0, 0}, lab[3] = {30000, 1, 2};
    // CMYK is preferred to Lab and RGB; a name there already changes nothing.
    EXPECT_TRUE(make(table, "Rose", cmyk, rgb, lab));
    EXPECT_EQ(modelOf("Rose"), kCmykModel);
    EXPECT_FALSE(make(table, "ROSE", cmyk, nullptr, nullptr)) << "names compare without case";
    EXPECT_TRUE(make(table, "Dusk", nullptr, rgb, lab));
    EXPECT_EQ(modelOf("Dusk"), kLabModel);
    // With RGB values alone the colour is recorded as made from RGB. No import has run here to
    // empty that record, so the query below answers 1, unlike for Sky.
    EXPECT_TRUE(make(table, "Ember", nullptr, rgb, nullptr));
    uint8_t made = 0;
    EXPECT_EQ(apiWasRgbCustomColourCreated(colours->findColourIdByName("Ember", 0), &made), 0);
    EXPECT_EQ(made, 1);
    // Names: empty, 63 characters and 64.
    EXPECT_FALSE(make(table, "", cmyk, nullptr, nullptr));
    // 63 characters is the longest name taken; the terminating zero makes it 64 bytes.
    EXPECT_TRUE(make(table, std::string(63, 'x').c_str(), cmyk, nullptr, nullptr));
    EXPECT_FALSE(make(table, std::string(64, 'y').c_str(), cmyk, nullptr, nullptr));
    EXPECT_FALSE(make(table, "Nothing", nullptr, nullptr, nullptr)) << "no values";
    // A colour of the name set aside (property 4) is brought back once.
    const int16_t rose = colours->findColourIdByName("Rose", 0);
    // Property 4 is set by hand, so the next call finds the name but has something to do: it
    // clears the property, keeps the id and answers true. The call after that finds nothing left
    // to change and answers false.
    setColourProperty(table, rose, 4, 1);
    ASSERT_EQ(colourHasProperty(table, rose, 4), 1);
    EXPECT_TRUE(make(table, "Rose", nullptr, rgb, nullptr));
    EXPECT_EQ(colourHasProperty(table, rose, 4), 0);
    EXPECT_EQ(colours->findColourIdByName("Rose", 0), rose) << "no second colour of the name";
    EXPECT_FALSE(make(table, "Rose", nullptr, rgb, nullptr));

    // The error-pair forms.
    static const String name("Moss");
    // 9 is neither answer, so the 1 expected later shows that the call wrote it. The first call
    // passes null for this output, answers 0 and makes no Moss, which leaves the name free for the
    // second.
    uint8_t changed = 9;
    EXPECT_EQ(apiNewColourFromCustomColour(table, name.ref(), nullptr, rgb, nullptr, nullptr), 0);
    EXPECT_LT(colours->findColourIdByName("Moss", 0), 0) << "without changed out nothing is done";
    EXPECT_EQ(apiNewColourFromCustomColour(table, name.ref(), nullptr, rgb, nullptr, &changed), 0);
    EXPECT_EQ(changed, 1);
    const struct {
        // Held as a callable so that the call runs inside the loop, after the last error has been
        // preset, and not while the table is being built.
        std::function<int32_t()> call;
        int32_t want;
        const char* why;
    } errors[] = {
        {[&] { return apiNewColourFromCustomColour(table, 0, cmyk, nullptr, nullptr, &changed); }, kApiOutOfRange, "no name"},
        {[&] { return apiWasRgbCustomColourCreated(-1, &made); }, kApiNoObject, "negative id"},
        {[&] { return apiWasRgbCustomColourCreated(0, nullptr); }, kApiOutOfRange, "no out"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.why);
        // Two rows expect the same code, so the preset 99 keeps an error left by an earlier call
        // from passing as this one's. Each call must both return its code and store it as the last
        // error.
        setLastError(99);
        EXPECT_EQ(e.call(), e.want);
        EXPECT_EQ(lastErrorCode(), e.want);
    }
}

}  // namespace
