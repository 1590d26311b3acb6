// What start-up leaves registered for documents being read: the converters of the tagged
// blocks of older documents answer hook 529, each for its own blocks, and stop with it.
#include "modules/program_startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/colour_list.h"
#include "document/collect/output_report.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/document_version_history.h"
#include "document/module_data_types.h"
#include "document/save/document_writer.h"
#include "document/new_layout_defaults.h"
#include "document/project_registry.h"
#include "items/item_attributes.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_import.h"
#include "pictures/usage/project_timers.h"
#include "fonts/script_tables.h"
#include "items/item_module_hooks.h"
#include "items/output_names.h"
#include "modules/app_preferences.h"
#include "modules/code_page_tables.h"
#include "modules/document_settings_exchange.h"
#include "modules/builtin_module.h"
#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

Handle blockOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// A module's answer to the byte setting of old 'Vbst' blocks.
int32_t answerSeven(void* block) {
    auto* query = static_cast<ByteSettingQuery*>(block);
    query->answerByte = 7;
    query->answered = 1;
    return 0;
}

TEST(ProgramStartup, TheConvertersOfOlderTaggedBlocksAnswerOnceStarted) {
    ASSERT_EQ(startProgram(), noErr);
    EXPECT_EQ(countHookHandlers(kHookTaggedBlockConversion), 4) << "output names, byte settings, plain names and block records";
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookByteSetting, answerSeven, kHookModeInTurn, kHookPriorityFirst, &handle), 0);

    // 'Beos' of version B: the prefix, then a record laid out as kind 3.
    std::vector<uint8_t> beos(4 + sizeof(OutputNameHeader), 0);
    beos[0] = kOutputNameHostMarker;
    beos.insert(beos.end(), {'f', 0, 'd', 0});
    // 'Vnam' of version C: a length, then the name ("Caf" and a Mac e-acute).
    std::vector<uint8_t> vnam = {4, 0, 0, 0, 'C', 'a', 'f', 0x8E};
    // 'Vbst' of version C: the 16-bit value.
    std::vector<uint8_t> vbst = {3, 0};
    struct Case {
        FourCharCode code;
        int16_t version;
        std::vector<uint8_t> bytes;
        int32_t size;  // after the call
        const char* why;
    };
    const Case cases[] = {
        {kOutputNameCode, 'B', beos, 332, "output names of version B"},
        {kPlainNameCode, 'C', vnam, 32, "a plain name of version C"},
        {fourCC("Vbst"), 'C', vbst, 2, "a byte setting of version C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TaggedBlockConversion conversion{};
        conversion.code = c.code;
        conversion.versionLetter = c.version;
        conversion.block = blockOf(c.bytes);
        callHookHandlers(-1, kHookTaggedBlockConversion, &conversion, 0, nullptr);
        ASSERT_TRUE(conversion.block);
        EXPECT_EQ(HandleSize(conversion.block), c.size);
        if (c.code == kPlainNameCode) { EXPECT_EQ(std::memcmp(*conversion.block, "\4\0\0\0Caf\xE9", 8), 0); }
        if (c.code == fourCC("Vbst")) { EXPECT_EQ((*conversion.block)[0], 7) << "the module's answer"; }
        HandleDispose(conversion.block);
    }
    unregisterHookHandler(kHookByteSetting, handle);
    stopProgram();
}

// The built-in module's main routine registers the program's handler of the trap groups'
// data swap (hook 240), with its priority of 200, before any module's.
TEST(ProgramStartup, TheTrapGroupsSwapThroughTheProgramsHandler) {
    ASSERT_EQ(startProgram(), noErr);
    EXPECT_EQ(countHookHandlers(kGroupDataSwapHook), 1);
    stopProgram();
    EXPECT_EQ(countHookHandlers(kGroupDataSwapHook), 0);
}

// The built-in module's main routine registers the program's own handlers and the
// subsystems' once each, and stop takes every one of them back.
TEST(ProgramStartup, TheBuiltInModuleRegistersTheProgramsHandlersOnce) {
    struct Case {
        int16_t hook;
        int16_t count;
        const char* why;
    };
    const Case cases[] = {
        {kHookReportChunk, 1, "the report's file blocks"},
        {kHookLayoutRead, 1, "the version history"},
        {kGroupDataSwapHook, 1, "the trap groups' data"},
        {kHookTaggedBlockConversion, 4, "the tagged blocks of older documents"},
        {kHookAttributesApplied, 1, "changes of page items that shared items use"},
        {755, 1, "the story phase after glyphs"},
        {867, 1, "the second story phase"},
        {756, 1, "the third story phase"},
        {kImportStepHook, 1, "the nesting of raster imports"},
        {kHookSameColourDefinitions, 1, "equal pictures' colour definitions"},
        {kHookProjectCreated, 1, "the project timers of new projects"},
        {kHookProjectClosing, 1, "the project timers of closed projects"},
        {kHookBeforeWriteLayouts, 1, "the project timers' records of saved projects"},
    };
    // A second start registers them again, once.
    for (const char* run : {"first start", "second start"}) {
        SCOPED_TRACE(run);
        ASSERT_EQ(startProgram(), noErr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            EXPECT_EQ(countHookHandlers(c.hook), c.count);
        }
        stopProgram();
        EXPECT_EQ(countHookHandlers(kHookAttributesApplied), 0) << "stop takes them back";
    }
}

