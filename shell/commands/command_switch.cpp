#include "shell/commands/command_switch.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "colour/contents_colour_commands.h"
#include "colour/item_colour_targets.h"
#include "colour/ui/colours_dialog.h"
#include "shell/commands/main_menus.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colours_palette_state.h"
#include "pictures/ui/dash_styles_dialog.h"
#include "pictures/ui/usage_dialog.h"
#include "resources/resource_list.h"
#include "pictures/frames/dash_style_definitions.h"
#include "document/collect/collect_for_output.h"
#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/layout_creation.h"
#include "document/ui/layout_dialog.h"
#include "document/ui/pages_palette.h"
#include "document/ui/page_dialogs.h"
#include "panes/item_palette.h"
#include "panes/palette_commands.h"
#include "panes/focus_modes.h"
#include "panes/palette_layouts.h"
#include "panes/palette_tab_strip.h"
#include "modules/app_preferences.h"
#include "modules/ui/document_preference_panes.h"
#include "modules/ui/preference_dialogs.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_zoom.h"
#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/project_window_context.h"
#include "document/startup_stage.h"
#include "document/view_control.h"
#include "document/ui/project_windows.h"
#include "document/ui/project_window_entries.h"
#include "document/document_listener.h"
#include "document/view_registry.h"
#include "document/document_save.h"
#include "document/save/document_writer.h"
#include "fonts/font_service.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_action_scope.h"
#include "output/output_error.h"
#include "output/output_kind_adapter.h"
#include "output/output_requests.h"
#include "output/print_settings.h"
#include "output/ui/output_settings_manager.h"
#include "output/ui/printer_description_dialog.h"
#include "items/item_accessors.h"
#include "items/item_delete.h"
#include "items/item_paste.h"
#include "items/item_stories.h"
#include "items/line_frame_geometry.h"
#include "items/group_structure.h"
#include "items/item_object.h"
#include "items/item_module_hooks.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "panes/space_align.h"
#include "pictures/boxes/picture_import.h"
#include "shared/sharing_operations.h"
#include "shared/ui/share_dialog.h"
#include "shared/ui/shared_content_palette.h"
#include "pictures/boxes/picture_placement.h"
#include "shell/commands/command_objects.h"
#include "shell/commands/run_command.h"
#include "shell/ole/insert_object.h"
#include "shell/ole/links_dialog.h"
#include "shell/ole/paste_special.h"
#include "shell/commands/shell_command_handlers.h"
#include "shell/commands/list_editor_pane.h"
#include "shell/commands/text_case.h"
#include "shell/layout_window/project_setting_panes.h"
#include "shell/project_window_object.h"
#include "toolbox/alerts.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "text/attribute_change_check.h"
#include "text/editing/text_selection.h"
#include "text/stories/story_attributes.h"
#include "document/document_model.h"
#include "resources/resource_tables.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story.h"
#include "undo/box_contents.h"
#include "undo/item_replace_records.h"
#include "undo/scrap_paste.h"
#include "document/modified_history.h"
#include "document/modified_state.h"
#include "document/view_pages.h"
#include "items/selection_group.h"
#include "modules/hook_bus.h"
#include "undo/undo_commands.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint8_t R = kCommandRefresh, N = kCommandNoUpdate, I = kCommandAlsoInteractive;

// The item flag that keeps an item's marks while the guide mode changes.
constexpr uint16_t kItemFlag800 = 0x800;

// What a command whose work is not built yet does: a beep, and not handled.
int32_t notBuiltYet() {
    AlertBeep();
    return kCommandNotAllowed;
}

bool documentIsCurrent() { return (currentDocumentIndex & kNoDocument) == 0 && currentDocumentRecord; }

// The view of the front document window; without windows, the current document's own.
LayoutView* frontView() {
    if (mdiClientWindow) {
        const HWND active = static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0));
        if (LayoutView* view = active ? layoutViewOfWindow(active) : nullptr) return view;
    }
    return documentIsCurrent() ? layoutViewOfDocument(currentDocumentRecord) : nullptr;
}

// File and application commands.

int32_t closeActiveChild(CommandRequest&) {
    if (!mdiClientWindow) return 0;
    if (const HWND child = static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0)))
        SendMessageA(child, WM_CLOSE, 0, 0);
    return 0;
}

// Open (102): the open dialog; the refresh byte is the dialog's to set.
int32_t openDocumentCommand(CommandRequest& request) {
    const int16_t result = openDocumentDialog(&request.refreshByte);
    if (result && result != kOpenCancelled) ShowErrorMessage(result);
    return 0;
}

int32_t saveDocumentCommand(CommandRequest& request) {
    const int32_t result = saveDocument(nullptr, request.commandId == 106 ? 1 : 0, 0);
    // A save the user cancelled is no error.
    if (result && result != kSaveCancelledCode) ShowErrorMessage(result);
    return 0;
}

// Collect for output; held with the modifier key it writes the report only.
constexpr uint8_t kReportOnlyModifier = 0x08;
int32_t collectForOutputCommand(CommandRequest&) {
    const int16_t result = collectForOutput((commandModifiers & kReportOnlyModifier) != 0);
    if (result && result != kCollectCancelled) ShowErrorMessage(result);
    return 0;
}

namespace {
// A job of the kind on the current layout, with a request of the program's own (no flags:
// set up in the kind's dialog). A run the user cancelled, or settings only kept, is no error.
void runKindOnCurrentDocument(uint32_t kindCode) {
    DocumentRecord* document = currentDocument();
    if (!document) return;
    OutputRequest request(kindCode);
    const int32_t result = runOutputKind(document->documentId, request);
    if (result && result != kOutputUserStop) ShowErrorMessage(result);
}
}  // namespace

// Print: the print kind's job on the current layout, set up in the print dialog.
int32_t printOutputCommand(CommandRequest&) {
    runKindOnCurrentDocument(kPrintKindCode);
    return 0;
}

