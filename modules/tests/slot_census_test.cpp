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

// One line of slots.def kept as data for the tests to walk. The texts are string literals made by
// the preprocessor, so the pointers stay valid for the whole run and nothing has to free them.
struct SlotLine {
    // Index of the entry in the slots array of ModuleCallbackTable.
    int number;
    const char* name;
    // Word that decides whether the entry counts as built: SLOT_STORE_IF_BUILT looks for a macro
    // of the form SLOT_BUILT_ followed by this word.
    const char* family;
    const char* convention;
};

// The list is made by giving SLOT a meaning, including slots.def, and taking the meaning away
// again so that the next inclusion can give it another. Here each line turns into one initializer:
// the line of slot 1255 becomes {1255, "invalidateTextCaches", ...}. Whatever a line holds after
// its convention is swallowed by the variadic part and does not reach this array.
const SlotLine kLines[] = {
#define SLOT(number, name, family, convention, ...) {number, #name, #family, #convention},
#include "modules/slots.def"
#undef SLOT
};

// The slot constants of modules are the numbers of the lines.
#define SLOT(number, name, family, convention, ...) static_assert(moduleSlot::name == number);
#include "modules/slots.def"
#undef SLOT

// Checks the lines one by one while the two sets remember what earlier lines used. The checks are
// expectations and not assertions, so one run reports each broken line, with the entry's name in
// the trace. The other tests of this file look lines up by number and count on the uniqueness that
// is checked here.
TEST(SlotCensus, EveryLineFollowsTheTableRules) {
    std::set<int> numbers;
    // Holds std::string and not const char*, so that names are compared by their text. A set of
    // pointers would compare addresses and could miss two lines of the same name.
    std::set<std::string> names;
    // A line whose convention is none of these three words fails, so a new convention must be
    // added here as well as in slots.def.
    const std::set<std::string> conventions = {"errorPair", "status", "plain"};
    for (const SlotLine& line : kLines) {
        SCOPED_TRACE(line.name);
        EXPECT_GE(line.number, 0);
        // The count itself is already out of range. The totals expected further down, 4241 written
        // and 196 never written, make 4437 slots, so the last number a line may carry is 4436.
        EXPECT_LT(line.number, kModuleCallbackSlotCount);
        // insert reports false in its second member when the value is already in the set, which is
        // how the second line with the same number is caught. The first of the two lines passes.
        EXPECT_TRUE(numbers.insert(line.number).second) << "slot taken twice";
        EXPECT_TRUE(names.insert(line.name).second) << "name in two slots";
        EXPECT_TRUE(conventions.contains(line.convention)) << line.convention;
    }
}

// The entries that the program has built.
int builtEntries() {
    // Counted by running the statements that slots.def expands to inside this function: a line of
    // a built family leaves one increment, and a line of another family leaves nothing. The result
    // therefore follows the families that are switched on and needs no edit when one is added.
    int built = 0;
// The semicolon belongs to the macro, because the lines of slots.def are expanded one after
// another as statements. Both helper macros are removed again below, since other tests define
// STORE_SLOT differently.
#define STORE_SLOT(number, name) ++built;
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
    return built;
}

// Tests the switch itself with two families made up for the purpose, apart from slots.def. One has
// its SLOT_BUILT_ macro and the other has none, so only slot 12 may arrive in the vector; a 13
// there would mean that families count as built without being switched on.
TEST(SlotCensus, OnlyBuiltFamiliesAreStored) {
    std::vector<int> stored;
// Must be defined before the line below is expanded, as the family's state is looked up at that
// point. It is removed after use so that the invented family does not stay switched on for the
// rest of the file.
#define SLOT_BUILT_censusFamily SLOT_FAMILY_BUILT
#define STORE_SLOT(number, name) stored.push_back(number);
    // Becomes stored.push_back(12). The name builtEntry is a bare token that STORE_SLOT drops, so
    // no function of that name has to exist, and the same goes for unbuiltEntry because its line
    // expands to nothing.
    SLOT_STORE_IF_BUILT(censusFamily, 12, builtEntry)
    SLOT_STORE_IF_BUILT(unbuiltFamily, 13, unbuiltEntry)
#undef STORE_SLOT
#undef SLOT_BUILT_censusFamily
    EXPECT_EQ(stored, std::vector<int>{12});
}

