// DocumentFileJob: one document file of format 'C' or 'D' read into a project with its
// layouts, or into the single layout of a library, and the writer of the same container.
// The job owns its storage (a file by reference number or a memory image), the block file
// over it and the cipher context rebuilt from the file key; it lives for one read.
//
// The container: the 16-byte header, then the block layout. The root part holds the first
// layout (document/document_file_io.h) with the model's parts; its directory also names
// the file's own parts: the file key, the layout directory (the root parts of the other
// layouts), the layout list and the stamp word.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/document_file_info.h"
#include "document/document_index.h"
#include "document/document_operations.h"
#include "document/save/save_options.h"
#include "fileformat/document_cipher.h"
#include "fileformat/file_kinds.h"
#include "fileformat/part_directory.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class DocumentFile;
class DocumentRecord;
struct DocumentWriteOptions;
class FileProgress;
class ProjectObject;
class ResourceTables;

// Codes of the file's own parts, in the directory stored with the first layout.
constexpr int16_t kFileKeyPart = 0;
constexpr int16_t kKeyMaskPart = 20;
constexpr int16_t kLayoutDirectoryPart = 100;
constexpr int16_t kLayoutListPart = 102;
constexpr int16_t kStampPart = 103;
// The project's version stamps (ProjectObject::versionHistory, 4 bytes each).
constexpr int16_t kProjectStampsPart = 104;
constexpr int16_t kPreviewPart = 105;
// The project's module data (ProjectObject::moduleData); 101, 106 and 107 are the shared
// content's (shared/shared_content_file.h).
constexpr int16_t kProjectModuleDataPart = 108;
// The layout at position n (from 1) of the layout list is under code 100 x n of the
// layout directory; the first layout is the root part.
constexpr int32_t kLayoutCodeStep = 100;
// The tag of a stored layout entry from format 'D' on.
constexpr uint32_t kLayoutEntryTag = 262;
// Words of the hidden key and of the key mask table.
constexpr int32_t kHiddenKeyWords = 255;
// The block where the directory of a document file starts (block 1 holds the header).
constexpr int32_t kDocumentDirectoryBlock = 2;
// What all the compressed parts of one open may unpack to: this many times the file's
// size, and at least the floor (small files hold small parts).
constexpr int64_t kOpenExpansionFactor = 64;
constexpr int64_t kOpenExpansionFloor = 4 << 20;

// The share of the progress bar that the spreads and items of all layouts move through,
// in a read or a write, divided among the layouts.
constexpr int32_t kItemsProgressShare = 60;

// The kind word of a project's header (a library's is kLibraryFileKind).
constexpr FileKindWord kProjectFileKind = fileKindWord("VK");

// Codes of an open besides the toolbox's: a header that is not one of ours, and a file in
// the other byte order while nothing may be asked.
constexpr int16_t kBadHeaderCode = 69;
constexpr int16_t kOtherByteOrderCode = 88;
constexpr int16_t kCancelledCode = 0x7FFF;

// Bits of fileOperationFlags that the open tests.
constexpr uint32_t kOpenHidden = 0x0001;
constexpr uint32_t kOpenQuiet = 0x0002;
// The settings question is answered beforehand: use the program's, or with the second bit
// keep the document's.
constexpr uint32_t kOpenPresetSettings = 0x0008;
constexpr uint32_t kOpenPresetKeepSettings = 0x0010;
constexpr uint32_t kOpenReadOnly = 0x0020;
constexpr uint32_t kOpenAltHeld = 0x0100;
constexpr uint32_t kOpenCtrlHeld = 0x0200;
constexpr uint32_t kOpenAllHeld = 0x0400;
constexpr uint32_t kOpenShiftHeld = 0x1000;
constexpr uint32_t kOpenKeyOptions = kOpenAltHeld | kOpenCtrlHeld | kOpenAllHeld | kOpenShiftHeld;

// Hooks of a read: a layout read (46), the resource tables read (730), a project's own
// parts read (911), a project read (975).
constexpr int16_t kHookDocumentOpened = 46;
constexpr int16_t kHookResourceTablesRead = 730;
constexpr int16_t kHookProjectPartsRead = 911;
constexpr int16_t kHookProjectRead = 975;

// Hook 46: the file's volume and folder, the layout's DocumentId and the version.
#define LAYOUT_OPENED_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(volume, 8, int16_t, swap)        \
    FIELD(pad, 10, int16_t, swap)          \
    FIELD(folder, 12, uint32_t, swap)      \
    FIELD(documentId, 16, uint32_t, swap)  \
    FIELD(version, 20, int16_t, swap)      \
    FIELD(pad2, 22, int16_t, swap)
