#include "output/eps_sections.h"

#include <algorithm>
#include <cstring>

#include "document/document_operations.h"
#include "document/project_entries.h"
#include "colour/colour_table_queries.h"
#include "modules/hook_bus.h"
#include "modules/startup_resources.h"
#include "output/output_error.h"
#include "output/postscript_job.h"
#include "output/ps_stream.h"
#include "toolbox/clock.h"
#include "toolbox/fixed_math.h"
#include "toolbox/numbered_names.h"

namespace {

// Hooks the sections raise to every module.
constexpr int16_t kHookEpsHeaderResources = 145, kHookEpsPrologBegins = 146, kHookEpsSetupName = 147;
constexpr int16_t kHookEpsPlaced = 148, kHookEpsTrailer = 149, kHookEpsFirstPage = 122;
constexpr int16_t kHookEpsProcedures = 261, kHookEpsProceduresEnd = 262, kHookEpsSetupBegins = 263;
constexpr int16_t kHookEpsSetupBody = 264;
constexpr int16_t kProcSetList = 998;
constexpr int32_t kUnitEpsSections = 0x45505353;  // 'EPSS'
constexpr uint32_t kNl = kPsLineEndAfter, kBl = kPsSpaceAfter, kBoth = kPsSpaceBefore | kPsSpaceAfter;
constexpr uint32_t kBlankThenLine = kPsSpaceBefore | kPsLineEndAfter;
// The value of the font comments in the header: the lists follow in the trailer.
constexpr char kDeferred[] = "(atend)";
// A DCS plate inside the file: its offset follows this text.
constexpr char kPlateOffsetMark[] = "#";

struct HookWords {
    uint32_t words[3] = {};
    uint8_t flag = 0;
    uint8_t spare[3] = {};
};

void raise(int16_t hook, void* block = nullptr) {
    if (countHookHandlers(hook) > 0) callHookHandlers(kHookAllModules, hook, block, 0, nullptr);
}

void raiseWord(int16_t hook, uint32_t word) {
    HookWords block;
    block.words[2] = word;
    raise(hook, &block);
}

void ls(int16_t list, int16_t index, uint32_t flags = 0) { psWriteString(list, index, flags); }

std::string listEntry(int16_t list, int16_t index) {
    const std::vector<std::string> strings = psCountedList(list);
    return index >= 1 && size_t(index) <= strings.size() ? strings[size_t(index) - 1] : std::string();
}

void pieces(std::initializer_list<int16_t> ids) {
    for (int16_t id : ids) psWritePrologPiece(int16_t(-id));
}

// The extra procedure sets the job names: rich black (bit 7), marks and tiles (8, 10).
bool marksOrTiles(const EpsSectionsJob& job) { return job.extraProcSets & (1u << 8 | 1u << 10); }
bool richBlack(const EpsSectionsJob& job) { return job.extraProcSets & (1u << 7); }

// Whether the pass writes the prolog and setup sections (sections flags 0 or bit 0).
bool writesProlog(const EpsSectionsJob& job) { return job.sections == 0 || (job.sections & 1); }

// The procedure set's dictionary (named by the base name alone, as its pieces define it)
// begins; the pass's end ends it.
void beginProcSetDictionary(const std::string& name) {
    psWriteCString(name);
    ls(kPsProcedures, 10, kBlankThenLine);
}

// The procedure sets the pass's file uses: its own, and the marks' and rich black's.
std::vector<std::string> procSetsOf(const EpsSectionsJob& job) {
    std::vector<std::string> sets{procSetName(true, true)};
    if (marksOrTiles(job)) sets.push_back(listEntry(kProcSetList, 1));
    if (richBlack(job)) sets.push_back(listEntry(kProcSetList, 2));
    return sets;
}

// One resource list of the trailer: its comment before the first entry, a continuation
// before each further one; the bare comment when the list is empty, so that the header's
// deferral is answered.
void writeFontNameList(const std::vector<std::string>& procSets, const std::vector<std::string>& fonts,
                       int16_t firstIndex) {
    if (procSets.empty() && fonts.empty()) {
        ls(kPsLineParts, firstIndex, kNl);
        return;
    }
    bool first = true;
    const auto entry = [&](std::string_view kind, const std::string& name) {
        ls(kPsLineParts, first ? firstIndex : int16_t(1), kBl);
        first = false;
        psWriteText(kind, kBl);
        psWriteLine(psCommentText(name, 200));
    };
    for (const std::string& name : procSets) entry("procset", name);
    for (const std::string& name : fonts) entry(listEntry(kPsLineParts, 51), name);
}

Fixed inverseOf(Fixed scale) { return Fixed((int64_t(1) << 32) / (scale > 0 ? scale : 0x10000)); }

uint64_t streamPosition() {
    const PsStream* stream = currentPsStream();
    return stream ? stream->written() + stream->bytes.size() : 0;
}

}  // namespace

