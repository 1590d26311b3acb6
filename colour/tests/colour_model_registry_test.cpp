/*
 * Registers colour models under four-character codes, sends them calls and checks their answers,
 * then scans resource files for colour books. Small model procedures mark the call block as
 * handled and answer in its result, so a test can see which model was reached. Many failures
 * return a plain value and leave a code in an error word, which is cleared when taken, so the
 * tests take it before going on. Models begin as direct callbacks; one test installs the hook
 * table, after which the same calls travel over the hook bus.
 */
#include "colour/colour_model_registry.h"

#include <cstring>
#include <new>

#include "colour/builtin_colour_models.h"
#include "colour/colour_model_calls.h"
#include "colour/standard_colours.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"
#include "toolbox/block_store.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

using ColourModelRegistryTest = ColourTest;

// Two codes of one bucket: the sum of the bytes is what counts, so swapping two bytes
// keeps the bucket.
constexpr uint32_t kCodeA = fourCC("TsAB");
constexpr uint32_t kCodeB = fourCC("TsBA");
// If the bucket function changed so that these codes fell into different buckets, the build would
// stop here instead of the collision test failing on a chain that no longer exists.
static_assert(colourModelBucket(kCodeA) == colourModelBucket(kCodeB));

int32_t silentModel(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    // A block already marked as handled is left alone, so the first model to answer keeps its
    // result. The 2 given for message 304 is what callColourModel returns for this model.
    if (call->handled) return 0;
    call->handled = 1;
    call->result = call->message == 304 ? 2 : 0;
    return 0;
}

TEST_F(ColourModelRegistryTest, RegistersFindsAndEnumeratesInOrder) {
    const uint32_t builtins[] = {kGreyModel, kRgbModel, kHsbModel, kLabModel, kXyzModel, kCmykModel, kSixColourModel};
    EXPECT_EQ(colourModelCount(), 7);
    uint32_t code = firstColourModel();
    for (uint32_t want : builtins) {
        EXPECT_EQ(code, want);
        EXPECT_EQ(isColourModelRegistered(want), 1);
        code = nextColourModel(code);
    }
    EXPECT_EQ(code, 0u) << "the last code has no next";
    EXPECT_EQ(peekColourModelError(), 0);
    // Both the end of the list and an unknown code give 0; only the error word tells them apart.
    EXPECT_EQ(nextColourModel(fourCC("None")), 0u);
    EXPECT_EQ(takeColourModelError(), kColourModelUnknown);
    EXPECT_EQ(takeColourModelError(), 0) << "taking clears the word";
}

TEST_F(ColourModelRegistryTest, CodesOfOneBucketAreBothFoundTheLaterFirst) {
    ASSERT_EQ(registerColourModelCallback(kCodeA, silentModel), 1);
    ASSERT_EQ(registerColourModelCallback(kCodeB, silentModel), 1);
    int32_t a = findColourModel(kCodeA), b = findColourModel(kCodeB);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    // The seven built-in models hold indexes 0 to 6, so the new ones are 7 and 8. The bucket
    // points to 8 and entry 8 links to 7, which is how the earlier code is still reached.
    auto header = readRecord<ColourModelRegistryHeader>(*colourModelRegistry(), false);
    EXPECT_EQ(header.buckets[colourModelBucket(kCodeA)], b) << "the later registration heads the bucket";
    EXPECT_EQ(colourModelEntry(b).next, a);
    EXPECT_EQ(callColourModel(kCodeA), 2);
}

