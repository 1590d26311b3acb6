/*
 * Runs the small dialog that changes the range and list separators of the output set-up in
 * progress. Characters are screened three times: as keys are typed, as the text changes, and again
 * on leaving a field or pressing OK. Only OK writes them into the set-up.
 * editPageRangeSeparators() puts the starting characters into the set-up, runs the dialog and
 * compares the set-up afterwards to learn whether anything changed, and the add-on entry wraps it
 * for a text held by reference.
 */
#include "output/ui/page_range_dialog.h"

#include <cstring>
#include <string>

#include "colour/colour_space_stack.h"
#include "modules/app_preferences.h"
#include "output/page_range.h"
#include "resources/ui/dialog_frames.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

constexpr int32_t kApiNoOutputSetup = 12;

// Index into accepted_: 0 for the range field, 1 for the list field. Callers test
// isSeparatorField() first, since any other item would also give 1.
int32_t fieldIndex(int16_t item) { return item == kRangeSeparatorItem ? 0 : 1; }
bool isSeparatorField(int16_t item) { return item == kRangeSeparatorItem || item == kListSeparatorItem; }

// Digits, letters, "+" and spaces belong to page names.
bool namesPages(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == ' ';
}

// An empty field gives 0, which the callers take as a missing separator.
char fieldChar(int16_t item) {
    const std::string text = DlgGetItemText(item);
    return text.empty() ? 0 : text[0];
}

// The one character is passed for both separators, so either hit means that it occurs in a page
// name prefix.
bool inPrefix(char c) {
    const SeparatorHits hits = separatorsInPageNames(uint8_t(c), uint8_t(c));
    return hits.rangeInPrefix || hits.listInPrefix;
}

// Shows the message at the item and answers whether one was shown.
bool refuseAt(int32_t message, int16_t item) {
    AlertFieldMessage(message, kPageRangeSeparatorDialog, item);
    return true;
}

// What keeps the two characters from being used, shown at its field.
bool separatorsRefused() {
    // The tests run from the simplest fault to the one that needs both fields, and stop at the
    // first, so that one message appears at a time. Equality is tested last, when both characters
    // are known to be usable on their own.
    const char range = fieldChar(kRangeSeparatorItem), list = fieldChar(kListSeparatorItem);
    if (!range) return refuseAt(kSeparatorEmpty, kRangeSeparatorItem);
    if (!list) return refuseAt(kSeparatorEmpty, kListSeparatorItem);
    if (inPrefix(range)) return refuseAt(kSeparatorInPageName, kRangeSeparatorItem);
    if (inPrefix(list)) return refuseAt(kSeparatorInPageName, kListSeparatorItem);
    if (range == list) return refuseAt(kSeparatorsEqual, kRangeSeparatorItem);
    return false;
}

void keepInPreferences(uint8_t range, uint8_t list) {
    Handle preferences = appPreferences();
    // A preferences block too short to hold the list separator's byte is left untouched.
    if (!preferences || HandleSize(preferences) <= kPrefListSeparatorByte) return;
    (*preferences)[kPrefRangeSeparatorByte] = range;
    (*preferences)[kPrefListSeparatorByte] = list;
}

}  // namespace

int32_t PageRangeSeparatorDialog::handleEvent(DialogEvent& event) { return pageRangeSeparatorHandler(*this, event); }

