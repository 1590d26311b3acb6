/*
 * Turns undo kind numbers into records and menu texts, and drives the records whose undo and redo
 * a module performs itself. A negative kind points into a program-wide list of registered kinds;
 * making a record first reduces such a kind to its base kind, while the menu texts come from the
 * list entry. A module record carries one data value of the module: finishing, merging, undoing
 * and redoing send it in a message block and store what the module leaves there. Its destructor
 * sends a last message if that value is nonzero.
 */
#include "undo/undo_kinds.h"

#include <cstdio>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/document_switch.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "text/stories/text_change_undo.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "undo/box_contents.h"
#include "undo/colour_undo_records.h"
#include "undo/item_replace_records.h"
#include "undo/page_undo_records.h"
#include "undo/text_changes.h"
#include "undo/text_link_records.h"
#include "undo/undo_history.h"
#include "undo/undo_record.h"
#include "undo/undo_stack.h"

namespace {
// The vector is never deleted, so it can still be read while other static objects are destroyed at
// exit. A reference to an entry must not be kept across a registration, since push_back may move
// the entries.
std::vector<RegisteredUndoKind>& kinds() {
    static auto* list = new std::vector<RegisteredUndoKind>;
    return *list;
}

constexpr uint16_t kRegisteredKindBit = 0x8000;
constexpr int16_t kProgramKindBase = 17;
constexpr int16_t kProgramKindStrings = 500;
constexpr int16_t kProgramKindFirstText = 591;
// 0 until registered; cleared with the registry.
int16_t gProgramKinds[kProgramUndoKindCount] = {};

// A registered kind is the bitwise complement of its list index, which sets the top bit: index 0
// gives -1 and index 2 gives -3, and ~(-3) leads back to 2. Built-in kinds and numbers past the
// end of the list get null.
const RegisteredUndoKind* entryOf(int16_t kind) {
    if (!(static_cast<uint16_t>(kind) & kRegisteredKindBit)) return nullptr;
    const auto index = static_cast<size_t>(static_cast<int16_t>(~kind));
    return index < kinds().size() ? &kinds()[index] : nullptr;
}

// The program's menu texts of the built-in kinds; %s takes the item's name.
struct KindText {
    int16_t kind;
    const char* undo;
    const char* redo;
};
// A row with %s works only for the kinds that kindText sends through snprintf; texts of other
// kinds are copied as they stand. A kind without a row has no menu text.
constexpr KindText kKindTexts[] = {
    {1, "Undo Typing", "Redo Typing"},
    {3, "Undo Item Change", "Redo Item Change"},
    {5, "Undo Character Formatting", "Redo Character Formatting"},
    {6, "Undo Character Style", "Redo Character Style"},
    {7, "Undo Paragraph Formatting", "Redo Paragraph Formatting"},
    {8, "Undo %s Replacement", "Redo %s Replacement"},
    {9, "Undo %s Deletion", "Redo %s Deletion"},
    {10, "Undo Rebuild", "Redo Rebuild"},
    {11, "Undo Item List Change", "Redo Item List Change"},
    {14, "Undo Change", "Redo Change"},
    {15, "Undo Creation", "Redo Creation"},
    {17, "Undo Item Operation", "Redo Item Operation"},
    {19, "Undo Attributes", "Redo Attributes"},
    {20, "Undo Item Identity", "Redo Item Identity"},
    {21, "Undo %s Change", "Redo %s Change"},
    {25, "Undo Colour Edit", "Redo Colour Edit"},
    {26, "Undo Colour Change", "Redo Colour Change"},
    {27, "Undo Colour Edit", "Redo Colour Edit"},
    {28, "Undo Colour Replacement", "Redo Colour Replacement"},
    {29, "Undo Colours", "Redo Colours"},
    {30, "Undo Colours", "Redo Colours"},
    {35, "Undo Page Change", "Redo Page Change"},
    {38, "Undo List Change", "Redo List Change"},
    {40, "Undo Link", "Redo Link"},
    {41, "Undo Unlink", "Redo Unlink"},
    {52, "Undo Contents", "Redo Contents"},
};

// The item value names the item kind (-1 and unknown values: a plain item).
const char* itemName(int32_t itemValue) {
    static constexpr const char* kNames[] = {"Item", "Spread", "Group", "Text Box",
                                             "Picture Box", "Item"};
    return itemValue >= 0 && itemValue < 6 ? kNames[itemValue] : "Item";
}

bool registeredText(const RegisteredUndoKind& e, bool forUndo, std::string& text) {
    // The current resource file is global state, so it is put back after the read. An entry with
    // programResource set is read with whatever file is current at that moment.
    const int16_t saved = ResourceCurrentFile();
    if (!e.programResource) ResourceUseFile(e.resourceFile);
    char buffer[256];
    LoadIndexedCString(buffer, e.stringListId, forUndo ? e.undoIndex : e.redoIndex);
    ResourceUseFile(saved);
    text = buffer;
    return !text.empty();
}

bool kindText(int16_t kind, int32_t itemValue, bool forUndo, std::string& text) {
    text.clear();
    if (const RegisteredUndoKind* e = entryOf(kind)) return registeredText(*e, forUndo, text);
    for (const KindText& t : kKindTexts) {
        if (t.kind != kind) continue;
        const char* format = forUndo ? t.undo : t.redo;
        // These are the kinds whose texts hold %s. Kind 9 with item value 3 gives "Undo Text Box
        // Deletion"; with -1 it gives "Undo Item Deletion".
        if (kind == 8 || kind == 9 || kind == 21) {
            char buffer[256];
            std::snprintf(buffer, sizeof buffer, format, itemName(itemValue));
            text = buffer;
        } else {
            text = format;
        }
        break;
    }
    return !text.empty();
}

[[noreturn]] void raiseUndoKindError(int16_t kind) {
    const std::string text = "no undo record for kind " + std::to_string(kind);
    throw ApiError(ErrorInfo(kUndoKindError, kind, nullptr, text.c_str()));
}

DocumentItems* currentItemSet() {
    DocumentRecord* d = currentDocument();
    return d ? d->documentItemSet() : nullptr;
}

// The null test picks the constructor overload. Without an item and without a current document,
// the record is built on a null item set.
template <typename Record>
UndoRecord* itemOrDocument(int16_t kind, int16_t detail, ItemObject* item) {
    if (item) return new Record(kind, detail, item);
    return new Record(kind, detail, currentItemSet());
}
}  // namespace

