/*
 * Holds the application preference panes and the accessors they use on the preference record.
 * PreferencePane::handleEvent leads a pane through its events: items are defined and laid out,
 * set-up fills them, hits adjust them, the check may refuse, and confirm writes back. The option
 * pane differs, changing its shared flags at the hit. Confirm changes the record in memory and
 * saveApplicationPreferences puts that in the file; the default font name and the backup folder
 * have resources of their own. Some confirms also change the running program, such as its display
 * scale, automatic saving and undo limits.
 */
#include "modules/ui/preference_panes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "colour/ui/colour_picker_controls.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/new_layout_defaults.h"
#include "document/save/backup_copies.h"
#include "document/project_object.h"
#include "document/save/project_file_keeper.h"
#include "document/save/save_facts.h"
#include "document/startup_stage.h"
#include "fonts/font_service.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "modules/startup_resources.h"
#include "modules/ui/document_preference_panes.h"
#include "modules/ui/preference_dialogs.h"
#include "modules/ui/preference_pane_layout.h"
#include "shell/layout_window/custom_item_buttons.h"
#include "toolbox/alerts.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"
#include "toolbox/ui/colour_picker.h"
#include "toolbox/ui/folder_chooser.h"
#include "undo/undo_history.h"

// At 1 or less the Display pane disables its colour swatches and their labels.
int16_t displayColourLevel = 32;
uint8_t DefaultFontState = 0;

namespace {

// The font number kept here is derived from the name in the 'DRFN' resource; defaultFontNumber
// works it out again whenever DefaultFontState is 0.
constexpr int32_t kOffsetDefaultFont = 288;

Handle record() { return appPreferences(); }
// Guards the direct reads and writes below: with no record, or one too short, reads give 0 and
// writes are dropped. A 4-byte value at offset 48 needs a record of at least 52 bytes.
bool fits(int32_t offset, int32_t width) {
    Handle h = record();
    return h && offset >= 0 && offset + width <= HandleSize(h);
}

void setCheckFromBit(int16_t item, int32_t offset, int bit) { DlgSetCheck(item, appBit(offset, bit)); }
// Takes an unbroken range of item numbers, both ends included, so the callers depend on the
// numbering of their items.
void enableItems(int16_t first, int16_t last, bool on) {
    for (int16_t i = first; i <= last; ++i) DlgSetItemState(i, on ? kItemEnabled : kItemDisabled);
}
// The status is dropped. For shown and enabled fields checkNumbers tests it at the confirm check,
// before confirm reads the values.
Fixed itemFixed(int16_t item) {
    Fixed v = 0;
    DlgGetItemFixed(item, &v);
    return v;
}
// Rounds to the nearest whole number: 15.5 is 0xF8000, adding 0x8000 gives 0x100000, and the shift
// leaves 16.
int32_t fixedToInt(Fixed v) { return (v + 0x8000) >> 16; }


}  // namespace

uint16_t appWord(int32_t offset) { return preferenceWord(record(), offset); }
void setAppWord(int32_t offset, uint16_t value) { setPreferenceWord(record(), offset, value); }
// Copied byte by byte, so the offset need not be a multiple of 4. A result of 0 can mean a stored
// 0 or a record that does not reach this far.
int32_t appLong(int32_t offset) {
    if (!fits(offset, 4)) return 0;
    int32_t v;
    std::memcpy(&v, *record() + offset, 4);
    return v;
}
void setAppLong(int32_t offset, int32_t value) {
    if (fits(offset, 4)) std::memcpy(*record() + offset, &value, 4);
}
bool appBit(int32_t offset, int bit) { return preferenceBit(record(), offset, bit); }
void setAppBit(int32_t offset, int bit, bool on) { setPreferenceBit(record(), offset, bit, on); }
uint8_t appByte(int32_t offset) { return appPreferenceByte(offset); }
void setAppByte(int32_t offset, uint8_t value) {
    if (fits(offset, 1)) (*record())[offset] = value;
}

// Writes only when the record is a resource of the open preferences file. Without that file, or
// with a record that lives elsewhere, the changes stay in memory.
void saveApplicationPreferences() {
    Handle h = record();
    if (!h || preferencesFileRef < 0 || ResourceHomeFile(h) != preferencesFileRef) return;
    ResourceMarkChanged(h);
    ResourceWrite(h);
}

Fixed zoomLimitAtScale(Fixed displayScale) { return screenScaleLimitFor(displayScale); }

std::string preferencePaneName(int16_t paneId) {
    // No part of the program names its panes (the 'STR ' of a pane's number is another
    // text): these are plain names of our own.
    static const std::pair<int16_t, const char*> kNames[] = {
        {kDisplayPaneId, "Display"},          {kInputPaneId, "Input Settings"},
        {kFontSubstitutionPaneId, "Font Substitution"},  {kSavePaneId, "Save"},
        {kUndoPaneId, "Undo"},                {kOptionFlagsPaneId, "Options"},
        {kProjectDefaultsPaneId, "Project"},  {kDocumentGeneralPaneId, "General"},
        {kMeasurementsPaneId, "Measurements"}, {kLanguagesPaneId, "Hyphenation"},
        {kTypographyPaneId, "Typography"},    {kToolsPaneId, "Tools"},
        {kTrappingPaneId, "Trapping"},        {kZoomLimitsPaneId, "Zoom Limits"},
    };
    for (const auto& [id, name] : kNames)
        if (id == paneId) return name;
    // An id outside the table gives an empty title.
    return {};
}

std::string PreferencePane::title() const { return preferencePaneName(dialogId()); }