// EPS: the EPS kind's job on the current layout's page in view, set up in the EPS pane.
int32_t epsOutputCommand(CommandRequest&) {
    runKindOnCurrentDocument(kEpsKindCode);
    return 0;
}

// The output-settings manager.
int32_t outputSettingsManagerCommand(CommandRequest&) {
    runOutputSettingsManager();
    return 0;
}

// The printer descriptions in use and the folder they are searched in (914).
int32_t printerDescriptionsCommand(CommandRequest&) {
    runPrinterDescriptionDialog();
    return 0;
}

// The usage report of a document (909): the usage dialog, run modally, for the target of
// its command record: the remembered page and the current text's row. One open dialog is
// left as it is.
struct DocumentReport {
    UsageCommandRecord target{kUsageOpenCommand, kUsageOpenKind, -1, -1};
    bool runModally() const { return openUsageDialog(target); }
};
int32_t documentReportCommand(CommandRequest&) {
    if (currentDocument()) DocumentReport().runModally();
    return 0;
}

// Colours (221).
int32_t coloursDialogCommand(CommandRequest&) {
    runColoursDialog();
    return 0;
}

// Dashes & Stripes (224).
int32_t dashStylesDialogCommand(CommandRequest&) {
    runDashStylesDialog();
    return 0;
}

int32_t closeFrameWindow(CommandRequest&) {
    if (frameWindow) SendMessageA(frameWindow, WM_CLOSE, 0, 0);
    return 0;
}

// Space and align: the repeat of the last run (14922) and the align commands relative to
// the items or the page (14982 to 14998), on the current item with the palette's settings.
int32_t spaceAlignCommand(CommandRequest& request) {
    runSpaceAlignCommandOfSettings(request.commandId & 0xFFFF);
    return 0;
}

// Edit commands.

int32_t undoCommandRow(CommandRequest&) {
    undoCommand(1);
    return 0;
}

int32_t redoCommandRow(CommandRequest&) {
    redoCommand();
    return 0;
}

// Cut (204) and Clear (209): a frame window that hosts documents gets the command as its
// own; otherwise the current document's selection goes.
constexpr WPARAM kHostedEditCommand = 0x10000;
HWND hostFrame = 0;

// True when a host frame took the command (its own id, marked as hosted: 0x100CC, 0x100CD,
// 0x100D1). Otherwise the command is done here, and refreshes the measurements.
bool sentToHostFrame(CommandRequest& request) {
    if (hostFrame) {
        SendMessageA(hostFrame, WM_COMMAND, kHostedEditCommand | static_cast<WPARAM>(request.commandId & 0xFFFF), 0);
        return true;
    }
    request.refreshByte = 1;
    return false;
}

int32_t cutCommand(CommandRequest& request) {
    if (sentToHostFrame(request)) return 0;
    if (documentIsCurrent()) cutSelection(false, 2);
    return 0;
}

void markDocumentChanged() {
    if (documentIsCurrent()) setDocumentModifiedState(*currentDocumentRecord, kStateEdited);
}

// The story of the current text box while the content tool is on.
Story* currentTextStory();

// Paste (206): a frame window that hosts documents gets the command as its own. Otherwise
// a copied item newest in the scrap is anchored in the current story (modules asked first
// with hook 901, a box whose text is locked refused with a beep) or, with another tool,
// pasted onto the page; anything else (copied text, another program's text, a picture)
// goes into the current item. The document is changed in every case.
int32_t pasteCommand(CommandRequest& request) {
    if (sentToHostFrame(request)) return 0;
    if (!documentIsCurrent()) return 0;
    ItemObject* item = currentItem();
    Story* story = currentTextStory();
    int32_t status = 0;
    if (scrapKind() == kScrapKindCopy) {
        if (story && textPropertyLocked(textBoxPropertyIndex(item))) {
            AlertBeep();
        } else if (story) {
            ScrapStoryPasteBlock block;
            block.story = story->ref().ref();
            block.position = story->selectionStart();
            block.paste = 1;
            if (countHookHandlers(kHookPastingScrapIntoStory) > 0)
                callHookHandlers(kHookAllModules, kHookPastingScrapIntoStory, &block, 0, nullptr);
            if (block.paste == 1) pasteScrapIntoStory(scrapDocumentIndex, 1);
        } else {
            pasteScrapItems(false);
        }
    } else if (pasteIntoItem(item) == kNothingToPaste) {
        // Nothing here takes what the clipboard holds.
        AlertBeep();
        status = kCommandNotAllowed;
    }
    markDocumentChanged();
    return status;
}

// Paste In Place (207): the scrap's items where they were copied from.
int32_t pasteInPlaceCommand(CommandRequest&) {
    if (documentIsCurrent()) pasteScrapItems(true);
    return 0;
}

// Copy (205): a frame window that hosts documents gets the command as its own; otherwise,
// once start-up has finished, the current item's selection or the item itself.
int32_t copyCommand(CommandRequest& request) {
    if (sentToHostFrame(request)) return 0;
    if (startupStage < kStartupFinished) return 0;
    return copySelection(false);
}

// The current item itself copied (29030) or cut (29031), whatever the tool.
int32_t copyCutItemCommand(CommandRequest& request) {
    if (startupStage < kStartupFinished || !currentItem()) return 0;
    if (request.commandId == 29030) return copySelection(true);
    struct ToolScope {
        int16_t saved = pendingTool;
        ToolScope() { pendingTool = kItemTool; }
        ~ToolScope() { pendingTool = saved; }
    } itemTool;
    return cutSelection(false, 2);
}

int32_t deleteCommand(CommandRequest& request) {
    if (sentToHostFrame(request)) return 0;
    if (documentIsCurrent()) deleteSelection(false, 2);
    return 0;
}

