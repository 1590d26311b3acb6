#include "resources/ui/character_style_dialog.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "resources/colour_store.h"
#include "resources/ui/dialog_frames.h"
#include "resources/style_text_services.h"
#include "text/composition/code_pages.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/char_classes.h"
#include "toolbox/resources.h"

CharacterDialogSnapshots* characterDialogSnapshots = nullptr;
int16_t newStylePosition = -1;
Handle characterDialogMenu;

namespace {

constexpr int16_t kOkItem = 1;
constexpr int16_t kCancelItem = 2;
constexpr int16_t kNameLabel = 4;
constexpr int16_t kKeyLabel = 6;
constexpr int16_t kBasedOnLabel = 8;
constexpr uint8_t kNoBreakSpace = 0xA0;
constexpr int8_t kAnyScript = -1;

bool isLeadingBlank(uint8_t c) {
    return c == kNoBreakSpace || CharIsClassB(codePageOfChar(c, kAnyScript, kLittleEndianOrder));
}

std::string withoutLeadingBlanks(const std::string& text) {
    size_t from = 0;
    while (from < text.size() && isLeadingBlank(static_cast<uint8_t>(text[from]))) ++from;
    return text.substr(from);
}

// The 92-byte header of a record in a new handle, for headerToDialog.
Handle headerHandleOf(const CharacterStyleRecord& record) {
    Handle h;
    if (HandleNewClearInto(&h, kStyleHeaderBytes) != noErr) return Handle();
    std::memcpy(*h, &record.header, kStyleHeaderBytes);
    return h;
}

void discardKeptHeader() {
    if (!characterDialogSnapshots) return;
    HandleDisposeClear(&characterDialogSnapshots->keptHeader);
    characterDialogSnapshots->showingOpening = 0;
}

void freeSnapshots() {
    CharacterDialogSnapshots* s = characterDialogSnapshots;
    if (!s) return;
    // A handle kept in two slots is disposed once.
    if (s->currentHeader == s->openingHeader || s->currentHeader == s->keptHeader) s->currentHeader = Handle();
    if (s->keptHeader == s->openingHeader) s->keptHeader = Handle();
    HandleDisposeClear(&s->openingHeader);
    HandleDisposeClear(&s->currentHeader);
    HandleDisposeClear(&s->keptHeader);
    delete s;
    characterDialogSnapshots = nullptr;
}

void showHeader(CharacterStyleDialog& pane, Handle header) {
    if (header) headerToDialog(&pane, header);
}

// The style-sheet marker and the lock of an entry.
bool entryLocked(const ResourceObject* entry) {
    return entry && const_cast<ResourceObject*>(entry)->registry().isLocked();
}

int32_t setUp(CharacterStyleDialog& pane) {
    ResourceEditSession& session = pane.sessions.characterSession;
    const ResourceObject* entry = pane.characterIndex >= 0 ? session.resourceAt(pane.characterIndex) : nullptr;
    if (DialogRecord* d = pane.dialog()) {
        IntRect frame;
        if (PrefsGetValue(kCharacterStyleFrameKey, &frame)) d->bounds = frame;
    }
    if (entry)
        pane.isLocked = (static_cast<const CharacterStyleResource*>(entry)->record.header.styleFlags & kStyleFlagLocked) ||
                        entryLocked(entry);
    else if (pane.characterIndex == kDuplicateStyleIndex)
        pane.isLocked = entryLocked(session.resourceAt(pane.state.sourceIndex));
    else
        pane.isLocked = false;
    auto* attributes = new CharacterAttributesPane(&pane.record.character, pane.characterIndex == kDuplicateStyleIndex,
                                                   pane.isLocked, pane.dialogValue);
    if (DlgAddPane(kCharacterDialogAttributesItem, attributes) != noErr) {
        setLastError(kApiNoObject);
        return lastErrorCode();
    }
    pane.attributesPane = attributes;

    DlgSetTextLimit(kCharacterPaneNameItem, kResourceNameMaximum);
    DlgListClear(kCharacterPaneBasedOnItem);
    DlgListAddRow(kCharacterPaneBasedOnItem, kDlgRowEnd, nullptr);
    for (int32_t i = 0; i < session.count(); ++i) {
        int32_t row = 0;
        DlgListAddRow(kCharacterPaneBasedOnItem, kDlgRowEnd, &row);
        DlgListSetRowText(kCharacterPaneBasedOnItem, row, session.resourceAt(i)->name());
    }
    if (entry) removeInvalidBasedOnChoices(pane.sessions, true, entry->id, kCharacterPaneBasedOnItem);

    pane.keyChar = pane.record.header.keyEquivalentChar;
    pane.keyModifiers = pane.record.header.keyEquivalentModifiers;
    pane.basedOnId = pane.record.header.basedOnId;
    Handle header = headerHandleOf(pane.record);
    showHeader(pane, header);
    HandleDisposeClear(&header);
    if (characterDialogSnapshots) {
        HandleDisposeClear(&characterDialogSnapshots->openingHeader);
        headerFromDialog(&pane, &characterDialogSnapshots->openingHeader);
    }

    DlgSetFocusItem(pane.mode ? kCharacterPaneKeyItem : kCharacterPaneNameItem);
    DlgSetItemState(kCharacterPaneNameItem, pane.mode ? kItemDisabled : kItemEnabled);
    if (pane.isLocked) {
        if (pane.characterIndex != kDuplicateStyleIndex) {
            DlgSetItemState(kNameLabel, kItemDisabled);
            DlgSetItemState(kCharacterPaneNameItem, kItemDisabled);
        }
        for (int16_t item : {kKeyLabel, kCharacterPaneKeyItem, kBasedOnLabel, kCharacterPaneBasedOnItem})
            DlgSetItemState(item, kItemDisabled);
    }
    return 0;
}

void refuse(DialogEvent& event, int32_t message, int16_t item) {
    AlertFieldMessage(message, kCharacterStyleDialogId, item);
    DlgSetFocusItem(item);
    event.result = kDlgRefuse;
}

// Another style has the name in other letter case: two styles may not differ by it alone.
bool nameTakenInOtherCase(const ResourceEditSession& session, const std::string& name, const ResourceObject* current) {
    for (int32_t i = 0; i < session.count(); ++i) {
        const ResourceObject* style = session.resourceAt(i);
        if (style != current && CStrCompareNoCase(style->name(), name) == 0) return true;
    }
    return false;
}

void validate(CharacterStyleDialog& pane, DialogEvent& event) {
    std::string name = withoutLeadingBlanks(DlgGetItemText(kCharacterPaneNameItem));
    if (name.empty()) return refuse(event, kStyleNameEmptyMessage, kCharacterPaneNameItem);
    ResourceEditSession& session = pane.sessions.characterSession;
    const ResourceObject* current = nullptr;
    if (pane.characterIndex >= 0) current = session.resourceAt(pane.characterIndex);
    else if (newStylePosition >= 0) current = session.resourceAt(newStylePosition);
    const std::string currentName = current ? current->name() : std::string();
    if (!isStyleNameAvailable(pane.sessions, true, name, current ? currentName.c_str() : nullptr) ||
        nameTakenInOtherCase(session, name, current)) {
        const std::string kind = interfaceString(kCharacterStyleKindString);
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(kind.c_str()), 0, 0);
        return refuse(event, kStyleNameTakenMessage, kCharacterPaneNameItem);
    }
    DlgSetItemText(kCharacterPaneNameItem, name);
    const StyleSheetHeader& was = pane.original.header;
    const int16_t keyChar = pane.record.header.keyEquivalentChar, modifiers = pane.record.header.keyEquivalentModifiers;
    const bool changed = keyChar != was.keyEquivalentChar || modifiers != was.keyEquivalentModifiers;
    if (changed && (keyChar != 0 || modifiers != 0) && keyEquivalentInUse(pane.sessions, keyChar, modifiers))
        refuse(event, kKeyEquivalentInUseMessage, kCharacterPaneKeyItem);
}

