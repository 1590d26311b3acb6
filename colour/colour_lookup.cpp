/*
 * Finds, describes, exports and creates the colours of a ColourTable, and recomputes the reference
 * values of multi-ink colours. A library lookup goes from a name to a book and value, then to a
 * key text, which is compared with the table's spot colours. The text functions build a string,
 * put it in a handle and, in their String variants, turn that handle into a StringRef. Refreshing
 * an ordinary colour passes on to the multi-ink colours that contain it, and a new definition goes
 * into the list as a changed copy. Several functions first offer the call to a hook, whose answer
 * then replaces the built-in work.
 */
#include "colour/colour_lookup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/colour_list.h"
#include "colour/builtin_colour_models.h"
#include "colour/colour_books.h"
#include "colour/colour_list_records.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_query.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_tint_conversion.h"
#include "colour/colour_value_text.h"
#include "colour/ink_colours.h"
#include "colour/library_colour_names.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "colour/standard_colours.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

// While this is 0, findLibraryColour stops after the colour's own book, and findLibraryEquivalent
// takes its same-book branch even during output.
const uint8_t libraryMatchAcrossBooks = 0;

namespace {

// Size of the name buffers with the zero byte, so at most 255 bytes of text fit.
constexpr int32_t kNameBytes = 256;
constexpr int16_t kColourErrorNoListOut = 22;
constexpr int32_t kKeyBytes = 32;
constexpr uint32_t kSpotProperty = 1;
constexpr uint32_t kRegistrationProperty = 104;
constexpr uint32_t kProcessInkProperty = 107;
// Set to 1 for an exact reference value, to 0 for an approximate mix.
constexpr uint32_t kExactReferenceProperty = 109;
constexpr uint32_t kInkCandidateProperty = 110;
constexpr uint32_t kPlaceholderFlag = 0x2;
// Counts only together with a Lab value: legacyColourRecord tests both before it writes the
// Lab-only codes.
constexpr uint32_t kLabOnlyFlag = 0x100;
// Stored in extra[0] of a multi-ink colour that has no inks; its reference is then plain white.
constexpr int32_t kNoInksReferenceNumber = 0;
// Stored in extra[0] when several colours were multiplied together, so that no single value exists
// from which callColourModel13 could derive a number.
constexpr int32_t kMixedReferenceNumber = -0x10000;

// The comparison with 1 means that every other answer of colourHasProperty counts as not being a
// spot colour.
bool isSpot(ColourTable* table, int16_t id) { return colourHasProperty(table, id, kSpotProperty) == 1; }

std::string listText(int16_t entry) {
    char text[kNameBytes] = {};
    LoadIndexedCString(text, kColourTextList, entry);
    return text;
}

// The capacity is capped at the local buffer, so a caller can ask for a shorter name but not for a
// longer one. The answer of getColourInfo is dropped; if it writes nothing, the name is empty.
std::string colourName(ColourTable* table, int16_t id, int32_t form, int32_t capacity = kNameBytes) {
    char text[kNameBytes] = {};
    getColourInfo(table, id, form, std::min(capacity, kNameBytes), text);
    return text;
}

// A new handle of the text and its zero byte; its length, or 0 (error word 16).
int32_t textHandle(const std::string& text, Handle* out) {
    // One byte more than the text is allocated for the zero byte, but the returned length leaves
    // it out. An empty text therefore returns 0 and still hands out a handle, so 0 alone does not
    // prove failure.
    Handle h = HandleNew(int32_t(text.size() + 1));
    if (!h) {
        colourErrorWord() = kColourErrorMemory;
        return 0;
    }
    memcpy(*h, text.c_str(), text.size() + 1);
    *out = h;
    return int32_t(text.size());
}

// A String of a handle's text, handed out by reference; the handle goes.
int32_t stringOfHandle(int32_t length, Handle h, StringRef* out) {
    // The String has to be built before the handle is disposed, because it reads the handle's
    // bytes. A null handle gives an empty String, and without out the handle is still disposed.
    if (out) *out = (new String(h ? reinterpret_cast<const char*>(*h) : ""))->ref();
    HandleDispose(h);
    return length;
}

// A colour's library: its book and value, from its own value when its book is a
// converted 'PNTN' book, else from its name.
struct LibraryOf {
    uint32_t book = 0;
    char value[kNameBytes] = {};
};

// The colour's own value takes precedence over its name, so a renamed colour keeps its library as
// long as its value lies in a 'PNTN' book. cleanName is used only when the value does not settle
// it.
LibraryOf libraryOfColour(ColourTable* table, int16_t id, const char* cleanName) {
    LibraryOf l;
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    getColourValue(table, id, kColourValueFirst, &model, value);
    if (model && isPntnBook(model)) {
        l.book = model;
        // At most 255 bytes are copied, and the array starts zeroed, so the text stays terminated
        // even when the source fills its buffer.
        memcpy(l.value, value, std::min(strnlen(value, sizeof value), sizeof l.value - 1));
        return l;
    }
    char resolved[kNameBytes] = {};
    // The answer is not passed on. Callers have to test book, which stays 0 unless the name
    // resolver sets it.
    resolveLibraryColourName(cleanName, resolved, &l.book, l.value);
    return l;
}

// The key text of a book value and whether the book's colours are six-colour ones.
bool keyOf(uint32_t book, const char* value, char* key, bool* six) {
    // The key is what two library colours are compared by. A return of 0 from callColourModel11
    // means success, and six is written only then, so callers must not use key or six after false.
    if (!book || !value) return false;
    if (callColourModel11(book, value, 0, kKeyBytes, key) != 0) return false;
    *six = isSixColourBook(book);
    return true;
}

// The table's spot colour matching the key, among those of the book (any book: 0).
int16_t matchingSpotColour(ColourTable* table, uint32_t book, bool six, const char* key) {
    // The walk takes in colours of every kind and returns the first match in walk order, so when
    // several colours share a key the earliest one wins.
    for (int16_t id = firstColourId(table, kWalkAny); id >= 0; id = nextColourId(table, kWalkAny, id)) {
        if (!isSpot(table, id)) continue;
        // The book test comes before the key comparison, so an equal key from another book is not
        // accepted. With book 0 this step is skipped and the key alone decides.
        if (book) {
            const std::string name = colourName(table, id, 0);
            if (libraryOfColour(table, id, name.c_str()).book != book) continue;
        }
        if (libraryColourMatches(table, id, six, key)) return id;
    }
    return kNoColour;
}

// The name without the stars before the library marker; false when the marker is not
// where it belongs.
bool cleanLibraryName(const std::string& name, std::string* clean) {
    // With a marker M, the name "**M 12" becomes "M 12", while "*xM 12" is refused because
    // something other than a star stands before the marker.
    const std::string marker = libraryNameText(kLibraryMarkerText);
    // An empty marker would be found at position 0 of every name and let them all through, so it
    // is treated as not found.
    const size_t at = marker.empty() ? std::string::npos : name.find(marker);
    if (at == std::string::npos) return false;
    for (size_t i = 0; i < at; ++i)
        if (name[i] != '*') return false;
    *clean = name.substr(at);
    return true;
}

// The tint of a component as the description shows it: a percentage.
std::string tintText(int32_t tint) { return FormatNumberText(FixedDivide(std::clamp(tint, 0, 0xFFFF), 0xFFFF), kShownPercent); }

// The inks of a multi-ink colour in component order.
struct InkOf {
    int16_t ink;
    int32_t tint;
};
// The component count limits the walk, so a chain of components that runs on too long cannot grow
// the vector without end. A component whose record cannot be read ends the list early, and the
// inks before it are kept.
std::vector<InkOf> inksOf(ColourTable* table, int16_t id) {
    std::vector<InkOf> inks;
    const int32_t limit = std::max(componentCount(table, id), 0);
    for (int32_t c = firstComponentId(table, id); c && int32_t(inks.size()) < limit; c = nextComponentIdOf(table, c)) {
        InkSourceRecord r;
        if (!componentById(table, c, &r)) break;
        int32_t tint = 0;
        // The tint is the first four bytes of the share data. memcpy reads them without asking
        // anything of their alignment.
        memcpy(&tint, r.shareData, 4);
        inks.push_back({r.inkColourId, tint});
    }
    return inks;
}

// The block carries the hook number at byte 0, the table's reference at 8, the kind at 12 and the
// colour id at 16; the bytes between stay zero. Kind is 0 for a colour from addColourByName and 1
// for one from addPlaceholderColour.
void sendColourAdded(ColourTable* table, int32_t kind, int16_t id) {
    if (!hookBusUp()) return;
    uint8_t block[24] = {};
    const int32_t hook = kHookColourAdded;
    memcpy(block, &hook, 4);
    // The table's reference is lent for the call when it had none.
    const bool lent = !ObjectHasRef(table);
    // The test for an existing reference has to run before this call, since afterwards the table
    // has one in either case and the release below could no longer be decided.
    const ObjectRef ref = ObjectRefOf(table);
    memcpy(block + 8, &ref, 4);
    memcpy(block + 12, &kind, 4);
    memcpy(block + 16, &id, 2);
    callHookHandlers(kHookAllModules, kHookColourAdded, block, 0, nullptr);
    if (lent) ObjectRefRelease(table);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Names and ids.

int16_t colourIdByName(const char* name, ColourTable* table) {
    // Names of 64 bytes or more are refused at once; the name comparison at the end also reads
    // names into a capacity of 64.
    if (!name || strlen(name) >= 64) return kNoColour;
    if (!ensureColourTable(&table)) return kNoColour;
    if (!colourModeFlag) {
        char resolved[kNameBytes] = {}, value[kNameBytes] = {};
        uint32_t book = 0;
        // Once the name resolves as a library name, the library search has the last word: its
        // kNoColour is returned as it is, and neither the models nor the plain names are tried.
        if (resolveLibraryColourName(name, resolved, &book, value)) return findLibraryColour(table, resolved, book, value);
    }
    // The first model that knows the name decides. Models for which callColourModel400 answers 0
    // are passed over, and a negative component means that the model does not know the name.
    for (uint32_t code = firstColourModel(); code; code = nextColourModel(code)) {
        if (!callColourModel400(code)) continue;
        const int32_t component = callColourModel405(code, name, 0);
        if (component < 0) continue;
        int16_t id = colourOfLibraryByIndex(table, code, component, 0);
        if (id < 0) {
            id = colourOfLibraryByIndex(table, code, component, 1);
            // When the wanted component had no colour yet, the same call is made for all other
            // components of the model, so its inks are requested as a set and not singly.
            const int32_t n = callColourModel(code);
            for (int32_t i = 0; i < n; ++i)
                if (i != component) colourOfLibraryByIndex(table, code, i, 1);
        }
        // For the CMYK model the fixed process colour ids are returned whatever the lookup above
        // gave, so this test must stand before the one on id.
        if (code == kCmykModel && component >= 0 && component < 4) return kProcessColours[component];
        if (id >= 0) return id;
        // No further model is asked after one has recognised the name; the search goes on with the
        // colour names of the table.
        break;
    }
    for (int16_t id = firstColourId(table, kWalkAny); id >= 0; id = nextColourId(table, kWalkAny, id))
        if (CStrCompareNoCase(colourName(table, id, 2, 64).c_str(), name) == 0) return id;
    return kNoColour;
}

// An unknown name is not an error: the call returns 0 and idOut holds kNoColour, so callers must
// test the id as well as the result. idOut is set before the other checks and is therefore defined
// after those failures too.
int32_t colourIdByNameRef(StringRef name, ColourTable* table, int16_t* idOut) {
    ApiCall api;
    if (!idOut) return api.fail(6);
    *idOut = kNoColour;
    if (!name || !String::fromRef(name)) return api.fail(4);
    if (!ensureColourTable(&table)) return api.fail(5);
    *idOut = colourIdByName(std::string(StringRefText(name)).c_str(), table);
    return 0;
}

// A String is handed out whatever getColourInfo answers, so the caller owns a reference even when
// the text is empty.
int32_t colourNameString(ColourTable* table, int16_t colourId, int32_t form, int32_t maxLength, StringRef* out) {
    char text[kNameBytes] = {};
    const int32_t answer = getColourInfo(table, colourId, form, std::min(maxLength, kNameBytes), text);
    if (out) *out = (new String(text))->ref();
    return answer;
}

int16_t findColourByNameRef(ColourTable* table, StringRef name, uint32_t options) {
    // The view is copied into a std::string because the callee needs a zero-terminated text, which
    // a view does not promise. The temporary lives until the call returns.
    return colourIdOfName(table, std::string(StringRefText(name)).c_str(), options);
}

int32_t setColourNameFromRef(ColourTable* table, int16_t colourId, int32_t checkOnly, StringRef name) {
    char text[kNameBytes] = {};
    const std::string_view from = StringRefText(name);
    memcpy(text, from.data(), std::min(from.size(), size_t(kNameBytes - 1)));
    return setColourName(table, colourId, checkOnly, text);
}

// Answers 1 only when all four components are at their full 0xFFFF; a colour defined in another
// model gives 0 even if it would look the same. The null table leaves the choice of table to
// getColourValue.
int32_t isFullInkCmykColour(int16_t colourId) {
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    if (!getColourValue(nullptr, colourId, kColourValueFirst, &model, value) || model != kCmykModel) return 0;
    uint16_t c[kMaxColourComponents] = {};
    if (!callColourModel302(kCmykModel, value, c)) return 0;
    return c[0] == 0xFFFF && c[1] == 0xFFFF && c[2] == 0xFFFF && c[3] == 0xFFFF ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Library colours.

int16_t findLibraryColour(ColourTable* table, const char* name, uint32_t book, const char* value) {
    if (!ensureColourTable(&table)) return kNoColour;
    // A colour found by name is returned without a look at its book or value. The key search runs
    // only when the name is null or unknown.
    if (name) {
        const int16_t named = colourIdOfName(table, name, kWalkOnly);
        if (named >= 0) return named;
    }
    char key[kKeyBytes] = {};
    bool six = false;
    if (!keyOf(book, value, key, &six)) return kNoColour;
    const int16_t found = matchingSpotColour(table, book, six, key);
    // With the switch at 0 the answer of the same-book search is final, whether it is an id or
    // kNoColour.
    if (found >= 0 || !libraryMatchAcrossBooks) return found;
    return matchingSpotColour(table, 0, six, key);
}

int16_t findLibraryColourRef(ColourTable* table, StringRef name, uint32_t book, const char* value) {
    return findLibraryColour(table, std::string(StringRefText(name)).c_str(), book, value);
}

int16_t findLibraryColourValueRef(ColourTable* table, const char* name, uint32_t book, StringRef value) {
    return findLibraryColour(table, name, book, std::string(StringRefText(value)).c_str());
}

// valueTextOut receives the resolved value only if a colour was found, and an empty text
// otherwise. No size is passed, so the buffer must have room for 256 bytes.
int16_t findLibraryColourByName(ColourTable* table, const char* name, char* valueTextOut) {
    char resolved[kNameBytes] = {}, value[kNameBytes] = {};
    uint32_t book = 0;
    int16_t id = kNoColour;
    if (name && resolveLibraryColourName(name, resolved, &book, value) && book)
        id = findLibraryColour(table, resolved, book, value);
    if (valueTextOut) strcpy(valueTextOut, id >= 0 ? value : "");
    return id;
}

int16_t findLibraryColourByNameRef(ColourTable* table, StringRef name, StringRef* valueTextOut) {
    char value[kNameBytes] = {};
    const int16_t id = findLibraryColourByName(table, std::string(StringRefText(name)).c_str(), value);
    if (valueTextOut) *valueTextOut = (new String(value))->ref();
    return id;
}

int16_t findLibraryEquivalent(ColourTable* table, int16_t colourId, ColourTable* targetTable, bool duringOutput) {
    // Output mode without a current output setup has nothing to match against and gives kNoColour.
    if (duringOutput && !currentOutputSetup()) return kNoColour;
    if (!ensureColourTable(&table) || !isSpot(table, colourId)) return kNoColour;
    std::string clean;
    // From here on a colour must pass three tests: a library marker in its name, a 'PNTN' book,
    // and a key for its value. Failing one of them gives kNoColour, even when the target is the
    // colour's own table.
    if (!cleanLibraryName(colourName(table, colourId, 0), &clean)) return kNoColour;
    const LibraryOf library = libraryOfColour(table, colourId, clean.c_str());
    if (!library.book || !isPntnBook(library.book)) return kNoColour;
    char key[kKeyBytes] = {};
    bool six = false;
    if (!keyOf(library.book, library.value, key, &six)) return kNoColour;
    if (!libraryMatchAcrossBooks || !duringOutput) {
        // Within one table a colour is its own equivalent. Colour 12 with a null target returns 12
        // without a search; only a different target table is searched for the key.
        if (!targetTable || targetTable == table) return colourId;
        return matchingSpotColour(targetTable, library.book, six, key);
    }
    // Reached only during output with matching across books switched on; book 0 then lets spot
    // colours of every book compete.
    return matchingSpotColour(targetTable ? targetTable : table, 0, six, key);
}

int16_t findLibraryEquivalentIn(ColourTable* table, int16_t colourId, bool duringOutput) {
    if (colourId == kNoColour) return kNoColour;
    // The same pointer is passed as source and target. If it is null, the target stays null too,
    // which findLibraryEquivalent treats as the same table.
    return findLibraryEquivalent(table, colourId, table, duringOutput);
}

// ---------------------------------------------------------------------------------------
// Texts.

int32_t colourValueText(ColourTable* table, int16_t colourId, Handle* out) {
    ApiCall api;
    // The comma records the failure in api and still returns 0, because the function's result is a
    // text length and not an error code.
    if (colourId < 0) return api.fail(5), 0;
    if (!out) return api.fail(6), 0;
    if (!ensureColourTable(&table)) return 0;
    ColourHookCall call(kHookColourTexts, table, colourId, 0);
    call.pointerArg(0, out);
    // A handler that takes the call has been given out as pointer argument 0, and its block value
    // is returned as the length; nothing is built here in that case.
    if (call.offer()) return call.block.value;
    // Kind 1 is an ordinary colour with a value of its own, kind 2 a multi-ink colour, which gets
    // one fixed text. Other kinds return 0 and leave out unwritten.
    const int32_t kind = colourKind(table, colourId);
    std::string text;
    if (kind == 1) {
        // Colour 0 is tested before its value is read, as it stands for no colour and has a fixed
        // text.
        if (colourId == 0) {
            text = listText(kTextNoColour);
        } else {
            uint32_t model = 0;
            char value[kColourValueTextBytes] = {}, readable[kNameBytes] = {};
            getColourValue(table, colourId, kColourValueFirst, &model, value);
            callColourModel11(model, value, 5, sizeof readable, readable);
            text = readable;
        }
    } else if (kind == 2) {
        text = listText(kTextMultiInkValue);
    } else {
        return 0;
    }
    return textHandle(text, out);
}

int32_t colourDescription(ColourTable* table, int16_t colourId, Handle* out) {
    if (!out) {
        colourErrorWord() = kColourErrorNoOut;
        return 0;
    }
    if (!ensureColourTable(&table)) return 0;
    ColourHookCall call(kHookColourTexts, table, colourId, 0);
    call.pointerArg(0, out);
    if (call.offer()) return call.block.value;
    const int32_t kind = colourKind(table, colourId);
    if (kind == 1) {
        if (colourId == 0) return textHandle(listText(kTextNoColour), out);
        // Process inks are described by name and not by value, so this test has to come before the
        // value is read.
        if (colourHasProperty(table, colourId, kProcessInkProperty) == 1)
            return textHandle(ReplaceParamInText(listText(kTextProcessInk), colourName(table, colourId, 1), ""), out);
        // Registration is tested before spot, so a colour with both properties gets the
        // registration text.
        const int16_t entry = colourHasProperty(table, colourId, kRegistrationProperty) == 1 ? kTextRegistration
                              : isSpot(table, colourId)                                  ? kTextSpotColour
                                                                                         : kTextOtherColour;
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {}, readable[kNameBytes] = {};
        getColourValue(table, colourId, kColourValueFirst, &model, value);
        callColourModel11(model, value, 4, sizeof readable, readable);
        return textHandle(ReplaceParamInText(listText(entry), readable, ""), out);
    }
    if (kind != 2) return 0;
    const std::vector<InkOf> inks = inksOf(table, colourId);
    std::string text = listText(inks.empty() ? kTextMultiInkWithoutInks : kTextMultiInkWithInks);
    for (size_t i = 0; i < inks.size(); ++i) {
        // The number of inks still to come selects the list text. With four inks, after runs 3, 2,
        // 1, 0: two entries of the many kind, then the one before the last, then the last. Each
        // entry takes the tint first and the ink name second.
        const size_t after = inks.size() - 1 - i;
        const int16_t entry = after >= 2 ? kTextInkOfMany : after == 1 ? kTextInkBeforeLast : kTextLastInk;
        text += ReplaceParamInText(listText(entry), tintText(inks[i].tint), colourName(table, inks[i].ink, 1));
    }
    return textHandle(text, out);
}

int32_t colourValueTextString(ColourTable* table, int16_t colourId, StringRef* out) {
    Handle h;
    const int32_t length = colourValueText(table, colourId, &h);
    return stringOfHandle(length, length || (h && HandleIsValid(h)) ? h : Handle(), out);
}

int32_t colourDescriptionString(ColourTable* table, int16_t colourId, StringRef* out) {
    Handle h;
    const int32_t length = colourDescription(table, colourId, &h);
    return stringOfHandle(length, length || (h && HandleIsValid(h)) ? h : Handle(), out);
}

// ---------------------------------------------------------------------------------------
// Legacy records.

int32_t legacyColourRecord(ColourTable* table, int16_t colourId, uint8_t* out) {
    // Writes the fixed record and right behind it the name, and returns the length of both, so
    // that records can be packed one after another. out must have room for the record plus the
    // longest padded name.
    if (!out) {
        colourErrorWord() = kColourErrorNoOut;
        return 0;
    }
    if (!ensureColourTable(&table) || colourId < 0 || colourId >= kLegacyListLimit || !colourObjectOf(table, colourId)) {
        colourErrorWord() = kColourErrorNoColour;
        return 0;
    }
    ColourSpecRecord r;
    r.colourId = uint8_t(colourId);
    r.end = -1;
    const uint32_t flags = colourFlagsOf(table, colourId);
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    const bool ordinary = colourKind(table, colourId) == 1;
    if (ordinary) {
        getColourValue(table, colourId, kColourValueFirst, &model, value);
        uint8_t halftone[24] = {};
        getColourHalftone(table, colourId, halftone);
        // The low three bits hold the code: 1, 2 and 3 become 5, 6 and 7, everything else 45. A
        // first byte of 0x0A gives 2 and so 6.
        const uint32_t code = halftone[0] & 7u;
        r.halftoneCode = uint8_t(code >= 1 && code <= 3 ? code + 4 : 45);
    }
    componentsInModel(table, colourId, 0x10000, kRgbModel, r.rgb);
    componentsInModel(table, colourId, 0x10000, kCmykModel, r.cmyk);
    componentsInModel(table, colourId, 0x10000, kLabModel, r.lab);
    // Hue, saturation and brightness are derived from the RGB components, which therefore have to
    // be filled first.
    rgbToHsb(r.rgb, r.hsb);
    const bool labOnly = model == kLabModel && (flags & kLabOnlyFlag);
    // If the model fills the record itself, its legacyFlag and selector are kept and the defaults
    // below are skipped. A multi-ink colour has model 0 here, so it is never filled this way and
    // gets flag 0 and selector 1.
    const bool filled = model && callColourModel700(model) && callColourModel704(model, value, &r) != 0;
    if (!filled) {
        r.legacyFlag = int16_t(labOnly ? 2 : model ? callColourModel702(model) : 0);
        r.selector = uint8_t(labOnly ? 15 : model ? callColourModel701(model) : 1);
    }
    const bool fixedProcess = colourId == 1 || colourId == 5 || colourId == 6 || colourId == 7;
    // The low four flag bits are spread over one byte each, and the fifth goes into its own field.
    // Flags of 0x15 give 1, 0, 1, 0 and then 1.
    for (int b = 0; b < 4; ++b) r.flagBits[b] = uint8_t((flags >> b) & 1);
    // Colours 1, 5, 6 and 7 report bit 1 as clear whatever their flags say, so this must follow
    // the loop.
    if (fixedProcess) r.flagBits[1] = 0;
    r.flagBit4 = uint8_t((flags >> 4) & 1);
    memcpy(out, &r, sizeof r);
    const std::string name = colourName(table, colourId, 2, kLegacyNameBytes);
    // The name and its zero byte are padded to an even length: 4 letters take 5 bytes and one of
    // padding, 5 letters take 6 and none.
    const int32_t nameBytes = int32_t(name.size() + 1 + ((name.size() + 1) & 1));
    memset(out + sizeof r, 0, size_t(nameBytes));
    memcpy(out + sizeof r, name.c_str(), name.size());
    return int32_t(sizeof r) + nameBytes;
}

int32_t legacyColourList(ColourTable* table, Handle* out) {
    if (!out) {
        colourErrorWord() = kColourErrorNoListOut;
        return 0;
    }
    if (!ensureColourTable(&table)) return 0;
    const int32_t capacity = std::min(countColours(table, 0x10), kLegacyListLimit);
    constexpr int32_t kLargest = int32_t(sizeof(ColourSpecRecord)) + kLegacyNameBytes;
    // Space is taken for the largest possible record of each colour and given back at the end. The
    // block must start zeroed, because the id bits are only ever added to it.
    Handle h = HandleNewClear(kLegacyListHeader + capacity * kLargest);
    if (!h) {
        colourErrorWord() = kColourErrorMemory;
        return 0;
    }
    (*h)[0] = 4;
    int32_t used = kLegacyListHeader, count = 0;
    for (int16_t id = firstColourId(table, kWalkAny); id >= 0 && count < capacity;
         id = nextColourId(table, kWalkAny, id)) {
        // Ids at or above the limit are passed over, as they have no bit in the header.
        if (id >= kLegacyListLimit) continue;
        uint8_t record[kLargest];
        const int32_t length = legacyColourRecord(table, id, record);
        if (length <= 0) continue;
        memcpy(*h + used, record, size_t(length));
        used += length;
        // The header holds one bit for each id from byte 2 on, in 32-bit words. Id 37 falls in
        // word 1, at byte 6, as bit 5. The words are not on a 4-byte boundary relative to the
        // block, hence memcpy.
        uint32_t word;
        memcpy(&word, *h + 2 + 4 * (id / 32), 4);
        word |= 1u << (id % 32);
        memcpy(*h + 2 + 4 * (id / 32), &word, 4);
        ++count;
    }
    (*h)[1] = uint8_t(count);
    HandleSetSize(h, used);
    *out = h;
    return 1;
}

bool legacyColourRecordByIndex(int32_t index, uint8_t* out) {
    int32_t at = 0;
    // The index counts every colour of the walk, not only those that can be written as a legacy
    // record. If the colour at the index gives no record, the answer is false and the walk does
    // not go on to the next one. A negative index finds nothing.
    for (int16_t id = firstColourId(nullptr, kWalkAny); id >= 0; id = nextColourId(nullptr, kWalkAny, id))
        if (at++ == index) return legacyColourRecord(nullptr, id, out) > 0;
    return false;
}

bool legacyColourRecordById(int16_t colourId, uint8_t* out) { return legacyColourRecord(nullptr, colourId, out) > 0; }

bool legacyColourRecordByName(const char* name, uint8_t* out) {
    const int16_t id = name ? colourIdOfName(nullptr, name, 0) : kNoColour;
    return id >= 0 && legacyColourRecord(nullptr, id, out) > 0;
}

// ---------------------------------------------------------------------------------------
// Creating colours.

int32_t addColourByName(ColourTable* table, StringRef name, uint32_t model, int16_t* id) {
    // Unlike the lookups, creation does not settle on a table by itself: null is refused. Each
    // refusal has its own code, and those before addColourDefinition leave id untouched.
    ApiCall api;
    if (!id) return api.fail(7);
    if (!table) return api.fail(4);
    if (!name || !String::fromRef(name)) return api.fail(5);
    // Model 0, 'JDVN' and the grey model cannot be used for a new colour.
    if (model == 0 || model == fourCC("JDVN") || model == kGreyModel) return api.fail(6);
    const std::string text(StringRefText(name));
    if (text.empty()) return api.fail(44);
    // The name must be new to the table; otherwise nothing is added and the answer is 45.
    if (colourIdOfName(table, text.c_str(), 0) >= 0) return api.fail(45);
    uint16_t white[kMaxColourComponents] = {};
    if (model == kLabModel) white[0] = 0xFFFF;
    // The components start at zero, which is left as it is for models without a line here.
    // Additive RGB needs all three at full for white, and HSB only its brightness.
    if (model == kRgbModel) white[0] = white[1] = white[2] = 0xFFFF;
    if (model == kHsbModel) white[2] = 0xFFFF;
    char value[kColourValueTextBytes] = {};
    callColourModel301(model, white, value);
    OrdinaryColour colour;
    colour.setName(text.c_str());
    int32_t which = kColourValueFirst;
    colour.setValue(&which, &model, value);
    ColourListExchange* list = colourListOf(table);
    if (!list) return api.fail(16);
    list->addColourDefinition(colour, id);
    // Every negative id counts as failure and is turned into kNoColour, so the caller sees one
    // value for it. The hook call comes after this test and so only reports colours that exist.
    if (*id < 0) {
        *id = kNoColour;
        return api.fail(21);
    }
    sendColourAdded(table, 0, *id);
    return 0;
}

int32_t addPlaceholderColour(ColourTable* table, StringRef name, int16_t* id) {
    ApiCall api;
    if (!id) return api.fail(6);
    if (!table) return api.fail(4);
    if (!name || !String::fromRef(name)) return api.fail(5);
    const String* text = String::fromRef(name);
    // Stricter than addColourByName, which refuses an empty name only: a name made of blanks is
    // refused here too.
    if (!hasNonBlankText(*text)) return api.fail(44);
    if (colourIdOfName(table, text->c_str(), 0) >= 0) return api.fail(45);
    ColourListExchange* list = colourListOf(table);
    if (!list) return api.fail(16);
    OrdinaryColour colour;
    colour.setName(text->c_str());
    // The flag is added to those a new colour already has, so that they are not lost.
    colour.setFlags(colour.flags() | kPlaceholderFlag);
    int32_t which = kColourValueReference;
    uint32_t lab = kLabModel;
    // A placeholder gets no first value, only a Lab reference with no text.
    colour.setValue(&which, &lab, nullptr);
    list->addColourDefinition(colour, id);
    if (*id < 0) {
        *id = kNoColour;
        return api.fail(21);
    }
    sendColourAdded(table, 1, *id);
    return 0;
}

// 0 means the ink can be added. 2 stands for a missing table or colour, 3 for a target that is not
// a multi-ink colour, 4 for a candidate that cannot serve as an ink, 5 for differing plate data
// and 6 for an ink already in the mix.
int32_t inkCompatibility(ColourTable* table, int16_t multiInkId, int16_t candidateId) {
    if (!ensureColourTable(&table)) return 2;
    ColourHookCall call(kHookInkCompatibility, table, multiInkId, 1);
    call.arg(0, candidateId);
    if (call.offer()) return call.block.value;
    if (!colourObjectOf(table, multiInkId) || !colourObjectOf(table, candidateId)) return 2;
    if (colourKind(table, multiInkId) != 2) return 3;
    if (colourKind(table, candidateId) != 1 || colourHasProperty(table, candidateId, kInkCandidateProperty) != 1)
        return 4;
    // Plate data matters only when the multi-ink colour has the process property, so it is read
    // only then.
    const bool processMix = colourHasProperty(table, multiInkId, kProcessInkProperty) == 1;
    PlateInfo own, candidate;
    if (processMix) {
        colourPlateInfo(table, multiInkId, &own);
        colourPlateInfo(table, candidateId, &candidate);
    }
    // A multi-ink colour without inks makes no pass through this loop, so any candidate that got
    // this far is accepted.
    for (const InkOf& ink : inksOf(table, multiInkId)) {
        if (ink.ink == candidateId) return 6;
        if (processMix && !(own == candidate)) return 5;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Reference values.

int32_t refreshColour(ColourTable* table, int16_t colourId, uint32_t flags) {
    if (!ensureColourTable(&table)) return 0;
    ColourHookCall call(kHookRefreshColour, table, colourId, 0);
    call.arg(0, int32_t(flags));
    if (call.offer()) return call.block.value;
    if (!colourObjectOf(table, colourId)) {
        colourErrorWord() = kColourErrorNoColour;
        return 0;
    }
    // The low five flag bits ask for the colour's own reference; 0x20 is outside them. With 0x20
    // alone, an ordinary colour is left as it is and only the mixes that use it are refreshed.
    const bool recomputed = (flags & 0x1F) && recomputeColourReference(table, colourId, flags);
    if ((flags & 0x3F) && colourKind(table, colourId) == 1) {
        // The ids are gathered before any colour is refreshed, because refreshing replaces
        // definitions in the list that is being walked.
        std::vector<int16_t> dependents;
        for (int16_t id = firstColourId(table, kWalkAny); id >= 0; id = nextColourId(table, kWalkAny, id)) {
            if (colourKind(table, id) != 2) continue;
            for (const InkOf& ink : inksOf(table, id))
                if (ink.ink == colourId) {
                    dependents.push_back(id);
                    // One hit is enough; without the break, a mix that holds the ink twice would
                    // be refreshed twice.
                    break;
                }
        }
        // 16 lies within 0x1F, so each mix is recomputed. A mix is of kind 2 and does not enter
        // this block, so the recursion ends after one level.
        for (int16_t id : dependents) refreshColour(table, id, 16);
        return 1;
    }
    return recomputed ? 1 : 0;
}

namespace {

// Lab components of a value at a tint, for no particular colour space.
bool labOf(uint32_t model, const char* value, Fixed tint, uint16_t* lab) {
    // The conversion reports success with 0 and callColourModel302 with a nonzero answer. If the
    // conversion fails, lab is not touched, and the caller's earlier components stay in force.
    char converted[kColourValueTextBytes] = {};
    return convertColourWithTint(model, value, kLabModel, kNoColourSpace, converted, tint, 0) == 0 &&
           callColourModel302(kLabModel, converted, lab);
}

bool rgbOf(uint32_t model, const char* value, Fixed tint, uint16_t* rgb) {
    char converted[kColourValueTextBytes] = {};
    return convertColourWithTint(model, value, kRgbModel, kNoColourSpace, converted, tint, 0) == 0 &&
           callColourModel302(kRgbModel, converted, rgb);
}

void multiplyInto(uint16_t* into, const uint16_t* by) {
    // 0xFFFF acts as one: it leaves the other factor unchanged, and 0x8000 times 0x8000 gives
    // 0x4000. The product is formed unsigned, since 0xFFFF squared fits 32 bits only without a
    // sign.
    for (int k = 0; k < 3; ++k) into[k] = uint16_t(uint32_t(into[k]) * by[k] / 0xFFFF);
}

// The six-colour mix in RGB: from white, each ink's Lab at its amount multiplied in.
void sixColourMixRgb(ColourTable* table, const uint16_t* amounts, uint16_t* rgb) {
    rgb[0] = rgb[1] = rgb[2] = 0xFFFF;
    for (int i = 0; i < 6; ++i) {
        // An amount of 0 would multiply by white, so the ink need not be looked up at all.
        if (!amounts[i]) continue;
        const int16_t ink = colourOfLibraryByIndex(table, kSixColourModel, i, 1);
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        uint16_t c[kMaxColourComponents] = {};
        // A full 16-bit amount is 0xFFFF, but a full Fixed tint is 0x10000, hence the replacement.
        // An ink without a reference value, or one that cannot be converted, is left out of the
        // product.
        if (getColourValue(table, ink, kColourValueReference, &model, value) && model &&
            rgbOf(model, value, amounts[i] == 0xFFFF ? 0x10000 : amounts[i], c))
            multiplyInto(rgb, c);
    }
}

}  // namespace

int32_t recomputeColourReference(ColourTable* table, int16_t colourId, uint32_t flags) {
    if (!ensureColourTable(&table)) return 0;
    ColourHookCall call(kHookRecomputeColourReference, table, colourId, 0);
    call.arg(0, int32_t(flags));
    if (call.offer()) return call.block.value;
    ColourListExchange* list = colourListOf(table);
    ColourResource* entry = list ? list->colourById(colourId) : nullptr;
    const auto* object = entry ? dynamic_cast<const ColourObject*>(entry->definition.get()) : nullptr;
    if (!object) {
        colourErrorWord() = kColourErrorNoColour;
        return 0;
    }
    // The value 1 marks the reference as exact, whatever the variable's name suggests; the 0 set
    // further down marks it as approximate.
    const int32_t stale = 1;
    if (const auto* ordinary = dynamic_cast<const OrdinaryColour*>(object)) {
        // An ordinary colour keeps its reference; only its state is renewed.
        OrdinaryColour copy(*ordinary);
        copy.setProperty(&kExactReferenceProperty, &stale);
        list->replaceColourDefinition(*entry, copy, 0);
        return 1;
    }
    const auto* mix = dynamic_cast<const MultiInkColour*>(object);
    if (!mix) return 0;
    // The changes are made on a copy, because the list's own definition is only read here; the
    // copy takes effect through replaceColourDefinition at the end.
    MultiInkColour copy(*mix);
    copy.setProperty(&kExactReferenceProperty, &stale);

    uint32_t processModel = 0;
    uint16_t process[kMaxColourComponents + 2] = {};
    std::vector<InkOf> others;
    bool anyProcess = false;
    // Splits the inks in two: process inks of a registered model become components of one process
    // value, all others are kept to be mixed by their display colour.
    for (const InkOf& ink : inksOf(table, colourId)) {
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        getColourValue(table, ink.ink, kColourValueFirst, &model, value);
        if (colourHasProperty(table, ink.ink, kProcessInkProperty) == 1 && isColourModelRegistered(model)) {
            const int32_t component = callColourModel402(model, value);
            // The first process ink settles the model whose components are filled.
            if (!processModel) processModel = model;
            if (model == processModel && component >= 0 && component < kMaxColourComponents + 2)
                process[component] = uint16_t(std::clamp(ink.tint, 0, 0xFFFF));
            anyProcess = true;
        } else {
            others.push_back(ink);
        }
    }
    // White in Lab: full lightness, with both colour axes at their middle, 0x8000. It stays in
    // place for a mix without inks.
    uint16_t lab[3] = {0xFFFF, 0x8000, 0x8000};
    int32_t referenceNumber = kNoInksReferenceNumber;
    if (anyProcess || !others.empty()) {
        // White is the neutral start for multiplying, so without process inks the others are mixed
        // onto it unchanged.
        uint16_t rgb[3] = {0xFFFF, 0xFFFF, 0xFFFF};
        char mixValue[kColourValueTextBytes] = {};
        if (anyProcess) {
            if (processModel == kSixColourModel) {
                sixColourMixRgb(table, process, rgb);
            } else {
                callColourModel301(processModel, process, mixValue);
                rgbOf(processModel, mixValue, 0x10000, rgb);
            }
        }
        // This branch handles a single source: process inks alone, or exactly one other ink. One
        // value then describes the whole colour, and its model supplies the reference number.
        if (others.empty() || (!anyProcess && others.size() == 1)) {
            if (anyProcess) {
                // The six-colour mix exists only as RGB components at this point, and mixValue is
                // still empty, so the value text is made here before it is converted.
                if (processModel == kSixColourModel) callColourModel301(kRgbModel, rgb, mixValue);
                labOf(processModel == kSixColourModel ? kRgbModel : processModel, mixValue, 0x10000, lab);
                referenceNumber = callColourModel13(processModel == kSixColourModel ? kRgbModel : processModel, mixValue);
            } else {
                // Tints above one half are lowered by one, which brings a full 0x10000 to 0xFFFF,
                // within 16 bits; 0x8000 and below pass unchanged.
                const int32_t tint = others[0].tint > 0x8000 ? others[0].tint - 1 : others[0].tint;
                uint16_t display[3] = {};
                displayColourOf(table, others[0].ink, tint, display);
                char value[kColourValueTextBytes] = {};
                callColourModel301(kRgbModel, display, value);
                labOf(kRgbModel, value, 0x10000, lab);
                referenceNumber = callColourModel13(kRgbModel, value);
            }
        } else {
            // Only process inks together with at least two others are marked approximate. Process
            // inks with one other, or several others without process inks, keep the 1 set above.
            if (anyProcess && others.size() > 1) {
                const int32_t fresh = 0;
                copy.setProperty(&kExactReferenceProperty, &fresh);
            }
            for (const InkOf& ink : others) {
                uint16_t full[3] = {};
                // Each ink is fetched at full strength, and its tint is applied afterwards in RGB.
                // An ink without a display colour is skipped and does not darken the mix.
                if (!displayColourOf(table, ink.ink, 0x10000, full)) continue;
                tintRgb(full, std::clamp(ink.tint, 0, 0x10000));
                multiplyInto(rgb, full);
            }
            char value[kColourValueTextBytes] = {};
            callColourModel301(kRgbModel, rgb, value);
            labOf(kRgbModel, value, 0x10000, lab);
            referenceNumber = kMixedReferenceNumber;
        }
    }
    char labValue[kColourValueTextBytes] = {};
    callColourModel301(kLabModel, lab, labValue);
    int32_t which = kColourValueReference;
    uint32_t labModel = kLabModel;
    copy.setValue(&which, &labModel, labValue);
    // The number and the Lab value belong together, so both are set on the copy before it replaces
    // the definition.
    copy.extra[0] = referenceNumber;
    list->replaceColourDefinition(*entry, copy, 0);
    return 1;
}
