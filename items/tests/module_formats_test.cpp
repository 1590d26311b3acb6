/*
 * Exercises the process-wide registry of module formats: registering an entry, finding it by
 * module, format code or row, and copying the table out. The fixture empties the registry before
 * and after each test, because entries would otherwise carry over and change which match comes
 * first. It also installs an error reporter that appends to a vector, so a test can compare the
 * returned code, the last-error word and the reports made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "items/module_formats.h"
#include "toolbox/api_error.h"
#include "toolbox/big_endian_codes.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

namespace {

class ModuleFormats : public ::testing::Test {
protected:
    void SetUp() override {
        moduleFormatRegistry().clear();
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
    }
    void TearDown() override {
        // The reporter's lambda holds a pointer to this fixture, so it has to be removed before
        // the fixture is destroyed.
        setApiErrorReporter(nullptr);
        moduleFormatRegistry().clear();
    }
    std::vector<int32_t> reported;
};

TEST_F(ModuleFormats, BadRegistrationArgumentsGiveTheirCodeAndAddNothing) {
    const String suffix("EPS"), name("Encapsulated");
    struct Case {
        StringRef suffix, name;
        uint16_t flags;
        int32_t code;
    };
    // Each code is the position of the bad argument plus 3: the suffix is argument 4 and gives 7,
    // the name 6 and 9, the flags 7 and 10. With both texts missing the suffix is reported, so it
    // is checked first.
    const Case cases[] = {
        {0, name.ref(), 0, 7},  {0, 0, 0, 7},  {suffix.ref(), 0, 0, 9},
        {suffix.ref(), name.ref(), 2, 10}, {suffix.ref(), name.ref(), 0xFFFF, 10},
    };
    for (const Case& c : cases) {
        reported.clear();
        EXPECT_EQ(registerModuleFormat(1, bigEndianCode("EPSF"), 0, c.suffix, 100, c.name, c.flags), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        // Comparing the whole vector also proves that a refused call reports once, not twice.
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
    }
    EXPECT_TRUE(moduleFormatRegistry().empty());
    EXPECT_EQ(registerModuleFormat(1, bigEndianCode("EPSF"), 0, suffix.ref(), 100, name.ref(), 1), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    ASSERT_EQ(moduleFormatRegistry().size(), 1u);
    EXPECT_EQ(registryEntryByKey(1), 1);
}

TEST_F(ModuleFormats, EntryFieldsAndLongTextsStayInTheirFields) {
    ASSERT_EQ(registerModuleFormatText(7, bigEndianCode("TIFF"), 55, "TIFFX", 300, "A name far longer than fifteen"),
              0);
    // This reference is read before the next registration, since adding an entry can move the
    // others in memory.
    const ModuleFormatEntry& entry = moduleFormatRegistry().front();
    EXPECT_EQ(entry.extraValue, 55u);
    EXPECT_EQ(entry.listRow, -1);
    EXPECT_EQ(entry.paneIndex, -1);
    EXPECT_EQ(entry.entryFlags, 0);
    EXPECT_STREQ(entry.suffix, "TIF");
    EXPECT_STREQ(entry.displayName, "A name far long");
    // Null C strings are accepted here and stored as empty text, whereas registerModuleFormat
    // refuses a zero StringRef.
    ASSERT_EQ(registerModuleFormatText(8, bigEndianCode("PICT"), 0, nullptr, 1, nullptr), 0);
    EXPECT_STREQ(moduleFormatRegistry().back().suffix, "");
}

TEST_F(ModuleFormats, LookupsAnswerTheFirstMatchOrTheirNotFoundValues) {
    uint32_t module = 99;
    int32_t row = 5, pane = 6;
    rowAndPaneOfModule(3, &row, &pane);
    EXPECT_EQ(row, 5) << "an empty registry leaves the outputs";

    registerModuleFormatText(3, bigEndianCode("JPEG"), 0, "JPG", 10, "JPEG");
    registerModuleFormatText(4, bigEndianCode("JPEG"), 0, "JPX", 11, "JPEG too");
    // Registration leaves row and pane at -1, so they are filled in by hand for the lookups below.
    moduleFormatRegistry()[1].listRow = 4;
    moduleFormatRegistry()[1].paneIndex = 2;

    EXPECT_EQ(moduleOfFormatCode(bigEndianCode("JPEG"), &module), 0);
    EXPECT_EQ(module, 3u) << "the first registration wins";
    EXPECT_EQ(moduleOfFormatCode(bigEndianCode("NONE"), &module), apiStatusNotReady);
    EXPECT_EQ(module, 0u);
    EXPECT_EQ(moduleOfFormatCode(bigEndianCode("JPEG"), nullptr), apiStatusNoOutput);
    EXPECT_TRUE(isFormatCodeRegistered(bigEndianCode("JPEG")));
    EXPECT_FALSE(isFormatCodeRegistered(bigEndianCode("NONE")));

    moduleOfFormatRow(4, &module);
    EXPECT_EQ(module, 4u);
    moduleOfFormatRow(9, &module);
    EXPECT_EQ(module, 0u);

    rowAndPaneOfModule(4, &row, &pane);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(pane, 2);
    // Once the registry has entries, an unknown module sets both outputs to -1. An unknown format
    // code, tried next, leaves them alone.
    rowAndPaneOfModule(77, &row, &pane);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(pane, -1);
    row = pane = 8;
    rowAndPaneOfFormatCode(bigEndianCode("NONE"), &row, &pane);
    EXPECT_EQ(row, 8);

    uint32_t code = 0;
    formatCodeOfModule(4, &code);
    EXPECT_EQ(code, bigEndianCode("JPEG"));
    char suffix[4] = "zzz";
    EXPECT_EQ(suffixOfModule(4, suffix), 0);
    EXPECT_STREQ(suffix, "JPX");
    EXPECT_EQ(suffixOfModule(5, suffix), apiStatusNotReady);
    EXPECT_EQ(suffixOfModule(4, nullptr), apiStatusNoOutput);
    EXPECT_EQ(registryEntryByKey(5), 0);
}

TEST_F(ModuleFormats, CopyOfTheTable) {
    int32_t count = -1;
    Handle table;
    EXPECT_EQ(copyModuleFormatTable(nullptr, &table), apiStatusNotReady);
    EXPECT_EQ(copyModuleFormatTable(&count, &table), 0);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(table) << "an empty registry makes no table";

    registerModuleFormatText(1, bigEndianCode("AAAA"), 0, "A", 1, "First");
    registerModuleFormatText(2, bigEndianCode("BBBB"), 0, "B", 2, "Second");
    ASSERT_EQ(copyModuleFormatTable(&count, &table), 0);
    EXPECT_EQ(count, 2);
    // Two entries of 48 bytes each, copied byte for byte as the next check shows.
    ASSERT_EQ(HandleSize(table), 96);
    EXPECT_EQ(std::memcmp(*table, moduleFormatRegistry().data(), 96), 0);

    // The handle is reused and not shrunk, so a caller must take the number of entries from count
    // and not from the handle's size.
    HandleSetSize(table, 200);
    ASSERT_EQ(copyModuleFormatTable(&count, &table), 0);
    EXPECT_EQ(HandleSize(table), 200) << "a larger table keeps its size";
    HandleDispose(table);
}

}  // namespace
