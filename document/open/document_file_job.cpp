#include "document/open/document_file_job.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/document_file_io.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/open/open_document.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "fonts/font_service.h"
#include "fonts/font_families.h"
#include "modules/hook_bus.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"
#include "toolbox/random_source.h"
#include "toolbox/text_string.h"
#include "undo/undo_stack.h"

namespace {

const char kSource[] = "document_file_job";
constexpr int32_t kReadLine = 56;
constexpr int32_t kWriteLine = 40;

[[noreturn]] void readFailed(int32_t code) { throw FileErrorB(code, kSource, kReadLine); }

// The stored name of a 'C' layout entry: a counted text in 256 bytes.
constexpr int32_t kCountedNameBytes = 256;
// The mask table names the mask position by the low byte of its first word; the word's own
// position and 255 are moved to these.
constexpr int32_t kMaskEntry = 0;
constexpr uint32_t kMaskReplacements[2] = {17, 113};

uint32_t maskPosition(const std::vector<uint32_t>& table) {
    const uint32_t low = table[kMaskEntry] & 0xFF;
    if (low == static_cast<uint32_t>(kMaskEntry)) return kMaskReplacements[0];
    if (low == 255) return kMaskReplacements[1];
    return low;
}

// The context of the file key: the key words combined with the program's key material.
void keyContext(DocumentCipherContext& context, const uint32_t fileKey[4]) {
    const DocumentCipherSettings& program = documentCipherSettings();
    context.enciphers = 1;
    for (int i = 0; i < 4; ++i) context.key[i] = fileKey[i] ^ program.key[i];
}
void fileKeyOf(const DocumentCipherContext& context, uint32_t fileKey[4]) {
    const DocumentCipherSettings& program = documentCipherSettings();
    for (int i = 0; i < 4; ++i) fileKey[i] = context.key[i] ^ program.key[i];
}

// A part of the directory, selected for reading; 0 when the directory has none.
int32_t selectForReading(DocumentCodec& codec, const PartDirectory& directory, int16_t code) {
    const int32_t part = directory.partOf(code);
    if (part) codec.selectPart(part, false);
    return part;
}

void closeRead(DocumentCodec& codec, int32_t part) { DocumentCodec::checkRead(codec.file()->closePart(part)); }

std::vector<uint32_t> readWords(DocumentCodec& codec, int32_t count) {
    std::vector<uint32_t> words(static_cast<size_t>(count));
    for (uint32_t& w : words) codec.read(w);
    return words;
}

// Document indexes are 16-bit: a file names no more layouts than the table can open.
constexpr uint32_t kMaxLayoutsOfFile = 0x7FFF / 4;


}  // namespace

// ---- observers ----

bool addReaderObserver(DocumentFileJob* reader, ReaderObserver* observer) {
    if (!reader || !observer) return false;
    return reader->observers.insert(observer).second;
}

bool removeReaderObserver(DocumentFileJob* reader, ReaderObserver* observer) {
    if (!reader || !observer) return false;
    return reader->observers.erase(observer) != 0;
}

// ---- keys ----

std::vector<uint32_t> randomWords(int32_t count) {
    std::vector<uint32_t> words(static_cast<size_t>(std::max(count, 0)));
    if (!words.empty() && RandomBytes(words.data(), words.size() * sizeof(uint32_t)) != noErr)
        throw FileError(ioErr, kSource, kWriteLine);
    return words;
}

std::vector<uint32_t> keyPositions(uint32_t value, int32_t count, bool pack) {
    std::vector<uint32_t> positions;
    bool taken[256] = {};
    taken[255] = true;
    int32_t falling = 253;
    for (int32_t i = 0; i < count && i < 4; ++i) {
        uint32_t p = (value >> (8 * i)) & 0xFF;
        if (taken[p]) {
            while (falling >= 0 && taken[falling]) --falling;
            p = static_cast<uint32_t>(falling);
        }
        taken[p] = true;
        positions.push_back(p);
    }
    if (!pack) return positions;
    uint32_t packed = 0;
    for (size_t i = 0; i < positions.size(); ++i) packed |= positions[i] << (8 * i);
    return {packed};
}

// ---- storage ----

