// The frame-style table of documents and the module questions about frame styles.
#include "pictures/frames/frame_style_table.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/startup_stage.h"
#include "items/document_switch.h"
#include "items/item_fields.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_texts.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "document/project_entries.h"
#include "undo/undo_record.h"
#include "undo/undo_stack.h"

namespace {
constexpr int32_t kEntrySize = static_cast<int32_t>(sizeof(FrameStyleEntry));
constexpr uint16_t kBuiltinFrameShape = 5;
// The broadcast order of the bus in which frame styles are asked about.
constexpr int16_t kAskAllModules = -2;

std::vector<FrameStyleEntry> entriesOf(Handle block) {
    std::vector<FrameStyleEntry> out;
    if (!block || !*block) return out;
    const int32_t n = HandleSize(block) / kEntrySize;
    out.resize(static_cast<size_t>(std::max(n, 0)));
    if (n > 0) std::memcpy(static_cast<void*>(out.data()), *block, static_cast<size_t>(n) * kEntrySize);
    return out;
}

// Stores the entries under 'JFR3' of the document; false when memory runs out.
bool storeEntries(DocumentRecord* document, const std::vector<FrameStyleEntry>& entries) {
    const int32_t size = static_cast<int32_t>(entries.size()) * kEntrySize;
    Handle block = HandleNew(size);
    if (!block) return false;
    if (size) std::memcpy(*block, entries.data(), static_cast<size_t>(size));
    if (document->tagList.set(kFrameStyleTableCode, kFrameStyleTableIndex, block) != noErr) {
        HandleDispose(block);
        return false;
    }
    return true;
}

// The undo record of a removal from a document's table: the entries before the removal
// and, from the end of its group, after it; undo and redo store one or the other. The
// document is found again by its id, as it may close before the record goes.
class FrameStyleRemovalUndo : public UndoRecord {
public:
    FrameStyleRemovalUndo(DocumentRecord* document, std::vector<FrameStyleEntry> before)
        : UndoRecord(kFrameStyleRemovalUndoKind),
          history_(undoHistoryOf(document)), documentId_(document->documentId), before_(std::move(before)) {
        setDone(false);
    }
    void finish() override {
        if (isDone()) return;
        setDone(true);
        if (DocumentRecord* document = layoutRecordOfId(documentId_)) after_ = frameStyleEntries(document);
    }
    bool applyUndo(int16_t) override { return put(false, before_); }
    bool applyRedo() override { return put(true, after_); }
    UndoHistory* history() const override { return history_; }
    bool forgetHistory(UndoHistory* history) override {
        if (history_ == history) history_ = nullptr;
        return true;
    }

private:
    bool put(bool done, const std::vector<FrameStyleEntry>& entries) {
        if (isDone() == done) return false;
        DocumentRecord* document = layoutRecordOfId(documentId_);
        if (!document || !storeEntries(document, entries)) return false;
        setDone(done);
        return true;
    }

    UndoHistory* history_;
    DocumentId documentId_;
    std::vector<FrameStyleEntry> before_, after_;
};

DocumentRecord* defaultsDocument() {
    return documentTableBuilt() ? documentTable().documentAtIndex(scrapDocumentIndex) : nullptr;
}


// Asks the modules through the hook about the item, or a group member by member until one
// answers 0; the block of the last call is left in *block.
void askAboutItem(ItemObject* item, int16_t hook, FrameStyleQueryBlock* block) {
    auto ask = [&](ItemObject* one) {
        const LentObjectRef ref(one);
        block->item = ref.ref();
        block->answer = 0;
        block->mark = 0;
        callHookHandlers(kAskAllModules, hook, block, 0, nullptr);
        return block->answer != 0;
    };
    if (item && item->kind == kItemGroup) {
        for (ItemObject* member : item->members)
            if (!ask(member)) return;
        return;
    }
    ask(item);
}
}  // namespace

bool startupGoesToDefaults() {
    return startupStage <= kStartupRunning && currentDocumentIndex != scrapDocumentIndex && defaultsDocument();
}

DocumentIndex frameStylesDefaultsIndex() { return scrapDocumentIndex; }

FrameCodeParts splitFrameCode(int16_t code) {
    if (code >= kModuleFrameCodeBase) return {static_cast<int16_t>(code - kModuleFrameCodeBase), kFrameCodeModule};
    if (code >= kBuiltinFrameCodeBase) return {static_cast<int16_t>(code - kBuiltinFrameCodeBase), kFrameCodeBuiltin};
    return {code, kFrameCodeDash};
}

int16_t frameCodeOf(int16_t kind, int16_t value) {
    if (kind == kFrameCodeBuiltin) return static_cast<int16_t>(value + kBuiltinFrameCodeBase);
    if (kind == kFrameCodeModule) return static_cast<int16_t>(value + kModuleFrameCodeBase);
    return value;
}

bool frameCodeFits(int16_t kind, int16_t value) {
    if (value < 0) return false;
    if (kind == kFrameCodeModule) return value <= kLargestModuleFrameKey;
    return value < kBuiltinFrameCodeBase;
}

std::vector<FrameStyleEntry> frameStyleEntries(const DocumentRecord* document) {
    return document ? entriesOf(document->tagList.get(kFrameStyleTableCode, kFrameStyleTableIndex))
                    : std::vector<FrameStyleEntry>{};
}

