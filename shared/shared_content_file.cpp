#include "shared/shared_content_file.h"

#include <algorithm>

#include "document/document_file_io.h"
#include "document/document_model.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "fileformat/document_codec.h"
#include "fileformat/document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_guard.h"
#include "fileformat/part_directory.h"
#include "items/item_part_stream.h"
#include "items/picture_box_item.h"
#include "text/stories/story_reasons.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "toolbox/object_refs.h"
#include "items/item_reference.h"
#include "shared/shared_content_block.h"
#include "shared/shared_content_manager.h"
#include "shared/shared_item_making.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"

TextAttributeTables* LayoutSharedSource::textTables() {
    return layout_.model ? layout_.model->textAttributeTables : nullptr;
}

PictureRegistry* LayoutSharedSource::pictureRegistry() {
    return layout_.model ? layout_.model->pictureRegistry : nullptr;
}

ItemObject* LayoutSharedSource::itemOfId(int32_t id) { return itemById(layout_.documentId, id); }

int32_t LayoutSharedSource::memberDocumentId() { return layout_.documentId; }

LayoutSharedSource::~LayoutSharedSource() {
    for (auto& [key, content] : pictures_)
        if (PictureRegistry* registry = content ? ObjectFromRefAs<PictureRegistry>(content->registeredIn) : nullptr)
            registry->releaseReference(*content, kReasonReading, nullptr);
}

std::vector<ItemObject*> LayoutSharedSource::memberDocumentItems() {
    std::vector<ItemObject*> out;
    const int32_t n = layout_.spreads ? HandleSize(layout_.spreads) / int32_t(sizeof(ItemObject*)) : 0;
    for (int32_t i = 1; i <= n; ++i)
        if (const SpreadRecord* spread = spreadRecordAt(layout_, i))
            for (ItemObject* item : spreadItemsInOrder(*spread)) out.push_back(item);
    return out;
}

std::shared_ptr<PictureContent> LayoutSharedSource::storedPicture(uint32_t key) {
    auto found = pictures_.find(key);
    return found == pictures_.end() ? nullptr : found->second;
}

bool LayoutSharedSource::addStoredPicture(uint32_t key, std::shared_ptr<PictureContent> content) {
    PictureRegistry* registry = pictureRegistry();
    if (!content || !registry || pictures_.count(key)) return false;
    // The key is kept as the content's id while no content of the registry holds it.
    content->contentId = key <= uint32_t(kLargestPictureContentId) ? int32_t(key) : -1;
    registry->joinReadContent(*content, kReasonReading, nullptr);
    pictures_.emplace(key, std::move(content));
    return true;
}

namespace {

const char kSource[] = "shared_content_file";
constexpr int32_t kReadLine = 56;

// The distinct contents that the stored picture items hold, by key.
std::map<uint32_t, PictureContent*> heldPictures(const SharedContentManager& manager) {
    std::map<uint32_t, PictureContent*> out;
    for (const auto& [item, count] : manager.items())
        if (auto* picture = dynamic_cast<const SharedPictureItem*>(item); picture && picture->storable(-1))
            out.emplace(uint32_t(picture->content->contentId), picture->content);
    return out;
}

void writeSharedPictures(DocumentCodec& codec, const std::map<uint32_t, PictureContent*>& pictures) {
    codec.write(static_cast<uint32_t>(pictures.size()));
    for (const auto& [key, content] : pictures) {
        HandleGuard stored(storedPictureContent(*content, int32_t(key), codec.byteOrder()));
        codec.write(key);
        codec.writeWholeHandle(stored.h);
    }
}

// Each content read counts in the layout's registry while the source lives. The count is
// not trusted: the part's end stops a count larger than it holds.
void readSharedPictures(DocumentCodec& codec, LayoutSharedSource& source) {
    uint32_t count = 0;
    codec.read(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        HandleGuard stored;
        codec.read(key);
        codec.read(stored.h);
        std::shared_ptr<PictureContent> content(pictureContentFromStored(stored.h, int32_t(key), codec.byteOrder()));
        if (!source.addStoredPicture(key, std::move(content))) throw FileErrorB(kSharedDuplicateId, kSource, kReadLine);
    }
}

// The story id a member text box stores, as the layout writer gives a chain's first box.
constexpr int32_t kMemberWithoutStory = static_cast<int32_t>(kStoryIdLimit);

void writeSharedMembers(DocumentCodec& codec, int32_t part, const std::vector<ItemObject*>& members) {
    // The members stand in the chain of a spread of no pages while they are written, and
    // lie on no spread again afterwards, however the write ends.
    SpreadRecord holder(codec.document() ? codec.document()->documentId : -1);
    struct Chain {
        SpreadRecord& holder;
        const std::vector<ItemObject*>& members;
        ~Chain() {
            holder.firstItem = nullptr;
            for (ItemObject* m : members) m->next = nullptr;
        }
    } chain{holder, members};
    ItemObject** link = &holder.firstItem;
    for (ItemObject* m : members) {
        *link = m;
        link = &m->next;
        if (m->kind == kItemTextBox) {
            const Story* story = storyOf(storyRefOfTextBox(m));
            m->auxValues[0] = story ? static_cast<int32_t>(story->storyId()) : kMemberWithoutStory;
        }
    }
    ItemPartStream stream(*codec.file(), codec.versionLetter(), codec.byteOrder());
    stream.documentId = holder.documentId;
    stream.writeSpreadsAndItems(part, {&holder});
}

// Reads the members into the layout, each on no spread under its stored id; a member
// text box shows the story it names, which the layout's tables must hold.
void readSharedMembers(DocumentCodec& codec, int32_t part, DocumentRecord& layout) {
    ItemPartStream stream(*codec.file(), codec.versionLetter(), codec.byteOrder());
    stream.documentId = layout.documentId;
    std::vector<std::unique_ptr<SpreadRecord>> read = stream.readSpreadsAndItems(part, 1);
    std::vector<std::unique_ptr<ItemObject>> members;
    for (auto& spread : read) {
        for (ItemObject* item = spread->firstItem; item;) {
            ItemObject* following = item->next;
            item->next = nullptr;
            item->spreadLink = nullptr;
            members.emplace_back(item);
            item = following;
        }
        spread->firstItem = nullptr;
    }
    TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr;
    std::vector<StoryRef> stories;
    for (const auto& m : members) {
        // A member is one item: a group or a box of a chain is no member, and neither is an
        // id that another item of the layout (or another member) holds.
        if (m->kind == kItemGroup || m->nextBox || m->previousBox) throw FileErrorB(kSharedNamesNothing, kSource, kReadLine);
        const bool twice = std::count_if(members.begin(), members.end(),
                                         [&](const auto& other) { return other->itemId == m->itemId; }) > 1;
        if (m->itemId <= 0 || twice || itemById(layout.documentId, m->itemId))
            throw FileErrorB(kSharedDuplicateId, kSource, kReadLine);
        StoryRef story;
        if (m->kind == kItemTextBox && m->auxValues[0] != kMemberWithoutStory) {
            story = tables ? tables->storyById(static_cast<uint32_t>(m->auxValues[0])) : StoryRef{};
            if (!story) throw FileErrorB(kSharedNamesNothing, kSource, kReadLine);
        }
        stories.push_back(story);
    }
    PictureRegistry* pictures = layout.model ? layout.model->pictureRegistry : nullptr;
    for (size_t i = 0; i < members.size(); ++i) {
        ItemObject* member = members[i].release();
        adoptBoxMemberItem(layout, member);
        if (pictures && member->kind == kItemPictureBox)
            if (auto* content = dynamic_cast<PictureContent*>(static_cast<PictureBoxItem*>(member)->content()))
                pictures->joinReadContent(*content, kReasonDocumentBox, member);
        if (stories[i]) {
            tables->attachStory(stories[i], kReasonBoxChain, member);
            tables->linkChainFollowers(member, stories[i], 1);
        }
    }
}

}  // namespace

