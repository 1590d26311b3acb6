/*
 * Builds and reads the family table: two handles of packed bytes, one of names and one of faces,
 * joined by each record's nameOffset, with a parsed copy in TableState for lookups.
 * rebuildFamilyTable enumerates the service's fonts, lets FamilyConverter::familyInfo number their
 * faces and has writeFamilyRecord append the results. findFontByName and mergeDocumentFonts search
 * the parsed records, so they match nothing before the first rebuild. mergeDocumentFonts reads a
 * document's own table in the same format and matches it with the installed one, leaving a map, a
 * list of font ids and a new table to its caller.
 */
#include "fonts/font_families.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

#include "fonts/font_list.h"
#include "fonts/font_service.h"
#include "fonts/font_tables.h"
#include "fonts/text_state_cache.h"
#include "toolbox/api_error.h"

namespace {

// The handles and records are filled together and must describe the same fonts: lookups use
// records, while familyTable hands out the handles.
struct TableState {
    Handle nameList = nullptr;
    Handle memberTable = nullptr;
    std::vector<FamilyRecord> records;  // the same records, for lookups
    std::unique_ptr<FamilyConverter> older, newer;
    std::set<int16_t> separateBold;     // fonts whose bold faces are fonts of their own
};

TableState& table() {
    static TableState s;
    return s;
}

// A copy of a name for comparing: lower case, without spaces, hyphens and underscores.
std::string normalised(const std::string& name) {
    // "Times New-Roman" and "times_newroman" both become "timesnewroman". Characters pass through
    // unsigned char because tolower is undefined for other negative values.
    std::string out;
    for (char c : name)
        if (c != ' ' && c != '-' && c != '_') out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool sameName(const std::string& a, const std::string& b) {
    // An empty first name matches nothing, so the style names that familyInfo clears are never
    // found as fonts.
    return !a.empty() && (a == b || normalised(a) == normalised(b));
}

// A NUL-terminated string at *at within [0, size); advances past the NUL.
bool readCString(const uint8_t* bytes, int32_t size, int32_t* at, std::string* out) {
    // On failure *at and *out stay as they were. With the bytes A, B, NUL, C and size 4, reading
    // from 0 gives "AB" and moves to 3; reading from 3 fails for want of a NUL.
    if (*at < 0 || *at >= size) return false;
    const void* end = std::memchr(bytes + *at, 0, size_t(size - *at));
    if (!end) return false;
    int32_t length = int32_t(static_cast<const uint8_t*>(end) - (bytes + *at));
    out->assign(reinterpret_cast<const char*>(bytes + *at), size_t(length));
    *at += length + 1;
    return true;
}

OSErr append(Handle h, const void* bytes, int32_t count) {
    int32_t old = HandleSize(h);
    // Resizing may move the block, so *h is read only afterwards, and bytes must not point into h
    // itself.
    if (OSErr err = HandleResize(h, old + count)) return err;
    std::memcpy(*h + old, bytes, size_t(count));
    return 0;
}

OSErr appendString(Handle h, const std::string& s) { return append(h, s.c_str(), int32_t(s.size() + 1)); }

using Member = FontRegistry::StyleMember;
bool sameMember(const Member& a, const Member& b) { return a.font == b.font && a.value == b.value; }

}  // namespace

std::vector<NameListEntry> readNameList(Handle nameList) {
    std::vector<NameListEntry> out;
    if (!nameList || !*nameList || HandleSize(nameList) < 2) return out;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*nameList);
    int32_t size = HandleSize(nameList), at = 2;
    int16_t count = 0;
    std::memcpy(&count, b, 2);
    // An entry is an i16 font, a script byte, a byte not read here and two NUL-terminated names.
    // With "Arial" and "ArialMT" the first entry takes 4 + 6 + 8 bytes from offset 2, so the next
    // starts at 20. An entry cut short ends the reading and the ones before it are kept, whatever
    // the count says.
    for (int16_t i = 0; i < count && at <= size - 4; ++i) {
        NameListEntry e;
        e.offset = at;
        std::memcpy(&e.font, b + at, 2);
        e.script = b[at + 2];
        at += 4;
        if (!readCString(b, size, &at, &e.family) || !readCString(b, size, &at, &e.second)) break;
        out.push_back(std::move(e));
    }
    return out;
}

