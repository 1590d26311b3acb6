// Hyphenation methods: the installed methods (registered at start-up, each with the
// languages it serves and the versions it accepts), and each document's table that binds
// its languages to methods ('HYPH' 500 of the preferences, the document's JHYF block),
// taken up, checked against the installed methods and cleaned when a document is opened
// or made. Window thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileformat/jhyf_records.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

constexpr FourCharCode kHyphenationResource = fourCC("HYPH");
constexpr int16_t kHyphenationResourceId = 500;
constexpr int16_t kHookHyphenationMethodUsed = 453;
constexpr int32_t kHyphenationLanguageCount = 100;

// A method's hyphenation: the positions after which a word may break.
using HyphenateFunction = std::function<std::vector<int>(const std::string& word)>;

struct HyphenationMethodRecord {
    uint32_t code = 0;
    int16_t lowestVersion = 0, highestVersion = 0;
    std::string name;
    std::bitset<128> languages;
    HyphenateFunction hyphenate;
    uint32_t handler = 0;  // given by the registry
};
// Registers an installed method and answers its handler (non-zero).
uint32_t registerHyphenationMethod(HyphenationMethodRecord record);
void clearHyphenationMethods();
const HyphenationMethodRecord* hyphenationMethodOfHandler(uint32_t handler);
const HyphenationMethodRecord* hyphenationMethodOfCode(uint32_t code);
// Every installed method, in the order registered.
std::vector<const HyphenationMethodRecord*> installedHyphenationMethods();

// The program's side of the languages: which have hyphenation resources of the program
// (300 + n or 400 + n), the two language sets of the preferences, and which the text
// services can hyphenate.
struct HyphenationLanguages {
    std::bitset<256> programResources, firstSet, secondSet;
    std::function<bool(int16_t)> supported;  // unset: every language
};
void setHyphenationLanguages(HyphenationLanguages languages);
// Whether the system serves a language: 0 (and 2, which counts as 0) always, else when
// the program has its resources or either set of the preferences holds it.
bool isLanguageAvailable(int16_t language);

// What a document gives the exchange: its table (the JHYF block, owned), the languages of
// its format records and character style sheets, its option byte (bit 0 search all
// formats, bit 3 check the default language), its state word and format version; the
// exchange leaves the table and the language set.
struct HyphenationDocument {
    Handle table = nullptr;
    std::vector<uint8_t> formatLanguages, characterStyleLanguages;
    uint8_t options = 0;
    uint16_t state = 0;
    uint8_t version = 11;
    std::array<uint32_t, 4> languageSet{};
    ~HyphenationDocument();
};

constexpr int32_t kMessageWrongMethodVersion = 91;
constexpr int32_t kMessageMethodRemovedOwn = 92;
constexpr int32_t kMessageDefaultLanguage = 133;
constexpr int32_t kMessageMethodRemoved = 135;
extern int16_t lastDroppedLanguage;
extern const char* const kBuiltInMethodName;

// Cleans a table read from a file: a name without a NUL in its field or whose length
// prefix passes the field is cut to the field, entries of languages outside 0 to 99 are
// dropped. Answers whether it changed anything.
bool checkHyphenationTable(Handle table);
bool convertMethodNames(Handle table);
// The JHYF block of a document file in either byte order: read into a checked table of
// whole records (null when none is left), and written back.
Handle readHyphenationBlock(const uint8_t* bytes, int64_t size, bool swapped);
std::vector<uint8_t> writeHyphenationBlock(Handle table, bool swapped);
std::array<uint32_t, 4> methodLanguageSet(Handle table);
void setBuiltInMethodOption(Handle table);
// Shows a message of the document-open road at most once per flag byte.
void showOpenMessageOnce(int32_t message, uint8_t* shown);

// Takes up the document's table: a new document takes 'HYPH' 500 of the current resource
// file, an opened one its own table with the preferences' entries for languages it lacks;
// then every entry is checked against the installed methods. Answers the warning shown
// (0, 91, 92, 133 or 135).
int32_t exchangeHyphenationMethods(HyphenationDocument& document, bool forNewDocument, uint8_t* shownMessages,
                                   int16_t preferencesFile);
int32_t attachHyphenationMethods(HyphenationDocument& document, bool forNewDocument, int16_t preferencesFile);
// The method bound to a language of the document, null when none works.
const HyphenationMethodRecord* documentHyphenationMethod(const HyphenationDocument& document, int16_t language);
