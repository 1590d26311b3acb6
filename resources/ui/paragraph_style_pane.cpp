/*
 * Runs the pane in which a paragraph style's key equivalent, parent, next style and character
 * style are chosen. Events come in through paragraphStylePaneEvent: set-up fills the popups from
 * the edit sessions, item hits change the working record, and the store and load events exchange
 * five of its fields with a record in a handle. The description is rebuilt from the working record
 * after most changes. That record, the edited id and the resource context are globals, so two
 * panes open at once would share them. The record must hold the style before set-up, which shows
 * it.
 */
#include "resources/ui/paragraph_style_pane.h"

#include <cstring>
#include <string>

#include "document/current_document.h"
#include "document/document_operations.h"
#include "resources/ui/character_style_dialog.h"
#include "resources/document_lookups.h"
#include "resources/resource_tables.h"
#include "resources/style_descriptions.h"
#include "resources/style_text_services.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

ParagraphStyleRecord paragraphPaneRecord{};
int32_t editedParagraphStyleId = -1;
Handle paragraphPaneMenu;

namespace {

constexpr uint32_t kContextKind = fourCC("SSDC");
constexpr int16_t kLabelItems[] = {1, 2, 3, 4};
constexpr int16_t kKindOneItem = 5;
// The text of the row of popup 8 that makes a new character style.
constexpr const char* kNewCharacterStyleRow = "New...";
// Bit 2 of a popup row's data word: the style may only be looked at.
constexpr int64_t kRowReadOnly = 0x4;
constexpr int16_t kPrepareNew = 3;
constexpr int32_t kDescriptionCapacity = 256;
// The items a locked style disables.
constexpr int16_t kLockedItems[] = {1, 6, 2, 7, 3, 9, 4, 8};

// The program's own dialog unless another was installed.
void runOwnAttributesDialog(CharacterAttributesRequest& request) { runCharacterAttributesDialog(request); }
CharacterAttributesDialog gAttributesDialog = runOwnAttributesDialog;

// Null when the id is no resource reference, so callers must have a fallback row or text for a
// missing style.
const ResourceObject* styleWithId(const ResourceEditSession& session, int32_t id) {
    return isResourceReference(id) ? session.resourceAt(session.indexOfId(id)) : nullptr;
}

// The match is exact and the first row wins. Popup rows are tied to styles by name, not by
// position, so this and sessionIdByName are the two directions of that link.
int32_t rowOfName(int16_t item, const std::string& name) {
    for (int32_t i = 0; i < DlgListRowCount(item); ++i)
        if (DlgListGetRowText(item, i) == name) return i;
    return -1;
}

// Row 0 (none, or the style's own attributes), the styles' names, and for popup 8 a last
// row that makes a new style. Answers the row of the name, -1 when it is not there.
int32_t fillStylePopup(int16_t item, const ResourceEditSession& session, const std::string& select, bool characterRows) {
    DlgListClear(item);
    int32_t row = 0;
    DlgListAddRow(item, kDlgRowEnd, &row);
    DlgListSetRowText(item, row, characterRows ? interfaceString(kOwnAttributesString) : std::string());
    // Session index i lands in row i + 1. With three styles popup 8 has rows 0 to 4: own
    // attributes, the styles in 1 to 3, and the new-style row in 4.
    for (int32_t i = 0; i < session.count(); ++i) {
        DlgListAddRow(item, kDlgRowEnd, &row);
        DlgListSetRowText(item, row, session.resourceAt(i)->name());
        if (const_cast<ResourceObject*>(session.resourceAt(i))->registry().isLocked())
            DlgListSetRowData(item, row, kRowReadOnly);
    }
    if (characterRows) {
        DlgListAddRow(item, kDlgRowEnd, &row);
        DlgListSetRowText(item, row, kNewCharacterStyleRow);
    }
    // An empty name selects nothing and answers -1 without being a failure; setUp fills this way
    // and leaves the selecting to fillParagraphStylePane.
    const int32_t found = select.empty() ? -1 : rowOfName(item, select);
    if (found >= 0) DlgListSelectRow(item, found);
    return found;
}

bool characterListLocked(const StyleSheetEditState& state) {
    return const_cast<EditSessionRegistry&>(state.sessions.characterSession.registry).isLocked();
}

// Relies on the new-style row being the last one. It has to run again after every refill of the
// popup, because the refill appends a fresh row that knows nothing of the lock.
void lockNewCharacterRow(const StyleSheetEditState& state) {
    if (characterListLocked(state))
        DlgListSetRowEnabled(kParagraphCharacterStyleItem, DlgListRowCount(kParagraphCharacterStyleItem) - 1, false);
}

// Falls back to row 0, the own attributes, when the id names no style or the popup has no row with
// its name.
void selectCharacterStyleRow(const StyleSheetEditState& state, int32_t characterStyleId) {
    const ResourceObject* style = styleWithId(state.sessions.characterSession, characterStyleId);
    const int32_t row = style ? rowOfName(kParagraphCharacterStyleItem, style->name()) : -1;
    DlgListSelectRow(kParagraphCharacterStyleItem, row < 0 ? 0 : row);
}

// Both callers ignore the answer and look at the name left in state.characterRecord instead.
bool runCharacterStyleDialog(ParagraphStyleGeneralPane& pane) {
    CharacterStyleDialog dialog(pane.state, pane.dialogValue);
    return DlgRunModal(&dialog) == 1;
}

void chooseCharacterStyle(ParagraphStyleGeneralPane& pane) {
    StyleSheetEditState& state = pane.state;
    const ResourceEditSession& characters = state.sessions.characterSession;
    const int32_t row = DlgGetItemValue(kParagraphCharacterStyleItem);
    const int32_t rows = DlgListRowCount(kParagraphCharacterStyleItem);
    // Starting from the present id means that a new style which is not found afterwards changes
    // neither the record nor the description.
    int32_t value = paragraphPaneRecord.characterStyleId;
    if (row <= 0) {
        value = kOwnCharacterAttributes;
    } else if (row == rows - 1) {
        prepareCharacterStyle(state, kPrepareNew, DlgListGetRowText(kParagraphCharacterStyleItem, row), 0);
        runCharacterStyleDialog(pane);
        // The name in the edit state tells which style to look for. When the refilled popup has no
        // such row, the earlier choice is selected again, so the new-style row does not stay
        // chosen.
        const std::string made = recordName(state.characterRecord.header.name);
        if (fillStylePopup(kParagraphCharacterStyleItem, characters, made, true) >= 0)
            value = sessionIdByName(characters, made);
        else
            selectCharacterStyleRow(state, paragraphPaneRecord.characterStyleId);
        lockNewCharacterRow(state);
    } else {
        value = sessionIdByName(characters, DlgListGetRowText(kParagraphCharacterStyleItem, row));
    }
    if (value != paragraphPaneRecord.characterStyleId) {
        paragraphPaneRecord.characterStyleId = value;
        refreshParagraphStyleDescription(pane, paragraphPaneRecord);
    }
}

// A row above 0 opens the character style dialog on that style; row 0 edits the paragraph style's
// own attributes. Both ways then refill the popup, since a style may have come back under another
// name.
void editCharacterStyle(ParagraphStyleGeneralPane& pane) {
    StyleSheetEditState& state = pane.state;
    const int32_t row = DlgGetItemValue(kParagraphCharacterStyleItem);
    int64_t data = 0;
    DlgListGetRowData(kParagraphCharacterStyleItem, row, &data);
    const std::string text = DlgListGetRowText(kParagraphCharacterStyleItem, row).substr(0, kResourceNameField);
    std::string select;
    if (row > 0) {
        // The data word was set by fillStylePopup for locked styles, so such a style opens for
        // looking only.
        prepareCharacterStyle(state, kPrepareEdit, text, (data & kRowReadOnly) ? 1 : 0);
        runCharacterStyleDialog(pane);
        select = recordName(state.characterRecord.header.name);
    } else {
        CharacterAttributesRequest request;
        // The request carries the address of the working record's own attributes, so the dialog's
        // changes land there directly and nothing is copied back afterwards.
        request.attributes = reinterpret_cast<uintptr_t>(&paragraphPaneRecord.character);
        request.word10 = 1;
        request.byte12 = 1;
        const ResourceObject* entry = state.characterIndex >= 0
                                          ? state.sessions.characterSession.resourceAt(state.characterIndex)
                                          : nullptr;
        request.readOnly = entry && const_cast<ResourceObject*>(entry)->registry().isLocked() ? 1 : 0;
        const char* name = paragraphPaneRecord.header.name;
        // strnlen bounds the copy even when the name field holds no terminator.
        std::memcpy(request.name, name, strnlen(name, kResourceNameMaximum));
        request.dialogValue = pane.dialogValue;
        if (gAttributesDialog) gAttributesDialog(request);
        // This is the text of row 0, so the refill below selects row 0 again.
        select = interfaceString(kOwnAttributesString);
    }
    if (fillStylePopup(kParagraphCharacterStyleItem, state.sessions.characterSession, select, true) < 0)
        DlgListSelectRow(kParagraphCharacterStyleItem, row);
    // Reports the selected row as if the user had chosen it, so that chooseCharacterStyle stores
    // its id. That refreshes the description only when the id changes; the direct refresh below
    // covers a style whose id stayed but whose attributes were edited.
    DlgCallItemHit(kParagraphCharacterStyleItem, kHitRowChosen, DlgGetItemValue(kParagraphCharacterStyleItem));
    lockNewCharacterRow(state);
    refreshParagraphStyleDescription(pane, paragraphPaneRecord);
}

void setUp(ParagraphStyleGeneralPane& pane) {
    StyleSheetEditState& state = pane.state;
    const ResourceEditSession& paragraphs = state.sessions.paragraphSession;
    if (state.mode) DlgSetItemFixedRange(kParagraphKeyItem, 0, 0x7FFF);
    fillStylePopup(kParagraphBasedOnItem, paragraphs, {}, false);
    const ResourceObject* edited = state.paragraphIndex >= 0 ? paragraphs.resourceAt(state.paragraphIndex) : nullptr;
    editedParagraphStyleId = edited ? edited->id : -1;
    // Needs the id of an existing style, so it is passed over for a new or duplicated one. It
    // works on the popup's rows and therefore has to follow the fill.
    if (edited) removeInvalidBasedOnChoices(state.sessions, false, editedParagraphStyleId, kParagraphBasedOnItem);
    fillStylePopup(kParagraphNextStyleItem, paragraphs, {}, false);
    // Only a new or duplicated style gets the row for itself, and it must be the last: itemHit
    // recognises it by position together with the id -1.
    if (editedParagraphStyleId == -1) {
        int32_t row = 0;
        DlgListAddRow(kParagraphNextStyleItem, kDlgRowEnd, &row);
        DlgListSetRowText(kParagraphNextStyleItem, row, styleString(kStylePhrasesList, kNextStyleSelfPhrase));
    }
    fillStylePopup(kParagraphCharacterStyleItem, state.sessions.characterSession, {}, true);
    if (sessionIdByName(paragraphs, recordName(paragraphPaneRecord.header.name)) == 1)
        DlgSetItemState(kParagraphCharacterStyleItem, kItemStateDefaultStyle);
    // Comes last because it selects rows in the popups filled above.
    fillParagraphStylePane(pane, &paragraphPaneRecord);
}

// Only these five fields travel between the pane and the dialog's record. The name and the
// character attributes of the receiving record stay as they were.
void copyExchangedFields(ParagraphStyleRecord& to, const ParagraphStyleRecord& from) {
    to.header.keyEquivalentChar = from.header.keyEquivalentChar;
    to.header.keyEquivalentModifiers = from.header.keyEquivalentModifiers;
    to.header.basedOnId = from.header.basedOnId;
    to.header.nextStyleId = from.header.nextStyleId;
    to.characterStyleId = from.characterStyleId;
}

// Null for an empty handle or a block too small to hold a record. The pointer leads into the
// handle's block, so it holds good only while the block does not move.
ParagraphStyleRecord* recordOfHandle(intptr_t value) {
    const Handle h = Handle::fromRef(static_cast<uint32_t>(value));
    if (!h || HandleSize(h) < kParagraphStyleRecordSize) return nullptr;
    return HandleAs<ParagraphStyleRecord>(h);
}

// The caller has already set handled to true. A case that deals with the hit returns; a break, or
// an unknown item, reaches the end and reports the hit as not handled.
void itemHit(ParagraphStyleGeneralPane& pane, DialogEvent& event, bool& handled) {
    StyleSheetEditState& state = pane.state;
    switch (event.item) {
    case kParagraphKeyItem:
        if (event.detail != kHitKeyDown && event.detail != kHitKeyRepeat) break;
        recordKeyEquivalent(event.value, paragraphPaneRecord.header);
        DlgSetItemText(kParagraphKeyItem, keyEquivalentText(paragraphPaneRecord.header.keyEquivalentChar,
                                                            paragraphPaneRecord.header.keyEquivalentModifiers));
        return;
    case kParagraphBasedOnItem: {
        if (event.detail != kHitRowChosen) break;
        const int32_t row = DlgGetItemValue(kParagraphBasedOnItem);
        // Row 0 passes an empty name, which stands for no parent.
        changeBasedOn(state.sessions, row > 0 ? DlgListGetRowText(kParagraphBasedOnItem, row) : std::string(),
                      &paragraphPaneRecord);
        // The description is not refreshed here; the dialog is told of the new parent, and
        // kParagraphEventDescribe or kParagraphEventReselect rebuilds the text.
        DlgSendCommand(DlgGetCurrentRecord(), kParagraphCommandBasedOnChanged, -1, 0);
        return;
    }
    case kParagraphNextStyleItem: {
        if (event.detail != kHitRowChosen) break;
        const int32_t row = DlgGetItemValue(kParagraphNextStyleItem);
        const int32_t rows = DlgListRowCount(kParagraphNextStyleItem);
        int32_t next = 0;
        // With two styles, a new style has rows 0 to 3 and row 3 means itself. An existing style
        // has rows 0 to 2, where row 2 is an ordinary style; hence the test of the id as well.
        if (row == rows - 1 && editedParagraphStyleId == -1) next = kSelfStyleId;
        else if (row > 0) next = sessionIdByName(state.sessions.paragraphSession, DlgListGetRowText(kParagraphNextStyleItem, row));
        paragraphPaneRecord.header.nextStyleId = next;
        refreshParagraphStyleDescription(pane, paragraphPaneRecord);
        return;
    }
    case kParagraphCharacterStyleItem:
        if (event.detail != kHitRowChosen) break;
        chooseCharacterStyle(pane);
        return;
    case kParagraphEditCharacterItem:
        if (event.detail != kHitClick) break;
        editCharacterStyle(pane);
        return;
    }
    handled = false;
}

}  // namespace

