/*
 * Brings the font numbers in a document into line with the installed fonts and replaces the fonts
 * that are missing. resolveContextFonts collects the numbers in use, maps each to an installed
 * font or to the missing list, renumbers the context through applyFontNumberMap, and only then
 * calls askMissingFonts. That function chooses between an add-on handler, the mapping rules, the
 * alert and the dialog; the built-in replacement goes through replaceByRules to
 * applyFontReplacements. Settings, handler, dialog runner and missingFontResult are shared by all
 * contexts, so they must be set up before a check starts.
 */
#include "fonts/missing_fonts.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "fonts/font_families.h"
#include "fonts/font_list.h"
#include "fonts/font_service.h"
#include "toolbox/alerts.h"

// Cleared whenever askMissingFonts starts and returned by it after the dialog runner, so a runner
// can report its outcome by setting this.
int32_t missingFontResult = 0;

namespace {

MissingFontSettings& settings() {
    static MissingFontSettings s;
    return s;
}

MissingFontHandler& moduleHandler() {
    static MissingFontHandler h;
    return h;
}

MissingFontsDialogRunner missingFontsDialog = nullptr;

// The first entry for a font wins when the list holds duplicates; null means the font is left as
// it is.
const FontReplacement* replacementOf(const std::vector<FontReplacement>& all, int16_t font) {
    for (const FontReplacement& r : all)
        if (r.missing == font) return &r;
    return nullptr;
}

}  // namespace

// 0 stands for no font throughout, so an empty name, an absent service and a failed search all
// look the same to callers. The family search runs only when the service does not know the name;
// it signals success with 0, and the second value it fills is dropped.
int16_t installedFontMatching(const std::string& name) {
    if (name.empty() || !fontServiceExists()) return 0;
    if (int16_t font = fontService().fontNumberOfName(name)) return font;
    int16_t font = 0, which = 0;
    return findFontByName(name, &font, &which) == 0 ? font : 0;
}

std::string installedFontName(int16_t font) {
    // Zeroed so that the answer is an empty string when there is no font service.
    char name[256] = {};
    if (fontServiceExists()) fontService().fontName(font, name);
    return name;
}

FontReplacement fontToFont(int16_t missing, int16_t replacement) {
    FontReplacement r{};
    r.missing = missing;
    r.replacement = replacement;
    // The style entries repeat the same font and add no style bits, so the record agrees with
    // itself whichever half is read.
    for (auto& s : r.styles) s = {replacement, 0};
    return r;
}

FontUseContext::~FontUseContext() {
    HandleDisposeClear(&fontList);
    HandleDisposeClear(&fontStyleList);
}

void setMissingFontSettings(const MissingFontSettings& s) { settings() = s; }
const MissingFontSettings& missingFontSettings() { return settings(); }
void setMissingFontHandler(MissingFontHandler handler) { moduleHandler() = std::move(handler); }
MissingFontsDialogRunner setMissingFontsDialog(MissingFontsDialogRunner runner) {
    return std::exchange(missingFontsDialog, runner);
}

// A configured font wins over the service's default. Without either the answer is 0, which
// replaceByRules takes as no replacement.
int16_t defaultReplacementFont() {
    if (settings().defaultReplacement) return settings().defaultReplacement;
    return fontServiceExists() ? fontService().ResolveDefaultObject() : 0;
}

// Gives each number once, in order of first use, with -1 meaning no font: formats 5, -1, 5, 7 give
// 5, 7. Story runs are not read here.
std::vector<int16_t> usedFontNumbers(const FontUseContext& c) {
    std::vector<int16_t> out;
    auto add = [&](int16_t font) {
        if (font != -1 && std::find(out.begin(), out.end(), font) == out.end()) out.push_back(font);
    };
    for (const FormatFont& f : c.formats) add(f.font);
    for (const StyleSheetFont& s : c.characterStyles) add(s.font);
    // Entry 0 is passed over here and in applyFontNumberMap. A paragraph style that refers to a
    // character style adds nothing, since its own font is not in effect.
    for (size_t i = 1; i < c.paragraphStyles.size(); ++i)
        if (c.paragraphStyles[i].characterStyle == -2) add(c.paragraphStyles[i].font);
    return out;
}

bool fontIsUsedInFormats(const FontUseContext& c, int16_t font) {
    return std::any_of(c.formats.begin(), c.formats.end(), [&](const FormatFont& f) { return f.font == font; });
}

