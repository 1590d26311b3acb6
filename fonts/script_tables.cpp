/*
 * Keeps the current character and language tables in step with the script, language and font of
 * the text. installScriptTables must run first, as it supplies the arrays; selectScriptTables then
 * settles the script, picks the entries and lets hook handlers override them, and
 * currentScriptTables hands out the result. All of this shares one static state, which also
 * remembers the last request. The conversions between language and script codes use fixed lists
 * and leave that state alone.
 */
#include "fonts/script_tables.h"

#include <cstdlib>

#include "fonts/font_service.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/drawing_port.h"
#include "toolbox/object_refs.h"

namespace {

constexpr int16_t kScriptRoman = 0;
constexpr int16_t kScriptGreek = 6;
constexpr int16_t kScriptCentralEuropean = 29;
constexpr int16_t kLanguageGreek = 20;

struct Request {
    int16_t script, language, font;
    friend bool operator==(const Request&, const Request&) = default;
};

struct ScriptState {
    ScriptTableArrays arrays;
    CurrentScriptTables current;
    // While this is false, last holds no request and must not be compared.
    bool haveRequest = false;
    Request last{};
};

ScriptState& state() {
    static ScriptState s;
    return s;
}

// Index 0, a negative index, one of 100 or more and a null entry all give entry 0, so callers need
// no range check.
const void* entryOr0(const std::array<const void*, kScriptTableSlots>& table, int16_t index) {
    if (index > 0 && index < kScriptTableSlots && table[size_t(index)]) return table[size_t(index)];
    return table[0];
}

// The languages whose text is not set in the Roman script.
struct LanguageScript {
    int16_t script;
    // The order matters: languageOfScript answers the first one, so script 29 gives 39.
    std::initializer_list<int16_t> languages;
};
const LanguageScript kLanguageScripts[] = {
    {5, {13}},
    {1, {14}},
    {4, {16, 34, 96}},
    {6, {20}},
    {9, {33, 104, 106}},
    {29, {39, 41, 42, 43, 44, 45, 56, 57, 68}},
    {7, {49, 61, 62, 65, 67, 72, 99}},
    {3, {51}},
    {25, {52}},
    {2, {53}},
    {21, {54}},
    {13, {60}},
    {24, {84}},
    {23, {85}},
    {11, {94}},
    {10, {95}},
    {30, {97}},
    {26, {105}},
};
// The languages set in the Roman script.
bool isRomanLanguage(int16_t language) {
    if (language >= 0 && language <= 12) return true;
    for (int16_t l : {19, 21, 36, 47, 50, 66, 73, 75, 76, 77, 88, 103})
        if (language == l) return true;
    return false;
}

}  // namespace

void installScriptTables(const ScriptTableArrays& arrays) {
    ScriptState& s = state();
    s.arrays = arrays;
    for (int k = 0; k < kScriptTableKinds; ++k) s.current.byScript[size_t(k)] = arrays.byScript[size_t(k)][0];
    s.current.language = arrays.byLanguage[0];
    // Otherwise a request equal to the last one would return early and leave entry 0 of the new
    // arrays in place.
    s.haveRequest = false;
}

// The reference follows every later selection; copy the value to keep an earlier choice.
const CurrentScriptTables& currentScriptTables() { return state().current; }

FontScriptCode fontScriptCodeOf(int16_t font) {
    if (!fontServiceExists()) return kScriptRoman;
    return fontService().fontScript(int16_t(std::abs(int32_t(font))));
}

int32_t selectScriptTables(int16_t script, int16_t language, int16_t font) {
    ScriptState& s = state();
    // Taken before the parameters are reassigned below, so that the comparison is between callers'
    // arguments.
    const Request request{script, language, font};
    if (s.haveRequest && request == s.last) return 0;
    s.haveRequest = true;
    s.last = request;

    if (font == 0 && script == -1)
        if (DrawingPort* port = PortCurrent()) font = port->textFont;
    // A font overrides the script passed in. Without one, the script's system font is looked up,
    // or 0 for a script outside 0 to 99, and serves only to inform the hook.
    if (font != 0) {
        script = fontScriptCodeOf(font);
    } else {
        font = script >= 0 && script < kScriptTableSlots ? s.arrays.systemFont[size_t(script)] : 0;
    }
    // The language can move Roman text to another script: language 42 with a Roman font selects
    // script 29. Greek works both ways, as script 6 also forces language 20.
    if (script <= 0) {
        if (language == kLanguageGreek) script = kScriptGreek;
        else if (language == 42 || language == 43 || language == 56) script = kScriptCentralEuropean;
        else script = kScriptRoman;
    }
    if (script == kScriptGreek) language = kLanguageGreek;

    for (int k = 0; k < kScriptTableKinds; ++k)
        s.current.byScript[size_t(k)] = entryOr0(s.arrays.byScript[size_t(k)], script);
    s.current.language = entryOr0(s.arrays.byLanguage, language);

    if (countHookHandlers(kHookScriptTables) > 0) {
        ScriptTablesHookBlock block{};
        block.font = font;
        block.language = language;
        callHookHandlers(kHookReverseModules, kHookScriptTables, &block, 0, nullptr);
        // Handlers change nothing unless they set this flag, and a reference that resolves to null
        // keeps the table chosen above.
        if (block.replaced) {
            for (int k = 0; k < kScriptTableKinds; ++k)
                if (const void* table = ObjectFromRef(block.tables[k])) s.current.byScript[size_t(k)] = table;
            if (const void* table = ObjectFromRef(block.languageTable)) s.current.language = table;
        }
    }
    return 0;
}

uint8_t languageOfScript(int16_t script) {
    // Roman has no row in the table, so it is answered before the search.
    if (script == kScriptRoman) return 0;
    for (const LanguageScript& row : kLanguageScripts)
        if (row.script == script && row.languages.size() > 0) return uint8_t(*row.languages.begin());
    return kNoScriptLanguage;
}

int32_t scriptOfLanguage(int16_t language, int16_t* script) {
    ApiCall call;
    if (!script) return call.fail(kApiOutOfRange);
    *script = kScriptRoman;
    if (isRomanLanguage(language)) return 0;
    for (const LanguageScript& row : kLanguageScripts)
        for (int16_t l : row.languages)
            if (l == language) {
                *script = row.script;
                return 0;
            }
    // The output already holds Roman here, so language 15, which is in neither list, yields a
    // usable script along with the error code.
    return kApiNoObject;
}