DocumentStorage::DocumentStorage(int16_t referenceNumber, bool ownsFile, std::string name)
    : isFile_(true), ownsFile_(ownsFile), referenceNumber_(referenceNumber), name_(std::move(name)) {
    int32_t length = 0;
    if (FileGetLength(referenceNumber_, &length) == noErr) size_ = length;
}

DocumentStorage::DocumentStorage(Handle memory, std::string name)
    : isFile_(false), memory_(memory), size_(memory ? HandleSize(memory) : 0), name_(std::move(name)) {}

DocumentStorage::~DocumentStorage() {
    if (isFile_ && ownsFile_ && referenceNumber_) FileClose(referenceNumber_);
}

OSErr DocumentStorage::readHeaderRecord(DocumentFileHeader& header) const {
    if (size_ < static_cast<int64_t>(sizeof header)) return eofErr;
    if (!isFile_) {
        std::memcpy(&header, *memory_, sizeof header);
        return noErr;
    }
    int32_t count = sizeof header;
    return FileReadAt(referenceNumber_, 0, &count, &header);
}

std::unique_ptr<DocumentFile> DocumentStorage::makeDocumentFile(const DocumentCipherContext* cipher,
                                                                uint16_t byteOrder, uint8_t versionLetter) {
    // A document holds the header block, the directory's block and at least one more: a
    // shorter storage is damaged, and the block layer would lay out a new file over it.
    if (size_ <= int64_t(kDocumentDirectoryBlock) * BlockStream::kBlockSize) readFailed(eofErr);
    std::unique_ptr<FormatHandler> handler = newFormatHandler(static_cast<char>(versionLetter));
    if (!handler) readFailed(kBadHeaderCode);
    handler->setExpansionBudget(std::max<int64_t>(size_ * kOpenExpansionFactor, kOpenExpansionFloor));
    const auto order = static_cast<ByteOrderWord>(byteOrder);
    std::unique_ptr<BlockDocumentFile> file =
        isFile_ ? std::make_unique<BlockDocumentFile>(cipher, referenceNumber_, false, std::move(handler),
                                                      kDocumentDirectoryBlock, order)
                : std::make_unique<BlockDocumentFile>(cipher, memory_, false, std::move(handler),
                                                      kDocumentDirectoryBlock, order);
    if (OSErr err = file->stream().openResult()) readFailed(err);
    return file;
}

// ---- the job ----

DocumentFileJob::DocumentFileJob(const FileSpec* fileSpec, int16_t refNum, int8_t granted, ProjectObject* project,
                                 DocumentRecord* layout, uint32_t flags)
    : project_(project), layout_(layout), flags_(flags) {
    if (refNum) {
        if (PermissionIsReadOnly(granted)) flags_ |= kOpenReadOnly;
        std::string name;
        if (fileSpec) name = fileSpec->name;
        storage_ = std::make_unique<DocumentStorage>(refNum, false, name);
        return;
    }
    if (!fileSpec || !FileSpecExists(*fileSpec)) throw FileErrorB(fnfErr, kSource, kReadLine);
    int16_t ref = 0;
    int8_t given = 0;
    // Reading only: opening a document never writes to it. The document is not made
    // read-only by that; it is read whole, and a save writes a file of its own.
    if (OSErr err = FileOpenSpec(*fileSpec, kFilePermissionRead, &ref, &given))
        throw FileErrorB(err, kSource, kReadLine);
    storage_ = std::make_unique<DocumentStorage>(ref, true, fileSpec->name);
}

DocumentFileJob::DocumentFileJob(Handle memory, uint32_t flags, std::string name)
    : storage_(std::make_unique<DocumentStorage>(memory, std::move(name))), flags_(flags) {}

DocumentFileJob::~DocumentFileJob() {
    documentFile_.reset();
    storage_.reset();
}

void DocumentFileJob::loadHeader() {
    if (headerLoaded_) return;
    if (OSErr err = storage_->readHeaderRecord(header_)) readFailed(err);
    headerLoaded_ = true;
    byteOrder_ = header_.byteOrder;
    version_ = headerFieldValue(header_.versionCode, byteOrder_);
    FileKindWord kind = static_cast<FileKindWord>(headerFieldValue(static_cast<int16_t>(header_.fileKind), byteOrder_));
    uint32_t suffix = 0;
    FourCharCode type = 0;
    fileSuffix_ = 0;
    if (mapFileKind(&kind, &suffix, &type)) fileSuffix_ = suffix;
}

