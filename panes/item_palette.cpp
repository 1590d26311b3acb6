#include "panes/item_palette.h"

#include "document/current_document.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "modules/app_preferences.h"
#include "modules/preferences_file.h"
#include "panes/item_property_pane.h"
#include "panes/palette_layouts.h"
#include "panes/palette_tab_strip.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "undo/box_contents.h"

ItemPalette* itemPalette = nullptr;
DialogRecord* itemPaletteDialog = nullptr;
uint8_t paletteToolSwitched = 0;

namespace {

// Byte 24, bit 0x20 of the preferences: the palette is open (it reopens at the next start).
void setPaletteOpenBit(bool on) {
    Handle prefs = appPreferences();
    if (!prefs || HandleSize(prefs) <= kPrefLiveMeasurementsByte) return;
    uint8_t& byte = reinterpret_cast<uint8_t*>(*prefs)[kPrefLiveMeasurementsByte];
    byte = on ? static_cast<uint8_t>(byte | kPrefLiveMeasurementsBit)
              : static_cast<uint8_t>(byte & ~kPrefLiveMeasurementsBit);
}

// The palette's fixed size.
constexpr int32_t kPaletteWidth = 926, kPaletteHeight = 51;
constexpr uint32_t kPaletteEventSizeLimits = 15, kPaletteEventChoosePane = 14;
constexpr uint32_t kPaletteEventCommit = kDlgEventEnter;
constexpr uint32_t kPaletteEventClosing = kDlgEventClosing;
enum : int16_t { kItemMenu = 4, kItemFlag = 5, kItemFlagState = 6, kItemShowAgain = 2 };

// The layout shown in item 3, or null.
ItemPropertyPane* shownLayout() {
    const int32_t index = DlgGetPane(kPaletteLayoutHolder);
    return index < 0 ? nullptr : dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, index));
}

void setLayout(int16_t index) {
    if (DlgGetPane(kPaletteLayoutHolder) != index) DlgSetPane(kPaletteLayoutHolder, index);
}

// Runs f with the palette dialog current, when it is open.
template <class F>
bool withPaletteCurrent(F&& f) {
    if (!itemPaletteDialog || !itemPalette) return false;
    DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
    f();
    DlgRestoreCurrent(previous);
    return true;
}

}  // namespace

ItemPalette::ItemPalette() : DialogPane(kItemPaletteDialogId) { itemPalette = this; }

ItemPalette::~ItemPalette() {
    if (itemPalette == this) itemPalette = nullptr;
    itemPaletteDialog = nullptr;
}

int32_t ItemPalette::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event, "Measurements", true);
    case kDlgEventBeforeSetUp:
        itemPaletteDialog = DlgGetCurrentRecord();
        tabStrip = std::make_unique<PaletteTabStrip>();
        tabStrip->loadTabStripSettings(preferencesFileRef);
        setPaletteOpenBit(true);
        return 1;
    case kDlgEventDefineItems:
        return DlgDefineItem(kPaletteLayoutHolder, DlgItemKind::paneArea) && DlgSetItemFlags(kPaletteLayoutHolder, 3) ? 1 : 0;
    case kDlgEventSetUp:
        for (int16_t item : {kItemMenu, kItemFlag, kItemFlagState}) DlgShowItem(item, false);
        for (int16_t index = kFirstPaletteLayout; index <= kLastBuiltInLayout; ++index)
            if (DlgAddPane(kPaletteLayoutHolder, makePaletteLayout(index)) != 0) return lastErrorCode();
        lastBuiltInPane = kLastBuiltInLayout;
        tabStrip->lastPaneIndex = kLastBuiltInLayout;
        setLayout(kLayoutEmpty);
        choosePalettePane(kRefreshCurrentItem);
        return 1;
    case kDlgEventItemHit:
        if (event.item == kItemShowAgain) showCurrentPalettePane(kRefreshCurrentItem, 1, 0);
        return 1;
    case kPaletteEventChoosePane:
        choosePalettePane(kRefreshCurrentItem);
        return 1;
    case kPaletteEventSizeLimits:
        if (auto* size = reinterpret_cast<int32_t*>(event.value)) {
            size[0] = size[2] = kPaletteWidth;
            size[1] = size[3] = kPaletteHeight;
        }
        return 1;
    case kPaletteEventCommit:
        if (currentItem()) commitCurrentPane();
        return 1;
    case kPaletteEventClosing:
        setPaletteOpenBit(false);
        if (tabStrip) tabStrip->saveTabStripSettings(preferencesFileRef);
        return 0;
    default:
        return 0;
    }
}

PaletteRegistration itemPaletteRegistration() {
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
        PaletteShow(itemPaletteRegistration(), false);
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
    for (int32_t i = 1; i <= itemPalette->lastBuiltInPane && i < DlgGetPaneCount(kPaletteLayoutHolder); ++i)
        if (auto* layout = dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, i))) {
            DlgPaneScope scope(layout);
            layout->documentChanged(bits);
        }
}

int32_t choosePalettePane(int16_t code) {
    if (!itemPalette) return 1;
    const DocumentIndex current = currentDocument() ? currentDocumentIndex : DocumentIndex(-1);
    if (const int32_t bits = paletteDocumentChangeBits(itemPalette->documentState, current)) broadcastDocumentChange(bits);
    const int16_t folded = foldRefreshCode(code);
    if (!currentDocument() || folded == kRefreshNothing) {
        setLayout(kLayoutEmpty);
        return 1;
    }
    if (!isItemTool(pendingTool) || (folded >= kRefreshPointerV && folded <= kRefreshPointer)) {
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
    const int16_t index = paletteLayoutForItem(item, pendingTool, itemPalette->tabStrip.get(), paletteToolSwitched != 0, false);
    paletteToolSwitched = 0;
    setLayout(index);
    showCurrentPalettePane(kRefreshCurrentItem, 0, 0);
    return 1;
}

int32_t showCurrentPalettePane(int16_t code, int16_t refreshFlags, int16_t childFlag) {
    ApiCall call;
    const int16_t folded = foldRefreshCode(code);
    if (!currentItem() || !isItemTool(pendingTool) || (folded >= kRefreshPointerV && folded <= kRefreshPointer))
        for (int16_t item : {kItemMenu, kItemFlag, kItemFlagState}) DlgShowItem(item, false);
    ItemPropertyPane* layout = shownLayout();
    if (!layout) return lastErrorCode();
    DlgPaneScope scope(layout);
    layout->childFlag = static_cast<uint8_t>(childFlag & 0xFF);
    layout->refresh(code, refreshFlags);
    return 0;
}

void commitCurrentPane() {
    withPaletteCurrent([] {
        if (ItemPropertyPane* layout = shownLayout()) {
            DlgPaneScope scope(layout);
            layout->commit();
        }
    });
}

bool refreshOpenItemPalette(int16_t code, int16_t value) {
    return withPaletteCurrent([&] {
        const int16_t folded = foldRefreshCode(code);
        if (folded == kRefreshCurrentItem || folded == kRefreshNothing || (folded >= kRefreshPointerV && folded <= kRefreshPointer))
            choosePalettePane(folded);
        showCurrentPalettePane(code, 0, value);
    });
}
