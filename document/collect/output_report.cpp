#include "document/collect/output_report.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "document/collect/collect_copy_list.h"
#include "document/collect/collect_for_output.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "colour/colour_model.h"
#include "colour/builtin_colour_models.h"
#include "document/document_model.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "resources/style_text_services.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/api_error.h"
#include "toolbox/file_facts.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

// Strings of the report list.
enum ReportString : int16_t {
    kTitleOpen = 171,       // opens every section title
    kLayoutTitle = 12,      // the layout's name
    kFileLabel = 4,         // the layout's file
    kReportLabel = 5,       // the report's own file
    kPagesLabel = 7,        // the page count
    kFirstLine = 187,
    kProgressLabel = 217,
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
};
// The separator between a project's name and a layout's in a title.
constexpr const char* kTitleSeparator = " - ";

// The report being written.
struct Report {
    int16_t fileRef = 0;
    char buffer[kReportBufferBytes];
    int32_t count = 0;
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
int16_t flushReport() {
    Report& r = *current;
    if (r.count == 0 || r.failed) return r.failed;
    ReportChunkBlock block{};
    LentObjectRef count(&r.count);
    LentObjectRef buffer(r.buffer);
    block.fileRef = r.fileRef;
    block.countRef = count.ref();
    block.bufferRef = buffer.ref();
    if (countHookHandlers(kHookReportChunk) > 0)
        callHookHandlers(kHookModuleOrder, kHookReportChunk, &block, 0, nullptr);
    else
        writeReportChunk(&block);
    r.count = 0;
    if (block.result) r.failed = block.result;
    return r.failed;
}

// Appends bytes, writing the buffer whenever it fills: a piece of any length arrives whole.
int16_t appendBytes(const std::string& bytes) {
    Report& r = *current;
    size_t done = 0;
    while (done < bytes.size()) {
        if (r.count == kReportBufferBytes)
            if (const int16_t code = flushReport()) return code;
        const size_t room = static_cast<size_t>(kReportBufferBytes - r.count);
        const size_t n = std::min(room, bytes.size() - done);
        std::memcpy(r.buffer + r.count, bytes.data() + done, n);
        r.count += static_cast<int32_t>(n);
        done += n;
    }
    return 0;
}

int16_t appendPiece(const std::string& pieces, const std::string& text, int16_t indent, uint8_t separator,
                    int16_t trailingTabs) {
    if (!current) return kReportCancelled;
    if (current->failed) return current->failed;
    std::string piece(static_cast<size_t>(indent > 0 ? indent / 2 : 0), '\t');
    piece += pieces;
    piece += text;
    if (separator == kReportSemicolon) piece += "; ";
    else if (separator) piece += static_cast<char>(separator);
    if (trailingTabs > 0) piece.append(static_cast<size_t>(trailingTabs), '\t');
    // A piece that does not fit starts a fresh buffer.
    if (current->count + static_cast<int64_t>(piece.size()) > kReportBufferBytes)
        if (const int16_t code = flushReport()) return code;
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

void headerSection(DocumentRecord& layout, const std::string& reportPath) {
    appendReportLine(kReportStringList, kTitleOpen, listString(kReportStringList, kLayoutTitle) + layout.name.str(),
                     0, kReportReturn, 0);
    std::string file = layout.project ? layout.project->saveFacts.filePath : layout.saveFacts.filePath;
    appendReportLine(kReportStringList, kFileLabel, "", 0, kReportTab, 0);
    appendReportLine(0, 0, file, 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kReportLabel, "", 0, kReportTab, 0);
    appendReportLine(0, 0, reportPath, 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kPagesLabel, std::to_string(documentPageCount(layout)), 0, kReportReturn, 0);
}

// Every picture box of the layout's spreads (master spreads first), each chain in order.
template <class Visit>
void forEachPictureBox(DocumentRecord& layout, Visit visit) {
    const int32_t spreads = spreadCountOf(layout, true) + spreadCountOf(layout, false);
    for (int32_t n = 1; n <= spreads; ++n) {
        SpreadRecord* spread = spreadRecordAt(layout, n);
        if (!spread) continue;
        for (ItemObject* item = spread->firstItem; item; item = item->next)
            if (asPictureBox(item)) visit(item);
    }
}

int16_t picturesSection(DocumentRecord& layout, CollectCopyList* list, int32_t* copied, int32_t* counter) {
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kPicturesTitle, 0, kReportReturn, 0);
    bool found = false;
    int16_t result = 0;
    forEachPictureBox(layout, [&](ItemObject* item) {
        const std::string path = picturePathOf(item);
        if (path.empty() || result) return;
        found = true;
        appendReportLine(0, 0, path, 0, fileIsThere(path) ? kReportReturn : kReportNoSeparator, 0);
        if (!fileIsThere(path)) appendReportLine(kReportStringList, kMissing, "", 2, kReportReturn, 0);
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

// One H&J set, in full (its hyphenation and justification values) or by name alone. Its
// spacing is stored as offsets from 100 %.
void hjSetEntry(const HjSetRecord& set, bool full) {
    const std::string name = recordName(set.name);
    if (!full) {
        appendReportLine(0, 0, name, 2, kReportReturn, 0);
        return;
    }
    appendReportLine(0, 0, "", 0, kReportReturn, 0);
    appendReportLine2(kReportStringList, kTitleOpen, kReportStringList, kHjTitle, 0, kReportReturn, 0);
    appendReportLine(kReportStringList, kHjEntry, "", 0, kReportNoSeparator, 0);
    appendReportLine(kReportStringList, kHjName, name, 2, kReportReturn, 0);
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
    ResourceList& list = tables->hyphenationSets;
    for (int32_t i = 0; i < list.count(); ++i) {
        const ResourceObject* entry = list.resourceAtIndex(i);
        if (!entry || !entry->recordData()) continue;
        HjSetRecord set;
        std::memcpy(&set, entry->recordData(), sizeof set);
        hjSetEntry(set, full);
    }
}

}  // namespace

int16_t appendReportLine(int16_t list, int16_t index, const std::string& text, int16_t indent, uint8_t separator,
                         int16_t trailingTabs) {
    return appendPiece(listString(list, index), text, indent, separator, trailingTabs);
}

int16_t appendReportLine2(int16_t list1, int16_t index1, int16_t list2, int16_t index2, int16_t indent,
                          uint8_t separator, int16_t trailingTabs) {
    return appendPiece(listString(list1, index1) + listString(list2, index2), "", indent, separator, trailingTabs);
}

void appendModuleLines(int16_t section) {
    ReportLinesBlock block{};
    block.one = 1;
    block.section = section;
    callHookHandlers(kHookAllModules, kHookReportLines, &block, 0, nullptr);
    while (block.more && block.textRef) {
        const char* text = static_cast<const char*>(ObjectFromRef(block.textRef));
        if (!text) break;
        appendReportLine(0, 0, text, 0, kReportNoSeparator, 0);
        block.more = 0;
        block.textRef = 0;
        callHookHandlers(kHookAllModules, kHookReportLines, &block, 0, nullptr);
    }
}

int32_t apiAppendReportText(const char* text) {
    ApiCall call;
    if (!text) return call.fail(4);
    if (!current) return call.fail(13);
    return appendReportLine(0, 0, text, 0, kReportNoSeparator, 0);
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
    if (!layout.project->saveFacts.namesLayoutsAfterFile && layout.project->layoutRecords().size() > 1)
        title += kTitleSeparator + layout.name.str();
    return title;
}

int16_t writeReportFile(const std::string& path, DocumentRecord& layout, uint16_t options, CollectCopyList* list) {
    if (current) return fBsyErr;
    // The report replaces an earlier one, but never what a link names nor a folder.
    if (!isPlainFileOrAbsent(path)) return dupFNErr;
    FileReplacement replacement;
    if (const OSErr err = FileReplacementBegin(path.c_str(), &replacement)) return err;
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
    report->fileRef = replacement.ref;
    current = report.get();
    int16_t result = 0;
    {
        DocumentSwitch use(layout.documentIndex);
        int32_t copied = 0, counter = 0;
        appendReportLine(kReportStringList, kFirstLine, "", 0, kReportReturn, 0);
        if (collectProgressStep(listString(kReportStringList, kProgressLabel), reportTitleOf(layout), 0, 1))
            result = kReportCancelled;
        if (!result) {
            appendModuleLines(1);
            if (options & kReportHeader) headerSection(layout, path);
            // Written now; a failure of it stays the report's result.
            flushReport();
        }
        for (int16_t section = 2; section <= kReportSectionCount && !result; ++section) {
            appendModuleLines(section);
            if (section == 3 && (options & kReportPictures)) result = picturesSection(layout, list, &copied, &counter);
            if (section == 5 && (options & (kReportHjSetsFull | kReportHjSetNames)))
                hjSetsSection(layout, (options & kReportHjSetsFull) != 0);
        }
        if (!result) appendReportLine(0, 0, "", 0, kReportReturn, 0);
        if (!result) result = flushReport();
        if (!result) result = current->failed;
    }
    current = nullptr;
    if (result) return result;
    writing.done = true;
    return FileReplacementCommit(&replacement);
}
