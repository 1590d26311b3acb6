/*
 * Brings the font numbers kept at hand, the fallback fonts, the family and kerning tables and the
 * open documents into line with the installed fonts. A change enters through
 * refreshAfterFontChange, which reaches refreshDocumentsAfterFontChange directly or by way of the
 * font list; resolveDocumentFonts starts the same path when the font count has altered. The
 * functions share one ChangeState: the registered documents, the numbers looked up and the
 * recomposer. Documents are held as plain pointers, so each must be unregistered before it goes
 * away.
 */
#include "fonts/font_changes.h"

#include <algorithm>
#include <cstring>

#include "fonts/font_families.h"
#include "fonts/font_list.h"
#include "fonts/font_service.h"
#include "fonts/font_tables.h"
#include "fonts/kerning_tables.h"
#include "fonts/text_state_cache.h"
#include "fonts/fallback_fonts.h"
#include "geometry/fallback_font_table.h"
#include "modules/hook_bus.h"
#include "toolbox/interface_requests.h"
#include "toolbox/resources.h"

namespace {

struct ChangeState {
    std::vector<OpenFontDocument*> documents;
    std::array<int16_t, kProgramFontNames> numbers{};
    int16_t resourceFont = 0;
    FontChangeRecomposer recomposer = nullptr;
};

ChangeState& changes() {
    static ChangeState s;
    return s;
}

const char* const kProgramFonts[kProgramFontNames] = {
    "Symbol", "Times", "Helvetica", "Courier", "Zapf Dingbats", "Palatino", "Bookman", "Avant Garde",
    "New Century Schoolbook", "Zapf Chancery", "Arial", "Times New Roman", "Courier New"};

// Answers 0 for an empty name or without a font service; the callers here read 0 as not installed.
int16_t installedFontOfName(const std::string& name) {
    if (name.empty() || !fontServiceExists()) return 0;
    return fontService().fontNumberOfName(name);
}

}  // namespace

void registerOpenFontDocument(OpenFontDocument* d) {
    // A null pointer or a document already listed is ignored, so one unregister call is enough
    // however often it was registered.
    if (d && std::find(changes().documents.begin(), changes().documents.end(), d) == changes().documents.end())
        changes().documents.push_back(d);
}

void unregisterOpenFontDocument(OpenFontDocument* d) { std::erase(changes().documents, d); }

void setFontChangeRecomposer(FontChangeRecomposer recomposer) { changes().recomposer = recomposer; }

bool fontExists(int32_t font) { return fontServiceExists() && fontService().fontExists(font); }

void lookupProgramFontNumbers() {
    ChangeState& s = changes();
    for (int i = 0; i < kProgramFontNames; ++i) {
        // Without a match the first name stores -1 and the other twelve -2, so a stored number is
        // never 0.
        int16_t font = installedFontOfName(kProgramFonts[i]);
        s.numbers[size_t(i)] = font ? font : int16_t(i == 0 ? -1 : -2);
    }
    // Cleared first, so a resource that is absent or too short leaves 0 and not the number of an
    // earlier lookup.
    s.resourceFont = 0;
    if (Handle h = ResourceGet(fourCC("STRJ"), 503)) {
        int32_t size = HandleSize(h);
        if (size > 2) {
            // The name starts after two bytes and runs to its NUL or, without one, to the end of
            // the resource: a size of 8 leaves at most 6 characters.
            const char* text = reinterpret_cast<const char*>(*h) + 2;
            const void* end = std::memchr(text, 0, size_t(size - 2));
            s.resourceFont = installedFontOfName(std::string(text, end ? static_cast<const char*>(end) - text : size - 2));
        }
    }
}

const std::array<int16_t, kProgramFontNames>& programFontNumbers() { return changes().numbers; }
int16_t resourceFontNumber() { return changes().resourceFont; }

void refreshAfterFontChange(int32_t flag) {
    // The list rebuild rescans the system's fonts and then refreshes the documents.
    if (fontList()) rebuildFontList();
    else refreshDocumentsAfterFontChange(flag);
}

