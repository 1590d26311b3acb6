#include "document/collect/output_report.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "document/collect/collect_copy_list.h"
#include "document/collect/collect_for_output.h"
#include "document/document_settings_record.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/project_object.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_list.h"
#include "colour/colour_objects.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "colour/builtin_colour_models.h"
#include "document/document_model.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "resources/style_text_services.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/picture_steps.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_usage_list.h"
#include "colour/trap_records.h"
#include "fonts/font_list.h"
#include "fonts/font_service.h"
#include "items/tracker_geometry.h"
#include "output/job_colours.h"
#include "output/ps_job_fonts.h"
#include "text/editing/font_usage.h"
#include "fonts/font_families.h"
#include "text/text_attribute_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/clock.h"
#include "toolbox/file_facts.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

// The layout's block of the modules it needs.
constexpr FourCharCode kRequiredModulesCode = fourCC("VJRJ");

// Strings of the report list.
enum ReportString : int16_t {
    kTitleOpen = 171,       // opens every section title
    kLayoutTitle = 12,      // the layout's name
    kFileLabel = 4,         // the layout's file
    kReportLabel = 5,       // the report's own file
    kPagesLabel = 7,        // the page count
    kFileDateLabel = 6,     // the layout file's date and time
    kFileSizeLabel = 3,     // its size in K
    kPageWidthLabel = 8,
    kPageHeightLabel = 9,
    kRequiredModulesTitle = 11,
    kLoadedModulesTitle = 10,
    kSavedWithLabel = 13,   // the version the layout was last saved with
    kVersionsLabel = 14,    // the versions that saved it
    kVersionStage1 = 2,     // after a version whose stage word's low nibble is 1
    kVersionStage2 = 1,     // ... is 2
    kProjectFileVersion = 15,  // after a version of a layout kept as a project file
    kTitleRowsOpen = 173,   // before the rows of a header list
    kFirstLine = 187,
    kPicturesTitle = 126,
    kMissing = 145,
    kNoneFound = 16,
    kPicturesEmpty = 179,
    // H&J sets.
    kHjHyphenation = 17,
    kHjSmallestWord = 18,
    kHjMinimumBefore = 19,
    kHjMinimumAfter = 20,
    kHjCapitalsNotBroken = 21,
    kHjJustification = 22,
    kHjWordSpacing = 23,
    kHjCharacterSpacing = 24,
    kHjMinimum = 25,
    kHjOptimum = 26,
    kHjMaximum = 27,
    kHjFlushZone = 28,
    kHjSingleWordJustify = 29,
    kHjHyphensInARow = 30,
    kHjZone = 31,
    kHjOn = 32,
    kHjOff = 33,
    kHjTitle = 34,
    kHjName = 35,
    kHjUnlimited = 36,
    kHjEntry = 185,
    // Style sheets.
    kCharacterAttributes = 56,
    kTypeStyleLabel = 57,
    kFontLabel = 58,
    kSizeLabel = 59,
    kColourLabel = 60,
    kShadeLabel = 61,
    kHorizontalScale = 63,
    kVerticalScale = 64,
    kTrackLabel = 65,
    kBaselineShift = 66,
    kFormats = 67,
    kLeftIndent = 68,
    kFirstLineIndent = 69,
    kRightIndent = 70,
    kLeading = 71,
    kSpaceBefore = 72,
    kSpaceAfter = 73,
    kLockToGrid = 74,
    kDropCaps = 75,
    kLineCount = 76,
    kCharacterCount = 77,
    kKeepWithNext = 78,
    kKeepTogether = 79,
    kKeepAll = 80,
    kKeepStart = 81,
    kKeepEnd = 82,
    kAlignmentLabel = 83,
    kAlignmentFirst = 84,  // 84 + the alignment code, 0 to 3
    kRules = 88,
    kRuleAbove = 89,
    kRuleBelow = 90,
    kRuleLength = 91,
    kRuleFromLeft = 92,
    kRuleFromRight = 93,
    kRuleOffset = 94,
    kTabsLabel = 95,
    kTabKindFirst = 96,  // 96 + the tab's kind, 0 to 3
    kTabDotFill = 100,
    kTabFillLabel = 101,
    kParagraphStylesTitle = 102,
    kCharacterStylesTitle = 103,
    kStyleName = 104,
    kAutoLeading = 105,
    kStyleLanguage = 106,
    kHjOfStyle = 107,
    kFontNotKnown = 108,
    kRuleWidth = 109,
    kRuleLengthFirst = 110,  // 110 + the rule's length mode, 0 to 2
    kStyleEntry = 184,
    // Colours.
    kColourKindFirst = 38,  // 38, 39, 40 for colour kinds 1, 2, 3; 41 any other
    kValueOpen = 42,
    kValueClose = 43,
    kColourKindLabel = 44,
    kCyanShare = 48,
    kMagentaShare = 49,
    kYellowShare = 50,
    kBlackShare = 51,
    kColoursTitle = 55,
    kColourEntry = 181,
    // Fonts.
    kFontsTitle = 113,
    kNoFontsNamed = 115,
    kFontColumn = 116,
    kPostScriptColumn = 117,
    kFileColumn = 118,
    kEpsFontsTitle = 123,
    kPictureColumn = 124,
    kNoSecondName = 125,
    kFontColumnsOpen = 174,
    kFontRowsOpen = 175,
    kEpsColumnsOpen = 176,
    kEpsRowsOpen = 177,
    kMissingRowsOpen = 238,
    kMissingColumnsOpen = 239,
    kMissingFontsTitle = 240,
    // A picture's block.
    kPictureLabel = 127,
    kKindColumn = 129,
    kPageColumn = 130,
    kSizeColumn = 132,  // 132 to 137: size, rotation, skew, angle, the two scales
    kAcrossColumn = 141,
    kDownColumn = 139,
    kResolutionColumn = 220,
    kColourColumn = 221,
    kSamplesFirst = 222,  // 222 + the samples' kind, 0 (one bit) to 4
    kBlockOpen = 178,
    kBlockRule = 143,
    kBlockRuleEnd = 131,
    kPageOfPicture = 144,
    kModified = 146,
    kSizeMissing = 147,
    kEpsPostScriptName = 148,
    kEpsFontName = 149,
    // Trapping.
    kTrappingTitle = 151,
    kTrapOverprintRow = 152,
    kTrapKnockoutRow = 153,
    kTrapChoke = 154,
    kTrapSpread = 155,
    kTrapBy = 156,
    kTrapPreferences = 157,
    kTrapMethod = 158,
    kTrapAbsolute = 159,
    kTrapProportional = 160,
    kTrapKnockoutAll = 161,
    kTrapAutoAmountRow = 162,
    kTrapIndeterminateRow = 163,
    kTrapKnockoutLimit = 164,
    kTrapOverprintLimit = 165,
    kTrapIgnoreWhite = 166,
    kTrapProcessTrap = 167,
    kTrapOn = 168,
    kTrapOff = 169,
    kTrapAmountNotSetText = 170,
    kTrapColourOf = 182,
    kTrapRowsOpen = 183,
};

// The separator between a project's name and a layout's in a title.
constexpr const char* kTitleSeparator = " - ";

// The report being written.
constexpr size_t kReportScratchBytes = 256;
struct Report {
    int16_t reportFileRef = 0;
    char reportBuffer[kReportBufferBytes];
    int32_t reportBufferCount = 0;
    // Where runs of tabs are built before they join a piece.
    char reportScratch[kReportScratchBytes];
    int16_t failed = 0;  // the first write that failed: the report's result
};
Report* current = nullptr;

std::string listString(int16_t list, int16_t index) {
    if (list == 0 || index == 0) return {};
    char text[256];
    LoadIndexedCString(text, list, index);
    if (ResourceLastError() != 0) return {};
    return text;
}