bool DocumentFileJob::acceptsHeader() {
    try {
        loadHeader();
    } catch (const FileError& e) {
        headerError_ = static_cast<OSErr>(e.code());
        return false;
    }
    const bool order = byteOrder_ == kLittleEndianOrder || byteOrder_ == kBigEndianOrder;
    headerAccepted_ = order && fileSuffix_ != 0 && (version_ == 'C' || version_ == 'D') &&
                      header_.signature == kDocumentSignature;
    return headerAccepted_;
}

void DocumentFileJob::notifyProgress(int32_t step) {
    for (auto it = observers.rbegin(); it != observers.rend(); ++it) (*it)->progress(step);
}

DocumentRecord* DocumentFileJob::makeLayoutRecord(ProjectObject* project, const std::string& name,
                                                  uint32_t typeCode, uint8_t flag) {
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.allocateDocumentSlot(project, typeCode ? typeCode : fourCC("VDOC"), 0);
    if (index < 0) readFailed(memFullErr);
    DocumentRecord& layout = *table.documentAtIndex(index);
    layout.documentId = table.assignDocumentId(index);
    initDocumentRecord(layout);
    layout.name.assign(name.c_str());
    layout.layoutFlag = flag;
    layout.fileKind = static_cast<uint16_t>(header_.fileKind);
    layout.versionLetter = static_cast<uint8_t>(version_);
    if (flags_ & kOpenReadOnly) layout.readOnly = 1;
    if (project) {
        project->addLayoutToProject(index, true);
        project->assignLayoutKey(index);
    }
    return &layout;
}

void DocumentFileJob::raiseModelHook(int16_t hook, uint32_t value) {
    if (countHookHandlers(hook) == 0) return;
    ProjectReadBlock block{};
    block.value = value;
    block.version = version_;
    // A module that answers the cancel code ends the read.
    const int32_t result = callHookHandlers(kHookAllModules, hook, &block, 0,
                                            [](int16_t, int16_t, void*, int32_t answer) -> int32_t {
                                                return answer == kCancelledCode ? answer : 0;
                                            });
    if (result == kCancelledCode) readFailed(kCancelledCode);
}

void DocumentFileJob::announceLayout(DocumentRecord& layout) {
    if (countHookHandlers(kHookDocumentOpened) == 0) return;
    LayoutOpenedBlock block{};
    FileSpec fileSpec;
    if (storage_->isFile() && FileSpecOfRef(storage_->referenceNumber(), &fileSpec) == noErr) {
        block.volume = fileSpec.volume;
        block.folder = static_cast<uint32_t>(fileSpec.folder);
    }
    block.documentId = static_cast<uint32_t>(layout.documentId);
    block.version = version_;
    callHookHandlers(kHookAllModules, kHookDocumentOpened, &block, 0, nullptr);
}

void collectMissingFonts(const DocumentRecord& layout, std::vector<std::string>& out) {
    TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr;
    if (!tables || !tables->fontList1()) return;
    for (const NameListEntry& e : readNameList(tables->fontList1()))
        if (!e.family.empty() && fontServiceExists() && fontService().fontNumberOfName(e.family) == 0 &&
            std::find(out.begin(), out.end(), e.family) == out.end())
            out.push_back(e.family);
}

void DocumentFileJob::readFileKey() {
    DocumentCodec codec(documentFile_.get(), project_, layout_, versionLetter(), 0, false);
    const int32_t keyPart = partDirectory_.partOf(kFileKeyPart);
    // A file without a key part is plain.
    if (!keyPart) return;
    codec.selectPart(keyPart, false);
    if (isLibrary() || version_ < 'D') {
        for (uint32_t& w : fileKey_) codec.read(w);
        closeRead(codec, keyPart);
    } else {
        const std::vector<uint32_t> table = readWords(codec, kHiddenKeyWords);
        closeRead(codec, keyPart);
        const int32_t maskPart = selectForReading(codec, partDirectory_, kKeyMaskPart);
        if (!maskPart) readFailed(eofErr);
        const std::vector<uint32_t> mask = readWords(codec, kHiddenKeyWords);
        closeRead(codec, maskPart);
        const uint32_t positionsWord = mask[maskPosition(mask)];
        const std::vector<uint32_t> at = keyPositions(positionsWord, 4, false);
        for (int i = 0; i < 4; ++i) fileKey_[i] = positionsWord ^ table[at[static_cast<size_t>(i)]];
    }
    keyContext(cipher_, fileKey_);
    if (project_) {
        if (const int32_t stampPart = selectForReading(codec, partDirectory_, kStampPart)) {
            codec.read(stampWord_);
            closeRead(codec, stampPart);
        }
    }
}