void store(CharacterStyleDialog& pane) {
    CharacterStyleRecord& record = pane.record;
    setRecordName(record.header.name, DlgGetItemText(kCharacterPaneNameItem));
    CharacterStyleEditSession& session = pane.sessions.characterSession;
    // A new style stored once already (an apply before the OK) is stored into again.
    const int32_t at = pane.characterIndex >= 0 ? pane.characterIndex : newStylePosition;
    if (SessionEntryBase* entry = at >= 0 ? session.entryAt(at) : nullptr) {
        record.header.styleFlags = record.header.styleFlags | kStyleFlagCharacterStyle;
        // The styles based on it follow only a change the session took: a locked style
        // keeps its record, and so do they.
        if (entry->setData(&record) == kResourceDone && pane.characterIndex >= 0)
            propagateCharacterStyleChange(pane.sessions, pane.original, record, entry->resource().id);
    } else {
        const ResourceObject* templateStyle =
            pane.characterIndex == kDuplicateStyleIndex ? session.resourceAt(pane.state.sourceIndex) : nullptr;
        newStylePosition = static_cast<int16_t>(session.count());
        session.addEntry(session.makeEntryFromRaw(&record, templateStyle));
        const ResourceObject* added = session.resourceAt(newStylePosition);
        if (added && record.header.nextStyleId == kSelfStyleId) record.header.nextStyleId = added->id;
    }
    pane.state.characterRecord = record;
}

