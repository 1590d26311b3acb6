/*
 * Exercises the two name registries, the lookups over the picture type table and the module-facing
 * forms of both, first by direct calls and then from a loaded module that reaches them through its
 * function table. The registries and module type lists are program-wide, so the fixture empties
 * them around its tests, while the tests fill in the types they need. Reported errors are gathered
 * in the fixture, which lets a test tell an error that was reported from a result that was only
 * returned or stored. The last test stands apart from the fixture and checks the byte swapper's
 * slot in the function table.
 */
#include "modules/type_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "document/save/save_options.h"
#include "fileformat/byte_swap.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "modules/module_loader.h"
#include "modules/module_slots.h"
#include "modules/module_table.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/raster/tiff_reader.h"
#include "toolbox/api_error.h"

namespace {

constexpr uint32_t kModuleRaster = bigEndianCode("TSTR");
constexpr uint32_t kModulePicture = bigEndianCode("TSTP");
// Must stay out of the file-type tables: the tests use it for the answer "no table holds this
// code".
constexpr uint32_t kUnknownType = bigEndianCode("NONE");

// Every test starts with empty registries and no module types, and the reported errors
// in hand.
class TypeNames : public ::testing::Test {
protected:
    void SetUp() override {
        clearTypeNameRegistries();
        // The reporter captures this fixture, so TearDown has to remove it before the object is
        // destroyed.
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
    }
    void TearDown() override {
        setApiErrorReporter(nullptr);
        clearTypeNameRegistries();
        // These lists outlive the fixture; a type left here would shift or add entries in the
        // picture table that a later test builds.
        moduleRasterTypes().clear();
        modulePictureTypes().clear();
    }
    std::vector<int32_t> reported;
};

TEST_F(TypeNames, RegisteringRefusesNoCodeAndNoNameAndAnswers12UntilACodeIsKnown) {
    EXPECT_EQ(registerTypeName(0, String("Tagged Image")), kApiNoObject);
    EXPECT_EQ(registerTypeName(kTiffFileType, String("")), kApiOutOfRange);
    EXPECT_EQ(reported, (std::vector<int32_t>{kApiNoObject, kApiOutOfRange}));
    EXPECT_TRUE(primaryTypeNames().entries().empty()) << "a refused name is not added";

    reported.clear();
    // 12 is the starting result of the registry walk and stays when no entry matches; the name is
    // added to the primary registry all the same.
    EXPECT_EQ(registerTypeName(kTiffFileType, String("Tagged Image")), kApiStorageFailure)
        << "no entry held the code";
    EXPECT_EQ(lastErrorCode(), kApiStorageFailure);
    EXPECT_EQ(lastErrorSecondary(), 0);
    EXPECT_TRUE(reported.empty()) << "the answer is stored, not reported";
    // The walk now finds the entry and turns the result into 0. The add that follows meets the
    // same code and overwrites it, which keeps the count at one.
    EXPECT_EQ(registerTypeName(kTiffFileType, String("TIFF picture")), 0) << "the entry took the name";
    EXPECT_EQ(lastErrorCode(), 0);
    ASSERT_EQ(primaryTypeNames().entries().size(), 1u) << "one entry a code";
    EXPECT_EQ(*primaryTypeNames().nameOf(kTiffFileType), "TIFF picture");

    // The secondary registry is walked after the primary one and gets the name too.
    secondaryTypeNames().add(kPdfFileType, String("Portable"));
    // The primary registry has no PDF entry yet, so this 0 comes from the secondary entry alone;
    // the add afterwards creates the primary one.
    EXPECT_EQ(registerTypeName(kPdfFileType, String("PDF document")), 0);
    EXPECT_EQ(*secondaryTypeNames().nameOf(kPdfFileType), "PDF document");
    EXPECT_EQ(*primaryTypeNames().nameOf(kPdfFileType), "PDF document");
}

TEST_F(TypeNames, TheTextFormAsksTheFourFileTypeTables) {
    moduleRasterTypes().push_back({kModuleRaster, 1});
    modulePictureTypes().push_back(kModulePicture);
    struct Case {
        uint32_t code;
        bool held;
        const char* why;
    };
    const Case cases[] = {
        {kTiffFileType, true, "a picture type of the program"},
        {kLineworkFileType, true, "the program's Scitex linework"},
        {kProjectTypeCode, true, "a document type"},
        {fileTypeCodeOf("JVT"), true, "the layout template type"},
        {kModuleRaster, true, "a raster type a module reads"},
        {kModulePicture, true, "a picture type a module registered"},
        {kUnknownType, false, "no table holds it"},
        {0xFFFFFFFFu, false, "the largest code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The result is the tables' answer, not the registration's: a first registration stores 12
        // internally, yet this returns true or false by code alone.
        EXPECT_EQ(registerTypeNameText(c.code, "Some name"), c.held);
        EXPECT_EQ(*primaryTypeNames().nameOf(c.code), "Some name") << "registered whether held or not";
    }
    // Registration refuses code 0 and reports it, but its result is ignored and the tables are
    // still asked. The loop's codes and names are valid, so this is the only report.
    EXPECT_FALSE(registerTypeNameText(0, "Zero")) << "no table holds type 0";
    EXPECT_EQ(reported, std::vector<int32_t>{kApiNoObject});
}

TEST_F(TypeNames, TheModuleFormCopiesItsNameIntoATextBufferWithoutCuttingIt) {
    const String tiff("TIFF picture");
    // 12 means yes here, a table holds the code, and 0 means no. The last two arguments are
    // ignored, which the 7 and the second reference show.
    EXPECT_EQ(apiRegisterTypeName(kTiffFileType, tiff.ref(), 7, 0), kApiStorageFailure) << "a table holds it";
    EXPECT_EQ(apiRegisterTypeName(kUnknownType, tiff.ref(), 0, tiff.ref()), 0);
    EXPECT_EQ(apiRegisterTypeName(kTiffFileType, 0, 0, 0), kApiOutOfRange) << "no name";

    // The longest name that fits: 259 characters plus the terminator fill the 260 bytes exactly.
    const String longest(std::string(259, 'n'));
    EXPECT_EQ(apiRegisterTypeName(kUnknownType, longest.ref(), 0, 0), 0);
    EXPECT_EQ(primaryTypeNames().nameOf(kUnknownType)->size(), 259u);
    const String tooLong(std::string(260, 'n'));
    reported.clear();
    EXPECT_EQ(apiRegisterTypeName(kUnknownType, tooLong.ref(), 0, 0), kApiOutOfRange)
        << "260 characters and the terminator do not fit the 260-byte buffer";
    EXPECT_EQ(reported, std::vector<int32_t>{kApiOutOfRange});
    // The copy fails before anything is registered, so the earlier 259-character name is still in
    // place.
    EXPECT_EQ(primaryTypeNames().nameOf(kUnknownType)->size(), 259u) << "the name is not cut";
}

TEST_F(TypeNames, ThePictureTableKnowsTheNamesOfItsTypes) {
    moduleRasterTypes().push_back({kModuleRaster, 2});
    registerTypeName(kEpsfFileType, String("Encapsulated PostScript"));
    registerTypeName(kModuleRaster, String("Module rasters"));
    registerTypeName(kProjectTypeCode, String("Project"));
    struct Case {
        const char* name;
        uint32_t code;
        int16_t module;
        int32_t first;
        int32_t want;
        const char* why;
    };
    // Places are 1-based, and module raster types follow the program's own. With N program types
    // the single raster entry is at index N, so its answer is N + 1.
    const int32_t epsf = 2, raster = int32_t(programPictureTypes().size()) + 1;
    // The start is a 0-based index while the answer is 1-based, so passing an answer back resumes
    // just after it: EPSF is found at place 2, index 1, and a start of 2 begins with the third
    // entry.
    const Case cases[] = {
        {"Encapsulated PostScript", 0, -1, 0, epsf, "any type, any module"},
        {"Encapsulated PostScript", kEpsfFileType, -1, 0, epsf, "the name's own type"},
        {"Encapsulated PostScript", kEpspFileType, -1, 0, 0, "another type of the table"},
        {"Encapsulated PostScript", 0, 2, 0, epsf, "the program's types serve every module"},
        {"Encapsulated PostScript", 0, -1, epsf, 0, "the search starts past the entry"},
        {"encapsulated postscript", 0, -1, 0, 0, "names compare as stored"},
        {"Module rasters", 0, 2, 0, raster, "the reading module's type"},
        {"Module rasters", 0, 1, 0, 0, "another module's type"},
        {"Module rasters", 0, -1, 0, raster, "any module"},
        {"Project", 0, -1, 0, 0, "a document type is no picture type"},
        {"", 0, -1, 0, 0, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pictureTypeNamed(c.name, c.code, c.module, c.first, 0), c.want);
    }
    EXPECT_EQ(pictureTypeNamed(nullptr, 0, -1, 0, 0), 0);

    // Without modules loaded every module's type is asked.
    ASSERT_LE(moduleTable().count(), 1);
    // The raster type belongs to module 2 and is still found, because the module filter is then
    // -1.
    EXPECT_TRUE(typeNameKnown(0, "Module rasters", 0));
    EXPECT_TRUE(typeNameKnown(int32_t(kEpsfFileType), "Encapsulated PostScript", 0));
    EXPECT_FALSE(typeNameKnown(0, "Project", 0));
    EXPECT_FALSE(typeNameKnown(0, nullptr, 0));
    const String eps("Encapsulated PostScript"), none("No such type");
    EXPECT_EQ(apiTypeNameKnown(0, eps.ref(), 0), kApiStorageFailure);
    EXPECT_EQ(apiTypeNameKnown(0, none.ref(), 0), 0);
    reported.clear();
    EXPECT_EQ(apiTypeNameKnown(0, 0, 0), kApiOutOfRange);
    const String tooLong(std::string(260, 'n'));
    EXPECT_EQ(apiTypeNameKnown(0, tooLong.ref(), 0), kApiOutOfRange);
    EXPECT_EQ(reported, (std::vector<int32_t>{kApiOutOfRange, kApiOutOfRange}));
}

std::string modulePath(const char* name) { return std::string(TEST_MODULE_DIR) + "/" + name + ".so"; }

// Mirrors the block that the module's handler reads and writes by raw byte offsets: code at 8,
// name at 12, results at 16, 20, 24 and 25. Reordering or resizing a field breaks that agreement.
struct Message602 {
    uint8_t header[8];
    uint32_t code;
    uint32_t name;
    int32_t registered;
    int32_t known;
    uint8_t textHeld;
    uint8_t textKnown;
    uint8_t rest[6];
};
static_assert(offsetof(Message602, registered) == 16 && offsetof(Message602, textHeld) == 24);

TEST_F(TypeNames, AModuleNamesItsTypesThroughTheFunctionTable) {
    startModuleSystem();
    const int16_t good = loadModule(modulePath("good_module"));
    const int16_t second = loadModule(modulePath("second_module"));
    ASSERT_GT(good, 0);
    ASSERT_GT(second, 0);
    // The handler for message 602 is registered by the module's main routine, so the mains must
    // run before the message is sent.
    runModuleMains();
    // Ties the type to the loaded module's index, which the lookup compares with the module whose
    // code is running.
    moduleRasterTypes().push_back({kModuleRaster, good});

    const String name("Module rasters");
    Message602 block{};
    block.code = kModuleRaster;
    block.name = name.ref();
    EXPECT_EQ(callHookHandlers(good, 602, &block, 0, nullptr), 0);
    EXPECT_EQ(block.registered, kApiStorageFailure) << "the raster table holds the module's type";
    // The handler asks this before its text form renames the type, so the name passed in the block
    // is still the registered one.
    EXPECT_EQ(block.known, kApiStorageFailure) << "its own type's name, asked while its code runs";
    EXPECT_EQ(block.textHeld, 1);
    EXPECT_EQ(block.textKnown, 1) << "the text form replaced the name";
    EXPECT_EQ(*primaryTypeNames().nameOf(kModuleRaster), "Test module pictures");

    // Another module does not see it; the program's own picture types serve every module.
    registerTypeName(kTiffFileType, String("TIFF picture"));
    {
        // Makes the second module the current one for this block only; the raster entry carries
        // the first module's index and is skipped.
        CurrentModuleScope other(second);
        EXPECT_FALSE(typeNameKnown(0, "Test module pictures", 0));
        EXPECT_TRUE(typeNameKnown(0, "TIFF picture", 0));
    }
    {
        CurrentModuleScope own(good);
        EXPECT_TRUE(typeNameKnown(0, "Test module pictures", 0));
    }

    Message602 unknown{};
    unknown.code = kUnknownType;
    unknown.name = name.ref();
    callHookHandlers(good, 602, &unknown, 0, nullptr);
    EXPECT_EQ(unknown.registered, 0) << "no table holds the type";
    EXPECT_EQ(unknown.known, 0) << "a name of no picture type";
    EXPECT_EQ(unknown.textHeld, 0);
    // The text now names this code and the raster type alike, but the lookup is limited to the
    // unknown code, which has no entry in the picture table.
    EXPECT_EQ(unknown.textKnown, 0);
    stopModuleSystem();
}

TEST(ByteSwapEntry, TheTableHandsModulesTheTemplateSwapper) {
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    const auto swap = moduleSlotFunction<moduleSlot::apiSwapBytesByTemplate>(*table);
    // Fatal on a mismatch, since the lines below call through this pointer.
    ASSERT_EQ(swap, &apiSwapBytesByTemplate);
    uint8_t words[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    // Six bytes are three 16-bit words, and the bytes swap within each: 12 34 becomes 34 12.
    EXPECT_EQ(swap(words, kSwapWords16, 6, 1), 1);
    EXPECT_EQ(std::vector<uint8_t>(words, words + 6), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}));
    uint8_t longs[4] = {1, 2, 3, 4};
    EXPECT_EQ(swap(longs, kSwapWords32, 4, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(longs, longs + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(swap(nullptr, kSwapWords16, 2, 1), 0) << "a null record, answered as the swapper does";
    EXPECT_EQ(swap(longs, -3, 4, 1), 0) << "no such pseudo-template";
}

}  // namespace
