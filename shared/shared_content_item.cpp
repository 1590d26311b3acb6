// The kinds of shared content items: their copies, equivalence, use tests, descriptions,
// stored records and the sharing of text with text boxes.
#include "shared/shared_content_item.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <optional>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/modified_state.h"
#include "document/project_object.h"
#include "document/project_window_context.h"
#include "document/layout_view.h"
#include "items/item_reference.h"
#include "attributes/attribute_dispatcher.h"
#include "shared/shared_box_sets.h"
#include "shared/shared_content_block.h"
#include "shared/shared_content_manager.h"
#include "shared/shared_content_undo.h"
#include "text/composition/recomposition_queue.h"
#include "text/editing/text_box_chains.h"
#include "text/editing/text_clipboard.h"
#include "text/stories/text_buffer.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/string_stream.h"
#include "fileformat/typed_stream.h"
#include "items/item_copy.h"
#include "items/current_item.h"
#include "items/item_creation_undo.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/item_predicates.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "resources/id_pool.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "shared/shared_kind_registry.h"
#include "shared/shared_item_making.h"
#include "shared/shared_picture_contents.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/text_buffer_registry.h"
#include "text/story_module_entries.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "text/text_resource_copy.h"
#include "document/document_model.h"
#include "document/document_table.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"

const char kDefaultTextItemName[] = "Text";
const char kDefaultPictureItemName[] = "Picture";
const char kDefaultBoxItemName[] = "Box";
const char kDefaultModuleItemName[] = "Item";

