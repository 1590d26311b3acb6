// The share dialog (567) and its option panes (568): the user shares a page item, its box
// or only its text or picture, under a name, or looks at how a shared item is shared and
// renames it. The panes come from the handlers of hook 750 (the program's two and those
// of add-on modules); the choices of a new share are remembered per kind of box in the
// preference record (16-bit words at 296, 300 and 304).
#pragma once

#include <cstdint>

#include "shared/shared_content_item.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/dialog_manager.h"

class ItemObject;
class SharedContentManager;
class SharedContentPaletteObserver;

constexpr int16_t kShareDialogId = 567;
constexpr int16_t kShareOptionsPaneId = 568;
constexpr int16_t kHookShareOptions = 750;
// Undo actions of a new share and of a change of a shared item.
constexpr int16_t kShareUndoKind = 43;
constexpr int16_t kShareEditUndoKind = 45;
// The interface texts of the box check box: a box, a text box on a line, a plain box.
constexpr int32_t kShareBoxText = 677;
constexpr int32_t kShareTextPathText = 678;
constexpr int32_t kShareNoContentBoxText = 679;
// Messages of a refused name: empty, and taken by another shared item (^0 the name).
constexpr int32_t kShareNameEmptyMessage = 148;
constexpr int32_t kShareNameTakenMessage = 149;
constexpr size_t kShareNameLimit = 255;

// Items of the dialog: 1 confirm, 2 cancel, 3 its label, 4 the name, 5 the pane area.
enum : int16_t { kShareConfirmItem = 1, kShareCancelItem = 2, kShareLabelItem = 3, kShareNameItem = 4, kSharePaneArea = 5 };
// Items of a pane: 1 share the box, 3 share the content, 5 and 6 one radio group (5 the
// whole content object, kinds 1 and 3; 6 only the content, kinds 0 and 2).
enum : int16_t { kShareBoxCheck = 1, kShareContentCheck = 3, kShareObjectRadio = 5, kShareContentRadio = 6 };
// Commands the dialog sends its panes: the description of the choice (value: the
// address of a SharedItemDescription), and whether the choice may be confirmed (value:
// the address of a byte).
constexpr uint32_t kShareDescribeCommand = 0x20000001;
constexpr uint32_t kShareValidCommand = 0x20000002;

// The remembered choices: word offsets and their flags.
constexpr int32_t kShareRememberTextBox = 296;
constexpr int32_t kShareRememberTextPath = 300;
constexpr int32_t kShareRememberPictureBox = 304;
constexpr uint16_t kRememberBoxShared = 0x8, kRememberContentShared = 0x2, kRememberContentOnly = 0x1;

// Hook 750's block (64 bytes, zeroed): +8 the pane area item, +12 the description being
// shared or edited, +36 the object reference of the area's bounds (an IntRect), +40 out:
// a text for the dialog's title, +44 out: the name to show, +48 the mode (0 a new share,
// 1 an existing item), +52 the item edited (reference, 0 for none), +56 the palette flag.
#pragma pack(push, 1)
struct ShareOptionsBlock {
    uint8_t zero[8];
    int32_t paneArea;
    SharedItemDescription description;
    uint32_t bounds;
    StringRef title;
    StringRef name;
    int32_t mode;
    uint32_t editedItem;
    uint8_t paletteFlag;
    uint8_t fill[7];
};
#pragma pack(pop)
static_assert(sizeof(ShareOptionsBlock) == 64);
static_assert(offsetof(ShareOptionsBlock, description) == 12);
static_assert(offsetof(ShareOptionsBlock, bounds) == 36);
static_assert(offsetof(ShareOptionsBlock, paletteFlag) == 56);

// The base of the option panes: the default names, the page item, the value handed in and
// the shared item edited (null for a new share).
class ShareOptionsPane : public DialogPane {
public:
    ShareOptionsPane(ItemObject* pageItem, int32_t value, SharedContentItem* edited)
        : DialogPane(kShareOptionsPaneId), pageItem_(pageItem), value_(value), edited_(edited) {}
    int32_t handleEvent(DialogEvent& event) override;

    // The description of the user's choice.
    virtual void describeShareChoice(SharedItemDescription& out) = 0;
    // Whether the choice can be confirmed.
    virtual bool choiceValid() const { return true; }
    // Moves the pane's items for what is hidden; the height that frees.
    virtual int16_t layOut() { return 0; }
    // The pane's height before its layout.
    static constexpr int16_t kPaneHeight = 84;

