// Font families and the program's family table: one record per installed font with its
// family name, a second (PostScript) name and the names of its bold, italic and bold
// italic members, kept as a name list and a member table; finding a font by any of its
// names; and merging the fonts a document names into the installed ones. Window thread.
//
// Name list: i16 count, then per font {i16 font, u8 script, u8 0, family\0, second\0}.
// Member table: 12 zero bytes, then per font {i16 font, i32 offset of the font's entry in
// the name list, u8 marker, 3 zero bytes, u8 face index of plain, bold, italic and bold
// italic, bold name\0, italic name\0, bold-italic name\0}. Both in the program's order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/memory.h"

constexpr int32_t kFamilyTableHeaderSize = 12;
constexpr int32_t kFamilyRecordFixedSize = 14;  // before the three style names

struct FamilyRecord {
    int16_t font = 0;
    int32_t nameOffset = 0;
    uint8_t marker = 0;
    uint8_t faces[4] = {};
    std::string family, second;
    std::string styleNames[3];  // bold, italic, bold italic
};

// Members of a family: plain, bold, italic, bold italic and a plain face marked regular;
// each -1 when unknown, with the value that belongs to it.
struct FamilyMembers {
    int32_t fonts[5] = {-1, -1, -1, -1, -1};
    int16_t values[5] = {};
};

// One entry of a name list, with the offset of its font word.
struct NameListEntry {
    int16_t font = 0;
    uint8_t script = 0;
    int32_t offset = 0;
    std::string family, second;
};
// The entries of a name list, as far as they lie within the handle and its count.
std::vector<NameListEntry> readNameList(Handle nameList);

// Mode 1 reads the record at *offset of the member table (its names from the name list)
// and advances the offset past it; answers 0, or -1 when the record or its names pass
// the end of their handle. Mode 2 appends the record to both handles (the name list's
// count is the caller's) and answers 0, or a memory error.
int32_t readFamilyRecord(Handle nameList, Handle memberTable, FamilyRecord* record, int32_t* offset, int32_t mode);
int32_t writeFamilyRecord(Handle nameList, Handle memberTable, FamilyRecord* record);

// Converts family data for one generation of documents: the older for version letters up
// to 'C', the newer above.
class FamilyConverter {
public:
    explicit FamilyConverter(bool newer) : newer_(newer) {}
    virtual ~FamilyConverter() = default;
    bool newer() const { return newer_; }
    // See fontFamilyInfo.
    virtual int32_t familyInfo(FamilyRecord* record, FamilyMembers* styles, int32_t font, int32_t flag,
                               int32_t* sameBoldItalic, int32_t* allSame);

private:
    bool newer_;
};
FamilyConverter* familyConverter(uint8_t versionLetter);

// The program's table, built at start-up and by every font-list rebuild.
void rebuildFamilyTable();
void destroyFamilyTable();
void familyTable(Handle* nameList, Handle* memberTable);

// The family record of a font and its style members; sameBoldItalic when the family has
// bold faces of its own only, allSame when the font has no family. Answers 0, or 0xFFFF
// for a font that does not exist.
int32_t fontFamilyInfo(FamilyRecord* record, FamilyMembers* styles, int32_t font, int32_t flag,
                       int32_t* sameBoldItalic, int32_t* allSame);
// The add-on entry of the same: 4 null record, 5 null styles, 7 and 8 null flags.
int32_t moduleFontFamilyInfo(FamilyRecord* record, FamilyMembers* styles, int32_t font, int32_t* sameBoldItalic,
                             int32_t* allSame);

// Finds a font by its family, bold, italic or bold-italic name (which = 0 to 3), the
// later fonts first; 0, -43 when no font carries the name, -50 for an empty name or a
// null output.
int32_t findFontByName(const std::string& name, int16_t* font, int16_t* which);

// One map entry of a merged document font: the number the document's font now has, the
// document's number, then per style (plain, bold, italic, bold italic) a member number
// and a style index.
#pragma pack(push, 1)
struct FontMapEntry {
    int16_t font;
    int16_t documentFont;
    struct {
        int16_t member;
        int16_t style;
    } styles[4];
};
#pragma pack(pop)
static_assert(sizeof(FontMapEntry) == 20);

struct MergedFonts {
    Handle map = nullptr;         // FontMapEntry per font that did not agree
    Handle ids = nullptr;         // i16 per installed font used
    Handle nameList = nullptr;    // the document's fonts in the program's numbering
    Handle memberTable = nullptr;
    void dispose();
};
// Merges the fonts a document names (count numbers, with its name list and member table)
// into the program's table: a font whose names agree with an installed font keeps its
// number, one that agrees in part takes the members found, and the rest get missing-font
// numbers. Answers 1 when every font agreed, 0 otherwise, -1 on a memory error.
int32_t mergeDocumentFonts(int32_t count, const int16_t* fonts, Handle nameList, Handle memberTable, int32_t flag,
                           MergedFonts* out);
