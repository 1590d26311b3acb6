// The character tables chosen by script and language, the module's say through hook 245,
// and the script of each language code.
#include <gtest/gtest.h>

#include "fonts/script_tables.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/drawing_port.h"
#include "toolbox/object_refs.h"

namespace {

// Tables told apart by their addresses: byScript[k][script] is &tables[k][script].
struct Tables {
    char byScript[kScriptTableKinds][kScriptTableSlots] = {};
    char byLanguage[kScriptTableSlots] = {};
    char moduleTable = 0;
    ScriptTableArrays arrays;
    Tables() {
        // Only scripts 0, 6 and 29 and languages 0, 20 and 43 get tables. The other entries stay
        // null, which is what the fallback cases rely on.
        for (int k = 0; k < kScriptTableKinds; ++k)
            for (int s : {0, 6, 29}) arrays.byScript[size_t(k)][size_t(s)] = &byScript[k][s];
        for (int l : {0, 20, 43}) arrays.byLanguage[size_t(l)] = &byLanguage[l];
        arrays.systemFont[6] = 600;
        installScriptTables(arrays);
    }
    // Builds the expected result without any fallback of its own, so callers pass the codes of
    // filled entries, as they stand after the fallback.
    CurrentScriptTables of(int script, int language) const {
        CurrentScriptTables c;
        for (int k = 0; k < kScriptTableKinds; ++k) c.byScript[size_t(k)] = &byScript[k][script];
        c.language = &byLanguage[language];
        return c;
    }
};

class ScriptTablesTest : public ::testing::Test {
protected:
    void TearDown() override {
        PortSetCurrent(nullptr);
        stopHookBus();
        // The installed arrays point into t, so empty ones must replace them before the fixture is
        // destroyed.
        installScriptTables(ScriptTableArrays{});
    }
    Tables t;
};

TEST_F(ScriptTablesTest, ScriptAndLanguageChooseTheTables) {
    // Script and language fill in for each other. Scripts 0 and -1 leave the choice to the
    // language, so 20 leads to script 6 and 43 or 56 to script 29; script 6 with language 0 brings
    // in language 20.
    struct Case {
        int16_t script, language, font;
        int wantScript, wantLanguage;
        const char* why;
    };
    const Case cases[] = {
        {6, 0, 0, 6, 20, "Greek script takes the Greek language table"},
        {0, 43, 1, 29, 43, "a Roman font with language 43 takes the Central European tables"},
        {-1, 56, 0, 29, 0, "language 56 is Central European; its own table is null, so entry 0"},
        {0, 20, 0, 6, 20, "language 20 gives the Greek script"},
        {13, 5, 0, 0, 0, "a script and a language without tables fall back to entry 0"},
        {150, 200, 0, 0, 0, "codes beyond the arrays take entry 0"},
        {-1, 0, -3, 0, 0, "a missing font number is looked up by its absolute value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(selectScriptTables(c.script, c.language, c.font), 0);
        EXPECT_EQ(currentScriptTables(), t.of(c.wantScript, c.wantLanguage));
    }
}

TEST_F(ScriptTablesTest, ANoFontRequestTakesThePortsFont) {
    startHookBus();
    int16_t seenFont = -7;
    // The lambda captures nothing so that it can serve as a plain function; the address of
    // seenFont reaches it through the data argument instead.
    auto handler = [](void* block, void* data) {
        *static_cast<int16_t*>(data) = static_cast<ScriptTablesHookBlock*>(block)->font;
        return 0;
    };
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookScriptTables, handler, kHookModeInTurn, 100, nullptr, &seenFont), 0);
    DrawingPort* port = PortNew(0);
    PortSetCurrent(port);
    PortSetTextFont(5);
    // Font 0 asks for no particular font and script -1 for no particular script, so the current
    // port's 5 is used. The port must therefore be current before this call.
    selectScriptTables(-1, 20, 0);
    EXPECT_EQ(seenFont, 5);
    EXPECT_EQ(currentScriptTables(), t.of(6, 20)) << "the Roman font leaves the choice to the language";
    // The tables chosen would be the same as before, but script and font differ from the last
    // request, so the handler is asked again.
    selectScriptTables(6, 20, 0);
    EXPECT_EQ(seenFont, 600) << "a script without a font takes the script's system font";
    // The port is detached before it is disposed, so that the current port never refers to a freed
    // one.
    PortSetCurrent(nullptr);
    PortDispose(port);
}