    StringBuffer boxDefaultName{kShareNameLimit};
    StringBuffer contentDefaultName{kShareNameLimit};
    ItemObject* pageItem() const { return pageItem_; }
    SharedContentItem* edited() const { return edited_; }

protected:
    // Sets the controls; the default names of a new share; a click.
    virtual void setControls() = 0;
    virtual void fillDefaultNames() = 0;
    virtual int32_t itemHit(int16_t item) = 0;
    virtual void confirmed() {}
    // Which default name the choice asks for: 1 the box's, 2 the content's, 0 none.
    virtual int32_t defaultNameChoice() const = 0;
    // After the checks changed: the name field follows the choice while it holds a
    // default name or nothing, and the dialog's confirm button follows the name.
    void followChoiceWithName();
    SharedContentManager* manager() const;

    ItemObject* pageItem_;
    int32_t value_;
    SharedContentItem* edited_;
};

// The pane of text and picture boxes.
class BoxOptionsPane : public ShareOptionsPane {
public:
    // Flags: 0x01 the box option is offered, 0x02 the content option, 0x04 cleared when
    // the controls are set, 0x10 the remembered choices are used.
    enum : uint8_t { kOfferBox = 0x01, kOfferContent = 0x02, kControlsPending = 0x04, kUseRemembered = 0x10 };
    BoxOptionsPane(ItemObject* pageItem, int32_t value, SharedContentItem* edited, uint8_t variant, uint8_t flags,
                   uint8_t paletteFlag)
        : ShareOptionsPane(pageItem, value, edited), variant(variant), flags(flags), paletteFlag(paletteFlag) {}

    void describeShareChoice(SharedItemDescription& out) override;
    bool choiceValid() const override { return valid != 0; }
    int16_t layOut() override;
    // Stores the choice in the remembered word of the page item's kind of box.
    void saveRememberedChoices();

    uint8_t variant;  // 7 from the palette, 18 a content kind, 23 a box kind
    int16_t extraHeight = 0;
    uint8_t valid = 0;
    uint8_t flags;
    uint8_t paletteFlag;

protected:
    void setControls() override;
    void fillDefaultNames() override;
    int32_t itemHit(int16_t item) override;
    void confirmed() override;
    int32_t defaultNameChoice() const override;
};

// The pane of a plain box (page item kind 0): the box alone.
class NoContentBoxPane : public ShareOptionsPane {
public:
    NoContentBoxPane(ItemObject* pageItem, uint8_t paletteFlag, SharedContentItem* edited)
        : ShareOptionsPane(pageItem, 0, edited), paletteFlag(paletteFlag) {}
    void describeShareChoice(SharedItemDescription& out) override;
    uint8_t paletteFlag;

protected:
    void setControls() override;
    void fillDefaultNames() override;
    int32_t itemHit(int16_t) override { return 0; }
    int32_t defaultNameChoice() const override { return 1; }
};

// The dialog's object: the page item, a value, the palette's observer (whose manager is
// used when editing) and the shared item edited.
class ShareDialog : public DialogPane {
public:
    ShareDialog(ItemObject* pageItem, int32_t value, SharedContentPaletteObserver* observer, SharedContentItem* edited,
                uint8_t paletteFlag);
    int32_t handleEvent(DialogEvent& event) override;

private:
    SharedContentManager* manager() const;
    bool nameAccepted();
    ItemObject* pageItem_;
    int32_t value_;
    // The observer's manager, taken when the dialog is made: the palette (and its
    // observer) may close while the dialog runs.
    SharedContentManager* editManager_;
    SharedContentItem* edited_;
    uint8_t paletteFlag_;
};

// The program-wide flag of an existing shared item edited from the palette.
uint8_t shareDialogEditingFlag();

// Runs the share dialog as one undo action (45 when an item is edited, else 43); a
// cancelled run leaves no step. Answers 0.
int32_t runShareDialog(ItemObject* pageItem, int32_t mode, SharedContentPaletteObserver* observer,
                       SharedContentItem* edited, uint8_t paletteFlag);

// Asks for the option panes of the description (hook 750: to the module that owns a
// module kind, else to all) into the pane area, and lays the dialog out: the two items
// below the area move with its height. Answers the hook call's result (0 without handlers).
int32_t raiseShareOptions(const SharedItemDescription& description, SharedContentItem* edited, int16_t paneArea,
                          int16_t below1, int16_t below2, int32_t mode, uint8_t paletteFlag);

// The description the dialog opens with: the edited item's own, else the box's of the
// page item (kind 6, 4 or 5 with the page item as object).
SharedItemDescription shareOptionsDescription(ItemObject* pageItem, SharedContentItem* edited);

// The program's handlers of hook 750 (mode 1, priority 900; the box pane's first),
// registered on the bus that is up; again on a later bus. Removing takes them off.
void installShareOptionHandlers();
void removeShareOptionHandlers();