int32_t readFamilyRecord(Handle nameList, Handle memberTable, FamilyRecord* record, int32_t* offset, int32_t mode) {
    // Mode 2 writes the record and ignores the offset; every other mode reads.
    if (mode == 2) return writeFamilyRecord(nameList, memberTable, record);
    if (!nameList || !*nameList || !memberTable || !*memberTable || !record || !offset) return -1;
    const uint8_t* m = reinterpret_cast<const uint8_t*>(*memberTable);
    int32_t msize = HandleSize(memberTable), at = *offset;
    if (at < kFamilyTableHeaderSize || at > msize - kFamilyRecordFixedSize) return -1;
    // Filled as a local, so a failure leaves *record and *offset untouched. On success *offset
    // lies just past the last style name, where the next record begins.
    FamilyRecord r;
    std::memcpy(&r.font, m + at, 2);
    std::memcpy(&r.nameOffset, m + at + 2, 4);
    r.marker = m[at + 6];
    std::memcpy(r.faces, m + at + 10, 4);
    at += kFamilyRecordFixedSize;
    for (std::string& name : r.styleNames)
        if (!readCString(m, msize, &at, &name)) return -1;
    const uint8_t* n = reinterpret_cast<const uint8_t*>(*nameList);
    int32_t nsize = HandleSize(nameList), nat = r.nameOffset;
    // The count takes bytes 0 and 1, so no entry starts below 2. The four bytes skipped next are
    // the entry's font, script and spare byte.
    if (nat < 2 || nat > nsize - 4) return -1;
    nat += 4;
    if (!readCString(n, nsize, &nat, &r.family) || !readCString(n, nsize, &nat, &r.second)) return -1;
    *record = std::move(r);
    *offset = at;
    return 0;
}

int32_t writeFamilyRecord(Handle nameList, Handle memberTable, FamilyRecord* record) {
    if (!nameList || !memberTable || !record) return -1;
    // The name entry will start at the present end of the list, so the offset is taken before
    // anything is appended. The count in the list's first two bytes is left to the callers.
    record->nameOffset = HandleSize(nameList);
    // Font numbers of 0 or less get script 0 without a question to the service.
    int16_t script = fontServiceExists() && record->font > 0 ? fontService().fontScript(record->font) : 0;
    uint8_t head[4] = {};
    std::memcpy(head, &record->font, 2);
    head[2] = uint8_t(script);
    if (OSErr err = append(nameList, head, 4)) return err;
    if (OSErr err = appendString(nameList, record->family)) return err;
    if (OSErr err = appendString(nameList, record->second)) return err;
    uint8_t fixed[kFamilyRecordFixedSize] = {};
    std::memcpy(fixed, &record->font, 2);
    std::memcpy(fixed + 2, &record->nameOffset, 4);
    fixed[6] = record->marker;
    std::memcpy(fixed + 10, record->faces, 4);
    if (OSErr err = append(memberTable, fixed, kFamilyRecordFixedSize)) return err;
    for (const std::string& name : record->styleNames)
        if (OSErr err = appendString(memberTable, name)) return err;
    return 0;
}

