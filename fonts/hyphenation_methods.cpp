/*
 * Keeps the program's list of hyphenation methods and ties the method table of a document to it.
 * Methods are registered first and get 1-based handler numbers; exchangeHyphenationMethods then
 * takes a table from the preferences or the document, checks it, writes the handler numbers into
 * its entries, drops those it cannot serve and derives the document's language set.
 * documentHyphenationMethod relies on that set and those numbers, so it finds nothing before an
 * exchange has run. The registry is shared by all documents, while each document owns its table
 * Handle.
 */
#include "fonts/hyphenation_methods.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"

// Each exchange sets this back to -1. When several entries are removed, it holds the language of
// the last one.
int16_t lastDroppedLanguage = -1;
const char* const kBuiltInMethodName = "Standard";

namespace {

// A method's handler number is its position in the vector plus one, so records must not be
// reordered or removed singly while tables hold such numbers.
struct MethodRegistry {
    std::vector<HyphenationMethodRecord> methods;
    HyphenationLanguages languages;
};

MethodRegistry& methods() {
    static MethodRegistry r;
    return r;
}

// Null tables count as empty, which lets the loops below run without a check of their own. Bytes
// after the last whole entry are not counted.
int32_t entryCount(Handle table) {
    return table && *table ? HandleSize(table) / int32_t(sizeof(HyphenationMethodEntry)) : 0;
}

// The pointer goes straight into the block, so take it again after any resize, which may move the
// block.
HyphenationMethodEntry* entryAt(Handle table, int32_t i) {
    return reinterpret_cast<HyphenationMethodEntry*>(*table) + i;
}

// The entries behind move down one place, so a loop that removes entry i must look at i again
// instead of advancing. The index must be in range.
void removeEntry(Handle table, int32_t i) {
    int32_t n = entryCount(table);
    std::memmove(entryAt(table, i), entryAt(table, i + 1), size_t(n - i - 1) * sizeof(HyphenationMethodEntry));
    HandleSetSize(table, (n - 1) * int32_t(sizeof(HyphenationMethodEntry)));
}

// Clearing the whole field first leaves no remains of a longer old name and guarantees the final
// zero, since at most size - 1 characters are copied.
void setName(HyphenationMethodEntry& e, const char* name) {
    std::memset(e.methodName, 0, sizeof e.methodName);
    std::strncpy(e.methodName, name, sizeof e.methodName - 1);
}

// With option bit 0 set, a language counts as used when any format or character style has it.
// Without the bit, only the first character style decides.
bool languageUsed(const HyphenationDocument& d, int16_t language) {
    auto has = [&](const std::vector<uint8_t>& v) { return std::find(v.begin(), v.end(), uint8_t(language)) != v.end(); };
    if (d.options & 0x01) return has(d.formatLanguages) || has(d.characterStyleLanguages);
    return !d.characterStyleLanguages.empty() && d.characterStyleLanguages.front() == uint8_t(language);
}

}  // namespace

HyphenationDocument::~HyphenationDocument() { HandleDisposeClear(&table); }

uint32_t registerHyphenationMethod(HyphenationMethodRecord record) {
    // Any handler number the caller put in the record is overwritten.
    record.handler = uint32_t(methods().methods.size() + 1);
    methods().methods.push_back(std::move(record));
    return methods().methods.back().handler;
}

// Drops the language sets along with the methods. Handler numbers still held in document tables
// then find no method until new registrations take the same numbers.
void clearHyphenationMethods() { methods() = MethodRegistry{}; }

// The pointers lead into the registry's vector and may dangle after the next registration or a
// clear, so they should not be kept.
std::vector<const HyphenationMethodRecord*> installedHyphenationMethods() {
    std::vector<const HyphenationMethodRecord*> all;
    for (const HyphenationMethodRecord& m : methods().methods) all.push_back(&m);
    return all;
}

// Handler 0, the mark of an entry without a method, gives null.
const HyphenationMethodRecord* hyphenationMethodOfHandler(uint32_t handler) {
    auto& all = methods().methods;
    return handler >= 1 && handler <= all.size() ? &all[handler - 1] : nullptr;
}

// When two methods share a code, the one registered first wins.
const HyphenationMethodRecord* hyphenationMethodOfCode(uint32_t code) {
    for (const HyphenationMethodRecord& m : methods().methods)
        if (m.code == code) return &m;
    return nullptr;
}

void setHyphenationLanguages(HyphenationLanguages languages) { methods().languages = std::move(languages); }