void DocumentFileJob::readLayout(DocumentRecord& layout, int32_t part, bool modelParts) {
    DocumentReadOptions options;
    options.layoutPart = part;
    options.modelParts = modelParts;
    DocumentTable& table = documentTable();
    for (const LayoutEntry& entry : layoutList_) options.layouts.push_back(table.documentAtIndex(entry.index)->documentId);
    readLayoutFile(layout, *documentFile_, versionLetter(), options);
    collectMissingFonts(layout, missingFonts_);
}

void DocumentFileJob::readProjectParts() {
    DocumentFile& file = *documentFile_;
    DocumentCodec codec(&file, project_, layout_, versionLetter(), 0, false);
    if (const int32_t part = selectForReading(codec, partDirectory_, kLayoutDirectoryPart)) {
        layoutDirectory_.read(codec);
        closeRead(codec, part);
    }
    const int32_t listPart = selectForReading(codec, partDirectory_, kLayoutListPart);
    uint32_t count = 0;
    // A project file of one layout may hold no list: its layout is the root part.
    if (listPart) codec.read(count);
    else count = 1;
    // The count is bounded by the layouts that the directory names (each but the first
    // needs a part of its own, and the directory's entries were bounded by its part) and
    // by what the document table can open.
    if (count == 0 || count > kMaxLayoutsOfFile || count > uint32_t(layoutDirectory_.entries.size() + 1))
        readFailed(eofErr);
    notifyProgress(10);
    layoutList_.clear();
    struct Stored {
        uint32_t typeCode;
        std::string name;
        uint8_t flag;
    };
    std::vector<Stored> stored;
    if (!listPart) stored.push_back({fourCC("VDOC"), storage_->name(), 0});
    for (uint32_t i = 0; listPart && i < count; ++i) {
        Stored e{};
        if (version_ >= 'D') {
            uint32_t tag = 0;
            uint8_t letter = 0;
            codec.read(tag).read(letter).read(e.typeCode);
            StringBuffer name(kMaxDocumentNameLength);
            codec.readString(name);
            codec.read(e.flag);
            if (tag != kLayoutEntryTag) readFailed(eofErr);
            e.name = name.str();
        } else {
            codec.read(e.typeCode);
            char counted[kCountedNameBytes] = {};
            DocumentCodec::checkRead(file.readBytes(listPart, kCountedNameBytes, counted));
            const size_t length = std::min<size_t>(static_cast<uint8_t>(counted[0]), kMaxDocumentNameLength);
            e.name.assign(counted + 1, length);
        }
        stored.push_back(std::move(e));
    }
    uint32_t current = 0;
    if (listPart) {
        codec.read(current);
        if (version_ < 'D') {
            uint32_t unused = 0;
            codec.read(unused);
        }
        closeRead(codec, listPart);
    }
    // A position outside the list is damage, never an index.
    if (current >= count) readFailed(eofErr);
    currentLayout_ = static_cast<int32_t>(current);
    // Every later layout has its part before anything is made.
    std::vector<int32_t> parts{0};
    for (uint32_t i = 1; i < count; ++i) {
        const int32_t part = layoutDirectory_.partOf(static_cast<int16_t>(kLayoutCodeStep * int32_t(i)));
        if (!part || part == file.rootPartId()) readFailed(eofErr);
        parts.push_back(part);
    }
    for (const Stored& e : stored) {
        DocumentRecord* record = makeLayoutRecord(project_, e.name, e.typeCode, e.flag);
        layoutList_.push_back({record->documentIndex, e.typeCode, e.name});
    }
    // The first layout brings the model's parts: fonts, resource and text tables,
    // dispatchers and id table.
    DocumentTable& table = documentTable();
    readLayout(*table.documentAtIndex(layoutList_[0].index), 0, true);
    raiseModelHook(kHookResourceTablesRead, ObjectRefOf(project_->model.resourceTables));
    raiseModelHook(kHookProjectPartsRead, static_cast<uint32_t>(project_->projectId));
    notifyProgress(10);
    for (size_t i = 1; i < layoutList_.size(); ++i)
        readLayout(*table.documentAtIndex(layoutList_[i].index), parts[i], false);
    for (const LayoutEntry& entry : layoutList_) announceLayout(*table.documentAtIndex(entry.index));
    notifyProgress(10);
    layout_ = table.documentAtIndex(layoutList_[static_cast<size_t>(currentLayout_)].index);
    raiseModelHook(kHookProjectRead, static_cast<uint32_t>(project_->projectId));
    notifyProgress(10);
}

