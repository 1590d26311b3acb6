// Colour books: named collections of ready-made colours laid out in pages, each kept as a
// block store of type 'CMOD' that comes ready-made from a book file or is built from the
// book's 'PNTN' data. Books are opened through the ColourModelTable with a one-book cache,
// read only through checked accessors (a book file is outside input), and every book is
// registered as a colour model served by colourBookModelProc. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"

// 'CMOD' as a number, high byte first: the stored books carry their store type so.
constexpr FourCharCode kBookStoreType = 0x434D4F44;
constexpr int32_t kBookFormatVersion = 402;
constexpr int32_t kBookHeaderBytes = 140;
constexpr int32_t kBookEntryFixedBytes = 51;  // an entry is this plus its name's length
constexpr int16_t kBookTextListOffset = 100;  // the book's text list: 'PNTN' id + 100

// Record kinds of a book store.
enum : uint16_t { kBookTextKind = 0, kBookHeaderKind = 1, kBookEntryKind = 2, kBookPageKind = 3, kBookIndexKind = 4 };

// Byte offsets of the header record (id 1).
namespace book_header {
constexpr int kVersion = 0, kFlags = 4, kNumber = 8, kOneChar = 9, kWord10 = 10, kColours = 12, kPages = 14,
              kPerPage = 16, kKeys = 18, kTexts = 20, kText5 = 28, kPageTable = 36, kIndex = 38,
              kLongPatterns = 40, kShortPatterns = 56, kOrigin = 72, kClass = 76, kSignature = 78, kCode = 82,
              kBase = 86;
}
// Byte offsets of a colour entry (kind 2).
namespace book_entry {
constexpr int kNextSameKey = 0, kNextOnPage = 2, kFlags = 4, kVariant = 6, kPage = 8, kReference = 16,
              kComponents = 22, kStoredPage = 38, kStoredPosition = 40, kShortName = 42, kName = 50;
}
constexpr int32_t kBookDirectPositions = 4;  // header flag: (page, position) through the page table
constexpr uint16_t kBookEntryXyz = 1;        // entry flag: the reference colour is XYZ (else Lab)
constexpr uint16_t kBookEntryPlaced = 2;     // entry flag: stored page and position

// Hooks raised around the registration of the books.
constexpr int16_t kColourBooksRegisteringHook = 203;
constexpr int16_t kColourBooksRegisteredHook = 204;

// The texts a book is built with: its text list (entry n at [n - 1]), header text 5 and
// the name that marks an empty slot.
struct BookBuildTexts {
    std::vector<std::string> list;
    std::string text5;
    std::string emptySlotName;
};

// Builds a book store from 'PNTN' bytes for book id; null when the data is damaged (a
// record that runs past the data, negative or oversized counts) or memory fails.
Handle buildColourBookStore(const uint8_t* pntn, int32_t size, int32_t id, const BookBuildTexts& texts);
// The same from the book's resources and the program's string list 546.
Handle buildColourBookFromPntn(int32_t id);
// True when a store that came from a file may be read: type, header, tables as large as
// their counts, every referenced record an entry with its name inside it.
bool checkBookStore(Handle store);

// String lists stored as a resource: a 16-bit count, then zero-terminated strings.
void stringFromResourceList(char* out, int32_t capacity, int16_t resourceId, int16_t index, FourCharCode type);
// The label of a process colour (kinds 1, 5, 6, 7: black, cyan, magenta, yellow) in the
// program's base language: when a resource file of another language stands above the
// base file and holds 'STRJ' 519, entry 27, 24, 25 or 26 of the base file's list; else,
// and for other kinds, empty. Made into out, which is answered.
String& baseLabelText(String& out, int16_t labelKind);
std::vector<std::string> stringsOfList(const uint8_t* data, int32_t size);

// Name texts.
void expandNameEscapes(char* text);
int32_t substitutePercentN(const char* format, const char* replacement, int32_t size, char* out);
int32_t appendTextLimited(int32_t size, char* buffer, const char* text);
bool bookNameStartsWith(const char* name, const char* colourName);
bool matchNamePattern(const char* name, const char* pattern, char* coreOut, int32_t coreSize);
bool isValidColourName(const char* text);
uint16_t findBookColourInIndex(Handle store, const char* name, int32_t mode, int32_t variant);

// Opening and closing.
int32_t openColourBookFiles();
int32_t openColourBookFilesIn(const std::string& folderPath);
int16_t colourBookFileCount();
int32_t closeColourBooks();
int32_t closeColourBooksAndReturn();
Handle acquireColourBook(uint8_t id);
int32_t releaseColourBook(uint8_t id);