// Answers 1 for an event it handled and 0 for others, which lets a derived class add its own
// events in front, as the option pane does for refresh.
int32_t PreferencePane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event, title());
    case kDlgEventBeforeSetUp:
        event.result = beforeDefinition();
        return 1;
    case kDlgEventDefineItems:
        // The items must exist before the layout runs: it looks at their kinds and texts to decide
        // which captions to fill in.
        defineItems();
        layOutPreferencePane(dialogId());
        return 1;
    case kDlgEventSetUp:
        setUp();
        // Comes after setUp because it corrects the values setUp has just put in. The labels come
        // last, since setUp may have disabled or hidden their fields.
        holdNumbersWithinLimits();
        followFieldStates(dialogId());
        return 1;
    case kDlgEventItemHit:
        // A pane refuses a hit by writing through this pointer into the event's result. Its labels
        // are then brought into line, as the hit may have changed the fields.
        itemHit(event.item, event.detail, event.value, &event.result);
        followFieldStates(dialogId());
        return 1;
    case kDlgEventCheckOk:
        // The number test comes first, and if it fails check() is not run, so check() can rely on
        // shown, enabled number fields being in range and the user gets one alert at a time.
        if (!checkNumbers() || !check()) event.result = kDlgRefuse;
        return 1;
    case kDlgEventOk:
        confirm();
        return 1;
    case kDlgEventCancel:
        cancel();
        return 1;
    case kDlgEventClose:
        close();
        return 1;
    default:
        return 0;
    }
}

// A stored value may lie outside the field's limits. A display scale of 0.25 would show as 18,
// below the minimum of 36, so the field is set to 36, and confirming then stores 0.5.
void PreferencePane::holdNumbersWithinLimits() {
    for (const auto& [number, item] : dialog()->items()) {
        // The dialog's list holds the items of other panes too; a pane corrects its own.
        if (item.owner != this || item.kind != DlgItemKind::numeric) continue;
        Fixed value = 0;
        const int32_t result = DlgGetItemFixedBeyondLimits(number, &value);
        if (result == -1) DlgSetItemFixed(number, item.minimum);
        if (result == 1) DlgSetItemFixed(number, item.maximum);
    }
}

// Stops at the first bad field, so one alert is shown per attempt to confirm.
bool PreferencePane::checkNumbers() {
    for (const auto& [number, item] : dialog()->items()) {
        if (item.owner != this || item.kind != DlgItemKind::numeric) continue;
        // The user could not correct a field that is hidden or greyed, so its value does not block
        // the dialog.
        if (item.state & (kItemHidden | kItemDisabled)) continue;
        if (item.text.empty() && mayBeEmpty(number)) continue;
        Fixed value = 0;
        if (DlgGetItemFixed(number, &value) != noErr) {
            AlertFieldMessage(kMessageValueOutOfRange, dialogId(), number);
            // Selects the whole text, so that typing replaces the refused value.
            DlgSelectItemText(number, 0, -1);
            return false;
        }
    }
    return true;
}

// Reads list lines from 1 until an empty one, but adds at least minimumRows rows. An empty line
// inside that minimum shows its number: a list holding just "A" with a minimum of 2 gives the rows
// "A" and "2".
void fillPopupFromList(int16_t item, int16_t listId, int32_t minimumRows) {
    DlgListClear(item);
    for (int16_t index = 1;; ++index) {
        char text[256] = {};
        LoadIndexedCString(text, listId, index);
        if (!text[0] && index > minimumRows) break;
        int32_t row = 0;
        DlgListAddRow(item, kDlgRowEnd, &row);
        DlgListSetRowText(item, row, text[0] ? std::string(text) : std::to_string(index));
    }
}

// Resolves the stored name to a number once, then answers from the record. When no usable name is
// stored the number is 0, and that too is kept until DefaultFontState is cleared.
int32_t defaultFontNumber() {
    if (!DefaultFontState) {
        int32_t number = 0;
        {
            // The block ends this scope before the record is touched, so the resource file that
            // was current is current again by then.
            ResourceCurrentFileScope restore;
            usePreferencesFile();
            Handle resource = preferencesFileRef >= 0 ? ResourceGet1(kDefaultFontType, 0) : nullptr;
            if (resource && ResourceLastError() == noErr && HandleSize(resource) >= kDefaultFontRecordSize) {
                uint32_t count = 0;
                std::memcpy(&count, *resource + 512, 4);
                // The count comes from the file and may be larger than the name area; the cap
                // keeps the string inside the 512 bytes in front of it.
                count = std::min<uint32_t>(count, 512);
                const std::string name(reinterpret_cast<const char*>(*resource), count);
                number = fontService().fontNumberOfName(name);
            }
            if (resource) ResourceRelease(resource);
        }
        setAppLong(kOffsetDefaultFont, number);
        DefaultFontState = 1;
    }
    return appLong(kOffsetDefaultFont);
}

// Writes the name to the preferences file and refreshes the cached number with it, so the two
// agree. Names are cut at 512 bytes, the room in the record.
void setDefaultFontName(const std::string& name) {
    const std::string kept = name.substr(0, 512);
    ResourceCurrentFileScope restore;
    usePreferencesFile();
    Handle resource = preferencesFileRef >= 0 ? ResourceGet1(kDefaultFontType, 0) : nullptr;
    // Decides who owns the handle: a new one is plain memory and is disposed on failure, while one
    // that came from the file is released.
    const bool added = !resource;
    if (!resource) resource = HandleNewClear(kDefaultFontRecordSize);
    if (!resource) return;
    if (HandleSize(resource) < kDefaultFontRecordSize && HandleSetSizeChecked(resource, kDefaultFontRecordSize) != noErr) {
        // A short record that cannot grow is left as it is.
        if (added) HandleDispose(resource);
        else ResourceRelease(resource);
        return;
    }
    // Cleared first so that a shorter name leaves no tail of the longer one that was there.
    std::memset(*resource, 0, kDefaultFontRecordSize);
    std::memcpy(*resource, kept.data(), kept.size());
    const uint32_t count = static_cast<uint32_t>(kept.size());
    std::memcpy(*resource + 512, &count, 4);
    setAppLong(kOffsetDefaultFont, fontService().fontNumberOfName(kept));
    DefaultFontState = 1;
    // Without a preferences file the number still applies to this run, and the memory made for the
    // record is given back.
    if (preferencesFileRef < 0) {
        HandleDispose(resource);
        return;
    }
    // From here the handle belongs to the resource file, which is why it is released at the end
    // and not disposed.
    if (added) ResourceAdd(resource, kDefaultFontType, 0, "");
    ResourceMarkChanged(resource);
    ResourceWrite(resource);
    ResourceRelease(resource);
}

// ---------------------------------------------------------------------------------------
// Display pane (292).