// Fills a table whose slots all hold a known value and then sorts each slot into one of two
// groups: never written, where the known value must survive, and written, where the slot must
// resolve to an object. After that it compares the built entries with the lines of slots.def, and
// at the end it picks out a few functions by name.
TEST(SlotCensus, TheFillerWritesEveryWrittenSlotAndNoOther) {
    auto table = std::make_unique<ModuleCallbackTable>();
    // A marker that is not zero, so that a slot the filler skipped can be told from one that it
    // cleared. With a table of zeros, a filler that wrote zero into a slot it must leave alone
    // would go unnoticed.
    const ObjectRef loaderValue = 0xFFFFFFFFu;  // what the loader put there
    for (ObjectRef& slot : table->slots) slot = loaderValue;
    // This form of the filler takes the address of a variable that points to the table, one step
    // more than fillModuleCallbackTable, which the next test calls with the table itself. Between
    // them the two tests run both ways in.
    ModuleCallbackTable* var = table.get();
    fillModuleCallbackTableVia(&var);

    int written = 0, neverWritten = 0, fillTime = 0;
    for (int slot = 0; slot < kModuleCallbackSlotCount; ++slot) {
        const auto s = static_cast<uint16_t>(slot);
        // The continue keeps these slots out of the written count and away from the checks below,
        // which ask for an object that a skipped slot does not have.
        if (slotIsNeverWritten(s)) {
            ++neverWritten;
            EXPECT_EQ(table->slots[slot], loaderValue) << "slot " << slot << " is never written";
            continue;
        }
        ++written;
        // Looks at the resolved object and not at the raw reference, because a module needs
        // something that it can call. Both built entries and outside entries satisfy this; they
        // are told apart further down.
        EXPECT_NE(moduleSlotObject(*table, s), nullptr) << "slot " << slot;
        if (slotIsFilledAtFillTime(s)) {
            ++fillTime;
            // The values of the module-data service are numbered 128 above the slots, so a
            // fill-time slot numbered 2000 would be compared with value 2128. These slots are also
            // part of the written count, not a third group.
            EXPECT_EQ(moduleSlotObject(*table, s), moduleDataServiceValue(slot + 128));
        }
    }
    // The total is checked against the constant and then against a plain number. The plain number
    // catches a change that alters the constant and the filler together, which the first
    // comparison alone would accept. When slots are added on purpose, both have to be brought up
    // to date.
    EXPECT_EQ(written, kWrittenSlotCount);
    EXPECT_EQ(written, 4241);
    EXPECT_EQ(neverWritten, 196);
    // These 24 lie within the 4241 written slots. Adding them to 4241 and 196 would count them
    // twice.
    EXPECT_EQ(fillTime, 24);
    // No line of the table names a slot that is never written, and each built entry holds
    // its slot in place of the outside entry.
    std::set<int> built;
// Same expansion as in builtEntries, but it collects the numbers in a set, so that the loop over
// the lines can ask whether a given slot is built.
#define STORE_SLOT(number, name) built.insert(number);
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
    // The set drops repeated numbers while builtEntries counts lines. Two built lines on one slot
    // would give one member here against a count of two, and the comparison would fail.
    EXPECT_EQ(static_cast<int>(built.size()), builtEntries());
    for (const SlotLine& line : kLines) {
        SCOPED_TRACE(line.name);
        EXPECT_FALSE(slotIsNeverWritten(static_cast<uint16_t>(line.number)));
        // Only built lines are compared with the outside entry. A line whose family is not built
        // is expected to have that very entry in its slot, so the same check would fail for it.
        if (built.contains(line.number)) {
            EXPECT_NE(moduleSlotObject(*table, static_cast<uint16_t>(line.number)),
                      outsideEntryOf(static_cast<uint16_t>(line.number)));
        }
    }
    // A slot holds the very function its line names, as the type its line declares.
    static_assert(std::is_same_v<ModuleSlotFunction<moduleSlot::shapeBounds>, void (*)(ShapeHandle, FixedRect*)>);
    // These six comparisons go beyond the loop above: that one shows only that a slot differs from
    // the outside entry, while these show that it holds the function of its own name. Two built
    // entries stored in each other's slots would pass the loop and fail here. The typed lookup
    // also makes the compiler check the declared signature against the real function.
    EXPECT_EQ(moduleSlotFunction<moduleSlot::shapeBounds>(*table), &shapeBounds);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::pathToShapeChecked>(*table), &pathToShapeChecked);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::getFallbackFontsFlag>(*table), &getFallbackFontsFlag);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::invalidateTextCaches>(*table), &invalidateTextCaches);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::documentIdOfItem>(*table), &documentIdOfItem);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::mapShapeToOutput>(*table), &mapShapeToOutput);
    // The count is the first number past the table. The lookup has to answer null for it and not
    // read beyond the last slot.
    EXPECT_EQ(moduleSlotObject(*table, kModuleCallbackSlotCount), nullptr);
}

