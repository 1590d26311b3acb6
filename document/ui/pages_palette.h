// The pages palette: a floating dialog whose item 3 holds three panes, one shown at a time
// (no layout, ordinary layouts, layouts of single pages with editable labels), the
// program-wide state of the open palette, the notices other parts send to the shown pane
// and its full redraw. The dialog manager owns the window object and its panes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/ui/page_area.h"
#include "document/ui/page_commands.h"
#include "document/ui/page_selection.h"
#include "modules/app_preferences.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/palette_manager.h"

// One event as the palette's objects read it.
struct WindowMessage {
    uint32_t reserved[2];
    uint32_t code;
    int32_t item;
    intptr_t param1;
    intptr_t param2;
    int32_t handled;
    int32_t row = -1;  // a list's popup request: the row under the mouse (-1 below the rows)
};

// Dialog ids of the palette window and its panes.
constexpr int16_t kPagesPaletteId = 6191;
constexpr int16_t kPageLayoutPaneId = 6192;
constexpr int16_t kEmptyPagesPaneId = 6193;
constexpr int16_t kSinglePagesPaneId = 6194;
constexpr int16_t kPaletteItemPanes = 3;
constexpr int16_t kPaletteMinimumWidth = 152;
constexpr int16_t kPaletteMinimumHeight = 170;
// The open bit: AppPreferences byte 24, bit 0x80 (modules/app_preferences.h).
constexpr int32_t kPrefPagesPaletteByte = kPrefPagesPaletteOpenByte;
constexpr uint8_t kPrefPagesPaletteBit = kPrefPagesPaletteOpenBit;
// Window events the palette answers besides the dialog manager's.
enum : uint32_t {
    kPaletteEventMinimumSize = 15,
    kPaletteEventResized = 18,
    kPaletteEventRefit = 13,
    kPaletteEventRefitToo = 16,
    kPaletteEventShown = 0x80000001,
    kPaletteEventHidden = 0x8000003,
    kPaletteEventDocumentSwitched = 0x8000007,
    // The pane's items are to be shown afresh: a master name being edited is forgotten.
    kPaletteEventRefreshItems = 26,
};

// A notice to the shown pane.
struct PaneNotice {
    int16_t kind;
    int16_t value1, value2;
    intptr_t argument;
};
enum : int16_t {
    kNoticeSelectMasterRow = 1,
    kNoticePageAreaClick = 2,
    kNoticeInsertMaster = 3,
    kNoticeRenameMaster = 4,
    kNoticeMinimumSize = 5,
    kNoticeFocusEdit = 6,
};
// Entries of popup 100 (item numbers are entry + 1).
enum : int32_t {
    kPopupNewOnePage = 0,
    kPopupNewFacing = 1,
    kPopupDuplicate = 3,
    kPopupDelete = 4,
    kPopupMasterView = 6,
    kPopupPageCommands = 8,
};
// A popup request (value 1), from the right button on a list too: its point in param2.
constexpr uint32_t kPaletteEventPopup = kDlgEventListPopup;
constexpr uint32_t kPaletteEventListNotice = 5;
enum : int32_t { kListSelectionChanged = 21, kListCellClick = 22, kListRowPress = 23 };
constexpr uint32_t kPaletteEventEndEdit = 0x8000008;
constexpr uint32_t kPaletteEventCommitLabel = 0x10000000;

class PalettePane : public DialogPane {
public:
    using DialogPane::DialogPane;
    int32_t handleEvent(DialogEvent& event) override;
    // The event function: 0 when handled or ignored, else lastErrorCode.
    virtual int32_t eventFunction(WindowMessage& message) = 0;
    virtual void paneNotice(const PaneNotice& notice, intptr_t argument) {}
};

class PagesPalette : public PalettePane {
public:
    PagesPalette();
    ~PagesPalette() override;
    int32_t eventFunction(WindowMessage& message) override;
    uint32_t window = 0;
};

class EmptyPagesPane : public PalettePane {
public:
    explicit EmptyPagesPane(int16_t id = kEmptyPagesPaneId) : PalettePane(id) {}
    int32_t eventFunction(WindowMessage& message) override;
};