FixedRect epsPageArea(const EpsSectionsJob& job) { return job.hasClip ? job.clipBounds : job.pageRect; }

FixedRect epsBoundingBox(const EpsSectionsJob& job) {
    const FixedRect area = epsPageArea(job);
    const Fixed scale = job.jobScale > 0 ? job.jobScale : 0x10000;
    // The area's extent in 64 bits: a wide area's difference would not fit 32.
    const auto atScale = [scale](int64_t extent) {
        return Fixed(std::clamp<int64_t>((extent << 16) / scale, 0, INT32_MAX));
    };
    FixedRect box{};
    box.top = 0;
    box.left = 0;
    box.bottom = atScale(int64_t(area.bottom) - area.top);
    box.right = atScale(int64_t(area.right) - area.left);
    return box;
}

bool epsIntegerBoundingBox(const EpsSectionsJob& job, EpsIntegerBox* out) {
    const FixedRect box = epsBoundingBox(job);
    const auto down = [](Fixed v) { return int64_t(v) >> 16; };
    const auto up = [](Fixed v) { return (int64_t(v) + 0xFFFF) >> 16; };
    const int64_t values[] = {down(box.left), down(box.top), up(box.right), up(box.bottom)};
    for (int64_t v : values)
        if (v < INT16_MIN || v > INT16_MAX) return false;
    out->left = int16_t(values[0]);
    out->top = int16_t(values[1]);
    out->right = int16_t(values[2]);
    out->bottom = int16_t(values[3]);
    return true;
}

void writeEpsDocumentPrologue(const EpsSectionsJob& job) {
    writePostScriptJobHeader(job);
    if (writesProlog(job)) {
        writeEpsPrologSection(job);
        writeEpsSetupSection(job);
    } else {
        // Without the setup the file still opens the dictionary its pass's end closes (the
        // procedure set it needs supplies it), so that it never ends one of its reader's.
        beginProcSetDictionary(procSetName(false, false));
    }
    raise(kHookEpsPlaced);
    // The area's bottom left becomes the file's origin, at the EPS size.
    const FixedRect area = epsPageArea(job);
    psWriteNumberPair(Fixed(int64_t(job.pageRect.left) - area.left), Fixed(int64_t(job.pageRect.top) - area.bottom), 3);
    psWriteNumber(inverseOf(job.jobScale), 4);
    ls(kPsProcedures, 88, kNl);
}

void writePostScriptJobHeader(const EpsSectionsJob& job) {
    ls(kPsLineParts, 2, kNl);
    ls(kPsLineParts, 12, kBl);
    ls(kPsOperators, 18, kBl);
    psWriteLine(programVersion().text);
    // The document's name is the user's text: it goes through the comment writer.
    ls(kPsLineParts, 27, kBl);
    std::string name;
    if (DocumentRecord* record = layoutRecordOfId(DocumentId(job.documentId)))
        if (const StringBuffer* text = documentNameString(*record)) name = psCommentText(text->view(), 200);
    psWriteText(name, 0);
    ls(kPsOperators, 27, kBoth);
    psWriteText(std::to_string(job.firstPage), 0);
    if (job.lastPage != job.firstPage) {
        ls(kPsOperators, 42, kBoth);
        psWriteText(std::to_string(job.lastPage), 0);
    }
    ls(kPsOperators, 1, kNl);
    ls(kPsLineParts, 11, kBl);
    const int64_t now = ClockNow();
    psWriteLine(DateToText(now, 0) + " " + TimeToText(now, 0));
    // The resources are named once, in the trailer: the header defers both lists there.
    writeDocumentColourComments(job.colours, true);
    ls(kPsLineParts, 48, kBl);
    psWriteLine(kDeferred);
    ls(kPsLineParts, 47, kBl);
    psWriteLine(kDeferred);
    // The kind of data the file holds.
    const uint8_t e = job.dataEncoding;
    const uint16_t u = job.usageBits;
    if (e == 1 || (u & 0x9)) ls(kPsLineParts, 22, kNl);
    else if (e == 2 || (u & 0x4)) ls(kPsLineParts, 35, kNl);
    else ls(kPsLineParts, 4, kNl);
    ls(kPsLineParts, 34, kBl);
    psWriteInteger(job.languageLevel);
    psWriteLine("");
    // A box past 16 bits of points (a small scale on a large page) fails the export
    // rather than write a cut box.
    EpsIntegerBox whole;
    if (!epsIntegerBoundingBox(job, &whole)) throw OutputError(kOutputNotAccepted, kUnitEpsSections, __LINE__, 0);
    ls(kPsLineParts, 9, kBl);
    const int16_t box[4] = {whole.top, whole.left, whole.bottom, whole.right};
    psWriteRectIntegers(box);
    psWriteLine("");
    const FixedRect exact = epsBoundingBox(job);
    ls(kPsLineParts, 43, kBl);
    psWriteFixedDecimals(exact.left, 3);
    psWriteFixedDecimals(exact.top, 3);
    psWriteFixedDecimals(exact.right, 3);
    psWriteFixedDecimals(exact.bottom, 3);
    psWriteLine("");
    raiseWord(kHookEpsHeaderResources, 1);
    if (job.pass == 1 && (job.plateMode == 1 || job.plateMode == 2)) writeEpsPlateComments(job);
    ls(kPsLineParts, 19, kNl);
}