const std::vector<RegisteredUndoKind>& registeredUndoKinds() { return kinds(); }
void clearRegisteredUndoKinds() {
    kinds().clear();
    // The cached numbers must go with the list: a kept -1 would name whichever kind is registered
    // first afterwards.
    for (int16_t& k : gProgramKinds) k = 0;
}

int16_t programUndoKind(int which) {
    if (which < 0 || which >= kProgramUndoKindCount) return 0;
    int16_t& kind = gProgramKinds[which];
    // 0 can stand for "not yet registered" because registered kinds are negative.
    if (kind == 0) {
        // Each program kind takes two neighbouring strings, undo then redo: which = 0 uses 591 and
        // 592, which = 2 uses 595 and 596.
        const auto undoIndex = static_cast<int16_t>(kProgramKindFirstText + 2 * which);
        kind = registerUndoKind(kProgramKindBase, appResourceFile, kProgramKindStrings, undoIndex,
                                static_cast<int16_t>(undoIndex + 1));
    }
    return kind;
}

int16_t registerUndoKind(int16_t baseKind, int16_t resourceFile, int16_t stringListId,
                         int16_t undoIndex, int16_t redoIndex) {
    auto& list = kinds();
    // Registering the same five values again answers the number given out before, so repeated
    // calls do not lengthen the list.
    for (size_t i = 0; i < list.size(); ++i) {
        const RegisteredUndoKind& e = list[i];
        if (e.baseKind == baseKind && e.resourceFile == resourceFile &&
            e.stringListId == stringListId && e.undoIndex == undoIndex && e.redoIndex == redoIndex)
            return static_cast<int16_t>(~static_cast<int16_t>(i));
    }
    RegisteredUndoKind e{};
    e.baseKind = baseKind;
    e.resourceFile = resourceFile;
    e.stringListId = stringListId;
    e.undoIndex = undoIndex;
    e.redoIndex = redoIndex;
    // Decided once, against the file that is current during registration; a later change of the
    // current file does not alter it.
    e.programResource = resourceFile == ResourceCurrentFile() || resourceFile == appResourceFile;
    list.push_back(e);
    return static_cast<int16_t>(~static_cast<int16_t>(list.size() - 1));
}

int16_t resolveUndoKind(int16_t kind) {
    const RegisteredUndoKind* e = entryOf(kind);
    return e ? e->baseKind : kind;
}

bool undoKindText(int16_t kind, int32_t itemValue, std::string& text) {
    return kindText(kind, itemValue, true, text);
}