int32_t FamilyConverter::familyInfo(FamilyRecord* record, FamilyMembers* styles, int32_t font, int32_t,
                                    int32_t* sameBoldItalic, int32_t* allSame) {
    // An unknown font answers 0xFFFF before any output is written.
    if (!fontServiceExists() || !fontService().fontExists(font)) return 0xFFFF;
    FontService& service = fontService();
    *record = FamilyRecord{};
    record->font = int16_t(font);
    char name[256] = {};
    service.fontName(font, name);
    record->family = name;
    record->second = service.postScriptName(font);
    *sameBoldItalic = *allSame = 0;
    Member m[4];
    service.styleMembers(font, m);
    // The order is plain, bold, italic, bold italic. A bold face without separate italics sets
    // only sameBoldItalic; one face for all four styles sets only allSame. The two never hold
    // together.
    const Member &p = m[0], &b = m[1], &i = m[2], &bi = m[3];
    *sameBoldItalic = sameMember(p, i) && sameMember(b, bi) && !sameMember(p, b);
    *allSame = sameMember(p, b) && sameMember(p, i) && sameMember(p, bi);
    *styles = FamilyMembers{};
    for (int s = 0; s < 4; ++s) {
        styles->fonts[s] = m[s].font;
        styles->values[s] = m[s].value;
    }
    // The distinct faces, numbered from the plain one; a style that repeats an earlier
    // member takes that member's index and no name of its own.
    uint8_t next = record->family.empty() ? 0 : 1;
    // Four distinct faces give 1, 2, 3, 4. When italic repeats plain and bold italic repeats bold,
    // the result is 1, 2, 1, 2 and only bold keeps a style name. Without a family name the
    // numbering starts at 0.
    record->faces[0] = next;
    for (int s = 1; s < 4; ++s) {
        std::string& styleName = record->styleNames[s - 1];
        styleName = m[s].name;
        int repeats = -1;
        for (int e = 0; e < s && repeats < 0; ++e)
            if (sameMember(m[s], m[e])) repeats = e;
        if (repeats >= 0) {
            styleName.clear();
            record->faces[s] = record->faces[repeats];
        } else {
            record->faces[s] = ++next;
        }
    }
    return 0;
}

FamilyConverter* familyConverter(uint8_t versionLetter) {
    TableState& t = table();
    // Letters after C share the newer converter, the rest the older. TableState owns both, so the
    // pointer lasts only until destroyFamilyTable.
    std::unique_ptr<FamilyConverter>& c = versionLetter > 'C' ? t.newer : t.older;
    if (!c) c = std::make_unique<FamilyConverter>(versionLetter > 'C');
    return c.get();
}

void destroyFamilyTable() {
    TableState& t = table();
    if (t.nameList) HandleDispose(t.nameList);
    if (t.memberTable) HandleDispose(t.memberTable);
    t.nameList = t.memberTable = nullptr;
    t.records.clear();
    t.older.reset();
    t.newer.reset();
    t.separateBold.clear();
}

void rebuildFamilyTable() {
    TableState& t = table();
    if (!t.nameList) t.nameList = HandleNewClear(2);
    if (!t.memberTable) t.memberTable = HandleNewClear(kFamilyTableHeaderSize);
    if (!t.nameList || !t.memberTable) return;
    // The handles are kept and only resized, so one taken from familyTable earlier remains the
    // table's handle, with new contents.
    HandleSetSize(t.nameList, 2);
    HandleSetSize(t.memberTable, kFamilyTableHeaderSize);
    std::memset(*t.memberTable, 0, kFamilyTableHeaderSize);
    t.records.clear();
    t.separateBold.clear();
    if (!fontServiceExists()) return;
    FontService& service = fontService();
    int16_t count = int16_t(service.fontCount());
    std::memcpy(*t.nameList, &count, 2);
    std::vector<int16_t> listA;
    std::vector<std::pair<int16_t, std::string>> listB;
    FamilyConverter* converter = familyConverter('D');
    int32_t enumeration = service.beginFontEnumeration();
    int16_t font = 0;
    while (service.nextFont(&enumeration, &font) != kFontEnumerationDone) {
        FamilyRecord record;
        FamilyMembers styles;
        int32_t sameBoldItalic = 0, allSame = 0;
        if (converter->familyInfo(&record, &styles, font, 0, &sameBoldItalic, &allSame) != 0) continue;
        // A failed write ends the loop but still reaches endFontEnumeration below.
        if (writeFamilyRecord(t.nameList, t.memberTable, &record) != 0) break;
        if (sameBoldItalic) listA.push_back(font);
        if (allSame) listB.emplace_back(font, record.family);
        t.records.push_back(std::move(record));
    }
    service.endFontEnumeration(enumeration);
    // A font without a family that another family names as its bold or italic face is
    // one of that family's separate bold faces.
    for (auto r = t.records.rbegin(); r != t.records.rend() && !listB.empty(); ++r) {
        // Only families that name both a bold and an italic face can claim a font. A font in listB
        // has no style names, since all its styles repeat plain, so it cannot claim itself. Font
        // 12 of family "Foo Bold" moves to listA when family "Foo" names "Foo Bold" and "Foo
        // Italic".
        if (r->styleNames[0].empty() || r->styleNames[1].empty()) continue;
        for (auto b = listB.begin(); b != listB.end();) {
            if (b->second == r->styleNames[0] || b->second == r->styleNames[1]) {
                listA.push_back(b->first);
                b = listB.erase(b);
            } else {
                ++b;
            }
        }
    }
    rebuildFontInfoTables();
    for (int16_t f : listA)
        if (f != -1) t.separateBold.insert(f);
    // Comes after the tables are replaced, so text caches filled later work from the new ones.
    invalidateTextCaches();
}

