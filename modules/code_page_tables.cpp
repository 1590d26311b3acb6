/*
 * Builds the character conversion, class and delimiter tables from resources and hands them to the
 * script tables. Entry 0 of each row is the default set and entry n - 100 belongs to code page n.
 * buildDefaultCharacterTables has to run first, because it begins by releasing everything;
 * fillCodePageTables then adds the code pages, and installCodePageScriptTables passes on the
 * pointers as they stand. The tables are raw pointers into locked resources and into vectors of
 * the shared state, so they hold only until releaseCodePageTables.
 */
#include "modules/code_page_tables.h"

#include <vector>

#include "fonts/script_tables.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

constexpr FourCharCode kConversionType = fourCC("CONV");
constexpr FourCharCode kDelimiterType = fourCC("DLMT");
constexpr int32_t kTableSize = 256;

struct State {
    CodePageTables tables{};
    std::vector<Handle> locked;                   // resources kept locked for their data
    // Growing the outer vector moves the inner ones without moving their bytes, so class pointers
    // already handed out stay good.
    std::vector<std::vector<uint8_t>> ownTables;  // the class tables of the code pages
    std::vector<uint8_t> defaultBlock;            // default class table, then maps 1 to 4
    const uint8_t* secondDelimiter = nullptr;
};

State& state() {
    static State s;
    return s;
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// A resource of the type and id, loaded and locked, or null when missing or short.
uint8_t* lockedTable(FourCharCode type, int16_t id) {
    Handle h = ResourceGet(type, id);
    if (!h || HandleSize(h) < kTableSize) return nullptr;
    // The caller keeps the bare data pointer, so the block must not move; the lock lasts until
    // releaseCodePageTables.
    HandleLock(h);
    state().locked.push_back(h);
    return *h;
}

}  // namespace

const CodePageTables& codePageTables() { return state().tables; }

const uint8_t* codePageTable(CodePageTableRow row, int16_t codePage) {
    if (row < 0 || row >= kCodePageTableRows) return nullptr;
    // Code page 0 stands for the default set, which is why it is let through before the range
    // check.
    if (codePage == 0) return state().tables[size_t(row)][0];
    if (codePage < kFirstCodePage || codePage > kLastCodePage) return nullptr;
    return state().tables[size_t(row)][size_t(codePage - 100)];
}

const uint8_t* secondDelimiterTable() { return state().secondDelimiter; }

OSErr buildDefaultCharacterTables() {
    releaseCodePageTables();
    State& s = state();
    uint8_t* letters = lockedTable(kConversionType, 1);
    uint8_t* second = lockedTable(kConversionType, 13);
    uint8_t* third = lockedTable(kConversionType, 12);
    const uint8_t* delimiters = lockedTable(kDelimiterType, 0);
    const uint8_t* delimiters2 = lockedTable(kDelimiterType, 1);
    if (!letters || !second || !third || !delimiters || !delimiters2) {
        // One missing resource gives up the whole set: those already locked are unlocked again and
        // the entries stay null.
        releaseCodePageTables();
        return resNotFound;
    }
    s.defaultBlock.assign(5 * kTableSize, 0);
    uint8_t* classes = s.defaultBlock.data();
    // Each class bit must be taken from the raw entry before a 0 there is replaced by the
    // character itself. For '7' with a 0 in letters, the bits are digit and word, and only then
    // does letters[55] become 55; filled in earlier, it would count as a letter.
    for (int c = 0; c < kTableSize; ++c) {
        uint8_t bits = 0;
        if (isDigit(c)) bits |= kCharClassDigit;
        if (letters[c] != 0) bits |= kCharClassLetter;
        if (bits & (kCharClassDigit | kCharClassLetter)) bits |= kCharClassWord;
        // Without the test for 0, character 0 with an empty entry would pass as its own letter.
        if (letters[c] == c && c != 0) bits |= kCharClassOwnLetter;
        else if (letters[c] == 0) letters[c] = static_cast<uint8_t>(c);
        if (second[c] == c && c != 0) bits |= kCharClassOwnSecond;
        else if (second[c] == 0) second[c] = static_cast<uint8_t>(c);
        if (third[c] == 0) third[c] = static_cast<uint8_t>(c);
        classes[c] = bits;
    }
    uint8_t* map1 = classes + kTableSize;
    uint8_t* map2 = map1 + kTableSize;
    uint8_t* map3 = map2 + kTableSize;
    uint8_t* map4 = map3 + kTableSize;
    // Maps 1 and 2 copy letters, so this has to follow the loop that fills its gaps; maps 3 and 4
    // map each character to itself.
    for (int c = 0; c < kTableSize; ++c) {
        map3[c] = map4[c] = static_cast<uint8_t>(c);
        map1[c] = map2[c] = letters[c];
    }
    // The position in this list is the row number, so its order must follow CodePageTableRow.
    const uint8_t* row0[kCodePageTableRows] = {letters, second, third, classes, delimiters, map1, map2, map3, map4};
    for (int r = 0; r < kCodePageTableRows; ++r) s.tables[size_t(r)][0] = row0[r];
    s.secondDelimiter = delimiters2;
    return noErr;
}

