// Shared content items: a named text, picture or whole box of a project that several page
// items use at once. The project's SharedContentManager owns the stored items; the kinds
// here are the built-in seven and the kind of an add-on module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "resources/listener_registry.h"
#include "text/stories/story.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class PictureContent;
class PictureRegistry;
class SharedContentManager;
class SharedContentUndoRecord;
class TextAttributeTables;
class TypedStream;

// Type codes: 32-bit values, most significant byte first as written here; stored
// little-endian (ShMg is the bytes 67 4D 68 53) and compared only as values.
constexpr uint32_t kSharedBlockCode = 0x53684D67;        // ShMg
constexpr uint32_t kSharedTextCode = 0x53685374;         // ShSt
constexpr uint32_t kSharedStoryCode = 0x53685373;        // ShSs
constexpr uint32_t kSharedPictureCode = 0x53685069;      // ShPi
constexpr uint32_t kSharedPictureContentCode = 0x53685073;  // ShPs
constexpr uint32_t kSharedTextBoxCode = 0x53685442;      // ShTB
constexpr uint32_t kSharedPictureBoxCode = 0x53685042;   // ShPB
constexpr uint32_t kSharedNoContentBoxCode = 0x53684E42; // ShNB

// Kind numbers of the description record and the kind registry.
enum SharedKind : int32_t {
    kSharedNoKind = -1,
    kSharedTextKind = 0,
    kSharedStoryKind = 1,
    kSharedPictureKind = 2,
    kSharedPictureContentKind = 3,
    kSharedTextBoxKind = 4,
    kSharedPictureBoxKind = 5,
    kSharedNoContentBoxKind = 6,
    kSharedLastBuiltInKind = 6,
};

// The type code of a built-in kind (0 for another number), and the reverse (-1).
uint32_t typeCodeOfKind(int32_t kind);
int32_t kindOfTypeCode(uint32_t code);

// Codes of the sharing tests.
constexpr int32_t kShareRefused = 12;  // not possible
constexpr int32_t kShareLocked = 13;   // the object is locked
constexpr int16_t kShareWrongItem = -50;

// Hooks to all modules before and after a page item is given its own copy of a shared
// text or picture: {+8 the page item (its default item when it is one)}.
constexpr int16_t kHookBeforeOwnCopy = 673;
constexpr int16_t kHookAfterOwnCopy = 674;
#pragma pack(push, 1)
struct SharedOwnCopyBlock {
    uint8_t zero[8];
    uint32_t item;  // object reference
    uint8_t fill[4];
};
#pragma pack(pop)
static_assert(sizeof(SharedOwnCopyBlock) == 16);

// The record that tells what a shared item is; modules read it by layout inside hook
// blocks.
#pragma pack(push, 1)
struct SharedItemDescription {
    uint32_t size = 24;
    int32_t kind = kSharedNoKind;
    uint32_t object = 0;   // an object reference (story, picture content, member item) or a module id
    uint32_t subkind = 0;  // box kinds: 0 box only, 1 with a kind 0/2 item, 2 with 1/3, 3 detached content
    uint32_t detached = 0; // low byte
    uint32_t reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(SharedItemDescription) == 24);
static_assert(offsetof(SharedItemDescription, subkind) == 12);
static_assert(offsetof(SharedItemDescription, detached) == 16);

// What a kind reader asks of the document that holds the project's content.
class SharedDocumentSource {
public:
    virtual ~SharedDocumentSource() = default;
    virtual TextAttributeTables* textTables() = 0;
    virtual PictureRegistry* pictureRegistry() = 0;
    // The page item of the id in the document of member items; null when none.
    virtual ItemObject* itemOfId(int32_t id) = 0;
    // The picture content that the file keeps for shared items under the key, read into
    // the document's registry; null when the file keeps none under it.
    virtual std::shared_ptr<PictureContent> storedPicture(uint32_t) { return nullptr; }
    // The page items of the document of member items, on its spreads.
    virtual std::vector<ItemObject*> memberDocumentItems() { return {}; }
    // The document id of member items (-1 when none).
    virtual int32_t memberDocumentId() = 0;
};

class SharedContentItem {
public:
    SharedContentItem() = default;
    virtual ~SharedContentItem();
    SharedContentItem(const SharedContentItem&) = delete;
    SharedContentItem& operator=(const SharedContentItem&) = delete;