void familyTable(Handle* nameList, Handle* memberTable) {
    // The table keeps ownership: callers must not dispose of these handles, which are null until
    // the first rebuild.
    if (nameList) *nameList = table().nameList;
    if (memberTable) *memberTable = table().memberTable;
}

int32_t fontFamilyInfo(FamilyRecord* record, FamilyMembers* styles, int32_t font, int32_t flag,
                       int32_t* sameBoldItalic, int32_t* allSame) {
    return familyConverter('D')->familyInfo(record, styles, font, flag, sameBoldItalic, allSame);
}

int32_t moduleFontFamilyInfo(FamilyRecord* record, FamilyMembers* styles, int32_t font, int32_t* sameBoldItalic,
                             int32_t* allSame) {
    // The number stands for the first null argument in the order tested: with styles and allSame
    // both null the answer is 5.
    int32_t error = !record ? 4 : !styles ? 5 : !sameBoldItalic ? 7 : !allSame ? 8 : 0;
    if (error) {
        setLastError(error);
        return error;
    }
    return fontFamilyInfo(record, styles, font, 0, sameBoldItalic, allSame);
}

int32_t findFontByName(const std::string& name, int16_t* font, int16_t* which) {
    if (name.empty() || !font || !which) return -50;
    const std::vector<FamilyRecord>& records = table().records;
    // Runs from the last record back, so of several fonts carrying a name the one enumerated last
    // wins. *which becomes 0 for the family name and 1 to 3 for the bold, italic and bold italic
    // names; without a match both outputs stay unchanged.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        const std::string* names[4] = {&r->family, &r->styleNames[0], &r->styleNames[1], &r->styleNames[2]};
        for (int16_t k = 0; k < 4; ++k)
            if (sameName(*names[k], name)) {
                *font = r->font;
                *which = k;
                return 0;
            }
    }
    return -43;
}

void MergedFonts::dispose() {
    // These are the handles mergeDocumentFonts allocates; after its answer of 0 or 1 the caller
    // owns them and must call this.
    for (Handle* h : {&map, &ids, &nameList, &memberTable}) HandleDisposeClear(h);
}

namespace {

bool wholeAgreement(const FamilyRecord& doc, const FamilyRecord& installed) {
    if (!sameName(doc.family, installed.family)) return false;
    // Second names are compared exactly, and only when both sides have one.
    if (!doc.second.empty() && !installed.second.empty() && doc.second != installed.second) return false;
    // Plain equality is tested first because sameName rejects empty names, and two styles without
    // names of their own must agree.
    for (int s = 0; s < 3; ++s)
        if (doc.styleNames[s] != installed.styleNames[s] && !sameName(doc.styleNames[s], installed.styleNames[s]))
            return false;
    return true;
}

}  // namespace

