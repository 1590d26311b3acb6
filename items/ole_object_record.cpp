// OLE object records of picture boxes, the root storage of object storages, and the
// stored bytes of objects.
#include "items/ole_object_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "document/document_record.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_item.h"
#include "pictures/boxes/clipboard_metafile.h"
#include "pictures/boxes/picture_import.h"
#include "undo/undo_stack.h"
#include "toolbox/clipboard.h"
#include "toolbox/ole1_stream.h"
#include "toolbox/ole_monikers.h"
#include "toolbox/ole_clipboard.h"

namespace {

// The one root storage of the program and the number for the next object name. The counter only
// rises while the root exists, so names made from it are not handed out again after their storage
// is destroyed.
struct ObjectStorageManager {
    OleStorage* root = nullptr;
    std::u16string rootName;
    uint32_t counter = 0;
} storageManager;

// Widens byte by byte. The cast through uint8_t keeps bytes above 0x7F from being sign-extended:
// 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string wide(const char* text) {
    std::u16string out;
    for (const char* p = text; *p; ++p) out.push_back(char16_t(uint8_t(*p)));
    return out;
}

// Null means that the block could not be had. An empty vector asks for a block of size 0, so
// callers test the handle and not the size.
Handle bytesHandle(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(int32_t(bytes.size()));
    if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The record's block as a record; the block stays locked while a box holds it.
OleObjectRecord* recordIn(Handle block) {
    // A block too small for a record is treated as no record, so the callers need just the one
    // null test.
    if (!block || HandleSize(block) < int32_t(sizeof(OleObjectRecord))) return nullptr;
    return HandleAs<OleObjectRecord>(block);
}

// Nulls the caller's pointer too, so releasing the same field twice does nothing the second time.
void releaseInterface(OleUnknown*& p) {
    if (p) p->Release();
    p = nullptr;
}

// A record built anew: cleared, one use.
void clearRecord(OleObjectRecord& r) {
    // Overwrites the fields without releasing what they hold. The record must own nothing at this
    // point, or its handles and interfaces are lost.
    r = OleObjectRecord{};
    r.useCount = 1;
}

void deleteSites(OleObjectRecord& r) {
    delete r.clientSite;
    delete r.adviseSink;
    r.clientSite = r.adviseSink = nullptr;
}

// Everything a record holds whose last use went.
void dropRecordContents(OleObjectRecord& r, int32_t documentId) {
    if (r.storedData) {
        HandleDispose(r.storedData);
        r.storedData = nullptr;
    }
    // Objects, storage and sites go in this order, and each field is nulled. The block of the
    // record itself stays; disposeObjectRecordHandle takes care of that.
    releaseInterface(r.object);
    if (r.storage) {
        r.storage->Release();
        r.storage = nullptr;
        // The link count went down with the box's use (releaseObjectRecord).
        releaseObjectStorage(r.storageName, kOleNoObject, documentId);
    }
    releaseInterface(r.objectData);
    releaseInterface(r.dataObject);
    deleteSites(r);
}

}  // namespace

OleObjectRecord* oleRecordOf(const PictureBoxItem* box) { return box ? recordIn(box->oleObject) : nullptr; }

OleObjectRecord* oleRecordOf(const ItemObject* item) { return oleRecordOf(dynamic_cast<const PictureBoxItem*>(item)); }

// ---- object storages ----

void initObjectStorageManager() {
    // Later calls return here, so the root and the names already given out survive repeated
    // initialization.
    if (storageManager.root) return;
    storageManager.counter = 0;
    storageManager.root = OleStorage::create();
    storageManager.rootName = storageManager.root->name();
}

OleStorage* objectStorageRoot() {
    initObjectStorageManager();
    return storageManager.root;
}

// Makes an element under the root and writes its name into name, which the caller needs later to
// destroy it. Kind 3 has one fixed name, so its previous element must be destroyed first. Other
// kinds get a numbered name: document 4 with the counter at 17 gives "Object 4.17". The longest
// such name takes 29 characters and a terminator, which fits the 32 bytes.
HRESULT createObjectStorage(int32_t kind, int32_t documentId, OleStorage** out, char name[32]) {
    if (!out || !name) return E_POINTER;
    *out = nullptr;
    if (kind == 3) {
        std::snprintf(name, 32, "Clipboard");
    } else {
        std::snprintf(name, 32, "Object %d.%u", documentId, storageManager.counter);
        // Counted up before the storage is made, so a failed creation uses up its number too.
        ++storageManager.counter;
    }
    return objectStorageRoot()->CreateStorage(wide(name), out);
}