int32_t styleDialogContextValue(StyleDialogContext* context) {
    return static_cast<int32_t>(context ? ObjectRefOf(context, kContextKind) : 0);
}

StyleDialogContext* styleDialogContextOf(int32_t value) {
    return static_cast<StyleDialogContext*>(ObjectFromRefOfKind(static_cast<ObjectRef>(value), kContextKind));
}

void setCharacterAttributesDialog(CharacterAttributesDialog dialog) {
    gAttributesDialog = dialog ? dialog : runOwnAttributesDialog;
}

ParagraphStyleGeneralPane::ParagraphStyleGeneralPane(StyleSheetEditState& s, int32_t value)
    : ParagraphStylePane(kParagraphGeneralPaneId, s, value) {}

int32_t ParagraphStyleGeneralPane::handleEvent(DialogEvent& event) {
    bool handled = false;
    paragraphStylePaneEvent(*this, event, handled);
    return handled ? 1 : 0;
}

// Every event counts as handled until the end of the switch or itemHit says otherwise. Answers go
// back in the event, while the returned number is 0 except when a load finds no record.
int32_t paragraphStylePaneEvent(ParagraphStyleGeneralPane& pane, DialogEvent& event, bool& handled) {
    handled = true;
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(kParagraphKeyItem, DlgItemKind::text);
        for (int16_t popup : {kParagraphBasedOnItem, kParagraphNextStyleItem, kParagraphCharacterStyleItem})
            DlgDefineItem(popup, DlgItemKind::popup);
        DlgDefineItem(kParagraphDescriptionItem, DlgItemKind::label);
        for (int16_t label : kLabelItems) DlgDefineItem(label, DlgItemKind::label);
        DlgDefineItem(kKindOneItem, DlgItemKind::button);
        DlgDefineItem(kParagraphEditCharacterItem, DlgItemKind::button);
        return 0;
    case kDlgEventBeforeSetUp:
    case kDlgEventOk: return 0;
    case kDlgEventTitle:
        // The test keeps one resource context however often the title is asked for; closing
        // releases it and clears the handle, so the next opening gets a new one.
        if (!paragraphPaneMenu) ResourceContextGet(0, 0, &paragraphPaneMenu);
        event.value = kParagraphGeneralPaneId;
        return 0;
    case kParagraphEventAnswer: event.value = kParagraphGeneralPaneAnswer; return 0;
    case kDlgEventSetUp: setUp(pane); return 0;
    case kDlgEventItemHit: itemHit(pane, event, handled); return 0;
    case kParagraphEventDescribe: refreshParagraphStyleDescription(pane, paragraphPaneRecord); return 0;
    case kDlgEventCheckOk: {
        const ParagraphStyleRecord& was = pane.record;
        const int16_t keyChar = paragraphPaneRecord.header.keyEquivalentChar;
        const int16_t modifiers = paragraphPaneRecord.header.keyEquivalentModifiers;
        const bool changed = keyChar != was.header.keyEquivalentChar || modifiers != was.header.keyEquivalentModifiers;
        // An unchanged key is not checked, since the style itself would be found using it, and
        // neither is a cleared one. Going from character 65 to 66 is checked; 65 to 65 with equal
        // modifiers, or to 0 with modifiers 0, is not.
        if (changed && (keyChar != 0 || modifiers != 0) && keyEquivalentInUse(pane.state.sessions, keyChar, modifiers)) {
            AlertFieldMessage(kKeyEquivalentInUseMessage, kParagraphGeneralPaneId, kParagraphKeyItem);
            event.result = kDlgRefuse;
        }
        return 0;
    }
    case kParagraphEventReselect:
        selectCharacterStyleRow(pane.state, paragraphPaneRecord.characterStyleId);
        refreshParagraphStyleDescription(pane, paragraphPaneRecord);
        return 0;
    case kParagraphEventStoreInto:
        if (ParagraphStyleRecord* to = recordOfHandle(event.value)) copyExchangedFields(*to, paragraphPaneRecord);
        return 0;
    case kParagraphEventLoadFrom: {
        const Handle h = Handle::fromRef(static_cast<uint32_t>(event.value));
        ParagraphStyleRecord* from = recordOfHandle(event.value);
        // Passing null lets fillParagraphStylePane report kApiNoObject. The store event, by
        // contrast, ignores an unusable handle.
        if (!from) return fillParagraphStylePane(pane, nullptr);
        // from points into the block, and filling the pane makes many toolbox calls that could
        // move it, so it stays locked until the fields are copied.
        HandleLockScope lock(h);
        fillParagraphStylePane(pane, from);
        copyExchangedFields(paragraphPaneRecord, *from);
        return 0;
    }
    case kDlgEventClose:
        ResourceContextRelease(paragraphPaneMenu);
        paragraphPaneMenu = Handle();
        return 0;
    }
    handled = false;
    return 0;
}

