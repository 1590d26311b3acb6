/*
 * Runs the palette window: it picks the layout in item 3 from the document, the tool and the
 * current item, and hands refresh, commit and focus to that layout, or refresh and commit as
 * messages to the module that added it. itemPalette and itemPaletteDialog tell the other functions
 * whether the palette exists; the constructor and the before-set-up event set them and the
 * destructor clears them. Dialog calls act on the current dialog, so outside entry points go
 * through withPaletteCurrent, while choosePalettePane, showCurrentPalettePane and
 * broadcastDocumentChange rely on their caller for that. Holder panes, layouts and strip tabs
 * share one index, with module layouts after the built-in ones. The last functions keep the window
 * places in the preferences file.
 */
#include "panes/item_palette.h"

#include <climits>
#include <cstring>

#include "document/current_document.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "panes/item_property_pane.h"
#include "panes/palette_commands.h"
#include "panes/palette_layouts.h"
#include "panes/palette_tab_strip.h"
#include "panes/text_attribute_pane.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "undo/box_contents.h"

ItemPalette* itemPalette = nullptr;
DialogRecord* itemPaletteDialog = nullptr;
uint8_t paletteToolSwitched = 0;

namespace {

// Byte 24, bit 0x20 of the preferences: the palette is open (it reopens at the next start).
void setPaletteOpenBit(bool on) {
    // Does nothing when the preferences are absent or too short to hold the byte. The other bits
    // are kept: 0x05 becomes 0x25 when switched on and 0x05 again when switched off.
    Handle prefs = appPreferences();
    if (!prefs || HandleSize(prefs) <= kPrefLiveMeasurementsByte) return;
    uint8_t& byte = reinterpret_cast<uint8_t*>(*prefs)[kPrefLiveMeasurementsByte];
    byte = on ? static_cast<uint8_t>(byte | kPrefLiveMeasurementsBit)
              : static_cast<uint8_t>(byte & ~kPrefLiveMeasurementsBit);
}

// The palette's fixed size.
constexpr int32_t kPaletteWidth = 926, kPaletteHeight = 51;
constexpr uint32_t kPaletteEventSizeLimits = kDlgEventSizeLimits, kPaletteEventChoosePane = 14;
constexpr uint32_t kPaletteEventCommit = kDlgEventEnter;
constexpr uint32_t kPaletteEventClosing = kDlgEventClosing;
enum : int16_t { kItemMenu = 4, kItemFlag = 5, kItemFlagState = 6, kItemShowAgain = 2 };

// The layout shown in item 3 when it is a built-in one, or null.
ItemPropertyPane* shownLayout() {
    // The answer is also null when the pane at a built-in index is not an ItemPropertyPane, so
    // callers check the pointer and not the index.
    const int32_t index = DlgGetPane(kPaletteLayoutHolder);
    if (index < 0 || index > kLastBuiltInLayout) return nullptr;
    return dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, index));
}

// The owner of the module layout shown in item 3, 0 for a built-in one.
uint32_t shownModuleLayoutOwner() {
    // Index 15 is still built in and gives 0; from 16 on the tab strip knows the owner. Without a
    // strip there is no owner to find, and the answer is 0 as well.
    const int32_t index = DlgGetPane(kPaletteLayoutHolder);
    if (index <= kLastBuiltInLayout || !itemPalette || !itemPalette->tabStrip) return 0;
    return itemPalette->tabStrip->tabOwnerModule(static_cast<int16_t>(index));
}

// A module layout's 16-byte message block: a value at 8 (an item's reference or change
// bits) and a byte at 14.
struct ModuleLayoutBlock {
    uint8_t bytes[16] = {};
    // memcpy places the value in the machine's byte order without asking for alignment. Bytes that
    // are not written stay zero.
    ModuleLayoutBlock(uint32_t value, uint8_t flags) {
        std::memcpy(bytes + 8, &value, sizeof value);
        bytes[14] = flags;
    }
};