// Each shown layout (but the defaults') after a display setting that changes how its
// pages look: its views are drawn again whole, each made current for a value that is read
// from the current layout; the layout current before is made current again.
void redrawShownDocuments(bool wholeViews, bool asCurrent) {
    const DocumentIndex saved = currentDocumentIndex;
    forEachOpenDocument([&](DocumentRecord& document) {
        if (!document.layoutView) return;
        if (wholeViews) InvalidateDocumentViews(document.documentIndex, 0);
        if (asCurrent) {
            if (currentDocumentIndex != document.documentIndex) switchToDocumentIndex(document.documentIndex);
            InvalidateDocumentViews(-1, 0);
        }
    });
    if (currentDocumentIndex != saved) switchToDocumentIndex(saved);
}

// Swatches, fields and the reset button hold the pending choices until confirm, which writes the
// record and also changes screenScaleFactor for the running program.
class DisplayPane : public PreferencePane {
public:
    DisplayPane() : PreferencePane(kDisplayPaneId) {}

protected:
    void defineItems() override {
        // The labels take the numbers just before the swatches. itemHit counts on this to find a
        // swatch's label, and setUp to disable labels and swatches as one range.
        for (int16_t i = kDisplayColourLabelFirst; i < kDisplayColourFirst; ++i) DlgDefineItem(i, DlgItemKind::label);
        for (int16_t i = kDisplayColourFirst; i <= kDisplayColourLast; ++i) installColourSwatch(i, true);
        DlgDefineItem(kDisplayItem16, DlgItemKind::label);
        DlgDefineItem(kDisplayBit9Check, DlgItemKind::checkBox);
        DlgDefineItem(kDisplayListPopup, DlgItemKind::popup);
        DlgDefineItem(kDisplayBit10Popup, DlgItemKind::popup);
        DlgDefineNumericItem(kDisplayResolution, 36 * kFixedOne, 300 * kFixedOne, 0);
        DlgDefineNumericItem(kDisplayValue48, 0, kFixedOne, 2);
        DlgDefineItem(kDisplayResetWarnings, DlgItemKind::button);
        DlgDefineItem(kDisplaySubPaneArea, DlgItemKind::paneArea);
    }
    void setUp() override {
        // Each swatch shows its colour (in both halves); it keeps the colour until confirm.
        for (int i = 0; i < 3; ++i)
            if (Handle h = record(); h && kSwatchOffsets[i] + 6 <= HandleSize(h)) {
                // Three 16-bit words make 6 bytes. Items 7, 8 and 9 use offsets 108, 120 and 114,
                // so items 8 and 9 are not in record order.
                uint16_t rgb[3];
                std::memcpy(rgb, *h + kSwatchOffsets[i], sizeof rgb);
                setSwatchColours(int16_t(kDisplayColourFirst + i), rgb, rgb);
            }
        DlgShowItem(kDisplayItem16, false);
        setCheckFromBit(kDisplayBit9Check, 174, 9);
        fillPopupFromList(kDisplayListPopup, 402, 2);
        DlgSetItemValue(kDisplayListPopup, appWord(218));
        fillPopupFromList(kDisplayBit10Popup, 403, 2);
        DlgSetItemValue(kDisplayBit10Popup, appBit(24, 10) ? 1 : 0);
        // The scale is shown as a resolution based on 72: a factor of 1.5 shows 108, and confirm
        // divides by 72 to get 1.5 back. It comes from the factor in use, not from the record.
        DlgSetItemFixed(kDisplayResolution, FixedMultiply(72 * kFixedOne, screenScaleFactor));
        DlgSetItemFixed(kDisplayValue48, appLong(48));
        if (displayColourLevel <= 1) enableItems(kDisplayColourLabelFirst, kDisplayColourLast, false);
        if (countHookHandlers(kHookDisplaySubPane) > 0) {
            // The handlers learn from the third word which item to add their sub-panes to. The
            // first sub-pane is selected only if they added one.
            PreferenceHookBlock block{{0, 0, uint32_t(kDisplaySubPaneArea), 0}};
            callHookHandlers(-1, kHookDisplaySubPane, &block, 0, nullptr);
            if (DlgGetPaneCount(kDisplaySubPaneArea) > 0) DlgSetPane(kDisplaySubPaneArea, 0);
        }
    }
    void itemHit(int16_t item, int32_t detail, intptr_t, int32_t*) override {
        // The disabled button is itself the note that a reset was asked for. Confirm looks at this
        // state, so nothing is reset if the dialog is cancelled.
        if (item == kDisplayResetWarnings) DlgSetItemState(kDisplayResetWarnings, kItemDisabled);
        if (item >= kDisplayColourFirst && item <= kDisplayColourLast) {
            // The swatch's colour through the picker, its label the prompt; the pick is shown.
            uint16_t rgb[3];
            if (!swatchColours(item, rgb, nullptr)) return;
            PickerColour colour{rgb[0], rgb[1], rgb[2]};
            // The label lies as many items before its swatch as there are swatches: swatch 8 takes
            // its prompt from label 5. If no colour is picked the swatch stays as it was.
            if (!PickColour(DlgGetItemText(item - (kDisplayColourFirst - kDisplayColourLabelFirst)), &colour)) return;
            const uint16_t picked[3] = {colour.red, colour.green, colour.blue};
            setSwatchColours(item, picked, picked);
        }
    }
    // Refuses a new display scale under which an open layout would be zoomed beyond what that
    // scale allows. An unchanged scale passes without a look at the documents, as does a change
    // before start-up has finished.
    bool check() override {
        const Fixed scale = FixedDivide(itemFixed(kDisplayResolution), 72 * kFixedOne);
        if (startupStage != kStartupFinished || scale == screenScaleFactor) return true;
        const Fixed limit = zoomLimitAtScale(scale);
        bool over = false;
        forEachOpenDocument([&](DocumentRecord& document) {
            // The walk over the documents is not cut short, so once one is over the limit the
            // others are passed by.
            if (!over && document.layoutView && document.layoutView->viewScale() > limit) over = true;
        });
        if (!over) return true;
        AlertPrepareMessage(0, kMessageZoomLimit, limit, 0);
        ShowAlert(kAlertZoomLimit);
        return false;
    }
    void confirm() override {
        const Fixed scale = FixedDivide(itemFixed(kDisplayResolution), 72 * kFixedOne);
        setAppLong(kPrefDisplayScale, scale);
        setAppWord(218, static_cast<uint16_t>(std::max(0, DlgGetItemValue(kDisplayListPopup))));
        setAppBit(24, 10, DlgGetItemValue(kDisplayBit10Popup) == 1);
        // Compared before the next line overwrites the old value. Without a current document the
        // change is stored but asks for no redraw.
        const bool value48Changed = itemFixed(kDisplayValue48) != appLong(48) && currentDocument();
        setAppLong(48, itemFixed(kDisplayValue48));
        if (DlgGetItemState(kDisplayResetWarnings) == kItemDisabled) {
            setSettingsStoreEntry(128, 163, 0);
            setAppBit(30, 11, false);
            setAppBit(30, 12, false);
            for (int bit : {0, 1, 2, 5, 8, 11, 12}) setAppBit(254, bit, false);
            for (int bit = 0; bit < 4; ++bit) setAppBit(280, bit, false);
            setAppBit(284, 3, false);
            // Called after the bits are cleared, so a handler that reads the record sees the reset
            // state.
            callHookHandlers(-1, kHookWarningsReset, nullptr, 0, nullptr);
        }
        // As with the value at 48, the old bit is read before it is replaced; afterwards the two
        // would be equal and no redraw would follow.
        const bool bit9Changed = DlgGetCheck(kDisplayBit9Check) != appBit(174, 9);
        setAppBit(174, 9, DlgGetCheck(kDisplayBit9Check));
        for (int i = 0; i < 3; ++i) {
            uint16_t rgb[3];
            // The colour is written only if the record reaches that far and the swatch has one to
            // give, so rgb is not used unset.
            if (Handle h = record(); h && kSwatchOffsets[i] + 6 <= HandleSize(h) &&
                                     swatchColours(int16_t(kDisplayColourFirst + i), rgb, nullptr))
                std::memcpy(*h + kSwatchOffsets[i], rgb, sizeof rgb);
        }
        // Set before the redraw below, so views drawn again there use the new scale.
        if (scale != screenScaleFactor) screenScaleFactor = scale;
        if (bit9Changed || value48Changed) redrawShownDocuments(bit9Changed, value48Changed);
    }

private:
    // Where items 7, 8 and 9 keep their colours in the record.
    static constexpr int32_t kSwatchOffsets[3] = {108, 120, 114};
};