namespace {

const char kSource[] = "shared_content_item";
constexpr int32_t kReadLine = 56;
// The undo actions of unsharing text, pictures and boxes.
constexpr int16_t kUnshareTextAction = 51;
constexpr int16_t kUnsharePictureAction = 50;
constexpr int16_t kUnshareBoxAction = 45;
constexpr int16_t kPlaceBoxAction = 21;

// Before and after a page item is given its own copy of shared content, modules are told
// with {+8 the page item}.
void tellOwnCopy(int16_t hook, ItemObject* pageItem) {
    if (countHookHandlers(hook) == 0) return;
    LentObjectRef ref(pageItem);
    SharedOwnCopyBlock block{};
    block.item = ref.ref();
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

[[noreturn]] void namesNothing() { throw FileErrorB(kSharedNamesNothing, kSource, kReadLine); }

struct CodeRow {
    int32_t kind;
    uint32_t code;
};
constexpr CodeRow kCodeRows[] = {
    {kSharedTextKind, kSharedTextCode},          {kSharedStoryKind, kSharedStoryCode},
    {kSharedPictureKind, kSharedPictureCode},    {kSharedPictureContentKind, kSharedPictureContentCode},
    {kSharedTextBoxKind, kSharedTextBoxCode},    {kSharedPictureBoxKind, kSharedPictureBoxCode},
    {kSharedNoContentBoxKind, kSharedNoContentBoxCode},
};

bool documentBusy(const ItemObject* item) {
    const DocumentRecord* document = documentOfItem(item);
    return document && document->lockRegistry.isLocked();
}

// The story a text box shows (its default item's for a default item).
Story* storyOfBox(const ItemObject* item) {
    if (!item) return nullptr;
    return storyOf(storyRefOfTextBox(const_cast<ItemObject*>(item)));
}

SharedContentManager* managerOfItem(const ItemObject* item) {
    const DocumentRecord* document = documentOfItem(item);
    return document && document->project ? document->project->projectSharedContent() : nullptr;
}

bool isTextBox(const ItemObject* item) {
    const ItemObject* resolved = item ? resolvePrototypeItem(const_cast<ItemObject*>(item)) : nullptr;
    return resolved && resolved->kind == kItemTextBox;
}

// A text box whose chain holds the registered text box of a page of its spread (that
// page's own text) is not shared, nor is the text of a box whose item property refuses it.
bool textRefusesSharing(ItemObject* item) {
    ItemObject* box = resolvePrototypeItem(item);
    bool onPage = false;
    chainHasBoxOnSamePage(box, &onPage);
    return onPage || itemRefusesSharing(box) || documentSharingBlocked(documentOfItem(box));
}

void readName(TypedStream& stream, StringBuffer& name) {
    // No name longer than an item holds is written: a longer one is damage, never cut.
    if (!StringReadFromStream(stream, name)) namesNothing();
}

// Links the text box to the story with undo and gives back the temporary hold.
int16_t giveTextBoxStory(ItemObject* box, StoryRef story, bool madeNew) {
    Story* s = storyOf(story);
    if (!s) return kShareWrongItem;
    const bool linked = linkBoxToStory(&story, box);
    if (madeNew) s->tables()->detachStory(story, kReasonTemporaryHold, nullptr);
    return linked ? 0 : kShareWrongItem;
}

// The picture box gets a content of its own on the picture, as a replacement of the box so
// that undo brings back what it showed; without memory for the data it keeps what it shows.
int16_t givePictureCopy(ItemObject* box, const PictureContent& picture) {
    std::unique_ptr<PictureContent> given;
    try {
        given = contentOnSamePicture(picture);
    } catch (const std::bad_alloc&) {
        return kShareWrongItem;
    }
    if (!given) return kShareWrongItem;
    UndoGroupScope group(kItemReplaceKind, 0, box);
    setPictureContent(box, std::move(given), true);
    return 0;
}

}  // namespace

StoryRef shareStoryBuffer(StoryRef story, uint32_t reason) {
    Story* s = storyOf(story);
    return s ? s->tables()->shareStory(story, reason, nullptr) : StoryRef();
}

std::unique_ptr<SharedTextItem> makeSharedTextItem(StoryRef story, int32_t mode, bool detached, const char* name) {
    Story* s = storyOf(story);
    if (!s) return nullptr;
    TextAttributeTables* tables = s->tables();
    if (mode != 1) return std::make_unique<SharedTextItem>(tables, story, detached, name);
    const StoryRef own = shareStoryBuffer(story, kReasonReadWithDocument);
    if (!own) return nullptr;
    auto item = std::make_unique<SharedTextItem>(tables, own, detached, name);
    // The item holds the new story now: the tables' own entry for it goes.
    tables->detachStory(own, kReasonReadWithDocument, nullptr);
    return item;
}

std::unique_ptr<SharedStoryItem> makeSharedStoryItem(StoryRef story, bool detached, const char* name) {
    Story* s = storyOf(story);
    return s ? std::make_unique<SharedStoryItem>(s->tables(), story, detached, name) : nullptr;
}

std::unique_ptr<SharedPictureItem> makeSharedPictureItem(PictureContent* content, int32_t, bool detached,
                                                         const char* name) {
    // The item takes a content of its own on the picture in any mode.
    return content ? std::make_unique<SharedPictureItem>(content->pictureRegistry, content, detached, name) : nullptr;
}

std::unique_ptr<SharedPictureContentItem> makeSharedPictureContentItem(PictureContent* content, bool detached,
                                                                       const char* name) {
    return content ? std::make_unique<SharedPictureContentItem>(content->pictureRegistry, content, detached, name)
                   : nullptr;
}

uint32_t typeCodeOfKind(int32_t kind) {
    for (const CodeRow& r : kCodeRows)
        if (r.kind == kind) return r.code;
    return 0;
}

int32_t kindOfTypeCode(uint32_t code) {
    for (const CodeRow& r : kCodeRows)
        if (r.code == code) return r.kind;
    return kSharedNoKind;
}

// ---- the base ----

SharedContentItem::~SharedContentItem() {
    const std::set<SharedContentItem*> owners = keptOwners;
    for (SharedContentItem* owner : owners) owner->forgetContentItem();
    const std::set<SharedContentUndoRecord*> naming = records;
    for (SharedContentUndoRecord* record : naming) record->forgetItem();
    ObjectRefRelease(this);
}

namespace {
// The lines of the content kinds: each box keeps its own content, or all show one object.
constexpr int32_t kSharedContentLineText = 671;
constexpr int32_t kSharedObjectLineText = 672;
}  // namespace

void SharedContentItem::appendDescription(std::string& text) const {
    text += name.view();
    SharedItemDescription d;
    describe(d);
    if (d.kind == kSharedTextKind || d.kind == kSharedPictureKind)
        text += ": " + InterfaceStringText(kSharedContentLineText);
    else if (d.kind == kSharedStoryKind || d.kind == kSharedPictureContentKind)
        text += ": " + InterfaceStringText(kSharedObjectLineText);
}

bool SharedContentItem::canShareWith(ItemObject*, int32_t* code) const {
    if (code) *code = kShareRefused;
    return false;
}

bool SharedContentItem::canPlaceIn(const DocumentRecord*, int32_t* code) const {
    if (code) *code = kShareRefused;
    return false;
}

bool SharedBoxItem::canPlaceIn(const DocumentRecord* document, int32_t* code) const {
    const int32_t answer = !document                         ? kShareRefused
                           : document->lockRegistry.isLocked() ? kShareLocked
                           : documentSharingBlocked(document)  ? kShareRefused
                                                               : 0;
    if (code) *code = answer;
    return answer == 0;
}

namespace {
// The link kind of an item's registry under its content's.
constexpr int32_t kContentRegistryLink = 2;
}  // namespace

void SharedContentItem::attachedToManager() {
    for (ListenerRegistry* registry : contentRegistries())
        if (registry && attachRegistry(listeners, *registry, kContentRegistryLink)) contentLinks_.push_back(registry);
}

void SharedContentItem::detachedFromManager() {
    // A content registry that ended has left the item's parents already.
    for (ListenerRegistry* registry : contentLinks_)
        if (listeners.parents.count(registry)) detachRegistry(listeners, *registry);
    contentLinks_.clear();
}

std::vector<ListenerRegistry*> SharedTextItem::contentRegistries() const {
    Story* held = story();
    return {held && held->buffer() ? &held->buffer()->listeners() : nullptr};
}

std::vector<ListenerRegistry*> SharedStoryItem::contentRegistries() const {
    Story* held = story();
    if (!held) return {};
    return {&held->listeners(), held->buffer() ? &held->buffer()->listeners() : nullptr};
}

std::vector<ListenerRegistry*> SharedPictureItem::contentRegistries() const {
    PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    return {record ? &record->listeners : nullptr};
}

std::vector<ListenerRegistry*> SharedPictureContentItem::contentRegistries() const {
    if (!content) return {};
    PictureFileRecord* record = content->fileRecord();
    return {&content->registry, record ? &record->listeners : nullptr};
}

void SharedContentItem::copyCommonTo(SharedContentItem& other) const {
    other.name.assign(name.view());
    other.detached = detached;
}

void SharedContentItem::writeRecord(TypedStream& stream) const {
    StringWriteToStream(name, stream);
    stream.write(id);
    stream.write(detached);
    writeFields(stream);
}

void SharedContentItem::readRecord(TypedStream& stream, SharedDocumentSource& source) {
    readName(stream, name);
    stream.read(id);
    stream.read(detached);
    // Any byte but 0 is set.
    detached = detached ? 1 : 0;
    readFields(stream, source);
}

// ---- text kinds ----

SharedTextItem::SharedTextItem(TextAttributeTables* tables, StoryRef story, bool detachedCopy, const char* itemName)
    : store(tables) {
    detached = detachedCopy ? 1 : 0;
    name.assign(itemName ? itemName : kDefaultTextItemName);
    if (!store || !story) return;
    if (detachedCopy) {
        // The copy is made with the hold of a shared item.
        content = store->copyStory(story, kReasonSharedContent, nullptr);
    } else {
        hold(story);
    }
}

void SharedTextItem::hold(StoryRef story) {
    content = story;
    store->attachStory(story, kReasonSharedContent, nullptr);
}

SharedTextItem::~SharedTextItem() {
    if (store && content && store->isRegistered(content)) store->detachStory(content, heldReason(), nullptr);
}

uint32_t SharedTextItem::heldReason() const { return kept_ ? kReasonTemporaryHold : kReasonSharedContent; }

void SharedTextItem::keepAlive() {
    if (kept_ || !store || !content || !store->isRegistered(content)) return;
    store->attachStory(content, kReasonTemporaryHold, nullptr);
    store->detachStory(content, kReasonSharedContent, nullptr);
    kept_ = 1;
}

void SharedTextItem::prepareReinsert() {
    if (!kept_ || !store || !content || !store->isRegistered(content)) return;
    store->attachStory(content, kReasonSharedContent, nullptr);
    store->detachStory(content, kReasonTemporaryHold, nullptr);
    kept_ = 0;
}

std::unique_ptr<SharedContentItem> SharedTextItem::clone() const {
    auto copy = std::make_unique<SharedTextItem>(store);
    copyCommonTo(*copy);
    if (content) copy->hold(content);
    return copy;
}

std::unique_ptr<SharedContentItem> SharedStoryItem::clone() const {
    auto copy = std::make_unique<SharedStoryItem>(store);
    copyCommonTo(*copy);
    if (content) copy->hold(content);
    return copy;
}

std::unique_ptr<SharedContentItem> SharedTextItem::duplicateInto(std::unique_ptr<SharedTextItem> made,
                                                                  DocumentRecord& layout) const {
    TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr;
    if (!content || !store || !tables) return nullptr;
    // Within its tables a plain story copy; into another project's tables the text goes run
    // by run, its formats' fonts, colours and styles found or brought over there.
    const StoryRef copy = tables == store ? store->copyStory(content, kReasonTemporaryHold, nullptr)
                                          : copyStoryIntoTables(story(), tables, kReasonTemporaryHold);
    if (!copy) return nullptr;
    copyCommonTo(*made);
    made->store = tables;
    made->hold(copy);
    tables->detachStory(copy, kReasonTemporaryHold, nullptr);
    return made;
}

std::unique_ptr<SharedContentItem> SharedTextItem::duplicate(DocumentRecord& layout) const {
    return duplicateInto(std::make_unique<SharedTextItem>(store), layout);
}

std::unique_ptr<SharedContentItem> SharedStoryItem::duplicate(DocumentRecord& layout) const {
    return duplicateInto(std::make_unique<SharedStoryItem>(store), layout);
}

bool SharedTextItem::equivalent(const SharedContentItem& other) const {
    if (other.typeCode() != typeCode()) return false;
    const Story* mine = story();
    const Story* theirs = static_cast<const SharedTextItem&>(other).story();
    return mine && theirs && mine->buffer() && mine->buffer() == theirs->buffer();
}

bool SharedStoryItem::equivalent(const SharedContentItem& other) const {
    return other.typeCode() == typeCode() && content && static_cast<const SharedTextItem&>(other).content == content;
}

bool SharedTextItem::uses(const ItemObject* pageItem) const {
    if (detached || !isTextBox(pageItem)) return false;
    const Story* shown = storyOfBox(pageItem);
    const Story* mine = story();
    return shown && mine && shown->buffer() == mine->buffer();
}

bool SharedStoryItem::uses(const ItemObject* pageItem) const {
    if (detached || !isTextBox(pageItem)) return false;
    const Story* shown = storyOfBox(pageItem);
    return shown && shown == story();
}

void SharedTextItem::describe(SharedItemDescription& out) const {
    out = SharedItemDescription{};
    out.kind = kSharedTextKind;
    out.object = content.ref();
    out.detached = detached;
}

void SharedStoryItem::describe(SharedItemDescription& out) const {
    SharedTextItem::describe(out);
    out.kind = kSharedStoryKind;
    // The reference that the held story names as its own.
    if (const Story* s = story()) out.object = s->ref().ref();
}

int16_t SharedTextItem::shareWith(ItemObject* pageItem) {
    if (!isTextBox(pageItem) || !story()) return kShareWrongItem;
    // A new story on the held text buffer, or a copy of the text for a detached item.
    const StoryRef given = detached ? store->copyStory(content, kReasonTemporaryHold, nullptr)
                                    : shareStoryBuffer(content, kReasonTemporaryHold);
    if (!given) return kShareWrongItem;
    return giveTextBoxStory(pageItem, given, true);
}

int16_t SharedStoryItem::shareWith(ItemObject* pageItem) {
    if (!isTextBox(pageItem) || !story()) return kShareWrongItem;
    if (!detached) return giveTextBoxStory(pageItem, content, false);
    const StoryRef copy = store->copyStory(content, kReasonTemporaryHold, nullptr);
    if (!copy) return kShareWrongItem;
    return giveTextBoxStory(pageItem, copy, true);
}

void SharedTextItem::unshareFrom(ItemObject* pageItem) {
    if (detached || !uses(pageItem)) return;
    Story* shown = storyOfBox(pageItem);
    if (!shown) return;
    tellOwnCopy(kHookBeforeOwnCopy, resolvePrototypeItem(pageItem));
    const StoryRef copy = shown->tables()->copyStory(shown->ref(), kReasonTemporaryHold, nullptr);
    if (copy) giveTextBoxStory(pageItem, copy, true);
    tellOwnCopy(kHookAfterOwnCopy, resolvePrototypeItem(pageItem));
    if (!copy) return;
    if (DocumentRecord* document = documentOfItem(pageItem)) setDocumentModifiedState(*document, kStateEdited);
}

ItemObject* SharedTextItem::firstChangeableUser() const {
    for (ItemObject* box : pageItemUsers())
        if (!documentBusy(box)) return box;
    return nullptr;
}

std::vector<ItemObject*> SharedTextItem::pageItemUsers() const {
    std::vector<ItemObject*> out;
    const Story* mine = story();
    if (!mine || !store) return out;
    for (const auto& [ref, count] : store->storyUses()) {
        const Story* s = storyOf(ref);
        if (!s || s->buffer() != mine->buffer()) continue;
        for (ItemObject* box : store->attachedItems(s))
            if (this->uses(box) && std::find(out.begin(), out.end(), box) == out.end()) out.push_back(box);
    }
    return out;
}

void SharedTextItem::unshareAll() {
    if (detached) return;
    beginUndoAction(kUnshareTextAction, 0);
    // Each pass gives one user its own text; a user whose document is locked is skipped.
    std::set<ItemObject*> tried;
    while (ItemObject* box = firstChangeableUser()) {
        if (!tried.insert(box).second) break;
        unshareFrom(box);
    }
    endUndoAction();
}

bool SharedTextItem::canShareWith(ItemObject* pageItem, int32_t* code) const {
    int32_t answer = 0;
    const Story* shown = storyOfBox(pageItem);
    if (!isTextBox(pageItem) || !shown || textRefusesSharing(pageItem) || uses(pageItem)) answer = kShareRefused;
    else if (shown->buffer() && shown->buffer()->listeners().isLocked()) answer = kShareLocked;
    else if (const_cast<Story*>(shown)->listeners().isLocked()) answer = kShareLocked;
    if (code) *code = answer;
    return answer == 0;
}

bool SharedStoryItem::canShareWith(ItemObject* pageItem, int32_t* code) const {
    int32_t answer = 0;
    const Story* shown = storyOfBox(pageItem);
    if (!isTextBox(pageItem) || !shown || textRefusesSharing(pageItem) || uses(pageItem)) answer = kShareRefused;
    else if (shown->buffer() && shown->buffer()->listeners().isLocked()) answer = kShareLocked;
    else if (documentBusy(pageItem)) {
        // In a locked document a box may take the story only when its text is shared
        // already: then its own text does not change.
        answer = kShareLocked;
        if (SharedContentManager* manager = managerOfItem(pageItem))
            for (SharedContentItem* item : manager->collectUsers(pageItem))
                if (item->typeCode() == kSharedTextCode) answer = 0;
    }
    if (code) *code = answer;
    return answer == 0;
}

std::vector<int32_t> SharedTextItem::takeOverFrom(ItemObject* pageItem) {
    std::vector<int32_t> pieces;
    Story* held = story();
    Story* source = storyOfBox(pageItem);
    // A source on the held text buffer shows the held text already: emptying the held
    // story first would empty the source with it.
    if (detached || !held || !source || source->buffer() == held->buffer()) return pieces;
    const int32_t total = source->characterCount();
    // An anchored item cannot be carried into the held text: the held text stays as it is.
    int32_t anchor = 0;
    uint32_t anchorClass = 0;
    if (total > 0 && source->nextRunBoundary(&anchor, 1, kRunClassAnchoredItem, &anchorClass, total)) return pieces;
    beginUndoAction(kUnshareTextAction, 0);
    if (held->characterCount() > 0) held->deleteText(0, held->characterCount());
    // The held story's own typing format comes back after the copy has used it.
    const CharacterAttributes typing = held->typingAttributes();
    const int32_t typingStyle = held->characterStyleId();
    // The last paragraph, which no paragraph end closes, takes the format of the source's
    // last one; each paragraph ended in the copy then takes its own.
    if (source->paragraphRunCount() > 0) {
        std::optional<TextResourceCopy> map;
        if (source->tables() != held->tables()) map.emplace(copyDocumentOfStory(source), copyDocumentOfStory(held));
        copyParagraphFormatOfRun(source, source->paragraphRunCount() - 1, held, 0, map ? &*map : nullptr);
    }
    // Pieces of at most 4,096 characters, each ending at a run or paragraph end, with
    // their character formats.
    constexpr int32_t kPiece = 4096;
    copyStoryPieces(source, 0, total, held, 0, std::min(total, kPiece), &pieces);
    held->typingAttributes() = typing;
    held->setCharacterStyleId(typingStyle);
    if (TextBufferRegistry* registry = held->textStore(); registry && held->buffer())
        registry->setTypingAttributes(held->buffer(), typing);
    // The boxes of the held text compose it anew.
    flushPendingRecomposition(1);
    endUndoAction();
    return pieces;
}

void SharedTextItem::writeFields(TypedStream& stream) const {
    const Story* s = story();
    stream.write(static_cast<uint32_t>(s ? s->storyId() : 0));
}

void SharedTextItem::readFields(TypedStream& stream, SharedDocumentSource& source) {
    uint32_t storyId = 0;
    stream.read(storyId);
    store = source.textTables();
    const StoryRef story = store ? store->storyById(storyId) : StoryRef();
    // The item needs its story: an id that names none is damage.
    if (!story) namesNothing();
    hold(story);
}

// ---- picture kinds ----

SharedPictureItem::SharedPictureItem(PictureRegistry* registry, PictureContent* picture, bool detachedCopy,
                                     const char* itemName)
    : store(registry) {
    detached = detachedCopy ? 1 : 0;
    name.assign(itemName ? itemName : kDefaultPictureItemName);
    if (picture) hold(std::shared_ptr<PictureContent>(duplicatePictureContent(*picture)));
}

SharedPictureItem::SharedPictureItem(PictureRegistry* registry, std::shared_ptr<PictureContent> picture,
                                     bool detachedCopy, const char* itemName)
    : store(registry) {
    detached = detachedCopy ? 1 : 0;
    name.assign(itemName ? itemName : kDefaultPictureItemName);
    hold(std::move(picture));
}

namespace {

// The registry that counts a held content's uses now (null once it went).
PictureRegistry* countingRegistry(const PictureContent& content) {
    return ObjectFromRefAs<PictureRegistry>(content.registeredIn);
}

}  // namespace

void SharedPictureItem::hold(std::shared_ptr<PictureContent> picture) {
    letGo();
    held_ = std::move(picture);
    content = held_.get();
    if (!content) return;
    // The registry of the picture counts each holder under the shared item's reason and
    // gives the held content its key, the id the stored form names.
    PictureRegistry* registry = store ? store : content->pictureRegistry;
    if (PictureRegistry* counting = countingRegistry(*content)) {
        counting->addReference(*content, kReasonSharedItem, nullptr);
    } else if (registry) {
        registry->registerUnderFreeId(*content, kReasonSharedItem, nullptr);
    }
}

void SharedPictureItem::letGo() {
    if (content)
        if (PictureRegistry* counting = countingRegistry(*content)) {
            // The last holder's use takes the content out of the registry; the holders
            // delete it together.
            counting->releaseReference(*content, kept_ ? kReasonUndo : kReasonSharedItem, nullptr);
        }
    held_.reset();
    content = nullptr;
    kept_ = 0;
}

void SharedPictureItem::keepAlive() {
    PictureRegistry* counting = content ? countingRegistry(*content) : nullptr;
    if (kept_ || !counting) return;
    // The new use first: the content never drops to no use between the two.
    counting->addReference(*content, kReasonUndo, nullptr);
    counting->releaseReference(*content, kReasonSharedItem, nullptr);
    kept_ = 1;
}

void SharedPictureItem::prepareReinsert() {
    PictureRegistry* counting = content ? countingRegistry(*content) : nullptr;
    if (!kept_ || !counting) return;
    counting->addReference(*content, kReasonSharedItem, nullptr);
    counting->releaseReference(*content, kReasonUndo, nullptr);
    kept_ = 0;
}

SharedPictureItem::~SharedPictureItem() { letGo(); }

bool SharedPictureItem::storable(int32_t) const { return content && countingRegistry(*content) && content->contentId >= 0; }

std::unique_ptr<SharedContentItem> SharedPictureItem::clone() const {
    return std::unique_ptr<SharedContentItem>(new SharedPictureItem(store, held_, detached != 0, name.c_str()));
}

std::unique_ptr<SharedContentItem> SharedPictureContentItem::clone() const {
    return std::unique_ptr<SharedContentItem>(
        new SharedPictureContentItem(store, held_, detached != 0, name.c_str()));
}

namespace {
// The colour list of the layout whose model owns the registry; null when no open layout does.
ColourTable* coloursOfRegistry(const PictureRegistry* registry) {
    if (!registry || !documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    for (DocumentIndex i = table.nextValidDocumentIndex(-1); i >= 0; i = table.nextValidDocumentIndex(i))
        if (DocumentRecord* record = table.documentAtIndex(i); record && record->model &&
                                                               record->model->pictureRegistry == registry)
            return record->model->colourTable;
    return nullptr;
}

// A picture copied into another colour list names that list's colours: the picture colour
// and the background found or made there as copied text finds its colours; one that cannot
// be had falls back to the plain colouring (picture colour 1, no background).
void mapPictureColours(PictureContent& copy, ColourTable* from, ColourTable* to) {
    if (!from || !to || from == to) return;
    TextResourceCopy maps(TextCopyDocument{nullptr, from}, TextCopyDocument{nullptr, to});
    const int16_t picture = maps.colourFor(copy.colourSub.colour);
    copy.colourSub.colour = picture == kColourUnmappable ? int16_t{1} : picture;
    const int16_t background = maps.colourFor(copy.backgroundColour.colourId);
    copy.backgroundColour.colourId = background == kColourUnmappable ? int16_t{0} : background;
}
}  // namespace

std::unique_ptr<SharedContentItem> SharedPictureItem::duplicateInto(std::unique_ptr<SharedPictureItem> made,
                                                                     DocumentRecord& layout) const {
    PictureRegistry* registry = layout.model ? layout.model->pictureRegistry : nullptr;
    if (!content || !registry) return nullptr;
    std::unique_ptr<PictureContent> fresh;
    PictureFileRecord* own = nullptr;
    PictureFileTable& table = registry->fileTable();
    try {
        fresh = duplicatePictureContent(*content);
        // A file record of its own, a copy of the held one's in the layout's table: the
        // duplicate shows the same picture but is not the same picture data.
        if (const PictureFileRecord* record = content->fileRecord()) own = table.addCopiedRecord(*record, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const IdPoolEmpty&) {
        return nullptr;
    }
    fresh->pictureRegistry = registry;
    mapPictureColours(*fresh, coloursOfRegistry(content->pictureRegistry), layout.model->colourTable);
    if (own) {
        // A new record starts with a use of its own, which the content's use replaces.
        fresh->useFileRecord(own);
        table.removeUser(own, nullptr);
    }
    copyCommonTo(*made);
    made->store = registry;
    made->hold(std::shared_ptr<PictureContent>(fresh.release()));
    return made;
}

std::unique_ptr<SharedContentItem> SharedPictureItem::duplicate(DocumentRecord& layout) const {
    return duplicateInto(std::make_unique<SharedPictureItem>(store), layout);
}

std::unique_ptr<SharedContentItem> SharedPictureContentItem::duplicate(DocumentRecord& layout) const {
    return duplicateInto(std::make_unique<SharedPictureContentItem>(store), layout);
}

bool SharedPictureItem::equivalent(const SharedContentItem& other) const {
    if (other.typeCode() != typeCode()) return false;
    const PictureContent* theirs = static_cast<const SharedPictureItem&>(other).content;
    return content && theirs && samePictureData(*content, *theirs);
}

bool SharedPictureContentItem::equivalent(const SharedContentItem& other) const {
    return other.typeCode() == typeCode() && content && static_cast<const SharedPictureItem&>(other).content == content;
}

bool SharedPictureItem::uses(const ItemObject* pageItem) const {
    if (detached || !pageItem || !content) return false;
    ItemObject* box = resolvePrototypeItem(const_cast<ItemObject*>(pageItem));
    const PictureContent* theirs = box && box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr;
    return theirs && samePictureData(*theirs, *content);
}

void SharedPictureItem::describe(SharedItemDescription& out) const {
    out = SharedItemDescription{};
    out.kind = kSharedPictureKind;
    out.object = content ? ObjectRefOf(content) : 0;
    out.detached = detached;
}

void SharedPictureContentItem::describe(SharedItemDescription& out) const {
    SharedPictureItem::describe(out);
    out.kind = kSharedPictureContentKind;
}

int16_t SharedPictureItem::shareWith(ItemObject* pageItem) {
    ItemObject* box = pageItem ? resolvePrototypeItem(pageItem) : nullptr;
    if (!box || box->kind != kItemPictureBox || !content) return kShareWrongItem;
    return givePictureCopy(box, *content);
}

void SharedPictureItem::unshareFrom(ItemObject* pageItem) {
    if (detached || !uses(pageItem)) return;
    ItemObject* box = resolvePrototypeItem(pageItem);
    const PictureContent* present = pictureContentOf(box);
    if (!present) return;
    // The box takes a content of its own made from its present one, whose file record is
    // a copy of its own: it shows the same picture but no longer the shared one.
    PictureFileRecord* record = present->fileRecord();
    PictureRegistry* registry = pictureRegistryOfItem(box);
    PictureFileTable* table = record ? record->table : registry ? &registry->fileTable() : nullptr;
    if (!table) return;
    std::unique_ptr<PictureContent> own;
    try {
        own = duplicatePictureContent(*present);
    } catch (const std::bad_alloc&) {
        return;  // without memory for the data the box stays a user
    }
    PictureFileRecord* ownRecord = nullptr;
    try {
        ownRecord = record ? table->addCopiedRecord(*record, nullptr) : table->addNewRecord(nullptr);
    } catch (const IdPoolEmpty&) {
        return;  // a table without free ids: the box stays a user
    }
    tellOwnCopy(kHookBeforeOwnCopy, box);
    // A new record starts with a use of its own, which the content's use replaces.
    own->useFileRecord(ownRecord);
    table->removeUser(ownRecord, nullptr);
    // As a replacement of the box, so that undo brings the shared picture back.
    {
        // The group closes whether or not it made a record: an open one would stop every
        // later change from being recorded.
        UndoGroupScope group(kItemReplaceKind, 0, box);
        setPictureContent(box, std::move(own), true);
    }
    tellOwnCopy(kHookAfterOwnCopy, box);
    if (DocumentRecord* document = documentOfItem(pageItem)) setDocumentModifiedState(*document, kStateEdited);
}

std::vector<ItemObject*> SharedPictureItem::changeableUsers() const {
    std::vector<ItemObject*> out;
    for (ItemObject* box : pageItemUsers())
        if (!documentBusy(box)) out.push_back(box);
    return out;
}

std::vector<ItemObject*> SharedPictureItem::pageItemUsers() const {
    std::vector<ItemObject*> out;
    PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    if (!record || !record->table) return out;
    const auto users = record->table->users.find(record);
    if (users == record->table->users.end()) return out;
    for (const PictureContent* user : users->second) {
        ItemObject* box = user == content ? nullptr : user->shownBy;
        if (box && this->uses(box) && std::find(out.begin(), out.end(), box) == out.end()) out.push_back(box);
    }
    return out;
}

int32_t SharedPictureItem::takeOverFrom(ItemObject* pageItem) {
    ItemObject* box = pageItem ? resolvePrototypeItem(pageItem) : nullptr;
    const PictureContent* source = box ? pictureContentOf(box) : nullptr;
    if (detached || !content || !source || !uses(box)) return 0;
    beginUndoAction(kUnsharePictureAction, 0);
    if (source != content) content->copySettingsFrom(*source);
    // Each other user changes as a replacement of its box, so that undo puts it back.
    int32_t changed = 0;
    for (ItemObject* user : changeableUsers()) {
        PictureContent* theirs = pictureContentOf(user);
        if (user == box || !theirs) continue;
        UndoGroupScope group(kItemReplaceKind, 0, user);
        theirs->copySettingsFrom(*source);
        ++changed;
    }
    if (PictureRegistry* registry = content->pictureRegistry ? content->pictureRegistry : store)
        registry->pictureDataChanged(content->fileRecord());
    endUndoAction();
    return changed;
}

void SharedPictureItem::unshareAll() {
    if (detached) return;
    beginUndoAction(kUnsharePictureAction, 0);
    // Each pass gives one user a picture of its own; a user whose document is locked is
    // skipped.
    std::set<ItemObject*> tried;
    for (;;) {
        const std::vector<ItemObject*> users = changeableUsers();
        if (users.empty() || !tried.insert(users.front()).second) break;
        unshareFrom(users.front());
    }
    endUndoAction();
}

namespace {

// The picture box of a page item (its default item's for a default item) with its
// picture content, or null.
PictureContent* sharablePicture(ItemObject* pageItem) {
    ItemObject* box = pageItem ? resolvePrototypeItem(pageItem) : nullptr;
    if (!box || box->kind != kItemPictureBox || itemRefusesSharing(box) || documentSharingBlocked(documentOfItem(box)))
        return nullptr;
    return pictureContentOf(box);
}

// The picture data of a content are busy: the listeners of its file record are locked.
bool pictureDataLocked(const PictureContent& content) {
    const PictureFileRecord* record = content.fileRecord();
    return record && record->listeners.isLocked();
}

}  // namespace

// ShPi: a locked picture or content refuses; the layout's lock does not matter, since
// the box keeps a content of its own.
bool SharedPictureItem::canShareWith(ItemObject* pageItem, int32_t* code) const {
    PictureContent* theirs = sharablePicture(pageItem);
    int32_t answer = 0;
    if (!theirs || uses(pageItem)) answer = kShareRefused;
    else if (pictureDataLocked(*theirs) || theirs->registry.isLocked()) answer = kShareLocked;
    if (code) *code = answer;
    return answer == 0;
}

// ShPs: in a locked layout a box may take the content only when it shows a shared
// picture already.
bool SharedPictureContentItem::canShareWith(ItemObject* pageItem, int32_t* code) const {
    PictureContent* theirs = sharablePicture(pageItem);
    int32_t answer = 0;
    if (!theirs || uses(pageItem)) answer = kShareRefused;
    else if (pictureDataLocked(*theirs)) answer = kShareLocked;
    else if (documentBusy(pageItem)) {
        answer = kShareLocked;
        if (SharedContentManager* manager = managerOfItem(pageItem))
            for (SharedContentItem* item : manager->collectUsers(pageItem))
                if (item->typeCode() == kSharedPictureCode) answer = 0;
    }
    if (code) *code = answer;
    return answer == 0;
}

void SharedPictureItem::writeFields(TypedStream& stream) const {
    // Only a content its registry counts is stored (storable), under its id there.
    stream.write(static_cast<uint32_t>(content && content->contentId >= 0 ? content->contentId : -1));
}

void SharedPictureItem::readFields(TypedStream& stream, SharedDocumentSource& source) {
    uint32_t key = 0;
    stream.read(key);
    store = source.pictureRegistry();
    // The key names a content that the file stores for shared items, read into this
    // document's registry; never a box's content, nor one another project holds.
    std::shared_ptr<PictureContent> found = source.storedPicture(key);
    if (!found || found->pictureRegistry != store) namesNothing();
    hold(std::move(found));
}

// ---- box kinds ----

SharedBoxItem::SharedBoxItem(SharedDocumentSource* source, ItemObject* pageItem, int32_t set, bool detachedBox,
                             const char* itemName)
    : attributeSet(set), documentSource(source) {
    detached = detachedBox ? 1 : 0;
    name.assign(itemName ? itemName : kDefaultBoxItemName);
    setMemberItem(pageItem);
}

ItemObject* SharedBoxItem::memberItem() const {
    return memberId_ < 0 ? nullptr : itemById(memberDocumentId_, memberId_);
}

bool SharedBoxItem::storable(int32_t documentId) const {
    const ItemObject* member = memberItem();
    return member && (documentId < 0 || member->itemDocumentId() == documentId);
}

void SharedBoxItem::setMemberItem(ItemObject* item) {
    const int32_t oldDocument = memberDocumentId_, oldId = memberId_;
    memberDocumentId_ = item ? item->itemDocumentId() : -1;
    memberId_ = item ? item->itemId : -1;
    retainBoxMember(memberDocumentId_, memberId_);
    releaseBoxMember(oldDocument, oldId);
}

SharedBoxItem::~SharedBoxItem() {
    releaseBoxMember(memberDocumentId_, memberId_);
    if (contentItem_ && !contentShared_) delete contentItem_;
    else if (contentItem_) contentItem_->keptOwners.erase(this);
}

void SharedBoxItem::attachedToManager() {
    SharedContentItem::attachedToManager();
    ItemObject* member = memberItem();
    if (!member) return;
    if (!memberFlag && (readFromFile_ ? setHeldForReadMember(SetFamily::record, member, attributeSet)
                                      : holdSetForMember(SetFamily::record, member, attributeSet)))
        memberFlag = 1;
    holdTextSet(member, true);
    readFromFile_ = 0;
}

void SharedBoxItem::detachedFromManager() {
    ItemObject* member = memberItem();
    // The text's set first, then the item's, the reverse of storing.
    if (member) holdTextSet(member, false);
    SharedContentItem::detachedFromManager();
    if (!memberFlag) return;
    memberFlag = 0;
    releaseSetOfMember(SetFamily::record, member, attributeSet);
}

void SharedTextBoxItem::holdTextSet(ItemObject* member, bool hold) {
    if (hold && !textMemberFlag &&
        (readFromFile_ ? setHeldForReadMember(SetFamily::textBox, member, textAttributeSet)
                       : holdSetForMember(SetFamily::textBox, member, textAttributeSet)))
        textMemberFlag = 1;
    if (!hold && textMemberFlag) {
        textMemberFlag = 0;
        releaseSetOfMember(SetFamily::textBox, member, textAttributeSet);
    }
}

void SharedBoxItem::forgetContentItem() {
    if (contentItem_ && contentShared_) contentItem_->keptOwners.erase(this);
    contentItem_ = nullptr;
    contentShared_ = 0;
}

void SharedBoxItem::setContentShared(bool shared) {
    // A box that owns its content item is none of the item's kept owners.
    if (contentItem_ && contentShared_ && !shared) contentItem_->keptOwners.erase(this);
    contentShared_ = shared ? 1 : 0;
}

bool SharedBoxItem::hasContentItem() const { return true; }

void SharedBoxItem::keepAlive() {
    if (contentItem_ && !contentShared_) contentItem_->keepAlive();
}

void SharedBoxItem::prepareReinsert() {
    if (contentItem_ && !contentShared_) contentItem_->prepareReinsert();
}

void SharedBoxItem::setContentItem(SharedContentItem* item) {
    if (item == contentItem_) return;
    if (contentItem_ && !contentShared_) delete contentItem_;
    else if (contentItem_) contentItem_->keptOwners.erase(this);
    contentItem_ = item;
}

void SharedBoxItem::cloneInto(SharedBoxItem& copy) const {
    copyCommonTo(copy);
    copy.attributeSet = attributeSet;
    copy.withContent = 1;
    copy.memberDocumentId_ = memberDocumentId_;
    copy.memberId_ = memberId_;
    retainBoxMember(memberDocumentId_, memberId_);
    copy.contentShared_ = contentShared_;
    // The page items of this box are the copy's: a stored clone unshares them when it goes.
    copy.userIds = userIds;
}

std::unique_ptr<SharedContentItem> SharedBoxItem::duplicateInto(std::unique_ptr<SharedBoxItem> made,
                                                                 DocumentRecord& layout) const {
    ItemObject* member = memberItem();
    ItemObject* copy = member ? makeBoxMemberItemIn(member, layout) : nullptr;
    if (!copy) return nullptr;
    // The copy leaves the set of this box if it took it along, and is the first member of
    // a set of its own (a detached box has none).
    leaveSharedBoxSet(SetFamily::record, copy, attributeSet);
    copyCommonTo(*made);
    made->withContent = withContent;
    made->documentSource = nullptr;
    made->setMemberItem(copy);
    if (!detached && attributeSet != -1) made->attributeSet = deriveSharedBoxSet(SetFamily::record, copy, -1);
    return made;
}

std::unique_ptr<SharedContentItem> SharedNoContentBoxItem::duplicate(DocumentRecord& layout) const {
    return duplicateInto(std::make_unique<SharedNoContentBoxItem>(nullptr), layout);
}

std::unique_ptr<SharedContentItem> SharedPictureBoxItem::duplicate(DocumentRecord& layout) const {
    return duplicateInto(std::make_unique<SharedPictureBoxItem>(nullptr), layout);
}

std::unique_ptr<SharedContentItem> SharedTextBoxItem::duplicate(DocumentRecord& layout) const {
    std::unique_ptr<SharedContentItem> made = duplicateInto(std::make_unique<SharedTextBoxItem>(nullptr), layout);
    auto* box = static_cast<SharedTextBoxItem*>(made.get());
    ItemObject* copy = box ? box->memberItem() : nullptr;
    if (!copy) return made;
    leaveSharedBoxSet(SetFamily::textBox, copy, textAttributeSet);
    if (!detached && textAttributeSet != -1) box->textAttributeSet = deriveSharedBoxSet(SetFamily::textBox, copy, -1);
    return made;
}

std::unique_ptr<SharedContentItem> SharedNoContentBoxItem::clone() const {
    auto copy = std::make_unique<SharedNoContentBoxItem>(documentSource);
    cloneInto(*copy);
    return copy;
}

std::unique_ptr<SharedContentItem> SharedPictureBoxItem::clone() const {
    auto copy = std::make_unique<SharedPictureBoxItem>(documentSource);
    cloneInto(*copy);
    return copy;
}

std::unique_ptr<SharedContentItem> SharedTextBoxItem::clone() const {
    auto copy = std::make_unique<SharedTextBoxItem>(documentSource);
    cloneInto(*copy);
    copy->textAttributeSet = textAttributeSet;
    return copy;
}

uint8_t SharedNoContentBoxItem::pageItemKind() const { return kItemPlain; }
uint8_t SharedPictureBoxItem::pageItemKind() const { return kItemPictureBox; }
uint8_t SharedTextBoxItem::pageItemKind() const { return kItemTextBox; }

namespace {
bool sameProject(const ItemObject* pageItem, const ItemObject* member) {
    const DocumentRecord* mine = documentOfItem(pageItem);
    const DocumentRecord* theirs = member ? documentOfItem(member) : nullptr;
    return !mine || !theirs || mine->project == theirs->project;
}
}  // namespace

bool SharedBoxItem::matchesMember(const ItemObject* pageItem, int32_t set, int32_t textSet) const {
    if (detached || !pageItem || pageItem->kind != pageItemKind()) return false;
    const ItemObject* member = memberItem();
    if (pageItem == member) return true;
    // A page item of another project with a set of the same number carries a set of its
    // own project's layouts, never this box's.
    return set != -1 && set == attributeSet && textSet == textSetOfBox() && sameProject(pageItem, member);
}

bool SharedBoxItem::uses(const ItemObject* pageItem) const {
    if (!pageItem) return false;
    const bool marked = attributeSet != -1 && pageItem->attributeMarks.count(static_cast<uint32_t>(attributeSet)) != 0;
    // A text box's text carries the box's text set as well.
    const int32_t text = textSetOfBox();
    ItemObject* target = text != -1 ? handlerSetTarget(SetFamily::textBox, const_cast<ItemObject*>(pageItem)) : nullptr;
    const bool textMarked = target && handlerSetMark(SetFamily::textBox, target, static_cast<uint32_t>(text)) >= 0;
    return matchesMember(pageItem, marked ? attributeSet : -1, textMarked ? text : -1);
}

bool SharedBoxItem::equivalent(const SharedContentItem& other) const {
    if (other.typeCode() != typeCode()) return false;
    const auto& box = static_cast<const SharedBoxItem&>(other);
    ItemObject* theirs = box.memberItem();
    if (!theirs || !matchesMember(theirs, box.attributeSet, box.textSetOfBox())) return false;
    if (!contentItem_ || !box.contentItem_) return !contentItem_ && !box.contentItem_;
    return contentItem_->equivalent(*box.contentItem_);
}

void SharedBoxItem::describe(SharedItemDescription& out) const {
    out = SharedItemDescription{};
    out.kind = kindOfTypeCode(typeCode());
    ItemObject* member = memberItem();
    out.object = member ? ObjectRefOf(member) : 0;
    out.detached = detached;
    if (contentItem_) {
        const int32_t kind = sharedKindOf(*contentItem_);
        out.subkind = contentItem_->detached ? 3 : (kind == kSharedTextKind || kind == kSharedPictureKind) ? 1 : 2;
    }
}

std::vector<ItemObject*> SharedBoxItem::users() const {
    std::vector<ItemObject*> out;
    ItemObject* member = memberItem();
    if (detached || attributeSet == -1 || !member) return out;
    for (const BoxUserKey& user : userIds)
        if (ItemObject* item = itemById(user.documentId, user.itemId); item && item != member && uses(item))
            out.push_back(item);
    return out;
}

void SharedBoxItem::collectBoxUsers(Handle list) const {
    for (ItemObject* user : users()) {
        const uint32_t ref = ObjectRefOf(user);
        const int32_t size = HandleSize(list);
        if (HandleResize(list, size + 4) != 0) return;
        std::memcpy(*list + size, &ref, 4);
    }
}

int16_t SharedBoxItem::shareWith(ItemObject* pageItem) {
    if (!pageItem || pageItem->kind != pageItemKind()) return kShareWrongItem;
    if (detached) return 0;
    joinRecorded(pageItem);
    return showBoxContent(pageItem);
}

int16_t SharedBoxItem::showBoxContent(ItemObject* pageItem) {
    // The box's content item shows in the page item: the one story, or the shared picture.
    if (contentItem_) return contentItem_->uses(pageItem) ? 0 : contentItem_->shareWith(pageItem);
    // Else the page item takes a copy of the member item's text or picture.
    ItemObject* member = memberItem();
    if (!member || member == pageItem) return 0;
    if (pageItem->kind == kItemTextBox) {
        Story* own = storyOf(storyRefOfTextBox(member));
        if (!own) return 0;
        const StoryRef copy = own->tables()->copyStory(own->ref(), kReasonTemporaryHold, nullptr);
        return copy ? giveTextBoxStory(pageItem, copy, true) : kShareWrongItem;
    }
    const PictureContent* picture = pageItem->kind == kItemPictureBox ? pictureContentOf(member) : nullptr;
    return picture ? givePictureCopy(pageItem, *picture) : 0;
}

void SharedBoxItem::joinRecorded(ItemObject* pageItem) {
    addSharedBoxUser(pageItem);
    // A stored box records the join, which its undo takes back.
    SharedContentManager* manager = managerOfItem(pageItem);
    if (!manager || !manager->holds(this) || undoState() == kUndoUndoing || undoState() == kUndoRedoing) return;
    UndoRecord* record = new SharedSetStateRecord(manager, this, pageItem, true);
    pushUndoRecord(record);
    endUndoGroup();
}

void SharedBoxItem::unshareFrom(ItemObject* pageItem) {
    if (detached || !pageItem || documentBusy(pageItem) || !uses(pageItem) || pageItem == memberItem()) return;
    beginUndoAction(kUnshareBoxAction, 0);
    if (contentItem_) contentItem_->unshareFrom(pageItem);
    UndoRecord* record = new SharedSetStateRecord(managerOfItem(pageItem), this, pageItem);
    pushUndoRecord(record);
    // The page item keeps its present look as its own.
    removeSharedBoxUser(pageItem);
    endUndoGroup();
    notifyItemChange(pageItem, kItemChangedEvent, 0);
    endUndoAction();
}

ItemObject* SharedBoxItem::createItemIn(int32_t documentId, ItemObject* reference) {
    ItemObject* member = memberItem();
    DocumentRecord* source = member ? documentOfItem(member) : nullptr;
    if (!source || !reference || !documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(documentId);
    DocumentRecord* target = table.isValidDocumentIndex(index) ? table.documentAtIndex(index) : nullptr;
    if (!target || documentOfItem(reference) != target) return nullptr;
    ItemCopyContext context;
    context.sourceIndex = source->documentIndex;
    context.targetIndex = target->documentIndex;
    context.item = member;
    // The new page item is a creation step, which its undo takes away.
    CreationUndoGroup creation;
    ItemObject* made = copyItemWithContext(context, reference, source != target);
    if (made && creation.opened()) creation.recordCreated(made);
    if (!made) creation.discard();
    return made;
}

int16_t SharedBoxItem::placeAt(ItemObject* reference, Fixed vertical, Fixed horizontal, ItemObject** out) {
    if (out) *out = nullptr;
    DocumentRecord* target = documentOfItem(reference);
    if (!target || !memberItem() || !documentOfItem(memberItem())) return kShareWrongItem;
    beginUndoAction(kPlaceBoxAction, 0);
    ItemObject* made = createItemIn(target->documentId, reference);
    if (!made) {
        endUndoAction();
        return kShareWrongItem;
    }
    // The new item shows the box's content item, else the member's own content copied.
    if (contentItem_) contentItem_->shareWith(made);
    FixedRect bounds{};
    itemBounds(*made, &bounds);
    if (hasBounds(bounds)) moveItemBy(made, horizontal - bounds.left, vertical - bounds.top, true);
    if (!detached) joinRecorded(made);
    if (countHookHandlers(kHookSharedBoxPlaced) > 0) {
        LentObjectRef madeRef(made);
        LentObjectRef self(this);
        SharedBoxPlacedBlock block{};
        block.documentId = target->documentId;
        block.item = madeRef.ref();
        block.box = self.ref();
        callHookHandlers(kHookAllModules, kHookSharedBoxPlaced, &block, 0, nullptr);
    }
    notifyItemChange(made, kItemAddedEvent, made->kind == kItemTextBox);
    // The new page item is the one the user works on next: the front view's current item.
    LayoutView* front = frontLayoutView();
    apiSelectItemInView(front && front->document() == target ? front : target->layoutView, made);
    endUndoAction();
    if (out) *out = made;
    return 0;
}

void SharedBoxItem::addSharedBoxUser(ItemObject* pageItem) {
    joinSharedBoxSet(SetFamily::record, pageItem, attributeSet);
    joinText(pageItem, true);
    userIds.insert({pageItem->itemDocumentId(), pageItem->itemId});
}

void SharedBoxItem::rejoinUser(ItemObject* pageItem) {
    if (detached || attributeSet < 0 || !pageItem || pageItem->kind != pageItemKind() || pageItem == memberItem() ||
        !pageItem->attributeMarks.count(uint32_t(attributeSet)))
        return;
    forgetSharedBoxMarks(pageItem);
    addSharedBoxUser(pageItem);
}

void SharedBoxItem::removeSharedBoxUser(ItemObject* pageItem) {
    leaveSharedBoxSet(SetFamily::record, pageItem, attributeSet);
    joinText(pageItem, false);
    userIds.erase({pageItem->itemDocumentId(), pageItem->itemId});
}

std::vector<BoxUserKey> SharedBoxItem::removeUsers() {
    if (detached) return {};
    std::vector<BoxUserKey> registered(userIds.begin(), userIds.end());
    for (ItemObject* user : users()) removeSharedBoxUser(user);
    return registered;
}

void SharedBoxItem::addUsers(const std::vector<BoxUserKey>& users) {
    ItemObject* member = memberItem();
    if (detached || !member) return;
    for (const BoxUserKey& key : users)
        if (ItemObject* user = itemById(key.documentId, key.itemId); user && user != member) addSharedBoxUser(user);
}

void SharedBoxItem::forgetSharedBoxMarks(ItemObject* pageItem) {
    forgetHandlerSetMark(SetFamily::record, pageItem, uint32_t(attributeSet));
}

void SharedTextBoxItem::forgetSharedBoxMarks(ItemObject* pageItem) {
    SharedBoxItem::forgetSharedBoxMarks(pageItem);
    if (textAttributeSet >= 0)
        forgetHandlerSetMark(SetFamily::textBox, handlerSetTarget(SetFamily::textBox, pageItem), uint32_t(textAttributeSet));
}

void SharedTextBoxItem::joinText(ItemObject* pageItem, bool join) {
    if (join) joinSharedBoxSet(SetFamily::textBox, pageItem, textAttributeSet);
    else leaveSharedBoxSet(SetFamily::textBox, pageItem, textAttributeSet);
}

void SharedBoxItem::unshareAll() {
    if (detached) return;
    beginUndoAction(kUnshareBoxAction, 0);
    if (contentItem_) contentItem_->unshareAll();
    for (ItemObject* item : users()) unshareFrom(item);
    endUndoAction();
}

bool SharedBoxItem::canShareWith(ItemObject* pageItem, int32_t* code) const {
    int32_t answer = 0;
    if (!pageItem || pageItem->kind != pageItemKind() || uses(pageItem)) answer = kShareRefused;
    else if (documentBusy(pageItem)) answer = kShareLocked;
    else if (documentSharingBlocked(documentOfItem(pageItem))) answer = kShareRefused;
    if (code) *code = answer;
    return answer == 0;
}

void SharedBoxItem::writeFields(TypedStream& stream) const {
    stream.write(attributeSet);
    // A member item that went is stored as no item, which the reader refuses.
    stream.write(memberId_);
}

void SharedBoxItem::readFields(TypedStream& stream, SharedDocumentSource& source) {
    int32_t memberId = -1;
    stream.read(attributeSet).read(memberId);
    documentSource = &source;
    ItemObject* member = source.itemOfId(memberId);
    if (!member || member->kind != pageItemKind()) namesNothing();
    setMemberItem(member);
    readFromFile_ = 1;
    // The page items of the box are those that the file gave the set's mark.
    userIds.clear();
    if (detached || attributeSet == -1) return;
    for (ItemObject* item : source.memberDocumentItems())
        if (item != member && item->kind == pageItemKind() &&
            item->attributeMarks.count(static_cast<uint32_t>(attributeSet)))
            userIds.insert({item->itemDocumentId(), item->itemId});
}

void SharedTextBoxItem::writeFields(TypedStream& stream) const {
    SharedBoxItem::writeFields(stream);
    stream.write(textAttributeSet);
}

void SharedTextBoxItem::readFields(TypedStream& stream, SharedDocumentSource& source) {
    SharedBoxItem::readFields(stream, source);
    stream.read(textAttributeSet);
}

std::unique_ptr<SharedContentItem> makeSharedItemOfCode(uint32_t code, SharedDocumentSource& source) {
    switch (code) {
    case kSharedTextCode: return std::make_unique<SharedTextItem>(source.textTables());
    case kSharedStoryCode: return std::make_unique<SharedStoryItem>(source.textTables());
    case kSharedPictureCode: return std::make_unique<SharedPictureItem>(source.pictureRegistry());
    case kSharedPictureContentCode: return std::make_unique<SharedPictureContentItem>(source.pictureRegistry());
    case kSharedTextBoxCode: return std::make_unique<SharedTextBoxItem>(&source);
    case kSharedPictureBoxCode: return std::make_unique<SharedPictureBoxItem>(&source);
    case kSharedNoContentBoxCode: return std::make_unique<SharedNoContentBoxItem>(&source);
    default: break;
    }
    SharedKindRegistry& registry = sharedKindRegistry();
    if (!registry.isRegisteredModuleKind(static_cast<int32_t>(code))) return nullptr;
    return std::make_unique<ModuleSharedItem>(registry.kindOwner(static_cast<int32_t>(code)), code);
}

int32_t sharedKindOf(const SharedContentItem& item) {
    SharedItemDescription d;
    item.describe(d);
    return d.kind;
}

bool isContentKind(const SharedContentItem& item) {
    const int32_t k = sharedKindOf(item);
    return k >= kSharedTextKind && k <= kSharedPictureContentKind;
}
bool isTextKind(const SharedContentItem& item) {
    const int32_t k = sharedKindOf(item);
    return k == kSharedTextKind || k == kSharedStoryKind;
}
bool isPictureKind(const SharedContentItem& item) {
    const int32_t k = sharedKindOf(item);
    return k == kSharedPictureKind || k == kSharedPictureContentKind;
}
bool isBoxKind(const SharedContentItem& item) {
    const int32_t k = sharedKindOf(item);
    return k >= kSharedTextBoxKind && k <= kSharedNoContentBoxKind;
}
bool isModuleKindItem(const SharedContentItem& item) {
    const int32_t k = sharedKindOf(item);
    return k != kSharedNoKind && (k < 0 || k > kSharedLastBuiltInKind) && sharedKindRegistry().isRegisteredKind(k);
}

int32_t mayHoldContentItem(const SharedContentItem& box, const SharedContentItem& content) {
    if (isModuleKindItem(box) || isModuleKindItem(content)) return 2;
    switch (sharedKindOf(box)) {
    case kSharedTextBoxKind: return isTextKind(content) ? 1 : 0;
    case kSharedPictureBoxKind: return isPictureKind(content) ? 1 : 0;
    default: return 0;
    }
}

bool itemSharingBlocked(const ItemObject* item, int32_t) { return !item || itemRefusesSharing(item); }

bool isValidSharedItemDescription(const SharedItemDescription& d) {
    if (d.size != sizeof(SharedItemDescription) || d.kind == kSharedNoKind || (d.detached & 0xFF) != 0) return false;
    if (d.kind < 0 || d.kind > kSharedLastBuiltInKind) {
        SharedKindRegistry& registry = sharedKindRegistry();
        return registry.isRegisteredModuleKind(d.kind) && registry.kindOwner(d.kind) == d.object;
    }
    if (d.kind <= kSharedPictureContentKind) return d.object != 0;
    auto* item = static_cast<ItemObject*>(ObjectFromRef(d.object));
    // A box in a constrained group moves with its group: it is not shared alone.
    if (!item || isInConstrainedGroup(item) || itemSharingBlocked(item, 0)) return false;
    if (d.kind == kSharedNoContentBoxKind) return d.subkind == 0;
    if (d.subkind > 2) return false;
    // A text box of a chain, or one with items anchored in its text, cannot stand alone.
    if (d.kind == kSharedTextBoxKind) return !item->previousBox && !item->nextBox && textBoxAnchorCount(item) == 0;
    return true;
}