// Hands the buffer to hook 229 (to the program's writer itself when no handler is there,
// so that a report is never thrown away unwritten). A failure is the report's result.
int16_t hookReportChunk() {
    Report& r = *current;
    if (r.reportBufferCount == 0 || r.failed) return r.failed;
    ReportChunkBlock block{};
    LentObjectRef count(&r.reportBufferCount);
    LentObjectRef buffer(r.reportBuffer);
    block.fileRef = r.reportFileRef;
    block.countRef = count.ref();
    block.bufferRef = buffer.ref();
    if (countHookHandlers(kHookReportChunk) > 0)
        callHookHandlers(kHookModuleOrder, kHookReportChunk, &block, 0, nullptr);
    else
        writeReportChunk(&block);
    r.reportBufferCount = 0;
    if (block.result) r.failed = block.result;
    return r.failed;
}

// Appends bytes, writing the buffer whenever it fills: a piece of any length arrives whole.
int16_t appendBytes(const std::string& bytes) {
    Report& r = *current;
    size_t done = 0;
    while (done < bytes.size()) {
        if (r.reportBufferCount == kReportBufferBytes)
            if (const int16_t code = hookReportChunk()) return code;
        const size_t room = static_cast<size_t>(kReportBufferBytes - r.reportBufferCount);
        const size_t n = std::min(room, bytes.size() - done);
        std::memcpy(r.reportBuffer + r.reportBufferCount, bytes.data() + done, n);
        r.reportBufferCount += static_cast<int32_t>(n);
        done += n;
    }
    return 0;
}

// Tabs built in the report's scratch buffer, a buffer's worth at a time.
void appendTabs(std::string& piece, int32_t count) {
    char* scratch = current->reportScratch;
    std::memset(scratch, '\t', kReportScratchBytes);
    for (int32_t left = count; left > 0;) {
        const size_t n = std::min(static_cast<size_t>(left), kReportScratchBytes);
        piece.append(scratch, n);
        left -= static_cast<int32_t>(n);
    }
}

int16_t appendPiece(const std::string& pieces, const std::string& text, int16_t indent, uint8_t separator,
                    int16_t trailingTabs) {
    if (!current) return kReportCancelled;
    if (current->failed) return current->failed;
    std::string piece;
    appendTabs(piece, indent > 0 ? indent / 2 : 0);
    piece += pieces;
    piece += text;
    if (separator == kReportSemicolon) piece += "; ";
    else if (separator) piece += static_cast<char>(separator);
    appendTabs(piece, trailingTabs);
    // A piece that does not fit starts a fresh buffer.
    if (current->reportBufferCount + static_cast<int64_t>(piece.size()) > kReportBufferBytes)
        if (const int16_t code = hookReportChunk()) return code;
    return appendBytes(piece);
}

bool isPlainFileOrAbsent(const std::string& path) {
    return !FilePathTaken(path.c_str()) || FilePathIsPlainFile(path.c_str());
}

// The path a picture box's picture names, empty for none.
std::string picturePathOf(ItemObject* item) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box || !box->content()) return {};
    if (auto* content = dynamic_cast<PictureContent*>(box->content()))
        if (PictureFileRecord* record = content->fileRecord()) return record->pathAsString().str();
    if (PlainPictureContent* plain = box->plainContent())
        if (plain->hasFileRecordName()) return plain->fileRecordName().str();
    return {};
}

// A picture's file is there when its path names a plain file, through links.
bool fileIsThere(const std::string& path) {
    int64_t size = 0;
    return !path.empty() && !FilePathIsFolder(path.c_str()) && FilePathSize(path.c_str(), &size) == noErr;
}

// The modules the layout needs: the names of its 'VJRJ' block's 40-byte records (at +4,
// ended within the record), or none.
void requiredModulesRows(const DocumentRecord& layout) {
    constexpr int32_t kRecordSize = 40, kNameAt = 4;
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kRequiredModulesTitle, 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kTitleRowsOpen, "", 0, kReportNoSeparator, 0);
    const Handle block = layout.tagList.get(kRequiredModulesCode);
    const int32_t count = block ? HandleSize(block) / kRecordSize : 0;
    if (count == 0) {
        appendReportLine(kReportStringList, kNoneFound, "", 2, kReportReturn, 0);
        return;
    }
    for (int32_t n = 0; n < count; ++n) {
        if (n > 0) appendReportLine(0, 0, "", 0, kReportSemicolon, 0);
        const char* name = reinterpret_cast<const char*>(*block) + n * kRecordSize + kNameAt;
        appendReportLine(0, 0, std::string(name, strnlen(name, kRecordSize - kNameAt)), 2, kReportNoSeparator, 0);
    }
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
}

// The 4-byte stamps of the versions that saved the layout's project, oldest first (null
// when none are kept), and the layout's save bits (bit 0: saved as a project file).
Handle layoutSaveHistory(const DocumentRecord& layout) { return layout.project ? layout.project->versionHistory : nullptr; }
uint8_t layoutSaveBits(const DocumentRecord& layout) { return layout.saveFacts.projectFileMode ? 0x1 : 0; }

// The document-version names of older letters ('?' and 'A').
constexpr int16_t kVersionNamesList = 511;

// The program generations an entry of the save history names by its 16-bit value at +2
// when its first byte is 0.
const char* generationName(uint16_t value) {
    if (value == 1 || value == 32) return "1.x";
    if (value == 2 || (value >= 33 && value <= 37)) return "2.x";
    if (value == 3 || value == 38) return "3.x";
    if (value == 4 || (value >= 39 && value <= 54)) return "4.x";
    if (value == 5 || value > 54) return "5.x";
    return "?";
}

// A version value {major, minor and fix nibbles, stage, release} as the report shows it;
// a layout of a letter before 'D' names its format instead, and an entry whose first byte
// is 0 a program generation.
std::string versionValueText(const DocumentRecord& layout, const uint8_t value[4]) {
    if (value[0] == 0) {
        uint16_t generation = 0;
        std::memcpy(&generation, value + 2, sizeof generation);
        return generationName(generation);
    }
    if (layout.versionLetter < 'D')
        return layout.versionLetter == '?'   ? listString(kVersionNamesList, 14)
               : layout.versionLetter == 'A' ? listString(kVersionNamesList, 17)
                                             : std::string();
    const char stage = (value[2] >> 4) == 0x2   ? 'd'
                       : (value[2] >> 4) == 0x4 ? 'a'
                       : (value[2] >> 4) == 0x6 ? 'b'
                       : (value[2] >> 4) == 0x7 ? 'G'
                       : (value[2] >> 4) == 0x8 ? 'r'
                                                : '?';
    std::string text{static_cast<char>(value[0] + '0'), '.', static_cast<char>((value[1] >> 4) + '0'),
                     static_cast<char>((value[1] & 0xF) + '0'), stage};
    text += std::to_string(value[3]) + " ";
    if ((value[2] & 0xF) == 1) text += listString(kReportStringList, kVersionStage1);
    else if ((value[2] & 0xF) == 2) text += listString(kReportStringList, kVersionStage2);
    if (layoutSaveBits(layout) & 0x1) text += listString(kReportStringList, kProjectFileVersion);
    return text;
}