// ---------------------------------------------------------------------------------------
// Input pane (293).

// The quote characters the character service takes: printable characters of one byte.
bool quoteCharacterAllowed(char c) { return std::isprint(static_cast<unsigned char>(c)) && c != ' '; }

// Each quote field holds one character. The hits refuse characters that are not allowed and cut
// the text back to the character typed last.
class InputPane : public PreferencePane {
public:
    InputPane() : PreferencePane(kInputPaneId) {}
    // The opening quote, then the closing one, as last accepted. itemHit compares new text with it
    // to tell the typed character from the old one.
    char shown[2] = {};
    uint8_t flags = 0;

protected:
    void defineItems() override {
        DlgDefineNumericItem(kInputValue158, 0, 0x7FFF * kFixedOne, 0);
        for (int16_t i : {kInputBit5Word28, kInputBit0Word26, kInputBit4Word28, kInputBit5Byte216, kInputBit8Word30,
                          kInputFallbackFonts, kInputBit12Word174})
            DlgDefineItem(i, DlgItemKind::checkBox);
        DlgDefineItem(kInputPopup45, DlgItemKind::popup);
        DlgDefineItem(kInputOpenQuote, DlgItemKind::text);
        DlgDefineItem(kInputCloseQuote, DlgItemKind::text);
        DlgDefineNumericItem(kInputDelaySeconds, kFixedOne / 10, 5 * kFixedOne, 2);
    }
    void setUp() override {
        DlgSetItemFixed(kInputValue158, int32_t(appWord(158)) << 16);
        setCheckFromBit(kInputBit5Word28, 28, 5);
        setCheckFromBit(kInputBit0Word26, 26, 0);
        setCheckFromBit(kInputBit4Word28, 28, 4);
        // Mask 0x20 is bit 5 of this byte; the Save pane keeps its automatic save and backup bits
        // in the same byte.
        DlgSetCheck(kInputBit5Byte216, appByte(216) & 0x20);
        setCheckFromBit(kInputBit8Word30, 30, 8);
        setCheckFromBit(kInputFallbackFonts, 28, 13);
        setCheckFromBit(kInputBit12Word174, 174, 12);
        DlgListClear(kInputPopup45);
        // Five texts, so the rows are 0 to 4.
        for (int32_t text = 500; text <= 504; ++text) {
            int32_t row = 0;
            DlgListAddRow(kInputPopup45, kDlgRowEnd, &row);
            DlgListSetRowText(kInputPopup45, row, InterfaceStringText(text));
        }
        // A stored value beyond the last row shows the last one: 7 becomes 4.
        DlgSetItemValue(kInputPopup45, std::min<int32_t>(appByte(45), 4));
        shown[0] = static_cast<char>(appByte(162));
        shown[1] = static_cast<char>(appByte(163));
        DlgSetItemText(kInputOpenQuote, std::string(1, shown[0]));
        DlgSetItemText(kInputCloseQuote, std::string(1, shown[1]));
        // The record counts sixtieths of a second: 30 shows as 0.5. The 64-bit step is needed
        // because a word shifted left by 16 can exceed 32 bits.
        DlgSetItemFixed(kInputDelaySeconds, static_cast<Fixed>((int64_t{appWord(160)} << 16) / 60));
    }
    // Handles three stages of typing: a key is refused with a beep, leaving a field that is empty
    // or holds a bad character is refused with an alert, and changed text is reduced to one
    // character.
    void itemHit(int16_t item, int32_t detail, intptr_t value, int32_t* result) override {
        if (item != kInputOpenQuote && item != kInputCloseQuote) return;
        char& remembered = shown[item == kInputOpenQuote ? 0 : 1];
        if (detail == kHitKeyTyped) {
            if (!quoteCharacterAllowed(static_cast<char>(value))) {
                AlertBeep();
                *result = kDlgRefuse;
            }
            return;
        }
        if (detail == kHitFieldLeft) {
            const std::string text = DlgGetItemText(item);
            if (text.empty() || !quoteCharacterAllowed(text[0])) {
                AlertFieldMessage(kMessageCharacterRefused, dialogId(), item);
                *result = kDlgRefuse;
            }
            return;
        }
        if (detail != kHitTextChanged) return;
        const std::string text = DlgGetItemText(item);
        // The field may be empty while it is being edited; the test on leaving it catches that.
        if (text.empty()) return;
        // The character typed is the last one that differs from the one shown before.
        char chosen = remembered;
        // With `a` shown and `b` typed, the text is `ab` or `ba`, and both give `b`. If the same
        // character is typed again no difference is found and the old one stays.
        for (auto it = text.rbegin(); it != text.rend(); ++it)
            if (*it != remembered) {
                chosen = *it;
                break;
            }
        remembered = chosen;
        DlgSetItemText(item, std::string(1, chosen));
        // Selected again so that the next key replaces the character.
        DlgSelectItemText(item, 0, -1);
    }
    // Repeats the test made on leaving a field, so confirm can take the first character of both
    // texts. The two quotes must also differ.
    bool check() override {
        for (int16_t item : {kInputOpenQuote, kInputCloseQuote}) {
            const std::string text = DlgGetItemText(item);
            if (text.empty() || !quoteCharacterAllowed(text[0])) {
                AlertFieldMessage(kMessageCharacterRefused, dialogId(), item);
                return false;
            }
        }
        if (DlgGetItemText(kInputOpenQuote)[0] == DlgGetItemText(kInputCloseQuote)[0]) {
            AlertFieldMessage(kMessageSameQuotes, dialogId(), kInputOpenQuote);
            return false;
        }
        return true;
    }
    void confirm() override {
        setAppWord(158, static_cast<uint16_t>(fixedToInt(itemFixed(kInputValue158))));
        // Rounded, not cut: the lowest delay, 0.1 second, is held as 6553, and 6553 * 60 is just
        // under 6.0, so without the added half it would be stored as 5 and not 6.
        setAppWord(160, static_cast<uint16_t>((int64_t{itemFixed(kInputDelaySeconds)} * 60 + 0x8000) >> 16));
        setAppBit(28, 5, DlgGetCheck(kInputBit5Word28));
        setAppBit(26, 0, DlgGetCheck(kInputBit0Word26));
        setAppBit(28, 4, DlgGetCheck(kInputBit4Word28));
        // Changes bit 5 alone and reads the byte at this moment, so bits the Save pane has just
        // confirmed are kept, whichever pane confirms first.
        setAppByte(216, static_cast<uint8_t>(DlgGetCheck(kInputBit5Byte216) ? appByte(216) | 0x20 : appByte(216) & ~0x20));
        setAppBit(30, 8, DlgGetCheck(kInputBit8Word30));
        setAppBit(28, 13, DlgGetCheck(kInputFallbackFonts));
        setAppBit(174, 12, DlgGetCheck(kInputBit12Word174));
        setAppByte(45, static_cast<uint8_t>(std::max(0, DlgGetItemValue(kInputPopup45))));
        setAppByte(162, static_cast<uint8_t>(DlgGetItemText(kInputOpenQuote)[0]));
        setAppByte(163, static_cast<uint8_t>(DlgGetItemText(kInputCloseQuote)[0]));
    }
};