TEST_F(ScriptTablesTest, TheModuleReplacesTablesAndARepeatedRequestChangesNothing) {
    startHookBus();
    struct Seen {
        int16_t font = 0, language = 0;
        uint32_t table = 0;
        int calls = 0;
    } seen;
    // The hook block carries tables as 32-bit references, not pointers, so the table is registered
    // here and its reference released at the end of the test.
    seen.table = ObjectRefOf(&t.moduleTable);
    auto handler = [](void* block, void* data) {
        auto* b = static_cast<ScriptTablesHookBlock*>(block);
        auto* s = static_cast<Seen*>(data);
        ++s->calls;
        s->font = b->font;
        s->language = b->language;
        b->tables[kCharacterClassTable] = s->table;
        b->replaced = 1;
        return 0;
    };
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookScriptTables, handler, kHookModeInTurn, 100, nullptr, &seen), 0);
    selectScriptTables(6, 0, 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.font, 600) << "the script's system font";
    EXPECT_EQ(seen.language, 20);
    CurrentScriptTables want = t.of(6, 20);
    want.byScript[kCharacterClassTable] = &t.moduleTable;
    EXPECT_EQ(currentScriptTables(), want) << "only the table the module named is replaced";

    // From here the handler would answer 0. Were it asked again for the same request, the module's
    // table would give way to the chosen one, so the unchanged result also shows that the request
    // was skipped.
    seen.table = 0;
    selectScriptTables(6, 0, 0);
    EXPECT_EQ(seen.calls, 1) << "the same request again asks nobody";
    EXPECT_EQ(currentScriptTables(), want);
    selectScriptTables(0, 0, 0);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(currentScriptTables(), t.of(0, 0)) << "an answer of 0 keeps the table chosen";
    ObjectRefRelease(&t.moduleTable);
}

TEST(ScriptOfLanguage, MapsTheProgramsLanguages) {
    struct Case {
        int16_t language;
        int32_t result;
        int16_t script;
    };
    // The last three rows are unknown codes: 15 lies in a gap, while -1 and 107 lie just outside
    // the range whose highest code here is 106.
    const Case cases[] = {{0, 0, 0},   {47, 0, 0},  {103, 0, 0}, {13, 0, 5},  {14, 0, 1},  {34, 0, 4},
                          {20, 0, 6},  {106, 0, 9}, {68, 0, 29}, {99, 0, 7},  {51, 0, 3},  {52, 0, 25},
                          {53, 0, 2},  {54, 0, 21}, {60, 0, 13}, {84, 0, 24}, {85, 0, 23}, {94, 0, 11},
                          {95, 0, 10}, {97, 0, 30}, {105, 0, 26}, {15, 4, 0}, {-1, 4, 0}, {107, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // No row expects script 99, so the failing rows prove that 0 is written even when the
        // language is unknown.
        int16_t script = 99;
        EXPECT_EQ(scriptOfLanguage(c.language, &script), c.result);
        EXPECT_EQ(script, c.script);
        EXPECT_EQ(lastErrorCode(), 0) << "an unknown language is not reported";
    }
    int32_t reported = 0;
    // A null pointer is reported, unlike an unknown language. The reporter writes to a local by
    // reference and is removed before that local goes away.
    setApiErrorReporter([&](int32_t code, int32_t) { reported = code; });
    EXPECT_EQ(scriptOfLanguage(0, nullptr), 5);
    EXPECT_EQ(reported, 5);
    setApiErrorReporter(nullptr);
}

}  // namespace