// The versions: the stamps of the versions that saved the layout's project, oldest first,
// the last of them the one it was saved with; without any, the program's own version.
void versionRows(const DocumentRecord& layout) {
    const Handle history = layoutSaveHistory(layout);
    const int32_t count = history ? HandleSize(history) / int32_t(sizeof(ProjectVersionStamp)) : 0;
    if (count > 0) {
        const auto* stamps = reinterpret_cast<const uint8_t*>(*history);
        const uint8_t* last = stamps + 4 * (count - 1);
        appendReportLine(kReportStringList, kSavedWithLabel, versionValueText(layout, last), 0, kReportReturn, 0);
        appendReportLine(kReportStringList, kVersionsLabel, "", 0, kReportReturn, 0);
        if (last[0] == 0) {
            appendReportLine(kReportStringList, kNoneFound, "", 2, kReportReturn, 0);
            return;
        }
        for (int32_t n = 0; n < count; ++n)
            appendReportLine(0, 0, versionValueText(layout, stamps + 4 * n), 2, kReportReturn, 0);
        return;
    }
    uint8_t value[4] = {};
    if (Handle vers = ResourceGet(fourCC("vers"), 1); vers && HandleSize(vers) >= 4) std::memcpy(value, *vers, 4);
    appendReportLine(kReportStringList, kSavedWithLabel, versionValueText(layout, value), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kVersionsLabel, "", 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kNoneFound, "", 2, kReportReturn, 0);
}

// The add-on modules loaded, by their names (the program's own is not listed), each shown
// on the row as a path is.
void loadedModulesRows() {
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kLoadedModulesTitle, 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kTitleRowsOpen, "", 0, kReportNoSeparator, 0);
    bool first = true;
    for (int16_t index = 1; index < moduleTable().count(); ++index) {
        const std::string name = DisplayPathText(ModuleNameAt(index));
        if (name.empty()) continue;
        if (!first) appendReportLine(0, 0, "", 0, kReportSemicolon, 0);
        appendReportLine(0, 0, name, 2, kReportNoSeparator, 0);
        first = false;
    }
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
}

void headerSection(DocumentRecord& layout, const std::string& reportPath, bool layoutCopied) {
    appendReportLine(kReportStringList, kTitleOpen, listString(kReportStringList, kLayoutTitle) + layout.name.str(),
                     0, kReportReturn, 0);
    std::string file = layout.project ? layout.project->saveFacts.filePath : layout.saveFacts.filePath;
    appendReportLine(kReportStringList, kFileLabel, "", 0, kReportTab, 0);
    appendReportPath(file, false, kReportReturn);
    appendReportLine(kReportStringList, kReportLabel, "", 0, kReportTab, 0);
    appendReportPath(reportPath, true, kReportReturn);
    // The file's date and size, when the collection copied the layout and they can be read.
    int64_t changed = 0, size = 0;
    if (layoutCopied && !file.empty() && FilePathChangeTime(file.c_str(), &changed) == noErr &&
        FilePathSize(file.c_str(), &size) == noErr) {
        const int64_t seconds = changed / 1000000000;
        appendReportLine(kReportStringList, kFileDateLabel, LocalDateText(seconds), 0, kReportSemicolon, 0);
        appendReportLine(0, 0, LocalTimeText(seconds), 0, kReportReturn, 0);
        appendReportLine(kReportStringList, kFileSizeLabel, std::to_string((size + 512) / 1024) + "K", 0, kReportReturn,
                         0);
    } else {
        appendReportLine(kReportStringList, kFileDateLabel, "", 0, kReportReturn, 0);
        appendReportLine(kReportStringList, kFileSizeLabel, "", 0, kReportReturn, 0);
    }
    versionRows(layout);
    appendReportLine(kReportStringList, kPagesLabel, std::to_string(documentPageCount(layout)), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kPageWidthLabel, formatMeasure(115, layout.settings.pageWidth, 0), 0,
                     kReportReturn, 0);
    appendReportLine(kReportStringList, kPageHeightLabel, formatMeasure(116, spreadBandHeight(&layout), 0), 0,
                     kReportReturn, 0);
    requiredModulesRows(layout);
    loadedModulesRows();
}


// Every picture box of the layout's spreads (master spreads first), each chain in order,
// with whether its spread is a master spread.
template <class Visit>
void forEachPictureBox(DocumentRecord& layout, Visit visit) {
    const int32_t masters = spreadCountOf(layout, true);
    const int32_t spreads = masters + spreadCountOf(layout, false);
    for (int32_t n = 1; n <= spreads; ++n) {
        SpreadRecord* spread = spreadRecordAt(layout, n);
        if (!spread) continue;
        for (ItemObject* item = spread->firstItem; item; item = item->next)
            if (asPictureBox(item)) visit(item, n <= masters);
    }
}

// The names of a font's row for a style (0 plain, 1 bold, 2 italic, 3 bold italic): the
// face's name, its file and its PostScript name when the font system has the font; the
// name the layout's font list gives a font the system lacks, with its style's name.
struct FontRowNames {
    std::string name, file, second;
};
std::string typeStylesText(uint16_t bits);
std::string percentText(Fixed value);
FontRowNames fontRowNames(const DocumentRecord& layout, int16_t font, int32_t style) {
    FontRowNames names;
    if (!fontObjectIsMissing(font)) {
        FontRegistry::StyleMember members[4];
        if (fontService().styleMembers(font, members) && !members[style].name.empty()) {
            names.name = members[style].name;
            names.file = fontService().fontFile(font, style);
            names.second = fontService().postScriptName(font, style);
            return names;
        }
    }
    // The name the layout's font list keeps for it, else the unknown font's text.
    TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr;
    if (tables && tables->fontList1())
        for (const NameListEntry& e : readNameList(tables->fontList1()))
            if (e.font == font) names.name = e.family.empty() ? e.second : e.family;
    if (names.name.empty()) names.name = fontFullName(font);
    if (style) names.name += " " + typeStylesText(uint16_t(style));
    return names;
}

// One row per style of the entry in use.
void fontRows(const DocumentRecord& layout, const FontUsageEntry& entry) {
    for (int32_t style = 0; style < 4; ++style) {
        if (!(entry.styles & (1u << style))) continue;
        const FontRowNames names = fontRowNames(layout, entry.font, style);
        appendReportLine(0, 0, names.name, 0, kReportTab, 0);
        appendReportLine(0, 0, names.file, 0, kReportTab, 0);
        if (names.second.empty()) appendReportLine(kReportStringList, kNoSecondName, "", 0, kReportReturn, 0);
        else appendReportLine(0, 0, names.second, 0, kReportReturn, 0);
    }
}

// The column titles of a font list, after its title row.
void fontColumns(int16_t opening, int16_t rows) {
    appendReportLine2(kReportStringList, opening, kReportStringList, kFontColumn, 0, kReportTab, 0);
    appendReportLine(kReportStringList, kFileColumn, "", 0, kReportTab, 0);
    appendReportLine(kReportStringList, kPostScriptColumn, "", 0, kReportReturn, 0);
    appendReportLine(kReportStringList, rows, "", 0, kReportNoSeparator, 0);
}

// The installed font and style a picture's PostScript font name is, put on the list of
// font files a collection copies; false (and the report's missing-font mark set) when the
// font system has none of that name.
bool knownPictureFont(const std::string& name, int16_t* font, int16_t* style) {
    if (addFontFile(name) == 0 && findFontByPostScriptName(name, font, style) == 1) return true;
    missingFontMark = 1;
    return false;
}

