// SaveOptions: what one save writes and where, built on the stack for that save from the
// project's layouts (or one layout without project) and destroyed at its end. The document
// writer (document/save/document_writer.h) and the document file job read and set it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/files.h"
#include "toolbox/memory.h"

class DocumentRecord;
class ProjectObject;
class SafeSave;

// saveFlags: an OR over the layouts, then the project's own facts (see the constructor).
constexpr uint32_t kSaveFullRewrite = 0x0001;   // write a fresh file
constexpr uint32_t kSaveTemplate = 0x0002;      // a template (header kind 'VT')
constexpr uint32_t kSaveConverted = 0x0004;     // a layout was converted from an older format
constexpr uint32_t kSaveScramble = 0x0008;      // the scramble flag
constexpr uint32_t kSaveFreshFile = 0x0010;     // a layout asks for a fresh file
constexpr uint32_t kSaveKeepFile = 0x0020;      // the current file may not be written over
constexpr uint32_t kSaveCancel = 0x0040;        // a layout cancels the save after the checks
constexpr uint32_t kSaveChanged = 0x0200;       // something changed since the last save
constexpr uint32_t kSavePreview = 0x0400;       // a preview wanted
// saveMode: the project file keeper keeps the file (the write makes a copy); Save As.
constexpr uint8_t kSaveProjectFileMode = 0x80;
constexpr uint8_t kSaveAsMode = 0x01;
// saveStage: built, output open, the document file job writing, committing, finished.
constexpr int32_t kSaveStageBuilt = 0;
constexpr int32_t kSaveStageOutputOpen = 1;
constexpr int32_t kSaveStageWriting = 2;
constexpr int32_t kSaveStageCommitting = 3;
constexpr int32_t kSaveStageFinished = 4;

// The three-letter file type codes, stored low byte first ('J' at the bottom).
constexpr uint32_t fileTypeCodeOf(const char (&c)[4]) {
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16;
}
constexpr uint32_t kProjectTypeCode = fileTypeCodeOf("JVK");
constexpr uint32_t kProjectTemplateTypeCode = fileTypeCodeOf("JPT");
constexpr uint32_t kDocumentTypeCode = fileTypeCodeOf("JVD");
constexpr uint32_t kDocumentTemplateTypeCode = fileTypeCodeOf("JVT");

// The program's file types: 12 slots, the first four ours, the others for modules' types.
constexpr int kFileTypeSlots = 12;
uint32_t fileTypeCodeAt(int32_t index);  // an index outside 0..11 reads slot 0
int16_t fileTypeLookup(uint32_t code);   // the slot of a code; 0 when none holds it
// A module's file type takes a free slot (false when none is left or the code is 0).
bool registerFileType(uint32_t code);
// The suffix of a type ("jvk"), lower case; empty for a code that is not three letters.
std::string fileTypeSuffix(uint32_t code);

// The codes of a save besides the toolbox's.
constexpr int16_t kSaveRefusedCode = 315;      // the current file may not be written over
constexpr int16_t kBackupFailedCode = 320;     // written, but the backup copy failed
constexpr int16_t kSaveCancelledCode = 0x7FFF;

// A SaveReply names a target without asking: its record in a Handle, then the name.
#pragma pack(push, 1)
struct SaveReplyRecord {
    int16_t fileTypeIndex;  // negative reads as 0
    int16_t volume;
    int32_t folder;
    // then the name, a C string of at most 255 characters
};
#pragma pack(pop)
static_assert(sizeof(SaveReplyRecord) == 8);
// A reply naming volume/folder/name; null when it cannot be made.
Handle makeSaveReply(int16_t typeIndex, int16_t volume, int32_t folder, const std::string& name);
// The parts of a reply; false for a null, short or unterminated one.
bool readSaveReply(Handle reply, SaveReplyRecord* record, std::string* name);