    // The shared items this one contains.
    std::set<SharedContentItem*>::const_iterator membersBegin() const { return members.begin(); }
    std::set<SharedContentItem*>::const_iterator membersEnd() const { return members.end(); }

    // A new object of the same kind on the same content, with the name and flag.
    virtual std::unique_ptr<SharedContentItem> clone() const = 0;
    // A new item of the same kind, name and flag with a fresh copy of the content, made
    // for the project of the layout (the layout that holds its stores and member items);
    // not yet stored. Null when the kind cannot copy its content there.
    virtual std::unique_ptr<SharedContentItem> duplicate(DocumentRecord& layout) const = 0;
    virtual bool hasContentItem() const { return false; }
    virtual SharedContentItem* contentItem() const { return nullptr; }
    virtual void setContentItem(SharedContentItem*) {}
    virtual void setContentShared(bool) {}
    virtual bool contentShared() const { return false; }
    // The manager lets the item go but an undo record keeps it; the reverse before it is
    // stored again.
    virtual void keepAlive() {}
    virtual void prepareReinsert() {}
    // The boxes that an undo record keeps out of the manager while they show this stored
    // item as their content item. When the item goes for good each gets a copy of its
    // own; an item deleted with the manager leaves them none.
    std::set<SharedContentItem*> keptOwners;
    // The undo records that name this item; they forget it when it is deleted.
    std::set<SharedContentUndoRecord*> records;
    // The box lets go of its content item without touching it (the item is going).
    virtual void forgetContentItem() {}
    // Makes the page item use the shared item: 0, or -50 for a page item of the wrong
    // kind or when no content could be made.
    virtual int16_t shareWith(ItemObject* pageItem) = 0;
    // Gives the page item its own copy again.
    virtual void unshareFrom(ItemObject* pageItem) = 0;
    virtual void unshareAll() = 0;
    virtual uint32_t typeCode() const = 0;
    virtual bool canShareWith(ItemObject* pageItem, int32_t* code) const;
    // Whether a new page item of the item may be placed in the document: code 0, 13 for a
    // busy document, 12 when not possible (content kinds are never placed alone).
    virtual bool canPlaceIn(const DocumentRecord* document, int32_t* code) const;
    virtual bool mayDelete() const { return true; }
    virtual bool equivalent(const SharedContentItem& other) const = 0;
    virtual bool uses(const ItemObject* pageItem) const = 0;
    virtual void describe(SharedItemDescription& out) const = 0;
    // Appends the item's own line of its description: its name, and for the content kinds
    // how they share (interface text 671 for ShSt and ShPi, 672 for ShSs and ShPs).
    virtual void appendDescription(std::string& text) const;
    // The page items that use the item now.
    virtual std::vector<ItemObject*> pageItemUsers() const { return {}; }
    // Stored in a manager, the item's registry lies under the registries of its content
    // (their locks hold for it); let go, it leaves them.
    virtual void attachedToManager();
    virtual void detachedFromManager();
    ListenerRegistry& listenerRegistry() { return listeners; }
    // Drops references into a document that closes.
    virtual void forgetDocument(int32_t) {}

    // Whether the item can be stored in a block that the layout of the document id (-1:
    // any) reads back: it names all it needs there (a box whose member item went, or lies
    // in another layout, cannot be read back, so the block leaves it out).
    virtual bool storable(int32_t) const { return true; }
    // The stored record after the common part; the reader resolves what the record
    // names through the source and throws FileErrorB when it names nothing.
    virtual void writeFields(TypedStream& stream) const = 0;
    virtual void readFields(TypedStream& stream, SharedDocumentSource& source) = 0;
    // The common part and the fields.
    void writeRecord(TypedStream& stream) const;
    void readRecord(TypedStream& stream, SharedDocumentSource& source);

    std::set<SharedContentItem*> members;
    StringBuffer name{256};
    int32_t id = -1;
    uint8_t detached = 0;
    PlainListenerRegistry listeners;

protected:
    void copyCommonTo(SharedContentItem& other) const;
    // The registries of the held content, innermost first.
    virtual std::vector<ListenerRegistry*> contentRegistries() const { return {}; }

private:
    std::vector<ListenerRegistry*> contentLinks_;
};

