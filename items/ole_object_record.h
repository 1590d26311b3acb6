// The embedded or linked OLE object of a picture box: its record (in a block of its own
// that the box holds, shared by boxes that count it), the program-wide root storage of
// object storages, the link count of each document, and the stored bytes of an object
// (a compound file) that documents keep and copies duplicate. Objects are kept passive:
// no server runs, so an object is its stored bytes and cached picture, written back byte
// for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/ole_objects.h"

class ItemObject;
class PictureBoxItem;

// The record's client site and advise sink point at one box; the interface makes them.
class OleBoxSite : public OleUnknown {
public:
    virtual void setItem(PictureBoxItem* box) = 0;
};

enum : uint16_t { kOleNoObject = 0, kOleEmbedded = 1, kOleLinked = 2 };
enum : uint32_t { OLEUPDATE_ALWAYS = 1, OLEUPDATE_ONCALL = 3 };

struct OleObjectRecord {
    int32_t useCount;  // 1 when built; above 1 when boxes share it
    uint16_t kind;     // kOleEmbedded, kOleLinked, or 0 while none is made
    OleUnknown* objectData;
    OleUnknown* object;
    OleStorage* storage;  // a child of the root storage
    char storageName[32];
    uint32_t sourceAvailable;      // links: the source is known to be reachable
    uint32_t firstPicturePending;  // until the first picture is in the box
    OleBoxSite* clientSite;
    OleBoxSite* adviseSink;
    OleUnknown* dataObject;  // last handed out for this object, or null
    uint32_t adviseConnection;
    Handle storedData;       // the stored object's bytes, kept in place of a live object
    uint32_t updateOption;   // links: OLEUPDATE_ALWAYS or OLEUPDATE_ONCALL
    uint8_t linkSource[260]; // links: the source's display name, C text
};

// The box's record (its block locked while the box keeps it), or null.
OleObjectRecord* oleRecordOf(const PictureBoxItem* box);
OleObjectRecord* oleRecordOf(const ItemObject* item);

// ---- object storages ----
// The root storage is made on first use (a temporary storage in memory).
void initObjectStorageManager();
OleStorage* objectStorageRoot();
// A new child storage of the root for an object of the kind and document; its name
// (distinct by a running counter) goes into name.
HRESULT createObjectStorage(int32_t kind, int32_t documentId, OleStorage** out, char name[32]);
void noteLinkCreated(const char* name, int32_t kind, int32_t documentId);
bool releaseObjectStorage(const char* name, int32_t kind, int32_t documentId);
int32_t documentLinkCount(int32_t documentId);
bool hasDocumentLinks(int32_t documentId);

// ---- records ----
// Drops the box's present record, then gives it a new cleared, locked one.
bool newObjectRecord(PictureBoxItem& box);
// One more use (the box shares the record); with bindSites (and no stored data) the
// sites point at this box. Every box that holds a link counts in its document's links.
int16_t addRefObjectRecord(PictureBoxItem& box, bool bindSites);
// One use less; at 0 everything the record holds goes. Answers the uses left (0 for a
// box without a record).
int32_t releaseObjectRecord(PictureBoxItem& box);
// releaseObjectRecord, the block disposed at 0; the box's handle cleared either way.
void discardItemObject(PictureBoxItem& box);
bool disposeObjectRecordHandle(PictureBoxItem& box);
// A box read from a file joins its document: a linked object counts in it, and a box
// without a picture shows its object's cached one.
void joinObjectDocument(PictureBoxItem& box);
bool isLinkedObject(const PictureBoxItem& box);
// 1 a live link, 2 a live embedded object, 3 none or stored data only.
int32_t objectKindOf(const PictureBoxItem& box);
char objectKindChar(const PictureBoxItem& box);