void DocumentFileJob::readDocument(ProjectObject*& project, DocumentRecord*& layout) {
    project = nullptr;
    layout = nullptr;
    struct UndoPause {
        UndoPause() { suspendUndo(1); }
        ~UndoPause() { suspendUndo(0); }
    } pause;
    if (!headerAccepted_ && !acceptsHeader()) readFailed(kBadHeaderCode);
    if (silentOpenMode && byteOrder_ != kLittleEndianOrder) readFailed(kOtherByteOrderCode);
    try {
        const std::string name = storage_->name().empty() ? std::string("Untitled") : storage_->name();
        if (isLibrary()) {
            layout_ = makeLayoutRecord(nullptr, name, 0, 0);
        } else {
            if (!projectRegistry) readFailed(paramErr);
            const String projectName(name.c_str());
            project_ = projectRegistry->createProject(&projectName, 2);
            if (!project_) readFailed(memFullErr);
        }
        project = project_;
        layout = layout_;
        documentFile_ = storage_->makeDocumentFile(&cipher_, byteOrder_, versionLetter());
        notifyProgress(10);
        partDirectory_ = readLayoutDirectory(*documentFile_, versionLetter());
        readFileKey();
        if (isLibrary()) {
            readLayout(*layout_, 0, true);
            raiseModelHook(kHookResourceTablesRead, ObjectRefOf(layout_->model->resourceTables));
        } else {
            readProjectParts();
        }
        notifyProgress(10);
        project = project_;
        layout = layout_;
    } catch (const ApiError& e) {
        // Errors of the layers below (the file's and the model's) end the read alike.
        project = project_;
        layout = layout_;
        errorContext_ = storage_->name();
        readFailed(e.code() ? e.code() : paramErr);
    } catch (const std::bad_alloc&) {
        project = project_;
        layout = layout_;
        errorContext_ = storage_->name();
        readFailed(memFullErr);
    }
}

// ---- writing ----

DocumentFileHeader documentFileHeaderOf(uint8_t versionLetter, uint16_t byteOrder, bool library) {
    DocumentFileHeader header{};
    const bool swapped = byteOrder != kLittleEndianOrder;
    const uint16_t kind = library ? kLibraryFileKind : kProjectFileKind;
    header.versionCode = swapped ? static_cast<int16_t>(versionLetter << 8) : static_cast<int16_t>(versionLetter);
    header.byteOrder = byteOrder;
    header.signature = kDocumentSignature;
    header.fileKind = swapped ? static_cast<uint16_t>(kind << 8 | kind >> 8) : kind;
    return header;
}