// The story of the current text box while the content tool is on: the story itself, not
// the text commands' view of it.
Story* currentTextStory() {
    ItemObject* item = documentIsCurrent() && pendingTool == kContentTool ? currentItem() : nullptr;
    const ItemObject* box = item && item->kind == kItemTextBox ? item : nullptr;
    return box ? storyOfTextBox(box) : nullptr;
}

// Select All (210): with the item tool every item of the spread the front view shows;
// with another tool the whole text of the current story.
int32_t selectAllCommand(CommandRequest& request) {
    if (pendingTool == kItemTool) {
        LayoutView* view = frontView();
        SpreadRecord* spread = view ? spreadAtScroll(*view) : nullptr;
        if (!spread) return 0;
        const FixedRect everything{kFixedMin, kFixedMin, kFixedMax, kFixedMax};
        selectItemsInRect(spread, everything, 0);
        request.refreshByte = 1;
        return 0;
    }
    Story* story = currentTextStory();
    if (!story) return 0;
    const int32_t length = story->characterCount();
    if (story->selectionStart() != 0 || story->selectionEnd() != length) setStorySelection(story->ref(), 0, length, 1);
    return 0;
}

// Item commands.

// Delete Item (508): the current item goes as one undo step; a refused deletion leaves no
// step.
constexpr int16_t kDeleteItemUndoKind = 4;
int32_t deleteItemCommand(CommandRequest&) {
    ItemObject* item = currentItem();
    // A read-only layout or a locked item refuses before any undo step is opened.
    ItemActionScope batch;
    if (!batch.begin(&item, kItemActionDelete, 0)) return 0;
    UndoActionScope scope(kDeleteItemUndoKind);
    const int32_t result = deleteItemWithUndo(item);
    if (result) scope.discard = true;
    return result;
}

// Share (527): the share dialog for the current item.
int32_t shareCommand(CommandRequest&) {
    if (ItemObject* item = currentItem()) runShareDialog(item, 1, nullptr, nullptr, 0);
    return 0;
}

// Unshare (528): the current item leaves its shared items, after the question unless the
// user chose not to be asked.
int32_t unshareCurrentItem(CommandRequest&) {
    if (ItemObject* item = currentItem()) apiUnshareItem(item, 1);
    return 0;
}

// Duplicate (506): one copy of the current item, as one undo step; a refused or failed
// copy leaves no step.
constexpr int16_t kDuplicateUndoKind = 11;
int32_t duplicateItemCommand(CommandRequest&) {
    ItemObject* item = currentItem();
    ItemActionScope batch;
    if (!batch.begin(&item, kItemActionDuplicate, 0)) return 0;
    UndoActionScope scope(kDuplicateUndoKind);
    // Count 0: one copy, and the modules see a Duplicate, not a step and repeat.
    const int32_t result = duplicateItem(item, 0);
    if (result) scope.discard = true;
    return result;
}

// Bring Forward and Send Backward one step (517, 518), Bring to Front and Send to Back
// (519, 520): the current item's place in its spread's stacking order, one undo step. A
// move that has nowhere to go (or that a module refuses) leaves no step.
int32_t restackCommand(CommandRequest& request) {
    ItemObject* item = currentItem();
    if (!item) return 0;
    const int32_t id = request.commandId;
    const bool towardFront = id == 517 || id == 519;
    UndoActionScope scope(kItemReplaceKind);
    const int32_t result = id <= 518 ? bringForwardOrBackward(item, towardFront) : bringToFrontOrBack(item, towardFront);
    if (result) scope.discard = true;
    // Nothing in the way is no error.
    return result == kApiStorageFailure ? 0 : result;
}

constexpr int16_t kItemValuesUndoKind = 8;

// The current group's lead-member state (512): when on, the group's front member leads
// it, moved to the first place, and gives the group its rotation and bounds; one undo
// step (the entry records it). Nothing for an item that is no group.
int32_t groupStateCommand(CommandRequest&) {
    ItemObject* item = currentItem();
    if (!item || item->kind != kItemGroup) return 0;
    return toggleLeadMemberGroup(item);
}

// The line widths of 1302 to 1308 (hairline, 1, 2, 4, 6, 8 and 12 points, times the
// layout's scale) and the line styles 0 to 5 of 3000 to 3005, on the current item. A
// width the box cannot hold inside its frame is refused with its message.
constexpr Fixed kWidthCommandPresets[] = {0, kFixedOne, 2 * kFixedOne, 4 * kFixedOne, 6 * kFixedOne, 8 * kFixedOne,
                                          12 * kFixedOne};
constexpr int32_t kFirstWidthCommand = 1302, kFirstLineStyleCommand = 3000;
static_assert(std::size(kWidthCommandPresets) == 1308 - kFirstWidthCommand + 1);
// The items a command on the current item reaches: the item itself, or every item inside
// it (depth first) when it is a group or a selection of several.
void collectGroupLeaves(ItemObject* item, std::vector<ItemObject*>& out) {
    if (!item) return;
    if (item->kind != kItemGroup) {
        out.push_back(item);
        return;
    }
    for (ItemObject* member : item->members) collectGroupLeaves(member, out);
}

int32_t itemWidthCommand(CommandRequest& request) {
    ItemObject* item = currentItem();
    if (!item) return 0;
    const int32_t id = request.commandId;
    Fixed width = kKeepWidthOrStyle;
    int32_t style = kKeepWidthOrStyle;
    if (id >= kFirstLineStyleCommand) {
        style = id - kFirstLineStyleCommand;
    } else {
        const DocumentRecord* record = openDocumentRecord(item->documentId);
        width = FixedMultiply(kWidthCommandPresets[id - kFirstWidthCommand], documentScaleFactor(record));
    }
    // A group or a selection of several: each item in it takes the width or style, and every
    // one must hold the frame before any takes it.
    std::vector<ItemObject*> items;
    collectGroupLeaves(item, items);
    int32_t result = 0;
    if (width != kKeepWidthOrStyle)
        for (const ItemObject* member : items)
            if (!result) result = frameWidthProblem(member, width);
    if (result == kFrameTooWideMessage) {
        ShowErrorMessage(result);
        return 0;
    }
    beginUndoAction(kItemValuesUndoKind, 0);
    for (ItemObject* member : items)
        if (!result) result = setItemWidthAndStyle(member, width, style);
    endUndoAction();
    return result;
}