// Gives an empty string for null or for a pane of another class, otherwise exactly two characters,
// opening quote first.
std::string inputPaneQuotes(DialogPane* pane) {
    auto* input = dynamic_cast<InputPane*>(pane);
    return input ? std::string(input->shown, 2) : std::string{};
}

// ---------------------------------------------------------------------------------------
// Save pane (291).

class SavePane : public PreferencePane {
public:
    SavePane() : PreferencePane(kSavePaneId) {}

protected:
    void defineItems() override {
        for (int16_t i : {kSaveAutoSave, kSaveBackups, kSaveBit11Word26, kSaveDocumentField})
            DlgDefineItem(i, DlgItemKind::checkBox);
        DlgDefineItem(kSaveIntervalFirst, DlgItemKind::label);
        DlgDefineNumericItem(kSaveInterval, kFixedOne / 4, 10000 * kFixedOne, 2);
        DlgDefineItem(kSaveIntervalLast, DlgItemKind::label);
        DlgDefineItem(kSaveBackupFirst, DlgItemKind::label);
        DlgDefineNumericItem(kSaveBackupCount, kFixedOne, 100 * kFixedOne, 0);
        // Defines the labels numbered between the backup count and the first folder check box, so
        // the numbering decides how many there are.
        for (int16_t i = kSaveBackupCount + 1; i < kSaveBesideDocument; ++i) DlgDefineItem(i, DlgItemKind::label);
        DlgDefineItem(kSaveBesideDocument, DlgItemKind::checkBox);
        DlgDefineItem(kSaveInFolder, DlgItemKind::checkBox);
        DlgDefineItem(kSaveChooseFolder, DlgItemKind::button);
        DlgDefineItem(kSaveFolderPath, DlgItemKind::text);
        // Matches the 255 bytes that the backup folder record can hold.
        DlgSetTextLimit(kSaveFolderPath, 255);
    }
    void setUp() override {
        DlgSetCheck(kSaveAutoSave, appByte(216) & kPrefAutoSaveBit);
        // Kept as stored, before the field is held to its limits, so that confirm can tell whether
        // the interval changed.
        shownInterval_ = appLong(kPrefAutoSaveMinutesOffset);
        DlgSetItemFixed(kSaveInterval, shownInterval_);
        DlgSetCheck(kSaveBackups, appByte(216) & kPrefBackupsBit);
        DlgSetItemFixed(kSaveBackupCount, int32_t(std::clamp<int>(appByte(kPrefBackupCountByte), 1, 100)) << 16);
        setCheckFromBit(kSaveBit11Word26, 26, 11);
        // Bits 2 and 3 of this word form one value from 0 to 3, and the box is checked for 1
        // alone. A word of 0x0008 holds 2 and shows unchecked.
        DlgSetCheck(kSaveDocumentField, ((prefField<uint16_t>(*currentDocumentPreferences(), 264) >> 2) & 3) == 1);
        {
            ResourceCurrentFileScope restore;
            usePreferencesFile();
            Handle stored = preferencesFileRef >= 0 ? ResourceGet1(kBackupFolderType, kBackupFolderId) : nullptr;
            folder_ = stored ? backupFolderOfRecord(stored) : std::string{};
            if (stored) ResourceRelease(stored);
        }
        if (!folder_.empty() && !std::filesystem::is_directory(folder_)) {
            AlertParamText(1000, 0, reinterpret_cast<intptr_t>(folder_.c_str()), 0, 0);
            AlertPrepareMessage(0, kAlertFolderMissing, 0, 0);
            // The choice to create makes the folder at once, before the dialog is confirmed.
            // Answer 3 forgets the folder, and other answers keep the path although the folder is
            // missing.
            const int16_t answer = ShowAlert(kAlertFolderMissing);
            std::error_code error;
            if (answer == kAlertFolderCreate) {
                if (!std::filesystem::create_directories(folder_, error) || error) {
                    ShowErrorMessage(kMessageFolderNotMade);
                    folder_.clear();
                }
            } else if (answer == 3) {
                folder_.clear();
            }
        }
        DlgSetItemText(kSaveFolderPath, folder_);
        // These two check boxes act as a pair of radio buttons; set-up and itemHit keep exactly
        // one of them checked.
        DlgSetCheck(kSaveInFolder, !folder_.empty());
        DlgSetCheck(kSaveBesideDocument, folder_.empty());
        updateStates();
    }
    void itemHit(int16_t item, int32_t detail, intptr_t, int32_t*) override {
        // Other hits, such as typing in the path, leave folder_ alone; a typed path is taken over
        // at confirm.
        if (detail != kHitClick) return;
        if (item == kSaveBesideDocument || item == kSaveInFolder) {
            DlgSetCheck(kSaveBesideDocument, item == kSaveBesideDocument);
            DlgSetCheck(kSaveInFolder, item == kSaveInFolder);
            // For backups beside the document the field shows that document's folder, while
            // folder_ keeps the chosen one so that it can be shown again.
            DlgSetItemText(kSaveFolderPath, item == kSaveInFolder ? folder_ : documentFolder());
        } else if (item == kSaveChooseFolder) {
            std::string chosen;
            if (ChooseFolder(InterfaceStringText(59), folder_, &chosen)) {
                // The record holds a path of up to 255 bytes: a longer one is refused and
                // the user told, never cut (a cut path names another folder).
                if (chosen.size() > kBackupFolderPathMax) {
                    tellFolderNotUsable(chosen);
                } else {
                    folder_ = chosen;
                    DlgSetItemText(kSaveFolderPath, folder_);
                }
            }
        }
        updateStates();
    }
    bool check() override {
        // The path matters only when backups are on and go to a chosen folder; otherwise a missing
        // folder does not hold up the dialog.
        if (!DlgGetCheck(kSaveBackups) || !DlgGetCheck(kSaveInFolder)) return true;
        std::string path = DlgGetItemText(kSaveFolderPath);
        // An empty path passes, and confirm then removes the stored folder record.
        if (path.empty()) return true;
        // A typed path is kept whole: one too long for the record is refused before any
        // folder is made for it.
        const std::string whole = std::filesystem::absolute(path).string();
        if (whole.size() > kBackupFolderPathMax) {
            tellFolderNotUsable(whole);
            return false;
        }
        if (std::filesystem::is_directory(path)) return true;
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(path.c_str()), 0, 0);
        AlertPrepareMessage(0, kAlertFolderMissing, 0, 0);
        // Answers other than create keep the dialog open with the path as typed.
        if (ShowAlert(kAlertFolderMissing) != kAlertFolderCreate) return false;
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error || !std::filesystem::is_directory(path)) {
            ShowErrorMessage(kMessageFolderNotMade);
            return false;
        }
        // Puts the full path into the field, which is where confirm reads it from.
        DlgSetItemText(kSaveFolderPath, std::filesystem::absolute(path).string());
        return true;
    }
    // The interval is stored before tellAutomaticSave is called, as that function reads it back
    // from the record.
    void confirm() override {
        if (DlgGetCheck(kSaveInFolder)) folder_ = DlgGetItemText(kSaveFolderPath);
        storeFolderRecord(DlgGetCheck(kSaveInFolder) ? folder_ : std::string{});
        setAppByte(kPrefBackupCountByte, static_cast<uint8_t>(fixedToInt(itemFixed(kSaveBackupCount))));
        setAppBit(26, 11, DlgGetCheck(kSaveBit11Word26));
        uint8_t bits = appByte(216);
        const bool autoSave = DlgGetCheck(kSaveAutoSave);
        const bool switched = autoSave != bool(bits & kPrefAutoSaveBit);
        bits = static_cast<uint8_t>(autoSave ? bits | kPrefAutoSaveBit : bits & ~kPrefAutoSaveBit);
        bits = static_cast<uint8_t>(DlgGetCheck(kSaveBackups) ? bits | kPrefBackupsBit : bits & ~kPrefBackupsBit);
        setAppByte(216, bits);
        // With automatic saving off the interval field is greyed and the stored interval stays. A
        // stored value outside the limits counts as changed, because the field was moved to the
        // limit at set-up.
        const bool newInterval = autoSave && itemFixed(kSaveInterval) != shownInterval_;
        if (newInterval) setAppLong(kPrefAutoSaveMinutesOffset, itemFixed(kSaveInterval));
        if (switched || newInterval) tellAutomaticSave(autoSave);
        DocumentPreferences& inForce = *currentDocumentPreferences();
        uint16_t word = prefField<uint16_t>(inForce, 264);
        const bool field = ((word >> 2) & 3) == 1;
        // Written only if the box was changed, which preserves the values 2 and 3 that it cannot
        // show. Mask 0x000C clears the two bits and 0x0004 puts in the value 1.
        if (field != DlgGetCheck(kSaveDocumentField)) {
            word = static_cast<uint16_t>((word & ~0x000Cu) | (DlgGetCheck(kSaveDocumentField) ? 0x0004u : 0u));
            setPrefField(inForce, 264, word);
            saveDefaultPreferences();
        }
    }

