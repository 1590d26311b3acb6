// A layout's automatic page insertion: whether pages are added when the text of a box
// with no next box does not fit (bit 0x40 of the layout flags), after which page (the
// mode), the master page whose pages composition asked for, the pages that start a
// section and the automatic text boxes. The document table installs the answers while it
// is up, as the composition driver's page-insertion query and master-page store.
#pragma once

#include <cstdint>
#include <set>

class DocumentRecord;
class ItemObject;
class SpreadRecord;
struct PageEntry;
struct PageInsertionFacts;

constexpr uint8_t kAutomaticPageInsertionFlag = 0x40;  // of DocumentSettings::layoutFlags

struct PageInsertionSettings {
    uint8_t mode = 0;                 // 1 after the box's page, 2 at its section's end, 3 at the layout's end
    int16_t masterPageToInsert = 0;   // set by composition, 0 for none
    std::set<int32_t> sectionStarts;  // page numbers (from 1) that start a section
    std::set<int32_t> automaticTextBoxes;  // the item ids of the layout's automatic text boxes
};

// Whether the item is one of the layout's automatic text boxes.
bool isAutomaticTextBox(const DocumentRecord& record, const ItemObject* item);
// The page entry of master page `master` and its spread; null when the layout has no
// such master.
const PageEntry* masterPageEntry(const DocumentRecord& record, int16_t master, const SpreadRecord** spreadOut);
// Whether the box lies on master page `master`: on its spread, with its middle across the
// page when the spread has several.
bool boxOnMasterPage(const DocumentRecord& record, const ItemObject* box, int16_t master);
// The automatic text box of master page `master`; null when it has none. On a master
// spread of several pages (left and right masters) it is the one whose middle lies on
// that page.
ItemObject* masterAutomaticBox(const DocumentRecord& record, int16_t master);
// What the box's layout says about inserting pages for it; false for a box in no open layout.
bool layoutPageInsertionFacts(const ItemObject* box, PageInsertionFacts* out);
// Keeps the master page to insert pages of in the box's layout.
void storeMasterPageToInsert(const ItemObject* box, int16_t masterPage);
// Whether the box's layout may take `count` more pages for its text: a master page to
// insert is kept, its master has an automatic text box and the layout has no more than
// its page limit (2,000) with them.
bool layoutCanInsertPages(const ItemObject* box, int32_t count);
// Adds `count` pages after the spread of page afterPage (from 1; a pair of facing pages
// is not split), each using the master page kept for insertion and holding a copy of its
// automatic text box (with an empty story, at its place on the page), linked on after
// the box. False, with nothing added and no step recorded, when no box could be linked on.
bool insertPagesForText(ItemObject* box, int32_t afterPage, int32_t count, int16_t mode);
// Installed by the document table when it starts, taken away when it stops.
void installPageInsertionSeams();
void removePageInsertionSeams();