// A style sheet of the Sheets menus over the current story's selection, in one undo
// action of the text: a paragraph style (3701 up: entry id - 3701 of the layout's list;
// 3700 No Style) over the paragraphs the selection touches, or a character style (5801
// up: entry id - 5801; 5800 No Style) over the selected characters, or the typing
// attributes at a caret. The selection's paragraph attributes follow a paragraph style,
// and the text is composed again.
constexpr int16_t kStyleSheetUndoKind = 6;
int32_t styleSheetCommand(CommandRequest& request) {
    Story* story = currentTextStory();
    DocumentRecord* document = story ? currentDocument() : nullptr;
    ResourceTables* tables = document && document->model ? document->model->resourceTables : nullptr;
    if (!tables) return 0;
    const bool paragraph = request.commandId >= kNoParagraphStyleCommand && request.commandId <= kLastParagraphStyleCommand;
    const int32_t noStyle = paragraph ? kNoParagraphStyleCommand : kNoCharacterStyleCommand;
    const ResourceList& styles = paragraph ? static_cast<const ResourceList&>(tables->paragraphStyles)
                                           : static_cast<const ResourceList&>(tables->characterStyles);
    bool applied = false;
    if (paragraph && request.commandId == noStyle) {
        // No Style: the paragraphs keep their formatting and name no style.
        applied = applyAttributeToCurrentStory(static_cast<int16_t>(kParagraphKindBase + kParagraphStyleId), 0,
                                               kStyleSheetUndoKind);
    } else {
        const int32_t index = request.commandId - noStyle - 1;
        if (index >= styles.count()) return 0;
        const int32_t style = index < 0 ? 0 : styles.resourceAtIndex(index)->id;
        beginUndoAction(kStyleSheetUndoKind, 0);
        applied = paragraph ? story->applyParagraphStyleWithUndo(style) : story->applyCharacterStyleWithUndo(style);
        endUndoAction();
    }
    if (!applied) return 0;
    if (paragraph) refreshSelectionAttributes(story->ref());
    flushPendingRecomposition(1);
    toggleSelectionHighlight(StoryRef());
    return 0;
}

// A style of the Lines menu (8100 up) on the current item (each item of a group or a
// selection), one undo step: the item's data when it names a stripe (16000 up), else the
// id of that entry of the current list.
int32_t dashStyleCommand(CommandRequest& request) {
    if (!currentItem()) return 0;
    int64_t style = 0;
    if (!GetMenuItemData(mainMenuBar, request.commandId, &style) || style < 0 || style > INT16_MAX) return 0;
    if (style < kStripeCommandBase) {
        std::unique_ptr<DashStyleList> loaded;
        const DashStyleList* list = currentDashList(loaded);
        const int32_t index = request.commandId - kFirstLineStyleListCommand;
        if (!list || index >= list->count()) return 0;
        style = static_cast<const DashResource*>(list->resourceAtIndex(index))->id;
    }
    // Every item of a group or of a selection of several takes it, as one step.
    std::vector<ItemObject*> items;
    collectGroupLeaves(currentItem(), items);
    beginUndoAction(kItemValuesUndoKind, 0);
    for (ItemObject* item : items) setItemLineStyle(item, static_cast<int16_t>(style));
    endUndoAction();
    return 0;
}

// A colour of the Colours menu (6001 up: None or the colour its item names) or the one
// chosen in the Colours palette (6000) on the current item's contents, one undo step. No
// item keeps a default colour of its own. Ids that name no colour (bit 15 set, None
// excepted) do nothing.
int32_t colourCommand(CommandRequest& request) {
    if (!currentItem()) return 0;
    int32_t colour = kColourRowNoColour;
    if (request.commandId == kPaletteColourCommand) {
        colour = coloursPaletteState().colourId;
    } else {
        int64_t data = 0;
        if (!GetMenuItemData(mainMenuBar, request.commandId, &data) || data < INT16_MIN || data > INT16_MAX) return 0;
        colour = static_cast<int32_t>(data);
    }
    if ((colour & 0x8000) == 0 || colour == kColourRowNone)
        applyContentsColourOrShade(static_cast<int16_t>(colour), 0, 1);
    return 0;
}

// The Shade menu (2402 to 2412: 0 to 100 % in tenths) on the current item's contents (a
// line, the text of a text box, a picture, an add-on item), and the same steps as its
// second shade (2502 to 2512), each one undo step. The text's second shade is asked
// about first when the story's font could only fake it.
constexpr int32_t kFirstShadeCommand = 2402, kFirstSecondShadeCommand = 2502;
Fixed shadeOfCommand(int32_t id, int32_t first) { return ((id - first) * kFixedOne + 5) / 10; }
int32_t shadeCommand(CommandRequest& request) {
    ItemObject* item = currentItem();
    if (!item) return 0;
    const int32_t id = request.commandId;
    if (id < kFirstSecondShadeCommand) {
        applyContentsColourOrShade(0, shadeOfCommand(id, kFirstShadeCommand), 0);
        return 0;
    }
    const Fixed shade = shadeOfCommand(id, kFirstSecondShadeCommand);
    if (Story* story = currentTextStory()) {
        AttributeChangeCheck check;
        initAttributeChangeCheck(check);
        if (!confirmAttributeChange(check, story->ref(), kTextSecondShadeAttribute, shade)) return 0;
    }
    applyContentsSecondShade(item, shade);
    return 0;
}