void writeSharedContentParts(DocumentCodec& codec, const ProjectObject& project,
                             std::vector<std::pair<int16_t, int32_t>>& parts) {
    SharedContentManager empty(nullptr);
    const SharedContentManager& manager = project.projectSharedContent() ? *project.projectSharedContent() : empty;
    const bool current = codec.versionLetter() >= 'D';
    // The pictures first: the block names them, and the reader takes them in first.
    if (const std::map<uint32_t, PictureContent*> pictures = heldPictures(manager); current && !pictures.empty()) {
        const int32_t part = newSelectedPart(codec);
        writeSharedPictures(codec, pictures);
        DocumentCodec::checkWrite(codec.file()->closePart(part));
        parts.push_back({kSharedPicturesPart, part});
    }
    // The layout of the codec reads the block back and holds the member items of boxes.
    const int32_t memberDocument = codec.document() ? codec.document()->documentId : -1;
    // Then the member items that lie on no spread: the block names them.
    // Every member the layout holds goes, stored box or not: a box an undo record keeps,
    // and the sets its member is a member of, name it.
    const std::vector<ItemObject*> members =
        codec.document() ? boxMemberItemsOf(*codec.document()) : std::vector<ItemObject*>{};
    if (current && !members.empty()) {
        const int32_t part = newSelectedPart(codec);
        writeSharedMembers(codec, part, members);
        DocumentCodec::checkWrite(codec.file()->closePart(part));
        parts.push_back({kSharedMembersPart, part});
    }
    const int32_t part = newSelectedPart(codec);
    if (current) writeSharedItems(manager, codec, memberDocument);
    else writeSharedContent(manager, codec);
    DocumentCodec::checkWrite(codec.file()->closePart(part));
    parts.push_back({kSharedContentPart, part});
}

void readSharedContentPart(DocumentCodec& codec, const PartDirectory& directory, DocumentRecord& layout) {
    const int32_t part = directory.partOf(kSharedContentPart);
    SharedContentManager* manager = layout.project ? layout.project->projectSharedContent() : nullptr;
    if (!part || !manager) return;
    LayoutSharedSource source(layout);
    if (const int32_t pictures = directory.partOf(kSharedPicturesPart); pictures && codec.versionLetter() >= 'D') {
        codec.selectPart(pictures, false);
        readSharedPictures(codec, source);
        DocumentCodec::checkRead(codec.file()->closePart(pictures));
    }
    if (const int32_t members = directory.partOf(kSharedMembersPart); members && codec.versionLetter() >= 'D') {
        codec.selectPart(members, false);
        readSharedMembers(codec, members, layout);
        DocumentCodec::checkRead(codec.file()->closePart(members));
    }
    codec.selectPart(part, false);
    if (codec.versionLetter() >= 'D') readSharedItems(*manager, codec, source);
    else readTextList(*manager, codec, source);
    DocumentCodec::checkRead(codec.file()->closePart(part));
}