// The fonts the layout uses that the font system has, then the ones it lacks (none: the
// row says so), then the fonts each placed picture names.
void fontsSection(DocumentRecord& layout) {
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kFontsTitle, 0, kReportReturn, 0);
    fontColumns(kFontColumnsOpen, kFontRowsOpen);
    std::vector<FontUsageEntry> found, missing;
    for (const FontUsageEntry& e : collectAllDocumentFonts(layout))
        (fontObjectIsMissing(e.font) ? missing : found).push_back(e);
    for (const FontUsageEntry& e : found) fontRows(layout, e);
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kMissingFontsTitle, 0, kReportReturn, 0);
    fontColumns(kMissingColumnsOpen, kMissingRowsOpen);
    for (const FontUsageEntry& e : missing) fontRows(layout, e);
    // With nothing missing the row is left open: what follows (the next section's empty
    // row, or the pictures' fonts' title) ends it.
    if (missing.empty()) appendReportLine(kReportStringList, kNoFontsNamed, "", 0, kReportNoSeparator, 0);
    bool first = true;
    forEachPictureBox(layout, [&](ItemObject* box, bool) {
        std::vector<std::string> names;
        if (!pictureFontNames(box, &names)) return;
        if (first) {
            appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kEpsFontsTitle, 0, kReportReturn, 0);
            appendReportLine2(kReportStringList, kEpsColumnsOpen, kReportStringList, kPictureColumn, 0, kReportTab, 0);
            appendReportLine(kReportStringList, kFontColumn, "", 0, kReportTab, 0);
            appendReportLine(0, 0, "", 0, kReportReturn, 0);
            appendReportLine(kReportStringList, kEpsRowsOpen, "", 0, kReportNoSeparator, 0);
            first = false;
        }
        appendReportLine(0, 0, picturePathOf(box), 0, kReportTab, 0);
        for (const std::string& name : names) {
            int16_t font = 0, style = 0;
            knownPictureFont(name, &font, &style);
        }
        for (size_t n = 0; n < names.size(); ++n)
            appendReportLine(0, 0, names[n], 0, n + 1 < names.size() ? kReportSemicolon : kReportNoSeparator, 0);
        if (names.empty()) appendReportLine(kReportStringList, kNoFontsNamed, "", 0, kReportReturn, 0);
        else appendReportLine(0, 0, "", 0, kReportReturn, 0);
    });
}

// The rows of the fonts a placed picture names: each PostScript name with the font it is,
// the ones the font system lacks first.
void pictureFontRows(const DocumentRecord& layout, ItemObject* box) {
    std::vector<std::string> names;
    if (!pictureFontNames(box, &names)) return;
    std::vector<std::pair<std::string, std::string>> found, missing;
    for (const std::string& name : names) {
        int16_t font = 0, style = 0;
        if (knownPictureFont(name, &font, &style))
            found.push_back({name, fontRowNames(layout, font, style & 3).name});
        else
            missing.push_back({name, std::string()});
    }
    for (const auto* rows : {&missing, &found})
        for (const auto& [postScript, font] : *rows) {
            appendReportLine(kReportStringList, kEpsPostScriptName, postScript, 2, kReportNoSeparator, 1);
            appendReportLine(kReportStringList, kEpsFontName, font, 0, kReportNoSeparator, 0);
            if (rows == &missing) appendReportLine(kReportStringList, kMissing, "", 2, kReportNoSeparator, 0);
            appendReportLine(0, 0, "", 0, kReportReturn, 0);
        }
}

// A value of the picture block's values row, ended by a tab.
void valueCell(const std::string& text) { appendReportLine(0, 0, text, 0, kReportTab, 0); }

// One picture's block: the column titles, its path, whether its file is missing or was
// modified, then its kind, page, file size, placement and (for TIFF files) resolution and
// samples, and the fonts it names.
void pictureBlock(const DocumentRecord& layout, ItemObject* item, const std::string& path) {
    appendReportLine(kReportStringList, kBlockOpen, listString(kReportStringList, kBlockRule) +
                     listString(kReportStringList, kBlockRuleEnd), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kPictureLabel, "", 0, kReportReturn, 0);
    for (int16_t column : {int16_t(kKindColumn), int16_t(kPageColumn), int16_t(kSizeColumn), int16_t(kSizeColumn + 1),
                           int16_t(kSizeColumn + 2), int16_t(kSizeColumn + 3), int16_t(kSizeColumn + 4),
                           int16_t(kSizeColumn + 5), int16_t(kAcrossColumn), int16_t(kDownColumn),
                           int16_t(kResolutionColumn)})
        appendReportLine(kReportStringList, column, "", 0, kReportTab, 0);
    appendReportLine(kReportStringList, kColourColumn, "", 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kPicturesEmpty, "", 0, kReportReturn, 0);
    appendReportLine(0, 0, path, 0, kReportReturn, 0);
    // Missing, or modified beyond a few seconds and other than by a daylight-saving hour.
    const int16_t status = fileIsThere(path) ? pictureLinkStatus(item, false) : int16_t(kLinkMissing);
    const bool missing = status == kLinkMissing || status == kLinkNotLinked || !fileIsThere(path);
    if (missing || status == kLinkModified) {
        appendReportLine(0, 0, "", 0, kReportTab, 0);
        appendReportLine(kReportStringList, missing ? kMissing : kModified, "", 0, kReportReturn, 0);
    }
    PictureBoxItem* box = asPictureBox(item);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    valueCell(pictureKindNameText(record ? record->fileType : 0));
    valueCell(usagePageLabel(item));
    int64_t size = 0;
    if (!missing && FilePathSize(path.c_str(), &size) == noErr) valueCell(std::to_string((size + 512) / 1024) + "K");
    else appendReportLine(kReportStringList, kSizeMissing, "", 0, kReportTab, 0);
    valueCell(formatMeasure(105, ItemGetRotation(item), 0));
    // A picture without placement values (another content's) leaves their cells empty.
    const auto placement = [&](PicturePlacementField field, bool share) {
        const Fixed value = picturePlacementValue(item, field);
        valueCell(value == kNoPlacementValue ? std::string() : share ? percentText(value) : formatMeasure(105, value, 0));
    };
    placement(PicturePlacementField::angle, false);
    placement(PicturePlacementField::skew, false);
    placement(PicturePlacementField::scaleAcross, true);
    placement(PicturePlacementField::scaleDown, true);
    const FixedPoint at = itemPageOrigin(item);
    valueCell(formatMeasure(116, at.v, 0));
    valueCell(formatMeasure(115, at.h, 0));
    // A raster picture's resolution and samples, from its header; a header the reader
    // refuses is shown to the user and ends the block.
    Fixed resolution = 0;
    int32_t samples = 0, bits = 0;
    const OSErr header = !missing && record && IsRasterPictureType(record->fileType)
                             ? tiffFileFacts(path, &resolution, &samples, &bits)
                             : OSErr(paramErr);
    if (header == noErr) {
        valueCell(formatMeasure(100, resolution, 0));
        const int32_t kind = samples == 1 && bits == 1 ? 0 : samples;
        appendReportLine(kReportStringList, kind >= 0 && kind <= 4 ? int16_t(kSamplesFirst + kind) : int16_t(0), "", 0,
                         kReportReturn, 0);
    } else {
        appendReportLine(0, 0, "", 0, kReportReturn, 0);
        if (header != paramErr) {
            ShowErrorMessage(header);
            return;
        }
    }
    pictureFontRows(layout, item);
}

int16_t picturesSection(DocumentRecord& layout, CollectCopyList* list, int32_t* copied, int32_t* counter) {
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kPicturesTitle, 0, kReportReturn, 0);
    // A master page's picture counts only where a page shows it: a picture box of a
    // document spread copied from that master item and showing the same file.
    std::set<std::pair<int16_t, std::string>> shown;
    forEachPictureBox(layout, [&](ItemObject* item, bool master) {
        if (!master && item->masterItemNumber != 0) shown.insert({item->masterItemNumber, picturePathOf(item)});
    });
    bool found = false;
    int16_t result = 0;
    forEachPictureBox(layout, [&](ItemObject* item, bool master) {
        const std::string path = picturePathOf(item);
        if (path.empty() || result) return;
        if (master && !shown.count({item->masterItemNumber, path})) return;
        found = true;
        pictureBlock(layout, item, path);
        if (list) result = addPictureToCopyList(*list, item, path, false, counter, copied);
    });
    if (!found) appendReportLine2(kReportStringList, kPicturesEmpty, kReportStringList, kNoneFound, 2, kReportReturn, 0);
    return result;
}