struct SaveOptions {
    // Defaults of a bare record: a 'D' write with nothing asked (the add-on writers').
    SaveOptions();
    // The project form and the single-layout form.
    SaveOptions(ProjectObject* project, Handle reply, uint8_t modeByte, bool specsShared);
    SaveOptions(DocumentRecord* layout, Handle reply, uint8_t modeByte);
    ~SaveOptions();
    SaveOptions(const SaveOptions&) = delete;
    SaveOptions& operator=(const SaveOptions&) = delete;

    bool needsWrite() const;
    // Whether the target must be asked for (always asks: the interface's setting).
    bool needsSaveDialog() const;
    bool targetIsCurrentFile() const;
    void deriveFileType(uint8_t letter);
    // Throws FileError -50 for a change of kind the file cannot make.
    void checkFileTypeChange(Handle reply);
    // What the save dialog chose: the type, the letter, the preview and project-file bits.
    void takeDialogChoices(uint32_t code, uint8_t letter, bool preview, bool projectFile);
    // The target; takes its writability and names the first layout after it when the
    // project asks for that.
    bool takeTarget(const FileSpec& filePlace);
    void nameLayoutAfterTarget();
    void restoreLayoutName();
    // The letter, re-deriving the file type when it changed; answers the previous one.
    uint8_t setFormatLetter(uint8_t letter);
    // The reply's type index into the options (or the options' type into the reply).
    void syncReplyFileType(Handle reply);
    // A layout without project: what the save changes in it is kept when the options are
    // built and put back when the save fails.
    void captureLayoutState();
    void restoreLayoutSnapshot();

    // Fields the document file job reads and sets (keep their names).
    uint32_t saveFlags = 0;
    int32_t saveStage = kSaveStageBuilt;
    uint8_t formatLetter = 'D';
    uint8_t saveMode = 0;

    uint8_t lowestVersion = 'D';
    int16_t fileTypeIndex = 0;
    uint32_t fileTypeCode = kProjectTypeCode;
    uint32_t initialTypeCode = kProjectTypeCode;
    uint32_t requestedTypeCode = 0;
    int16_t outputRef = 0;
    int16_t projectFileRef = 0;
    std::string projectName;
    // The stamps of this save (the word is the one the file is written with).
    int32_t timeStampWord = 0;
    int32_t timeStampCode = 0;
    FileSpec targetSpec;
    FileSpec currentSpec;
    bool hasCurrentSpec = false;
    bool hasTarget = false;
    uint16_t backupNumber = 0;
    bool layoutWindowless = false;
    bool specsShared = false;
    bool fileTypeFrozen = false;
    bool targetWritable = true;
    bool currentWritable = false;
    bool saveAsCopy = false;
    bool targetChosen = false;
    ProjectObject* ownerProject = nullptr;
    DocumentRecord* ownerLayout = nullptr;
    std::unique_ptr<SafeSave> safeSave;
    std::string previousLayoutName;
    // The layouts marked in the save dialog when not all are: those alone are written, as
    // a copy into another file. Empty: all the layouts.
    std::vector<DocumentRecord*> chosenLayouts;

private:
    struct LayoutSnapshot {
        bool taken = false;
        uint8_t versionLetter = 0;
        bool converted = false;
        bool templateKind = false;
    };
    LayoutSnapshot layoutSnapshot_;

    void absorbLayout(const DocumentRecord& layout);
    void takeTimeStamps();
    // The file type derived, and what a reply asks of it.
    void takeReply(Handle reply, bool sync);
    void takeCurrentFile(const std::string& path);
};

// The two time stamps of a save, from a millisecond tick count in unsigned 32-bit
// arithmetic: t = ms x 3 / 50 (sixtieths of a second); the word is the low 16 bits of t / 2
// with its two bytes exchanged, the code the low 16 bits of t / 32, sign-extended, combined
// by exclusive or with kSaveStampCodeMask.
constexpr int32_t kSaveStampCodeMask = 0x5A;
int16_t saveTimeStampWord(uint32_t millis);
int32_t saveTimeStampCode(uint32_t millis);

// Whether the interface asks for a target on every save (off unless it sets it).
void setAlwaysAskForTarget(bool on);
bool alwaysAskForTarget();