void setLayout(int16_t index) {
    // A layout that is already shown is not set again, so callers can ask for it freely.
    if (DlgGetPane(kPaletteLayoutHolder) != index) DlgSetPane(kPaletteLayoutHolder, index);
}

// Runs f with the palette dialog current, when it is open.
template <class F>
bool withPaletteCurrent(F&& f) {
    // When the palette is closed f is not run, so a caller's preset result stands. Calls may nest,
    // because each one puts back the dialog that it found current.
    if (!itemPaletteDialog || !itemPalette) return false;
    DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
    f();
    DlgRestoreCurrent(previous);
    return true;
}

}  // namespace

ItemPalette::ItemPalette() : DialogPane(kItemPaletteDialogId) { itemPalette = this; }

ItemPalette::~ItemPalette() {
    // The check keeps a palette that is going away from clearing the pointer to another one.
    if (itemPalette == this) itemPalette = nullptr;
    itemPaletteDialog = nullptr;
}

int32_t ItemPalette::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        describe(event, "Measurements", true);
        // The tab strip follows the palette's window and the mouse over it.
        if (auto* description = reinterpret_cast<DialogPaneDescription*>(event.value)) description->windowEvents = 1;
        return 1;
    case kDlgEventBeforeSetUp:
        // From here on the palette counts as open. The tab strip is made in this step because
        // set-up uses tabStrip without a check.
        itemPaletteDialog = DlgGetCurrentRecord();
        tabStrip = std::make_unique<PaletteTabStrip>(itemPaletteDialog);
        tabStrip->openStripDialog();
        tabStrip->loadTabStripSettings(preferencesFileRef);
        setPaletteOpenBit(true);
        return 1;
    case kDlgEventDefineItems:
        // Answers 1 only when the item was defined and its flags were set.
        return DlgDefineItem(kPaletteLayoutHolder, DlgItemKind::paneArea) && DlgSetItemFlags(kPaletteLayoutHolder, 3) ? 1 : 0;
    case kDlgEventSetUp:
        for (int16_t item : {kItemMenu, kItemFlag, kItemFlagState}) DlgShowItem(item, false);
        // Panes are added in index order, because the rest of the file uses a pane's position in
        // the holder as its layout index. A pane that cannot be added ends set-up with the error
        // code.
        for (int16_t index = kFirstPaletteLayout; index <= kLastBuiltInLayout; ++index)
            if (DlgAddPane(kPaletteLayoutHolder, makePaletteLayout(index)) != 0) return lastErrorCode();
        // Both counts must be right before the hook runs: addModulePalettePane, called by modules
        // meanwhile, measures the holder's pane count against lastBuiltInPane.
        lastBuiltInPane = kLastBuiltInLayout;
        tabStrip->lastPaneIndex = kLastBuiltInLayout;
        {
            // Modules add their layouts to the pane holder now.
            ModuleLayoutBlock holder(kPaletteLayoutHolder, 0);
            callHookHandlers(kHookAllModules, kHookModuleLayouts, holder.bytes, 0, nullptr);
        }
        setLayout(kLayoutEmpty);
        choosePalettePane(kRefreshCurrentItem);
        return 1;
    case kDlgEventItemHit:
        // Passes refresh flags 1, where the other calls in this file pass 0. The export pane, for
        // one, does its refresh only when the low byte is nonzero.
        if (event.item == kItemShowAgain) showCurrentPalettePane(kRefreshCurrentItem, 1, 0);
        return 1;
    case kPaletteEventChoosePane:
        choosePalettePane(kRefreshCurrentItem);
        return 1;
    case kPaletteEventSizeLimits:
        if (auto* size = reinterpret_cast<int32_t*>(event.value)) {
            // Both pairs get the same width and height, 926 by 51, which leaves no room for
            // resizing.
            size[0] = size[2] = kPaletteWidth;
            size[1] = size[3] = kPaletteHeight;
        }
        return 1;
    case kPaletteEventCommit:
        if (currentItem()) commitCurrentPane();
        return 1;
    case kDlgEventWindowMade:
        if (tabStrip) tabStrip->takeWindows();
        return 0;
    case kDlgEventWindowBounds:
        if (const auto* bounds = reinterpret_cast<const SysRect*>(event.value); bounds && tabStrip)
            tabStrip->paletteBoundsChanged(currentItem(), pendingTool, *bounds);
        return 0;
    case kDlgEventWindowMoved:
        if (tabStrip) {
            const SysPoint at = DlgValuePoint(event.value);
            tabStrip->followPalette(at.x, at.y);
        }
        return 0;
    case kDlgEventWindowRaised:
        if (event.value && tabStrip) tabStrip->raiseStripWindows();
        return 1;
    case kDlgEventMouseEntered:
    case kDlgEventMouseLeft:
        // The strip slides out while the mouse is over the palette, and goes some time
        // after it left.
        if (tabStrip && (currentItem() || currentDocument()) && !tabStrip->stripFixed && tabStrip->stripEnabled) {
            // The tabs are brought up to date before the strip's dialog gets the event, so they
            // match the current item and tool when it reacts. The event is passed on as a copy,
            // which keeps the strip's changes out of the palette's own event.
            if (event.code == kDlgEventMouseEntered) tabStrip->updateTabsForItem(currentItem(), pendingTool);
            if ((pendingTool == 0 || pendingTool == 1) && tabStrip->stripDialog) {
                DialogEvent passed = event;
                tabStrip->stripDialog->deliver(passed);
            }
        }
        return 0;
    case kPaletteEventClosing:
        setPaletteOpenBit(false);
        if (tabStrip) tabStrip->saveTabStripSettings(preferencesFileRef);
        return 0;
    default:
        return 0;
    }
}