// The resource tables of a layout: its project's, else its own model's.
ResourceTables* tablesOfLayout(const DocumentRecord& layout) {
    if (ResourceTables* tables = resourceTablesOfDocument(layout.documentId)) return tables;
    return layout.model ? layout.model->resourceTables : nullptr;
}

// The report's number texts: a share as a percentage, a distance as the style
// descriptions write it.
std::string percentText(Fixed value) { return FormatNumberText(value, kShownPercent); }
std::string measureText(Fixed value) { return formatMeasure(115, value, 0); }

// The head of an entry of a style sheet or H&J list: by name alone, or (full) an empty row,
// the list's title and the entry's name. True when the entry goes on with its values.
bool listEntryHead(const std::string& name, bool full, int16_t title, int16_t opening, int16_t nameLabel) {
    if (!full) {
        appendReportLine(0, 0, name, 2, kReportReturn, 0);
        return false;
    }
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, title, 0, kReportReturn, 0);
    appendReportLine(kReportStringList, opening, "", 0, kReportNoSeparator, 0);
    appendReportLine(kReportStringList, nameLabel, name, 2, kReportReturn, 0);
    return true;
}

// Every record of a list in table order, as a copy of its fixed record.
template <class Record, class Visit>
void forEachRecord(const ResourceList& list, Visit visit) {
    for (int32_t i = 0; i < list.count(); ++i) {
        const ResourceObject* entry = list.resourceAtIndex(i);
        if (!entry || !entry->recordData()) continue;
        Record record;
        std::memcpy(&record, entry->recordData(), sizeof record);
        visit(record);
    }
}