// Language 2 is treated as language 0, which is always available. The others need to be in at
// least one of the three sets.
bool isLanguageAvailable(int16_t language) {
    if (language == 2) language = 0;
    if (language == 0) return true;
    if (language < 0 || language > 255) return false;
    const HyphenationLanguages& l = methods().languages;
    return l.programResources[size_t(language)] || l.firstSet[size_t(language)] || l.secondSet[size_t(language)];
}

// Brings a table into a state the other functions can index and read: whole entries, languages in
// range, and names that end inside their field. Answers whether anything was changed.
bool checkHyphenationTable(Handle table) {
    if (!table || !*table) return false;
    bool changed = false;
    int32_t whole = entryCount(table) * int32_t(sizeof(HyphenationMethodEntry));
    if (HandleSize(table) != whole) HandleSetSize(table, whole), changed = true;
    for (int32_t i = 0; i < entryCount(table);) {
        HyphenationMethodEntry& e = *entryAt(table, i);
        if (e.language < 0 || e.language >= kHyphenationLanguageCount) {
            removeEntry(table, i);
            changed = true;
            // The removal resized the block, so the reference is stale and the entry now at i has
            // to be fetched afresh.
            continue;
        }
        auto first = uint8_t(e.methodName[0]);
        // Names come in two forms. A first byte from 1 to 31 is a length, which is clipped to the
        // field; otherwise the name must have a zero within the field, and its last byte is
        // overwritten if there is none.
        if (first > 0 && first < 32) {
            if (first > sizeof e.methodName - 1) e.methodName[0] = char(sizeof e.methodName - 1), changed = true;
        } else if (!std::memchr(e.methodName, 0, sizeof e.methodName)) {
            e.methodName[sizeof e.methodName - 1] = 0;
            changed = true;
        }
        ++i;
    }
    return changed;
}

Handle readHyphenationBlock(const uint8_t* bytes, int64_t size, bool swapped) {
    int64_t count = bytes && size > 0 ? size / int64_t(sizeof(HyphenationMethodEntry)) : 0;
    // The upper limit keeps the byte size within the 32 bits that HandleNew takes.
    if (!count || count > 0x7FFFFFFF / int64_t(sizeof(HyphenationMethodEntry))) return nullptr;
    Handle table = HandleNew(int32_t(count * int64_t(sizeof(HyphenationMethodEntry))));
    if (!table) return nullptr;
    for (int64_t i = 0; i < count; ++i)
        *entryAt(table, int32_t(i)) =
            readRecord<HyphenationMethodEntry>(bytes + i * int64_t(sizeof(HyphenationMethodEntry)), swapped);
    checkHyphenationTable(table);
    // A block whose entries were all dropped is answered like an empty one, with null.
    if (!entryCount(table)) HandleDisposeClear(&table);
    return table;
}

std::vector<uint8_t> writeHyphenationBlock(Handle table, bool swapped) {
    std::vector<uint8_t> out(size_t(entryCount(table)) * sizeof(HyphenationMethodEntry));
    for (int32_t i = 0; i < entryCount(table); ++i)
        writeRecord(*entryAt(table, i), out.data() + size_t(i) * sizeof(HyphenationMethodEntry), swapped);
    return out;
}

// Turns names with a length byte into zero-terminated ones: 3 A B C becomes A B C 0. Other names
// stay as they are.
bool convertMethodNames(Handle table) {
    bool changed = false;
    for (int32_t i = 0; i < entryCount(table); ++i) {
        HyphenationMethodEntry& e = *entryAt(table, i);
        auto length = uint8_t(e.methodName[0]);
        if (length == 0 || length >= 32) continue;
        // Clipping to size - 1 keeps the move and the final zero inside the field even if the
        // table was not checked before.
        length = std::min<uint8_t>(length, sizeof e.methodName - 1);
        std::memmove(e.methodName, e.methodName + 1, length);
        e.methodName[length] = 0;
        changed = true;
    }
    return changed;
}

// Builds a 128-bit set, 32 languages to a word; language 70 is bit 6 of word 2. Only active
// entries with a handler count, so handlers must be assigned first.
std::array<uint32_t, 4> methodLanguageSet(Handle table) {
    std::array<uint32_t, 4> set{};
    const auto& supported = methods().languages.supported;
    for (int32_t i = 0; i < entryCount(table); ++i) {
        const HyphenationMethodEntry& e = *entryAt(table, i);
        if (!e.active || e.language < 0 || e.language >= 128) continue;
        if (supported && !supported(e.language)) continue;
        // Entries with these codes and versions are kept in the table but never put their language
        // into the set.
        if ((e.methodCode == fourCC("JSS4") || e.methodCode == fourCC("JSS2")) && e.methodVersion == 0) continue;
        if (e.methodCode == 0x4D425109 && e.methodVersion == 16) continue;
        if (!e.handler) continue;
        set[size_t(e.language / 32)] |= 1u << (e.language % 32);
    }
    return set;
}