// The picture commands 410 to 413: centre the picture, fit it to the box, fit it keeping
// its proportions, fit the box to the picture; each one undo step on the current box.
int32_t pictureCommandRow(CommandRequest& request) {
    ItemObject* item = currentItem();
    if (!item || item->kind != kItemPictureBox) return 0;
    const int32_t row = (request.commandId & 0xFFFF) - 410;
    const int32_t result = row == 3 ? fitPictureAndBox(item, kFitBoxToPicture, true) : fitCurrentPicture(row == 0, row == 2);
    // Refusals of a locked or shared picture are answered here; the error pair keeps them.
    return result == kApiNoObject ? 0 : result;
}

int32_t contentKindCommand(CommandRequest& request) {
    ItemObject* item = currentItem();
    static constexpr uint8_t kKinds[] = {kItemPictureBox, kItemTextBox, kItemPlain};
    const uint8_t kind = kKinds[request.commandId - 2001];
    if (!item || item->kind == kind) return 0;
    if (const int32_t message = contentLossMessage(item)) {
        AlertPrepareMessage(0, message, 0, 0);
        if (ShowAlert(513) == 2) return 0;
    }
    if (!setItemContentKind(item, kind)) return 0;
    request.refreshByte = 1;
    return 0;
}

// The item's settings are the item palette's tabs: Modify (501), Frame (502), Clipping
// (503) and Runaround (504) open the palette at their tab, Width: Other (1301) at the
// frame's or line's width, Shade: Other (2401) and the second shade's (2501) at the item's
// shade, or the text's on a text box (but for a text path with another tool than the
// content tool). A tab that does not apply to the item shows its home tab. Modify and Frame
// on a line first ask the modules (hooks 160 and 169), which may keep the palette shut.
constexpr int16_t kHookModifyLinePane = 160, kHookFrameLinePane = 169;
constexpr size_t kLinePaneHookBlockSize = 24, kLinePaneHookWord = 16;

// Hook 160 presets the word at 16 to 1 and a module clears it to cancel; hook 169 presets
// it to 0 and a module sets it.
bool modulesLetLinePaneOpen(ItemObject* item, int16_t hook) {
    if (countHookHandlers(hook) <= 0) return true;
    uint8_t block[kLinePaneHookBlockSize] = {};
    LentObjectRef ref(item);
    const uint32_t itemRef = ref.ref();
    std::memcpy(block + 8, &itemRef, sizeof itemRef);
    const int16_t preset = hook == kHookModifyLinePane ? 1 : 0;
    std::memcpy(block + kLinePaneHookWord, &preset, sizeof preset);
    callHookHandlers(kHookAllModules, hook, block, 0, nullptr);
    int16_t word = 0;
    std::memcpy(&word, block + kLinePaneHookWord, sizeof word);
    return hook == kHookModifyLinePane ? word != 0 : word == 0;
}

int32_t itemPaneCommand(CommandRequest& request) {
    ItemObject* item = currentItem();
    if (!item) return 0;
    const int32_t id = request.commandId;
    if (id == 501 || id == 502) {
        ItemObject* asked = isInConstrainedGroup(item) ? firstGroupMember(item) : item;
        if (asked && asked->kind == kItemLine &&
            !modulesLetLinePaneOpen(asked, id == 501 ? kHookModifyLinePane : kHookFrameLinePane))
            return 0;
    }
    const bool lineShape = hasLineShape(item);
    switch (id) {
    case 501: showItemSettingsTab(kHomePane, kFocusGeometryFields); break;
    case 502: showItemSettingsTab(kLayoutFrameTab, kFocusWidthField); break;
    case 503: showItemSettingsTab(kLayoutClippingTab, kFocusGeometryFields); break;
    case 504: showItemSettingsTab(kLayoutRunaroundTab, kFocusGeometryFields); break;
    case 1301: showItemSettingsTab(lineShape ? kHomePane : int16_t{kLayoutFrameTab}, kFocusWidthField); break;
    default: {
        const int16_t mode = id == 2401 ? kFocusShadeField : kFocusSecondShadeField;
        if (item->kind != kItemTextBox || (pendingTool != kContentTool && lineShape)) {
            showItemSettingsTab(kHomePane, mode);
        } else {
            // The palette shows the text's tab with the content tool only; with another tool
            // its home tab shows, and the box's own shade there is not the one asked for.
            showItemSettingsTab(kCharacterTabPane, pendingTool == kContentTool ? mode : 0);
        }
        break;
    }
    }
    return 0;
}

// The text's settings on the palette's text tabs, with a text story current: Formats (308)
// the paragraph tab, Tabs (309) the tabs tab, Character (311) the character tab at its font
// and Size: Other (2601) at its size.
int32_t textAttributesCommand(CommandRequest& request) {
    if (!currentTextStory()) return 0;
    switch (request.commandId) {
    case 308: showItemSettingsTab(kLayoutParagraphTab, 0); break;
    case 309: showItemSettingsTab(kLayoutTabsTab, 0); break;
    case 311: showItemSettingsTab(kCharacterTabPane, kFocusTextFields); break;
    default: showItemSettingsTab(kCharacterTabPane, kFocusSizeField); break;
    }
    return 0;
}

// View commands.

int32_t viewModeCommand(CommandRequest& request) {
    LayoutView* view = frontView();
    if (!view) return 0;
    // 808 the ruler guides, 809 the baseline grid; 810 the view's flag 0x8.
    if (request.commandId != kViewFlag8Command) {
        toggleGuidesOrGrid(*view, request.commandId == kShowGuidesCommand, 1);
        return 0;
    }
    view->viewFlags ^= 0x8;
    view->displayChanged();
    viewDisplayTogglesChanged(*view, 0, 0);
    return 0;
}

// Zoom (801 to 806, 29034) of the front view: the current page fitted in the window (801;
// 29034 the same, held as with its modifier for its own run), the presets 50 %, 75 %, 100 % and 200 %
// times the layout's scale (802 to 805) and the overview (806).
constexpr Fixed kZoomCommandPresets[] = {kFixedOne / 2, 3 * kFixedOne / 4, kFixedOne, 2 * kFixedOne};
constexpr int32_t kFitInWindowCommand = 801, kFirstZoomPresetCommand = 802, kOverviewCommand = 806,
                  kFitHeldCommand = 29034;