// Calls four slots that have no built entry and follows the failure along its three ways out: the
// returned status, the stored pair of last errors, and the reporter. When one of these slots gets
// a built entry, its number must leave the list, as the entry will no longer answer 12.
TEST(SlotCensus, AnOutsideSlotAnswers12WithItsNumberThroughTheErrorPair) {
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    std::vector<std::pair<int32_t, int32_t>> reported;
    // The lambda refers to the local vector, so it must not stay installed after this function
    // ends; the reset after the loop sees to that. The reporter is shared by the whole program,
    // not tied to this table.
    setApiErrorReporter([&](int32_t code, int32_t secondary) { reported.emplace_back(code, secondary); });
    // The numbers are written as uint16_t so that the list has the type that moduleSlotObject
    // takes; bare numbers would make it a list of int.
    for (uint16_t slot : {uint16_t{772}, uint16_t{1500}, uint16_t{2375}, uint16_t{2802}}) {
        SCOPED_TRACE(slot);
        reported.clear();
        // Puts a different pair in place before each call, so that the 12 and the slot number
        // found afterwards can only come from the entry. Without it, an entry that returned 12 but
        // stored nothing would pass the code check on what the previous round had left.
        setLastError(3, 3);
        // As a module calls it: the reference resolved to the function.
        auto entry = reinterpret_cast<int32_t (*)()>(const_cast<void*>(moduleSlotObject(*table, slot)));
        // Stops the test before a null pointer is called.
        ASSERT_TRUE(entry);
        const int32_t secondary = slot;  // a fill-time slot too, until the module-data service is built
        // Called exactly once in each round, because the list of reports is expected to hold a
        // single pair. For slot 772 the call returns 12, leaves 12 and 772 as the last error, and
        // reports {12, 772}.
        EXPECT_EQ(entry(), 12);
        EXPECT_EQ(lastErrorCode(), 12);
        EXPECT_EQ(lastErrorSecondary(), secondary);
        EXPECT_EQ(reported, (std::vector<std::pair<int32_t, int32_t>>{{12, secondary}}));
    }
    // Takes the reporter away while the vector that it writes to still exists. The last error is
    // cleared next, so that tests run later in the same process do not start with the 12 of the
    // last slot.
    setApiErrorReporter(nullptr);
    clearLastError();
}