void setBuiltInMethodOption(Handle table) {
    for (int32_t i = 0; i < entryCount(table); ++i) {
        HyphenationMethodEntry& e = *entryAt(table, i);
        if (e.language == 70 && e.methodCode == fourCC("JPDH")) e.methodOption = 5;
    }
}

// The caller's byte remembers which messages have been shown. Messages 92 and 135 share bit 4, so
// one silences the other; 0 or an unlisted number shows nothing.
void showOpenMessageOnce(int32_t message, uint8_t* shown) {
    uint8_t flag = message == 90 ? 1 : message == 91 ? 2 : (message == 92 || message == 135) ? 4
                 : message == 134 ? 8 : message == 133 ? 16 : 0;
    if (!flag || !shown || (*shown & flag)) return;
    *shown |= flag;
    ShowErrorMessage(message);
}

namespace {

// 'HYPH' 500 of the current resource file, checked; the caller owns the copy.
Handle loadPreferenceTable() {
    Handle h = ResourceGet1(kHyphenationResource, kHyphenationResourceId);
    if (!h || !*h) return nullptr;
    // The copy is needed because the resource's own Handle is released below.
    Handle copy = HandleNew(HandleSize(h));
    if (copy) std::memcpy(*copy, *h, size_t(HandleSize(h)));
    // The converted names are also saved back to the resource file. Entries with a bad language
    // are removed from the copy only.
    if (convertMethodNames(h)) {
        ResourceMarkChanged(h);
        ResourceSaveChanges(h);
    }
    ResourceRelease(h);
    if (copy) checkHyphenationTable(copy), convertMethodNames(copy);
    return copy;
}

}  // namespace