static_assert(std::size(kZoomCommandPresets) == kOverviewCommand - kFirstZoomPresetCommand);
constexpr uint8_t kFitHeldModifier = 0x20;
int32_t zoomCommand(CommandRequest& request) {
    int32_t id = request.commandId;
    if (id == kFitHeldCommand) {
        commandModifiers |= kFitHeldModifier;
        commandSourceFlag = 0;
        id = kFitInWindowCommand;
    }
    LayoutView* view = frontView();
    if (!view || !view->document()) return 0;
    if (id == kFitInWindowCommand) {
        if (!documentIsCurrent()) return 0;
        view->zoom = 0;
        return scrollViewToRect(*view, kZoomToFit, kAnchorPage, nullptr);
    }
    if (id == kOverviewCommand) return scrollViewToRect(*view, kZoomOverview, kAnchorTopLeft, nullptr);
    const Fixed preset = kZoomCommandPresets[id - kFirstZoomPresetCommand];
    const int32_t result =
        scrollViewToRect(*view, FixedMultiply(preset, documentScaleFactor(view->document())), kAnchorPage, nullptr);
    if (result == 0) view->zoom = savedZoomValue = preset;
    return result;
}

// Maximise or restore (29036) the frame window that hosts documents or, once start-up has
// finished, the window of the front view.
int32_t maximiseCommand(CommandRequest&) {
    HWND window = hostFrame;
    if (!window && startupStage >= kStartupFinished)
        if (LayoutView* view = frontView()) window = static_cast<HWND>(viewWindowHandle(*view));
    if (window) ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
    return 0;
}

// The previous and next page (608, 609), the first and the last (610, 611) of the front
// view; a page the layout lacks leaves the view where it is.
int32_t pageScrollCommand(CommandRequest& request) {
    LayoutView* view = frontView();
    DocumentRecord* record = view ? view->document() : nullptr;
    if (!record) return 0;
    int32_t page = 1;
    switch (request.commandId) {
    case 608: page = currentPageNumberOfView(*view) - 1; break;
    case 609: page = currentPageNumberOfView(*view) + 1; break;
    case 611: page = lastPageNumber(*record, false); break;
    default: break;
    }
    if (page >= 1) scrollViewToPage(*view, page);
    return 0;
}

// A layout listed at the end of the Page menu (12821 to 14821): the front project window
// shows the layout its item names; an id without an item, or naming a layout that is not
// the front window's project's (a list left from another window), does nothing.
int32_t windowListCommand(CommandRequest& request) {
    int64_t layout = 0;
    if (!GetMenuItemData(mainMenuBar, request.commandId, &layout) || layout < 0 || layout > INT16_MAX) return 0;
    const DocumentIndex index = static_cast<DocumentIndex>(layout);
    ProjectWindowObject* object = windowObjectOf(frontProjectWindow(true));
    ProjectObject* project = object ? object->project() : nullptr;
    if (!project || !documentTable().isValidDocumentIndex(index) ||
        !project->ownsLayout(documentTable().documentAtIndex(index)))
        return 0;
    switchWindowLayout(index, 0, true);
    return 0;
}

// The previous, next, first and last layout of the front project window (708 to 711).
int32_t switchLayoutCommand(CommandRequest& request) {
    static constexpr int32_t kModes[] = {3, 4, 1, 2};
    switchWindowLayout(kNoDocument, kModes[request.commandId - 708], true);
    return 0;
}

int32_t rulersCommand(CommandRequest&) {
    if (LayoutView* view = frontView()) toggleRulers(*view);
    return 0;
}

int32_t guideModeCommand(CommandRequest& request) {
    LayoutView* view = frontView();
    ItemObject* item = currentItem();
    if (!view || (item && (item->flagsWord & kItemFlag800))) return 0;
    view->viewFlags = nextGuideMode(static_cast<int16_t>(request.commandId), view->viewFlags);
    viewControlsBroadcast9(*view);
    return 0;
}

// Page, layout and dialog commands.

int32_t layoutCommand(CommandRequest& request) {
    switch (request.commandId) {
    case 701: return newLayoutDialog();
    case 702: return duplicateLayoutDialog();
    case 703: return deleteLayout();
    default: return layoutPropertiesDialog();
    }
}

// New project (2701), of the default layout type.
int32_t newProjectCommand(CommandRequest&) {
    runNewProjectDialog(defaultLayoutType());
    return 0;
}

// The item property palette (3210): closed when it is open, else opened; 29001 and 29002
// open it and hand it the keyboard.
int32_t propertyPaletteCommand(CommandRequest& request) { return itemPaletteCommand(request.commandId); }

// The palette's next (29003) and previous (29004) tab.
int32_t propertyPaletteActivateCommand(CommandRequest& request) {
    stepPaletteTabCommand((request.commandId & 0xFFFF) == kNextPaletteTabCommand);
    return 0;
}

// The palette's space and align tab, its first field taking the keyboard (14927).
int32_t spaceAlignTabCommand(CommandRequest&) {
    showPaletteTabMode(kFocusGeometryFields, kSpaceAlignPane);
    return 0;
}

// The pages palette (3211): hidden when it is open, else shown.
int32_t pagesPaletteCommand(CommandRequest&) {
    if (appPreferenceByte(kPrefPagesPaletteOpenByte) & kPrefPagesPaletteOpenBit) hidePagesPalette();
    else showPagesPalette();
    return 0;
}

// The shared content palette (3214): hidden when it is open, else shown.
int32_t sharedContentPaletteCommand(CommandRequest&) {
    if (appPreferenceByte(kPrefSharedPaletteOpenByte) & kPrefSharedPaletteOpenBit) hideSharedContentPalette();
    else showSharedContentPalette();
    return 0;
}