// Without a font service every listed font counts as not installed. A font used only by a style
// sheet is not reported, because the format records decide.
std::vector<int16_t> documentMissingFonts(const FontUseContext& c) {
    std::vector<int16_t> out;
    for (const NameListEntry& f : readNameList(c.fontList)) {
        bool installed = fontServiceExists() && fontService().fontExists(f.font);
        if (!installed && fontIsUsedInFormats(c, f.font)) out.push_back(f.font);
    }
    return out;
}

// A font the list does not hold gives an empty string, which resolveContextFonts treats as a font
// without a name.
std::string documentFontName(const FontUseContext& c, int16_t font) {
    for (const NameListEntry& f : readNameList(c.fontList))
        if (f.font == font) return f.family.empty() ? f.second : f.family;
    return {};
}

bool mappingRuleFor(const FontMappingRuleList& rules, const std::string& name, std::string* replacement) {
    // At most the first 255 bytes are looked up, so longer names that share them find the same
    // rule.
    int32_t row = rules.find(name.substr(0, 255));
    if (row < 0) return false;
    if (replacement) *replacement = rules.rules()[size_t(row)].replacement;
    return true;
}

// Only the existence of a rule counts, not whether its replacement is installed, so a covered font
// can still stay missing after replaceByRules. An empty list gives true.
bool allMissingFontsHaveRules(const FontUseContext& c, const std::vector<int16_t>& missing,
                              const FontMappingRuleList& rules) {
    return std::all_of(missing.begin(), missing.end(),
                       [&](int16_t f) { return mappingRuleFor(rules, documentFontName(c, f), nullptr); });
}

std::pair<int16_t, int16_t> replacedFontAndStyle(const FontReplacement& r, int16_t style) {
    if (r.replacement != -1) return {r.replacement, style};
    // The low two style bits pick one of the four entries and are then replaced by that entry's
    // bits, while the higher bits survive. With style 0x0B and styles[3] = {12, 1}, the answer is
    // font 12 and style 8 | 1 = 9.
    const auto& pair = r.styles[style & 3];
    return {pair.font, int16_t((style & ~3) | pair.addStyle)};
}

void applyFontReplacements(FontUseContext& c, const std::vector<FontReplacement>& replacements, bool) {
    // Each field is looked up once, so replacements do not chain: with 5 to 7 and 7 to 9, a run in
    // font 5 ends in 7.
    auto replace = [&](int16_t& font, int16_t& style) {
        if (const FontReplacement* r = replacementOf(replacements, font))
            std::tie(font, style) = replacedFontAndStyle(*r, style);
    };
    for (StyleSheetFont& s : c.paragraphStyles) replace(s.font, s.style);
    for (StyleSheetFont& s : c.characterStyles) replace(s.font, s.style);
    if (c.hasDocument) {
        for (FormatFont& f : c.formats) replace(f.font, f.style);
        for (StoryFonts& story : c.stories) {
            for (StoryFontRun& run : story.runs) replace(run.font, run.style);
            replace(story.typingFont, story.typingStyle);
        }
    }
    // Counted once per call, even when no field matched; callers avoid an idle count by not
    // calling with an empty list.
    ++c.changeBroadcasts;
}

// Renumbers fonts without touching styles. All pairs act on the original numbers in a single pass,
// so a swap such as 5 to 7 and 7 to 5 comes out right; applying the pairs one after another would
// merge the two fonts.
void applyFontNumberMap(FontUseContext& c, const std::vector<std::pair<int16_t, int16_t>>& map) {
    std::vector<FontReplacement> replacements;
    for (auto [from, to] : map)
        if (to != -1 && to != from) replacements.push_back(fontToFont(from, to));
    if (replacements.empty()) return;
    auto replace = [&](int16_t& font) {
        if (const FontReplacement* r = replacementOf(replacements, font)) font = r->replacement;
    };
    for (FormatFont& f : c.formats) replace(f.font);
    for (StyleSheetFont& s : c.characterStyles) replace(s.font);
    for (size_t i = 1; i < c.paragraphStyles.size(); ++i) replace(c.paragraphStyles[i].font);
    for (StoryFonts& story : c.stories) {
        for (StoryFontRun& run : story.runs) replace(run.font);
        replace(story.typingFont);
    }
    // The document's font list follows, entry by entry.
    for (const NameListEntry& e : readNameList(c.fontList)) {
        int16_t font = e.font;
        replace(font);
        // Only the two bytes of the number change, so entry sizes and the offsets already read
        // stay valid. The list must follow the renumbering because documentFontName later looks
        // names up by the new numbers.
        std::memcpy(*c.fontList + e.offset, &font, 2);
    }
}

