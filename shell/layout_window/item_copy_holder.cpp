#include "shell/layout_window/item_copy_holder.h"

#include <algorithm>
#include <string>

#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "pictures/boxes/picture_import.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/clipboard.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/ui/file_dialogs.h"
#include "undo/item_snapshot.h"
#include "undo/undo_stack.h"
#include "view/window_drops.h"

namespace {

// The box's outline: two by five inches at an inch from the corner (it is never shown).
constexpr int32_t kHolderOutline[5] = {72 << 16, 72 << 16, 216 << 16, 432 << 16, 0};
constexpr int16_t kRectangleShape = 5;
// The id asked for; another is given when an item holds it.
constexpr int32_t kHolderItemId = 1;

// Undo records nothing while the holder works.
class UndoSuspended {
public:
    UndoSuspended() { suspendUndo(1); }
    ~UndoSuspended() { suspendUndo(0); }
    UndoSuspended(const UndoSuspended&) = delete;
    UndoSuspended& operator=(const UndoSuspended&) = delete;
};

}  // namespace

ItemCopyHolder::ItemCopyHolder(uint8_t kind) : kind(kind) {
    DocumentRecord* layout = currentDocument();
    if (!layout || (kind != kItemTextBox && kind != kItemPictureBox)) return;
    std::string path;
    const bool chosen = kind == kItemTextBox ? FileOpenDialog("Text to share", ".txt", &path)
                                             : FileOpenDialog("Picture to share", ".png", &path);
    if (!chosen) return;
    file = new FileSpec;
    if (FileSpecFromPath(path.c_str(), file) != noErr) return;
    UndoSuspended suspended;
    // The box lies on the layout's first page spread while it is held, as a box shared whole
    // needs (its member item is copied beside it).
    SpreadRecord* spread = documentSpreadAt(*layout, 1);
    if (!spread) return;
    item = newItemOfKindOrNull(kind);
    if (!item) return;
    item->documentId = layout->documentId;
    item->shapeCode = kRectangleShape;
    std::copy_n(kHolderOutline, 5, item->outline);
    registerItemId(item, layout->documentId, kHolderItemId);
    spread->appendItem(item);
    if (kind == kItemTextBox ? readText(path.c_str()) : readPicture(path.c_str())) state = kReady;
}

bool ItemCopyHolder::readText(const char* path) {
    DocumentRecord* layout = currentDocument();
    TextAttributeTables* tables = layout ? documentTextAttributeTables(*layout) : nullptr;
    if (!tables) return false;
    const StoryRef story = tables->createStory(false, kReasonBoxChain, item, nullptr);
    Story* s = storyOf(story);
    if (!s) return false;
    // The box is never composed: it is shared and deleted.
    removePendingRecomposition(item);
    std::u16string text;
    if (!storyTextOfFile(path, &text)) return false;
    if (!text.empty()) s->insertText(0, static_cast<int32_t>(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
    return s->characterCount() == static_cast<int32_t>(text.size());
}

bool ItemCopyHolder::readPicture(const char* path) {
    Handle dib = pictureOfFile(path);
    if (!dib) return false;
    const int32_t pasted = pasteStaticPictureIntoBox(item, kClipDib, dib, false, true);
    HandleDispose(dib);
    return pasted == 0;
}

void ItemCopyHolder::release() {
    {
        UndoSuspended suspended;
        if (item) discardItem(item);
        item = nullptr;
    }
    FileRefDispose(file);
    file = nullptr;
}
