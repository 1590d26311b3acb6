/*
 * Gathers what one save has to know and settles which file type it writes. A constructor folds the
 * facts of the layouts into saveFlags, lowestVersion and backupNumber, looks at the current file,
 * derives the format letter and type code from them, and then reconciles that type with the reply
 * handle. The later steps (dialog choices, type check, target) change the same fields, and
 * needsWrite and needsSaveDialog answer from whatever those hold at the time. The file type table
 * and the packing of reply handles live here too, and the table is shared by all saves.
 */
#include "document/save/save_options.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "document/save/safe_save.h"
#include "document/save/save_facts.h"
#include "fileformat/document_file.h"
#include "fileformat/file_error.h"
#include "toolbox/clock.h"
#include "toolbox/file_facts.h"

namespace {

constexpr const char* kSource = "save_options.cpp";
constexpr int32_t kWriteLine = 40;

// Slots without a code here start as 0, which registerFileType takes as free. Slot 0 doubles as
// the fallback of fileTypeCodeAt and fileTypeLookup, so its code must stay first.
uint32_t gFileTypes[kFileTypeSlots] = {kProjectTypeCode, kProjectTemplateTypeCode, kDocumentTypeCode,
                                       kDocumentTemplateTypeCode};
bool gAlwaysAsk = false;

bool isTemplateCode(uint32_t code) {
    return code == kProjectTemplateTypeCode || code == kDocumentTemplateTypeCode;
}

// The version letter of a document file's header (its first 16-bit word, low byte first);
// 0 when it cannot be read.
uint8_t versionOfFile(const std::string& path) {
    int16_t ref = 0;
    if (path.empty() || FileOpenPath(path.c_str(), false, &ref) != noErr) return 0;
    uint8_t word[2] = {};
    int32_t count = 2;
    const OSErr err = FileReadAt(ref, 0, &count, word);
    FileClose(ref);
    // A nonzero high byte means the word is no version letter: bytes 44 00 (hex) give 'D', bytes
    // 44 01 give 0.
    return err == noErr && word[1] == 0 ? word[0] : 0;
}

// Compares path text, so one file reached by two different paths counts as two files. A place that
// yields no path equals nothing.
bool sameFile(const FileSpec& a, const FileSpec& b) {
    char pa[kFilePathMax], pb[kFilePathMax];
    if (FileSpecToPath(a, pa) != noErr || FileSpecToPath(b, pb) != noErr) return false;
    return std::strcmp(pa, pb) == 0;
}

}  // namespace

uint32_t fileTypeCodeAt(int32_t index) {
    return index < 0 || index >= kFileTypeSlots ? gFileTypes[0] : gFileTypes[index];
}

int16_t fileTypeLookup(uint32_t code) {
    for (int i = 0; i < kFileTypeSlots; ++i)
        if (code != 0 && gFileTypes[i] == code) return static_cast<int16_t>(i);
    return 0;
}

// Slots fill from the front and are not cleared again, so a code already held is met before the
// first free slot and is not entered twice. False means code 0 or a full table.
bool registerFileType(uint32_t code) {
    if (code == 0) return false;
    for (uint32_t& slot : gFileTypes) {
        if (slot == code) return true;
        if (slot == 0) {
            slot = code;
            return true;
        }
    }
    return false;
}