void fillCodePageTables() {
    State& s = state();
    for (int16_t n = kFirstCodePage; n <= kLastCodePage; ++n) {
        const auto entry = size_t(n - 100);
        // A code page without a resource keeps null here, and the loop goes on to the next one
        // instead of failing.
        for (auto& row : s.tables) row[entry] = nullptr;
        uint8_t* letters = lockedTable(kConversionType, n);
        uint8_t* classes = nullptr;
        if (letters) {
            s.ownTables.emplace_back(kTableSize, 0);
            classes = s.ownTables.back().data();
            for (int c = 0; c < kTableSize; ++c) {
                uint8_t bits = isDigit(c) ? kCharClassDigit : 0;
                if (letters[c] == c) bits |= kCharClassOwnLetter;
                if (letters[c] != 0) bits |= kCharClassLetter;
                else letters[c] = static_cast<uint8_t>(c);
                if (bits & (kCharClassDigit | kCharClassLetter)) bits |= kCharClassWord;
                classes[c] = bits;
            }
        }
        uint8_t* second = lockedTable(kConversionType, static_cast<int16_t>(n + 100));
        uint8_t* third = lockedTable(kConversionType, static_cast<int16_t>(n + 200));
        if (second) {
            for (int c = 0; c < kTableSize; ++c) {
                // This reads third while its empty entries are still 0. If the loop that fills
                // them ran first, every empty entry would equal its character and set the bit
                // wrongly. Without a second table, third alone sets no bit.
                if (classes && (second[c] == c || (third && third[c] == c))) classes[c] |= kCharClassOwnSecond;
                if (second[c] == 0) second[c] = static_cast<uint8_t>(c);
            }
        }
        if (third) {
            for (int c = 0; c < kTableSize; ++c)
                if (third[c] == 0) third[c] = static_cast<uint8_t>(c);
        }
        s.tables[kLetterTables][entry] = letters;
        s.tables[kClassTables][entry] = classes;
        s.tables[kSecondConversionTables][entry] = second;
        s.tables[kThirdConversionTables][entry] = third;
        s.tables[kDelimiterTables][entry] = lockedTable(kDelimiterType, n);
        // Maps 1 and 2 share the letters table itself, unlike the default set, which has copies;
        // rows not assigned here stay null.
        s.tables[kMap1Tables][entry] = letters;
        s.tables[kMap2Tables][entry] = letters;
    }
}

void installCodePageScriptTables() {
    const State& s = state();
    ScriptTableArrays arrays;
    const CodePageTableRow rows[kScriptTableKinds] = {kLetterTables, kSecondConversionTables, kThirdConversionTables,
                                                      kClassTables};
    for (int k = 0; k < kScriptTableKinds; ++k)
        for (int i = 0; i < kCodePageEntries; ++i) arrays.byScript[size_t(k)][size_t(i)] = s.tables[size_t(rows[k])][size_t(i)];
    // Delimiters go in by language, unlike the four kinds above, which go in by script; the entry
    // index is the same in both.
    for (int i = 0; i < kCodePageEntries; ++i) arrays.byLanguage[size_t(i)] = s.tables[kDelimiterTables][size_t(i)];
    installScriptTables(arrays);
}

void releaseCodePageTables() {
    State& s = state();
    // Empty arrays are installed before the memory goes, so that the script tables are not left
    // with pointers into it. The default class entry is set only once buildDefaultCharacterTables
    // has all its resources, so a first or failed build skips this.
    if (s.tables[kClassTables][0]) installScriptTables(ScriptTableArrays{});
    for (Handle h : s.locked)
        if (HandleIsValid(h)) HandleUnlock(h);
    s.locked.clear();
    s.ownTables.clear();
    s.defaultBlock.clear();
    s.tables = {};
    s.secondDelimiter = nullptr;
}