PaletteRegistration itemPaletteRegistration() {
    // The static makes registration happen once, at the first call; later calls return the same
    // one. The opening callback judges success by itemPaletteDialog, which the new palette sets
    // during its own set-up.
    static const PaletteRegistration registration = PaletteRegister(PaletteCallbacks{
        [] {
            if (!itemPaletteDialog) DlgOpenModeless(new ItemPalette);
            return itemPaletteDialog != nullptr;
        },
        closeItemPalette,
        [] { return itemPaletteDialog != nullptr; },
        [] { return itemPaletteDialog; },
        {},
    });
    return registration;
}

int32_t createItemPalette() {
    if (itemPaletteDialog) return 0;
    return PaletteShow(itemPaletteRegistration(), true);
}

void closeItemPalette() {
    if (!itemPaletteDialog) return;
    // The closing event goes first, while the pane and its tab strip still exist, because its
    // handler saves the strip's settings. DlgClose then gets the pointer kept here.
    DialogRecord* dialog = itemPaletteDialog;
    withPaletteCurrent([] {
        DialogEvent closing;
        closing.code = kPaletteEventClosing;
        itemPalette->handleEvent(closing);
    });
    DlgClose(dialog);
}

int32_t toggleItemPalette() {
    if (itemPaletteDialog) {
        // The window keeps its place as it goes; the tab strip takes it.
        PaletteShow(itemPaletteRegistration(), false);
        // Comes after the window has gone, and an error from it is dropped: the answer is 0 either
        // way.
        saveItemPaletteLocation();
        return 0;
    }
    return createItemPalette();
}

int32_t shownPaletteLayout() {
    int32_t shown = -1;
    withPaletteCurrent([&] { shown = DlgGetPane(kPaletteLayoutHolder); });
    return shown;
}

void broadcastDocumentChange(int32_t bits) {
    if (!itemPalette) return;
    // Starts at 1, so layout 0 hears nothing. lastBuiltInPane grows with each module layout, so at
    // 17 the panes 1 to 15 get documentChanged and the owners of 16 and 17 get a message. Before
    // set-up it is -1 and the loop does not run.
    for (int32_t i = 1; i <= itemPalette->lastBuiltInPane && i < DlgGetPaneCount(kPaletteLayoutHolder); ++i) {
        if (i > kLastBuiltInLayout) {
            if (const uint32_t owner = itemPalette->tabStrip ? itemPalette->tabStrip->tabOwnerModule(static_cast<int16_t>(i)) : 0) {
                ModuleLayoutBlock block(static_cast<uint32_t>(bits), 0);
                moduleSend(owner, kMessageModuleLayoutDocument, block.bytes, 0, 0);
            }
        } else if (auto* layout = dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, i))) {
            DlgPaneScope scope(layout);
            layout->documentChanged(bits);
        }
    }
}