bool redoKindText(int16_t kind, int32_t itemValue, std::string& text) {
    return kindText(kind, itemValue, false, text);
}

ItemGenericRecord::ItemGenericRecord(int16_t kind, int16_t detail, ItemObject* item)
    : ItemUndoRecord(kind, detail, item) {
    // The item form passes empty values for both references; the item set form leaves them as the
    // base constructor made them.
    setBeforeReference({});
    setAfterReference({});
}

ItemGenericRecord::ItemGenericRecord(int16_t kind, int16_t detail, DocumentItems* itemSet)
    : ItemUndoRecord(kind, detail, itemSet) {}

UndoRecord* makeUndoRecord(int16_t kind, int16_t detail, ItemObject* item) {
    // From here on only the base kind is known, so the record does not carry the registered
    // number. One level is resolved: a base kind that is itself registered would not be followed
    // further.
    kind = resolveUndoKind(kind);
    // A detail of 0 means "not given" and is taken from the open action, if there is one.
    if (detail == 0) {
        if (UndoAction* action = openUndoAction()) detail = action->detail();
    }
    // Typing in a text box under the content tool gets a record that captures the story at once,
    // so this must be called before the text changes.
    if (kind == kTextEditUndoKind && item && item->kind == kItemTextBox && pendingTool == kContentTool) {
        auto* record = new TextEditRecord(kind, detail);
        record->capture(textBoxStory(item));
        return record;
    }
    switch (kind) {
        case kTextChangeUndoKind: return new TextChangeUndoRecord(kind, detail);
        case kItemReplaceKind:
        case kItemDeleteKind:
        case kItemRebuildKind:
        case kItemCreateKind: return makeItemReplaceRecord(kind, detail, item);
        case kPageInsertKind: return new PageListRecord(kind, detail);
        case kColourNewKind:
        case kColourDataKind:
        case kColourDuplicateKind:
        case kColourReplaceKind:
        case kColourSetKind:
        case kColourSetKind2: return makeColourUndoRecord(kind, detail);
        case kTextLinkKind: return new TextLinkRecord(kind, detail, item);
        case kTextUnlinkKind: return new TextUnlinkRecord(kind, detail, item);
        case 14: return itemOrDocument<ItemPlainRecord>(kind, detail, item);
        // Null is a regular answer here and for kind 17 without an item; callers must expect it.
        case 16: return nullptr;
        case 17: return item ? new ItemUndoRecord(kind, detail, item) : nullptr;
        case 21: return itemOrDocument<ItemGenericRecord>(kind, detail, item);
        case 38: return new ListEntryRecord(kind, detail);
        case 52: return itemOrDocument<ItemContentRecord>(kind, detail, item);
        default: raiseUndoKindError(kind);
    }
}

// Module records.
ModuleUndoRecord::ModuleUndoRecord(int32_t data, uint32_t moduleId, int16_t value) {
    // A new record belongs to the current document, or to id 0 when there is none. Another scope
    // has to be set with setScope before history() is asked.
    state_.scope = kModuleScopeDocument;
    const DocumentRecord* d = currentDocument();
    state_.ownerId = d ? d->documentId : 0;
    state_.data = data;
    state_.moduleId = moduleId;
    state_.value = value;
}

template <typename Block>
int32_t ModuleUndoRecord::send(int16_t message, Block& block) {
    // The module gets a reference to the record's own state, not a copy, so state_ has to stay in
    // place while the message runs.
    block.state = ObjectRefOf(&state_);
    return moduleSend(state_.moduleId, message, &block, 0, 0);
}

ModuleUndoRecord::~ModuleUndoRecord() {
    // Zero means that the module has nothing left to free, for instance after a merge took the
    // value over.
    if (state_.data != 0) {
        ModuleUndoBlock block;
        block.data = state_.data;
        send(kModuleUndoDispose, block);
    }
    // Released last, because the dispose message above still passes this reference.
    ObjectRefRelease(&state_);
}