// Touches just the document's link count; the name is not used. releaseObjectStorage with
// kOleLinked is the counterpart, and the two must stay paired for each box that holds a link.
void noteLinkCreated(const char*, int32_t kind, int32_t documentId) {
    if (kind != kOleLinked) return;
    if (DocumentRecord* document = openDocumentRecord(documentId)) ++document->oleLinkCount;
}

// Does two separate jobs. kOleLinked takes one link off the document, and a non-null name destroys
// that element of the root. A null name therefore only counts, and another kind only destroys. The
// result speaks of the destruction alone, so a call that merely counts answers false.
bool releaseObjectStorage(const char* name, int32_t kind, int32_t documentId) {
    if (kind == kOleLinked) {
        DocumentRecord* document = openDocumentRecord(documentId);
        if (document && document->oleLinkCount > 0) --document->oleLinkCount;
    }
    if (!name || !storageManager.root) return false;
    return storageManager.root->DestroyElement(wide(name)) == S_OK;
}

int32_t documentLinkCount(int32_t documentId) {
    const DocumentRecord* document = openDocumentRecord(documentId);
    return document ? document->oleLinkCount : 0;
}

bool hasDocumentLinks(int32_t documentId) { return documentLinkCount(documentId) != 0; }

// ---- records ----

bool newObjectRecord(PictureBoxItem& box) {
    // The new block first: without one the box keeps the object it has.
    Handle made = HandleNewClear(int32_t(sizeof(OleObjectRecord)));
    // Thrown before discardItemObject runs, so the box has lost nothing yet.
    if (!made) throw std::bad_alloc();
    discardItemObject(box);
    box.oleObject = made;
    // Locked because callers keep plain pointers into the record while they allocate other blocks.
    // The record is still all zeros here, use count included, until clearRecord gives it its one
    // use.
    HandleLock(box.oleObject);
    return true;
}

namespace {
// newObjectRecord for bytes the new record is to keep: when no record can be had the bytes
// go too, as the record would have disposed of them.
void newRecordHolding(PictureBoxItem& box, Handle bytes) {
    try {
        newObjectRecord(box);
    } catch (...) {
        HandleDispose(bytes);
        throw;
    }
}
}  // namespace

// For a further box that shares the record's block. The result is the new use count, or 0 without
// a record.
int16_t addRefObjectRecord(PictureBoxItem& box, bool bindSites) {
    OleObjectRecord* r = oleRecordOf(&box);
    if (!r) return 0;
    ++r->useCount;
    // Each box that holds a link counts in its document.
    if (r->kind == kOleLinked) noteLinkCreated(r->storageName, kOleLinked, box.documentId);
    if (bindSites && !r->storedData) {
        // A site knows one item at a time, so binding moves it from the earlier box to this one.
        // Records with stored bytes skip this.
        if (r->clientSite) r->clientSite->setItem(&box);
        if (r->adviseSink) r->adviseSink->setItem(&box);
    }
    return int16_t(r->useCount);
}

// Gives up this box's use and answers how many remain. If two boxes share a linked record, each
// call takes one link off its box's document, but only the second drops the contents. The result 0
// tells discardItemObject that the block may go.
int32_t releaseObjectRecord(PictureBoxItem& box) {
    OleObjectRecord* r = oleRecordOf(&box);
    if (!r) return 0;
    // Done before the use count is looked at, since the link was counted per box and not per
    // record.
    if (r->kind == kOleLinked) releaseObjectStorage(nullptr, kOleLinked, box.documentId);
    if (--r->useCount > 0) return r->useCount;
    dropRecordContents(*r, box.documentId);
    return 0;
}

// While other boxes still use the record, this box just forgets the block; the last one disposes
// of it.
void discardItemObject(PictureBoxItem& box) {
    if (!box.oleObject) return;
    if (releaseObjectRecord(box) == 0) disposeObjectRecordHandle(box);
    box.oleObject = nullptr;
}