class PageLayoutPane : public EmptyPagesPane {
public:
    explicit PageLayoutPane(int16_t id = kPageLayoutPaneId);
    ~PageLayoutPane() override;
    int32_t eventFunction(WindowMessage& message) override;
    void paneNotice(const PaneNotice& notice, intptr_t argument) override;
    virtual int32_t defineItems();
    virtual void updateControls();
    virtual void computeControlFlags(uint32_t* word);
    virtual std::string statusText();
    virtual void updateMasterRows(int32_t row);
    virtual void documentSwitched(uint32_t flags, int32_t arrangement);
    virtual int32_t arrangement() const { return 0; }
    void updateMinimumHeight();
    // The splitter (item 8): kind 2 answers its range (top, bottom); kind 3 moves it by
    // whole list rows, keeping three rows in the list and the page area's least height,
    // and answers the distance moved.
    int32_t splitterEvent(int32_t kind, int32_t amount, int32_t* low = nullptr, int32_t* high = nullptr);
    static constexpr int16_t kPageAreaMinimumHeight = 2 * kPageRowHeight;
    // Moves and resizes the items below the master list by a change of the window's size.
    void moveItems(int32_t dx, int32_t dy);
    // Popup 100: the master commands for a row (-1: below the rows), then the page
    // commands of the page area's target as entries 8 and up.
    virtual void buildMasterPopup(int32_t row);
    virtual int32_t masterPopupCommand(int32_t entry);
    // Deletes the listed masters (after asking about each one pages use) as one undo step;
    // the views that show one go back to their pages first. With stopOnRefusal a view that
    // cannot stops it all; without (the popup's Delete), the deletion takes such a view
    // back to its pages itself. 0, 1 when stopped, or the deletion's error; the rows are
    // rebuilt.
    int16_t deleteMasters(const std::vector<int32_t>& masters, bool stopOnRefusal = true);
    // Item 5: the selected masters when rows are selected, else the selected pages.
    void deleteSelectedMasters();
    void deletePagesButton();
    // Item 4: a copy of the first selected row's master after it, its row then selected.
    void duplicateMasterButton();
    // Shows popup 100 at a point and runs the entry chosen.
    // The master popup for a row (-1: below the rows); kPopupSelectedRow takes the first
    // selected row, as the palette's own button does.
    static constexpr int32_t kPopupSelectedRow = -2;
    int32_t showMasterPopup(SysPoint at, int32_t page, int32_t row = kPopupSelectedRow);
    // The master spread of a list row, -1 for none.
    int32_t spreadOfMasterRow(int32_t row) const;
    // Writes both cells of a master row: cell 0 a one-entry menu holding the picture id,
    // cell 1 one holding the name with the mark (2: the layout view shows the master, the
    // entry then checked); the row's text is the name.
    void setMasterRow(int32_t row, int32_t pictureId, const std::string& name, int32_t mark);
    // Starts and ends the in-place edit of a row's name (item 6).
    void beginNameEdit(int32_t row);
    void endNameEdit();
    HMENU popup() const { return popup_; }
    // Where a point over the master list drops: a row (between false) or the place
    // before a row (between true; the row count: after the last). False outside.
    bool hitTestMasterList(SysPoint point, int32_t* target, bool* between) const;
    // List notifications of item 3: 21 the selection changed, 22 a click in a cell
    // (row, column), 23 a press on a row, which drags the selected rows while the button
    // stays down.
    void listEvent(int32_t code, int32_t row, int32_t column = 0);
    // Follows a drag of the selected rows and drops them: before a row, onto a row (to
    // base its master on the dragged one) or onto a page of the page area.
    void trackListDrag(int32_t sourceRow);
    // A blank page (master 1 or 2) dropped over the master list between rows: a new blank
    // master of that kind at that place, its row selected; false when the point is not
    // between rows or the layout holds more than 128 master spreads. Dropped onto a row
    // (while rows may be targets) the row is selected and the blank kind applied to it.
    bool dropBlankMaster(SysPoint point, int16_t blank);
    // Inserts a master made from `source` (1 and 2: the blank templates) at list position
    // `position` as one undo step and rebuilds the rows; with `keepSelection` the rows
    // selected stay selected, those from the new row on one row further. 0, the
    // insertion's error, or 4 when the layout may take no more master spreads.
    int16_t insertMasterFromPalette(int32_t source, int32_t position, bool keepSelection);
    // Bases every selected master row's master (but `master` itself) on master `master`
    // (1 and 2: the blank templates), once the user agreed to each; one undo step. The
    // number of masters changed: when one fails, those based before it stay changed in
    // that step, and the rows and views are refreshed for them all the same.
    int32_t applyMasterToMasters(int32_t master);
    // Shows the row's master in the layout view.
    void showMasterInView(int32_t row);
    // When pages are selected: clears the page selection and redraws the page area.
    void clearSelectedPages();
    // Whether a point lies over the master list.
    bool overMasterList(SysPoint point) const;
    // Follows a blank page dragged from its icon over the list (`done` once the drag
    // ended): the list's and the page selection are cleared at its first move (`*cleared`
    // keeps that for the drag), and the list's feedback square follows over the list. A
    // drag of pages (`pages`) clears only the list's selection, at its first move over the
    // list: the selected pages are what it moves.
    void trackBlankPageDrag(SysPoint point, bool done, bool* cleared, bool pages = false);
    // The master list's drag feedback: a square of `size` pixels centred on the point while
    // the point is over the list, erased at the next move and when `show` is false.
    void trackListFeedback(SysPoint point, int32_t size, bool show);
    // Frames the rectangle over the master list, inverted (framing it again erases it).
    void drawListFeedback(const IntRect& rect);
    // What stands framed now (null: nothing).
    const IntRect* listFeedback() const { return listFeedbackShown_ ? &listFeedback_ : nullptr; }
    static constexpr int16_t kMasterRowHeight = 16;
    MasterSelection& masterSelection() { return masters_; }
    PageArea* pageArea() const { return area_.get(); }
    uint32_t stateWord() const { return state_; }
    int32_t popupValue = -1;
    int16_t editedRow = -1;
    uint8_t modifierFlag = 0;

protected:
    uint32_t state_;
    // The items both layout panes define.
    bool defineCommonItems();
    // Installs the page area's procedure on item 7 and the blank-page icons' on the
    // items given.
    bool installAreaItems(std::initializer_list<int16_t> icons);
    MasterSelection masters_;
    std::unique_ptr<PageArea> area_;
    std::unique_ptr<PageCommandTarget> target_;
    HMENU popup_ = 0;
    int16_t layoutIndex_ = -1;
    // The page the view showed at the last switch (its master page negated in master mode).
    int32_t shownPage_ = -1;
    // Set while the pane itself switches the view to a master; set when another layout
    // became current, so that the next update writes the rows.
    bool switchingView_ = false;
    bool rebuildRows_ = false;
    IntRect listFeedback_{};
    bool listFeedbackShown_ = false;
    int32_t listAnchor_ = -1;  // the row a range of master rows extends from
};

