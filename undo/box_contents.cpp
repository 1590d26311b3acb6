#include "undo/box_contents.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "items/ole_object_record.h"
#include "items/current_item.h"
#include "geometry/shape_offset.h"
#include "items/item_deletion.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "items/item_object.h"
#include "items/item_paste.h"
#include "items/item_reference.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "fileformat/handle_guard.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_entry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "document/document_operations.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/clipboard.h"
#include "toolbox/object_refs.h"
#include "text/editing/text_clipboard.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "undo/item_replace_records.h"
#include "undo/item_snapshot.h"
#include "undo/picture_clipboard_record.h"
#include "undo/story_text_model.h"
#include "undo/text_changes.h"
#include "undo/undo_stack.h"

int16_t pendingTool = 0;

bool isItemTool(int16_t tool) { return (tool >= 0 && tool <= 3) || tool == 30 || tool == 31 || tool == 62 || tool == 63; }

namespace {

constexpr int16_t kOperationClear = 1;
constexpr int16_t kOperationCut = 2;
constexpr int16_t kOperationClearContents = 3;
constexpr const char* kPictureRecordFormatName = "Galley Picture Record";
constexpr const char* kScrapMarkFormatName = "Galley Scrap";
constexpr OSErr kNoClipboardRecord = -102;

// Whether the item is worked on as a whole: the item tool, or in the content tool an
// item of a plain shape (codes 1 to 4) that is no text box.
bool actsOnItem(const ItemObject* item) {
    if (pendingTool != kContentTool) return true;
    const uint8_t code = item->shapeCode & 0xFF;
    return code >= 1 && code <= 4 && item->kind != kItemTextBox;
}

PictureBoxItem* pictureBoxOf(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
}

bool pictureLocked(const PictureBoxItem& box) { return box.content()->registry.isLocked(); }

bool hasPicture(const PictureBoxItem& box) { return box.content()->hasPicture(); }

// Hook 446; true when a module refused.
bool modulesRefuse(ItemObject* box, int16_t operation) {
    BoxContentsHookBlock block;
    block.item = ObjectRefOf(box);
    block.operation = operation;
    callHookHandlers(-1, kHookContentsWillGo, &block, 0, nullptr);
    return block.veto != 0;
}

void tellPictureHook(int16_t hook, ItemObject* box) {
    if (countHookHandlers(hook) == 0) return;
    BoxContentsHookBlock block;
    block.item = ObjectRefOf(box);
    callHookHandlers(-1, hook, &block, 0, nullptr);
}

// Hook 580 after a text box's text was cleared; it only reports.
constexpr int16_t kHookTextCleared = 580;

// Deletes the story's selected text as undoable edits and tells the text code where the
// selection is now.
void deleteSelectedText(Story* story) {
    TextBuffer* buffer = story->buffer();
    const int32_t from = story->selectionStart(), to = story->selectionEnd();
    if (to > from) story->deleteText(from, to - from);
    if (buffer) buffer->registry()->setSelection(buffer, from, from, true);
}

// The selected text of a story on the clipboard as 16-bit text ending in 0; nothing for
// an empty selection. False when the clipboard refused it.
bool copySelectedText(Story* story) {
    const int32_t from = story->selectionStart(), to = story->selectionEnd();
    if (to <= from) return true;
    Handle text;
    if (HandleNewInto(&text, (to - from + 1) * 2) != noErr) {
        ReportOsError(memFullErr);
        return false;
    }
    copyStoryText(story->buffer(), from, to - from, HandleAs<uint16_t>(text));
    HandleAs<uint16_t>(text)[to - from] = 0;
    return ClipboardPutOnly(kClipUnicodeText, text);
}

// An action of the command: opened on construction unless one is open already; the one
// opened here can be discarded.
class CommandAction {
public:
    CommandAction(int16_t kind) : openedHere_(!isUndoActionOpen()) { beginUndoAction(kind, 0); }
    ~CommandAction() {
        if (!discarded_) endUndoAction();
    }
    CommandAction(const CommandAction&) = delete;
    CommandAction& operator=(const CommandAction&) = delete;
    void discard() {
        if (!openedHere_ || discarded_) return;
        discardUndo(1, false);
        discarded_ = true;
    }

private:
    bool openedHere_;
    bool discarded_ = false;
};

// Takes the picture out of the box as a replacement of the box (kind 8), so that undo
// brings the box back with its picture.
void takePictureOut(PictureBoxItem& box, bool keepFrame) {
    tellPictureHook(kHookPictureWillGo, &box);
    beginUndoGroup(kItemReplaceKind, 0, &box);
    if (keepFrame) clearPicture(box);
    else removePicture(box);
    setPictureContent(&box, std::make_unique<PlainPictureContent>(), true);
    endUndoGroup();
    tellPictureHook(kHookPictureGone, &box);
}

template <class T>
void put(Handle record, size_t& at, const T& value) {
    std::memcpy(*record + at, &value, sizeof value);
    at += sizeof value;
}

}  // namespace

