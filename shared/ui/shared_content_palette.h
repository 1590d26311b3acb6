// The shared content palette (dialog 550): the shared items of the front project in a list
// (item 4), and buttons to share the current page item (5), add it to the selected item
// (7), edit the selected item in the share dialog (8), unshare it everywhere (9), remove it
// from the project (10), and a description panel (check box 11, text 12). A row's name is
// renamed in place. The palette watches the front project's manager through its observer.
#pragma once

#include <cstdint>
#include <memory>

#include "document/ui/pages_palette.h"
#include "shared/ui/shared_content_palette_observer.h"
#include "toolbox/ui/palette_manager.h"

class ItemObject;
class ProjectObject;
class SharedContentDragTracker;

constexpr int16_t kSharedPaletteId = 550;
enum : int16_t {
    kSharedListItem = 4,
    kSharedShareButton = 5,
    kSharedOptionsButton = 6,
    kSharedAddButton = 7,
    kSharedEditButton = 8,
    kSharedDeleteButton = 9,
    kSharedRemoveButton = 10,
    kSharedDescriptionCheck = 11,
    kSharedDescriptionText = 12,
};
// AppPreferences byte 175 bit 2: the palette is open. Byte 280: bit 0 skips the question
// before content is overwritten by an addition, bit 2 the one before a deletion, bit 4
// shows the description panel (bits 1 and 3 are sharing_operations.h's).
constexpr int32_t kPrefSharedPaletteOpenByte = 175;
constexpr uint8_t kPrefSharedPaletteOpenBit = 0x04;
constexpr int kPrefSkipAddQuestionBit = 0;
constexpr int kPrefSkipDeleteQuestionBit = 2;
constexpr int kPrefShowDescriptionBit = 4;
// The list's mouse events while a row is pressed: each move, and the release.
constexpr uint32_t kSharedEventListMoved = 5;
constexpr uint32_t kSharedEventListReleased = 7;
// A press on a row that moved more often than this became a drag.
constexpr int16_t kSharedDragMoves = 5;
// Entries of the list's popup (item 13; the menu's items are entry + 1).
enum : int32_t {
    kSharedPopupShare = 0,
    kSharedPopupOptions = 1,
    kSharedPopupAdd = 2,
    kSharedPopupPaste = 3,
    kSharedPopupEdit = 4,
    kSharedPopupDelete = 5,
    kSharedPopupRemove = 6,
    kSharedPopupEntries = 7,
};
// The questions of list 507: overwriting content, and unsharing an item everywhere.
constexpr int16_t kAddQuestionMessage = 96;
constexpr int16_t kDeleteQuestionMessage = 97;

class SharedContentPalette : public PalettePane {
public:
    SharedContentPalette();
    ~SharedContentPalette() override;
    int32_t eventFunction(WindowMessage& message) override;
    // The end of a row's in-place edit carries its record beside the row: it is taken
    // here, the other events go to the event function.
    int32_t handleEvent(DialogEvent& event) override;

    // Fills the list from the observer's manager and sets the items' states.
    void refresh();
    // The selected row's shared item, or null.
    SharedContentItem* selectedItem() const;
    // The commands of the buttons; each does nothing when it cannot be done.
    void shareCurrentItem();
    void addCurrentItem();
    void editSelected();
    // Edits the item in the share dialog (its name); copies it into the front project's
    // manager under a unique name.
    void editItem(SharedContentItem* item);
    void pasteItem(SharedContentItem* item);
    void deleteSelected();
    void removeSelected();
    void pasteSelected();
    void toggleDescription();
    // Adds the page item to the shared item: the content after the question (unless the
    // user chose not to be asked) as one undo step; a box kind is placed on the page item's
    // spread.
    void addPageItemTo(SharedContentItem* item, ItemObject* pageItem);
    // A move report while a row is pressed: the first ones are the list's; then the
    // selected item is dragged until the button is released, and added to the page item
    // it is dropped on. True when the drag ran.
    bool dragSelected();
    // The popup of a list row (the row under the mouse) at the screen point: its commands
    // enabled for that row's item, delete and remove only when it is the selected row; the
    // chosen one runs on that item. The chosen entry, or -1 (no entry, or no item there).
    int32_t showRowPopup(SysPoint at, int32_t row);

    int32_t minimumWidth = 188, minimumHeight = 142;
    int16_t dragCount = 0;
    std::unique_ptr<SharedContentPaletteObserver> observer;
    ItemObject* lastItem = nullptr;
    ProjectObject* project = nullptr;
    // Set while a drag runs.
    SharedContentDragTracker* tracker = nullptr;
    // The item the row popup was built for, while it shows.
    SharedContentItem* popupEntry = nullptr;
    // The row of the last popup request (-1: below the rows).
    int32_t popupRow = -1;

private:
    void takeFrontProject();
    void renameRow(const DlgCellEdit& edit, int32_t* result);
    void fillDescription(SharedContentItem* item);
};

// The palette's registration with the palette manager, and showing and hiding it.
PaletteRegistration sharedContentPaletteRegistration();
int32_t showSharedContentPalette();
int32_t hideSharedContentPalette();
// The open palette, or null.
SharedContentPalette* sharedContentPalette();
// The front window changed: the open palette follows the front window's project.
void sharedContentPaletteFrontChanged();