// Start-up enters the program's module data types, once each however often it runs.
TEST(ProgramStartup, TheProgramsModuleDataTypesAreRegistered) {
    struct Want {
        int16_t kind;
        FourCharCode type;
        FourCharCode owner;
        bool firstFlag;
    };
    const FourCharCode program = kProgramOwnerCode;
    const Want wants[] = {
        {0, fourCC("JHYF"), 0, false},       {2, fourCC("JHYF"), 0, false},       {1, fourCC("JHYF"), 0, false},
        {0, fourCC("Beos"), program, true},  {0, fourCC("Vbst"), program, true},  {0, fourCC("Vtbs"), program, true},
        {0, fourCC("Vnam"), program, true},  {0, fourCC("VJBK"), program, true},
        {kModuleDataOfProject, fourCC("TIMR"), program, false},
    };
    for (const char* run : {"first start", "second start"}) {
        SCOPED_TRACE(run);
        ASSERT_EQ(startProgram(), noErr);
        for (const Want& w : wants) {
            SCOPED_TRACE(w.kind);
            const ModuleDataType* entry = moduleDataType(w.kind, w.type);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->owner, w.owner);
            EXPECT_EQ(entry->firstFlag, w.firstFlag);
            EXPECT_FALSE(entry->secondFlag);
        }
        EXPECT_EQ(moduleDataType(kModuleDataOfProject, fourCC("JHYF")), nullptr);
        EXPECT_EQ(moduleDataTypes().size(), std::size(wants)) << "one entry a pair";
        stopProgram();
    }
}

// Start-up builds the character tables that the text code reads by script and takes its
// preference record from the preferences file, which stop writes and closes.
// The interface's own handlers are registered once the bus is up, by the built-in module.
int interfaceRegistrations = 0;
TEST(ProgramStartup, TheInterfaceRegistersItsHookHandlersOnTheBusThatCameUp) {
    interfaceRegistrations = 0;
    setInterfaceHookRegistrar([] {
        ++interfaceRegistrations;
        EXPECT_TRUE(hookBusUp());
    });
    ASSERT_EQ(startProgram(), noErr);
    EXPECT_EQ(interfaceRegistrations, 1);
    stopProgram();
    setInterfaceHookRegistrar(nullptr);
}

TEST(ProgramStartup, TheScriptTablesAndThePreferenceRecordComeUp) {
    ASSERT_EQ(startProgram(), noErr);
    const uint8_t* classes = codePageTable(kClassTables, 0);
    ASSERT_TRUE(classes);
    EXPECT_EQ(currentScriptTables().byScript[kCharacterClassTable], classes);
    EXPECT_EQ(currentScriptTables().byScript[kMappingTable1], codePageTable(kLetterTables, 0));
    EXPECT_EQ(classes[uint8_t('e')] & kCharClassLetter, kCharClassLetter);
    EXPECT_EQ(codePageTable(kLetterTables, 0)[uint8_t('E')], 'e') << "Windows-1252 letters";
    EXPECT_EQ(codePageTable(kLetterTables, 0)[0xC9], 0xE9);
    EXPECT_EQ(classes[uint8_t('3')], kCharClassDigit | kCharClassWord);
    ASSERT_GE(preferencesFileRef, 0);
    ASSERT_TRUE(appPreferences());
    EXPECT_EQ(ResourceHomeFile(appPreferences()), preferencesFileRef);
    EXPECT_EQ(HandleSize(appPreferences()), kAppPreferencesSize);
    stopProgram();
    EXPECT_EQ(preferencesFileRef, -1);
    EXPECT_EQ(appPreferences(), nullptr);
    EXPECT_EQ(currentScriptTables().byScript[kCharacterClassTable], nullptr);
}

// The scrap document takes the default document set-up as start-up makes it; a set-up
// record too short to hold the settings changes nothing.
TEST(ProgramStartup, TheScrapDocumentTakesTheDefaultDocumentSetUp) {
    ASSERT_EQ(startProgram(), noErr);
    DocumentRecord* scrap = documentTable().documentAtIndex(scrapDocumentIndex);
    ASSERT_NE(scrap, nullptr);
    ASSERT_TRUE(newLayoutDefaults());
    EXPECT_EQ(scrap->settings.horizontalUnit, defaultsByte(kDefaultsHorizontalUnit));
    EXPECT_EQ(scrap->settings.verticalUnit, defaultsByte(kDefaultsVerticalUnit));
    Handle setUp = newLayoutDefaults();
    ASSERT_EQ(HandleDuplicate(&setUp), noErr);
    (*setUp)[kDefaultsHorizontalUnit] = 3;
    (*setUp)[kDefaultsVerticalUnit] = 4;
    applyDefaultDocumentSetup(setUp, *scrap);
    EXPECT_EQ(scrap->settings.horizontalUnit, 3);
    EXPECT_EQ(scrap->settings.verticalUnit, 4);
    (*setUp)[kDefaultsHorizontalUnit] = 5;
    ASSERT_EQ(HandleSetSizeChecked(setUp, kDocumentPreferencesSize - 1), noErr);
    applyDefaultDocumentSetup(setUp, *scrap);
    applyDefaultDocumentSetup(Handle(), *scrap);
    EXPECT_EQ(scrap->settings.horizontalUnit, 3) << "a short record and none change nothing";
    HandleDispose(setUp);
    stopProgram();
}

}  // namespace