// ---- text kinds ----

// ShSt: the stories of its users share one text buffer. The item holds its story with
// one use of the shared-content reason while it lives.
class SharedTextItem : public SharedContentItem {
public:
    // An empty item for a reader.
    explicit SharedTextItem(TextAttributeTables* tables) : store(tables) {}
    // On the story; with detached, on a copy of it.
    SharedTextItem(TextAttributeTables* tables, StoryRef story, bool detached, const char* name);
    ~SharedTextItem() override;

    std::unique_ptr<SharedContentItem> clone() const override;
    // A story copy of its own in the layout's text tables (another project's: its runs
    // mapped to that project's formats and resources).
    std::unique_ptr<SharedContentItem> duplicate(DocumentRecord& layout) const override;
    int16_t shareWith(ItemObject* pageItem) override;
    void unshareFrom(ItemObject* pageItem) override;
    void unshareAll() override;
    uint32_t typeCode() const override { return kSharedTextCode; }
    bool canShareWith(ItemObject* pageItem, int32_t* code) const override;
    bool equivalent(const SharedContentItem& other) const override;
    bool uses(const ItemObject* pageItem) const override;
    void describe(SharedItemDescription& out) const override;
    void writeFields(TypedStream& stream) const override;
    void readFields(TypedStream& stream, SharedDocumentSource& source) override;
    // Copies the text of a text box into the held story, in pieces of at most 4,096
    // characters; answers the sizes of the pieces.
    std::vector<int32_t> takeOverFrom(ItemObject* pageItem);
    std::vector<ItemObject*> pageItemUsers() const override;

    // While an undo record keeps the item out of the manager, its story is held as a
    // temporary holder holds it (a save then leaves it out); stored again, as shared content.
    void keepAlive() override;
    void prepareReinsert() override;

    Story* story() const { return storyOf(content); }
    StoryRef content;
    TextAttributeTables* store = nullptr;

protected:
    std::vector<ListenerRegistry*> contentRegistries() const override;
    // The reason under which the item holds its story now.
    uint32_t heldReason() const;
    uint8_t kept_ = 0;

    void hold(StoryRef story);
    std::unique_ptr<SharedContentItem> duplicateInto(std::unique_ptr<SharedTextItem> made,
                                                     DocumentRecord& layout) const;
    // The stories whose boxes use the item, and the first user of them that may change.
    ItemObject* firstChangeableUser() const;
};

// ShSs: its users show the one story itself.
class SharedStoryItem : public SharedTextItem {
public:
    using SharedTextItem::SharedTextItem;
    std::unique_ptr<SharedContentItem> clone() const override;
    std::unique_ptr<SharedContentItem> duplicate(DocumentRecord& layout) const override;
    int16_t shareWith(ItemObject* pageItem) override;
    uint32_t typeCode() const override { return kSharedStoryCode; }
    bool canShareWith(ItemObject* pageItem, int32_t* code) const override;
    bool equivalent(const SharedContentItem& other) const override;
    bool uses(const ItemObject* pageItem) const override;
    void describe(SharedItemDescription& out) const override;

protected:
    std::vector<ListenerRegistry*> contentRegistries() const override;
};

// ---- picture kinds ----

// ShPi: every user keeps its own picture content on the same picture data. The item
// holds a content of its own on the picture it is made from (a box keeps and may delete
// its own, so the item never points into a box), shared with its clones; the picture's
// registry counts it under the shared item's reason, one use a holder, and its id there
// is the key the stored form names.
class SharedPictureItem : public SharedContentItem {
public:
    explicit SharedPictureItem(PictureRegistry* registry) : store(registry) {}
    SharedPictureItem(PictureRegistry* registry, PictureContent* content, bool detached, const char* name);
    ~SharedPictureItem() override;