// Frees the block without looking inside. Whatever the record owns must have been released before,
// as releaseObjectRecord does with the last use.
bool disposeObjectRecordHandle(PictureBoxItem& box) {
    if (box.oleObject) {
        HandleUnlock(box.oleObject);
        HandleDispose(box.oleObject);
    }
    box.oleObject = nullptr;
    return true;
}

// box.documentId must already name the document being joined: the link is counted there, and
// showObjectPicture refuses a box whose document is -1.
void joinObjectDocument(PictureBoxItem& box) {
    const OleObjectRecord* r = oleRecordOf(&box);
    if (!r) return;
    if (r->kind == kOleLinked) noteLinkCreated(r->storageName, kOleLinked, box.documentId);
    showObjectPicture(box, false);
}

// A record that merely keeps stored bytes answers false here even when its kind is kOleLinked;
// read the kind field to learn what the stored object is.
bool isLinkedObject(const PictureBoxItem& box) {
    const OleObjectRecord* r = oleRecordOf(&box);
    return r && !r->storedData && r->kind == kOleLinked;
}

// Kind 3 covers both a box without a record and a record of stored bytes; 1 is a link and 2 an
// embedded object.
int32_t objectKindOf(const PictureBoxItem& box) {
    const OleObjectRecord* r = oleRecordOf(&box);
    if (!r || r->storedData) return 3;
    return r->kind == kOleLinked ? 1 : 2;
}

// The characters do not follow the numbers of objectKindOf: kind 2 becomes '3' and kind 3 becomes
// '2'.
char objectKindChar(const PictureBoxItem& box) {
    switch (objectKindOf(box)) {
    case 1: return '1';
    case 2: return '3';
    default: return '2';
    }
}

// ---- stored object data ----

Handle storedObjectData(const PictureBoxItem& box) {
    // The result belongs to the caller: cloneObjectInto puts it straight into another record,
    // which later disposes of it. Without stored bytes the open storage is written out afresh.
    // Null stands for no record, nothing to save or a failed save.
    const OleObjectRecord* r = oleRecordOf(&box);
    if (!r) return nullptr;
    if (r->storedData) return copyGlobal(r->storedData);
    if (!r->storage) return nullptr;
    std::vector<uint8_t> bytes;
    if (!r->storage->save(bytes)) return nullptr;
    return bytesHandle(bytes);
}

// Copies the stored bytes into a new element under the root. On S_OK the caller owns the reference
// in out and must also destroy the element by storageName; data stays the caller's in every case.
HRESULT loadObjectStorageFromGlobal(Handle data, char storageName[32], OleStorage** out, int32_t documentId) {
    if (!out) return E_FAIL;
    *out = nullptr;
    if (!data) return E_POINTER;
    HRESULT result = S_OK;
    OleStorage* opened = OleStorage::open(*data, size_t(HandleSize(data)), &result);
    if (!opened) return result;
    result = createObjectStorage(5, documentId, out, storageName);
    if (result == S_OK) result = opened->CopyTo(*out);
    // A half-made copy is undone completely: first the reference, then the element of that name,
    // so the root keeps no leftover.
    if (result != S_OK && *out) {
        (*out)->Release();
        *out = nullptr;
        releaseObjectStorage(storageName, 5, documentId);
    }
    opened->Release();
    return result;
}

namespace {

// The object's "\1Ole" stream: bit 0 of the flags at byte 4 marks a linked object, and a
// link's update option is the word at byte 8.
constexpr size_t kOleFlagsAt = 4, kOleUpdateOptionAt = 8;

// Lowest byte first, whatever the machine's order. The caller must have checked that at + 4 bytes
// exist.
uint32_t word32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// Whether the stored object is a link; its update option into option (always, unless the
// stream holds the on-call one), and the source its moniker names into source (empty when
// it names none this program reads) with the bytes of its file part into fileLength.
bool storedObjectIsLink(Handle data, uint32_t& option, std::string& source, uint32_t& fileLength) {
    option = OLEUPDATE_ALWAYS;
    source.clear();
    fileLength = 0;
    StorageNode root;
    if (!readCompoundFile(*data, size_t(HandleSize(data)), root)) return false;
    const StorageNode* ole = root.child(u"\x01Ole");
    // The flags word must be complete, so the stream needs at least 8 bytes before bit 0 is
    // tested.
    if (!ole || ole->isStorage || ole->bytes.size() < kOleFlagsAt + 4 || (ole->bytes[kOleFlagsAt] & 1) == 0) return false;
    // The option needs 12 bytes. A shorter stream, or one with some other value, leaves the
    // default set above.
    if (ole->bytes.size() >= kOleUpdateOptionAt + 4 && word32(ole->bytes, kOleUpdateOptionAt) == OLEUPDATE_ONCALL)
        option = OLEUPDATE_ONCALL;
    // An unreadable source does not change the answer: the object still counts as a link, with an
    // empty source and length 0.
    if (!readOleStreamLinkSource(ole->bytes.data(), ole->bytes.size(), &source, &fileLength)) {
        source.clear();
        fileLength = 0;
    }
    return true;
}

}  // namespace