void writeEpsPrologSection(const EpsSectionsJob& job) {
    raise(kHookEpsPrologBegins);
    ls(kPsLineParts, 7, kBl);
    psWriteLine(procSetName(true, true));
    // A comment naming the set (its pair-list operator "L" would only trail the name).
    ls(kPsOperators, 4);
    psWriteLine(procSetName(true, false));
    pieces({1010, 1001});
    raise(kHookEpsProcedures);
    // The page's items need the text runs, image data, blend and screen procedures of the
    // procedure set as a printed page does.
    pieces({1011, 1012, 1013, 1014, 1015, 1016, 1018, 1019, 1020, 1021, 1022, 1041, 1009, 1026, 1042, 1043, 1024});
    raise(kHookEpsProceduresEnd);
    ls(kPsPieces, 129, kNl);
    ls(kPsProcedures, 11, kNl);
    ls(kPsLineParts, 23, kNl);
    if (richBlack(job)) {
        ls(kPsLineParts, 7, kBl), psWriteLine(listEntry(kProcSetList, 2));
        pieces({1007});
        ls(kPsLineParts, 23, kNl);
    }
    if (job.printFlags & (1u << 9 | 1u << 10)) {
        ls(kPsLineParts, 7, kBl), psWriteLine(listEntry(kProcSetList, 3));
        pieces({1029});
        ls(kPsLineParts, 23, kNl);
    }
    raiseWord(kHookEpsFirstPage, uint32_t(job.firstPage));
    ls(kPsLineParts, 24, kNl);
}

void writeEpsSetupSection(const EpsSectionsJob& job) {
    const std::string name = procSetName(false, false);
    ls(kPsLineParts, 8, kNl);
    raise(kHookEpsSetupName);
    beginProcSetDictionary(name);
    ls(kPsPieces, 18, kNl);
    raise(kHookEpsSetupBegins);
    ls(kPsPieces, 53, kBl);
    ls(kPsProcedures, (job.printFlags & (1u << 21)) ? 82 : 83, kBl);
    ls(kPsProcedures, 7, kBl);
    const Fixed scale = job.outputScale > 0 ? job.outputScale : 0x10000;
    psWriteNumber(Fixed((int64_t(0x3D70) * scale) >> 16), 3);
    ls(kPsPieces, 104, kNl);
    psWriteNumber(inverseOf(scale), 3);
    ls(kPsPieces, 119, kNl);
    pieces({1004});
    const bool separations = job.printFlags & (1u << 1);
    ls(kPsPieces, !separations && (job.outputOptions & 1u) && (job.outputOptions & (1u << 13)) ? 163 : 162, kNl);
    for (int16_t i : {164, 165, 166, 167}) ls(kPsPieces, i, kNl);
    if (job.runLength) pieces({1036});
    else pieces({int16_t(job.dataEncoding == 0 ? 1037 : job.dataEncoding == 2 ? 1038 : 1039)});
    if (job.outputOptions & 1u) {
        pieces({1000, 1003, 1035});
        if (!separations) pieces({1027});
    }
    pieces({1028, 1030});
    ls(kPsPieces, 118, kNl);
    if (job.downloadFonts) job.downloadFonts();
    ls(kPsPieces, 110, kNl);
    raise(kHookEpsSetupBody);
    ls(kPsPieces, 46, kNl);
    ls(kPsProcedures, 11, kNl);
    ls(kPsLineParts, 25, kNl);
    beginProcSetDictionary(name);
}