    std::unique_ptr<SharedContentItem> clone() const override;
    // A content of its own with its own copy of the file record (so not the same picture
    // data), in the layout's registry and file table; another project's layout too.
    std::unique_ptr<SharedContentItem> duplicate(DocumentRecord& layout) const override;
    int16_t shareWith(ItemObject* pageItem) override;
    void unshareFrom(ItemObject* pageItem) override;
    void unshareAll() override;
    uint32_t typeCode() const override { return kSharedPictureCode; }
    bool canShareWith(ItemObject* pageItem, int32_t* code) const override;
    bool equivalent(const SharedContentItem& other) const override;
    bool uses(const ItemObject* pageItem) const override;
    void describe(SharedItemDescription& out) const override;
    void writeFields(TypedStream& stream) const override;
    void readFields(TypedStream& stream, SharedDocumentSource& source) override;
    // Stored when the registry of its picture counts the held content: the block names it
    // by its id there, and the file keeps the content itself beside the block.
    bool storable(int32_t) const override;
    // Carries the picture settings of a box that uses the item to the held picture and to
    // every other user that may change, each as an undoable change of its box; answers
    // how many other users changed.
    int32_t takeOverFrom(ItemObject* pageItem);
    std::vector<ItemObject*> pageItemUsers() const override;
    // While an undo record keeps the item out of the manager its use of the held content
    // counts as a temporary hold, and as the shared item's again when it comes back.
    void keepAlive() override;
    void prepareReinsert() override;

    PictureContent* content = nullptr;
    PictureRegistry* store = nullptr;

protected:
    std::vector<ListenerRegistry*> contentRegistries() const override;
    // A clone: the same held content.
    SharedPictureItem(PictureRegistry* registry, std::shared_ptr<PictureContent> held, bool detached,
                      const char* name);
    void hold(std::shared_ptr<PictureContent> picture);
    void letGo();
    std::unique_ptr<SharedContentItem> duplicateInto(std::unique_ptr<SharedPictureItem> made,
                                                     DocumentRecord& layout) const;
    // The boxes that show the held picture through its file record and may change.
    std::vector<ItemObject*> changeableUsers() const;
    std::shared_ptr<PictureContent> held_;
    uint8_t kept_ = 0;
};

// ShPs: the one picture content. A box here owns its content, so its users show the
// held picture in contents of their own, as those of ShPi do; two items are the same
// only on the one held content.
class SharedPictureContentItem : public SharedPictureItem {
public:
    explicit SharedPictureContentItem(PictureRegistry* registry) : SharedPictureItem(registry) {}
    SharedPictureContentItem(PictureRegistry* registry, PictureContent* content, bool detached, const char* name)
        : SharedPictureItem(registry, content, detached, name) {}
    std::unique_ptr<SharedContentItem> clone() const override;
    std::unique_ptr<SharedContentItem> duplicate(DocumentRecord& layout) const override;
    uint32_t typeCode() const override { return kSharedPictureContentCode; }
    bool canShareWith(ItemObject* pageItem, int32_t* code) const override;
    bool equivalent(const SharedContentItem& other) const override;
    void describe(SharedItemDescription& out) const override;

protected:
    std::vector<ListenerRegistry*> contentRegistries() const override;
    SharedPictureContentItem(PictureRegistry* registry, std::shared_ptr<PictureContent> held, bool detached,
                             const char* name)
        : SharedPictureItem(registry, std::move(held), detached, name) {}
};

// ---- box kinds ----

// Hook 695 to all modules after a shared box was placed as a new page item: {+8 the
// document id, +12 the new page item, +16 the box item}.
constexpr int16_t kHookSharedBoxPlaced = 695;
#pragma pack(push, 1)
struct SharedBoxPlacedBlock {
    uint8_t zero[8];
    int32_t documentId;
    uint32_t item;  // object reference
    uint32_t box;   // object reference
    uint8_t fill[4];
};
#pragma pack(pop)
static_assert(sizeof(SharedBoxPlacedBlock) == 24);
static_assert(offsetof(SharedBoxPlacedBlock, box) == 16);

// A whole box: its member item (a page item of the document that no spread shows) and
// the attribute set that all page items of the box carry as an attribute mark.
// A page item of a box, by its layout's document id and its item id there.
struct BoxUserKey {
    int32_t documentId = -1;
    int32_t itemId = -1;
    auto operator<=>(const BoxUserKey&) const = default;
};

class SharedBoxItem : public SharedContentItem {
public:
    explicit SharedBoxItem(SharedDocumentSource* source) : documentSource(source) {}
    // Made from a page item: the member item is a copy of it.
    SharedBoxItem(SharedDocumentSource* source, ItemObject* pageItem, int32_t set, bool detached, const char* name);
    ~SharedBoxItem() override;