uint32_t pictureRecordFormat() { return RegisterClipboardFormatA(kPictureRecordFormatName); }
uint32_t scrapMarkFormat() { return RegisterClipboardFormatA(kScrapMarkFormatName); }

// Marks the scrap's copy as the clipboard's newest content. An item's copy empties the
// clipboard first, so that a paste here or in another program never takes older data; a
// text copy keeps the plain text it has just put there.
static void markScrapOnClipboard(uint8_t mark) {
    Handle data = HandleNew(1);
    if (!data) return;
    HandleAs<uint8_t>(data)[0] = mark;
    if (!OpenClipboard(0)) {
        HandleDispose(data);
        return;
    }
    if (mark == kScrapMarkItem) EmptyClipboard();
    if (!SetClipboardData(scrapMarkFormat(), data)) HandleDispose(data);
    CloseClipboard();
}

static int32_t copyToScrapDocument(ItemObject* item, bool mark = true);

// A copy of the text box in the scrap keeps the selected text with its formats: the
// box's text outside the selection is taken out of the copy. Nothing is kept (and the
// clipboard's plain text stands alone) without a selection or scrap document, or when the
// copy fails.
static void keepSelectedTextInScrap(ItemObject* box, const Story* story) {
    DocumentRecord* scrap = documentTableBuilt() ? documentTable().documentAtIndex(scrapDocumentIndex) : nullptr;
    if (!scrap || !scrap->spreads || !story) return;
    const int32_t from = story->selectionStart(), to = story->selectionEnd(), count = story->characterCount();
    if (to <= from || copyToScrapDocument(box, false) != 0) return;
    ItemObject* copy = clipboardSlotBox(kScrapCopySpread);
    Story* kept = copy && copy->kind == kItemTextBox ? textBoxStory(copy) : nullptr;
    if (!kept || kept->characterCount() != count) {
        clearScrapItemOfDocument();
        return;
    }
    suspendUndo(1);
    if (count > to) kept->deleteText(to, count - to);
    if (from > 0) kept->deleteText(0, from);
    suspendUndo(0);
    markScrapOnClipboard(kScrapMarkText);
}

void applyPastedRecord(PictureContent& content, Handle pasted, uint8_t) {
    if (!pasted || HandleSize(pasted) < static_cast<int32_t>(sizeof(PictureClipboardHeader))) return;
    PictureClipboardHeader header;
    std::memcpy(&header, *pasted, sizeof header);
    content.sourceValue = header.contentValues[2];
    content.byteSetting = header.pictureType;
    content.colourSub.colour = header.colourMode;
    content.colourSub.shade = header.contentValues[3];
    content.value32 = header.contentValue;
    content.sourcePair[0] = static_cast<uint32_t>(header.contentValues[0]);
    content.sourcePair[1] = static_cast<uint32_t>(header.contentValues[1]);
    content.flag16 = header.contentFlags[0];
}