TEST_F(ColourModelRegistryTest, RegistrationFailures) {
    struct Case {
        const char* why;
        uint32_t code;
        int16_t error;
    };
    const Case cases[] = {
        {"a code twice", kRgbModel, kColourModelTaken},
        {"a new code", kCodeA, 0},
        {"the new code again", kCodeA, kColourModelTaken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(registerColourModelByHook(c.code, 1234), c.error ? 0 : 1);
        EXPECT_EQ(takeColourModelError(), c.error);
    }
    // The refused call carried hook 1234. Had it changed the entry, calls to the RGB model would
    // be directed to that number instead of its callback.
    EXPECT_EQ(colourModelEntry(findColourModel(kRgbModel)).hook, 0) << "the first registration stays";
    EXPECT_EQ(callColourModel(kRgbModel), 3);

    stopColourModelServices();
    EXPECT_EQ(registerColourModelByHook(kCodeB, 1), 0);
    EXPECT_EQ(takeColourModelError(), kColourModelNoRegistry);
    EXPECT_EQ(findColourModel(kRgbModel), -1);
    EXPECT_EQ(colourModelCount(), 0);
    EXPECT_EQ(takeColourModelError(), kColourModelNoRegistry);
}

TEST_F(ColourModelRegistryTest, ModelDataIsOneRecordResizedInPlace) {
    ASSERT_EQ(registerColourModelCallback(kCodeA, silentModel), 1);
    std::vector<uint8_t> big(260, 0xAB), small(100, 0x5C);
    EXPECT_EQ(setColourModelData(kCodeA, 260, big.data()), 0);
    int16_t record = colourModelEntry(findColourModel(kCodeA)).dataRecord;
    EXPECT_EQ(setColourModelData(kCodeA, 100, small.data()), 0);
    EXPECT_EQ(colourModelEntry(findColourModel(kCodeA)).dataRecord, record);
    // Capacity 0 with a null buffer asks for the stored size alone.
    EXPECT_EQ(getColourModelData(kCodeA, 0, nullptr), 100);
    std::vector<uint8_t> out(300);
    EXPECT_EQ(getColourModelData(kCodeA, 300, out.data()), 100);
    EXPECT_EQ(out[99], 0x5C);
    EXPECT_EQ(getColourModelData(kCodeA, 10, out.data()), 10) << "at most the capacity";

    std::vector<int32_t> reported;
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    EXPECT_EQ(setColourModelData(0, 4, small.data()), 4);
    EXPECT_EQ(setColourModelData(fourCC("None"), 4, small.data()), 4);
    EXPECT_EQ(setColourModelData(kCodeA, 0, small.data()), 5);
    EXPECT_EQ(setColourModelData(kCodeA, 4, nullptr), 6);
    // A refusal is both returned and sent to the reporter: 4 for a code of 0 or one not
    // registered, 5 for a size of 0 and 6 for null data.
    EXPECT_EQ(reported, (std::vector<int32_t>{4, 4, 5, 6}));

    ASSERT_EQ(registerColourModelCallback(kCodeB, silentModel), 1);
    EXPECT_EQ(getColourModelData(kCodeB, 10, out.data()), 0);
    EXPECT_EQ(takeColourModelError(), kColourModelNoData);
}

TEST_F(ColourModelRegistryTest, CallBlockPreparationAndPresets) {
    ColourModelCall call;
    EXPECT_EQ(prepareColourModelCall(nullptr, 304, kRgbModel, nullptr), 0);
    EXPECT_EQ(takeColourModelError(), kColourModelNoOut);
    EXPECT_EQ(prepareColourModelCall(&call, 304, fourCC("None"), nullptr), 0);
    EXPECT_EQ(takeColourModelError(), kColourModelUnknown);
    ASSERT_EQ(prepareColourModelCall(&call, 304, kRgbModel, nullptr), 1);
    EXPECT_EQ(call.message, 304);
    EXPECT_EQ(call.model, kRgbModel);
    EXPECT_NE(call.callback, 0u);
    EXPECT_EQ(sendColourModelCall(&call), 0);
    EXPECT_EQ(call.result, 3);

    // The value for an unregistered model differs from message to message: 4 for 309, -1 for 13
    // and 0 for the plain call further down. A caller cannot test them all for 0.
    EXPECT_EQ(callColourModel309(fourCC("None")), 4);
    EXPECT_EQ(callColourModel13(fourCC("None"), nullptr), -1);
    char out[8] = "keep";
    EXPECT_EQ(callColourModel3(kRgbModel, 0, 0, out), 0) << "capacity 0 sends nothing";
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(callColourModel3(kRgbModel, 5, 8, out), 0);
    EXPECT_EQ(takeColourModelError(), kColourModelBadSelector);
    EXPECT_EQ(callColourModel(fourCC("None")), 0);

    // A model with neither hook nor callback: nobody takes the message.
    ASSERT_EQ(registerColourModelByHook(kCodeA, 0), 1);
    uint8_t matches = 9;
    EXPECT_EQ(callColourModel303(kCodeA, fourCC("RGB "), &matches), 24);
    EXPECT_EQ(callColourModel13(kCodeA, nullptr), -1) << "the preset stays";
}

TEST_F(ColourModelRegistryTest, Message802IsSentOnlyAfter801Agrees) {
    // Static, because the lambda must capture nothing to convert to a plain function pointer. A
    // static outlives the test body, so the count is set to 0 in a statement of its own, which
    // runs each time.
    static int sent802;
    sent802 = 0;
    auto proc = [](void* block) -> int32_t {
        auto* call = static_cast<ColourModelCall*>(block);
        if (call->handled) return 0;
        call->handled = 1;
        // Message 801 carries the other model in args[0]. This model agrees to Lab only, so the
        // call for RGB ends after 801 and the count stays 0.
        if (call->message == 801) call->result = call->args[0] == kLabModel;
        if (call->message == 802) ++sent802, call->result = 1;
        return 0;
    };
    ASSERT_EQ(registerColourModelCallback(kCodeA, proc), 1);
    uint16_t out[3];
    EXPECT_EQ(callColourModel802(kCodeA, "TsAB!!!", kRgbModel, out), 0);
    EXPECT_EQ(sent802, 0);
    EXPECT_EQ(callColourModel802(kCodeA, "TsAB!!!", kLabModel, out), 1);
    EXPECT_EQ(sent802, 1);
    EXPECT_EQ(callColourModel802(kCodeA, nullptr, kLabModel, out), 0);
    EXPECT_EQ(takeColourModelError(), kColourModelNoValue);
}

TEST_F(ColourModelRegistryTest, OutputModelOfAnswers) {
    EXPECT_EQ(outputModelOf(kCmykModel), kCmykModel);
    EXPECT_EQ(outputModelOf(kLabModel), kLabModel);
    EXPECT_EQ(outputModelOf(kHsbModel), kRgbModel);
    EXPECT_EQ(outputModelOf(kGreyModel), kRgbModel);
}

// The module whose model lives on a hook number of its own.
int32_t moduleModel(void* block, void*) {
    auto* call = static_cast<ColourModelCall*>(block);
    if (call->handled) return 0;
    call->handled = 1;
    // Differs from the 3, 4 and 6 expected of the built-in models, so a 5 shows that this handler
    // took the call.
    call->result = call->message == 304 ? 5 : 0;
    return 0;
}

TEST_F(ColourModelRegistryTest, CallbacksMoveToHookNumbersBesideAModulesModel) {
    startHookBus();
    const FourCharCode owner = fourCC("TMDa");
    moduleTable().add(owner, kModuleApiLevel);
    int16_t moduleHook = 0;
    ASSERT_EQ(allocateHookNumbers(1, &moduleHook), 0);
    ASSERT_EQ(registerCodeHandler(owner, moduleHook, moduleModel, kHookModeInTurn, 200, nullptr, nullptr), 0);
    ASSERT_EQ(registerColourModelByHook(kCodeA, moduleHook), 1);
    EXPECT_EQ(callColourModel(kCodeA), 5);

    EXPECT_EQ(installColourHookTable(), 0);
    EXPECT_EQ(peekColourModelError(), 0);
    // The last registered callback model gets the first number; the module's keeps its own.
    int32_t six = colourModelEntry(findColourModel(kSixColourModel)).hook;
    int32_t grey = colourModelEntry(findColourModel(kGreyModel)).hook;
    EXPECT_NE(six, 0);
    // Numbers run against the order of registration: with n for the six-colour model, registered
    // seventh, the grey model, registered first, has n + 6. The module's model takes no number
    // from this run.
    EXPECT_EQ(grey, six + 6);
    EXPECT_EQ(colourModelEntry(findColourModel(kCodeA)).hook, moduleHook);
    for (uint32_t code : {kGreyModel, kRgbModel, kHsbModel, kLabModel, kXyzModel, kCmykModel, kSixColourModel}) {
        ColourModelCall call;
        ASSERT_EQ(prepareColourModelCall(&call, 304, code, nullptr), 1);
        EXPECT_NE(call.hook, 0) << "reached through the bus";
        // One handler on each number means that the move did not register a callback twice.
        EXPECT_EQ(countHookHandlers(int16_t(call.hook)), 1);
    }
    EXPECT_EQ(callColourModel(kCmykModel), 4);
    EXPECT_EQ(callColourModel(kSixColourModel), 6);
    EXPECT_EQ(callColourModel(kCodeA), 5);
    EXPECT_EQ(callColourModel405(kCmykModel, "Process Black", 0), 3) << "ink names through the bus";
    // The HSB model asks the RGB model while it is being called through the bus.
    ReferenceColour ref;
    std::string hsb = colourValue(kHsbModel, {0, 0, 0xFFFF});
    EXPECT_EQ(callColourModel9(kHsbModel, hsb.c_str(), &ref), 0);
    EXPECT_EQ(ref.kind, kReferenceXyz);
    EXPECT_NEAR(ref.c[1], 32768, 2) << "white";
    stopColourModelServices();
    stopHookBus();
}

TEST_F(ColourModelRegistryTest, CallBuffersHoldTheirReferencesOnlyForTheCall) {
    // A String later made where a call's buffer lay must get a reference of its own: one
    // left from the call would not name a String, and its text would read as empty.
    alignas(String) char place[128] = {};
    ASSERT_EQ(callColourModel3(kCmykModel, 0, sizeof place, place), 1);
    EXPECT_FALSE(ObjectHasRef(place));
    auto* black = new (place) String("Process Black");
    EXPECT_EQ(StringRefText(black->ref()), "Process Black");
    EXPECT_EQ(lookupByNameRef(kCmykModel, black->ref()), 3);
    // The String was built in place, so only its destructor is run; the memory belongs to the
    // array and must not be deleted.
    black->~String();

    // A pointer that had a reference before the call keeps it.
    char kept[64] = {};
    const ObjectRef ref = ObjectRefOf(kept);
    ASSERT_EQ(callColourModel3(kCmykModel, 0, sizeof kept, kept), 1);
    EXPECT_TRUE(ObjectHasRef(kept));
    EXPECT_EQ(ObjectRefOf(kept), ref);
    ObjectRefRelease(kept);

    // Nested calls (HSB asks RGB) keep the outer call's buffers until the outer call returns.
    ReferenceColour out;
    std::string hsb = colourValue(kHsbModel, {0, 0, 0xFFFF});
    EXPECT_EQ(callColourModel9(kHsbModel, hsb.c_str(), &out), 0);
    EXPECT_NEAR(out.c[1], 32768, 2);
    EXPECT_FALSE(ObjectHasRef(&out));

    // A call of a model nobody registered is never sent: its buffers get no reference.
    uint16_t components[4] = {};
    char value[64] = {};
    callColourModel301(fourCC("ZZZZ"), components, value);
    EXPECT_FALSE(ObjectHasRef(components));
    EXPECT_FALSE(ObjectHasRef(value));
}

// A resource file of the given book resources, opened on top of the chain.
class ColourBookTableTest : public ColourTest {
protected:
    // Writes an image of the resources to the temporary folder and opens it for reading. They all
    // hold the same three bytes, so only type and id can tell them apart in the scan.
    void open(std::vector<std::pair<FourCharCode, int16_t>> resources) {
        std::vector<ResourceImageEntry> entries;
        for (auto [type, id] : resources) {
            ResourceImageEntry e;
            e.type = type;
            e.id = id;
            e.data = {1, 2, 3};
            entries.push_back(e);
        }
        std::vector<uint8_t> image;
        ASSERT_EQ(ResourceImageBuild(entries, &image), noErr);
        std::string path = dir.pathOf("books");
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(image.data(), 1, image.size(), f);
        fclose(f);
        file = ResourceOpenFile(0, dir.folder(), "books", kFilePermissionRead);
        ASSERT_GT(file, 0);
    }
    void TearDown() override {
        // Closed before the base class tears down and before the TempFolder member is destroyed
        // with the fixture. A file of 0 means that none was opened.
        if (file > 0) ResourceCloseFile(file);
        ColourTest::TearDown();
    }
    TempFolder dir;
    int16_t file = 0;
};

TEST_F(ColourBookTableTest, ScansStoresAndDataResources) {
    open({{fourCC("CMOD"), 4}, {fourCC("PNTN"), 2009}, {fourCC("CMOD"), 200}, {fourCC("PNTN"), 2200},
          {fourCC("PNTN"), 2255}});
    ASSERT_EQ(ensureColourModelTable(), 1);
    // A book's id is that of its 'CMOD', or that of its 'PNTN' less 2000, which gives 4, 9 and
    // 200. 'PNTN' 2200 repeats book 200, and 2255 is not counted.
    EXPECT_EQ(countColourBooks(), 3);
    EXPECT_EQ(firstColourBookId(), 4);
    EXPECT_EQ(nextColourBookId(4), 9);
    EXPECT_EQ(nextColourBookId(9), 200);
    EXPECT_EQ(nextColourBookId(200), 0);
    EXPECT_EQ(nextColourBookId(201), 0);
    // There is one entry for each id from 4 to 200, gaps included: 200 - 4 + 1 = 197. Entries are
    // found by position, so book 200 is at index 196.
    EXPECT_EQ(HandleSize(colourModelTable()), int32_t(sizeof(ColourModelTableHeader) + 197 * sizeof(ColourModelTableEntry)));
    struct Case {
        uint8_t id, kind;
    };
    // Ids 0 to 2 have fixed answers. Kind 1 covers books from either type of resource, 4 being a
    // 'CMOD' and 9 a 'PNTN', and an id without a book, such as 3 or 5, gives 0.
    for (Case c : {Case{0, 2}, Case{1, 3}, Case{2, 4}, Case{3, 0}, Case{4, 1}, Case{5, 0}, Case{9, 1}, Case{201, 0}}) {
        SCOPED_TRACE(int(c.id));
        EXPECT_EQ(colourBookKind(c.id), c.kind);
    }
    auto entry = readRecord<ColourModelTableEntry>(
        *colourModelTable() + sizeof(ColourModelTableHeader) + (200 - 4) * sizeof(ColourModelTableEntry), false);
    EXPECT_EQ(entry.kind, kBookFromStore) << "'CMOD' wins over 'PNTN' of the same id";
    int16_t home = entry.homeFile;
    EXPECT_EQ(home, file);
}

TEST_F(ColourBookTableTest, NoBooks) {
    // 2002 less 2000 is 2, one of the ids with a fixed answer, so it adds no book. Building a
    // table that ends up without books still succeeds.
    open({{fourCC("PNTN"), 2002}});
    ASSERT_EQ(ensureColourModelTable(), 1);
    EXPECT_EQ(countColourBooks(), 0);
    EXPECT_EQ(firstColourBookId(), 0);
    EXPECT_EQ(colourBookKind(1), 3) << "fixed answers need no books";
}

}  // namespace