// Returns 1 on every path. The tests go from the widest to the narrowest: no document, then a tool
// or code that calls for the group layout, then no item, and only then the choice for the item
// itself.
int32_t choosePalettePane(int16_t code) {
    if (!itemPalette) return 1;
    const DocumentIndex current = currentDocument() ? currentDocumentIndex : DocumentIndex(-1);
    // Comes before the early returns, so layouts hear of a document change even when the empty
    // layout follows. An index of -1 stands for no document.
    if (const int32_t bits = paletteDocumentChangeBits(itemPalette->documentState, current)) broadcastDocumentChange(bits);
    const int16_t folded = foldRefreshCode(code);
    if (!currentDocument() || folded == kRefreshNothing) {
        setLayout(kLayoutEmpty);
        return 1;
    }
    if (!isItemTool(pendingTool) || (folded >= kRefreshPointerV && folded <= kRefreshPointer)) {
        // The refresh is sent only when the layout really changes, but the flag below is set each
        // time.
        if (DlgGetPane(kPaletteLayoutHolder) != kLayoutGroup) {
            setLayout(kLayoutGroup);
            showCurrentPalettePane(kRefreshNothing, 0, 0);
        }
        paletteToolSwitched = 1;
        return 1;
    }
    const ItemObject* item = currentItem();
    if (!item) {
        setLayout(kLayoutEmpty);
        showCurrentPalettePane(kRefreshNothing, 0, 0);
        return 1;
    }
    // Reads paletteToolSwitched before the next line clears it, so one tool switch affects one
    // choice only.
    const int16_t index = paletteLayoutForItem(item, pendingTool, itemPalette->tabStrip.get(), paletteToolSwitched != 0, false);
    paletteToolSwitched = 0;
    setLayout(index);
    showCurrentPalettePane(kRefreshCurrentItem, 0, 0);
    if (itemPalette->tabStrip) itemPalette->tabStrip->endStripShow(index == kHomePane);
    return 1;
}

// A module layout gets the item and the low byte of the flags, but neither the code nor childFlag.
// The answer is 0 once something was told to refresh, or lastErrorCode() when no layout can be
// found.
int32_t showCurrentPalettePane(int16_t code, int16_t refreshFlags, int16_t childFlag) {
    ApiCall call;
    const int16_t folded = foldRefreshCode(code);
    if (!currentItem() || !isItemTool(pendingTool) || (folded >= kRefreshPointerV && folded <= kRefreshPointer))
        for (int16_t item : {kItemMenu, kItemFlag, kItemFlagState}) DlgShowItem(item, false);
    if (const uint32_t owner = shownModuleLayoutOwner()) {
        // The lent reference has to live until moduleSend returns, since the block carries its
        // value to the module.
        LentObjectRef ref(currentItem());
        ModuleLayoutBlock block(ref.ref(), static_cast<uint8_t>(refreshFlags & 0xFF));
        moduleSend(owner, kMessageModuleLayoutRefresh, block.bytes, 0, 0);
        return 0;
    }
    ItemPropertyPane* layout = shownLayout();
    if (!layout) return lastErrorCode();
    DlgPaneScope scope(layout);
    // Set before refresh, so that the layout can read it while refreshing.
    layout->childFlag = static_cast<uint8_t>(childFlag & 0xFF);
    layout->refresh(code, refreshFlags);
    return 0;
}

void commitCurrentPane() {
    withPaletteCurrent([] {
        if (const uint32_t owner = shownModuleLayoutOwner()) {
            moduleSend(owner, kMessageModuleLayoutCommit, nullptr, 0, 0);
        } else if (ItemPropertyPane* layout = shownLayout()) {
            DlgPaneScope scope(layout);
            layout->commit();
        }
    });
}

