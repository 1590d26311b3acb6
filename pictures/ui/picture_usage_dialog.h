// The pictures pane of the usage dialog: the usage list of the current document in five
// columns (print, path, page, kind, status), with the Update button that relinks missing
// pictures and reads modified ones again. Rows follow the list's changes (hooks 324 and
// 227) while the pane is open. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/memory.h"

class DocumentRecord;

constexpr int16_t kPictureUsageDialog = 271;
// Hooks 566 and 567: the pane opens and closes.
constexpr int16_t kHookUsagePaneOpened = 566, kHookUsagePaneClosed = 567;
// Items of the pane.
// Item 6 is the print column's header check: on when every selected picture prints, off
// when none does, mixed (2) when they differ; a click sets them all.
enum : int16_t { kUsageListItem = 1, kUsageUpdateItem = 2, kUsagePrintHeaderItem = 6, kUsageInfoTextItem = 7 };
// Columns of the list.
enum : int32_t { kUsagePrintColumn, kUsagePathColumn, kUsagePageColumn, kUsageKindColumn, kUsageStatusColumn,
                 kUsageColumnCount };
// Opening flags: bit 28 lists only problem pictures, bit 24 asks modules (hook 802).
constexpr uint32_t kUsageOnlyProblems = 0x10000000, kUsageAskModules = 0x01000000;
// Hook 297: in module title mode (opening flag bit 29) a module writes the pane's title
// into the block's text.
constexpr int16_t kHookUsagePaneTitle = 297;
constexpr size_t kUsagePaneTitleBytes = 256;
// The pane's title when it lists only problem pictures.
constexpr int32_t kUsageProblemsTitleText = 108;

#pragma pack(push, 1)
// The block of hooks 566 and 567 (the document's id at +8, the pane's changed flag at +14)
// and of hook 413 (the document's id at +20).
struct UsagePaneBlock {
    uint8_t reserved[8];
    int16_t documentId;
    uint8_t fill[4];
    uint8_t changedFlag;
    uint8_t more[5];
    int32_t document;
};
// Hook 333: each module may write one line of information of the picture (the entry's
// key at +4) into the line, which the pane appends below its own lines.
constexpr int16_t kHookUsageInfoLines = 333;
constexpr size_t kUsageInfoLineBytes = 256;
struct UsageInfoLineBlock {
    uint8_t reserved[4];
    uint32_t key;
    char line[kUsageInfoLineBytes];
};
// Message 565 to the module that owns an entry: show its picture (the entry's key object
// at +8, the module's reference at +12); a non-zero answer at +16 says it did.
constexpr int16_t kMessageShowModulePicture = 565;
struct ShowModulePictureBlock {
    uint8_t reserved[8];
    uint32_t key;
    uint32_t moduleReference;
    uint8_t answer;
    uint8_t fill[3];
};
struct UsagePaneTitleBlock {
    uint8_t reserved[8];
    char title[kUsagePaneTitleBytes];
};
#pragma pack(pop)
static_assert(offsetof(ShowModulePictureBlock, key) == 8);
static_assert(offsetof(ShowModulePictureBlock, moduleReference) == 12);
static_assert(offsetof(ShowModulePictureBlock, answer) == 16);
static_assert(offsetof(UsagePaneTitleBlock, title) == 8);
static_assert(sizeof(UsageInfoLineBlock) == 264);
static_assert(offsetof(UsageInfoLineBlock, line) == 8);
static_assert(sizeof(UsagePaneBlock) == 24);
static_assert(offsetof(UsagePaneBlock, changedFlag) == 14);
static_assert(offsetof(UsagePaneBlock, document) == 20);

// What the selection state answers for no row, for several that are not one picture, and
// what clears the information area.
enum : int32_t { kUsageNoSelection = -2, kUsageSeveralSelected = -3, kUsageClearInformation = -4 };
// Every change an update makes undoes as one action of this kind.
constexpr int16_t kUsageUndoKind = 18, kUsageUndoFlags = 0x4000;
// Information labels beside the usage dialog's own.
enum : int32_t { kUsageDateLabel = 121, kUsageInOrderPathLabel = 125, kUsageKindLabel = 128 };
// The string list of information lines: a file that cannot be read, one found at another
// place than recorded, a box without picture.
constexpr int16_t kUsageInfoList = 507, kUsageUnreadableLine = 59, kUsageFoundElsewhereLine = 60,
                  kUsageNoPictureLine = 64;

// The list's orders (error pair): 4 no list number, 5 no row a, 6 no row b, 7 no column,
// 8 no answer; a list item that is no list, and a cell that cannot be read.
constexpr int32_t kUsageCompareNoOut = 8, kUsageCompareNoList = 0x51000C12, kUsageCompareNoCell = 0x51000C02;
constexpr size_t kUsageCompareTextMax = 255;
// The path column's order: the cells' texts, rows of equal texts in their order.
int32_t textCellCompare(int16_t list, int32_t a, int32_t b, int32_t column, uint8_t* before);
// The page column's order: the rows' data (the entry keys, in page order).
int32_t rowDataCompare(int16_t list, int32_t a, int32_t b, int32_t column, uint8_t* before);

// Entries for add-on modules (error pair). The open pane's information area shows the
// selection state's answer (no open pane 12, the information check off 4).
int32_t showPictureUsageInfo(int32_t key);
// An entry's box shown in a view (no open pane or no current document 0x51000410, a view
// not found 4), or in the front layout view (none: 12).
int32_t apiShowUsedPicture(uint32_t view, uint32_t key);
int32_t apiShowUsedPictureFront(uint32_t key);
// The selection state's answer for the keys of the handle, with printing asked or not
// (null handle 5, null out 2).
constexpr int32_t kUsageSelectionNoOut = 2;
int32_t apiPictureUsageSelection(uint8_t print, Handle keys, int32_t* out);

// The collection mode of the opening flags: 1 problems only, 2 asked, else 0.
int16_t usageCollectionMode(uint32_t openingFlags);
// The pane's title for its opening flags: a module's (hook 297) in module title mode when
// one gives it, else the problem pictures' text when only they are listed, else
// "Pictures".
std::string usagePaneTitle(uint32_t openingFlags);
// Runs the pane alone as a dialog, modally, for the document (made current while it runs).
int16_t runPictureUsageDialog(DocumentRecord& document, uint32_t openingFlags);
// The pane as a page of the usage dialog (whose buttons send it the Update command); the
// dialog takes it over.
class DialogPane;
DialogPane* newPicturesUsagePane(DocumentRecord& document, uint32_t openingFlags);
bool picturesUsagePaneOpen();
// Start-up: hooks 324 and 227 (the open pane's rows).
void registerUsageHooks();