void refreshDocumentsAfterFontChange(int32_t) {
    uint8_t block[17] = {};
    block[16] = 1;
    SetCursorById(0);
    callHookHandlers(kHookModuleOrder, kHookFontsRefreshed, block, 0, nullptr);
    invalidateTextCaches();
    lookupProgramFontNumbers();
    // The loops run over a copy, since a recomposer that registers or unregisters a document would
    // otherwise invalidate their iterators.
    const std::vector<OpenFontDocument*> documents = changes().documents;
    auto checked = [](const OpenFontDocument* d) { return (d->options & kDocumentFontCheck) && d->fonts; };

    // The documents changed or being opened see the new fonts first ...
    std::vector<FontUseContext*> handled;
    for (OpenFontDocument* d : documents) {
        if (!checked(d) || !d->changedOrOpening) continue;
        // Documents may share one context; resolving it once serves them all.
        if (std::find(handled.begin(), handled.end(), d->fonts) != handled.end()) continue;
        handled.push_back(d->fonts);
        resolveContextFonts(*d->fonts);
    }

    // ... then the program's own tables follow the installed fonts ...
    if (FallbackFontTable* ids = fontIdCache()) {
        *ids = FallbackFontTable{};
        loadFallbackFonts(ids);
    }
    rebuildFamilyTable();
    convertKerningTables(-1, 0, 13);

    // ... and every checked document says whether fonts are still missing.
    handled.clear();
    for (OpenFontDocument* d : documents) {
        if (!checked(d)) continue;
        if (std::find(handled.begin(), handled.end(), d->fonts) != handled.end()) {
            d->options &= uint8_t(~kDocumentFontsChanged);
            continue;
        }
        handled.push_back(d->fonts);
        std::vector<int16_t> before = documentMissingFonts(*d->fonts);
        resolveContextFonts(*d->fonts);
        std::vector<int16_t> after = documentMissingFonts(*d->fonts);
        // An empty list clears the changed bit, a different one sets it and the missing-fonts
        // flag, and the same non-empty list leaves both alone. So {5, 7} becoming {7} sets both,
        // while {7} staying {7} changes nothing.
        if (after.empty()) {
            d->options &= uint8_t(~kDocumentFontsChanged);
        } else if (after != before) {
            d->options |= kDocumentFontsChanged;
            d->flags |= kDocumentFlagFontsMissing;
        }
        if (d->fontTables) buildDocumentTrackingIndex(*d->fontTables);
        // Counted even when no recomposer is installed.
        ++d->recompositions;
        if (changes().recomposer && d->document) changes().recomposer(d->document);
    }
}

bool activateFontByName(const std::string& name, const std::string& faceName) {
    int16_t font = installedFontOfName(name);
    if (!font) return false;
    if (faceName.empty() || faceName == name) return true;
    FontRegistry::StyleMember members[4];
    if (!fontService().styleMembers(font, members)) return false;
    return std::any_of(std::begin(members), std::end(members),
                       [&](const FontRegistry::StyleMember& m) { return m.name == faceName; });
}

int16_t fontNumberOfText(const std::string& text) {
    // The whole text is tried first, so a family name that itself contains a brace is still found.
    // Otherwise "Foo{Bar,Baz" yields Bar, which must equal an entry's second name exactly; without
    // a brace followed by a comma, or with nothing between them, the answer is 0.
    if (int16_t font = installedFontOfName(text)) return font;
    size_t open = text.find('{');
    size_t comma = open == std::string::npos ? std::string::npos : text.find(',', open + 1);
    if (comma == std::string::npos) return 0;
    std::string second = text.substr(open + 1, comma - open - 1);
    Handle names = nullptr;
    familyTable(&names, nullptr);
    for (const NameListEntry& e : readNameList(names))
        if (!second.empty() && e.second == second) return e.font;
    return 0;
}

void resolveDocumentFonts(Handle fontList, int32_t mode) {
    if (!fontList || !*fontList || !fontServiceExists()) return;
    // Only a count that differs at the end brings a refresh; the answers of activateFontByName are
    // not used.
    int32_t before = fontService().fontCount();
    if (mode == 1) {
        for (const NameListEntry& e : readNameList(fontList)) activateFontByName(e.family, e.second);
    } else {
        const char* b = reinterpret_cast<const char*>(*fontList);
        int32_t size = HandleSize(fontList), at = 2;
        int16_t count = 0;
        if (size >= 2) std::memcpy(&count, b, 2);
        for (int16_t i = 0; i < count && at < size; ++i) {
            const void* end = std::memchr(b + at, 0, size_t(size - at));
            // A name without a NUL inside the handle ends the walk, whatever the count still
            // promises.
            if (!end) break;
            std::string name(b + at, static_cast<const char*>(end));
            activateFontByName(name, {});
            at += int32_t(name.size()) + 1;
        }
    }
    if (fontService().fontCount() != before) {
        refreshAfterFontChange(1);
        RequestUiUpdate(kUiRefreshFonts);
    }
}

int32_t askModulesForFont(int16_t font, int32_t value, uint16_t style, int32_t* answer, int16_t* inOut, int32_t,
                          int32_t* zero) {
    if (zero) *zero = 0;
    // Without handlers *answer and *inOut keep the caller's values.
    if (countHookHandlers(kHookAskFont) == 0) return 0;
    // The block carries the font at 8, the masked style at 10, the value at 12 and *inOut at 24;
    // the answers are read from 16, 20 and 24. It starts as zeros, so an answer that no handler
    // writes reads back as 0.
    uint8_t block[28] = {};
    // Keeps bits 0, 1, 3, 4 and 11 of the style: 0x0005 goes out as 0x0001.
    uint16_t masked = style & 0x81B;
    std::memcpy(block + 8, &font, 2);
    std::memcpy(block + 10, &masked, 2);
    std::memcpy(block + 12, &value, 4);
    if (inOut) std::memcpy(block + 24, inOut, 2);
    callHookHandlers(kHookAllModules, kHookAskFont, block, 0, nullptr);
    int32_t result = 0;
    std::memcpy(&result, block + 20, 4);
    if (answer) std::memcpy(answer, block + 16, 4);
    if (inOut) std::memcpy(inOut, block + 24, 2);
    return result;
}

void fontEntryWithoutWork() {}
bool fontEntryAnsweringFalse() { return false; }
int32_t fontEntryAnswering1040() { return 1040; }