GALLEY_RECORD(LayoutOpenedBlock, 24, LAYOUT_OPENED_BLOCK_FIELDS)
// Tells modules that the layout was read from the file of the reference number (-1: none)
// in the format version (hook 46, when it has handlers).
void announceOpenedLayout(const DocumentRecord& layout, int16_t fileRef, int16_t version);
// Hooks 730, 911 and 975: offset 8 the resource tables (an object reference) or the
// project id, offset 12 the version.
#define PROJECT_READ_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(value, 8, uint32_t, swap)        \
    FIELD(version, 12, int16_t, swap)      \
    FIELD(pad, 14, int16_t, swap)
GALLEY_RECORD(ProjectReadBlock, 16, PROJECT_READ_BLOCK_FIELDS)

// Hooks of a write: before a library's header (385), before and after each layout's
// parts (609, 610; 610 also with the code of a layout that failed), and the resource
// tables about to be written from format 'D' on (732).
constexpr int16_t kHookWriteHeader = 385;
constexpr int16_t kHookWriteLayout = 609;
constexpr int16_t kHookLayoutWritten = 610;
constexpr int16_t kHookWriteResourceTables = 732;

// Hook 385: the storage's reference number and the header's fields, which a handler may
// change (the byte order excepted: the parts are written in 'II'), its answer, the
// layout's DocumentId and the version 68.
#define WRITE_HEADER_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(referenceNumber, 8, int16_t, swap) \
    FIELD(byteOrder, 10, uint16_t, swap)   \
    FIELD(signature, 12, uint32_t, swap)   \
    FIELD(kind, 16, uint16_t, swap)        \
    FIELD(word18, 18, int16_t, swap)       \
    FIELD(word20, 20, uint32_t, swap)      \
    FIELD(answer, 24, int16_t, swap)       \
    FIELD(pad, 26, int16_t, swap)          \
    FIELD(documentId, 28, uint32_t, swap)  \
    FIELD(version, 32, int16_t, swap)      \
    FIELD(pad2, 34, int16_t, swap)         \
    FIELD(pad3, 36, uint32_t, swap)
GALLEY_RECORD(WriteHeaderBlock, 40, WRITE_HEADER_BLOCK_FIELDS)
// Hooks 609 and 610: the version letter (609) or the result (610), the storage's
// reference number and the layout's DocumentId.
#define LAYOUT_WRITE_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(value, 8, int16_t, swap)         \
    FIELD(referenceNumber, 10, int16_t, swap) \
    FIELD(documentId, 12, uint32_t, swap)
GALLEY_RECORD(LayoutWriteBlock, 16, LAYOUT_WRITE_BLOCK_FIELDS)

// The kind word of a template project's header.
constexpr FileKindWord kTemplateFileKind = fileKindWord("VT");

// Draws the preview of a project's current layout (the interface installs it): a picture
// of the layout's view in the rectangle, as the stored form of the version letter; null
// when nothing was drawn.
using PreviewDrawer = Handle (*)(DocumentRecord& layout, int16_t left, int16_t top, int16_t right,
                                 int16_t bottom, uint8_t versionLetter);
PreviewDrawer setPreviewDrawer(PreviewDrawer drawer);

// Told of a read's progress and of its messages, from the last observer added to the first.
class ReaderObserver {
public:
    virtual ~ReaderObserver() = default;
    virtual void progress(int32_t step) = 0;
    virtual void message(const std::string& text) = 0;
};

// A layout of a project in file order.
struct LayoutEntry {
    DocumentIndex index = -1;
    uint32_t typeCode = 0;
    std::string name;
};

// The bytes of the file: a file by reference number or a memory image. Reads never go
// beyond the size seen when the storage was made.
class DocumentStorage {
public:
    DocumentStorage(int16_t referenceNumber, bool ownsFile, std::string name);
    DocumentStorage(Handle memory, std::string name);
    ~DocumentStorage();
    DocumentStorage(const DocumentStorage&) = delete;
    DocumentStorage& operator=(const DocumentStorage&) = delete;