Handle buildPictureRecord(const PictureBoxItem& box) {
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    if (!content || !content->hasPicture()) return Handle();
    // The parts: the file's information (1), its extra data (3), the picture's data (6)
    // and the names of its channels (7).
    PictureFileRecord* file = content->fileRecord();
    const Handle legacy = file ? file->buildLegacyInfo() : Handle();  // the record keeps it
    HandleGuard names(file && !file->channelNames.empty() ? file->packChannelNames() : Handle());
    const Handle extra = file ? file->extraData : Handle();
    const auto sizeOf = [](Handle h) { return h ? HandleSize(h) : 0; };
    const int32_t parts[] = {sizeOf(legacy), sizeOf(extra), content->data ? HandleSize(content->data) : 0,
                             sizeOf(names.h)};
    const int64_t total = int64_t(sizeof(PictureClipboardHeader)) + parts[0] + parts[1] + parts[2] + parts[3];
    Handle record;
    if (total > INT32_MAX || HandleNewInto(&record, static_cast<int32_t>(total)) != noErr) return Handle();
    PictureClipboardHeader header{};
    header.layout = kPictureRecordLayout;
    std::memcpy(header.type, kPictureRecordType, sizeof header.type);
    header.pictureType = content->byteSetting;
    header.colourMode = content->colourSub.colour;
    header.contentValue = content->value32;
    header.contentValues[0] = static_cast<int32_t>(content->sourcePair[0]);
    header.contentValues[1] = static_cast<int32_t>(content->sourcePair[1]);
    header.contentValues[2] = content->sourceValue;
    header.contentValues[3] = content->colourSub.shade;
    header.scaleH = header.scaleV = header.scale3 = header.scale4 = 0x10000;
    header.contentFlags[0] = static_cast<uint8_t>(content->flag16);
    // The kind of the picture's entry, which the pasted picture's entry takes.
    if (content->pictureRegistry && content->entryNumber >= 0)
        if (const PictureEntry* entry = content->pictureRegistry->entryMap().findEntry(uint32_t(content->entryNumber)))
            header.contentFlags[1] = static_cast<uint8_t>(entry->entryKind);
    header.boxBytes[0] = box.pictureByte1;
    header.boxBytes[1] = box.pictureByte2;
    header.boxValues[0] = box.pictureFixed1;
    header.boxValues[1] = box.pictureFixed2;
    header.boxByte = box.pictureKindByte;
    header.flags = static_cast<uint16_t>(box.pictureFlags & 0x00FF);
    header.partLength1 = parts[0];
    header.partLength3 = parts[1];
    header.partLength6 = parts[2];
    header.partLength7 = parts[3];
    for (Fixed& scale : header.contentScales) scale = 0x10000;
    header.contentValue100 = file ? static_cast<int16_t>(file->resolution) : 0;
    header.contentValue102 = file ? file->typeInfoByte : 0;
    header.contentValue108 = file ? file->referenceKind : -1;
    size_t at = 0;
    put(record, at, header);
    for (Handle part : {legacy, extra, content->data, names.h}) {
        if (!part || HandleSize(part) == 0) continue;
        std::memcpy(*record + at, *part, static_cast<size_t>(HandleSize(part)));
        at += static_cast<size_t>(HandleSize(part));
    }
    return record;
}

bool copyPictureBoxToClipboard(ItemObject* item) {
    clearScrapItemOfDocument();
    if (Story* story = item && item->kind == kItemTextBox ? textBoxStory(item) : nullptr) {
        suspendUndo(1);
        const bool copied = copySelectedText(story);
        suspendUndo(0);
        if (copied) keepSelectedTextInScrap(item, story);
        return copied;
    }
    PictureBoxItem* box = pictureBoxOf(item);
    if (box && box->oleObject) {
        // An embedded object goes onto the OLE clipboard, with the box's own record.
        Handle record = hasPicture(*box) ? buildPictureRecord(*box) : nullptr;
        const bool copied = copyObjectToClipboard(*box, record, uint16_t(pictureRecordFormat()));
        HandleDispose(record);
        if (copied) return true;
    }
    if (!box || !hasPicture(*box)) return false;
    Handle record = buildPictureRecord(*box);
    if (!record) {
        ReportOsError(memFullErr);
        return false;
    }
    if (!OpenClipboard(0)) {
        HandleDispose(record);
        return false;
    }
    EmptyClipboard();
    const bool stored = SetClipboardData(pictureRecordFormat(), record) != nullptr;
    if (!stored) HandleDispose(record);
    CloseClipboard();
    return stored;
}

