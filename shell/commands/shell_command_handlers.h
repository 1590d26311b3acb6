// The commands whose work the shell does itself (writing the project file, changing the
// content kind of the current item), the id filters that renumber command ids for older
// add-on modules, and the final interface refresh of a command. Window thread only.
#pragma once

#include <cstdint>

#include "document/document_file_info.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class ProjectObject;
struct FileSpec;
struct ModuleRecord;

// Writes the current project's file; -1 without a current project. A failed write
// throws FileError.
int32_t writeProjectFile();

// The message that warns before an item's content is lost (0: none): 7 for a text box
// with text or a picture box with a picture, 115 when that content is shared, 116 for an
// item without such content whose content is shared.
constexpr int32_t kContentLossMessage = 7, kContentSharedLossMessage = 115, kSharedLinkLossMessage = 116;
int32_t contentLossMessage(ItemObject* item);
// The item made with the kind (it may be a new item), or null when the change failed.
ItemObject* setItemContentKind(ItemObject* item, uint8_t kind);

// Renumbering for modules built before API level 20, of the 16-bit command id at offset
// 8 of a block; both answer 0 and leave modules of level 20 and above alone.
constexpr uint8_t kCurrentCommandIdLevel = 20;
int32_t downgradeCommandIdForModule(const ModuleRecord* module, void* block);
int32_t upgradeCommandIdForModule(const ModuleRecord* module, void* block);
// Set by a downgrade that changed an id, cleared by every upgrade.
extern uint8_t idFilterActive;
// Puts the two filters around each module handler of the command-claim hook
// (interface_seams.cpp).
void installCommandIdFilters();

// The refresh at the end of a command: the measurements (with the argument) when the
// first flag is set; an interface update, at once, when the second is.
void finishCommandRefresh(bool refresh, int32_t argument, bool update);

// The open command (102): the open dialog, then the chosen file opened as a document or
// project (a book file is not opened: books are not built yet). Answers 0, 0x7FFF when
// nothing was opened (cancelled, not a plain file, a book), or the open's error; the
// refresh byte is set in every case.
constexpr int16_t kOpenCancelled = 0x7FFF;
int16_t openDocumentDialog(uint8_t* refresh);
// readFileKindWord, the kind word of a document file: document/document_file_info.h.

// The layout commands of the current project: a new layout (701), a duplicate of the
// current layout (702) and its properties (705) in the layout dialog, and deleting the
// current layout (703) after the question of alert 307, which the do-not-ask bit of
// preference byte 255 skips. Nothing without a current project or layout.
constexpr int32_t kPrefAskDeleteLayoutByte = 255;
constexpr uint8_t kPrefDontAskDeleteLayoutBit = 0x01;
constexpr int16_t kDeleteLayoutAlert = 307, kDeleteLayoutTexts = 507, kDeleteLayoutText = 100;
// The layout type that new projects and layouts start with.
uint32_t defaultLayoutType();
int32_t newLayoutDialog();
int32_t duplicateLayoutDialog();
int32_t layoutPropertiesDialog();
int32_t deleteLayout();
// Whether the layout may go: never the project's last one, nor one of a locked project,
// and the modules agree (the hooks of document deletion and of project changes).
bool mayDeleteLayout(ProjectObject& project, DocumentRecord& layout);

// Re-zooming every project window after tiling or cascading (3203 to 3205), by the
// command's modifiers: 0x08 fits each window's page in it (zoom 0), 0x20 shows each in the
// overview (a window showing a master page is left as it is), both give each the saved
// zoom. The window in front stays in front.
constexpr uint8_t kRezoomFitModifier = 0x08, kRezoomOverviewModifier = 0x20;
void rezoomAllWindows();
// The zoom that re-zooming with both modifiers gives: the one last chosen with the zoom
// presets (802 to 805), 100 % until then.
extern Fixed savedZoomValue;

// One window of Close All: a window with an owner is skipped (1); another gets the close
// message with the parameter in the high half of its first parameter, and a non-zero
// answer (it refused) stops the walk (0).
int32_t closeWindowCallback(HWND window, int32_t parameter);

// Paste (206 with the item tool) and Paste In Place (207): the scrap document's items into
// the current document's view, selected, as one undo action of kind 3; in place keeps
// their place on the page. A paste that comes to nothing leaves no undo step.
constexpr int16_t kPasteItemsUndoKind = 3;
void pasteScrapItems(bool inPlace);