private:
    // Each open project's automatic save takes the new state and interval: switched off,
    // its timer stops (its last file stays for recovery); on, it runs at the interval.
    static void tellAutomaticSave(bool on) {
        const uint32_t interval = autoSaveIntervalMillis(appLong(kPrefAutoSaveMinutesOffset));
        // Several open documents can share a project; the set makes sure a project is told once.
        std::set<ProjectObject*> projects;
        forEachOpenDocument([&](DocumentRecord& document) {
            if (document.project) projects.insert(document.project);
        });
        for (ProjectObject* project : projects) {
            ProjectFileKeeper* keeper = project->saveFacts.keeper.get();
            if (!on) {
                if (keeper) keeper->stopTimer();
                continue;
            }
            // A project without a keeper gets one here and is then left alone; the interval and
            // timer calls below are for keepers that already existed.
            if (!keeper) {
                attachFileKeeper(project);
                continue;
            }
            keeper->setInterval(interval);
            // The new interval is set first, so a timer started here runs with it, and a running
            // one is not started twice.
            if (!keeper->running()) keeper->startTimer();
        }
    }
    // Empty when there is no current document, when it has no project, or when the project has no
    // file path yet.
    static std::string documentFolder() {
        DocumentRecord* document = currentDocument();
        if (!document || !document->project) return {};
        const std::string path = projectFilePath(*document->project);
        return path.empty() ? std::string{} : std::filesystem::path(path).parent_path().string();
    }
    // Works on ranges of item numbers, so an item added between two of these ends is switched with
    // them. The folder button and path need both backups and the chosen folder to be on.
    void updateStates() {
        enableItems(kSaveIntervalFirst, kSaveIntervalLast, DlgGetCheck(kSaveAutoSave));
        const bool backups = DlgGetCheck(kSaveBackups);
        enableItems(kSaveBackupFirst, kSaveBackupLast, backups);
        enableItems(kSaveChooseFolder, kSaveFolderPath, backups && DlgGetCheck(kSaveInFolder));
    }
    // Message 122 (the folder cannot be made) with the folder's path: the nearest message
    // the pane has for a folder it cannot take.
    static void tellFolderNotUsable(const std::string& path) {
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(path.c_str()), 0, 0);
        ShowErrorMessage(kMessageFolderNotMade);
    }
    // The backup folder record: made, changed to the path or removed when there is none.
    static void storeFolderRecord(const std::string& path) {
        ResourceCurrentFileScope restore;
        usePreferencesFile();
        // Without a preferences file the folder is set for the running program and nothing is
        // stored.
        if (preferencesFileRef < 0) {
            setBackupFolder(path);
            return;
        }
        Handle stored = nullptr;
        const bool found = readBackupSetting(&stored);
        // Compared while the handle is still alive; it is disposed on the next line.
        const bool same = found && backupFolderOfRecord(stored) == path;
        HandleDispose(stored);
        if (path.empty()) {
            if (found) writeBackupSetting(nullptr);
            setBackupFolder({});
            return;
        }
        // An equal path needs no write to the file, but the running program is still given the
        // folder.
        if (same) {
            setBackupFolder(path);
            return;
        }
        Handle record = makeBackupSetting(path);
        if (!record) {
            tellFolderNotUsable(path);
            return;
        }
        // The folder in use changes only if the record was written, so the running program does
        // not move to a folder that the file lacks.
        if (writeBackupSetting(record) == noErr) setBackupFolder(path);
        HandleDispose(record);
    }
    // The folder chosen or stored, kept apart from the path field, which may be showing the
    // document's folder.
    std::string folder_;
    Fixed shownInterval_ = 0;
};