namespace {

// The document type code of the layouts written.
constexpr uint32_t kLayoutTypeCode = fourCC("VDOC");

void writeWords(DocumentCodec& codec, const std::vector<uint32_t>& words) {
    for (uint32_t w : words) codec.write(w);
}

void closeWritten(DocumentCodec& codec, int32_t part) { DocumentCodec::checkWrite(codec.file()->closePart(part)); }

// The file key: plain (four words) for 'C' and libraries, else hidden in a table of
// random words whose positions the key mask table names.
void writeFileKey(DocumentCodec& codec, const uint32_t key[4], bool hidden,
                  std::vector<std::pair<int16_t, int32_t>>& parts) {
    const int32_t keyPart = newSelectedPart(codec);
    if (!hidden) {
        writeWords(codec, std::vector<uint32_t>(key, key + 4));
        closeWritten(codec, keyPart);
        parts.push_back({kFileKeyPart, keyPart});
        return;
    }
    std::vector<uint32_t> table = randomWords(kHiddenKeyWords);
    const uint32_t value = randomWords(1)[0];
    const uint32_t positionsWord = keyPositions(value, 4, true)[0];
    const std::vector<uint32_t> at = keyPositions(positionsWord, 4, false);
    for (int i = 0; i < 4; ++i) table[at[static_cast<size_t>(i)]] = key[i];
    for (uint32_t& w : table) w ^= positionsWord;
    writeWords(codec, table);
    closeWritten(codec, keyPart);
    parts.push_back({kFileKeyPart, keyPart});

    std::vector<uint32_t> mask = randomWords(kHiddenKeyWords);
    mask[maskPosition(mask)] = positionsWord;
    const int32_t maskPart = newSelectedPart(codec);
    writeWords(codec, mask);
    closeWritten(codec, maskPart);
    parts.push_back({kKeyMaskPart, maskPart});
}

}  // namespace

void writeDocumentFile(DocumentFile& file, const std::vector<DocumentRecord*>& layouts, ProjectObject* project,
                       uint8_t versionLetter, const DocumentCipherContext* cipher, bool library) {
    if (layouts.empty() || (library && layouts.size() != 1) || (versionLetter != 'C' && versionLetter != 'D'))
        throw FileError(paramErr, kSource, kWriteLine);
    DocumentCodec codec(&file, project, layouts[0], versionLetter, 0, false);
    std::vector<std::pair<int16_t, int32_t>> fileParts;
    if (cipher && cipher->enciphers) {
        uint32_t key[4];
        fileKeyOf(*cipher, key);
        writeFileKey(codec, key, !library && versionLetter >= 'D', fileParts);
    }
    std::vector<int32_t> ids;
    for (DocumentRecord* layout : layouts) ids.push_back(layout->documentId);
    if (!library) {
        // The later layouts first, each in a part of its own.
        PartDirectory layoutDirectory;
        for (size_t i = 1; i < layouts.size(); ++i) {
            DocumentWriteOptions options;
            options.layoutPart = file.newPartId();
            options.modelParts = false;
            writeLayoutFile(*layouts[i], file, versionLetter, options);
            layoutDirectory.entries.push_back({static_cast<int16_t>(kLayoutCodeStep * int32_t(i)), options.layoutPart});
        }
        int32_t part = newSelectedPart(codec);
        layoutDirectory.write(codec);
        closeWritten(codec, part);
        fileParts.push_back({kLayoutDirectoryPart, part});

        part = newSelectedPart(codec);
        codec.write(static_cast<uint32_t>(layouts.size()));
        for (DocumentRecord* layout : layouts) {
            if (versionLetter >= 'D') {
                codec.write(kLayoutEntryTag).write(versionLetter).write(kLayoutTypeCode);
                codec.writeString(String(layout->name.c_str()));
                codec.write(layout->layoutFlag);
            } else {
                codec.write(kLayoutTypeCode);
                char counted[kCountedNameBytes] = {};
                const std::string name = layout->name.str();
                counted[0] = static_cast<char>(std::min<size_t>(name.size(), kCountedNameBytes - 1));
                std::memcpy(counted + 1, name.data(), static_cast<uint8_t>(counted[0]));
                DocumentCodec::checkWrite(file.writeBytes(part, kCountedNameBytes, counted, 0));
            }
        }
        codec.write(uint32_t{0});
        if (versionLetter < 'D') codec.write(uint32_t{0});
        closeWritten(codec, part);
        fileParts.push_back({kLayoutListPart, part});

        part = newSelectedPart(codec);
        codec.write(int16_t{0});
        closeWritten(codec, part);
        fileParts.push_back({kStampPart, part});
    }
    DocumentWriteOptions first;
    first.storyLayouts = ids;
    first.extraParts = fileParts;
    writeLayoutFile(*layouts[0], file, versionLetter, first);
}