// Replacements are collected first and applied together, so a font just put in cannot be replaced
// again by a later entry. With useDefault the rules are not consulted at all.
void replaceByRules(bool useDefault, const std::vector<int16_t>& missing, FontUseContext& c,
                    const FontMappingRuleList& rules) {
    std::vector<FontReplacement> replacements;
    const bool preferDefault = settings().preferences & kMissingUseDefault;
    for (int16_t font : missing) {
        int16_t replacement = 0;
        std::string name;
        if (useDefault) {
            replacement = defaultReplacementFont();
        } else if (mappingRuleFor(rules, documentFontName(c, font), &name)) {
            // A rule whose replacement is not installed leaves the font missing unless the
            // default replacement is wanted.
            replacement = installedFontMatching(name);
        }
        if (!replacement && preferDefault) replacement = defaultReplacementFont();
        if (replacement) replacements.push_back(fontToFont(font, replacement));
    }
    if (!replacements.empty()) applyFontReplacements(c, replacements, false);
}

namespace {

// A file number of 0 or less gives an empty rule list.
FontMappingRuleList currentRules() {
    return settings().preferencesFile > 0 ? loadFontMappingRules(settings().preferencesFile) : FontMappingRuleList{};
}

}  // namespace

int32_t askMissingFonts(const std::vector<int16_t>& missing, FontUseContext& c) {
    missingFontResult = 0;
    if (missing.empty()) return 0;
    // The handler replaces the whole decision: preferences, rules and alert are skipped, and the
    // answer is 0 whatever it did.
    if (moduleHandler()) {
        moduleHandler()(missing, c);
        return 0;
    }
    FontMappingRuleList rules = currentRules();
    const uint8_t prefs = settings().preferences;
    AlertParamText(1000, 0, intptr_t(c.documentName.c_str()), 0, 0);
    AlertPrepareMessage(0, 109, 0, 0);
    int16_t answer = 0;
    // With preferences 0x02 the rules are applied without a question. With 0x06 that happens only
    // when every font has a rule; otherwise the code goes on as if the alert had been answered
    // with 1, without showing it.
    if (prefs & kMissingAutomatic) {
        if (allMissingFontsHaveRules(c, missing, rules) || !(prefs & kMissingDialogWhenUncovered)) {
            replaceByRules(false, missing, c, rules);
            return missingFontResult;
        }
        answer = 1;
    } else {
        answer = ShowAlert(kMissingFontsAlert);
    }
    if (answer == 1) {
        // Without the dialog the fonts are replaced as it proposes them when it opens.
        if (missingFontsDialog)
            missingFontsDialog(c, missing, rules);
        else
            replaceByRules(false, missing, c, rules);
    } else if (answer == 2) {
        missingFontResult = kMissingFontsCancelled;
    } else if (answer == 10 && (prefs & kMissingUseDefault)) {
        // Answer 10 counts only while the default-font preference is on. Any answer not handled
        // here leaves the document unchanged and returns 0.
        replaceByRules(true, missing, c, rules);
    }
    return missingFontResult;
}

int32_t resolveContextFonts(FontUseContext& c) {
    std::vector<int16_t> used = usedFontNumbers(c);
    // The handler gets all used fonts, installed or not, with the document's own numbers, because
    // nothing has been renumbered yet.
    if (moduleHandler()) {
        moduleHandler()(used, c);
        return 0;
    }
    // A font the document names is matched among the installed fonts by its names, never
    // opened from anywhere else; a font without a name is taken as installed when it is.
    std::vector<std::pair<int16_t, int16_t>> map;
    std::vector<int16_t> missing;
    for (int16_t font : used) {
        // The name decides before the number does, since the same number can belong to a different
        // font on this system.
        std::string name = documentFontName(c, font);
        int16_t installed = name.empty() ? (fontServiceExists() && fontService().fontExists(font) ? font : 0)
                                         : installedFontMatching(name);
        if (installed) {
            map.emplace_back(font, installed);
        } else if (fontServiceExists() && fontService().fontExists(font)) {
            // A missing font must not keep the number of an installed one.
            int16_t own = int16_t(nextFreeMissingFontNumber());
            // Example: the document's font 5 has a name that matches nothing, while the system's 5
            // is another font. The text moves to a free number, and that number goes on the
            // missing list.
            map.emplace_back(font, own);
            missing.push_back(own);
        } else {
            missing.push_back(font);
        }
    }
    // Must come before askMissingFonts, which receives the new numbers and finds names and text
    // fields by them.
    applyFontNumberMap(c, map);
    return askMissingFonts(missing, c);
}