    bool hasContentItem() const override;
    SharedContentItem* contentItem() const override { return contentItem_; }
    void setContentItem(SharedContentItem* item) override;
    void setContentShared(bool shared) override;
    bool contentShared() const override { return contentShared_ != 0; }
    void forgetContentItem() override;
    // A content item that left the manager with the box is kept and stored again with it.
    void keepAlive() override;
    void prepareReinsert() override;
    // Stored, the box holds a use of its set in place of its member item, which leaves
    // the set (memberFlag); let go, the member item is an ordinary member again.
    void attachedToManager() override;
    void detachedFromManager() override;
    // The text box kind does the same with the set of its text (textMemberFlag).
    virtual void holdTextSet(ItemObject* member, bool hold) {}
    int16_t shareWith(ItemObject* pageItem) override;
    void unshareFrom(ItemObject* pageItem) override;
    void unshareAll() override;
    bool canShareWith(ItemObject* pageItem, int32_t* code) const override;
    bool canPlaceIn(const DocumentRecord* document, int32_t* code) const override;
    bool equivalent(const SharedContentItem& other) const override;
    bool uses(const ItemObject* pageItem) const override;
    void describe(SharedItemDescription& out) const override;
    void writeFields(TypedStream& stream) const override;
    void readFields(TypedStream& stream, SharedDocumentSource& source) override;
    bool storable(int32_t documentId) const override;
    // The page-item kind of the box's users.
    virtual uint8_t pageItemKind() const = 0;
    // Whether a page item of the box's kind that carries the set (and, for a text box, whose
    // text carries textSet; -1 none) is the box's: the member item itself, or a page item
    // of the member's project carrying the box's own sets. False for a detached box.
    bool matchesMember(const ItemObject* pageItem, int32_t set, int32_t textSet) const;
    // Makes a new page item of the box in the reference item's document, from the member
    // item, with the top-left of its outline at (vertical, horizontal); the content item,
    // when there is one, is shared with it, and unless detached it joins the box. The
    // modules then hear of it (hook 695), the document's listeners see it added, and it
    // becomes the current item of the front view (of the document's own view when the
    // front view shows another document). 0, or -50 when nothing could be made (nothing
    // is left behind then).
    int16_t placeAt(ItemObject* reference, Fixed vertical, Fixed horizontal, ItemObject** out);
    // The new page item of placeAt: a copy of the member item (with its own text or
    // picture) in the document of the id, after the reference item, which must lie in that
    // document; recorded as a creation that undo takes away. Null, nothing left behind,
    // for a document id that names no open document or when no copy can be made.
    ItemObject* createItemIn(int32_t documentId, ItemObject* reference);
    // The page items registered with the box that carry its set, in any layout of the
    // member's project, the member item left out.
    std::vector<ItemObject*> users() const;
    std::vector<ItemObject*> pageItemUsers() const override { return users(); }
    // The same page items appended to the handle as 4-byte references (the add-on list).
    void collectBoxUsers(Handle list) const;
    // A page item joins or leaves the box: it becomes a member of the box's set and
    // carries it as an attribute mark (shared/shared_box_sets.h), a text box's text the
    // text set too; leaving, it keeps what it shows as its own.
    void addSharedBoxUser(ItemObject* pageItem);
    void removeSharedBoxUser(ItemObject* pageItem);
    // Every page item of the box leaves it; answers the page items it had registered, which
    // addUsers takes back. Nothing for a detached box.
    std::vector<BoxUserKey> removeUsers();
    // The page items named join the box again; one that names no item (its layout closed,
    // the item gone) is passed over. Nothing for a detached box or one without its member item.
    void addUsers(const std::vector<BoxUserKey>& users);
    // A page item that undo brought back with the box's mark (but no use of its set) is a
    // page item of the box again; nothing for any other item.
    void rejoinUser(ItemObject* pageItem);
    // addSharedBoxUser as a step of its own that undo takes back (for a box the manager holds).
    void joinRecorded(ItemObject* pageItem);
    // A page item that joins shows what the box shows: the content item's story or
    // picture, or without one a copy of the member item's; 0, or -50 when it cannot.
    int16_t showBoxContent(ItemObject* pageItem);
    // The page items registered with the box, each by its layout and id: a box placed in
    // another layout of the project has page items there too.
    std::set<BoxUserKey> userIds;