// Runs in three steps: get a table, match its entries with the registered methods, then hand the
// table and its language set back to the document. Answers the number of the warning, or 0.
int32_t exchangeHyphenationMethods(HyphenationDocument& d, bool forNewDocument, uint8_t* shown, int16_t preferencesFile) {
    Handle table = nullptr;
    if (forNewDocument) {
        table = loadPreferenceTable();
        if (table && !entryCount(table)) HandleDisposeClear(&table);
        // Replaces the top two state bits by 10, so 0x4003 becomes 0x8003. The default-language
        // message further down needs 01 there and thus never appears for a new document.
        d.state = uint16_t((d.state & 0x3FFF) | 0x8000);
        HandleDisposeClear(&d.table);
    } else {
        table = d.table;
        // The local variable owns the table from here until it is stored back at the end, because
        // it may be created, emptied or disposed on the way.
        d.table = nullptr;
        if (table) checkHyphenationTable(table);
        int16_t previous = ResourceCurrentFile();
        // loadPreferenceTable reads from the current resource file, so the preferences file is
        // made current just for that call.
        if (preferencesFile > 0) ResourceUseFile(preferencesFile);
        Handle prefs = preferencesFile > 0 ? loadPreferenceTable() : nullptr;
        ResourceUseFile(previous);
        const HyphenationLanguages& l = methods().languages;
        for (int16_t language = 1; language < kHyphenationLanguageCount && entryCount(prefs); ++language) {
            bool present = false;
            for (int32_t i = 0; i < entryCount(table); ++i) present |= entryAt(table, i)->language == language;
            // A preference entry is added only for an available language that the document's table
            // lacks and that is in neither the program's resources nor the first set.
            if (present || !isLanguageAvailable(language) || l.programResources[size_t(language)] ||
                l.firstSet[size_t(language)])
                continue;
            // There is no stop after the first match, so all preference entries of the language
            // are copied in their order.
            for (int32_t p = 0; p < entryCount(prefs); ++p) {
                if (entryAt(prefs, p)->language != language) continue;
                if (!table && !(table = HandleNew(0))) break;
                int32_t n = entryCount(table);
                // A nonzero result means the table could not grow; the entries already in it stay.
                if (HandleResize(table, (n + 1) * int32_t(sizeof(HyphenationMethodEntry)))) break;
                *entryAt(table, n) = *entryAt(prefs, p);
            }
        }
        HandleDisposeClear(&prefs);
        if (table) convertMethodNames(table);
    }
    // The stored values of both flags are overwritten, so every entry enters the matching as
    // active.
    for (int32_t i = 0; i < entryCount(table); ++i) entryAt(table, i)->active = entryAt(table, i)->secondFlag = 1;
    lastDroppedLanguage = -1;

    int32_t warning = 0;
    if (table) {
        for (int32_t i = 0; i < entryCount(table);) {
            // Remembered so that a version warning raised by this entry can be taken back if the
            // document does not use its language.
            int32_t before = warning;
            HyphenationMethodEntry& e = *entryAt(table, i);
            e.handler = 0;
            uint8_t block[16] = {};
            std::memcpy(block + 8, &e.methodCode, 4);
            std::memcpy(block + 12, &e.methodOption, 2);
            // Modules are told the code and option as stored, before the replacement below.
            // Nothing is read back from the block.
            callHookHandlers(kHookAllModules, kHookHyphenationMethodUsed, block, 0, nullptr);
            if (!forNewDocument && d.version >= 10 && e.language == 70 && e.methodCode == fourCC("JSsD")) {
                e.methodCode = fourCC("JPDH");
                setName(e, kBuiltInMethodName);
            }
            // The length is bounded by the field, so a name without a final zero is not read past
            // its end.
            std::string name(e.methodName, strnlen(e.methodName, sizeof e.methodName));
            if (const HyphenationMethodRecord* m = hyphenationMethodOfCode(e.methodCode)) {
                // The handler is set before the version check, so an entry with a version outside
                // the range still has its method.
                e.handler = m->handler;
                if (e.methodVersion < m->lowestVersion || e.methodVersion > m->highestVersion) {
                    char version[16];
                    // Versions are stored in tenths: 53 is shown as 5.3.
                    std::snprintf(version, sizeof version, "%d.%d", e.methodVersion / 10, std::abs(e.methodVersion % 10));
                    AlertParamText(1000, 0, intptr_t(version), intptr_t(name.c_str()), 0);
                    warning = kMessageWrongMethodVersion;
                }
                if (warning != kMessageWrongMethodVersion) {
                    ++i;
                    continue;
                }
            }
            // An entry for an unused language stays without a warning, even when no method was
            // found; its handler is then 0, which keeps it out of the language set.
            if (!languageUsed(d, e.language)) {
                warning = before;
                ++i;
            } else if (warning == kMessageWrongMethodVersion) {
                ++i;
            } else {
                lastDroppedLanguage = e.language;
                warning = methods().languages.programResources[size_t(e.language)] ? kMessageMethodRemovedOwn
                                                                                    : kMessageMethodRemoved;
                AlertParamText(1000, 0, intptr_t(name.c_str()), 0, 0);
                // The index is not advanced, as the next entry has moved into this place.
                removeEntry(table, i);
            }
        }
        // Shown after the loop, so however many entries were affected, one message at most
        // appears, for the last warning that stood.
        showOpenMessageOnce(warning, shown);
        if (!entryCount(table)) HandleDisposeClear(&table);
    } else {
        if ((d.state & 0xC000) == 0x4000 && !d.characterStyleLanguages.empty() && d.characterStyleLanguages.front() == 7 &&
            (d.options & 0x08) && methods().languages.programResources[7]) {
            AlertParamText(1000, 0, 0, intptr_t("Language 7"), 0);
            warning = kMessageDefaultLanguage;
        }
        showOpenMessageOnce(warning, shown);
    }
    d.table = table;
    // Has to follow the matching, since the set is built from the handlers assigned there.
    d.languageSet = methodLanguageSet(table);
    return warning;
}

// Starts with no message marked as shown, so each call can show its message again.
int32_t attachHyphenationMethods(HyphenationDocument& d, bool forNewDocument, int16_t preferencesFile) {
    uint8_t shown = 0;
    return exchangeHyphenationMethods(d, forNewDocument, &shown, preferencesFile);
}

const HyphenationMethodRecord* documentHyphenationMethod(const HyphenationDocument& d, int16_t language) {
    // The set is asked first, so a language left out of it gets no method even if the table has an
    // entry for it.
    if (language < 0 || language >= 128 || !(d.languageSet[size_t(language / 32)] & (1u << (language % 32))))
        return nullptr;
    for (int32_t i = 0; i < entryCount(d.table); ++i) {
        const HyphenationMethodEntry& e = *entryAt(d.table, i);
        // Of several entries for one language, the first active one with a handler decides.
        if (e.language == language && e.active && e.handler) return hyphenationMethodOfHandler(e.handler);
    }
    return nullptr;
}