// Takes over storedData. If no record can be made the bytes are disposed of and the exception goes
// on; otherwise the new record owns them.
Handle loadObjectIntoItem(PictureBoxItem& box, Handle storedData) {
    newRecordHolding(box, storedData);
    return loadObjectFromGlobal(box, storedData);
}

// Expects a fresh record that owns nothing, because it is cleared first. The result is null on
// every path, so it says nothing about success; look at the record's storedData instead.
Handle loadObjectFromGlobal(PictureBoxItem& box, Handle storedData) {
    OleObjectRecord* r = oleRecordOf(&box);
    if (!r || !storedData) return nullptr;
    clearRecord(*r);
    // The stored bytes are checked by opening them; whatever they hold, no server loads
    // the object, so the record keeps the bytes to write them back unchanged.
    OleStorage* storage = nullptr;
    if (loadObjectStorageFromGlobal(storedData, r->storageName, &storage, box.documentId) == S_OK) {
        storage->Release();
        releaseObjectStorage(r->storageName, 5, box.documentId);
    }
    // The element made for the check is destroyed again, so its name must not stay behind in the
    // record.
    std::memset(r->storageName, 0, sizeof r->storageName);
    uint32_t option = OLEUPDATE_ALWAYS;
    std::string source;
    uint32_t fileLength = 0;
    r->kind = storedObjectIsLink(storedData, option, source, fileLength) ? kOleLinked : kOleEmbedded;
    if (r->kind == kOleLinked) {
        r->updateOption = option;
        // Cut to leave the last byte alone, which clearRecord zeroed, so a long source still ends
        // in a terminator.
        std::memcpy(r->linkSource, source.data(), std::min(source.size(), sizeof r->linkSource - 1));
        noteLinkCreated(nullptr, kOleLinked, box.documentId);
    }
    r->storedData = storedData;
    return nullptr;
}

namespace {
// The record's stored bytes with their "\1Ole" stream changed by change (false: it cannot
// be, and nothing changes); true with nothing done for a record without stored bytes.
template <typename Change>
bool changeStoredOleStream(OleObjectRecord& r, Change change) {
    if (!r.storedData) return true;
    StorageNode root;
    if (!readCompoundFile(*r.storedData, size_t(HandleSize(r.storedData)), root)) return false;
    StorageNode* ole = root.child(u"\x01Ole");
    if (!ole || ole->isStorage || !change(ole->bytes)) return false;
    std::vector<uint8_t> bytes;
    // The new bytes are complete in a block of their own before the old block goes, so a failure
    // up to there leaves the record as it was.
    if (!writeCompoundFile(root, bytes)) return false;
    Handle stored = bytesHandle(bytes);
    if (!stored) throw std::bad_alloc();
    HandleDispose(r.storedData);
    r.storedData = stored;
    return true;
}
}  // namespace

bool setLinkUpdateOption(PictureBoxItem& box, uint32_t option) {
    OleObjectRecord* r = oleRecordOf(&box);
    if (!r || r->kind != kOleLinked || (option != OLEUPDATE_ALWAYS && option != OLEUPDATE_ONCALL)) return false;
    // An unchanged option returns before the compound file is taken apart and rebuilt.
    if (r->updateOption == option) return true;
    // The option lives in the stored object, so the document writes it.
    if (!changeStoredOleStream(*r, [&](std::vector<uint8_t>& stream) {
            if (stream.size() < kOleUpdateOptionAt + 4) return false;
            // Written lowest byte first to match word32: OLEUPDATE_ONCALL, which is 3, gives 03 00
            // 00 00 at bytes 8 to 11.
            for (size_t i = 0; i < 4; ++i) stream[kOleUpdateOptionAt + i] = uint8_t(option >> (8 * i));
            return true;
        }))
        return false;
    // Set only after the stored stream has been changed, so that the record and the bytes agree.
    r->updateOption = option;
    return true;
}