std::string epsPlateOffsetText(uint64_t start, uint64_t length) {
    std::string text = std::to_string(start) + " " + std::to_string(length);
    if (text.size() > kEpsPlatePlaceholderSize) return {};
    text.resize(kEpsPlatePlaceholderSize, ' ');
    return text;
}

std::string plateInkName(ColourTable* table, int16_t plate) {
    if (plate == 1 || (plate >= 5 && plate <= 7)) return std::string(psListString(kPsOperators, plate == 1 ? 25 : int16_t(plate + 23)));
    char name[257] = {};
    getColourInfo(table, plate, 0, 256, name);
    return name[0] ? std::string(name) : std::to_string(plate);
}

void writeEpsPlateComments(const EpsSectionsJob& job) {
    ColourTable* table = job.colours.table;
    for (int16_t plate : job.plates) {
        ls(kPsLineParts, 33, kBl);
        psWriteText(escapePsString(plateInkName(table, plate), true), 0);
        ls(kPsOperators, 16, kBoth);
        if (job.plateMode == 1) {
            ls(kPsOperators, 9, kBl);
            // A file name is outside text: the comment writer keeps it to its line.
            psWriteLine(psCommentText(job.plateFileName ? job.plateFileName(plate) : std::string(), 255));
        } else {
            psWriteText(kPlateOffsetMark, 0);
            if (job.plateOffsets) (*job.plateOffsets)[plate] = EpsPlateOffset{streamPosition(), 0};
            psWriteLine(std::string(kEpsPlatePlaceholderSize, ' '));
        }
    }
}

void addUniqueName(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void writeEpsFontComments(const EpsSectionsJob& job) {
    raise(kHookEpsTrailer);
    if (job.sections == 0) {
        ls(kPsProcedures, 29, kNl);
        ls(kPsLineParts, 28, kNl);
    } else if (job.sections & 4) {
        ls(kPsLineParts, 28, kNl);
    }
    std::vector<std::string> included, notIncluded;
    const auto sort = [&](const std::string& name) {
        if (name.empty()) return;
        const bool in = job.isFontInJobSet && job.isFontInJobSet(name);
        addUniqueName(in ? included : notIncluded, name);
    };
    for (const FontUse& use : job.fonts) sort(job.fontName ? job.fontName(use) : std::string());
    for (const std::string& name : job.fontNames) sort(name);
    // A file with its prolog supplies its procedure sets; one without needs them.
    const std::vector<std::string> sets = procSetsOf(job), none;
    writeFontNameList(writesProlog(job) ? sets : none, included, 48);
    writeFontNameList(writesProlog(job) ? none : sets, notIncluded, 47);
    flushCurrentPsStream();
}

// Nor the control characters a comment line cannot hold, so that a plate's comment names
// its file.
std::string fileNameText(std::string_view given) {
    std::string text;
    for (char c : given)
        if (c != '/' && uint8_t(c) >= 0x20 && c != 0x7F) text += c;
    const size_t first = text.find_first_not_of('.');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string plateFileReference(const std::string& epsPath, int16_t plate, ColourTable* table) {
    constexpr size_t kFileNameMaximum = 255;
    const size_t slash = epsPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : epsPath.substr(0, slash + 1);
    const std::string name = epsPath.substr(folder.size());
    if (name.empty()) return {};
    std::string part = ".";
    switch (plate) {
    case 1: part += "K"; break;
    case 5: part += "C"; break;
    case 6: part += "M"; break;
    case 7: part += "Y"; break;
    default: {
        char colour[257] = {};
        getColourInfo(table, plate, 0, 256, colour);
        const std::string text = fileNameText(colour);
        part += text.empty() ? std::to_string(plate) : text;
    }
    }
    const size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ending = dot == std::string::npos ? std::string() : name.substr(dot);
    // The plate's part stays whole, so that plates never share a file: the name's stem
    // gives way, keeping at least a byte.
    const size_t room = kFileNameMaximum - std::min(kFileNameMaximum, ending.size());
    part = CutToBytes(part, room > 1 ? room - 1 : 0);
    stem = CutToBytes(stem, room - part.size());
    const std::string plateName = stem + part + ending;
    // A name with no room left for the plate would be the EPS file itself.
    return plateName == name ? std::string() : folder + plateName;
}

void writeEpsEndOfFile() { psWriteString(kPsPieces, 28, kPsLineEndAfter); }
