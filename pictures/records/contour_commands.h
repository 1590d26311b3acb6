// Commands that save and put back an item's runaround or a picture box's clipping set-up
// (for operations on a list of items that change them, undone whole), the reset of a
// runaround path to the item's shape, and the copying of picture settings from box to
// box when boxes that share a picture are duplicated. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "items/item_accessors.h"
#include "resources/root_classes.h"

class ItemObject;
class DocumentRecord;

// Bit of a clipping set-up's flag word: the clip follows the item's own shape (saved types
// 1 and 5).
constexpr uint16_t kClipFollowsItemShape = 0x20;

// One item's saved set-up. A command made for a null item does nothing.
class ItemSpecCommand : public RootObject {
public:
    explicit ItemSpecCommand(ItemObject* item);
    ~ItemSpecCommand() override;
    virtual void doIt() = 0;
    virtual void undoIt() = 0;
    ItemObject* item() const { return item_; }
    bool hasSaved() const { return saved_ != nullptr; }

protected:
    ItemObject* item_;
    std::unique_ptr<ContourSpec> saved_;
    uint8_t runaroundType_;  // the item's runaround type when the command was made
};

// Saves the runaround set-up; its undo writes the type and settings back, keeps the live
// path reference, and rebuilds the runaround in every case.
class RunaroundSpecCommand : public ItemSpecCommand {
public:
    RunaroundSpecCommand(ItemObject* item, int32_t value);
    void doIt() override;
    void undoIt() override;

private:
    int32_t value_;
};

// Saves a picture box's clipping set-up; its undo writes it back (the box's clipping path
// stays) and makes the clipping path again unless the box's picture has its own.
class ClippingSpecCommand : public ItemSpecCommand {
public:
    explicit ClippingSpecCommand(ItemObject* item);
    void doIt() override;
    void undoIt() override;

private:
    DocumentRecord* document_;
};

// Turns a traced runaround of the item's shape back to the shape itself (type 1, no path),
// in an undo group of its own; its revert writes the saved set-up back.
class RunaroundPathReset : public ItemSpecCommand {
public:
    explicit RunaroundPathReset(ItemObject* item);
    void doIt() override;
    void undoIt() override;
};

// Option bits of a contour command list.
enum : uint32_t {
    kContourSkipRunaround = 0x10,
    kContourSkipClipping = 0x20,
};

// The runaround and clipping commands of one item.
struct ContourCommandPair : RootObject {
    ContourCommandPair(ItemObject* item, uint32_t options, int32_t value)
        : options(options), runaround(item, value), clipping(item) {}
    uint32_t options;
    RunaroundSpecCommand runaround;
    ClippingSpecCommand clipping;
    void doIt();
    void undoIt();
};

struct RunaroundResetHolder : RootObject {
    explicit RunaroundResetHolder(ItemObject* item) : reset(item) { reset.doIt(); }
    RunaroundPathReset reset;
    void doIt() { reset.doIt(); }
    void undoIt() { reset.undoIt(); }
};

// The items an operation changes, its option bits and value, and the commands made.
struct ContourCommandList {
    std::vector<ItemObject*> items;
    uint32_t options = 0;
    int32_t value = 0;
    std::vector<std::unique_ptr<ContourCommandPair>> commands;
};

// A pair for each item in order, saved at once; answers 1.
int32_t buildContourCommands(ContourCommandList& list);
// Runs the do of each command in order (the saves again, or the resets again), with undo
// recording suspended when no undo group is open.
void runCommandList(std::vector<std::unique_ptr<ContourCommandPair>>& commands);
void runCommandList(std::vector<std::unique_ptr<RunaroundResetHolder>>& commands);
// Deletes every command in the same bracket, and empties the vector.
void destroyCommandList(std::vector<std::unique_ptr<ContourCommandPair>>& commands);
void destroyCommandList(std::vector<std::unique_ptr<RunaroundResetHolder>>& commands);

// Whether the item's runaround is a trace of type 5 with path flag bits 0 and 2.
bool hasRunaroundType5Flags(const ItemObject& item);

// Asks (alert 540) before runaround paths are reset to their items' shapes; answers 1
// without asking when no item has such a path. Answers 1 and 2 cancel; any other answer
// resets every item of the list, each with its holder appended to out.
int16_t confirmRunaroundReset(const std::vector<ItemObject*>& items,
                              std::vector<std::unique_ptr<RunaroundResetHolder>>* out);

// The target picture box takes the source's picture settings, offsets and clipping set-up
// (its clipping path a copy of the source's); with first, the content's values too.
void copyPictureBoxSettings(ItemObject* source, ItemObject* target, bool first);
// The target box's clipping path becomes a copy of the source's (none without one).
void copyClippingPath(const ItemObject* source, ItemObject* target);
// The target, a copy of the source, gets its own copy of the runaround path the source
// owns and its runaround names (without memory, no path).
void copyRunaroundPath(const ItemObject* source, ItemObject* target);
// Each new box of the map takes its source's settings, first for the first pair only.
using PictureBoxPairs = std::vector<std::pair<ItemObject*, ItemObject*>>;
void copyPictureSettingsOfPairs(const PictureBoxPairs& pairs);

// The picture boxes that share the box's content (the box alone when it shares none), each
// with a new box of the same kind in the current document, made with undo suspended: the
// first takes its content from the source, and each takes its source's settings. Other
// items answer an empty list.
PictureBoxPairs duplicateSharedPictureBoxes(ItemObject* box);

// Destroys new items that were not kept, with undo suspended.
void destroyItemList(std::vector<ItemObject*>& items);