// One H&J set, in full (its hyphenation and justification values) or by name alone. Its
// spacing is stored as offsets from 100 %.
void hjSetEntry(const HjSetRecord& set, bool full) {
    if (!listEntryHead(recordName(set.name), full, kHjTitle, kHjEntry, kHjName)) return;
    const uint8_t smallest = set.bytes4[0], before = set.bytes4[1], after = set.bytes4[2], inARow = set.bytes4[3];
    const bool automatic = set.bytes14[0] != 0, breaksCapitals = set.bytes14[1] != 0;
    appendReportLine2(kReportStringList, kHjHyphenation, kReportStringList, automatic ? kHjOn : kHjOff, 2,
                      kReportReturn, 0);
    appendReportLine(kReportStringList, kHjSmallestWord, std::to_string(smallest), 4, kReportReturn, 0);
    appendReportLine(kReportStringList, kHjMinimumBefore, std::to_string(before), 4, kReportReturn, 0);
    appendReportLine(kReportStringList, kHjMinimumAfter, std::to_string(after), 4, kReportReturn, 0);
    if (!breaksCapitals) appendReportLine(kReportStringList, kHjCapitalsNotBroken, "", 4, kReportReturn, 0);
    if (inARow == 0)
        appendReportLine2(kReportStringList, kHjHyphensInARow, kReportStringList, kHjUnlimited, 4, kReportReturn, 0);
    else
        appendReportLine(kReportStringList, kHjHyphensInARow, std::to_string(inARow), 4, kReportReturn, 0);
    appendReportLine(kReportStringList, kHjZone, measureText(set.value8), 4, kReportReturn, 0);
    appendReportLine(kReportStringList, kHjJustification, "", 2, kReportReturn, 0);
    // The spacing values: word spacing minimum, optimum and maximum at +16, +24, +32 and
    // character spacing at +20, +28, +36.
    const Fixed one = 0x10000;
    auto spacingRow = [&](int16_t label, int first, Fixed plus) {
        appendReportLine(kReportStringList, label, "", 4, kReportNoSeparator, 0);
        const int16_t labels[3] = {kHjMinimum, kHjOptimum, kHjMaximum};
        for (int k = 0; k < 3; ++k) {
            const int64_t value = int64_t(set.values16[first + 2 * k]) + plus;
            const Fixed shown = Fixed(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
            appendReportLine(kReportStringList, labels[k], percentText(shown), 0,
                             k < 2 ? kReportNoSeparator : kReportReturn, k < 2 ? 1 : 0);
        }
    };
    spacingRow(kHjWordSpacing, 0, one);
    spacingRow(kHjCharacterSpacing, 1, 0);
    appendReportLine(kReportStringList, kHjFlushZone, measureText(set.values16[6]), 4, kReportReturn, 0);
    if (int16_t(set.hjFlags) >= 0) appendReportLine(kReportStringList, kHjSingleWordJustify, "", 4, kReportReturn, 0);
}

// Every H&J set of the layout in table order.
void hjSetsSection(DocumentRecord& layout, bool full) {
    ResourceTables* tables = tablesOfLayout(layout);
    if (!tables) return;
    forEachRecord<HjSetRecord>(tables->hyphenationSets, [&](const HjSetRecord& set) { hjSetEntry(set, full); });
}


// The name of a resource of a list by its id, empty when the list holds no such id.
std::string resourceNameOfId(const ResourceList& list, int32_t id) {
    const int32_t at = list.resourceIndexOfId(id);
    const ResourceObject* entry = at >= 0 ? list.resourceAtIndex(at) : nullptr;
    return entry ? entry->name() : std::string();
}
// A colour's name in the current layout's colour table, empty for none.
std::string colourNameOfId(int16_t id) {
    char name[256] = {};
    return getColourInfo(nullptr, id, 0, sizeof name, name) ? std::string(name) : std::string();
}

// A paragraph's leading: none shown for an unset value, auto for 0, an incremental leading
// with its sign.
std::string leadingText(int32_t leading, bool incremental) {
    if (leading == INT32_MIN) return {};
    if (leading == 0) return listString(kReportStringList, kAutoLeading);
    std::string text = formatMeasure(110, leading, 0);
    return incremental && leading >= 0 ? "+" + text : text;
}

// The rows of one of a paragraph's two rules. The paragraph record keeps the rule's width
// before it and its offset after it, 44 bytes further for the rule below.
struct RuleFields {
    int16_t title;
    uint16_t lengthMode;  // 0 indents, 1 text, 2 column, 3 none shown
    bool offsetIsShare;
    Fixed width, shade, fromLeft, fromRight, offset;
    int16_t dashId, colourId;
};
void ruleRows(ResourceTables& tables, const RuleFields& rule) {
    appendReportLine(kReportStringList, rule.title, "", 4, kReportReturn, 0);
    if (rule.lengthMode <= 2)
        appendReportLine2(kReportStringList, kRuleLength, kReportStringList,
                          static_cast<int16_t>(kRuleLengthFirst + rule.lengthMode), 6, kReportNoSeparator, 1);
    else
        appendReportLine(kReportStringList, kRuleLength, "", 6, kReportNoSeparator, 1);
    // The row ends also when the dash list lacks the rule's style: the next row stays apart.
    appendReportLine(0, 0, resourceNameOfId(tables.dashes, rule.dashId), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kRuleFromLeft, measureText(rule.fromLeft), 6, kReportNoSeparator, 1);
    appendReportLine(kReportStringList, kRuleWidth, measureText(rule.width), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kRuleFromRight, measureText(rule.fromRight), 6, kReportNoSeparator, 1);
    appendReportLine(kReportStringList, kColourLabel, colourNameOfId(rule.colourId), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kRuleOffset,
                     rule.offsetIsShare ? percentText(rule.offset) : measureText(rule.offset), 6, kReportNoSeparator, 1);
    appendReportLine(kReportStringList, kShadeLabel, percentText(rule.shade), 0, kReportReturn, 0);
}

// The tab rows of a paragraph style: each tab's kind and position, its fill and its
// alignment character. A count above what the handle holds lists what is there.
void tabRows(const ParagraphStyleRecord& style) {
    const uint16_t count = style.tabCount;
    const Handle tabs = Handle::fromRef(style.tabs);
    const int64_t held = tabs ? HandleSize(tabs) / int64_t(sizeof(TabStop)) : 0;
    const int64_t n = std::min<int64_t>(count, held);
    if (count < 1) return;
    appendReportLine(kReportStringList, kTabsLabel, "", 2, kReportReturn, 0);
    for (int64_t i = 0; i < n; ++i) {
        TabStop stop;
        std::memcpy(&stop, *tabs + i * int64_t(sizeof(TabStop)), sizeof stop);
        const uint8_t kind = stop.kindData[0], fill = stop.kindData[1];
        uint16_t align = 0;
        std::memcpy(&align, stop.kindData + 2, sizeof align);
        std::string text = measureText(stop.position);
        if (fill == 2) text += listString(kReportStringList, kTabDotFill);
        else if (fill != 1 && fill != 0) text += listString(kReportStringList, kTabFillLabel) + char(fill);
        if (align != ' ' && align != 0 && align < 0x80) text += std::string(" [") + char(align) + "]";
        appendReportLine(kReportStringList, kind <= 3 ? static_cast<int16_t>(kTabKindFirst + kind) : int16_t(0), text,
                         4, kReportReturn, 0);
    }
}

// One paragraph style sheet, in full or by name alone.
void paragraphStyleEntry(ResourceTables& tables, const ParagraphStyleRecord& style, bool full) {
    if (!listEntryHead(recordName(style.header.name), full, kParagraphStylesTitle, kStyleEntry, kStyleName)) return;
    appendReportLine(kReportStringList, kFormats, "", 2, kReportReturn, 0);
    const uint16_t flags = style.paragraphFlags;
    const uint8_t alignment = style.bytes108[1], dropChars = style.bytes108[2], dropLines = style.bytes108[3];
    const uint8_t keepStart = style.bytes108[4], keepEnd = style.bytes108[5];
    const auto row = [](int16_t first, const std::string& a, int16_t second, const std::string& b) {
        appendReportLine(kReportStringList, first, a, 4, kReportNoSeparator, 1);
        appendReportLine(kReportStringList, second, b, 0, kReportReturn, 0);
    };
    row(kLeftIndent, measureText(style.measures118[0]), kLeading, leadingText(style.measure130, flags & 0x4));
    row(kFirstLineIndent, measureText(style.measures118[1]), kSpaceBefore, measureText(style.measures134[0]));
    row(kRightIndent, measureText(style.measures118[2]), kSpaceAfter, measureText(style.measures134[1]));
    const auto flagged = [](bool on, int16_t label) { return on ? label : int16_t(0); };
    if (flags & 0x3) {
        appendReportLine(kReportStringList, flagged(flags & 0x2, kLockToGrid), "", 4, kReportNoSeparator, 1);
        appendReportLine(kReportStringList, flagged(flags & 0x1, kKeepWithNext), "", 0, kReportReturn, 0);
    }
    if (dropChars || (flags & 0x8)) {
        appendReportLine(kReportStringList, flagged(dropChars, kDropCaps), "", 4, kReportNoSeparator, 1);
        appendReportLine(kReportStringList, flagged(flags & 0x8, kKeepTogether), "", 0, kReportReturn, 0);
        if (dropChars) appendReportLine(kReportStringList, kLineCount, std::to_string(dropLines), 6, kReportNoSeparator, 1);
        else appendReportLine(0, 0, "", 6, kReportNoSeparator, 1);  // the keep row stays under its heading
        if (flags & 0x10) {
            appendReportLine(kReportStringList, kKeepAll, "", 0, kReportNoSeparator, 0);
        } else if (flags & 0x8) {
            appendReportLine(kReportStringList, kKeepStart, std::to_string(keepStart), 0, kReportNoSeparator, 1);
            appendReportLine(kReportStringList, kKeepEnd, std::to_string(keepEnd), 0, kReportNoSeparator, 0);
        }
        appendReportLine(0, 0, "", 0, kReportReturn, 0);
        if (dropChars) appendReportLine(kReportStringList, kCharacterCount, std::to_string(dropChars), 6, kReportReturn, 0);
    }
    // Alignments beyond justified have no string of their own: the label stands alone.
    appendReportLine2(kReportStringList, kAlignmentLabel, kReportStringList,
                      alignment <= 3 ? static_cast<int16_t>(kAlignmentFirst + alignment) : int16_t(0), 4, kReportReturn, 0);
    appendReportLine(kReportStringList, kHjOfStyle, resourceNameOfId(tables.hyphenationSets, style.hjSetId), 4,
                     kReportReturn, 0);
    if (flags & (kParagraphFirstRule | kParagraphSecondRule))
        appendReportLine(kReportStringList, kRules, "", 2, kReportReturn, 0);
    if (flags & kParagraphFirstRule)
        ruleRows(tables, {kRuleAbove, uint16_t((flags >> 7) & 3), (flags & 0x800) != 0, style.values142[1],
                          style.firstRule.shade, style.firstRule.values28[0], style.firstRule.values28[1],
                          style.values186[0], style.firstRule.dashId, style.firstRule.colourId});
    if (flags & kParagraphSecondRule)
        ruleRows(tables, {kRuleBelow, uint16_t((flags >> 9) & 3), (flags & 0x1000) != 0, style.values186[1],
                          style.secondRule.shade, style.secondRule.values28[0], style.secondRule.values28[1],
                          style.value230, style.secondRule.dashId, style.secondRule.colourId});
    tabRows(style);
}

// The names of the type styles whose bits are set, plain type for none.
std::string typeStylesText(uint16_t bits) {
    std::string text;
    const std::string join = descriptionText(DescriptionText::typeStyleSeparator);
    for (int16_t i = 2; i <= 12; ++i) {
        if (!(bits & kTypeStyleMasks[i])) continue;
        if (!text.empty()) text += join;
        text += styleString(kStylePhrasesList, i);
    }
    return text.empty() ? styleString(kStylePhrasesList, 1) : text;
}

// One character style sheet, in full or by name alone.
void characterStyleEntry(const CharacterStyleRecord& style, bool full) {
    if (!listEntryHead(recordName(style.header.name), full, kCharacterStylesTitle, kStyleEntry, kStyleName)) return;
    const StyleCharacterAttributes a = style.character;
    appendReportLine(kReportStringList, kStyleLanguage, styleString(kLanguageNamesList, int16_t(a.bytes36[1] + 1)), 4,
                     kReportReturn, 0);
    appendReportLine(kReportStringList, kCharacterAttributes, "", 2, kReportReturn, 0);
    const std::string font = fontNameOfNumber(a.fontNumber);
    appendReportLine(kReportStringList, kFontLabel, font.empty() ? listString(kReportStringList, kFontNotKnown) : font,
                     4, kReportNoSeparator, 1);
    // A scale of 0 (the default style's) sets the characters at their natural width: 100 %.
    appendReportLine(kReportStringList, (a.charFlags & 1) ? kVerticalScale : kHorizontalScale,
                     percentText(a.blockValue8 > 0 ? a.blockValue8 : kFixedOne), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kSizeLabel, formatMeasure(109, a.fontSize, 0), 4, kReportNoSeparator, 1);
    appendReportLine(kReportStringList, kTrackLabel, formatMeasure(100, a.values16[1], 0), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kColourLabel, colourNameOfId(a.colourId), 4, kReportNoSeparator, 1);
    appendReportLine(kReportStringList, kBaselineShift,
                     formatMeasure(109, baselineShiftDistance(a.values16[2], a.fontSize), 0), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kShadeLabel, percentText(a.blockValue64), 4, kReportReturn, 0);
    appendReportLine(kReportStringList, kTypeStyleLabel, typeStylesText(a.typeStyle), 4, kReportReturn, 0);
}

// Every paragraph style sheet of the layout in table order, then every character style.
void styleSheetsSection(DocumentRecord& layout, bool full) {
    ResourceTables* tables = tablesOfLayout(layout);
    if (!tables) return;
    forEachRecord<ParagraphStyleRecord>(tables->paragraphStyles, [&](const ParagraphStyleRecord& style) {
        paragraphStyleEntry(*tables, style, full);
    });
    forEachRecord<CharacterStyleRecord>(tables->characterStyles,
                                        [&](const CharacterStyleRecord& style) { characterStyleEntry(style, full); });
}


// A text of a colour (getColourInfo's what: 0 the name, 1 the model's name of its value,
// 3 its value description), empty when there is none.
std::string colourInfoText(int16_t id, int32_t what) {
    char text[256] = {};
    return getColourInfo(nullptr, id, what, sizeof text, text) ? std::string(text) : std::string();
}

void colourValueText(int16_t id) {
    appendReportLine(kReportStringList, kValueOpen, colourInfoText(id, 3), 0, kReportNoSeparator, 0);
    appendReportLine(kReportStringList, kValueClose, "", 0, kReportReturn, 0);
}

constexpr Fixed kWholeColour = 0x10000;

// A colour's share of an ink, its 16-bit component as a percentage.
std::string inkShareText(uint16_t component) {
    return percentText(Fixed((int64_t(component) * 0x10000 + 0x7FFF) / 0xFFFF));
}

// One colour: its name, then its model and value text, or, for registration and process
// colours and colour 0, its four process ink shares.
void colourEntry(int16_t id) {
    const std::string name = colourInfoText(id, 0);
    appendReportLine(0, 0, name, 0, kReportNoSeparator, 0);
    const std::string second = colourInfoText(id, 1);
    if (!second.empty() && second != name) {
        appendReportLine(kReportStringList, kValueOpen, second, 0, kReportNoSeparator, 0);
        appendReportLine(kReportStringList, kValueClose, "", 0, kReportNoSeparator, 0);
    }
    const bool registration = colourHasProperty(nullptr, id, kRegistrationColourProperty) != 0;
    const bool process = colourHasProperty(nullptr, id, 2) != 0;
    const int32_t kind = colourKind(nullptr, id);
    if (!registration && !process && id != 0) {
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        getColourValue(nullptr, id, kColourValueFirst, &model, value);
        if (model != kRgbModel && model != kHsbModel && model != kCmykModel) {
            appendReportLine2(0, 0, kReportStringList, kColourKindLabel, 0, kReportNoSeparator, 0);
            appendReportLine(kReportStringList, kind >= 1 && kind <= 3 ? int16_t(kColourKindFirst + kind - 1) : int16_t(41),
                             "", 0, kReportReturn, 0);
        }
        colourValueText(id);
        return;
    }
    uint16_t cmyk[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    if (!registration && !colourCmykValues(nullptr, id, kWholeColour, cmyk)) {
        colourValueText(id);
        return;
    }
    appendReportLine(kReportStringList, kValueOpen, "", 0, kReportNoSeparator, 0);
    const int16_t labels[3] = {kCyanShare, kMagentaShare, kYellowShare};
    for (int k = 0; k < 3; ++k) appendReportLine(kReportStringList, labels[k], inkShareText(cmyk[k]), 0, kReportSemicolon, 0);
    appendReportLine(kReportStringList, kBlackShare, inkShareText(cmyk[3]), 0, kReportNoSeparator, 0);
    appendReportLine(kReportStringList, kValueClose, "", 0, kReportReturn, 0);
    if (kind == 2) colourValueText(id);
}

// Every colour of the current layout's colour list in the list's order.
void coloursSection() {
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kColoursTitle, 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kColourEntry, "", 0, kReportNoSeparator, 0);
    ColourTable* table = currentColourTable();
    if (table)
        for (int16_t id = firstColourId(table, 0); id != kNoColour; id = nextColourId(table, 0, id))
            colourEntry(id);
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
}


// A field of the layout's stored settings record (as its file and the preference panes
// hold it) by its byte offset.
template <class T>
T settingsField(const DocumentSettingsRecord& record, size_t offset) {
    static_assert(sizeof(DocumentSettingsRecord) >= 245);
    T value{};
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof value);
    return value;
}