int32_t pastePictureContents(ItemObject* item) {
    ApiCall call;
    PictureBoxItem* box = pictureBoxOf(item);
    if (!box) return call.fail(kApiNoObject);
    if (pictureLocked(*box)) return call.fail(kApiLocked);
    Handle held = GetClipboardData(pictureRecordFormat());
    if (!held) return kNoClipboardRecord;
    // The record may come from another process: its lengths are checked before any is
    // used, and an older layout is brought to the present one.
    if (OSErr err = checkPictureRecord(held)) return err;
    Handle upgraded;
    if (HandleAs<PictureClipboardHeader>(held)->layout != kPictureRecordLayout) {
        if (OSErr err = upgradePictureRecord(held, &upgraded)) return err;
    }
    const Handle record = upgraded ? upgraded : held;
    PictureClipboardHeader header;
    std::memcpy(&header, *record, sizeof header);
    // The picture joins the registry of the box's document, with a file record of its own
    // that takes the pasted file's values.
    const DocumentRecord* document = documentOfItem(box);
    PictureRegistry* registry = document ? documentPictureRegistry(*document) : nullptr;
    auto content = std::make_unique<PictureContent>(registry, header.contentValues[2]);
    applyPastedRecord(*content, record, 0);
    OSErr err = noErr;
    // The picture's data is the sixth part, after the file's information, colours, extra
    // data, clipping and table.
    const int32_t dataLength = header.partLength6;
    const int64_t dataAt = int64_t(sizeof header) + int64_t(header.partLength1) + header.partLength2 +
                           header.partLength3 + header.partLength4 + header.partLength5;
    if (header.layout == kPictureRecordLayout && dataLength > 0) {
        err = HandleNewInto(&content->data, dataLength);
        if (err == noErr) std::memcpy(*content->data, *record + dataAt, static_cast<size_t>(dataLength));
    }
    if (err != noErr) {
        HandleDisposeClear(&upgraded);
        return call.fail(err);
    }

    beginUndoGroup(kItemReplaceKind, 0, box);
    box->pictureByte1 = header.boxBytes[0];
    box->pictureByte2 = header.boxBytes[1];
    box->pictureFixed1 = header.boxValues[0];
    box->pictureFixed2 = header.boxValues[1];
    box->pictureKindByte = header.boxByte;
    box->pictureFlags = static_cast<uint16_t>((box->pictureFlags & 0xFF00) | (header.flags & 0x00FF));
    PictureContent* shown = content.get();
    setPictureContent(box, std::move(content), true);
    if (registry && header.layout == kPictureRecordLayout) {
        try {
            PictureFileTable& table = registry->fileTable();
            PictureFileRecord* file = table.addNewRecord(nullptr);
            // The new record's own first use gives way to the content's.
            shown->useFileRecord(file);
            table.removeUser(file, nullptr);
            file->readFromPasteRecord(ShapeHandle(), record, 0);
        } catch (const IdPoolEmpty&) {
            // A table without free ids: the picture comes without its file's record.
        }
    }
    HandleDisposeClear(&upgraded);
    // The record came with an object on the OLE clipboard: the box takes a copy of it too
    // (the box's own object goes only once the copy is made).
    try {
        createFromClipboard(*box, false);
    } catch (const std::bad_alloc&) {
        endUndoGroup();
        return call.fail(memFullErr);
    }
    endUndoGroup();
    return 0;
}

void clearScrapItemOfDocument() {
    if (!documentTableBuilt()) return;
    DocumentRecord* scrap = documentTable().documentAtIndex(scrapDocumentIndex);
    if (!scrap || !scrap->spreads || HandleSize(scrap->spreads) < static_cast<int32_t>(sizeof(ItemObject*))) return;
    auto* spread = static_cast<SpreadRecord*>(HandleAs<ItemObject*>(scrap->spreads)[0]);
    if (!spread || !spread->firstItem) return;
    suspendUndo(1);
    discardItem(spread->firstItem);
    suspendUndo(0);
}

int32_t deletePictureContents(LayoutView*, ItemObject* item, bool keepFrame) {
    PictureBoxItem* box = pictureBoxOf(item);
    if (!box) return 0;
    CommandAction action(kClearUndoKind);
    if (pictureLocked(*box)) return 13;
    if (modulesRefuse(box, kOperationClear)) {
        action.discard();
        return 12;
    }
    takePictureOut(*box, keepFrame);
    return 0;
}

int32_t deleteSelection(bool, int16_t) {
    ApiCall call;
    ItemObject* item = currentItem();
    if (!item) return 0;
    if (actsOnItem(item)) {
        if (item->deleteLock.locked()) return call.fail(kApiLocked);
        deleteItemWithUndo(item, 0);
        return 0;
    }
    if (item->kind == kItemTextBox) {
        Story* story = textBoxStory(item);
        if (!story) return 0;
        if (story->isLocked()) return call.fail(kApiLocked);
        CommandAction action(kClearUndoKind);
        deleteSelectedText(story);
        return 0;
    }
    if (PictureBoxItem* box = pictureBoxOf(item)) {
        if (pictureLocked(*box)) return call.fail(kApiLocked);
        if (!hasPicture(*box)) return 0;
        const int32_t code = deletePictureContents(nullptr, box, false);
        return code ? call.fail(code) : 0;
    }
    return 0;
}