class SinglePagesPane : public PageLayoutPane {
public:
    SinglePagesPane() : PageLayoutPane(kSinglePagesPaneId) {}
    int32_t defineItems() override;
    void buildMasterPopup(int32_t row) override;
    int32_t masterPopupCommand(int32_t entry) override;
    // The in-place edit of a page's label (item 16); committing sets the label through
    // the page code, which may refuse it with a message.
    void beginLabelEdit(int32_t page);
    int32_t commitLabelEdit();
    int32_t editedPage() const { return editedPage_; }

private:
    int32_t editedPage_ = -1;
    int32_t arrangement() const override { return 1; }
};

// State bits of a layout pane.
enum : uint32_t {
    kPaneDuplicateAllowed = 0x2,
    kPaneDeleteAllowed = 0x4,
    kPaneHasWindow = 0x8,
    kPaneOnePageIcon = 0x10,
    kPaneFacingIcon = 0x20,
    kPaneShowsLayout = 0x40,
    kPanePageDialog = 0x80,
    kPaneMasterView = 0x100,
    kPaneFirstUpdate = 0x200,
    kPaneListDrag = 0x400,
};

extern PagesPalette* pagesPaletteObject;
extern DialogRecord* pagesPaletteDialog;
extern int16_t paletteMinimumHeight;
extern int16_t masterListHeight;

// The palette's registration with the palette manager (toolbox/ui/palette_manager.h).
PaletteRegistration pagesPaletteRegistration();
// Sets the open bit and has the palette manager show the palette (making its window when
// there is none); 0, or the manager's answer.
int32_t showPagesPalette();
// Clears the open bit and has the manager hide the palette; never throws (answers 1
// instead).
int32_t hidePagesPalette();
bool pagesPaletteShown();
// Where the pointer is, in the coordinates of the palette's items: those of its floating
// window, or the screen's when it has none (scripts, where the input timeline gives the
// points in the items' coordinates).
SysPoint pagesPaletteMouse();
// Passes a notice to the pane item 3 shows.
void sendPagesPaletteNotice(PagesPalette* palette, const PaneNotice& notice, intptr_t argument);
// False when the palette does not exist.
bool notifyPagesPalette(const PaneNotice& notice);
bool notifyPagesPaletteValue(intptr_t argument, int16_t value);
// Redraws the shown pane; nothing while the palette is closed. The count of redraws
// asked is kept for tests.
void refreshPalettePane3();
int32_t pagesPaletteRefreshCount();
// Tells the open palette that the current layout or its view changed (bit 0 the layout,
// bit 2 the view's page set): the window chooses its pane, the panes follow.
constexpr uint32_t kSwitchedLayout = 0x1, kSwitchedView = 0x4;
void pagesPaletteDocumentSwitched(uint32_t flags);
// Chooses the pane that fits the current layout (flag 0 only); answers 0.
int32_t choosePalettePane(PagesPalette* palette, int16_t flag);
// The page-arrangement word of a layout kind (of 'VDOC' when the kind has no record).
int32_t layoutPageArrangement(uint32_t kindCode);
// Installs the redraw with the model's seam (shell/interface_seams.cpp).
void installPagesPaletteSeams();