uint32_t linkFileNameLength(const PictureBoxItem& box) {
    const OleObjectRecord* r = oleRecordOf(&box);
    if (!r || r->kind != kOleLinked) return 0;
    const char* name = reinterpret_cast<const char*>(r->linkSource);
    const std::string source(name, strnlen(name, sizeof r->linkSource));
    uint32_t option = 0, fileLength = 0;
    std::string stored;
    // The stored length holds only for the very same source text. If the record's text differs,
    // for instance because it was cut to its field, the whole of it counts as the file name.
    if (r->storedData && storedObjectIsLink(r->storedData, option, stored, fileLength) && stored == source)
        return fileLength;
    return uint32_t(source.size());
}

// A name that would leave no room for the terminator is refused rather than cut. For a record with
// stored bytes the stream is rewritten first, and linkSource follows only if that worked.
bool setLinkSource(PictureBoxItem& box, const std::string& displayName, uint32_t fileNameLength) {
    OleObjectRecord* r = oleRecordOf(&box);
    if (!r || r->kind != kOleLinked || displayName.size() >= sizeof r->linkSource) return false;
    // The source lives in the stored object's moniker, so the document writes it.
    if (!changeStoredOleStream(*r, [&](std::vector<uint8_t>& stream) {
            std::vector<uint8_t> changed;
            if (!writeOleStreamLinkSource(stream, displayName, fileNameLength, &changed)) return false;
            // Written to a second vector and moved over on success, so a failed write leaves the
            // stream untouched.
            stream = std::move(changed);
            return true;
        }))
        return false;
    // Cleared first, or a shorter name would keep the tail of a longer one behind it.
    std::memset(r->linkSource, 0, sizeof r->linkSource);
    std::memcpy(r->linkSource, displayName.data(), displayName.size());
    return true;
}

namespace {

// Appends lowest byte first, the form get32 reads back: 0x12345678 becomes 78 56 34 12.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const std::u16string kPresentationStream = u"\x02OlePres000";

}  // namespace

// Rebuilds the object as a compound file and loads that, so the rest of the code deals with one
// stored form. The input is only read and stays the caller's. A false result comes before the box
// is touched.
bool loadOle1Object(const uint8_t* data, size_t size, PictureBoxItem& box) {
    Ole1Object object;
    if (!readOle1Object(data, size, object)) return false;
    // The storage an OLE 1 object converts into: its native data and its presentation.
    StorageNode root;
    root.isStorage = true;
    root.name = u"Root Entry";
    if (object.format == kOle1Embedded) {
        std::vector<uint8_t>& native = root.makeChild(u"\x01Ole10Native", false).bytes;
        // The native data follows its own length: 10 bytes of data make a stream of 14 that begins
        // 0A 00 00 00.
        put32(native, uint32_t(object.nativeData.size()));
        native.insert(native.end(), object.nativeData.begin(), object.nativeData.end());
    }
    // With any other presentation class the format is 0 and no presentation stream is written, so
    // readOlePresentation will find no picture.
    const uint32_t format = object.presentationClass == "METAFILEPICT" ? 3 : object.presentationClass == "DIB" ? 8 : 0;
    if (format) {
        std::vector<uint8_t>& p = root.makeChild(kPresentationStream, false).bytes;
        // These ten words, 40 bytes in all, must keep the order in which readOlePresentation takes
        // them. The first one says that a format number follows rather than a name.
        put32(p, 0xFFFFFFFF);
        put32(p, format);
        // The size counts its own 4 bytes, so the reader skips 4 - 4 = 0 bytes after it.
        put32(p, 4);  // no target device
        put32(p, DVASPECT_CONTENT);
        put32(p, uint32_t(-1));
        put32(p, 0);
        put32(p, 0);
        put32(p, uint32_t(object.width));
        // Stored without its sign, -2540 as 2540. Negating in 64 bits keeps the lowest 32-bit
        // value from overflowing.
        put32(p, uint32_t(object.height < 0 ? -int64_t(object.height) : object.height));
        put32(p, uint32_t(object.presentation.size()));
        p.insert(p.end(), object.presentation.begin(), object.presentation.end());
    }
    std::vector<uint8_t> bytes;
    if (!writeCompoundFile(root, bytes)) return false;
    Handle stored = bytesHandle(bytes);
    if (!stored) throw std::bad_alloc();
    newRecordHolding(box, stored);
    loadObjectFromGlobal(box, stored);
    return true;
}