// Only shows the record and never writes to the working one, which is why the load event copies
// the fields itself. The popups must already be filled.
int32_t fillParagraphStylePane(ParagraphStyleGeneralPane& pane, const ParagraphStyleRecord* record) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    StyleSheetEditState& state = pane.state;
    const ResourceEditSession& paragraphs = state.sessions.paragraphSession;
    const StyleSheetHeader& h = record->header;
    // The hidden flag lies in the low byte of the modifiers. A hidden key shows the placeholder
    // just as an absent one does, but stays in the record.
    const uint8_t modifierByte = static_cast<uint8_t>(h.keyEquivalentModifiers & 0xFF);
    const bool shown = (h.keyEquivalentChar != 0 || h.keyEquivalentModifiers != 0) && !(modifierByte & kKeyEquivalentHidden);
    DlgSetItemText(kParagraphKeyItem, shown ? keyEquivalentText(h.keyEquivalentChar, h.keyEquivalentModifiers)
                                            : descriptionText(DescriptionText::placeholder));
    const ResourceObject* parent = h.basedOnId != 0 ? styleWithId(paragraphs, h.basedOnId) : nullptr;
    // A parent that is missing, or whose row was taken out of the popup, shows as row 0.
    const int32_t parentRow = parent ? rowOfName(kParagraphBasedOnItem, parent->name()) : 0;
    DlgListSelectRow(kParagraphBasedOnItem, parentRow < 0 ? 0 : parentRow);
    if (h.nextStyleId == 0) {
        DlgListSelectRow(kParagraphNextStyleItem, 0);
    } else if (h.nextStyleId == kSelfStyleId) {
        DlgListSelectRow(kParagraphNextStyleItem, DlgListRowCount(kParagraphNextStyleItem) - 1);
    } else {
        const ResourceObject* next = styleWithId(paragraphs, h.nextStyleId);
        DlgListSelectRow(kParagraphNextStyleItem, next ? rowOfName(kParagraphNextStyleItem, next->name()) : -1);
    }
    selectCharacterStyleRow(state, record->characterStyleId);
    lockNewCharacterRow(state);

    DialogRecord* dialog = pane.dialog();
    // The states reach the dialog when this map is destroyed on return. It is declared after
    // dialog, so it goes first and its pointer to that variable is still good.
    IntMap states(true, &dialog);
    const ResourceObject* edited = state.paragraphIndex >= 0 ? paragraphs.resourceAt(state.paragraphIndex) : nullptr;
    if (edited && edited->id == 1) states.valueRef(kParagraphCharacterStyleItem) = kItemStateDefaultStyle;
    // A duplicate has no entry of its own in the session yet, so the lock of the style it is
    // copied from decides.
    const ResourceObject* lockedBy = state.paragraphIndex == kDuplicateStyleIndex ? paragraphs.resourceAt(state.sourceIndex)
                                                                                  : edited;
    // Written after the default style's state, so a lock overrides it for popup 8. The edit
    // button, item 10, is not in the list and stays usable.
    if (lockedBy && const_cast<ResourceObject*>(lockedBy)->registry().isLocked())
        for (int16_t item : kLockedItems) states.valueRef(item) = kItemDisabled;
    return lastErrorCode();
}

