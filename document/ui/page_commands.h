// The page commands of the pages palette's popup (entries 8 and up of popup 100): insert
// and delete pages, the page dialog and the commands that add-on modules add through
// hook 578 and answer through the command claim of hook 618. A target carries the layout view, the page the popup was opened on
// and the page selection.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"

class DocumentRecord;
class LayoutView;
class PageSelection;

constexpr int16_t kHookPageMenuBuild = 578;
// Interface commands the entries run.
constexpr int16_t kCommandInsertPages = 601;
constexpr int16_t kCommandDeletePages = 602;
constexpr int16_t kCommandMovePages = 603;
constexpr int16_t kCommandSectionDialog = 605;
constexpr int16_t kCommandPageProperties = 612;

enum : int32_t {
    kPageEntryInsert = 1,
    kPageEntryDelete = 2,
    kPageEntryMove = 3,
    kPageEntrySeparator = 4,
    kPageEntryDialog = 5,
    kPageEntryProperties = 6,
};

#pragma pack(push, 1)
// Hook 578: modules add entries to the page menu.
struct PageMenuBlock {
    uint32_t menu;
    int32_t page;        // 0-based, -1 none
    int32_t selected;    // number of selected pages
    int32_t contiguous;
    uint32_t pages;      // object reference of the selected page numbers (16-bit each)
    uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(PageMenuBlock) == 24);

class PageCommandTarget {
public:
    PageCommandTarget(LayoutView* view, int32_t page, PageSelection* selection)
        : view_(view), page_(page), selection_(selection) {}
    virtual ~PageCommandTarget() = default;
    // Fills the menu with the entries and their states.
    virtual void buildPageMenu(HMENU menu);
    // Runs a command (an entry number); answers 0, or the command's refusal.
    virtual int32_t runPageCommand(int32_t command);
    int32_t page() const { return page_; }

protected:
    virtual bool singlePages() const { return false; }
    LayoutView* view_;
    int32_t page_;
    PageSelection* selection_;
};

// The variant of the single pages pane: entry 5 runs the section dialog.
class SinglePagesCommandTarget : public PageCommandTarget {
public:
    using PageCommandTarget::PageCommandTarget;

protected:
    bool singlePages() const override { return true; }
};

// Runs one command for the front layout view and a page; 0 without a view.
int32_t runPageCommandOnce(int32_t command, int32_t page);

// Which page commands a layout takes now (the popup's entries 1 to 3 and the program's
// Insert Pages and Move Pages items): inserting unless master pages are shown or the
// layout's listeners are busy; deleting selected pages, neither all nor the only one;
// moving them too when they are contiguous.
struct PageCommandStates {
    bool insert = false, remove = false, move = false;
};
PageCommandStates pageCommandStates(const DocumentRecord& layout, const LayoutView* view, PageSelection* selection);
