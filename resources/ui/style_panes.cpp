/*
 * Builds the working copies that the style panes edit and moves a character style's header between
 * pane, handle and dialog items. Both constructors copy their record out of the shared edit state,
 * so edits stay in the pane until other code stores them. The key equivalent and parent live in
 * pane members, while the name is read from its item; headerFromDialog joins them, and
 * headerToDialog shows a header without changing those members. The remaining functions replay
 * recorded item states and narrow the based-on popup, both on live dialog records.
 */
#include "resources/ui/style_panes.h"

#include <cstring>

#include "resources/style_text_services.h"
#include "toolbox/api_error.h"

CharacterStylePane::CharacterStylePane(int16_t dialogId, StyleSheetEditState& s, int32_t value)
    : DialogPane(dialogId),
      state(s),
      sessions(s.sessions),
      dialogValue(value),
      characterIndex(s.characterIndex),
      mode(s.mode),
      record(s.characterRecord),
      original(s.characterRecord),
      keyChar(s.characterRecord.header.keyEquivalentChar),
      keyModifiers(s.characterRecord.header.keyEquivalentModifiers),
      basedOnId(s.characterRecord.header.basedOnId) {}

ParagraphStylePane::ParagraphStylePane(int16_t dialogId, StyleSheetEditState& s, int32_t value)
    : DialogPane(dialogId), state(s), dialogValue(value), record(s.paragraphRecord) {
    // The plain copy of the record still refers to the tabs of the state's record. Duplicating
    // them gives the destructor something of its own to release.
    duplicateParagraphTabs(record);
}

ParagraphStylePane::~ParagraphStylePane() { releaseParagraphTabs(record); }

int32_t headerFromDialog(CharacterStylePane* pane, Handle* out) {
    ApiCall call;
    if (!out || !pane) return call.fail(kApiNoObject);
    Handle h;
    if (HandleNewClearInto(&h, kStyleHeaderBytes) != noErr) return call.fail(1, MemoryLastError());
    StyleSheetHeader header{};
    setRecordName(header.name, DlgGetItemText(kCharacterPaneNameItem));
    // These three come from the pane because the items hold only display forms: the key item may
    // show the placeholder, and the popup holds a row number, not a style id.
    header.keyEquivalentChar = pane->keyChar;
    header.keyEquivalentModifiers = pane->keyModifiers;
    header.basedOnId = pane->basedOnId;
    std::memcpy(*h, &header.name, sizeof header.name);
    std::memcpy(*h + 64, &header.keyEquivalentChar, 2);
    std::memcpy(*h + 66, &header.keyEquivalentModifiers, 2);
    std::memcpy(*h + 70, &header.basedOnId, 4);
    *out = h;
    return 0;
}

int32_t headerToDialog(CharacterStylePane* pane, Handle header) {
    ApiCall call;
    if (!pane || !header || HandleSize(header) < kStyleHeaderBytes) return call.fail(kApiNoObject);
    HandleLockScope lock(header);
    StyleSheetHeader h;
    std::memcpy(&h, *header, sizeof h);
    DlgSetItemText(kCharacterPaneNameItem, recordName(h.name));
    // The hidden flag is tested in the low byte alone. Modifiers 0x82 have bit 7 set and give the
    // placeholder, while 'k' with modifiers 2 is shown as text.
    const uint8_t modifierByte = static_cast<uint8_t>(h.keyEquivalentModifiers & 0xFF);
    const bool shown = (h.keyEquivalentChar != 0 || h.keyEquivalentModifiers != 0) && !(modifierByte & kKeyEquivalentHidden);
    DlgSetItemText(kCharacterPaneKeyItem, shown ? keyEquivalentText(h.keyEquivalentChar, h.keyEquivalentModifiers)
                                                : descriptionText(DescriptionText::placeholder));
    // Row 0 remains the choice when there is no parent, when its id is not in the session, or when
    // no popup row bears its name.
    int32_t row = 0;
    if (h.basedOnId != 0) {
        const ResourceEditSession& session = pane->sessions.characterSession;
        if (const ResourceObject* parent = session.resourceAt(session.indexOfId(h.basedOnId))) {
            const std::string name = parent->name();
            for (int32_t i = 0; i < DlgListRowCount(kCharacterPaneBasedOnItem); ++i)
                if (DlgListGetRowText(kCharacterPaneBasedOnItem, i) == name) {
                    row = i;
                    break;
                }
        }
    }
    DlgSetItemValue(kCharacterPaneBasedOnItem, row);
    return 0;
}

namespace {
// The state map was built with the address of stateDialog, so that pointer must name the pane's
// dialog before applyAll runs.
void applyStates(DialogPane& pane, DialogRecord*& stateDialog, IntMap& states) {
    stateDialog = pane.dialog();
    states.applyAll();
}
}  // namespace

void applyItemStates(CharacterStylePane& pane) { applyStates(pane, pane.stateDialog, pane.itemStates); }
void applyItemStates(ParagraphStylePane& pane) { applyStates(pane, pane.stateDialog, pane.itemStates); }

void removeInvalidBasedOnChoices(const StyleSheetSessions& sessions, bool isCharacter, int32_t editedId, int16_t popupItem) {
    DialogRecord* dialog = DlgGetCurrentRecord();
    DialogItem* popup = dialog ? dialog->item(popupItem) : nullptr;
    if (!popup) return;
    std::vector<std::string> rows;
    for (const DialogRow& row : popup->rows) rows.push_back(row.text);
    removeInvalidBasedOnChoices(sessions, isCharacter, editedId, rows);
    // Rows keep their data and states; only the taken-out ones go.
    std::vector<DialogRow> kept;
    // Walks both lists in step, which relies on the filtered texts keeping their order. With rows
    // "", A, B, C filtered to "", B, the first and third rows are kept.
    size_t next = 0;
    for (const DialogRow& row : popup->rows)
        if (next < rows.size() && row.text == rows[next]) {
            kept.push_back(row);
            ++next;
        }
    popup->rows = std::move(kept);
    // A value past the shortened list falls back to the first row, or to -1 when no row is left.
    if (popup->value >= static_cast<int32_t>(popup->rows.size())) popup->value = popup->rows.empty() ? -1 : 0;
}