// Hyphenation sets come from the document tables of the context, else from the current document,
// else from the program's default list.
void refreshParagraphStyleDescription(ParagraphStyleGeneralPane& pane, const ParagraphStyleRecord& record) {
    StyleDialogContext* context = styleDialogContextOf(pane.dialogValue);
    ResourceTables* tables = context ? context->tables : nullptr;
    const ResourceList* hjSets = nullptr;
    // Declared outside the branches because hjSets may point to it until the description is made.
    HyphenationSetList temporary;
    if (tables) hjSets = &tables->hyphenationSets;
    else if (hasCurrentDocument()) hjSets = documentHyphenationList(*currentDocument());
    else {
        loadResourceList(temporary, kResourceHyphenation, kDefaultListResourceId);
        hjSets = &temporary;
    }
    const ColourResourceList* colours = context && context->colourTableAtHand && tables ? &tables->colours : nullptr;
    Handle text;
    // Without memory the pane simply keeps the description it shows.
    if (HandleNewClearInto(&text, kDescriptionCapacity) != noErr) return;
    int16_t capacity = kDescriptionCapacity;
    // Styles are looked up in the edit sessions, so the text follows changes made there during the
    // edit.
    StyleLookup paragraphs{nullptr, &pane.state.sessions.paragraphSession};
    StyleLookup characters{nullptr, &pane.state.sessions.characterSession};
    StyleLookup hj{hjSets, nullptr};
    describeParagraphStyle(record, false, text, capacity, paragraphs, characters, true, colours, Handle(), hj);
    DlgSetItemText(kParagraphDescriptionItem, descriptionString(text));
    HandleDisposeClear(&text);
}