// Book operations (each opens the book for the call).
uint32_t bookHeaderCode(int32_t id, int32_t selector);
int32_t bookHeaderText(int32_t id, int32_t selector, int32_t capacity, char* out);
int16_t bookHeaderWord10(int32_t id);
int16_t bookColourCount(int32_t id);
int32_t bookGrid(int32_t id, int32_t* pagesOut, int32_t* perPageOut);
uint16_t bookColourAt(int32_t id, int32_t page, int32_t position);
uint16_t findBookColour(int32_t id, int32_t page, int32_t position);
uint16_t bookColourAtIndex(int32_t id, int32_t index);
uint16_t nextBookColour(int32_t id, uint16_t colour);
uint16_t findBookColourByName(int32_t id, const char* name, int32_t mode);
int16_t bookPrintingClass(int32_t id);
int32_t bookColourPosition(int32_t id, uint16_t colour, int32_t* pageOut, int32_t* positionOut);
int32_t bookColourName(int32_t id, uint16_t colour, int32_t capacity, char* out);
int32_t bookColourShortName(int32_t id, uint16_t colour, int32_t capacity, char* out);
int32_t bookColourReference(uint16_t colour, int32_t id, ReferenceColour* out);
int32_t bookNamePattern(int32_t id, int32_t shortFlag, int32_t index, int32_t capacity, char* out);
bool isPntnBook(uint32_t code);
bool isSixColourBook(uint32_t code);
bool bookSuffixMatches(uint32_t code, const char* text);

// Entry access.
#define BOOK_COLOUR_VALUES_FIELDS(FIELD)     \
    FIELD(reserved, 0, uint8_t[4], keep)     \
    FIELD(components, 4, uint16_t[8], swap)  \
    FIELD(rgb, 20, uint16_t[3], swap)        \
    FIELD(lab, 26, uint16_t[3], swap)        \
    FIELD(hsb, 32, uint16_t[3], swap)        \
    FIELD(xyz, 38, uint16_t[3], swap)
GALLEY_RECORD(BookColourValues, 44, BOOK_COLOUR_VALUES_FIELDS)
enum : int32_t {
    kBookValueLab = 0x01,
    kBookValueRgb = 0x02,
    kBookValueXyz = 0x04,
    kBookValueHsb = 0x10,
    kBookValueComponents = 0x20,
};
bool bookEntryValues(int32_t id, uint16_t entry, int32_t flags, BookColourValues* out);
bool bookEntryPagePosition(uint16_t entry, int32_t id, int32_t* pageOut, int32_t* positionOut);
bool bookEntryNameWithPrefix(int32_t id, uint16_t entry, int32_t capacity, char* out);
bool bookEntryNameWithSuffix(int32_t id, uint16_t entry, int32_t capacity, char* out);
// All values (flags 255), the short-pattern name and the class of an entry.
struct BookEntryDescription {
    BookColourValues values;
    char shortName[64] = {};
    int16_t entryClass = 0;  // the book's printing class: its entries have none of their own
};
bool bookEntryDescription(int32_t id, uint16_t entry, BookEntryDescription* out);
// Looks a name up (long or short patterns); true with the description and place.
bool findBookEntryByName(const char* name, int32_t id, BookEntryDescription* out, int32_t* pageOut,
                         int32_t* positionOut);
// String forms: the text form's answer; out, when given, a new String of the text that
// the caller deletes.
bool bookEntryNameWithPrefixString(int32_t id, uint16_t entry, StringRef* out);
bool bookEntryNameWithSuffixString(int32_t id, uint16_t entry, StringRef* out);
int32_t bookColourNameString(int32_t id, uint16_t colour, StringRef* out);
int32_t bookNamePatternString(int32_t id, int32_t shortFlag, int32_t index, int32_t capacity, StringRef* out);

// "NAM=" references: the value text of a book colour.
constexpr int32_t kNamedRefNameBytes = 61;
struct NamedColourRef {
    uint16_t entry = 0;
    uint16_t flags = 0;
    char name[kNamedRefNameBytes] = {};
};
bool readNamedColourRef(NamedColourRef* out, int32_t id, const char* text);
bool writeNamedColourRef(int32_t id, uint16_t entry, char* buffer);

// Registration and the model handler.
bool registerColourBookModels();
int32_t registerColourBooks();
int32_t colourBookModelProc(void* call);
// Registers the program's handlers of the colour hooks (the trap groups' hook 240).
int32_t installColourHooks();