// Copies the item into the scrap document, recording nothing, as the copy of the item
// services makes it (a text box with a copy of its story, groups with their members);
// 0, or the code of the failure, which has been reported (12 when the scrap cannot take it).
static int32_t copyToScrapDocument(ItemObject* item, bool mark) {
    ApiCall call;
    DocumentRecord* scrap = documentTableBuilt() ? documentTable().documentAtIndex(scrapDocumentIndex) : nullptr;
    if (!scrap || !scrap->spreads) return call.fail(kApiStorageFailure);
    if (HandleSize(scrap->spreads) < static_cast<int32_t>(sizeof(ItemObject*))) {
        if (HandleSetSizeChecked(scrap->spreads, static_cast<int32_t>(sizeof(ItemObject*))) != noErr)
            return call.fail(kApiStorageFailure);
        HandleAs<ItemObject*>(scrap->spreads)[0] = new SpreadRecord(scrap->documentId);
    }
    struct Quiet {
        Quiet() { suspendUndo(1); }
        ~Quiet() { suspendUndo(0); }
    } quiet;
    const int32_t code = copyItemToScrap(item, item->documentId, scrap->documentId, 1);
    if (code == 0 && mark) markScrapOnClipboard(kScrapMarkItem);
    return code;
}

int32_t copySelection(bool itemOnly) {
    ApiCall call;
    ItemObject* item = currentItem();
    if (!item) return 0;
    if (itemOnly || actsOnItem(item)) return copyToScrapDocument(item);
    // A box without a selection or picture copies nothing, and the clipboard and the
    // scrap keep what an earlier copy left there.
    if (item->kind == kItemTextBox) {
        const Story* story = textBoxStory(item);
        if (!story || story->selectionEnd() <= story->selectionStart()) return 0;
    } else if (const PictureBoxItem* box = pictureBoxOf(item); !box || !hasPicture(*box)) {
        return 0;
    }
    return copyPictureBoxToClipboard(item) ? 0 : call.fail(kApiStorageFailure);
}

int32_t cutSelection(bool, int16_t) {
    ApiCall call;
    ItemObject* item = currentItem();
    if (!item) return 0;
    if (actsOnItem(item)) {
        if (item->deleteLock.locked()) return call.fail(kApiLocked);
        CommandAction action(kCutUndoKind);
        if (const int32_t code = copyToScrapDocument(item)) {
            action.discard();
            return code;
        }
        deleteItemWithUndo(item, 0);
        return 0;
    }
    if (item->kind == kItemTextBox) {
        Story* story = textBoxStory(item);
        // A caret cuts nothing: the clipboard and the scrap keep the earlier copy.
        if (!story || story->selectionEnd() <= story->selectionStart()) return 0;
        if (story->isLocked()) return call.fail(kApiLocked);
        CommandAction action(kCutUndoKind);
        if (!copyPictureBoxToClipboard(item)) {
            action.discard();
            return call.fail(kApiStorageFailure);
        }
        deleteSelectedText(story);
        return 0;
    }
    PictureBoxItem* box = pictureBoxOf(item);
    if (!box) return 0;
    CommandAction action(kCutUndoKind);
    if (pictureLocked(*box)) return call.fail(kApiLocked);
    // Modules are asked before anything changes, the clipboard included.
    if (modulesRefuse(box, kOperationCut)) {
        action.discard();
        return call.fail(kApiStorageFailure);
    }
    if (!copyPictureBoxToClipboard(box)) {
        action.discard();
        return call.fail(kApiStorageFailure);
    }
    takePictureOut(*box, false);
    return 0;
}

int32_t clearBoxContents(ItemObject* item, Handle* textOut) {
    ApiCall call;
    DocumentRecord* document = item ? openDocumentOfId(item->itemDocumentId()) : nullptr;
    if (!document || document->documentIndex == scrapDocumentIndex) return call.fail(kApiNoObject);
    if (item->kind == kItemTextBox) {
        Story* story = textBoxStory(item);
        if (!story) return 0;
        if (story->isLocked()) return call.fail(kApiLocked);
        CommandAction action(kClearContentsUndoKind);
        // The whole story is kept by one text-edit record; the deletion itself records
        // nothing more.
        auto* record = new TextEditRecord(kTextEditUndoKind, 0);
        record->capture(story);
        UndoRecord* pushed = record;
        pushUndoRecord(pushed);
        suspendUndo(1);
        story->deleteText(0, story->characterCount());
        suspendUndo(0);
        endUndoGroup();
        if (countHookHandlers(kHookTextCleared) > 0) {
            uint8_t block[8] = {};
            callHookHandlers(-1, kHookTextCleared, block, 0, nullptr);
        }
        if (textOut) HandleDisposeClear(textOut);
        return 0;
    }
    PictureBoxItem* box = pictureBoxOf(item);
    if (!box) return 0;
    CommandAction action(kClearContentsUndoKind);
    if (pictureLocked(*box)) return call.fail(kApiLocked);
    if (modulesRefuse(box, kOperationClearContents)) {
        action.discard();
        if (textOut) HandleDisposeClear(textOut);
        return call.fail(kApiStorageFailure);
    }
    takePictureOut(*box, false);
    if (currentItem() != box) storeCurrentItem(box);
    if (textOut) HandleDisposeClear(textOut);
    return 0;
}