// An amount of the trapping preferences: one that is not set has its own text.
constexpr Fixed kTrapAmountNotSet = 0x6FFFFFFF;
std::string trapAmountText(Fixed amount) {
    return amount == kTrapAmountNotSet ? listString(kReportStringList, kTrapAmountNotSetText) : formatMeasure(112, amount, 0);
}

// The trapping preferences of the layout: its settings' trap flags (byte 244: bit 0
// absolute, bit 1 and bit 2 two switches, bit 4 knockout all), the automatic and the
// indeterminate amount (236, 240) and the knockout and overprint limits (232, 228).
void trapPreferenceRows(const DocumentRecord& layout) {
    DocumentSettingsRecord settings;
    packDocumentSettings(layout, kFixedOne, 0, &settings);
    const uint8_t flags = settingsField<uint8_t>(settings, 244);
    const auto onOff = [](bool on) { return on ? kTrapOn : kTrapOff; };
    appendReportLine2(kReportStringList, kTrapMethod, kReportStringList,
                      (flags & 0x10) ? kTrapKnockoutAll : (flags & 0x01) ? kTrapAbsolute : kTrapProportional, 0,
                      kReportReturn, 0);
    appendReportLine2(kReportStringList, kTrapProcessTrap, kReportStringList, onOff(flags & 0x04), 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kTrapAutoAmountRow, trapAmountText(settingsField<Fixed>(settings, 236)), 0,
                     kReportReturn, 0);
    appendReportLine(kReportStringList, kTrapIndeterminateRow, trapAmountText(settingsField<Fixed>(settings, 240)), 0,
                     kReportReturn, 0);
    appendReportLine(kReportStringList, kTrapKnockoutLimit, percentText(settingsField<Fixed>(settings, 232)), 0,
                     kReportReturn, 0);
    appendReportLine(kReportStringList, kTrapOverprintLimit, percentText(settingsField<Fixed>(settings, 228)), 0,
                     kReportReturn, 0);
    appendReportLine2(kReportStringList, kTrapIgnoreWhite, kReportStringList, onOff(flags & 0x02), 0, kReportReturn, 0);
}

// The trap of colour a against colour b, as the general trap table gives it.
int32_t TrapValueOf(ColourTable* table, int16_t a, int16_t b) {
    return trapValue(int16_t(kGeneralTrapVariant), table, a, b, 0, nullptr);
}

