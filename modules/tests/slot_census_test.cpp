// The census of the add-on function table: every line of slots.def checked against the
// table's rules, and the filler against the lines.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "modules/outside_entries.h"
#include "toolbox/api_error.h"
#include "modules/slot_families.h"

namespace {

struct SlotLine {
    int number;
    const char* name;
    const char* family;
    const char* convention;
};

const SlotLine kLines[] = {
#define SLOT(number, name, family, convention, ...) {number, #name, #family, #convention},
#include "modules/slots.def"
#undef SLOT
};

// The slot constants of modules are the numbers of the lines.
#define SLOT(number, name, family, convention, ...) static_assert(moduleSlot::name == number);
#include "modules/slots.def"
#undef SLOT

TEST(SlotCensus, EveryLineFollowsTheTableRules) {
    std::set<int> numbers;
    std::set<std::string> names;
    const std::set<std::string> conventions = {"errorPair", "status", "plain"};
    for (const SlotLine& line : kLines) {
        SCOPED_TRACE(line.name);
        EXPECT_GE(line.number, 0);
        EXPECT_LT(line.number, kModuleCallbackSlotCount);
        EXPECT_TRUE(numbers.insert(line.number).second) << "slot taken twice";
        EXPECT_TRUE(names.insert(line.name).second) << "name in two slots";
        EXPECT_TRUE(conventions.contains(line.convention)) << line.convention;
    }
}

// The entries that the program has built.
int builtEntries() {
    int built = 0;
#define STORE_SLOT(number, name) ++built;
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
    return built;
}

TEST(SlotCensus, OnlyBuiltFamiliesAreStored) {
    std::vector<int> stored;
#define SLOT_BUILT_censusFamily SLOT_FAMILY_BUILT
#define STORE_SLOT(number, name) stored.push_back(number);
    SLOT_STORE_IF_BUILT(censusFamily, 12, builtEntry)
    SLOT_STORE_IF_BUILT(unbuiltFamily, 13, unbuiltEntry)
#undef STORE_SLOT
#undef SLOT_BUILT_censusFamily
    EXPECT_EQ(stored, std::vector<int>{12});
}

TEST(SlotCensus, TheFillerWritesEveryWrittenSlotAndNoOther) {
    auto table = std::make_unique<ModuleCallbackTable>();
    const ObjectRef loaderValue = 0xFFFFFFFFu;  // what the loader put there
    for (ObjectRef& slot : table->slots) slot = loaderValue;
    ModuleCallbackTable* var = table.get();
    fillModuleCallbackTableVia(&var);

    int written = 0, neverWritten = 0, fillTime = 0;
    for (int slot = 0; slot < kModuleCallbackSlotCount; ++slot) {
        const auto s = static_cast<uint16_t>(slot);
        if (slotIsNeverWritten(s)) {
            ++neverWritten;
            EXPECT_EQ(table->slots[slot], loaderValue) << "slot " << slot << " is never written";
            continue;
        }
        ++written;
        EXPECT_NE(moduleSlotObject(*table, s), nullptr) << "slot " << slot;
        if (slotIsFilledAtFillTime(s)) {
            ++fillTime;
            EXPECT_EQ(moduleSlotObject(*table, s), moduleDataServiceValue(slot + 128));
        }
    }
    EXPECT_EQ(written, kWrittenSlotCount);
    EXPECT_EQ(written, 4241);
    EXPECT_EQ(neverWritten, 196);
    EXPECT_EQ(fillTime, 24);
    // No line of the table names a slot that is never written, and each built entry holds
    // its slot in place of the outside entry.
    std::set<int> built;
#define STORE_SLOT(number, name) built.insert(number);
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
    EXPECT_EQ(static_cast<int>(built.size()), builtEntries());
    for (const SlotLine& line : kLines) {
        SCOPED_TRACE(line.name);
        EXPECT_FALSE(slotIsNeverWritten(static_cast<uint16_t>(line.number)));
        if (built.contains(line.number)) {
            EXPECT_NE(moduleSlotObject(*table, static_cast<uint16_t>(line.number)),
                      outsideEntryOf(static_cast<uint16_t>(line.number)));
        }
    }
    // A slot holds the very function its line names, as the type its line declares.
    static_assert(std::is_same_v<ModuleSlotFunction<moduleSlot::shapeBounds>, void (*)(ShapeHandle, FixedRect*)>);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::shapeBounds>(*table), &shapeBounds);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::pathToShapeChecked>(*table), &pathToShapeChecked);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::getFallbackFontsFlag>(*table), &getFallbackFontsFlag);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::invalidateTextCaches>(*table), &invalidateTextCaches);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::documentIdOfItem>(*table), &documentIdOfItem);
    EXPECT_EQ(moduleSlotObject(*table, kModuleCallbackSlotCount), nullptr);
}