    // The member item, found by its document and id each time: an item that went, or a
    // layout that closed, leaves none.
    ItemObject* memberItem() const;
    void setMemberItem(ItemObject* item);

    int32_t attributeSet = -1;
    uint8_t withContent = 1;
    SharedDocumentSource* documentSource = nullptr;
    uint8_t memberFlag = 0;

protected:
    void cloneInto(SharedBoxItem& copy) const;
    // A duplicate: a member item of its own, a copy of this one's in the layout, with
    // sets of its own derived for it; no page items and no content item (the caller
    // copies and links that). Null when no member copy can be made.
    std::unique_ptr<SharedContentItem> duplicateInto(std::unique_ptr<SharedBoxItem> made, DocumentRecord& layout) const;
    // The kind's own sets of a joining or leaving page item (the text's of a text box).
    virtual void joinText(ItemObject*, bool) {}
    // The set that the texts of the box's page items carry; -1 for a box without text.
    virtual int32_t textSetOfBox() const { return -1; }
    // The marks of the box's sets that a page item carries without a use of them.
    virtual void forgetSharedBoxMarks(ItemObject* pageItem);

    int32_t memberDocumentId_ = -1;
    int32_t memberId_ = -1;
    // Read from a file: the stored counts of the sets already hold the box's uses.
    uint8_t readFromFile_ = 0;
    SharedContentItem* contentItem_ = nullptr;
    uint8_t contentShared_ = 0;
};

class SharedNoContentBoxItem : public SharedBoxItem {
public:
    using SharedBoxItem::SharedBoxItem;
    std::unique_ptr<SharedContentItem> clone() const override;
    std::unique_ptr<SharedContentItem> duplicate(DocumentRecord& layout) const override;
    bool hasContentItem() const override { return false; }
    uint32_t typeCode() const override { return kSharedNoContentBoxCode; }
    uint8_t pageItemKind() const override;
};

class SharedPictureBoxItem : public SharedBoxItem {
public:
    using SharedBoxItem::SharedBoxItem;
    std::unique_ptr<SharedContentItem> clone() const override;
    std::unique_ptr<SharedContentItem> duplicate(DocumentRecord& layout) const override;
    uint32_t typeCode() const override { return kSharedPictureBoxCode; }
    uint8_t pageItemKind() const override;
};

class SharedTextBoxItem : public SharedBoxItem {
public:
    using SharedBoxItem::SharedBoxItem;
    std::unique_ptr<SharedContentItem> clone() const override;
    std::unique_ptr<SharedContentItem> duplicate(DocumentRecord& layout) const override;
    uint32_t typeCode() const override { return kSharedTextBoxCode; }
    uint8_t pageItemKind() const override;
    void writeFields(TypedStream& stream) const override;
    void readFields(TypedStream& stream, SharedDocumentSource& source) override;

    int32_t textAttributeSet = -1;
    int32_t textMemberFlag = 0;

    void holdTextSet(ItemObject* member, bool hold) override;

protected:
    void joinText(ItemObject* pageItem, bool join) override;
    int32_t textSetOfBox() const override { return textAttributeSet; }
    void forgetSharedBoxMarks(ItemObject* pageItem) override;
};

// ---- module kinds ----

// A kind that an add-on module registered. Every question and step of the kind goes to the
// owning module as a numbered message (moduleSend to `owner`) with a zeroed block that the
// module reads and answers in; `moduleValue` is the module's own word for the item.
struct ModuleItemCreation {
    uint32_t owner = 0;
    uint32_t moduleValue = 0;
};
class ModuleSharedItem : public SharedContentItem {
public:
    // The empty item of the kind readers: no message; the stored record fills it.
    ModuleSharedItem(uint32_t owner, uint32_t kindCode) : owner(owner), kindCode(kindCode) {}
    // From live data: the module hears of it (699) and may change the value and code; then
    // the name, or the default name of module items.
    ModuleSharedItem(const ModuleItemCreation& creation, bool detached, const char* name, uint32_t kindCode);
    ~ModuleSharedItem() override;  // 707