bool refreshOpenItemPalette(int16_t code, int16_t value) {
    return withPaletteCurrent([&] {
        const int16_t folded = foldRefreshCode(code);
        // For these codes choosePalettePane may already have refreshed the layout; the call after
        // it refreshes again with the unfolded code and with value as the child flag.
        if (folded == kRefreshCurrentItem || folded == kRefreshNothing || (folded >= kRefreshPointerV && folded <= kRefreshPointer))
            choosePalettePane(folded);
        showCurrentPalettePane(code, 0, value);
    });
}

// With a module layout shown shownLayout is null, so nothing happens and the module is not told.
void focusCurrentPane(int16_t mode) {
    withPaletteCurrent([&] {
        if (ItemPropertyPane* layout = shownLayout()) {
            DlgPaneScope scope(layout);
            layout->focus(mode);
        }
    });
}

void selectPaletteTab(int16_t paneIndex) {
    ItemObject* item = currentItem();
    if (!item || !currentDocument() || !itemPalette || !itemPalette->tabStrip) return;
    withPaletteCurrent([&] {
        if (DlgGetPane(kPaletteLayoutHolder) == paneIndex) return;
        PaletteTabStrip& strip = *itemPalette->tabStrip;
        // Remembers the pane that selectTabByPane answers with, which can differ from the one
        // asked for. This has to come before choosePalettePane, which hands the strip to
        // paletteLayoutForItem to find the layout.
        strip.rememberTabForItem(item, strip.selectTabByPane(paneIndex));
        strip.markCurrentTab();
        choosePalettePane(kRefreshCurrentItem);
    });
}

void showPaletteTab(int16_t paneIndex, bool create) {
    if (!itemPaletteDialog) {
        // A zero answer alone is not enough: the dialog must exist as well before a tab is
        // selected.
        if (!create || createItemPalette() != 0 || !itemPaletteDialog) return;
    }
    selectPaletteTab(paneIndex);
}

void stepPaletteTab(bool forward) {
    if (!itemPalette || !itemPalette->tabStrip) return;
    PaletteTabStrip& strip = *itemPalette->tabStrip;
    if (forward) strip.nextPaletteTab();
    else strip.previousPaletteTab();
    // Without a current item the tab still moves, but nothing is remembered for it.
    if (const ItemObject* item = currentItem()) strip.rememberTabForItem(item, strip.currentTabPaneIndex());
    strip.markCurrentTab();
    withPaletteCurrent([] { choosePalettePane(kRefreshCurrentItem); });
}

void stepPaletteTabIfOpen(bool forward) {
    if (itemPaletteDialog) stepPaletteTab(forward);
}

int32_t addModulePalettePane(uint32_t moduleId, int16_t a, int16_t b) {
    if (!itemPalette || !itemPaletteDialog || !itemPalette->tabStrip || moduleIndexOf(moduleId) < 0) return kApiStorageFailure;
    int32_t code = 0;
    const int16_t previous = ResourceCurrentFile();
    // The calling module's resource file is current while its tab is added. The returns below
    // leave only the lambda, so the previous file is put back whatever the result.
    ResourceUseFile(callingModuleResourceFile());
    withPaletteCurrent([&] {
        const int32_t count = DlgGetPaneCount(kPaletteLayoutHolder);
        if (count <= 0) {
            // A negative count is itself the error code; a count of zero needs lastErrorCode().
            code = count < 0 ? count : lastErrorCode();
            return;
        }
        // Exactly one pane more than the palette knows of: the module's new layout.
        if (count != itemPalette->lastBuiltInPane + 2) {
            // With 15 as the last known index the holder had 16 panes, 0 to 15, so it must now
            // have 17 and the new index is 16. The next module is then measured against 18. None
            // or two new panes are refused.
            code = kApiStorageFailure;
            return;
        }
        const int16_t index = static_cast<int16_t>(count - 1);
        // The strip shows label a; b is the text of a tab button, which it has none of.
        static_cast<void>(b);
        itemPalette->tabStrip->addPaletteTab(-1, a, index, false, moduleId);
        itemPalette->lastBuiltInPane = index;
        itemPalette->tabStrip->lastPaneIndex = index;
    });
    ResourceUseFile(previous);
    return code;
}