    bool isFile() const { return isFile_; }
    int16_t referenceNumber() const { return referenceNumber_; }
    const std::string& name() const { return name_; }
    int64_t storageSize() const { return size_; }
    // The 16 bytes of the header; -39 for a storage shorter than that.
    OSErr readHeaderRecord(DocumentFileHeader& header) const;
    // The block file over the storage; throws FileErrorB for a storage too short to hold
    // a document's directory (opening never lays out a new file) or a damaged directory.
    std::unique_ptr<DocumentFile> makeDocumentFile(const DocumentCipherContext* cipher, uint16_t byteOrder,
                                                   uint8_t versionLetter);
    void releaseFile() { ownsFile_ = false; }

private:
    bool isFile_;
    bool ownsFile_ = false;
    int16_t referenceNumber_ = 0;
    Handle memory_ = nullptr;
    int64_t size_ = 0;
    std::string name_;
};

class DocumentFileJob {
public:
    // Over a file the caller opened (refNum, its granted permission) or, with refNum 0, the
    // file the FileSpec names, opened here for reading; -43 when it is no regular file.
    // Throws FileErrorB.
    DocumentFileJob(const FileSpec* fileSpec, int16_t refNum, int8_t granted, ProjectObject* project,
                    DocumentRecord* layout, uint32_t flags);
    // Over a memory image of a whole file (the caller keeps the handle).
    DocumentFileJob(Handle memory, uint32_t flags, std::string name);
    // A writer into output (the caller's; its header area is written too): the project's
    // layouts, or with a null project the one layout (a library when its record says so).
    // layouts empty: all of the project's. The options may be null.
    DocumentFileJob(DocumentFile& output, ProjectObject* project, DocumentRecord* layout,
                    std::vector<DocumentRecord*> layouts, SaveOptions* options,
                    const DocumentCipherContext* cipher = nullptr);
    ~DocumentFileJob();
    DocumentFileJob(const DocumentFileJob&) = delete;
    DocumentFileJob& operator=(const DocumentFileJob&) = delete;

    // The header is of format 'C' or later with the program's signature.
    bool acceptsHeader();
    // Reads the file. Both outputs get what was made, also when the read throws, so that
    // the caller can dispose of a half-read project or layout.
    void readDocument(ProjectObject*& project, DocumentRecord*& layout);

    // Writes the document into the output: its parts, directory and header, in 'II'.
    // Throws FileError.
    void writeDocument();
    // The stamp word the last write made.
    int16_t writtenStamp() const { return stampWord_; }

    // Facts of the file without making a project (no layout is made, nothing is trusted).
    // The position of the current layout and the count; a library answers 0 and 0.
    void peekLayoutCount(uint32_t& current, uint32_t& count);
    // The document type code of the layout at a position; 0 beyond the count, unchanged
    // for a library.
    void peekLayoutType(uint32_t position, uint32_t& typeCode);
    // The preview of part 105 (the caller owns it); null for a library, a file not in
    // 'II' or a file without one.
    Handle peekPreview();
    // The stored settings record (a DocumentSettingsRecord's bytes) of the layout at a position, or
    // with useCurrent of the current layout (a library: its layout), in host order: 0;
    // paramErr for a position beyond the list and resNotFound for a layout that stores
    // none, the buffer unchanged. A damaged part throws FileErrorB.
    int16_t peekLayoutHeader(uint8_t* buffer, uint32_t position, bool useCurrent);
    // A module data value of the layout at a position (a library: its layout): the first
    // 32-bit word of its block under the code (index 0), in host order; 0 beyond the
    // list, without such a block or for a block shorter than a word.
    void peekModuleValue(uint32_t position, FourCharCode code, uint32_t& value);

    const DocumentFileHeader& header() const { return header_; }
    uint8_t versionLetter() const { return static_cast<uint8_t>(version_); }
    bool isLibrary() const { return fileSuffix_ == kLibrarySuffix; }
    const std::vector<LayoutEntry>& layoutList() const { return layoutList_; }
    const PartDirectory& partDirectory() const { return partDirectory_; }
    const std::string& errorContext() const { return errorContext_; }
    // Why the header could not be read (a storage too short for it); 0 when it was read.
    OSErr headerError() const { return headerError_; }
    // The fonts that the layouts name and this machine lacks, by name.
    const std::vector<std::string>& missingFonts() const { return missingFonts_; }
    // The block file of the read, once made (null before).
    DocumentFile* documentFile() const { return documentFile_.get(); }

    std::set<ReaderObserver*> observers;
    // The first document check of each layout asks its question (alert 520) whatever it finds.
    bool forceCheckQuestion = false;