int32_t pageRangeSeparatorHandler(PageRangeSeparatorDialog& dialog, DialogEvent& event) {
    followKeptFrame(event, dialog.dialog(), kPageRangeSeparatorDialog);
    OutputSetup* setup = currentOutputSetup();
    switch (event.code) {
    case kDlgEventTitle: return dialog.describe(event, {}, true);
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kRangeSeparatorItem, DlgItemKind::text);
        DlgDefineItem(kListSeparatorItem, DlgItemKind::text);
        return 1;
    case kDlgEventSetUp: {
        // The accepted characters start as those of the set-up, so the first change is compared
        // with what the field showed.
        dialog.accepted_[0] = char(rangeSeparatorOf(setup));
        dialog.accepted_[1] = char(listSeparatorOf(setup));
        DlgSetItemText(kRangeSeparatorItem, std::string(1, dialog.accepted_[0]));
        DlgSetItemText(kListSeparatorItem, std::string(1, dialog.accepted_[1]));
        DlgSetFocusItem(kRangeSeparatorItem);
        return 1;
    }
    case kDlgEventItemHit: {
        if (!isSeparatorField(event.item)) return 0;
        char& accepted = dialog.accepted_[fieldIndex(event.item)];
        if (event.detail == kHitKeyTyped) {
            // A refused key never reaches the field: typing 5 beeps, while a semicolon goes
            // through to the text change below.
            if (namesPages(uint8_t(event.value))) {
                AlertBeep();
                event.result = kDlgRefuse;
            }
            return 1;
        }
        if (event.detail == kHitTextChanged) {
            // The field keeps one character: the newest one that differs from the last.
            // Characters of page names are passed over, as their keys are: pasted text
            // goes by no key check.
            const std::string text = DlgGetItemText(event.item);
            // Searches from the end. With "-" accepted and the text "-:", the colon is taken and
            // the field becomes ":". A pasted "12" holds nothing usable, so the field returns to
            // "-".
            for (size_t i = text.size(); i-- > 0;)
                if (text[i] != accepted && !namesPages(uint8_t(text[i]))) {
                    accepted = text[i];
                    break;
                }
            if (!text.empty() && text != std::string(1, accepted)) DlgSetItemText(event.item, std::string(1, accepted));
            // The character stays selected, so that the next key replaces it.
            DlgSelectItemText(event.item, 0, 1);
            return 1;
        }
        // An emptied field is tolerated while typing and refused only here, when the user leaves
        // it.
        if (event.detail == kHitFieldLeft) {
            const char c = fieldChar(event.item);
            if (!c ? refuseAt(kSeparatorEmpty, event.item) : inPrefix(c) && refuseAt(kSeparatorInPageName, event.item))
                event.result = kDlgRefuse;
            return 1;
        }
        return 0;
    }
    case kDlgEventCheckOk:
        // Separators that are empty, equal or part of page names would make every page
        // text unreadable: the dialog stays open.
        if (separatorsRefused()) event.result = kDlgRefuse;
        return 1;
    case kDlgEventOk:
        if (setup) {
            setup->rangeSeparator = uint8_t(fieldChar(kRangeSeparatorItem));
            setup->listSeparator = uint8_t(fieldChar(kListSeparatorItem));
        }
        return 1;
    default: return 0;
    }
}

bool editPageRangeSeparators(uint8_t rangeChar, uint8_t listChar, char* text) {
    OutputSetup* setup = currentOutputSetup();
    if (!setup) return false;
    // The dialog reads its starting characters from the set-up, so they must be stored before it
    // runs. If it is cancelled they stay there and the comparison below finds no change.
    setup->rangeSeparator = rangeChar;
    setup->listSeparator = listChar;
    PageRangeSeparatorDialog dialog;
    DlgRunModal(&dialog);
    const uint8_t range = rangeSeparatorOf(setup), list = listSeparatorOf(setup);
    if (range == rangeChar && list == listChar) return false;
    // The text is optional; the preferences are updated with or without one.
    if (text) replaceSeparatorChars(text, rangeChar, listChar, range, list);
    keepInPreferences(range, list);
    return true;
}

int32_t apiEditPageRangeSeparators(uint8_t rangeChar, uint8_t listChar, StringRef* textRef) {
    ApiCall call;
    if (!textRef || !*textRef) return call.fail(kApiMissingArgument1);
    if (!currentOutputSetup()) return call.fail(kApiNoOutputSetup);
    const std::string_view old = StringRefText(*textRef);
    // The buffer needs room for the final zero, so the longest text accepted is one character
    // shorter than the buffer.
    if (old.size() >= size_t(kPageRangeTextSize)) return call.fail(kPageRangeMalformed);
    char text[kPageRangeTextSize] = {};
    std::memcpy(text, old.data(), old.size());
    // The answer is not needed: an unchanged text also comes back as a new String.
    editPageRangeSeparators(rangeChar, listChar, text);
    *textRef = (new String(text))->ref();
    return 0;
}