void paletteToolCommand(int32_t commandId) {
    ItemObject* item = currentItem();
    const int16_t tool = pendingTool;
    if (!item || !currentDocument() || !itemPalette || !itemPalette->tabStrip) return;
    if (tool != 0 && tool != kContentTool && tool != 30 && tool != 31) return;
    const int16_t picked = itemPalette->tabStrip->chooseTabForItem(item, tool, false);
    // Only the low 16 bits name the command, so 29002 (0x714A) also matches as 0x1714A.
    const bool textFields = (commandId & 0xFFFF) == kFocusTextFieldsCommand && tool == kContentTool &&
                            item->kind == kItemTextBox && !currentStoryLocked();
    const int16_t mode = textFields ? kFocusTextFields : kFocusGeometryFields;
    // The home tab and the mode's own tab are kept; any other goes back to the home tab.
    const int16_t ownTab = textFields ? kCharacterTabPane : kSpaceAlignPane;
    // A pick of kCharacterTabPane passes -1 in the text mode but kHomePane in the geometry mode,
    // where kSpaceAlignPane is the one that is kept.
    showPaletteTabMode(mode, picked == kHomePane || picked == ownTab ? int16_t{-1} : kHomePane);
}

namespace {

// 'WLOC' of the id from the preferences file alone, else from the current resource chain
// (the program's default); false when neither holds a whole record.
bool readWindowLocation(int16_t id, WindowLocation* out) {
    if (readPreferencesResource(preferencesFileRef, kWindowLocationType, id, out, sizeof *out) == sizeof *out) return true;
    Handle h = ResourceGet(kWindowLocationType, id);
    // A longer resource is accepted and only its first bytes are copied, while the preferences
    // file's record above must match the size exactly. The handle is released in both cases.
    const bool whole = h && *h && HandleSize(h) >= static_cast<int32_t>(sizeof *out);
    if (whole) std::memcpy(out, *h, sizeof *out);
    if (h) ResourceRelease(h);
    return whole;
}

// The lowest 16-bit value is shut out because it marks a missing place, which leaves -32767 to
// 32767.
bool fitsWord(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX && v != kNoWindowPlace; }

}  // namespace

bool loadItemPaletteLocation(SysPoint* at) {
    WindowLocation place{};
    if (!readWindowLocation(kItemPaletteDialogId, &place)) return false;
    // Both words must hold the marker; one alone still counts as a place. On false, at is left
    // untouched.
    if (place.top == kNoWindowPlace && place.left == kNoWindowPlace) return false;
    *at = SysPoint{place.left, place.top};
    return true;
}

bool storeItemPaletteLocation(SysPoint at) {
    if (!fitsWord(at.x) || !fitsWord(at.y)) return false;
    WindowLocation place{};
    // Read first so that the record's state word survives the write; if there is no record it
    // stays zero. A point with x 120 and y 40 is then stored as top 40, left 120.
    readWindowLocation(kItemPaletteDialogId, &place);
    place.top = static_cast<int16_t>(at.y);
    place.left = static_cast<int16_t>(at.x);
    return writePreferencesResource(preferencesFileRef, kWindowLocationType, kItemPaletteDialogId, &place, sizeof place) == 0;
}

int32_t saveItemPaletteLocation() {
    WindowLocation palette{}, strip{};
    if (!readWindowLocation(kItemPaletteDialogId, &palette)) return 0;
    // The answer is ignored, because a strip without a record starts from zeros. Only top and left
    // are replaced, so the strip keeps its own state word.
    readWindowLocation(kTabStripDialogId, &strip);
    strip.top = palette.top;
    strip.left = palette.left;
    return writePreferencesResource(preferencesFileRef, kWindowLocationType, kTabStripDialogId, &strip, sizeof strip);
}