UndoHistory* ModuleUndoRecord::history() const {
    switch (state_.scope) {
        // Here ownerId is a project id, and the history is that of the project's first layout.
        case kModuleScopeFirstLayout: {
            const ProjectHistoryLinks* links = projectHistoryLinks();
            if (!links) return nullptr;
            const std::vector<DocumentId> layouts = links->layoutsOfProject(state_.ownerId);
            if (layouts.empty() || !documentTableBuilt()) return nullptr;
            const DocumentIndex i = documentTable().documentIndexOfId(layouts.front());
            return i >= 0 && documentTable().isValidDocumentIndex(i)
                       ? documentTable().documentAtIndex(i)->undoHistory
                       : nullptr;
        }
        case kModuleScopeProject: {
            const ProjectHistoryLinks* links = projectHistoryLinks();
            if (!links) return nullptr;
            // The owner is looked up only for an id that is still in the project list; for a
            // project that has gone the answer is null.
            for (int32_t id : links->projects())
                if (id == state_.ownerId) return projectHistoryOwner(id)->history();
            return nullptr;
        }
        case kModuleScopeDocument: {
            if (!documentTableBuilt()) return nullptr;
            const DocumentIndex i = documentTable().documentIndexOfId(state_.ownerId);
            return i >= 0 && documentTable().isValidDocumentIndex(i)
                       ? documentTable().documentAtIndex(i)->undoHistory
                       : nullptr;
        }
        default: return nullptr;
    }
}

void ModuleUndoRecord::finish() {
    setFlagBits(kFinishedFlag, true);
    ModuleUndoBlock block;
    block.data = state_.data;
    send(kModuleUndoFinish, block);
    // The module may have exchanged its value while finishing, so the block's value replaces the
    // old one.
    state_.data = block.data;
}

bool ModuleUndoRecord::mergeFollowing(UndoRecord*& next) {
    auto* other = dynamic_cast<ModuleUndoRecord*>(next);
    if (!other || other->state_.moduleId != state_.moduleId) return false;
    // The module decides the merge by what it writes back. With data 7 and nextData 9, an answer
    // of 7 and 0 means that the first value now covers both changes; if nextData stays 9, both
    // records live on.
    ModuleUndoBlock block;
    block.data = state_.data;
    block.nextData = other->state_.data;
    send(kModuleUndoMerge, block);
    state_.data = block.data;
    // Stored before the test so that deleting a merged record finds 0 and sends no dispose message
    // for a value already taken over.
    other->state_.data = block.nextData;
    if (other->state_.data != 0) return false;
    delete next;
    next = nullptr;
    return true;
}

namespace {
bool moduleFailed(int32_t answer) {
    return answer < 0 || (answer >= 0x51000400 && answer <= 0x51000413);
}
}  // namespace

bool ModuleUndoRecord::runModuleStep(bool undo, int16_t flag) {
    if (undo ? !canUndo() : !canRedo()) return false;
    // The module is asked first and can refuse while nothing has changed yet. A value it writes to
    // check.data is not kept, but the flag as it comes back is passed on to the undo or redo
    // message.
    ModuleUndoCheckBlock check;
    check.data = state_.data;
    check.flag = undo ? static_cast<uint8_t>(flag) : 0;
    send(undo ? kModuleWillUndo : kModuleWillRedo, check);
    if (check.veto) return false;
    // The done flag is switched before the message, so a module that looks at the record during
    // the step sees the new state; a failure switches it back.
    setDone(!undo);
    ModuleUndoBlock block;
    block.data = state_.data;
    block.flag = check.flag;
    int32_t answer;
    if (state_.scope == kModuleScopeDocument) {
        // A document-scope step runs with the owning document selected by id, since another one
        // may be current when the user undoes.
        DocumentSwitch inDocument = DocumentSwitch::forId(state_.ownerId);
        answer = send(undo ? kModuleUndo : kModuleRedo, block);
    } else {
        answer = send(undo ? kModuleUndo : kModuleRedo, block);
    }
    // Copied back even when the module reports failure, so a value it replaced on the way is not
    // lost.
    state_.data = block.data;
    if (moduleFailed(answer)) {
        setDone(undo);  // the change is still where it was
        return false;
    }
    return true;
}

bool ModuleUndoRecord::applyRedo() { return runModuleStep(false, 0); }
bool ModuleUndoRecord::applyUndo(int16_t flag) { return runModuleStep(true, flag); }

int16_t pushModuleUndoRecord(int32_t data, uint32_t moduleId, int16_t value) {
    if (undoNesting > 0 || undoDisabled) {
        ++undoNesting;
        // Nothing is stacked in this case, but the record is still made, because its destructor is
        // what tells the module to dispose of a nonzero data value.
        UndoRecord* record = new ModuleUndoRecord(data, moduleId, value);
        deleteUndoRecord(record);
        return 0;
    }
    undoNesting = 1;
    UndoStateGuard guard(kUndoBookkeeping);
    UndoRecord* record = new ModuleUndoRecord(data, moduleId, value);
    return stackUndoRecord(record) ? 1 : 0;
}
