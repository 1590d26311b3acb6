/*
 * Finds the library model and value behind a colour name, tests whether a table colour is a given
 * library colour, and converts six-ink mixtures to other models. A name goes to one of two
 * resolvers, depending on whether it begins with the library prefix, and both ask the registered
 * colour models in turn. The result is cached under the exact input text, even when no model knew
 * the name, so a model registered later is not consulted for that name until the cache is cleared.
 * The prefix, keywords and suffix come from resources, so the matching follows those texts.
 */
#include "colour/library_colour_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <vector>

#include "colour/builtin_colour_models.h"
#include "colour/colour_books.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_tint_conversion.h"
#include "colour/colour_value_text.h"
#include "colour/ink_colours.h"
#include "colour/standard_colours.h"
#include "toolbox/fixed_math.h"
#include "toolbox/resources.h"

namespace {

constexpr size_t kNameBytes = 256;
constexpr int kSixInks = 6;

struct ResolvedName {
    std::string name;
    std::string value;
    uint32_t model = 0;
    bool prefixed = false;
};

std::map<std::string, ResolvedName>& nameCache() {
    static std::map<std::string, ResolvedName> cache;
    return cache;
}

// Cuts the text to 255 bytes and ends it with a zero, so out must have room for 256. A null out is
// skipped, which lets callers leave out results they do not want.
void copyOut(const std::string& text, char* out) {
    if (!out) return;
    size_t n = std::min(text.size(), kNameBytes - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

// The position is checked first because compare throws when it lies past the end of the text. An
// empty part matches at every valid position.
bool startsWith(const std::string& text, size_t at, const std::string& part) {
    return at <= text.size() && text.compare(at, part.size(), part) == 0;
}

// Whether a model may hold library colours that are found by name.
bool findsByName(uint32_t code) { return callColourModel500(code) && callColourModel100(code); }

// The replacement pairs of 'STRJ' 999.
std::vector<std::string> replacementPairs() {
    Handle h = ResourceGet(fourCC("STRJ"), kLibraryReplacementPairs);
    if (!h) return {};
    return stringsOfList(*h, HandleSize(h));
}

// The last character decides whether the name ends with a suffix word: any visible
// character does.
bool endsWithSuffixWord(const std::string& name) {
    return !name.empty() && std::isgraph(static_cast<unsigned char>(name.back()));
}

ResolvedName resolveUnknownName(const std::string& input) {
    ResolvedName r;
    r.name = input;
    // Models are asked in registry order and the first that knows the name wins. If none does, the
    // name stays as given and the model stays 0.
    for (uint32_t code = firstColourModel(); code; code = nextColourModel(code)) {
        if (!findsByName(code)) continue;
        char value[kNameBytes] = {};
        if (callColourModel101(code, input.c_str(), 4, value)) {
            r.model = code;
            r.value = value;
            break;
        }
    }
    return r;
}

ResolvedName resolveLibraryName(const std::string& input, const std::string& prefix) {
    // Skips the prefix and the character after it. The caller has made sure that the input is
    // longer than that.
    size_t p = prefix.size() + 1;
    bool six = false;
    std::string keyword;
    const char* cursor = input.c_str() + p;
    int16_t position = int16_t(p);
    const int16_t limit = int16_t(std::min<size_t>(input.size(), 0x7FFF));
    const std::string sixTaken = libraryNameText(kSixColourKeywordText);
    const std::string sixKept = libraryNameText(kSixColourKeepText);
    // Either text marks a six-colour name and sets the same keyword for the later book comparison.
    // The second match does not move the cursor, so its word stays part of the designation.
    if (matchKeyword(sixTaken.c_str(), &cursor, &position, limit, true) ||
        matchKeyword(sixKept.c_str(), &cursor, &position, limit, false)) {
        six = true;
        keyword = sixKept;
    }
    // A variant keyword replaces the one set above, and at most one variant is taken out of the
    // name.
    for (int16_t entry : {kFirstVariantKeywordText, kSecondVariantKeywordText}) {
        const std::string variant = libraryNameText(entry);
        if (matchKeyword(variant.c_str(), &cursor, &position, limit, true)) {
            keyword = variant;
            break;
        }
    }
    p = size_t(position);

    std::string designation;
    const std::vector<std::string> pairs = replacementPairs();
    // Pairs are tried from the last to the first, and one at most is applied, only at the start of
    // the designation. The second test leaves a name alone that already has the library's text:
    // with the pair "Pr" to "Pro", "Pro 12" would otherwise become "Proo 12".
    for (size_t i = pairs.size() / 2; i-- > 0;) {
        const std::string &from = pairs[2 * i], &to = pairs[2 * i + 1];
        if (!from.empty() && startsWith(input, p, from) && !startsWith(input, p, to)) {
            p += from.size();
            designation = to;
            break;
        }
    }
    std::string suffix;
    if (endsWithSuffixWord(input)) {
        // With the prefix "LIB", "LIB 123 C" has p = 4 and its last blank at 7, giving designation
        // "123" and suffix "C". In "LIB 123" the last blank is at 3, before p, so "123" is all
        // designation and there is no suffix.
        size_t blank = input.rfind(' ');
        // Without a blank after the designation's start the rest is all designation.
        if (blank != std::string::npos && blank >= p) {
            suffix = input.substr(blank + 1);
            designation += input.substr(p, blank - p);
        } else if (p < input.size()) {
            designation += input.substr(p);
        }
    }
    std::string composed = prefix + " " + designation;
    if (!suffix.empty()) {
        // The suffix need only be a beginning of the resource text, so a shortened form counts
        // too. This has to be settled before the loop below, which picks its models by six.
        if (!six && libraryNameText(kSixColourSuffixText).compare(0, suffix.size(), suffix) == 0) six = true;
        composed += " " + suffix;
    }

    // Candidates are ranked: an exact entry name, then a book matching suffix and keyword, then
    // one matching the suffix, then any that knows the designation. Within a rank the first in
    // registry order stays. If A only knows the designation, B also matches the suffix and C
    // matches both texts, C wins. Only an exact name ends the search early, so each candidate's
    // value is kept until the winner is known.
    uint32_t exact = 0, byKeyword = 0, bySuffix = 0, first = 0;
    std::map<uint32_t, std::string> values;
    for (uint32_t code = firstColourModel(); code && !exact; code = nextColourModel(code)) {
        if (!findsByName(code) || !isPntnLibraryModel(code, six)) continue;
        char value[kNameBytes] = {};
        if (!callColourModel101(code, designation.c_str(), 2, value)) continue;
        values[code] = value;
        char entryName[kNameBytes] = {};
        callColourModel11(code, value, 1, sizeof entryName, entryName);
        if (composed == entryName) {
            exact = code;
            break;
        }
        if (bookSuffixMatches(code, suffix.c_str())) {
            if (!bySuffix) bySuffix = code;
            if (!byKeyword && bookTextMatches(code, keyword.c_str())) byKeyword = code;
        }
        if (!first) first = code;
    }
    ResolvedName r;
    // Stays true even when no book is found, so a caller must look at the model, not only at the
    // answer, to know whether the name was resolved.
    r.prefixed = true;
    const uint32_t winner = exact ? exact : byKeyword ? byKeyword : bySuffix ? bySuffix : first;
    if (!winner) {
        r.name = input;
        return r;
    }
    r.model = winner;
    r.value = values[winner];
    if (exact) {
        r.name = composed;
    } else {
        char entryName[kNameBytes] = {};
        callColourModel11(winner, r.value.c_str(), 1, sizeof entryName, entryName);
        r.name = entryName;
    }
    return r;
}

}  // namespace

std::string libraryNameText(int16_t entry) {
    char text[kNameBytes] = {};
    LoadIndexedCString(text, kLibraryNameTexts, entry);
    return text;
}

bool matchKeyword(const char* keyword, const char** cursor, int16_t* position, int16_t limit, bool advance) {
    if (!keyword || !cursor || !*cursor || !position) return false;
    const int32_t length = int32_t(strlen(keyword));
    // More than the keyword's length must be left, so that the blank after it lies within the
    // limit too. With length 3, position 4 and limit 8, the keyword fills 4 to 6 and the blank is
    // at 7; advancing then sets the position to 8.
    if (length == 0 || limit - *position <= length) return false;
    if (memcmp(*cursor, keyword, size_t(length)) != 0 || (*cursor)[length] != ' ') return false;
    if (advance) {
        *position = int16_t(*position + length + 1);
        *cursor += length + 1;
    }
    return true;
}

bool resolveLibraryColourName(const char* name, char* outName, uint32_t* model, char* value) {
    const std::string input = name ? name : "";
    auto& cache = nameCache();
    auto found = cache.find(input);
    if (found == cache.end()) {
        const std::string prefix = libraryNameText(kLibraryPrefixText);
        // At least one character must follow the prefix and its separator; a shorter name is
        // looked up like an unprefixed one.
        const bool library = !prefix.empty() && input.size() > prefix.size() + 1 && startsWith(input, 0, prefix);
        found = cache.emplace(input, library ? resolveLibraryName(input, prefix) : resolveUnknownName(input)).first;
    }
    const ResolvedName& r = found->second;
    copyOut(r.name, outName);
    copyOut(r.value, value);
    if (model) *model = r.model;
    return r.prefixed;
}

bool resolveLibraryColourNameRef(StringRef name, StringRef* out, uint32_t* model, char* value) {
    const std::string text(StringRefText(name));
    char resolved[kNameBytes] = {};
    // On false, out is left alone, but model and value have already been written from the
    // unprefixed lookup.
    if (!resolveLibraryColourName(text.c_str(), resolved, model, value)) return false;
    if (out) *out = (new String(resolved))->ref();
    return true;
}

void clearLibraryNameCache() { nameCache().clear(); }

bool libraryColourMatches(ColourTable* table, int16_t colourId, bool six, const char* key) {
    if (!key) return false;
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    getColourValue(table, colourId, kColourValueFirst, &model, value);
    const bool sixColourBook = uint32_t(callColourModel15(model, 4)) == kSixColourModel;
    if (sixColourBook != six) return false;

    char name[kNameBytes] = {};
    getColourInfo(table, colourId, 0, sizeof name, name);
    const std::string marker = libraryNameText(kLibraryMarkerText);
    // Leading asterisks are not part of the library name: the marker is looked for after them, and
    // the name is resolved without them.
    size_t stars = 0;
    while (name[stars] == '*') ++stars;
    if (marker.empty() || strncmp(name + stars, marker.c_str(), marker.size()) != 0) return false;
    if (!strstr(name, key)) return false;

    // A colour stored in a model outside the library family is identified through its name
    // instead. The lookup replaces model and value, so the final comparison uses the library's own
    // text for the entry.
    if (uint32_t(callColourModel15(model, 1)) != fourCC("PNTN")) {
        if (colourHasProperty(table, colourId, 1) != 1) return false;
        char resolved[kNameBytes] = {};
        resolveLibraryColourName(name + stars, resolved, &model, value);
        if (!model) return false;
    }
    char text[kNameBytes] = {};
    if (callColourModel11(model, value, 0, sizeof text, text) != 0) return false;
    return strcmp(text, key) == 0;
}

int32_t mixSixColourInks(uint32_t from, const uint16_t* components, uint32_t to, uint32_t colourSpace,
                         ColourTable* table, uint16_t* out, Fixed tint) {
    // A null components or out also gives 12, with nothing written.
    if (from != kSixColourModel || !components || !out) return 12;
    if (to == kSixColourModel) {
        memcpy(out, components, kSixInks * sizeof *out);
        callColourModel901(kSixColourModel, out, tint);
        return 0;
    }
    const bool multiply = to == kRgbModel;
    // RGB starts from full values and each ink multiplies them down; other models start from zero
    // and add. Two inks at 0x8000 give about 0x4000 when multiplied, while 0xC000 + 0x6000 is
    // capped at 0xFFFF when added.
    for (int k = 0; k < kSixInks; ++k) out[k] = multiply && k < 3 ? 0xFFFF : 0;
    // out has six words, so a model with more components is cut to six.
    const int n = std::clamp<int32_t>(callColourModel(to), 0, kSixInks);
    for (int i = 0; i < kSixInks; ++i) {
        if (components[i] == 0) continue;
        // Component and tint multiply as fractions of 0x10000: 0x8000 with a tint of 0x8000 gives
        // 0x4000, a quarter. The cap holds the result at full strength for tints above one.
        const Fixed t = std::min<Fixed>(FixedMultiply(components[i], tint), 0x10000);
        const int16_t ink = colourOfLibraryByIndex(table, kSixColourModel, i, 1);
        uint32_t inkModel = 0;
        char inkValue[kColourValueTextBytes] = {}, converted[kColourValueTextBytes] = {};
        getColourValue(table, ink, kColourValueReference, &inkModel, inkValue);
        uint16_t c[kMaxColourComponents] = {};
        // An ink that cannot be converted is left out and the mix goes on, so the answer is still
        // 0.
        if (convertColourWithTint(inkModel, inkValue, to, colourSpace, converted, t, 0) != 0 ||
            !callColourModel302(to, converted, c))
            continue;
        for (int k = 0; k < n; ++k)
            out[k] = multiply ? uint16_t(std::min<uint32_t>(uint32_t(out[k]) * c[k] / 0xFFFF, 0xFFFF))
                              : uint16_t(std::min<uint32_t>(uint32_t(out[k]) + c[k], 0xFFFF));
    }
    return 0;
}