TEST(SlotCensus, AnOutsideSlotAnswers12WithItsNumberThroughTheErrorPair) {
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    std::vector<std::pair<int32_t, int32_t>> reported;
    setApiErrorReporter([&](int32_t code, int32_t secondary) { reported.emplace_back(code, secondary); });
    for (uint16_t slot : {uint16_t{772}, uint16_t{1500}, uint16_t{2375}, uint16_t{2802}}) {
        SCOPED_TRACE(slot);
        reported.clear();
        setLastError(3, 3);
        // As a module calls it: the reference resolved to the function.
        auto entry = reinterpret_cast<int32_t (*)()>(const_cast<void*>(moduleSlotObject(*table, slot)));
        ASSERT_TRUE(entry);
        const int32_t secondary = slot;  // a fill-time slot too, until the module-data service is built
        EXPECT_EQ(entry(), 12);
        EXPECT_EQ(lastErrorCode(), 12);
        EXPECT_EQ(lastErrorSecondary(), secondary);
        EXPECT_EQ(reported, (std::vector<std::pair<int32_t, int32_t>>{{12, secondary}}));
    }
    setApiErrorReporter(nullptr);
    clearLastError();
}

// The named entries of the output jobs, of start-up and the preferences, and the others
// named so far each have their line, at their number.
TEST(SlotCensus, TheNamedEntriesOfOutputAndStartUpHaveTheirLines) {
    const std::pair<int, const char*> named[] = {
    {758, "apiPictureDisplayColourInfo"}, {759, "apiPictureNoOperation"}, {766, "apiPictureBoxIsActive"},
    {508, "resolveMissingFonts"}, {1255, "invalidateTextCaches"}, {2395, "apiLocatePictureFile"},
    {2398, "pictureListName"}, {2399, "pictureStatusText"}, {2845, "documentIdOfItem"}, {292, "apiIsDashStyleInUse"},
    {2952, "resolveDocumentFontsAt"}, {3036, "documentMissingFonts"}, {3037, "applyFontReplacementsAt"},
    {4174, "apiPictureListName"}, {4194, "apiPictureLinkStatus"}, {4223, "apiStrokeStyledLine"},
    {397, "readEpsColourInfo"}, {997, "mapPolygonToOutput"}, {998, "mapShapeToOutput"}, {1009,
    "apiPrintingDeviceKind"}, {1010, "apiSetPrintingDeviceKind"}, {1250, "outputFontNameCount"}, {1251, "outputEntryAnsweringTrue"}, {2376, "preferenceEntryAnsweringZero"}, {1325,
    "psWriteRaw"}, {1326, "psWriteCString"}, {1327, "psWriteLine"}, {2115, "apiPreparePrinterDescription"},
    {2116, "apiDocumentPrintSettings"}, {2117, "apiSetDocumentPrintSettings"}, {2476,
    "apiPageSizeOfDescription"}, {3075, "newColourFromCustomColour"}, {3195, "apiDocumentColourComments"},
    {3196, "readEpsColourInfoEx"}, {3197, "parseCmykCustomColour"}, {3198, "parseRgbCustomColour"}, {3265,
    "apiPrinterRecord"}, {3266, "apiSetPrinterRecord"}, {3267, "apiPrinterRecordOption"}, {3281,
    "apiPrintDocument"}, {3282, "apiSaveDocumentAsEps"}, {3283, "apiOutputPrintSettings"}, {3284,
    "apiSetOutputPrintSettings"}, {3301, "apiPaperRecord"}, {3302, "apiSetPaperRecord"}, {3303,
    "apiOutputClipShape"}, {3304, "apiSetOutputClipShape"}, {3305, "apiOutputPages"}, {3306,
    "apiSetOutputPages"}, {3381, "apiDocumentPrinterRecord"}, {3382, "apiSetDocumentPrinterRecord"}, {3408,
    "apiOutputSetupCall17"}, {3409, "apiOutputSetupCall18"}, {3410, "apiPrinterName"}, {3411,
    "apiSelectPrinter"}, {3504, "apiInstalledPrinterName"}, {3505, "apiOutputSetupKind"}, {3549,
    "apiOutputValuePair"}, {3550, "apiSetOutputValuePair"}, {3678, "apiOutputSettingsProperty4"}, {3679,
    "apiSetOutputSettingsProperty4"}, {3788, "apiReadEpsColourInfoOfFile"}, {3800, "apiPlateScreen"}, {3808,
    "apiSetPlateScreen"}, {3822, "apiJobFontOption"}, {3823, "apiSetJobFontOption"}, {3844,
    "apiAddListChildren"}, {3852, "apiOutputDocument"}, {3854, "apiNewOutputJobDescriptor"}, {3855,
    "apiDeleteObject"}, {3856, "apiRunPrintPane4006"}, {3857, "apiRunPrintPane4003"}, {3953, "apiWriteTextRun"},
    {3954, "apiJobFontEntry"}, {3955, "apiRecordJobFont"}, {3959, "apiFindOutputSettingsByCode"}, {3960,
    "apiOutputSettingsCount"}, {3961, "apiAppendOutputSettingsNames"}, {3962, "apiOutputSettingsAtIndex"},
    {3963, "apiFindOutputSettingsByName"}, {3964, "apiAddOutputSettings"}, {3965, "apiOutputSettingsId"}, {3966,
    "apiUniqueOutputSettingsName"}, {3967, "apiCreateOutputSettings"}, {3968, "apiDeleteOutputSettings"}, {3969,
    "apiNewOutputSettings"}, {3970, "apiReadOutputSettingsFile"}, {3971, "apiWriteOutputSettingsFile"}, {3972,
    "apiOutputSettingsCode"}, {3973, "apiOutputSettingsName"}, {3974, "apiSetOutputSettingsName"}, {3975,
    "apiSetOutputSettingsProperty6"}, {3976, "apiOutputSettingsProperty6"}, {3977,
    "apiSetOutputSettingsProperty5"}, {3978, "apiOutputSettingsProperty5"}, {3979, "apiOutputSettingsChild"},
    {3980, "apiInsertOutputSettingsChild"}, {3981, "apiAnnounceOutputSettings"}, {3982,
    "notifyDialogSettingChanged"}, {4023, "apiOutputSettingsById"}, {4057, "apiPrepareJobColours"}, {4087,
    "apiDefaultOutputSettingsName"}, {4104, "parseLabCustomColour"}, {4105, "apiWasRgbCustomColourCreated"},
    {4137, "apiCurrentOutputSetup"}, {4161, "apiNewOutputRequest"}, {4162, "apiDisposeOutputRequest"}, {4163,
    "apiOutputRequestForDocument"}, {4164, "apiOutputForDocument"}, {4165, "apiRunOutputJob"}, {4166,
    "apiOutputRequestCode"}, {4167, "apiOutputRequestValue"}, {4168, "apiSetOutputRequestValue"}, {4169,
    "apiOutputRequestFlags"}, {4170, "apiSetOutputRequestFlags"}, {4171, "apiOutputRequestFile"}, {4172,
    "apiSetOutputRequestFile"}, {4198, "psWriteColourSpaceInks"}, {4199, "apiInksOfProcessColours"}, {4200,
    "apiPrinterOption"}, {4201, "apiSetPrinterOption"}, {4209, "apiLoadPrinterDescription"}, {4224,
    "apiNewProgressCounter"}, {4225, "apiSetProgressCounter"}, {4226, "apiStepProgressCounter"}, {4227,
    "apiEndProgressCounter"}, {4228, "apiShowProgressCounter"}, {4229, "apiShowSecondProgressCounter"}, {4230,
    "apiSetProgressText0"}, {4231, "apiSetProgressText1"}, {4232, "apiSetProgressText2"}, {4233,
    "apiSetProgressText3"}, {4234, "apiSetProgressCallback"}, {4235, "apiSetProgressValue"}, {4236,
    "apiProgressDisplayShown"}, {4302, "apiAdvanceProgress"}, {4317, "apiFreeEpsColourInfo"}, {4320,
    "apiSetProgressText4"}, {4329, "apiRecordJobFontByNumber"}, {95, "apiSwapBytesByTemplate"}, {433,
    "apiFolderDatabaseExists"}, {434, "apiOpenFolderDatabase"}, {435, "apiCreateFolderDatabase"}, {436,
    "apiNewestFolderDatabaseCopy"}, {437, "apiCloseFolderDatabase"}, {439, "apiFirstFolder"}, {440,
    "apiNextFolder"}, {441, "apiAddFolder"}, {442, "apiRemoveFolder"}, {443, "apiFolderPath"}, {444,
    "apiSetFolder"}, {445, "apiFolderDatabaseReserved1"}, {447, "apiFirstPattern"}, {448, "apiNextPattern"},
    {449, "apiPatternInfo"}, {452, "apiFirstGroup"}, {453, "apiNextGroup"}, {454, "apiRecordWord"}, {455,
    "apiGroupNameText"}, {456, "apiGroupSecondText"}, {457, "apiFirstFileOfGroup"}, {458, "apiFirstLooseFile"},
    {459, "apiNextFileOfGroup"}, {460, "apiFileValues"}, {461, "apiFileName"}, {462, "apiSetRecordValue8"},
    {463, "apiRecordValue8"}, {464, "apiSetRecordValue92"}, {465, "apiRecordValue92"}, {466,
    "apiFolderDatabaseReserved2"}, {467, "apiAddRecord"}, {468, "apiWriteRecord"}, {469, "apiReadRecord"}, {470,
    "apiRemoveRecord"}, {471, "apiReservedFalse1"}, {472, "apiReservedFalse2"}, {473, "registerTypeNameText"},
    {475, "typeNameKnown"}, {2780, "getDocumentSettings"}, {2781, "setDocumentSettings"}, {2801,
    "openPreferenceDialog"}, {2852, "checkHyphenationMethods"}, {3238, "checkFontArguments"}, {3763,
    "getFallbackFontsFlag"}, {3784, "apiGroupName"}, {4020, "apiRegisterTypeName"}, {4021, "apiTypeNameKnown"},
    {4099, "setFallbackFontsFlag"}};
    std::map<int, std::string> byNumber;
    for (const SlotLine& line : kLines) byNumber[line.number] = line.name;
    for (const auto& [number, name] : named) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(byNumber.contains(number)) << name << " has no line";
        EXPECT_EQ(byNumber[number], name);
    }
}

}  // namespace