// ---------------------------------------------------------------------------------------
// Font-substitution pane (553).

class FontSubstitutionPane : public PreferencePane {
public:
    FontSubstitutionPane() : PreferencePane(kFontSubstitutionPaneId) {}

protected:
    void defineItems() override {
        DlgDefineItem(kFontDefaultOn, DlgItemKind::checkBox);
        DlgDefineItem(kFontNameLabel, DlgItemKind::label);
        DlgDefineItem(kFontName, DlgItemKind::text);
        DlgDefineItem(kFontSubstituteOn, DlgItemKind::checkBox);
        DlgDefineItem(kFontSubstituteLabel, DlgItemKind::label);
        DlgDefineItem(kFontRadioFirst, DlgItemKind::checkBox);
        DlgDefineItem(kFontRadioSecond, DlgItemKind::checkBox);
    }
    void setUp() override {
        setCheckFromBit(kFontDefaultOn, 284, 0);
        setCheckFromBit(kFontSubstituteOn, 284, 1);
        DlgSetCheck(kFontRadioFirst, appBit(284, 2));
        // Both boxes come from a single bit, so exactly one of them is checked.
        DlgSetCheck(kFontRadioSecond, !appBit(284, 2));
        char name[256] = {};
        // Font number 0 means that no default font was resolved, and the field stays empty.
        if (const int32_t font = defaultFontNumber()) fontService().fontName(font, name);
        DlgSetItemText(kFontName, name);
        updateStates();
    }
    void itemHit(int16_t item, int32_t detail, intptr_t, int32_t*) override {
        if (item == kFontRadioFirst || item == kFontRadioSecond) {
            DlgSetCheck(kFontRadioFirst, item == kFontRadioFirst);
            DlgSetCheck(kFontRadioSecond, item == kFontRadioSecond);
        }
        updateStates();
    }
    void confirm() override {
        setAppBit(284, 0, DlgGetCheck(kFontDefaultOn));
        setAppBit(284, 1, DlgGetCheck(kFontSubstituteOn));
        // The bit is stored only together with substitution. When that is off it is cleared, and
        // the second choice is the one shown next time.
        setAppBit(284, 2, DlgGetCheck(kFontSubstituteOn) && DlgGetCheck(kFontRadioFirst));
        // Stores the name in its own resource and updates the font number in the record, even when
        // the default font box is off.
        setDefaultFontName(DlgGetItemText(kFontName));
    }

private:
    static void updateStates() {
        DlgSetItemState(kFontName, DlgGetCheck(kFontDefaultOn) ? kItemEnabled : kItemDisabled);
        enableItems(kFontSubstituteLabel, kFontRadioSecond, DlgGetCheck(kFontSubstituteOn));
    }
};

