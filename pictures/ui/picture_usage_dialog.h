// The pictures pane of the usage dialog: the usage list of the current document in five
// columns (print, path, page, kind, status), with the Update button that relinks missing
// pictures and reads modified ones again. Rows follow the list's changes (hooks 324 and
// 227) while the pane is open. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class DocumentRecord;

constexpr int16_t kPictureUsageDialog = 271;
// Hooks 566 and 567: the pane opens and closes.
constexpr int16_t kHookUsagePaneOpened = 566, kHookUsagePaneClosed = 567;
// Items of the pane.
enum : int16_t { kUsageListItem = 1, kUsageUpdateItem = 2, kUsageInfoTextItem = 7 };
// Columns of the list.
enum : int32_t { kUsagePrintColumn, kUsagePathColumn, kUsagePageColumn, kUsageKindColumn, kUsageStatusColumn,
                 kUsageColumnCount };
// Opening flags: bit 28 lists only problem pictures, bit 24 asks modules (hook 802).
constexpr uint32_t kUsageOnlyProblems = 0x10000000, kUsageAskModules = 0x01000000;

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
#pragma pack(pop)
static_assert(sizeof(UsagePaneBlock) == 24);
static_assert(offsetof(UsagePaneBlock, changedFlag) == 14);
static_assert(offsetof(UsagePaneBlock, document) == 20);

// The collection mode of the opening flags: 1 problems only, 2 asked, else 0.
int16_t usageCollectionMode(uint32_t openingFlags);
// Runs the pane alone as a dialog, modally, for the document (made current while it runs).
int16_t runPictureUsageDialog(DocumentRecord& document, uint32_t openingFlags);
// The pane as a page of the usage dialog (whose buttons send it the Update command); the
// dialog takes it over.
class DialogPane;
DialogPane* newPicturesUsagePane(DocumentRecord& document, uint32_t openingFlags);
bool picturesUsagePaneOpen();
// Start-up: hooks 324 and 227 (the open pane's rows).
void registerUsageHooks();