void itemHit(CharacterStyleDialog& pane, DialogEvent& event) {
    switch (event.item) {
    case kCharacterPaneKeyItem:
        if (event.detail != kHitKeyDown && event.detail != kHitKeyRepeat) return;
        recordKeyEquivalent(event.value, pane.record.header);
        pane.keyChar = pane.record.header.keyEquivalentChar;
        pane.keyModifiers = pane.record.header.keyEquivalentModifiers;
        DlgSetItemText(kCharacterPaneKeyItem, keyEquivalentText(pane.keyChar, pane.keyModifiers));
        discardKeptHeader();
        return;
    case kCharacterPaneBasedOnItem: {
        if (event.detail != kHitRowChosen) return;
        const int32_t row = DlgGetItemValue(kCharacterPaneBasedOnItem);
        const std::string name = row > 0 ? DlgListGetRowText(kCharacterPaneBasedOnItem, row) : std::string();
        changeBasedOn(pane.sessions, name, &pane.record);
        pane.basedOnId = pane.record.header.basedOnId;
        if (pane.attributesPane && pane.dialog()) {
            DialogEvent reload;
            reload.code = kAttributesPaneReload;
            reload.value = reinterpret_cast<intptr_t>(&pane.record.character);
            pane.dialog()->deliver(reload, pane.attributesPane);
        }
        discardKeptHeader();
        return;
    }
    case kCharacterPaneNameItem:
        if (event.detail == kHitTextChanged && DlgGetItemText(kCharacterPaneNameItem) != recordName(pane.record.header.name))
            discardKeptHeader();
        return;
    }
}

void toggleOpeningValues(CharacterStyleDialog& pane) {
    CharacterDialogSnapshots* s = characterDialogSnapshots;
    if (!s) return;
    if (s->showingOpening == 0) {
        if (!s->keptHeader) headerFromDialog(&pane, &s->keptHeader);
        showHeader(pane, s->openingHeader);
        s->showingOpening = 1;
    } else {
        showHeader(pane, s->keptHeader);
        s->showingOpening = 0;
    }
}

}  // namespace

CharacterStyleDialog::CharacterStyleDialog(StyleSheetEditState& s, int32_t value)
    : CharacterStylePane(kCharacterStyleDialogId, s, value) {}

int32_t CharacterStyleDialog::handleEvent(DialogEvent& event) {
    bool handled = false;
    lastResult = characterStyleDialogEvent(*this, event, handled);
    return handled ? 1 : 0;
}

int32_t characterStyleDialogEvent(CharacterStyleDialog& pane, DialogEvent& event, bool& handled) {
    handled = true;
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(kOkItem, DlgItemKind::button);
        DlgDefineItem(kCancelItem, DlgItemKind::button);
        for (int16_t label : {kNameLabel, kKeyLabel, kBasedOnLabel}) DlgDefineItem(label, DlgItemKind::label);
        DlgDefineItem(kCharacterPaneNameItem, DlgItemKind::text);
        DlgSetTextLimit(kCharacterPaneNameItem, kResourceNameMaximum);
        DlgDefineItem(kCharacterPaneKeyItem, DlgItemKind::text);
        DlgDefineItem(kCharacterPaneBasedOnItem, DlgItemKind::popup);
        if (!DlgDefineItem(kCharacterDialogAttributesItem, DlgItemKind::paneArea)) {
            setLastError(kApiNoObject);
            return lastErrorCode();
        }
        return 0;
    case kDlgEventBeforeSetUp:
        freeSnapshots();
        characterDialogSnapshots = new (std::nothrow) CharacterDialogSnapshots();
        if (!characterDialogSnapshots) return 1;
        newStylePosition = -1;
        return 0;
    case kDlgEventTitle:
        if (!characterDialogMenu) ResourceContextGet(0, 0, &characterDialogMenu);
        event.value = kCharacterStyleDialogId;
        return 0;
    case kDlgEventSetUp: return setUp(pane);
    case kDlgEventItemHit: itemHit(pane, event); return 0;
    case kCharacterEventTextChanged:
        if (event.item == kCharacterPaneNameItem &&
            DlgGetItemText(kCharacterPaneNameItem) != recordName(pane.record.header.name))
            discardKeptHeader();
        return 0;
    case kCharacterEventPassOn:
        if (pane.attributesPane && pane.dialog()) pane.dialog()->deliver(event, pane.attributesPane);
        return 0;
    case kCharacterEventShowOpening: toggleOpeningValues(pane); return 0;
    case kDlgEventOk:
    case kCharacterEventStore: store(pane); return 0;
    case kDlgEventCancel: return 0;
    case kDlgEventCheckOk: validate(pane, event); return 0;
    case kCharacterEventDiscardKept: discardKeptHeader(); return 0;
    case kDlgEventClose:
        freeSnapshots();
        if (DialogRecord* d = pane.dialog()) PrefsSetValue(kCharacterStyleFrameKey, d->bounds);
        pane.attributesPane = nullptr;
        ResourceContextRelease(characterDialogMenu);
        characterDialogMenu = Handle();
        return 0;
    }
    handled = false;
    return 0;
}

