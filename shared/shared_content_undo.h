// The undo records of shared content: an item added to or removed from a project's
// manager, a use count changed, an item renamed, and a page item leaving a shared box.
// Undo and redo call the manager back while the undo state says so, and the manager then
// stores the very object that the record kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/hook_registration.h"
#include "shared/shared_content_item.h"
#include "undo/kind_undo_record.h"

class ItemObject;
class PictureContent;
class SharedBoxItem;
class SharedContentItem;
class SharedContentManager;
class StoryRangeSnapshot;

class SharedContentUndoRecord : public DocumentKindUndoRecord {
public:
    SharedContentUndoRecord(int16_t kind, SharedContentManager* manager, SharedContentItem* item);
    ~SharedContentUndoRecord() override;
    SharedContentItem* item() const { return item_; }
    // The item went for good (deleted inside an open group, or with its manager): the
    // record then has nothing to undo or redo.
    void forgetItem() { item_ = nullptr; }
    SharedContentManager* manager() const { return manager_; }

protected:
    SharedContentItem* item_;
    SharedContentManager* manager_;
};

// A step that changed only an item's use count.
class SharedUseCountRecord : public SharedContentUndoRecord {
public:
    SharedUseCountRecord(SharedContentManager* manager, SharedContentItem* item, bool removal);
    void undoBody(int16_t flag) override;
    void redoBody() override;
    bool removalForm() const { return removal_ != 0; }

private:
    void add();
    void remove();
    uint8_t removal_;
};

class SharedRenameRecord : public SharedContentUndoRecord {
public:
    SharedRenameRecord(SharedContentManager* manager, SharedContentItem* item);
    void undoBody(int16_t flag) override;
    void redoBody() override;
    const std::string& oldName() const { return oldName_; }

private:
    std::string oldName_;
    std::string newName_;
};

// The addition or removal of an item: the record owns the item while it is out of the
// manager.
class SharedItemUndoRecord : public SharedContentUndoRecord {
public:
    SharedItemUndoRecord(SharedContentManager* manager, SharedContentItem* item, bool removal);
    ~SharedItemUndoRecord() override;
    void undoBody(int16_t flag) override;
    // False, the record still undone, when what it kept could not be put back.
    bool prepareRedo() override;
    void redoBody() override;
    bool owns() const { return owns_ != 0; }

protected:
    virtual void add();
    virtual void remove();
    // What the record kept goes back into the item before a redone addition stores it;
    // false when it could not (the item then as it was).
    virtual bool restoreSnapshot() { return true; }
    uint8_t removal_;
    uint8_t owns_;
};

// A text item's: the text it had with its character and paragraph formats, which a redo
// of the addition brings back whole.
class SharedTextUndoRecord : public SharedItemUndoRecord {
public:
    SharedTextUndoRecord(SharedContentManager* manager, SharedContentItem* item, bool removal);
    ~SharedTextUndoRecord() override;

protected:
    bool restoreSnapshot() override;
    std::vector<uint16_t> textSnapshot;
    // The runs over the whole snapshot, kept by their formats' contents.
    std::unique_ptr<StoryRangeSnapshot> textRange;
    // The story's typing format and character style, which a redo puts back too.
    struct TypingFormat;
    std::unique_ptr<TypingFormat> typing;
    // An empty text's one character run, which the range over no characters does not keep.
    struct EmptyRunFormat;
    std::unique_ptr<EmptyRunFormat> emptyRun;
};

// A picture item's: the settings of its picture (its data stay the item's).
class SharedPictureUndoRecord : public SharedItemUndoRecord {
public:
    SharedPictureUndoRecord(SharedContentManager* manager, SharedContentItem* item, bool removal);

protected:
    bool restoreSnapshot() override;
    std::unique_ptr<PictureContent> pictureSnapshot;
};

// An item of a kind that an add-on module registered.
class ModuleItemUndoRecord : public SharedItemUndoRecord {
public:
    using SharedItemUndoRecord::SharedItemUndoRecord;
};

// The addition or removal of a box item: the page items that used it are recorded, so
// that bringing the box back makes them its page items again.
class SharedBoxUndoRecord : public SharedItemUndoRecord {
public:
    SharedBoxUndoRecord(SharedContentManager* manager, SharedContentItem* item, bool removal);
    const std::vector<BoxUserKey>& memberStates() const { return users_; }

protected:
    void add() override;
    void remove() override;
    SharedBoxItem* box() const;
    std::vector<BoxUserKey> users_;

private:
    // Hook 575 (a layout left its project): the page items recorded in that layout are
    // forgotten, so that no item of a later layout is taken for one of them.
    struct LayoutGone : HookRegistration {
        explicit LayoutGone(SharedBoxUndoRecord* record);
        int32_t handleHook(void* block) override;
        SharedBoxUndoRecord* record;
    };
    LayoutGone layoutGone_{this};
};

// A page item left a shared box; undo makes it a page item of the box again. With joined,
// the page item joined the box, and undo takes it out again.
class SharedSetStateRecord : public DocumentKindUndoRecord {
public:
    SharedSetStateRecord(SharedContentManager* manager, SharedBoxItem* box, ItemObject* pageItem, bool joined = false);
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    ItemObject* pageItem() const;
    // The box by its id: a box that left the manager is not touched.
    SharedBoxItem* box() const;
    SharedContentManager* manager_;
    int32_t boxId_;
    int32_t documentId_;
    int32_t itemId_;
    int32_t set_;
    uint8_t joined_;
};

// The record of a step of the manager, by the item's type code and use count; null for
// a kind that the kind registry does not know.
UndoRecord* makeSharedContentUndoRecord(uint32_t typeCode, SharedContentManager* manager, SharedContentItem* item,
                                        bool removal);