// Tile one above the other (3203) or side by side (3204), cascade (3205) and line up the
// minimised windows (3206) of the MDI client. Held with modifier 0x08 or 0x20, every window
// is zoomed again after tiling or cascading.
int32_t arrangeWindowsCommand(CommandRequest& request) {
    if (!mdiClientWindow) return 0;
    switch (request.commandId) {
    case 3203: SendMessageA(mdiClientWindow, WM_MDITILE, MDITILE_HORIZONTAL, 0); break;
    case 3204: SendMessageA(mdiClientWindow, WM_MDITILE, MDITILE_VERTICAL, 0); break;
    case 3205: SendMessageA(mdiClientWindow, WM_MDICASCADE, 0, 0); break;
    default: SendMessageA(mdiClientWindow, WM_MDIICONARRANGE, 0, 0); return 0;
    }
    if (commandModifiers & (kRezoomFitModifier | kRezoomOverviewModifier)) rezoomAllWindows();
    return 0;
}

// Close All (3207): every window of the MDI client without an owner gets the close
// message, in the order of the client's children, until one refuses.
int32_t closeAllCommand(CommandRequest&) {
    if (!mdiClientWindow) return 0;
    std::vector<HWND> windows;
    for (HWND w = GetWindow(mdiClientWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) windows.push_back(w);
    for (HWND w : windows)
        if (IsWindow(w) && !closeWindowCallback(w, 0)) break;
    return 0;
}

int32_t writeProjectFileCommand(CommandRequest&) {
    writeProjectFile();
    return 0;
}

int32_t nothingMore(CommandRequest&) { return 0; }

// Text commands of the current story (the default branch): nothing without one.

int32_t fontCommand(CommandRequest& request) {
    CommandStory* story = currentStory();
    const int32_t font = request.commandId - kFontCommandBase;
    if (!story || font > fontService().fontCount()) return kCommandNotAllowed;
    // A module's record of the box may hold its font.
    if (isFontLocked(textBoxPropertyIndex(currentItem()))) return kCommandNotAllowed;
    if (story->currentValue(kTextFont) == font && !(currentItem() && isInConstrainedGroup(currentItem()))) return 0;
    beginUndoAction(5, 16386);
    applyAttributeToCurrentStory(kTextFont, font);
    endUndoAction();
    request.refreshByte = 1;
    return 0;
}

int32_t typeStyleCommand(CommandRequest& request) {
    CommandStory* story = currentStory();
    if (!story) return 0;
    // The program's style table: plain, then one bit per style in menu order.
    const int32_t index = request.commandId - 1101;
    toggleTypeStyle(story, index == 0 ? 0 : 1 << (index - 1));
    return 0;
}

// Upper case, lower case and capitalised words over the selection of the current story,
// one undo step; a change that a module's handler spoilt is taken back and beeps.
int32_t changeTextCaseCommand(CommandRequest& request) {
    Story* story = currentTextStory();
    if (!story) return 0;
    CaseChanger changer(story);
    if (changer.changeTextCase(int16_t(request.commandId))) AlertBeep();
    return 0;
}

int32_t textFlagCommand(CommandRequest&) {
    if (currentStory()) toggleTextAttribute28(true);
    return 0;
}

int32_t paragraphChoiceCommand(CommandRequest& request) {
    if (currentStory()) setParagraphChoice(request.commandId - 1200);
    return 0;
}

int32_t sizeFromListCommand(CommandRequest& request) {
    if (currentStory()) setSizeFromList(request.commandId - 2602);
    return 0;
}

// Project settings (116): the setting panes of the current project, modally.
int32_t projectSettingsCommand(CommandRequest&) { return runProjectSettings(); }

// Preferences (219) and the document preferences at a pane (29022 hyphenation, 29023
// trapping, 29024 the first pane): the modal preference dialog.
int32_t preferencesCommand(CommandRequest& request) {
    switch (request.commandId & 0xFFFF) {
    case 219: openPreferenceDialog(0, -1, 0); break;
    case 29022: openPreferenceDialog(2, 2, 0); break;
    case 29023: openPreferenceDialog(2, 5, 0); break;
    case 29024: openPreferenceDialog(2, -1, 0); break;
    default: return kCommandNotAllowed;
    }
    return 0;
}

// The measurement units (5901 to 5910): the unit of that row for both axes of the front
// view's layout, or of the defaults while none is open.
int32_t measurementUnitsCommand(CommandRequest& request) {
    LayoutView* view = frontLayoutView();
    const int32_t row = (request.commandId & 0xFFFF) - 5901;
    for (bool vertical : {false, true})
        if (setMeasurementUnit(view, row, vertical, true) != 0) return kCommandNotAllowed;
    return 0;
}

// The list editor (912) runs its pane modally, also when interactive.
int32_t listEditorCommand(CommandRequest&) { return runListEditorCommand(); }

// Module menu commands (902, 903, 2301 to 2303): the command goes to the modules that
// handle hook 312, module by module; none there, nothing takes it.
int32_t moduleMenuCommand(CommandRequest& request) {
    if (countHookHandlers(kHookModuleMenuCommand) <= 0) return kCommandNotAllowed;
    ModuleMenuCommandBlock block{};
    block.commandId = static_cast<int16_t>(request.commandId & 0xFFFF);
    callHookHandlers(kHookModuleOrder, kHookModuleMenuCommand, &block, 0, nullptr);
    return 0;
}

// The window a window command works on: the frame that hosts documents, else the front
// child of the MDI client.
HWND commandWindow() {
    if (hostFrame) return hostFrame;
    return mdiClientWindow ? static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0)) : 0;
}

// Split the window's view area with a horizontal line (2101) or a vertical one (2102), or
// take it back to one pane (2103).
int32_t windowViewCommand(CommandRequest& request) {
    ProjectWindowObject* object = windowObjectOf(commandWindow());
    if (!object) return 0;
    switch (request.commandId) {
    case 2101: splitWindowView(object->layoutWindow(), kSplitHorizontalLine); break;
    case 2102: splitWindowView(object->layoutWindow(), kSplitVerticalLine); break;
    default: removeWindowSplits(object); break;
    }
    return 0;
}