    static constexpr uint32_t kLibrarySuffix = 0x4C564A;  // "JVL"

private:
    void loadHeader();
    void notifyProgress(int32_t step);
    DocumentRecord* makeLayoutRecord(ProjectObject* project, const std::string& name, uint32_t typeCode,
                                     uint8_t flag);
    void readFileKey();
    void readProjectParts();
    void readLayout(DocumentRecord& layout, int32_t part, bool modelParts);
    void announceLayout(DocumentRecord& layout);
    void completeLayouts();
    void raiseModelHook(int16_t hook, uint32_t value);
    // Writing.
    void prepareWrite();
    void writeHeader();
    void writeLayouts(const DocumentCipherContext* cipher);
    void writeLayoutParts(size_t index, DocumentWriteOptions& options);
    void layoutWritten(int16_t result, size_t index);
    void raiseResourceTablesHook(ResourceTables& tables);
    int32_t writePreviewPart();
    // Peeks.
    void openCodec();
    void readLayoutList(uint32_t& count, std::vector<uint32_t>* typeCodes, uint32_t* current,
                        PartDirectory* layouts = nullptr);
    // The part of the layout at a position (0: the root); -1 beyond the list.
    int32_t peekLayoutPart(uint32_t position, bool useCurrent);
    // The file key, read once for the peeks that read stored handles.
    void readPeekKey();

    std::unique_ptr<DocumentStorage> storage_;
    std::unique_ptr<DocumentFile> documentFile_;
    ProjectObject* project_ = nullptr;
    DocumentRecord* layout_ = nullptr;
    DocumentFileHeader header_{};
    int16_t version_ = 0;
    uint16_t byteOrder_ = 0x4949;
    uint32_t fileSuffix_ = 0;
    uint32_t flags_ = 0;
    bool headerAccepted_ = false;
    bool headerLoaded_ = false;
    bool peekKeyRead_ = false;
    OSErr headerError_ = noErr;
    DocumentCipherContext cipher_{};
    uint32_t fileKey_[4] = {};
    int16_t stampWord_ = 0;
    PartDirectory partDirectory_;
    PartDirectory layoutDirectory_;
    std::vector<LayoutEntry> layoutList_;
    int32_t currentLayout_ = 0;
    std::string errorContext_;
    std::vector<std::string> missingFonts_;
    // Writing: the output, the layouts written, the options and the progress.
    DocumentFile* output_ = nullptr;
    std::vector<DocumentRecord*> layouts_;
    SaveOptions* options_ = nullptr;
    const DocumentCipherContext* writeCipher_ = nullptr;
    bool writesCopy_ = false;
    bool library_ = false;
    std::unique_ptr<FileProgress> progress_;
};

// The font families that the layout's text names and this machine lacks, in order, each
// once; appended to out.
void collectMissingFonts(const DocumentRecord& layout, std::vector<std::string>& out);

// Observers of a job; a null observer is refused.
bool addReaderObserver(DocumentFileJob* reader, ReaderObserver* observer);
bool removeReaderObserver(DocumentFileJob* reader, ReaderObserver* observer);

// count words from the system's cryptographic random source; throws FileError when the
// draw fails (never zeros).
std::vector<uint32_t> randomWords(int32_t count);
// Where randomWords draws from: the system's source, unless a program that must write the
// same bytes on each run (the seed writer) puts a repeatable one in place. Answers the
// source that was in place; null puts the system's back.
using RandomWordsSource = void (*)(uint32_t* words, size_t count);
RandomWordsSource setRandomWordsSource(RandomWordsSource source);
// The four distinct key positions below 255 that the bytes of value give: a byte that is
// not 255 and not yet taken, else the next free one of a counter falling from 253. With
// pack, position i in byte i of the answer's first element.
std::vector<uint32_t> keyPositions(uint32_t value, int32_t count, bool pack);

// The layout a save records as current: the front view's when it is the project's, else
// the first; a layout whose flag is set gives way to the next one that is not flagged.
DocumentIndex currentLayoutIndex(ProjectObject* project);

// Writes the layouts (of a project, or the one layout of a library) as a document file of
// the letter ('C' or 'D') in the file's byte order (a converter's 'MM' among them), its key
// drawn at random when enciphered, through the job's writer. The header is the caller's
// (documentFileHeaderOf). Throws FileError.
void writeDocumentFile(DocumentFile& file, const std::vector<DocumentRecord*>& layouts, ProjectObject* project,
                       uint8_t versionLetter, const DocumentCipherContext* cipher, bool library);
// The header of a project or library file of the letter in the byte order.
DocumentFileHeader documentFileHeaderOf(uint8_t versionLetter, uint16_t byteOrder, bool library);