int32_t mergeDocumentFonts(int32_t count, const int16_t* fonts, Handle nameList, Handle memberTable, int32_t,
                           MergedFonts* out) {
    if (!out || (count > 0 && !fonts)) return -1;
    *out = MergedFonts{};
    out->map = HandleNew(0);
    out->ids = HandleNew(0);
    out->nameList = HandleNewClear(2);
    out->memberTable = HandleNewClear(kFamilyTableHeaderSize);
    if (!out->map || !out->ids || !out->nameList || !out->memberTable) {
        out->dispose();
        return -1;
    }
    // The document's records, as far as they lie within their handles.
    std::vector<FamilyRecord> documentRecords;
    if (memberTable && *memberTable)
        for (int32_t at = kFamilyTableHeaderSize; at < HandleSize(memberTable);) {
            FamilyRecord r;
            // Success moves the offset forward and failure leaves the loop, so the walk ends even
            // on damaged data.
            if (readFamilyRecord(nameList, memberTable, &r, &at, 1) != 0) break;
            documentRecords.push_back(std::move(r));
        }
    const std::vector<FamilyRecord>& installed = table().records;
    int16_t written = 0;
    bool allAgreed = true;
    // Lists an id once, however many document fonts or styles lead to it.
    auto addId = [&](int16_t id) {
        int32_t n = HandleSize(out->ids) / 2;
        const int16_t* ids = reinterpret_cast<const int16_t*>(*out->ids);
        if (std::find(ids, ids + n, id) == ids + n) append(out->ids, &id, 2);
    };
    // Takes the record by value because writeFamilyRecord changes nameOffset, which must not reach
    // the installed records.
    auto writeRecord = [&](FamilyRecord record) {
        if (writeFamilyRecord(out->nameList, out->memberTable, &record) == 0) ++written;
    };
    for (int32_t i = 0; i < count; ++i) {
        const int16_t documentFont = fonts[i];
        FontMapEntry entry{};
        entry.documentFont = documentFont;
        for (int s = 0; s < 4; ++s) entry.styles[s] = {-1, int16_t(s)};
        auto doc = std::find_if(documentRecords.begin(), documentRecords.end(),
                                [&](const FamilyRecord& r) { return r.font == documentFont; });
        // A font that the document's table does not name gets a map entry with -1 as its font and
        // members, and no record.
        if (doc == documentRecords.end() || (doc->family.empty() && doc->second.empty())) {
            entry.font = -1;
            append(out->map, &entry, sizeof entry);
            allAgreed = false;
            continue;
        }
        auto whole = std::find_if(installed.rbegin(), installed.rend(),
                                  [&](const FamilyRecord& r) { return wholeAgreement(*doc, r); });
        if (whole != installed.rend()) {
            writeRecord(*whole);
            addId(whole->font);
            continue;
        }
        allAgreed = false;
        // Member by member: the family name for plain, the style names for the rest; a
        // style without a name of its own repeats the earlier style with its face index.
        const std::string* names[4] = {&doc->family, &doc->styleNames[0], &doc->styleNames[1], &doc->styleNames[2]};
        for (int s = 0; s < 4; ++s) {
            if (s > 0 && names[s]->empty()) {
                // With faces 1, 2, 1, 2 italic copies plain and bold italic copies bold. The copy
                // may still hold -1, which the numbering below replaces.
                for (int e = 0; e < s; ++e)
                    if (doc->faces[e] == doc->faces[s]) {
                        entry.styles[s] = entry.styles[e];
                        break;
                    }
                continue;
            }
            int16_t font = 0, which = 0;
            if (findFontByName(*names[s], &font, &which) == 0) {
                entry.styles[s] = {font, which};
                addId(font);
            }
        }
        // The font follows the plain match: with plain found as font 12 and bold nowhere,
        // entry.font is 12 and bold takes a missing-font number.
        entry.font = entry.styles[0].member != -1 ? entry.styles[0].member : int16_t(nextFreeMissingFontNumber());
        for (auto& style : entry.styles)
            if (style.member == -1) style.member = int16_t(nextFreeMissingFontNumber());
        append(out->map, &entry, sizeof entry);
        // The merged table keeps the document's names under the number the map gives.
        FamilyRecord record = *doc;
        record.font = entry.font;
        writeRecord(record);
    }
    // The count goes in last, since writeFamilyRecord does not keep it; records that failed to
    // write are left out.
    std::memcpy(*out->nameList, &written, 2);
    return allAgreed ? 1 : 0;
}
