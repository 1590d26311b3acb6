// What a layout's master spreads do as the pages palette changes them: insert a blank or
// copied master spread at a place of the master list, delete one (its pages fall back to
// the blank template of its width), rename, reorder the list, base one master on another
// and apply a master to pages; each change is one undo group. Master spreads 1 and 2 are
// the blank templates (one page, facing pages); the user's masters are 3 and up, each
// with its list position and letter in bytes 2 and 3 of its page-table header and its
// name in the spread's text handle. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "undo/undo_kinds.h"

class DocumentRecord;
class SpreadRecord;

constexpr int16_t kMasterSpreadInsertKind = 37;
// Masters are added only while the layout holds at most this many master spreads.
constexpr int32_t kMasterSpreadLimit = 128;
constexpr int32_t kMasterNameLength = 64;
constexpr int32_t kMasterPrefixLength = 3;
constexpr int16_t kBlankOnePageMaster = 1;
constexpr int16_t kBlankFacingMaster = 2;
constexpr int16_t kFirstUserMaster = 3;
// The answers of the master operations, as the add-on entries give them.
constexpr int16_t kMasterErrBadLayout = 4;
constexpr int16_t kMasterErrBadSource = 5;
constexpr int16_t kMasterErrBadPosition = 6;
constexpr int16_t kMasterErrBusy = 13;
// The separator between a master's prefix and the rest of its name.
constexpr char kMasterNameSeparator = '-';

// The master spread of number m (1-based over the master spreads), null outside them.
SpreadRecord* masterSpreadAt(const DocumentRecord& layout, int32_t master);
int32_t masterListPosition(const DocumentRecord& layout, int32_t master);
void setMasterListPosition(DocumentRecord& layout, int32_t master, int32_t position);
int32_t masterLetter(const DocumentRecord& layout, int32_t master);
// The user master at list position p (1-based); -1 when none has it.
int32_t masterAtListPosition(const DocumentRecord& layout, int32_t position);
std::string masterName(const DocumentRecord& layout, int32_t master);
// False without memory; the name is refused (false) when longer than 64 characters.
bool setMasterName(DocumentRecord& layout, int32_t master, const std::string& name);
// The prefix letters of a letter index: A..Z, then AA.. .
std::string masterLetterPrefix(int32_t letter);
// Whether the layout's listeners are busy (an item is being moved or resized).
bool layoutListenersBusy(const DocumentRecord& layout);

// The user masters whose list position lies in [from, to] move one place up (direction
// 1) or down (any other), at most to - from + 1 of them.
void shiftMasterPositions(DocumentRecord& layout, int32_t from, int32_t to, int32_t direction);
// A new master spread made from `source` (1 or 2: a blank one; a user master: a copy of
// its pages and name) at list position `position` (1-based), as master number position
// + 2; pages and views that name later masters follow. One undo group. 0, or an error.
int16_t insertMasterSpread(DocumentRecord& layout, int32_t source, int32_t position);
// Deletes master m in one undo group: its pages get the blank template of its width,
// views that show it go back to their pages and views of later masters follow. 0, 5 for
// a number outside the masters or a blank template, 13 while the listeners are busy. A
// negated number also composes the text still waiting to be composed at the end (views
// had to leave the master first).
int16_t deleteMasterSpread(DocumentRecord& layout, int32_t master);
// The rule of a new master name typed over the current one: the prefix (before the
// separator) keeps at most three non-blank characters; a text without separator gets
// the master's letter prefix and the separator in front; at most 64 characters.
std::string composeMasterName(const std::string& text, int32_t letter);
// Renames master m by that rule (one undo group); true when the name changed.
bool renameMaster(DocumentRecord& layout, int32_t master, const std::string& text);
// Moves the list rows first..last (1-based positions) before row `before` (count + 1: to
// the end); false when the order stays as it was.
bool moveMasterRows(DocumentRecord& layout, int32_t first, int32_t last, int32_t before);
// Moves the listed rows (1-based positions, in runs or apart) so that they stand together,
// in their order, before row `before`; the other rows keep their order. One undo group;
// false when the order stays as it was.
bool moveMasterRows(DocumentRecord& layout, std::vector<int32_t> rows, int32_t before);
// Scanning the document pages from the last, the first run of pages (1-based) that use
// master m; false when none does.
bool nextMasterRun(const DocumentRecord& layout, int32_t* high, int32_t* low, int32_t master, int32_t below = 0x7FFF);
// The master item numbers of the master spreads' top-level items, by item id: applying a
// master numbers its items, and undo gives them their numbers back.
struct MasterItemNumbers {
    std::vector<std::pair<int32_t, int16_t>> numbers;
    void take(const DocumentRecord& layout);
    void put(const DocumentRecord& layout) const;
};
// Gives every top-level item of a master spread that has no master item number the next
// free one; false when the 16-bit numbers run out (those items stay unnumbered).
bool numberMasterItems(SpreadRecord& master);
// Page `page` (1-based) loses the items it took from its master and takes a copy of each
// numbered item of master m's page that stands for it (a facing master: its left page for
// even pages, its right for odd ones), moved onto the page, behind the page's own items.
// 0, -50 for a page the layout lacks, or the memory error.
int32_t applyMasterItemsToPage(DocumentRecord& layout, int32_t page, int32_t master);
// The page code's apply-master: pages first..last get master m (0: none) and its items;
// 0, or -50.
int32_t applyMasterToPageRun(DocumentRecord& layout, int32_t first, int32_t last, int32_t master);
// Applies master m to each listed page (1-based) in one undo group; the layout's waiting
// text is composed at the end.
int32_t applyMasterToPages(DocumentRecord& layout, const std::vector<int32_t>& pages, int32_t master);
// Replaces user master `target` by a copy of `source`, keeping the target's spread number,
// name, list position and letter and the pages that used it; one undo group, the waiting
// text composed at its end. 0, or an error with the layout as it was.
int16_t rebaseMaster(DocumentRecord& layout, int32_t source, int32_t target);
// Bases each listed user master, from the last to the first, on `source` (a master that is
// `source` itself stays), as one undo group: applying a master to masters. The number of
// masters changed; the first that fails stops the rest, its error goes to `error` (0 when
// none failed), and those changed before it stay changed, with the group.
int32_t rebaseMasters(DocumentRecord& layout, int32_t source, const std::vector<int32_t>& targets, int16_t* error = nullptr);
// Deletes the listed user masters as one undo step, the highest master numbers first so
// that the numbers of those still to go hold. The number deleted: the first that fails
// stops the rest, its error goes to `error` (0 when none failed), and those deleted before
// it stay deleted, with the step. With recompose, each deletion composes the waiting text
// at its end.
int32_t deleteMasterSpreads(DocumentRecord& layout, std::vector<int32_t> masters, int16_t* error = nullptr,
                            bool recompose = false);
// The add-on entry: inserts a master spread into the layout of that id (the pages
// palette does it when it is open). 0, or 4, 5, 6 or 13.
int16_t apiInsertMasterSpread(int32_t documentId, int32_t source, int32_t position);
// The palette's part of apiInsertMasterSpread: answers true when it took the insertion
// (and stores its answer); installed by the pages palette while it is open.
using MasterInsertHandler = bool (*)(DocumentRecord& layout, int32_t source, int32_t position, int16_t* answer);
void setMasterInsertHandler(MasterInsertHandler handler);