// The letters are read from the lowest byte up: 0x004B564A holds 4A, 56, 4B and gives "jvk". An
// unprintable byte among the three, zero included, or a nonzero top byte gives an empty suffix.
std::string fileTypeSuffix(uint32_t code) {
    std::string suffix;
    for (int i = 0; i < 3; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        if (!std::isprint(static_cast<unsigned char>(c))) return {};
        suffix += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return (code >> 24) ? std::string() : suffix;
}

// The block is the record, the name's bytes and a null. The limit of 255 matches readSaveReply,
// which looks for the null within 256 bytes. The caller disposes of the handle.
Handle makeSaveReply(int16_t typeIndex, int16_t volume, int32_t folder, const std::string& name) {
    if (name.size() > 255) return nullptr;
    Handle h = HandleNew(static_cast<int32_t>(sizeof(SaveReplyRecord) + name.size() + 1));
    if (!h) return nullptr;
    SaveReplyRecord record{typeIndex, volume, folder};
    std::memcpy(*h, &record, sizeof record);
    std::memcpy(*h + sizeof record, name.c_str(), name.size() + 1);
    return h;
}

bool readSaveReply(Handle reply, SaveReplyRecord* record, std::string* name) {
    if (!reply || !HandleIsValid(reply)) return false;
    const int32_t size = HandleSize(reply);
    if (size < static_cast<int32_t>(sizeof(SaveReplyRecord)) + 1) return false;
    // The record is filled before the name is checked, so after a false answer *record may have
    // changed while *name has not.
    std::memcpy(record, *reply, sizeof *record);
    const char* text = reinterpret_cast<const char*>(*reply) + sizeof *record;
    const size_t room = std::min<size_t>(static_cast<size_t>(size) - sizeof *record, 256);
    const void* end = std::memchr(text, 0, room);
    if (!end) return false;
    name->assign(text, static_cast<const char*>(end));
    return true;
}

// Milliseconds become sixtieths of a second, are halved, and the low 16 bits have their bytes
// swapped: 10,000 ms gives 600, then 300 (0x012C), then 0x2C01.
int16_t saveTimeStampWord(uint32_t millis) {
    const uint32_t t = millis * 3u / 50u;
    const uint32_t half = (t / 2u) & 0xFFFFu;
    return static_cast<int16_t>(((half & 0xFFu) << 8) | (half >> 8));
}

int32_t saveTimeStampCode(uint32_t millis) {
    const uint32_t t = millis * 3u / 50u;
    // The count divided by 32 is cut to 16 bits and sign-extended before the mask is applied, so
    // 0x8000 enters the XOR as 0xFFFF8000.
    return int32_t{static_cast<int16_t>((t / 32u) & 0xFFFFu)} ^ kSaveStampCodeMask;
}

void setAlwaysAskForTarget(bool on) { gAlwaysAsk = on; }
bool alwaysAskForTarget() { return gAlwaysAsk; }

SaveOptions::SaveOptions(ProjectObject* project, Handle reply, uint8_t modeByte, bool shared)
    : saveMode(modeByte), specsShared(shared), ownerProject(project) {
    if (!project) return;
    for (DocumentRecord* layout = project->firstLayoutOfProject(); layout;
         layout = project->nextLayoutOfProject(layout, false))
        absorbLayout(*layout);
    const ProjectSaveFacts& facts = project->saveFacts;
    // The project's own facts replace what the layouts gave for these three bits; the other bits
    // keep the sum of the layouts.
    saveFlags = (saveFlags & ~(kSaveFullRewrite | kSaveTemplate | kSaveChanged)) |
                (facts.converted ? kSaveFullRewrite : 0) | (facts.isTemplate ? kSaveTemplate : 0) |
                (project->modifiedState != 0 ? kSaveChanged : 0);
    if (project->model.documentFile) projectFileRef = project->model.documentFile->referenceNumber();
    // Must follow the reference number, which it clears when there is no usable file, and precede
    // formatLetter, since the file's header can still lower lowestVersion.
    takeCurrentFile(projectFilePath(*project));
    formatLetter = lowestVersion >= 'C' ? lowestVersion : 'D';
    takeTimeStamps();
    projectName = project->name.str();
    takeReply(reply, !specsShared);
}

SaveOptions::SaveOptions(DocumentRecord* layout, Handle reply, uint8_t modeByte)
    : saveMode(modeByte), ownerLayout(layout) {
    if (!layout) return;
    absorbLayout(*layout);
    if (layout->model && layout->model->documentFile) {
        projectFileRef = layout->model->documentFile->referenceNumber();
        takeCurrentFile(layout->model->documentFile->fileSpec());
    }
    // Replaces the version that takeCurrentFile may have taken from the file's header: here the
    // layout's own letter decides. A letter up to 'B' is written as 'D'.
    lowestVersion = static_cast<uint8_t>(layout->versionLetter);
    formatLetter = lowestVersion > 'B' ? lowestVersion : 'D';
    takeTimeStamps();
    projectName = layout->name.str();
    takeReply(reply, true);
    captureLayoutState();
}

void SaveOptions::takeTimeStamps() {
    const uint32_t millis = TickCountMillis();
    timeStampWord = saveTimeStampWord(millis);
    timeStampCode = saveTimeStampCode(millis);
}

void SaveOptions::captureLayoutState() {
    if (!ownerLayout) return;
    layoutSnapshot_.taken = true;
    layoutSnapshot_.versionLetter = static_cast<uint8_t>(ownerLayout->versionLetter);
    layoutSnapshot_.converted = ownerLayout->saveFacts.converted;
    layoutSnapshot_.templateKind = ownerLayout->saveFacts.templateKind;
}

// Version, converted and template state return to the snapshot, but fullRewrite and preview come
// from saveFlags as it now stands, so a preview choice made in takeDialogChoices is kept.
void SaveOptions::restoreLayoutSnapshot() {
    if (!ownerLayout || !layoutSnapshot_.taken) return;
    ownerLayout->versionLetter = layoutSnapshot_.versionLetter;
    LayoutSaveFacts& f = ownerLayout->saveFacts;
    f.converted = layoutSnapshot_.converted;
    f.templateKind = layoutSnapshot_.templateKind;
    f.fullRewrite = (saveFlags & kSaveFullRewrite) != 0;
    f.preview = (saveFlags & kSavePreview) != 0;
}

void SaveOptions::takeReply(Handle reply, bool sync) {
    deriveFileType(formatLetter);
    // Noted before the reply can change fileTypeCode, because checkFileTypeChange needs the type
    // the document started with.
    initialTypeCode = fileTypeCode;
    if (!reply) return;
    SaveReplyRecord record{};
    std::string name;
    if (readSaveReply(reply, &record, &name)) requestedTypeCode = fileTypeCodeAt(record.fileTypeIndex);
    if (sync) syncReplyFileType(reply);
}

SaveOptions::SaveOptions() { takeTimeStamps(); }
SaveOptions::~SaveOptions() = default;

void SaveOptions::takeCurrentFile(const std::string& path) {
    if (path.empty() || FileSpecFromPath(path.c_str(), &currentSpec) != noErr) {
        currentSpec = FileSpec{};
        hasCurrentSpec = false;
        projectFileRef = 0;
        return;
    }
    hasCurrentSpec = true;
    // A version of 0 means the header gave none; taking it into the minimum would make the file
    // look older than every format.
    if (const uint8_t version = versionOfFile(path)) lowestVersion = std::min(lowestVersion, version);
    currentWritable = FilePathWritable(path.c_str());
}

// Repeated calls only add flags, lower the version and raise the backup number. Layouts at 'D' and
// 'B' leave at most 'B', and backup numbers 3 and 7 leave at least 7.
void SaveOptions::absorbLayout(const DocumentRecord& layout) {
    const LayoutSaveFacts& f = layout.saveFacts;
    if (f.fullRewrite) saveFlags |= kSaveFullRewrite;
    if (f.templateKind) saveFlags |= kSaveTemplate;
    if (f.converted) saveFlags |= kSaveConverted;
    if (f.freshFile) saveFlags |= kSaveFreshFile;
    if (f.keepFile) saveFlags |= kSaveKeepFile;
    if (f.cancelSave) saveFlags |= kSaveCancel;
    if (f.preview) saveFlags |= kSavePreview;
    if (layout.modifiedState != 0) saveFlags |= kSaveChanged;
    lowestVersion = std::min<uint8_t>(lowestVersion, static_cast<uint8_t>(layout.versionLetter));
    backupNumber = std::max(backupNumber, f.backupNumber);
}

bool SaveOptions::needsWrite() const {
    return (saveFlags & (kSaveFullRewrite | kSaveTemplate | kSaveChanged)) || lowestVersion <= 'C';
}

bool SaveOptions::needsSaveDialog() const {
    // Project file mode skips only this group of reasons; the ones below lead to the dialog in
    // either mode.
    if (!(saveMode & kSaveProjectFileMode) &&
        ((saveFlags & (kSaveFullRewrite | kSaveTemplate | kSaveConverted | kSaveKeepFile)) || layoutWindowless))
        return true;
    return !hasCurrentSpec || (saveMode & kSaveAsMode) || alwaysAskForTarget() || lowestVersion <= 'C';
}

bool SaveOptions::targetIsCurrentFile() const {
    if (specsShared) return true;
    return hasCurrentSpec && hasTarget && !targetSpec.name.empty() && sameFile(targetSpec, currentSpec);
}

// Letters other than 'C' and 'D' keep the type code they find; the slot index is looked up again
// in each case.
void SaveOptions::deriveFileType(uint8_t letter) {
    if (letter == 'C' || letter == 'D') fileTypeCode = (saveFlags & kSaveTemplate) ? kProjectTemplateTypeCode : kProjectTypeCode;
    fileTypeIndex = fileTypeLookup(fileTypeCode);
}

uint8_t SaveOptions::setFormatLetter(uint8_t letter) {
    const uint8_t previous = formatLetter;
    formatLetter = letter;
    if (letter != previous && !fileTypeFrozen) deriveFileType(letter);
    return previous;
}

void SaveOptions::syncReplyFileType(Handle reply) {
    SaveReplyRecord record{};
    std::string name;
    if (!readSaveReply(reply, &record, &name)) return;
    const int32_t index = record.fileTypeIndex < 0 ? 0 : record.fileTypeIndex;
    const uint32_t code = fileTypeCodeAt(index);
    if ((formatLetter == 'C' || formatLetter == 'D') && (code == kProjectTypeCode || code == kProjectTemplateTypeCode)) {
        // An index past the table was read as slot 0's code, so the index becomes 0 to agree with
        // it.
        fileTypeIndex = static_cast<int16_t>(index < kFileTypeSlots ? index : 0);
        fileTypeCode = code;
        return;
    }
    const int16_t own = fileTypeLookup(fileTypeCode);
    // The reply gives way to the save's own type here. Only its first two bytes are overwritten,
    // which relies on the type index being the first field of SaveReplyRecord.
    std::memcpy(*reply, &own, sizeof own);
}

void SaveOptions::takeDialogChoices(uint32_t code, uint8_t letter, bool preview, bool projectFile) {
    formatLetter = letter;
    saveFlags = (saveFlags & ~kSavePreview) | (preview ? kSavePreview : 0);
    // Set directly and not through setFormatLetter, which could derive the code from the old
    // template bit; that bit is brought in line with the chosen code at the end.
    fileTypeCode = code;
    fileTypeIndex = fileTypeLookup(code);
    for (DocumentRecord* layout = ownerProject ? ownerProject->firstLayoutOfProject() : ownerLayout; layout;
         layout = ownerProject ? ownerProject->nextLayoutOfProject(layout, false) : nullptr)
        layout->saveFacts.projectFileMode = projectFile;
    saveFlags = (saveFlags & ~kSaveTemplate) | (isTemplateCode(code) ? kSaveTemplate : 0);
}

// Throws paramErr for a change of kind that is refused. The table bars crossing between project
// and document template, and between document and project template; a project may still become a
// project template. A document of another kind passes only when it goes from version 'B' to 'C' or
// later and the request does not contradict its template bit.
void SaveOptions::checkFileTypeChange(Handle reply) {
    if (!reply) throw FileError(paramErr, kSource, kWriteLine);
    if (targetIsCurrentFile() && initialTypeCode == requestedTypeCode) return;
    struct Refused { uint32_t from, to; };
    static constexpr Refused kRefused[] = {
        {kDocumentTypeCode, kProjectTemplateTypeCode},
        {kProjectTypeCode, kDocumentTemplateTypeCode},
        {kProjectTemplateTypeCode, kDocumentTypeCode},
        {kDocumentTemplateTypeCode, kProjectTypeCode},
    };
    const bool ours = initialTypeCode == kProjectTypeCode || initialTypeCode == kProjectTemplateTypeCode ||
                      initialTypeCode == kDocumentTypeCode || initialTypeCode == kDocumentTemplateTypeCode;
    if (ours) {
        for (const Refused& r : kRefused)
            if (r.from == initialTypeCode && r.to == requestedTypeCode) throw FileError(paramErr, kSource, kWriteLine);
    } else {
        if (!(lowestVersion == 'B' && formatLetter >= 'C')) throw FileError(paramErr, kSource, kWriteLine);
        const bool isTemplate = saveFlags & kSaveTemplate;
        if ((isTemplate && requestedTypeCode == kProjectTypeCode) ||
            (!isTemplate && requestedTypeCode == kProjectTemplateTypeCode))
            throw FileError(paramErr, kSource, kWriteLine);
    }
    // The template bit has to be set first, since deriveFileType chooses between project and
    // project template by it.
    saveFlags = (saveFlags & ~kSaveTemplate) | (isTemplateCode(requestedTypeCode) ? kSaveTemplate : 0);
    deriveFileType(formatLetter);
}

bool SaveOptions::takeTarget(const FileSpec& filePlace) {
    targetSpec = filePlace;
    hasTarget = true;
    char path[kFilePathMax];
    // A name not yet taken counts as writable, as does a place that yields no path; an existing
    // file is asked.
    targetWritable = FileSpecToPath(filePlace, path) != noErr || !FilePathTaken(path) || FilePathWritable(path);
    nameLayoutAfterTarget();
    return targetWritable;
}

void SaveOptions::nameLayoutAfterTarget() {
    if ((saveMode & kSaveProjectFileMode) || !ownerProject || !ownerProject->saveFacts.projectNamesLayoutsAfterFile) return;
    DocumentRecord* first = ownerProject->firstLayoutOfProject();
    if (!first) return;
    std::string name = FileSpecName(targetSpec);
    const size_t dot = name.rfind('.');
    // "Brochure.final.jvk" names the layout "Brochure.final"; a name whose only dot comes first is
    // used whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.empty() || name == first->name.str()) return;
    previousLayoutName = first->name.str();
    setDocumentName(*first, String(name));
}

void SaveOptions::restoreLayoutName() {
    // previousLayoutName is filled only when nameLayoutAfterTarget renames the layout, so an empty
    // one means there is no name to put back.
    if (!ownerProject || !ownerProject->saveFacts.projectNamesLayoutsAfterFile || previousLayoutName.empty()) return;
    if (DocumentRecord* first = ownerProject->firstLayoutOfProject()) setDocumentName(*first, String(previousLayoutName));
}