// ---------------------------------------------------------------------------------------
// Undo pane (6000).

class UndoPane : public PreferencePane {
public:
    UndoPane() : PreferencePane(kUndoPaneId) {}

protected:
    void defineItems() override {
        DlgDefineItem(kUndoListPopup, DlgItemKind::popup);
        DlgDefineNumericItem(kUndoSteps, kFixedOne, 30 * kFixedOne, 0);
    }
    void setUp() override {
        fillPopupFromList(kUndoListPopup, 406, 2);
        DlgSetItemValue(kUndoListPopup, appWord(kPrefUndoListRow));
        // Read as a signed word and held to 1 to 30: 0xFFFF is -1 and shows as 1.
        DlgSetItemFixed(kUndoSteps, int32_t(std::clamp<int>(int16_t(appWord(kPrefUndoSteps)), 1, 30)) << 16);
    }
    void confirm() override {
        const int32_t row = std::max(0, DlgGetItemValue(kUndoListPopup));
        const int32_t steps = fixedToInt(itemFixed(kUndoSteps));
        setAppWord(kPrefUndoListRow, static_cast<uint16_t>(row));
        setAppWord(kPrefUndoSteps, static_cast<uint16_t>(steps));
        // The Undo and Redo keys follow the choice at once.
        applyRedoKeyChoice(static_cast<int16_t>(row));
        // Undo histories that already exist take the new limit now; documents without a layout
        // view or a history are passed by.
        forEachOpenDocument([&](DocumentRecord& document) {
            if (document.layoutView && document.undoHistory) document.undoHistory->setStepLimit(steps);
        });
    }
};

// ---------------------------------------------------------------------------------------
// Option-flags pane (394): its items change the option record at once.

uint8_t preferenceOptionRecord[4] = {};

// There is nothing to confirm or cancel here: the flags have already changed when the hit returns.
class OptionFlagsPane : public PreferencePane {
public:
    OptionFlagsPane() : PreferencePane(kOptionFlagsPaneId) {}
    int32_t handleEvent(DialogEvent& event) override {
        // itemHit sends this event to the pane itself once the first flag has changed; the base
        // class does not handle it.
        if (event.code == kDlgEventRefresh) {
            updateStates();
            return 1;
        }
        return PreferencePane::handleEvent(event);
    }

protected:
    void defineItems() override {
        DlgDefineItem(kOptionLabel, DlgItemKind::label);
        for (int16_t i = kOptionRadioSet; i <= kOptionSecond; ++i) DlgDefineItem(i, DlgItemKind::checkBox);
    }
    void setUp() override {
        const uint8_t flags = preferenceOptionRecord[2];
        DlgSetCheck(kOptionRadioSet, flags & 1);
        DlgSetCheck(kOptionRadioClear, !(flags & 1));
        DlgSetCheck(kOptionFirst, flags & 2);
        DlgSetCheck(kOptionSecond, flags & 4);
        updateStates();
    }
    void itemHit(int16_t item, int32_t detail, intptr_t, int32_t*) override {
        uint8_t& flags = preferenceOptionRecord[2];
        if (item == kOptionRadioSet || item == kOptionRadioClear) {
            flags = static_cast<uint8_t>(item == kOptionRadioSet ? flags | 1 : flags & ~1);
            DlgSetCheck(kOptionRadioSet, item == kOptionRadioSet);
            DlgSetCheck(kOptionRadioClear, item == kOptionRadioClear);
            DialogEvent refresh;
            refresh.code = kDlgEventRefresh;
            // The flag has to be set by now, since updateStates reads it from the record.
            dialog()->deliver(refresh, this);
        } else if (item == kOptionFirst || item == kOptionSecond) {
            // Flips the flag instead of copying the box: from 4 a hit on the first item gives 6
            // and another gives 4 again. Box and flag agree because set-up starts them from the
            // same byte.
            flags ^= item == kOptionFirst ? 2 : 4;
        }
    }

private:
    // The two lower items are open only while bit 0 is clear. Greying them leaves bits 1 and 2 as
    // they are.
    static void updateStates() {
        const bool set = preferenceOptionRecord[2] & 1;
        DlgSetItemState(kOptionFirst, set ? kItemDisabled : kItemEnabled);
        DlgSetItemState(kOptionSecond, set ? kItemDisabled : kItemEnabled);
    }
};

// ---------------------------------------------------------------------------------------
// Project defaults pane (566): the defaults of new projects in the preference record.

class ProjectDefaultsPane : public PreferencePane {
public:
    ProjectDefaultsPane() : PreferencePane(kProjectDefaultsPaneId) {}

protected:
    void defineItems() override {
        DlgDefineItem(kProjectPopup, DlgItemKind::popup);
        DlgDefineItem(kProjectFirstFlag, DlgItemKind::checkBox);
        DlgDefineItem(kProjectSecondFlag, DlgItemKind::checkBox);
    }
    void setUp() override {
        fillPopupFromList(kProjectPopup, 2502, 2);
        DlgSetItemValue(kProjectPopup, appByte(292));
        // A value other than 0 shows as checked, and confirm stores exactly 1 or 0, so a stored 5
        // becomes 1.
        DlgSetCheck(kProjectFirstFlag, appByte(293));
        DlgSetCheck(kProjectSecondFlag, appByte(294));
    }
    void confirm() override {
        // A popup value below 0 is stored as row 0 and does not wrap round in the byte.
        setAppByte(292, static_cast<uint8_t>(std::max(0, DlgGetItemValue(kProjectPopup))));
        setAppByte(293, DlgGetCheck(kProjectFirstFlag) ? 1 : 0);
        setAppByte(294, DlgGetCheck(kProjectSecondFlag) ? 1 : 0);
    }
};

// These functions return a newly allocated pane, which the caller takes over.
DialogPane* makeDisplayPane() { return new DisplayPane; }
DialogPane* makeInputPane() { return new InputPane; }
DialogPane* makeSavePane() { return new SavePane; }
DialogPane* makeFontSubstitutionPane() { return new FontSubstitutionPane; }
DialogPane* makeUndoPane() { return new UndoPane; }
DialogPane* makeOptionFlagsPane() { return new OptionFlagsPane; }
DialogPane* makeProjectDefaultsPane() { return new ProjectDefaultsPane; }