void swapFrameStyleKeys(uint8_t* data, int64_t length) {
    if (!data) return;
    for (int64_t at = 0; at + kEntrySize <= length; at += kEntrySize)
        RecordLayout<FrameStyleEntry>::swapBytes(data + at, kEntrySize);
}

int32_t frameStyleValue(const DocumentRecord* document, int16_t key) {
    if (!document) return -1;
    Handle block = document->tagList.get(kFrameStyleTableCode, kFrameStyleTableIndex);
    if (!block && document->standaloneView) {
        if (const DocumentRecord* defaults = defaultsDocument())
            block = defaults->tagList.get(kFrameStyleTableCode, kFrameStyleTableIndex);
    }
    for (const FrameStyleEntry& e : entriesOf(block))
        if (e.key == key) return static_cast<int32_t>(e.ownerModule);
    return -1;
}

bool removeFrameStyle(int16_t key) {
    DocumentRecord* document = currentDocument();
    if (!document) return false;
    std::vector<FrameStyleEntry> entries = frameStyleEntries(document);
    auto it = std::find_if(entries.begin(), entries.end(), [key](const FrameStyleEntry& e) { return e.key == key; });
    if (it == entries.end()) return false;
    // One undo action with the table as it was; ending its group takes the table after.
    beginUndoAction(kFrameStyleRemovalUndoKind, 0);
    UndoRecord* record = new FrameStyleRemovalUndo(document, entries);
    pushUndoRecord(record);
    entries.erase(it);
    const bool stored = storeEntries(document, entries);
    endUndoGroup();
    endUndoAction();
    return stored;
}

void addFrameStyle(uint32_t ownerModule, int16_t* key) {
    std::unique_ptr<DocumentSwitch> defaults;
    if (startupGoesToDefaults()) defaults = std::make_unique<DocumentSwitch>(scrapDocumentIndex);
    DocumentRecord* document = currentDocument();
    if (!document) return;
    std::vector<FrameStyleEntry> entries = frameStyleEntries(document);
    // The highest free key from n down: of n + 1 candidates at most n are taken. Past the
    // largest key a frame code can name the table takes no more.
    const int32_t n = static_cast<int32_t>(entries.size());
    if (n > kLargestModuleFrameKey) return;
    int32_t k = n;
    while (k > 0 && std::any_of(entries.begin(), entries.end(), [k](const FrameStyleEntry& e) { return e.key == k; }))
        --k;
    FrameStyleEntry entry{};
    entry.ownerModule = ownerModule;
    entry.key = static_cast<int16_t>(k);
    entries.push_back(entry);
    if (!storeEntries(document, entries)) return;
    if (key) *key = entry.key;
}

bool moduleFrameApplies(ItemObject* item, int16_t key, int16_t mode, uint8_t callerByte) {
    if (mode == 0) return true;
    if (mode != 2) return false;
    FrameStyleQueryBlock block{};
    block.key = key;
    block.callerByte = callerByte;
    askAboutItem(item, kFrameStyleAppliesHook, &block);
    return (block.answer & 0xFF) != 0;
}

bool moduleFrameOffered(ItemObject* item, int16_t key, int16_t mode, uint8_t* mark) {
    if (mode == 0) return true;
    if (mode == 1) return item && (item->shapeCode & kShapeCodeMask) == kBuiltinFrameShape;
    if (mode != 2) return false;
    FrameStyleQueryBlock block{};
    block.key = key;
    askAboutItem(item, kFrameStyleOfferedHook, &block);
    if (mark) *mark = block.mark;
    return (block.answer & 0xFF) != 0;
}

bool itemTakesBuiltinFrames(ItemObject* item) {
    if (!item) return false;
    if (item->kind != kItemGroup || isInConstrainedGroup(item))
        return (item->shapeCode & kShapeCodeMask) == kBuiltinFrameShape;
    return std::all_of(item->members.begin(), item->members.end(), itemTakesBuiltinFrames);
}

int32_t apiRemoveFrameStyle(int16_t key) {
    ApiCall call;
    return removeFrameStyle(key) ? 1 : 0;
}

void apiAddFrameStyle(uint32_t ownerModule, int16_t* key) {
    ApiCall call;
    addFrameStyle(ownerModule, key);
}

namespace {
constexpr int32_t kAlertTextParameters = 1000;  // AlertParamText: the parameters are texts
}  // namespace

std::string builtinFrameName(int16_t number) {
    static constexpr int16_t kNamedFrames[] = {5, 10, 13, 15, 16, 17, 18, 19, 20};
    constexpr int32_t kFirstFrameName = 524, kNumberedFrameName = 383;
    for (size_t i = 0; i < std::size(kNamedFrames); ++i)
        if (kNamedFrames[i] == number) return InterfaceStringText(kFirstFrameName + static_cast<int32_t>(i));
    // The number is the first alert parameter, which the text takes at its ^0.
    const std::string digits = std::to_string(number);
    AlertParamText(kAlertTextParameters, 0, reinterpret_cast<intptr_t>(digits.c_str()), 0, 0);
    return AlertExpandText(InterfaceStringText(kNumberedFrameName));
}