void deleteItemRemovingAnchor(ItemObject* item) {
    if (!item) return;
    beginUndoGroupImpl(kItemDeleteKind, 0, item);
    if (item->anchorNumber != 0) {
        removeItemAnchor(item);
    } else if (PictureBoxItem* box = pictureBoxOf(item); box && hasPicture(*box)) {
        removePicture(*box);
        setPictureContent(box, std::make_unique<PlainPictureContent>(), true);
    }
    discardItem(item);
    endUndoGroupImpl();
}

namespace {

// The imported picture of a picture box that the box may move; null for none.
PictureContent* movablePicture(ItemObject* box) {
    PictureContent* picture = box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr;
    return picture && picture->hasPicture() && picture->accepts() && !picture->registry.isLocked() ? picture
                                                                                                   : nullptr;
}

// Where the picture lies on the page: the outline's top-left corner and its offsets.
FixedPoint pictureOnPage(const ItemObject& box, const PictureContent& picture) {
    FixedRect bounds;
    itemBounds(box, &bounds);
    return FixedPoint{bounds.top + picture.offsetDown, bounds.left + picture.offsetAcross};
}

}  // namespace

int32_t setItemFrameWidth(ItemObject* box, Fixed value) {
    constexpr int32_t kNoItem = 4, kFrameFillsBox = 42;
    if (!box) return kNoItem;
    if (value < 0 || value > kMaxLineWidth) return paramErr;
    const Fixed inset = value - frameFieldsOf(*box).frameWidth;
    if (inset == 0) return 0;
    // A frozen item may not change its extent: its outline takes the frame's growth inside.
    const bool frozen = isItemFrozen(box);
    const uint16_t code = box->shapeCode & 0xFF;
    int32_t words[5];
    std::copy_n(box->outline, 5, words);
    // A shape of its own is offset as a whole; any other outline has its bounds inset.
    const bool bounds = frozen && !ownsShapeHandleCode(code);
    if (bounds) {
        words[0] += inset;
        words[1] += inset;
        words[2] -= inset;
        words[3] -= inset;
        if (words[2] < words[0] || words[3] < words[1]) return kFrameFillsBox;
    }
    PictureContent* picture = movablePicture(box);
    const FixedPoint before = picture ? pictureOnPage(*box, *picture) : FixedPoint{};

    // The outline, the width and the picture's offsets undo as one change of the box.
    beginUndoGroupImpl(kItemReplaceKind, 0, box);
    const ItemGeometry old = box->geometry;
    int32_t result = setLineWidthAndStyle(box, value, -1);
    if (result == 0 && bounds) {
        result = box->setItemShape(words, nullptr);
    } else if (ShapeHandle shape = result == 0 && frozen && ownsShapeHandleCode(code) ? itemShapeHandle(*box)
                                                                                      : ShapeHandle{}) {
        result = offsetShapeOutline(OffsetRequest{shape, inset, 0, 0, 0});
        box->invalidateItem(kInvalidateAll);
    }
    if (result != 0) {
        box->setItemGeometry(&old, nullptr);
    } else if (picture) {
        const FixedPoint after = pictureOnPage(*box, *picture);
        // Held to the Fixed range: a move never wraps an offset.
        auto moved = [](Fixed offset, Fixed from, Fixed to) {
            return static_cast<Fixed>(std::clamp<int64_t>(int64_t{offset} + from - to, INT32_MIN, INT32_MAX));
        };
        picture->offsetAcross = moved(picture->offsetAcross, before.h, after.h);
        picture->offsetDown = moved(picture->offsetDown, before.v, after.v);
    }
    endUndoGroupImpl();
    return result;
}