// The current document's listeners refresh and hear that it changed (29021); not while the
// program cleans up to quit.
int32_t documentListenersCommand(CommandRequest&) {
    if (!documentIsCurrent() || programQuitting) return 0;
    broadcastDocumentRefresh(*currentDocumentRecord);
    broadcastDocumentChanged(*currentDocumentRecord);
    return 0;
}

// A new window on the front window's project (3201), showing the layout the front window
// shows, in front.
int32_t openProjectViewCommand(CommandRequest&) {
    HWND front = commandWindow();
    if (!windowObjectOf(front)) front = frontProjectWindow(true);
    ProjectWindowObject* object = windowObjectOf(front);
    if (!object || !object->project()) return 0;
    ProjectWindowRecord record{};
    openProjectWindowFor(object->project(), false, &record);
    ProjectWindowObject* made = windowObjectOf(record.window);
    if (!made) return memFullErr;
    const DocumentIndex shown = object->layoutWindow().shownLayout();
    if (shown != kNoDocument) showLayoutTab(made, shown);
    if (mdiClientWindow) SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(record.window), 0);
    return 0;
}

// An about box: the program's message box that informs, with the box's text and icon.
void showAboutBox(const AboutBox& box) { ShowMessageBox(kMessageBoxInforms, box.icon, box.text, 0); }

// About (3103, 906): the program's message box with its own texts; About held with Control
// or Alt shows the build's text.
constexpr uint8_t kAboutBuildModifiers = 0x08 | 0x20;
int32_t aboutCommand(CommandRequest& request) {
    const AboutBox* box = &kAboutBoxes[kAboutProgram];
    if (request.commandId == 906) box = &kAboutBoxes[kAboutModules];
    else if (commandModifiers & kAboutBuildModifiers) box = &kAboutBoxes[kAboutBuild];
    showAboutBox(*box);
    return 0;
}

// Insert Pages (601): the insert-pages dialog on the current layout.
int32_t insertPagesCommand(CommandRequest&) { return runInsertPagesDialog(); }

// Move Pages (603): the move-pages dialog on the current layout's selected pages.
int32_t movePagesCommand(CommandRequest&) { return runMovePagesDialog(); }

// A row whose target is not built yet.
int32_t notBuilt(CommandRequest&) { return notBuiltYet(); }

const CommandRow kRows[] = {
#define COMMAND(first, last, flags, handler) {first, last, flags, handler, #handler, true},
#define STUB(first, last, flags, name) {first, last, flags, notBuilt, #name, false},
#include "shell/commands/command_table.def"
#undef COMMAND
#undef STUB
};

// Unlisted ids go to the frame window's default procedure.
int32_t defaultBranch(CommandRequest& request) {
    if (frameWindow) DefFrameProcA(frameWindow, mdiClientWindow, WM_COMMAND, static_cast<WPARAM>(request.commandId), 0);
    return kCommandNotAllowed;
}

}  // namespace

LayoutView* commandTargetView() { return frontView(); }

const CommandRow* commandRows(int32_t* count) {
    if (count) *count = static_cast<int32_t>(std::size(kRows));
    return kRows;
}

const CommandRow* commandRowOf(int32_t commandId) {
    for (const CommandRow& row : kRows)
        if (commandId >= row.first && commandId <= row.last) return &row;
    return nullptr;
}

uint32_t nextGuideMode(int16_t commandId, uint32_t flags) {
    constexpr uint32_t b12 = 1u << 12, b13 = 1u << 13, b14 = 1u << 14, b15 = 1u << 15;
    switch (commandId) {
    case 1603:
        flags ^= b15;
        if (flags & b15) flags &= ~b14;
        break;
    case 1602:
        flags ^= b14;
        if (flags & b14) flags &= ~b15;
        break;
    case 1601:
        if (flags & (b14 | b15)) {
            flags = (flags & ~(b12 | b14 | b15)) | b13;
        } else {
            flags ^= b13;
            flags = (flags & b13) ? flags & ~b12 : flags | b12;
        }
        break;
    default:
        break;
    }
    return flags;
}

int32_t showCaughtCommandError() {
    int32_t status = paramErr;
    try {
        throw;
    } catch (const ApiError& error) {
        status = error.code() ? error.code() : kCommandNotAllowed;
    } catch (int code) {
        // Item commands throw the integer 7 for a command that is done.
        status = code == 7 ? 0 : code;
    } catch (const std::bad_alloc&) {
        status = memFullErr;
    } catch (...) {
        // Any other failure (a module's, the library's) is shown the same way.
    }
    if (status) ShowErrorMessage(status);
    return status;
}

IdCommand* dispatchCommand(HWND frame, bool interactive, CommandRequest* request) {
    if (!request) return nullptr;
    request->refreshByte = 0;
    request->updateByte = 1;
    request->status = 0;
    const int32_t id = static_cast<int16_t>(request->commandId & 0xFFFF);
    request->commandId = id;
    const CommandRow* row = commandRowOf(id);
    if (interactive && !(row && (row->flags & I))) return new IdCommand(id);

    // A command run inside this one (an id command a handler executes) has its own frame;
    // this one's comes back after it.
    const HWND outerFrame = hostFrame;
    hostFrame = frame;
    int32_t status = kCommandNotAllowed;
    try {
        status = row ? row->handler(*request) : defaultBranch(*request);
    } catch (...) {
        status = showCaughtCommandError();
    }
    hostFrame = outerFrame;
    request->status = status;
    if (row && status != kCommandNotAllowed) {
        if (row->flags & R) request->refreshByte = 1;
        if (row->flags & N) request->updateByte = 0;
    }
    return nullptr;
}