// Takes over storedData on every path. Bytes that are no compound file are tried as an OLE 1
// object; if that works the record holds the converted copy and the original is disposed of. Bytes
// that fit neither form are still kept unchanged through loadObjectIntoItem.
Handle loadStoredObject(PictureBoxItem& box, Handle storedData) {
    if (storedData && !isCompoundFile(*storedData, size_t(HandleSize(storedData)))) {
        bool converted = false;
        try {
            // loadOle1Object reads through a plain pointer into this block, so it must not move.
            // The scope ends the lock before the block is disposed of.
            HandleLockScope lock(storedData);
            converted = loadOle1Object(*storedData, size_t(HandleSize(storedData)), box);
        } catch (...) {
            HandleDispose(storedData);
            throw;
        }
        if (converted) {
            HandleDispose(storedData);
            return nullptr;
        }
    }
    return loadObjectIntoItem(box, storedData);
}

void copyObjectToItem(const PictureBoxItem& source, PictureBoxItem& target, int32_t documentId) {
    // Copying onto itself has to stop here, or the object would be replaced by a copy of itself
    // for nothing.
    if (&source == &target) return;
    if (!source.oleObject) {
        discardItemObject(target);
        return;
    }
    // The copy is made first: a failed one leaves the target's own object as it was.
    const Handle own = target.oleObject;
    // Emptied for the moment so that newObjectRecord finds nothing to discard; the old block is
    // remembered in own.
    target.oleObject = nullptr;
    Handle made = nullptr;
    try {
        newObjectRecord(target);
        if (!cloneObjectInto(source, target, documentId)) throw std::bad_alloc();
        made = target.oleObject;
    } catch (...) {
        disposeObjectRecordHandle(target);
        target.oleObject = own;
        throw;
    }
    // The old block is put back just long enough for discardItemObject to give up its use and its
    // link count; then the copy takes its place.
    target.oleObject = own;
    discardItemObject(target);
    target.oleObject = made;
}

// The target must already have a new record that owns nothing. The copy is always one of stored
// bytes, even if the source has an open storage. On false the target's record is left cleared and
// no link has been counted.
bool cloneObjectInto(const PictureBoxItem& source, PictureBoxItem& target, int32_t documentId) {
    const OleObjectRecord* from = oleRecordOf(&source);
    OleObjectRecord* to = oleRecordOf(&target);
    if (!from || !to) return false;
    clearRecord(*to);
    Handle bytes = storedObjectData(source);
    if (!bytes) return false;
    to->storedData = bytes;
    to->kind = from->kind;
    to->sourceAvailable = from->sourceAvailable;
    to->updateOption = from->updateOption;
    std::memcpy(to->linkSource, from->linkSource, sizeof to->linkSource);
    if (to->kind == kOleLinked) noteLinkCreated(nullptr, kOleLinked, documentId);
    return true;
}

// Parses the presentation stream word by word. Use out only when the answer is true: the format is
// filled in early, and a later check may still fail.
bool readOlePresentation(const uint8_t* data, size_t size, OlePresentation& out) {
    out = OlePresentation{};
    StorageNode root;
    if (!readCompoundFile(data, size, root)) return false;
    const StorageNode* stream = root.child(kPresentationStream);
    if (!stream || stream->isStorage) return false;
    const std::vector<uint8_t>& b = stream->bytes;
    size_t at = 0;
    auto take = [&](uint32_t& v) {
        // at never passes the end of the stream, so this subtraction cannot wrap around.
        if (b.size() - at < 4) return false;
        v = get32(b.data() + at);
        at += 4;
        return true;
    };
    auto skip = [&](uint32_t n) {
        // Compares with what is left instead of adding to at, so a huge n cannot overflow the sum.
        if (n > b.size() - at) return false;
        at += n;
        return true;
    };
    uint32_t marker, device, aspect, index, advise, reserved, width, height, length;
    if (!take(marker)) return false;
    if (marker == 0xFFFFFFFF || marker == 0xFFFFFFFE) {
        if (!take(out.format)) return false;
    } else {
        return false;  // a registered format by name: no picture this program draws
    }
    // The device size includes its own 4 bytes. Anything below 4 is refused, as device - 4 would
    // wrap to a huge skip.
    if (!take(device) || device < 4 || !skip(device - 4)) return false;
    if (!take(aspect) || !take(index) || !take(advise) || !take(reserved)) return false;
    // The length comes from the stream, so it is checked against the bytes that remain before data
    // is copied: with 100 left, 101 is refused.
    if (!take(width) || !take(height) || !take(length) || length > b.size() - at) return false;
    // Format 14 passes here, but showObjectPicture refuses it.
    if (out.format != 3 && out.format != 8 && out.format != 14) return false;
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.data.assign(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + length));
    return true;
}