    std::unique_ptr<SharedContentItem> clone() const override;      // 699, then 702
    std::unique_ptr<SharedContentItem> duplicate(DocumentRecord& layout) const override;  // 699, then 870
    int16_t shareWith(ItemObject* pageItem) override;               // 701: 0 or -50
    void unshareFrom(ItemObject* pageItem) override;                // 742
    void unshareAll() override {}
    uint32_t typeCode() const override { return kindCode; }
    bool canShareWith(ItemObject* pageItem, int32_t* code) const override;  // 700
    bool canPlaceIn(const DocumentRecord* document, int32_t* code) const override;  // 700
    bool equivalent(const SharedContentItem& other) const override;          // 744
    bool uses(const ItemObject* pageItem) const override;                    // 745
    void describe(SharedItemDescription& out) const override;
    void attachedToManager() override;    // 705
    void detachedFromManager() override;  // 706
    // The record is the bytes the module puts into a handle (703); read back, the module
    // gets them (704) and answers the item's value.
    void writeFields(TypedStream& stream) const override;
    void readFields(TypedStream& stream, SharedDocumentSource& source) override;
    // The add-on setter: only the owner may store a value.
    bool setModuleValue(uint32_t caller, uint32_t value);
    // The page items that use the item, as the module lists them (832), appended to the
    // handle as 4-byte references.
    void appendUsers(Handle list) const;
    std::vector<ItemObject*> pageItemUsers() const override;
    // A new page item of the item at the point, made by the module (739): its result.
    int16_t placeAt(ItemObject* reference, Fixed vertical, Fixed horizontal, ItemObject** out);

    uint32_t owner;
    uint32_t moduleValue = 0;
    uint32_t kindCode;

private:
    std::unique_ptr<ModuleSharedItem> copyWith(int16_t message) const;
};

// The free maker of a module item from its creation record (the add-on path).
std::unique_ptr<ModuleSharedItem> makeModuleSharedItem(const ModuleItemCreation& creation, bool detached,
                                                       const char* name, uint32_t kindCode);
// The document test of a module kind: message 700 about the document; 0 when the module
// says yes, else 12.
int32_t moduleKindDocumentTest(uint32_t owner, uint32_t moduleValue, int32_t documentId);

// A new story of the story's tables on the story's own text buffer, entered in the
// tables under the reason; null when none could be made.
StoryRef shareStoryBuffer(StoryRef story, uint32_t reason);
// The free makers of the text and picture kinds over live content. makeSharedTextItem
// with mode 1 holds a new story on the story's text buffer (the story itself stays its
// chain's alone), otherwise the story; makeSharedPictureItem holds a content of its own
// on the content's picture, whatever the mode; the other two hold the object itself.
// Null when the object is missing or no story could be made.
std::unique_ptr<SharedTextItem> makeSharedTextItem(StoryRef story, int32_t mode, bool detached, const char* name);
std::unique_ptr<SharedStoryItem> makeSharedStoryItem(StoryRef story, bool detached, const char* name);
std::unique_ptr<SharedPictureItem> makeSharedPictureItem(PictureContent* content, int32_t mode, bool detached,
                                                         const char* name);
std::unique_ptr<SharedPictureContentItem> makeSharedPictureContentItem(PictureContent* content, bool detached,
                                                                       const char* name);

// An empty item of the code bound to the source; null for a code that no kind reads.
std::unique_ptr<SharedContentItem> makeSharedItemOfCode(uint32_t code, SharedDocumentSource& source);

// Kind tests through the description.
int32_t sharedKindOf(const SharedContentItem& item);
bool isContentKind(const SharedContentItem& item);
bool isTextKind(const SharedContentItem& item);
bool isPictureKind(const SharedContentItem& item);
bool isBoxKind(const SharedContentItem& item);
bool isModuleKindItem(const SharedContentItem& item);
// Whether a box item can take a content item: 0 no, 1 yes, 2 nobody answers (module kinds).
int32_t mayHoldContentItem(const SharedContentItem& box, const SharedContentItem& content);
// The test before an item is built from a description.
bool isValidSharedItemDescription(const SharedItemDescription& description);
// Whether the page item may not be shared as a box: its item property record forbids
// sharing. The flag is reserved (0).
bool itemSharingBlocked(const ItemObject* item, int32_t flag);

// The default names of items made without one.
extern const char kDefaultTextItemName[];
extern const char kDefaultPictureItemName[];
extern const char kDefaultBoxItemName[];
extern const char kDefaultModuleItemName[];