// Carrying changes over.

namespace {

bool onPath(const std::vector<int32_t>& path, int32_t id) { return std::find(path.begin(), path.end(), id) != path.end(); }

// The styles of the current path are kept, and a child already on it is skipped: a
// based-on loop would otherwise recurse without end.
void propagateCharacter(StyleSheetSessions& sessions, const CharacterStyleRecord& oldRecord,
                        const CharacterStyleRecord& newRecord, int32_t styleId, std::vector<int32_t>& path) {
    CharacterStyleEditSession& session = sessions.characterSession;
    const std::vector<int16_t> counts = basedOnCounts(sessions, true);
    const int32_t at = session.indexOfId(styleId);
    int32_t n = at >= 0 ? counts[static_cast<size_t>(at)] : 0;
    path.push_back(styleId);
    for (int32_t i = 0; i < session.count() && n > 0; ++i) {
        auto* child = static_cast<CharacterStyleResource*>(session.resourceAt(i));
        if (child->record.header.basedOnId != styleId) continue;
        --n;
        if (onPath(path, child->id)) continue;
        CharacterStyleRecord copy = child->record;
        rebaseCharacterAttributes(oldRecord.character, newRecord.character, copy.character);
        if (counts[static_cast<size_t>(i)] > 0 && child->id != styleId) {
            const CharacterStyleRecord before = child->record;
            propagateCharacter(sessions, before, copy, child->id, path);
        }
        session.entryAt(i)->setData(&copy);
    }
    path.pop_back();
}

void propagateParagraph(StyleSheetSessions& sessions, const ParagraphStyleRecord& oldRecord,
                        const ParagraphStyleRecord& newRecord, int32_t styleId, std::vector<int32_t>& path) {
    ParagraphStyleEditSession& session = sessions.paragraphSession;
    const std::vector<int16_t> counts = basedOnCounts(sessions, false);
    const int32_t at = session.indexOfId(styleId);
    int32_t n = at >= 0 ? counts[static_cast<size_t>(at)] : 0;
    path.push_back(styleId);
    for (int32_t i = 0; i < session.count() && n > 0; ++i) {
        auto* child = static_cast<ParagraphStyleResource*>(session.resourceAt(i));
        if (child->record.header.basedOnId != styleId) continue;
        --n;
        if (onPath(path, child->id)) continue;
        // The child as it was, with its character style following the parent's when it
        // used the parent's own attributes unchanged.
        ParagraphStyleRecord stepped = child->record;
        if (stepped.characterStyleId == oldRecord.characterStyleId &&
            std::memcmp(&stepped.character, &oldRecord.character, sizeof stepped.character) == 0)
            stepped.characterStyleId = newRecord.characterStyleId;
        // The re-based copy holds tabs of its own while it is worked on.
        ParagraphStyleRecord rebased = stepped;
        duplicateParagraphTabs(rebased);
        rebaseCharacterAttributes(oldRecord.character, newRecord.character, rebased.character);
        rebaseParagraphAttributes(oldRecord, newRecord, rebased);
        if (counts[static_cast<size_t>(i)] > 0 && child->id != styleId)
            propagateParagraph(sessions, stepped, rebased, child->id, path);
        ParagraphStyleRecord result = stepped;
        constexpr size_t kAttributesFrom = 106, kAttributesTo = 242;
        std::memcpy(reinterpret_cast<uint8_t*>(&result) + kAttributesFrom,
                    reinterpret_cast<const uint8_t*>(&rebased) + kAttributesFrom, kAttributesTo - kAttributesFrom);
        result.character = rebased.character;
        result.tabCount = rebased.tabCount;
        result.tabs = rebased.tabs;
        session.entryAt(i)->setData(&result);
        releaseParagraphTabs(rebased);
    }
    path.pop_back();
}

}  // namespace

void propagateCharacterStyleChange(StyleSheetSessions& sessions, const CharacterStyleRecord& oldRecord,
                                   const CharacterStyleRecord& newRecord, int32_t styleId) {
    std::vector<int32_t> path;
    propagateCharacter(sessions, oldRecord, newRecord, styleId, path);
}

void propagateParagraphStyleChange(StyleSheetSessions& sessions, const ParagraphStyleRecord& oldRecord,
                                   const ParagraphStyleRecord& newRecord, int32_t styleId) {
    std::vector<int32_t> path;
    propagateParagraph(sessions, oldRecord, newRecord, styleId, path);
}