bool objectPresentation(const PictureBoxItem& box, OlePresentation& out) {
    const OleObjectRecord* r = oleRecordOf(&box);
    if (!r || !r->storedData) return false;
    return readOlePresentation(*r->storedData, size_t(HandleSize(r->storedData)), out);
}

int32_t showObjectPicture(PictureBoxItem& box, bool keepUndo) {
    if (box.documentId == -1) return kPastePictureRefused;
    // A box that holds a picture content keeps it, even one whose data is not loaded yet:
    // its settings are the user's.
    if (dynamic_cast<const PictureContent*>(box.content())) return kPastePictureDone;
    OlePresentation picture;
    if (!objectPresentation(box, picture) || picture.format == 14) return kPastePictureRefused;
    Handle data = nullptr, metafile = nullptr;
    if (picture.format == kClipMetafilePicture) {
        metafile = bytesHandle(picture.data);
        data = HandleNewClear(int32_t(sizeof(ClipboardMetafilePicture)));
        if (!metafile || !data) {
            HandleDispose(metafile);
            HandleDispose(data);
            throw std::bad_alloc();
        }
        ClipboardMetafilePicture pict;
        pict.mappingMode = 8;  // anisotropic, in 0.01 mm
        pict.width = picture.width;
        pict.height = picture.height;
        pict.metafile = metafile.ref();
        writeRecord(pict, *data, false);
    } else {
        data = bytesHandle(picture.data);
        if (!data) throw std::bad_alloc();
    }
    // Showing an object's picture is no step of its own to undo.
    const bool suspend = !keepUndo && undoNestingDepth() == 0;
    if (suspend) suspendUndo(1);
    const int32_t result = pastePictureIntoBox(&box, picture.format, data, false, true);
    if (suspend) suspendUndo(0);
    // For a metafile, data carries just a reference to the metafile block, so both have to last
    // until the paste has returned.
    HandleDispose(data);
    HandleDispose(metafile);
    return result;
}

// ---- the OLE clipboard ----

namespace {

// What the clipboard copy keeps from one copy to the next: the data object and the name
// of the clipboard's object storage in the root storage.
OleDataObject* clipboardDataObject = nullptr;
// An empty name means that no clipboard storage exists, which both the next copy and
// releaseClipboardObject test.
char clipboardStorageName[32] = {};
uint16_t embedSource = 0;

FormatEtc contentFormat(uint16_t format, uint32_t tymed) {
    FormatEtc f;
    f.format = format;
    f.tymed = tymed;
    return f;
}

}  // namespace

uint16_t embedSourceFormat() { return registeredFormat(embedSource, "Embed Source"); }