// The trapping table: for every colour, its traps against every other colour (amounts,
// then the colours it knocks out of, then the ones it overprints). 0, or 0x7FFF when the
// user cancelled.
int16_t trappingSection(DocumentRecord& layout) {
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
    ColourTable* table = currentColourTable();
    std::vector<int16_t> colours;
    if (table)
        for (int16_t id = firstColourId(table, 0); id != kNoColour; id = nextColourId(table, 0, id))
            if (id != 0 && id != 8) colours.push_back(id);
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kTrappingTitle, 0, kReportReturn, 0);
    appendReportLine2(kReportStringList, kTrapRowsOpen, kReportStringList, kTrapPreferences, 0, kReportReturn, 0);
    trapPreferenceRows(layout);
    for (int16_t a : colours) {
        bool led = false;
        const auto lead = [&] {
            if (led) return;
            appendReportLine(kReportStringList, kTrapColourOf, colourNameOfId(a), 0, kReportReturn, 0);
            appendReportLine(kReportStringList, kTrapRowsOpen, "", 0, kReportNoSeparator, 0);
            led = true;
        };
        std::vector<int16_t> knockouts, overprints;
        for (int16_t b : colours) {
            if (b == a) continue;
            const int32_t value = TrapValueOf(table, a, b);
            if (value == 0) knockouts.push_back(b);
            if (value == kTrapOverprint) overprints.push_back(b);
            if (value == 0 || value == kTrapOverprint || value == kTrapDefault) continue;
            lead();
            appendReportLine(kReportStringList, value >= 0 ? kTrapSpread : kTrapChoke, colourNameOfId(b), 0,
                             kReportNoSeparator, 0);
            // An amount as a distance; the codes that stand for one by their own text.
            std::string amount;
            if (value >= -kTrapAmountLimit && value <= kTrapAmountLimit) {
                amount = formatMeasure(4, value < 0 ? -value : value, 0);
            } else {
                char text[256] = {};
                trapValueText(table, a, b, int16_t(kGeneralTrapVariant), sizeof text, text);
                amount = text;
            }
            appendReportLine(kReportStringList, kTrapBy, amount, 0, kReportReturn, 0);
        }
        const auto nameRow = [&](int16_t label, const std::vector<int16_t>& ids) {
            if (ids.empty()) return;
            lead();
            appendReportLine(kReportStringList, label, "", 0, kReportNoSeparator, 0);
            for (size_t n = 0; n < ids.size(); ++n)
                appendReportLine(0, 0, colourNameOfId(ids[n]), 0, n + 1 < ids.size() ? kReportSemicolon : kReportNoSeparator,
                                 0);
            appendReportLine(0, 0, "", 0, kReportReturn, 0);
        };
        nameRow(kTrapKnockoutRow, knockouts);
        if (progressStepString(kCollectProgressLabel, String(reportTitleOf(layout)), 1, 10))
            return kReportCancelled;
        nameRow(kTrapOverprintRow, overprints);
    }
    return 0;
}


// The report's lines in their order: the first line, the progress step that may cancel,
// then each section after its module lines, the header written at once; the last write's
// result (or the first failed one's, or 0x7FFF when cancelled). The layout is current.
int16_t writeReport(DocumentRecord& layout, const std::string& path, uint16_t options, CollectCopyList* list,
                    bool layoutCopied) {
    int16_t result = 0;
    int32_t copied = 0;
    appendReportLine(kReportStringList, kFirstLine, "", 0, kReportReturn, 0);
    if (progressStepString(kCollectProgressLabel, String(reportTitleOf(layout)), 0, 1))
        return kReportCancelled;
    appendModuleLines(1);
    if (options & kReportHeader) headerSection(layout, path, layoutCopied);
    // Written now; a failure of it stays the report's result.
    hookReportChunk();
    for (int16_t section = 2; section <= kReportSectionCount && !result; ++section) {
        appendModuleLines(section);
        if (section == 2 && (options & kReportFonts)) fontsSection(layout);
        if (section == 3 && (options & kReportPictures)) result = picturesSection(layout, list, &copied, &pictureCopyCounter);
        if (section == 4 && (options & (kReportStylesFull | kReportStyleNames)))
            styleSheetsSection(layout, (options & kReportStylesFull) != 0);
        if (section == 5 && (options & (kReportHjSetsFull | kReportHjSetNames)))
            hjSetsSection(layout, (options & kReportHjSetsFull) != 0);
        if (section == 6) {
            if (options & kReportColours) coloursSection();
            // The colours' place ends with an empty row, also without them, before trapping.
            appendReportLine(0, 0, "", 0, kReportReturn, 0);
        }
        if (section == 7 && (options & kReportTrapping)) result = trappingSection(layout);
    }
    if (!result) result = hookReportChunk();
    if (!result) result = current->failed;
    return result;
}

}  // namespace

uint8_t missingFontMark = 0;

int16_t appendReportLine(int16_t list, int16_t index, const std::string& text, int16_t indent, uint8_t separator,
                         int16_t trailingTabs) {
    return appendPiece(listString(list, index), text, indent, separator, trailingTabs);
}

int16_t appendReportLine2(int16_t list1, int16_t index1, int16_t list2, int16_t index2, int16_t indent,
                          uint8_t separator, int16_t trailingTabs) {
    return appendPiece(listString(list1, index1) + listString(list2, index2), "", indent, separator, trailingTabs);
}

const char* hookReportLines(int16_t section) {
    ReportLinesBlock block{};
    block.one = 1;
    block.section = section;
    callHookHandlers(kHookAllModules, kHookReportLines, &block, 0, nullptr);
    return block.more && block.textRef ? static_cast<const char*>(ObjectFromRef(block.textRef)) : nullptr;
}

void appendModuleLines(int16_t section) {
    // Each line as a module gives it (its own separators and line ends), until a module
    // gives none.
    while (const char* text = hookReportLines(section)) appendReportLine(0, 0, text, 0, kReportNoSeparator, 0);
}

int32_t apiAppendReportText(const char* text) {
    ApiCall call;
    if (!text) return call.fail(4);
    if (!current) return call.fail(13);
    return appendReportLine(0, 0, text, 0, kReportNoSeparator, 0);
}

int32_t apiAppendReportString(StringRef text) {
    const String* string = String::fromRef(text);
    return apiAppendReportText(string ? string->c_str() : nullptr);
}

int32_t writeReportChunk(void* raw) {
    auto* block = static_cast<ReportChunkBlock*>(raw);
    auto* count = static_cast<int32_t*>(ObjectFromRef(block->countRef));
    const void* buffer = ObjectFromRef(block->bufferRef);
    if (!count || !buffer) {
        block->result = paramErr;
        return 0;
    }
    const int32_t wanted = *count;
    int32_t written = wanted;
    OSErr err = FileWrite(block->fileRef, &written, buffer);
    if (err == noErr && written != wanted) err = dskFulErr;
    block->result = err;
    return 0;
}

int32_t registerReportChunkWriter() {
    return registerHookHandler(kHookReportChunk, writeReportChunk, kHookModeInTurn, kHookPriorityFirst, nullptr);
}

std::string reportTitleOf(const DocumentRecord& layout) {
    if (!layout.project) return layout.name.str();
    std::string title = layout.project->name.str();
    if (!layout.project->saveFacts.projectNamesLayoutsAfterFile && layout.project->layoutRecords().size() > 1)
        title += kTitleSeparator + layout.name.str();
    return title;
}

int16_t appendReportPath(const std::string& path, bool displayForm, uint8_t separator) {
    return appendReportLine(0, 0, displayForm ? DisplayPathText(path) : path, 0, separator, 0);
}

int16_t createReportFile(const std::string& path, FileReplacement* file) {
    // The report replaces an earlier one, but never what a link names nor a folder.
    if (!isPlainFileOrAbsent(path)) return dupFNErr;
    return FileReplacementBegin(path.c_str(), file);
}

int16_t writeReportFile(const std::string& path, DocumentRecord& layout, uint16_t options, CollectCopyList* list,
                        bool layoutCopied) {
    if (current) return fBsyErr;
    FileReplacement replacement;
    if (const int16_t err = createReportFile(path, &replacement)) return err;
    // However the report ends, also when a module's handler throws, no report stays current
    // and an unfinished temporary goes.
    struct Writing {
        FileReplacement& replacement;
        bool done = false;
        ~Writing() {
            current = nullptr;
            if (!done) FileReplacementAbandon(&replacement);
        }
    } writing{replacement};
    auto report = std::make_unique<Report>();
    report->reportFileRef = replacement.ref;
    current = report.get();
    int16_t result = 0;
    {
        DocumentSwitch use(layout.documentIndex);
        result = writeReport(layout, path, options, list, layoutCopied);
    }
    current = nullptr;
    if (result) return result;
    writing.done = true;
    return FileReplacementCommit(&replacement);
}