// ---- stored object data ----
// The bytes the document writer stores for the box's object (a new block the caller
// disposes), or null without an object.
Handle storedObjectData(const PictureBoxItem& box);
// A compound file's bytes into a new object storage of the document (kind 5); the
// storage's name into storageName.
HRESULT loadObjectStorageFromGlobal(Handle data, char storageName[32], OleStorage** out, int32_t documentId);
// The box takes the stored object (the document reader's OLE data): a new record that
// keeps the bytes, since no server loads the object. Answers the data when the object
// took it into a storage of its own (the caller then frees it), null when the record
// keeps the data itself.
Handle loadObjectIntoItem(PictureBoxItem& box, Handle storedData);
Handle loadObjectFromGlobal(PictureBoxItem& box, Handle storedData);
// A link's update option (OLEUPDATE_ALWAYS or OLEUPDATE_ONCALL), kept in its stored bytes
// too so that the document keeps it. False for a box without a link, another option, or
// stored bytes with no place for it (nothing changes then).
bool setLinkUpdateOption(PictureBoxItem& box, uint32_t option);
// A link's new source (a display name whose first fileNameLength bytes are the file's path),
// kept in its stored bytes too as the link's absolute source moniker, so that the document
// keeps it and reads it back. False, and nothing changed, for a box without a link, a name
// the record or a moniker cannot hold, or stored bytes with no place for it.
bool setLinkSource(PictureBoxItem& box, const std::string& displayName, uint32_t fileNameLength);
// The bytes of a link's source that name its file, as its stored moniker has them (the whole
// source when the stored bytes name none); 0 for a box without a link.
uint32_t linkFileNameLength(const PictureBoxItem& box);
// The document reader's stored object: an OLE 1 object stream (bytes that are no compound
// file but read as one) is converted and its bytes freed; any other bytes go to
// loadObjectIntoItem, whose answer this is.
Handle loadStoredObject(PictureBoxItem& box, Handle storedData);
// An OLE 1 object stream (read only): converted into the compound file of an embedded
// object (its native data and presentation) that the box then keeps. False for bytes
// that hold no object.
bool loadOle1Object(const uint8_t* data, size_t size, PictureBoxItem& box);
// The target box takes a copy of the source's object (its own record, stored data
// duplicated); the target's old object goes first. Throws std::bad_alloc when the copy
// cannot be made.
void copyObjectToItem(const PictureBoxItem& source, PictureBoxItem& target, int32_t documentId);
bool cloneObjectInto(const PictureBoxItem& source, PictureBoxItem& target, int32_t documentId);

// The cached picture of a stored object (its first presentation stream): the clipboard
// format (3 a metafile, 8 a packed bitmap, 14 an enhanced metafile), size in 0.01 mm and
// bytes (a metafile's records, a bitmap's header, colours and bits).
struct OlePresentation {
    uint32_t format = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> data;
};
// False without a cached picture; every length of the stream is checked.
bool readOlePresentation(const uint8_t* data, size_t size, OlePresentation& out);
bool objectPresentation(const PictureBoxItem& box, OlePresentation& out);
// The box shows its object's cached picture (pasted into it as clipboard data would be)
// unless it has a picture already; undo records nothing of it unless keepUndo. Answers
// the paste's result (0 done; 12 no picture could be had).
int32_t showObjectPicture(PictureBoxItem& box, bool keepUndo);

// ---- the OLE clipboard ----
// OLE's embed-source format, registered on first use.
uint16_t embedSourceFormat();
// Puts the box's object on the OLE clipboard: its storage (from the stored bytes) under
// the embed-source format, its picture as a metafile picture, and the program's own
// record of the selection (privateData, copied, under privateFormat) when given. False
// when the box has no object or its bytes hold no storage (nothing is copied then).
bool copyObjectToClipboard(PictureBoxItem& box, Handle privateData, uint16_t privateFormat);
// Lets go of the last copy's data object and clipboard storage (the OLE clipboard is
// emptied when it still holds them), as at the program's end.
void releaseClipboardObject();
// The OLE clipboard's data in a memory format, as a new block; null when it has none.
Handle readClipboardDataThroughOle(uint16_t format);
// The box takes the object on the OLE clipboard (an embedded copy of its storage: no
// server links or runs it) and shows its cached picture. False when the clipboard holds
// no object; the box's present object stays then.
bool createFromClipboard(PictureBoxItem& box, bool asLink);
// Whether the OLE clipboard holds an object that createFromClipboard can give a box.
bool canCreateObjectFromClipboard();