// Offers the stored object, a metafile picture of the box and, if given, the caller's private
// data. privateData is copied and stays the caller's. Opening the stored bytes comes first, so an
// unreadable object leaves the earlier clipboard copy alone.
bool copyObjectToClipboard(PictureBoxItem& box, Handle privateData, uint16_t privateFormat) {
    const OleObjectRecord* r = oleRecordOf(&box);
    if (!r || !r->storedData) return false;
    OleStorage* opened = OleStorage::open(*r->storedData, size_t(HandleSize(r->storedData)));
    if (!opened) return false;
    // The clipboard's object storage of the previous copy goes first.
    if (clipboardStorageName[0]) releaseObjectStorage(clipboardStorageName, 0, -1);
    OleStorage* storage = nullptr;
    if (createObjectStorage(3, box.documentId, &storage, clipboardStorageName) != S_OK) {
        opened->Release();
        return false;
    }
    opened->CopyTo(storage);
    opened->Release();
    auto* data = new OleDataObject();
    StorageMedium medium;
    medium.tymed = TYMED_ISTORAGE;
    medium.storage = storage;
    FormatEtc embed = contentFormat(embedSourceFormat(), TYMED_ISTORAGE);
    // SetData with true takes over the medium when it succeeds; only after a failure is it
    // released here. The same holds for the two media below.
    if (data->SetData(&embed, &medium, true) != S_OK) ReleaseStgMedium(&medium);
    uint16_t pictureFormat = 0;
    StorageMedium picture;
    picture.tymed = TYMED_MFPICT;
    picture.global = renderClipboardMetafile(&box, &pictureFormat, nullptr);
    FormatEtc pict = contentFormat(kClipMetafilePicture, TYMED_MFPICT);
    // The picture is optional: without one the object is still offered.
    if (picture.global && data->SetData(&pict, &picture, true) != S_OK) ReleaseStgMedium(&picture);
    if (privateData && privateFormat) {
        StorageMedium own;
        own.tymed = TYMED_HGLOBAL;
        own.global = copyGlobal(privateData);
        FormatEtc mine = contentFormat(privateFormat, TYMED_HGLOBAL);
        if (own.global && data->SetData(&mine, &own, true) != S_OK) ReleaseStgMedium(&own);
    }
    OleSetClipboard(data);
    // The clipboard holds its own reference now; the previous copy's object goes.
    delete clipboardDataObject;
    clipboardDataObject = data;
    return true;
}

// Resets the clipboard only if it still holds the object put there by copyObjectToClipboard;
// another program's contents stay.
void releaseClipboardObject() {
    OleDataObject* held = nullptr;
    if (OleGetClipboard(&held) == S_OK) {
        // The reference is given back at once, and after that held is only compared, not followed.
        held->Release();
        if (held == clipboardDataObject) OleClipboardReset();
    }
    delete clipboardDataObject;
    clipboardDataObject = nullptr;
    if (clipboardStorageName[0]) releaseObjectStorage(clipboardStorageName, 0, -1);
    // Emptied so that the storage is not destroyed a second time by the next copy or release.
    clipboardStorageName[0] = 0;
}

Handle readClipboardDataThroughOle(uint16_t format) {
    OleDataObject* data = nullptr;
    if (OleGetClipboard(&data) != S_OK) return nullptr;
    FormatEtc f = contentFormat(format, TYMED_HGLOBAL);
    StorageMedium medium;
    // The medium is not released here: its block passes to the caller.
    Handle out = data->GetData(&f, &medium) == S_OK ? medium.global : nullptr;
    data->Release();
    return out;
}

bool canCreateObjectFromClipboard() {
    OleDataObject* data = nullptr;
    if (OleGetClipboard(&data) != S_OK) return false;
    FormatEtc embed = contentFormat(embedSourceFormat(), TYMED_ISTORAGE);
    // Asks only whether the format is offered, without having the data delivered.
    const bool can = data->QueryGetData(&embed) == S_OK;
    data->Release();
    return can;
}

// The box is not touched until the object's bytes are complete, so a false result leaves it as it
// was.
bool createFromClipboard(PictureBoxItem& box, bool) {
    OleDataObject* data = nullptr;
    if (OleGetClipboard(&data) != S_OK) return false;
    FormatEtc embed = contentFormat(embedSourceFormat(), TYMED_ISTORAGE);
    StorageMedium medium;
    const HRESULT got = data->GetData(&embed, &medium);
    // The medium stays usable after the data object is released and has to be released separately.
    data->Release();
    if (got != S_OK || !medium.storage) {
        ReleaseStgMedium(&medium);
        return false;
    }
    std::vector<uint8_t> bytes;
    const bool saved = medium.storage->save(bytes);
    ReleaseStgMedium(&medium);
    if (!saved) return false;
    Handle stored = bytesHandle(bytes);
    if (!stored) throw std::bad_alloc();
    // A link needs its source's server to bind it: the object is embedded.
    newRecordHolding(box, stored);
    loadObjectFromGlobal(box, stored);
    // Passes true, so undo is not suspended while the picture is shown, unlike in
    // joinObjectDocument.
    showObjectPicture(box, true);
    return true;
}