// The named entries of the output jobs, of start-up and the preferences, and the others
// named so far each have their line, at their number.
TEST(SlotCensus, TheNamedEntriesOfOutputAndStartUpHaveTheirLines) {
    // Written out by hand and not derived from slots.def, so that a line which is renumbered or
    // renamed there fails here. The static assertions at the top cannot notice that, since they
    // take both sides from the same line. Some pairs stand in the next test's list too, such as
    // 208 and 1255, and a deliberate change to one of those has to be made in both places.
    const std::pair<int, const char*> named[] = {
    {208, "apiNewColourTable"}, {209, "disposeColourTable"}, {211, "takeColourListData"}, {213, "colourListData"},
    {216, "firstColourId"}, {219, "nextColourId"}, {4285, "refreshPlacedItemLinkEntry"}, {4286, "addPlacedItemHandler"},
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
    // If two lines had the same number, the later one would replace the earlier one in this map
    // without a word; EveryLineFollowsTheTableRules is the test that reports such a clash.
    std::map<int, std::string> byNumber;
    for (const SlotLine& line : kLines) byNumber[line.number] = line.name;
    for (const auto& [number, name] : named) {
        SCOPED_TRACE(number);
        // Asked before the subscript below, which would insert an empty name for a number that is
        // absent. A missing line ends the test at once, so pairs further down are not looked at in
        // that run, whereas a wrong name is reported and the loop goes on.
        ASSERT_TRUE(byNumber.contains(number)) << name << " has no line";
        EXPECT_EQ(byNumber[number], name);
    }
}

// Every slot that the entry tables and descriptions of the program's subsystems give a
// number, with the name of its entry here: each has its line, built or answering with the
// outside entry until its family is built.
TEST(SlotCensus, EverySlotGivenANumberHasItsLine) {
    // The order of the pairs has no meaning, as each one is looked up on its own; a few stand out
    // of sequence. A pair asks only that the line exists under that number and name, not that its
    // family is built, so an entry can be listed here before its code is switched on.
    const std::pair<int, const char*> named[] = {
    {2, "findAnchorPosition"}, {6, "deleteAnchoredItem"}, {1256, "apiRevealRectInView"}, {62, "linkTextBoxes"}, {63, "apiBreakTextChain"},
    {67, "lastItemOfChain"}, {70, "deleteDocumentItem"}, {71, "changeItemKindEntry"},
    {72, "apiItemExposedRegion"}, {73, "apiItemIsOpaqueInItsView"}, {74, "setCurrentItem"}, {85, "isRegisteredItem"}, {181, "printsOnCurrentPlate"},
    {182, "setDrawingColour"}, {194, "legacyColourRecordByIndex"}, {195, "legacyColourRecordById"},
    {196, "legacyColourRecordByName"}, {198, "newColourFromRecord"}, {208, "apiNewColourTable"},
    {209, "disposeColourTable"}, {211, "takeColourListData"}, {213, "colourListData"}, {216, "firstColourId"},
    {219, "nextColourId"}, {228, "colourDescription"}, {231, "setColourValue"}, {232, "colourValueForModel"},
    {233, "colourInkInfo"}, {235, "displayColourOf"}, {236, "greyOf"}, {245, "colourPlateInfo"},
    {248, "setColourKind"}, {254, "inkCompatibility"}, {261, "recomputeColourReference"}, {262, "refreshColour"}, {269, "listRowColourId"},
    {267, "appendColourRows"}, {268, "setColourListRow"}, {270, "makeColourPopupCell"},
    {273, "apiToggleTextCaret"}, {274, "hitTestItemInOwnView"}, {278, "convertColourToModel"},
    {293, "apiRemoveFrameStyle"}, {294, "apiAddFrameStyle"}, {295, "frameCodeOfRow"}, {296, "addFrameRow"},
    {297, "fillFrameStyleList"}, {298, "frameListCellCallback"}, {433, "apiFolderDatabaseExists"},
    {434, "apiOpenFolderDatabase"}, {437, "apiCloseFolderDatabase"}, {497, "currentViewVisibleRect"},
    {508, "resolveMissingFonts"}, {509, "refreshAfterFontChange"}, {546, "viewControlsQuery"},
    {557, "apiApplyCharacterAttribute"}, {558, "locateTextPosition"}, {561, "setCurrentStorySelection"},
    {562, "textRangeBounds"}, {563, "readSelectionAttribute"}, {565, "getStoryText8"}, {566, "getRangeAttributes"},
    {567, "setRangeAttribute"}, {568, "storyReadRunAt"}, {569, "storyRunAt"},
    {582, "ungroupCurrentItemOfDocument"}, {583, "ungroupItemWithUndo"}, {586, "newEmptySelection"},
    {589, "toggleLeadMemberGroup"}, {611, "storyByteAt"}, {612, "deleteBoxTextRange"}, {646, "getKerningTable"},
    {647, "saveKerningTable"}, {648, "replaceKerningTable"}, {758, "apiPictureDisplayColourInfo"},
    {759, "apiPictureNoOperation"}, {766, "apiPictureBoxIsActive"}, {998, "mapShapeToOutput"},
    {1009, "apiPrintingDeviceKind"}, {1010, "apiSetPrintingDeviceKind"}, {1043, "apiAutoscrollView"},
    {1044, "apiScrollView"}, {1046, "bringForwardOrBackward"}, {1047, "bringToFrontOrBack"},
    {331, "apiRecomposeDocument"}, {385, "apiZoomView"}, {740, "apiScrollViewToPage"}, {3423, "apiScrollToItem"}, {3782, "apiSelectItemInView"}, {1056, "invalidatePageRect"}, {1120, "fitCurveToPoints"}, {1175, "setViewPageToCurrentItem"},
    {1176, "setViewPage"}, {1178, "apiWrapPointToPage"}, {1179, "copyItemToDocumentEntry"},
    {1232, "beginTiffImport"}, {1233, "readTiffBand"}, {1249, "wordAsPascalString"}, {1250, "outputFontNameCount"},
    {1255, "invalidateTextCaches"}, {1310, "setTrapSpecification"}, {1320, "copyItemToScrap"},
    {1321, "pasteFromDocumentEntry"}, {2103, "apiTextRangeRegion"}, {2126, "comboSelectRow"}, {2127, "comboDeleteRow"}, {2116, "apiDocumentPrintSettings"},
    {2117, "apiSetDocumentPrintSettings"}, {2130, "apiPlaceGlyphOnPath"}, {2393, "apiPictureUsageSelection"},
    {2394, "apiShowUsedPictureFront"}, {2395, "apiLocatePictureFile"}, {2397, "showPictureUsageInfo"},
    {2398, "pictureListName"}, {2399, "pictureStatusText"}, {2485, "storyLoadCharacterRun"},
    {2504, "rotateItemAroundPointEntry"}, {2552, "apiScrollExtent"}, {2565, "setItemContourSpec"},
    {2585, "characterAtTextPosition"}, {2602, "registerModuleFormatText"}, {2611, "getItemOutputInfo"},
    {2612, "exportItemWithModule"}, {2647, "appendTextBoxPropertyRecord"}, {2648, "appendItemPropertyRecord"},
    {2649, "copyTextBoxPropertyRecord"}, {2650, "copyItemPropertyRecord"}, {2651, "textBoxPropertyIndex"},
    {2652, "setTextBoxPropertyIndex"}, {2653, "itemPropertyIndex"}, {2654, "setItemPropertyIndex"},
    {2669, "compareOutputNames"}, {2670, "characterOutlineAtPosition"}, {2674, "intersectAndSplitSegments"},
    {2678, "splitSegmentAtLoop"}, {2684, "isFormatCodeRegistered"}, {2685, "moduleOfFormatCode"},
    {2686, "suffixOfModule"}, {2687, "getOutputFileName"}, {2688, "setOutputFileName"},
    {2689, "getOutputDescription"}, {2690, "setOutputDescription"}, {2724, "getViewState"}, {2725, "setViewState"},
    {2726, "apiViewZeroPoint"}, {2777, "selectColourInList"}, {2778, "rebuildColourList"},
    {2779, "appendColourRowsWithNone"}, {2780, "getDocumentSettings"}, {2781, "setDocumentSettings"},
    {2786, "apiRefreshCurrentSpreads"}, {2803, "outlineStripesInView"}, {2804, "outputNameModuleFlag"},
    {2809, "descriptionCount"}, {2810, "descriptionRecord"}, {2811, "selectPrinterDescription"},
    {2812, "currentDescriptionIndex"}, {2813, "currentPrinterData"}, {2821, "beginUndoGroup"},
    {2822, "endUndoGroup"}, {2823, "pushModuleUndoRecord"}, {2824, "endUndoGroupQuietly"},
    {2825, "beginUndoAction"}, {2826, "endUndoAction"}, {2827, "undoNestingDepth"}, {2829, "registerUndoKind"},
    {2830, "suspendUndo"}, {2831, "revertPendingUndo"}, {2833, "discardLastIfMatchingEntry"},
    {2834, "topUndoStepInfo"}, {2835, "isUndoActionOpen"}, {2839, "undoState"}, {2844, "isItemInDocument"},
    {2845, "documentIdOfItem"}, {2853, "findColourByDisplayRgb"}, {2867, "disposeRegionRef"},
    {2896, "isMissingDescriptionWarned"}, {2897, "setMissingDescriptionWarned"}, {2898, "builtinDescriptionName"},
    {2912, "registerBalancedMarkerKind"}, {2913, "unregisterBalancedMarkerKind"}, {2925, "pasteText"},
    {2927, "collectMarkers"}, {2928, "findMarkerEntry"}, {2929, "registerTrackedMarkerKind"},
    {2930, "unregisterTrackedMarkerKind"}, {2934, "apiGetSpreadExtents"}, {2935, "apiSetSpreadExtents"},
    {2952, "resolveDocumentFontsAt"}, {2975, "apiDeleteStoryRange"}, {2977, "newStoryApi"},
    {2978, "shareStoryApi"}, {2979, "detachStoryApi"}, {2980, "linkBoxToStoryApi"}, {2981, "copyStoryRange"},
    {2985, "linkItems"}, {2986, "unlinkItemFromList"}, {2987, "itemListMembers"}, {2989, "apiShareItemInto"},
    {2992, "showListItem"}, {2993, "apiUnshareItemSilently"}, {2997, "getItemOutputInfoBlock"},
    {2999, "newProjectWithDialog"}, {3004, "apiShareText"}, {3005, "apiRemoveSharedText"},
    {3029, "copyItemContent"}, {3033, "setOwnerBlocksBypassed"}, {3034, "ownerBlocksBypassedState"},
    {3036, "documentMissingFonts"}, {3037, "applyFontReplacementsAt"}, {3065, "findItemsInOutputFolder"},
    {3094, "storyBufferSharedApi"}, {3127, "replaceOwnerListMember"}, {3128, "itemListShownMembers"},
    {3148, "nextUndoSerial"}, {3149, "breakUndoMerge"}, {3158, "storiesOfBufferApi"},
    {3195, "apiDocumentColourComments"}, {3199, "colourIdByNameRef"}, {3200, "storyHasReasonApi"},
    {3204, "groupItemsOfDocument"}, {3215, "apiUnshareEverywhere"}, {3216, "discardUndoEntry"},
    {3238, "checkFontArguments"}, {3265, "apiPrinterRecord"}, {3268, "apiNewResourceTables"},
    {3269, "resourceTablesOfProject"}, {3270, "apiDisposeResourceTables"}, {3271, "apiAppendResource"},
    {3272, "deleteResource"}, {3274, "resourceIdAtIndex"}, {3275, "getResourceName"}, {3276, "apiIsSameResource"},
    {3281, "apiPrintDocument"}, {3282, "apiSaveDocumentAsEps"}, {3285, "copyStoryTextApi"},
    {3286, "insertStoryText"}, {3287, "isLinkableKind"}, {3288, "insertSpecialRun"},
    {3289, "specialRunDataLength"}, {3294, "skipSpecialRunsAt"}, {3295, "moveTextPosition"},
    {3296, "findSpecialRun"}, {3297, "getStoryText"}, {3299, "describeResource"},
    {3300, "apiNewDefaultResourceTables"}, {3307, "apiShareDescribed"}, {3308, "placeSharedItem"},
    {3309, "anchoredItemInRangeApi"}, {3335, "isResourceRemovable"}, {3351, "apiNewResourceLink"},
    {3352, "apiDisposeResourceLink"}, {3353, "addResourceToLinkedTables"}, {3354, "linkResources"},
    {3355, "apiUnlinkResource"}, {3358, "linkedPartnerId"}, {3375, "setHyphenationSetRecord"},
    {3376, "setDashRecord"}, {3377, "setParagraphStyleRecord"}, {3378, "setCharacterStyleRecord"},
    {3381, "apiDocumentPrinterRecord"}, {3382, "apiSetDocumentPrinterRecord"}, {3433, "apiGetClippingPath"},
    {3449, "drawSelectionMarks"}, {3450, "removeItemFromGroupInView"}, {3451, "ungroupItemInView"}, {3452, "viewPageArea"},
    {3453, "apiHandleRecordHit"}, {3455, "apiItemViewRegion"}, {3464, "apiShowMasterSpread"},
    {3486, "setListDefinitionRecord"}, {3494, "apiViewPageAreaReals"}, {3495, "appendPicturePropertyRecord"},
    {3496, "copyPicturePropertyRecord"}, {3497, "apiPictureOrGroupValue"}, {3498, "setPictureBoxPropertyIndex"},
    {3506, "apiRenderItems"}, {3507, "registerSharedKind"}, {3519, "getProjectSharedContent"},
    {3520, "apiSharedTextTest"}, {3521, "apiSharedPictureTest"}, {3528, "apiDisplayToggleZero"},
    {3529, "apiSetDisplayToggleZero"}, {3532, "apiLayoutViewOfDocumentId"}, {3536, "selectionFromItems"},
    {3542, "normalizeTextCharacters"}, {3572, "apiInvalidateAndRecompose"}, {3573, "apiDrawLineItemOnSurface"},
    {3574, "apiDeviceSurfaceAndCanvas"}, {3575, "apiDeviceView"}, {3583, "storeResourcesAsDefaults"},
    {3615, "createAttributeSet"}, {3616, "deleteHandlerSetEntry"}, {3617, "objectSecondWord"}, {3620, "apiWordAt"},
    {3632, "getCaseMapping0"}, {3633, "setCaseMapping0"}, {3634, "getCaseMapping1"}, {3635, "setCaseMapping1"},
    {3636, "getCaseMapping2"}, {3637, "setCaseMapping2"}, {3638, "addColourByName"},
    {3639, "addPlaceholderColour"}, {3652, "insertEmptyField"}, {3653, "wrapTextInField"},
    {3654, "insertFieldText"}, {3655, "removeFields"}, {3685, "registerResourceKind"}, {3686, "registerLinkKind"},
    {3688, "apiViewCurrentItem"}, {3689, "apiAskPictureBoxStatus"}, {3690, "apiHandlerSetItemCount"},
    {3691, "apiHandlerSetItems"}, {3693, "addToAttributeSet"}, {3694, "removeFromAttributeSet"},
    {3696, "apiIsSharedItem"}, {3697, "nextSharedItem"}, {3698, "apiRemoveSharedItem"}, {3699, "countSharedItems"},
    {3700, "sharedItemAt"}, {3701, "getSharedItemName"}, {3702, "renameSharedItem"}, {3703, "describeSharedItem"},
    {3704, "getSharedItemUsers"}, {3714, "apiDeviceWindow"}, {3715, "apiLinesCompositionStatus"},
    {3716, "apiLinesCompositionState"}, {3717, "apiLinesTextStart"}, {3718, "apiLinesContainsPosition"},
    {3719, "apiLinesPreviousLine"}, {3720, "apiLinesCaretPoint"}, {3721, "apiLinesGlyphForPosition"},
    {3722, "apiLinesLineForPosition"}, {3723, "apiLinesGlyphAtPoint"}, {3724, "apiLinesPositionAtPoint"},
    {3725, "apiLinesLineAtPoint"}, {3726, "apiLinesOverflowLinesA"}, {3727, "apiLinesOverflowLinesB"},
    {3728, "apiLinesLinesMovedBack"}, {3729, "apiLinesListFlag"}, {3730, "apiLinesLineCapacity"},
    {3731, "apiLinesLineCount"}, {3732, "apiLinesGlyphCapacity"}, {3733, "apiLinesGlyphCount"},
    {3734, "apiLinesGlyphId"}, {3735, "apiLinesGlyphMetric"}, {3736, "apiLinesGlyphPosition"},
    {3737, "apiLinesGlyphFlag"}, {3738, "apiLinesGlyphCharCount"}, {3739, "apiLinesGlyphItem"},
    {3740, "apiLinesGlyphRun"}, {3741, "apiLinesSetGlyphId"}, {3742, "apiLinesSetGlyphMetric"},
    {3743, "apiLinesSetGlyphPosition"}, {3744, "apiLinesSetGlyphCharCount"}, {3745, "apiLinesSetGlyphFlag"},
    {3746, "apiLinesSetGlyphItem"}, {3747, "apiLinesInsertGlyphs"}, {3748, "apiLinesDeleteGlyphs"},
    {3763, "getFallbackFontsFlag"}, {3780, "getSharedBoxAttributeSet"}, {3786, "pageItemUsesKind"},
    {3788, "apiReadEpsColourInfoOfFile"}, {3789, "setSharedItemModuleValue"}, {3790, "getSharedItemId"},
    {3791, "apiSmartQuotes"}, {3802, "apiNewModuleTracker"}, {3803, "apiTrackModuleTracker"},
    {3804, "apiDisposeModuleTracker"}, {3809, "isResourceReferenced"}, {3827, "setResourceName"},
    {3833, "copyModuleResourceData"}, {3835, "apiImageFromBitmapHandle"}, {3836, "apiImageOfPictureData"},
    {3840, "characterPlacement"}, {3841, "characterOutline"}, {3842, "groupSelection"}, {3843, "ungroup"},
    {3844, "apiAddListChildren"}, {3852, "apiOutputDocument"}, {3854, "apiNewOutputJobDescriptor"},
    {3855, "apiDeleteObject"}, {3856, "apiRunPrintPane4006"}, {3857, "apiRunPrintPane4003"},
    {3865, "apiAskItemKind5"}, {3866, "apiViewDocumentId"}, {3897, "normalizeLineEnds"},
    {3900, "apiJobFacetValueAt"}, {3901, "apiJobState"}, {3948, "getResourceDependencies"},
    {3952, "apiAppendAllResources"}, {3959, "apiFindOutputSettingsByCode"}, {3960, "apiOutputSettingsCount"},
    {3961, "apiAppendOutputSettingsNames"}, {3962, "apiOutputSettingsAtIndex"},
    {3963, "apiFindOutputSettingsByName"}, {3964, "apiAddOutputSettings"}, {3965, "apiOutputSettingsId"},
    {3966, "apiUniqueOutputSettingsName"}, {3967, "apiCreateOutputSettings"}, {3968, "apiDeleteOutputSettings"},
    {3969, "apiNewOutputSettings"}, {3970, "apiReadOutputSettingsFile"}, {3971, "apiWriteOutputSettingsFile"},
    {3972, "apiOutputSettingsCode"}, {3973, "apiOutputSettingsName"}, {3974, "apiSetOutputSettingsName"},
    {3979, "apiOutputSettingsChild"}, {3980, "apiInsertOutputSettingsChild"}, {3981, "apiAnnounceOutputSettings"},
    {3982, "notifyDialogSettingChanged"}, {3986, "apiJobFacetValue"}, {3987, "apiCompositionValue"}, {3991, "apiCompositionFill"},
    {3994, "apiPictureHandleFromImage"}, {4009, "apiShowUsedPicture"}, {4015, "addItemToGroup"},
    {4016, "newSelectionGroup"}, {4019, "registerModuleFormat"}, {4023, "apiOutputSettingsById"},
    {4027, "apiLinesGlyphIndexAt"}, {4028, "apiLinesGlyphsBetween"}, {4029, "apiLinesLineAt"},
    {4030, "apiLineRelativeStart"}, {4031, "apiLineFirstGlyph"}, {4032, "apiLineGlyphCount"},
    {4036, "apiTextBoxLineList"}, {4046, "apiAppendAllResourcesWithContext"}, {4063, "getSharedContentItem"},
    {4074, "sharedItemById"}, {4075, "getResourceLinkTables"}, {4082, "apiAppendResourceWithContext"},
    {4085, "apiResolveResourceConflicts"}, {4088, "getDefaultResourceTables"}, {4092, "sharedItemNameExists"},
    {4098, "copyStoryApi"}, {4099, "setFallbackFontsFlag"}, {4112, "apiReservedStub4112"},
    {4119, "apiContourOutlineShapes"}, {4130, "beginResourceIteration"}, {4131, "endResourceIteration"},
    {4132, "nextResource"}, {4133, "currentResourceId"}, {4156, "apiPicturePathShape"},
    {4157, "apiOfferItemToViewControls"}, {4173, "getItemOutputInfoStrings"}, {4174, "apiPictureListName"},
    {4194, "apiPictureLinkStatus"}, {4196, "kerningTableOfFont"}, {4198, "psWriteColourSpaceInks"},
    {4200, "apiPrinterOption"}, {4201, "apiSetPrinterOption"}, {4209, "apiLoadPrinterDescription"},
    {4212, "setItemOutputDescription"}, {4217, "apiRenderItemsToTarget"}, {4219, "apiIsPlacedItem"},
    {4222, "snapRangeToSpecialRuns"}, {4223, "apiStrokeStyledLine"}, {4224, "apiNewProgressCounter"},
    {4225, "apiSetProgressCounter"}, {4226, "apiStepProgressCounter"}, {4227, "apiEndProgressCounter"},
    {4228, "apiShowProgressCounter"}, {4229, "apiShowSecondProgressCounter"}, {4230, "apiSetProgressText0"},
    {4231, "apiSetProgressText1"}, {4232, "apiSetProgressText2"}, {4233, "apiSetProgressText3"},
    {4234, "apiSetProgressCallback"}, {4235, "apiSetProgressValue"}, {4236, "apiProgressDisplayShown"},
    {4242, "apiPictureBoxChanged"}, {4244, "refreshResourceTables"}, {4251, "askBeforeSharedItemChange"},
    {4260, "undoSuspendDepth"}, {4275, "insertGlyph"}, {4276, "apiFindGlyphAlternate"}, {4277, "apiTextBounds"},
    {4278, "apiTextRangeBounds"}, {4285, "refreshPlacedItemLinkEntry"}, {4291, "insertGlyphField"},
    {4300, "apiNextCaretPosition"}, {4301, "apiPreviousCaretPosition"}, {4302, "apiAdvanceProgress"},
    {4304, "apiStepPosition"}, {4318, "apiGroupMembers"}, {4320, "apiSetProgressText4"},
    {4321, "compareResourceContents"}, {4349, "apiGraphicsValue4349"}, {4350, "apiPixelMapFromImage"},
    {4351, "newRenderSettings"}, {4435, "itemHasListeners"},
    };
    // Built from the same lines as in the test above and then only read. The names are copied into
    // std::string, so the comparison below is one of text.
    std::map<int, std::string> lines;
    for (const SlotLine& line : kLines) lines[line.number] = line.name;
    for (const auto& [number, name] : named) {
        // The trace carries the name, and the messages below add the number, so a failure shows
        // both halves of the pair.
        SCOPED_TRACE(name);
        // Guards the subscript that follows, and ends the test at the first number that has no
        // line.
        ASSERT_TRUE(lines.contains(number)) << "slot " << number << " has no line";
        EXPECT_EQ(lines[number], name) << "slot " << number;
        // Checks the number against the filler's rule as well as against the lines. A listed entry
        // on a never-written slot could not be reached by a module, because the filler leaves the
        // loader's value there. The highest number listed is 4435, which fits the 16-bit slot type
        // and lies below the count of 4437.
        EXPECT_FALSE(slotIsNeverWritten(static_cast<uint16_t>(number)));
    }
}

}  // namespace
