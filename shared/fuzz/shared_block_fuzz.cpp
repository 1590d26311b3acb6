// Fuzz target: a shared content block of arbitrary bytes read into the manager of a
// project whose layout holds text boxes with stories (ids 0 to 2), a picture box and a
// plain item (item ids 10 to 14, as the block tests make them), and a picture kept for
// shared items under key 1; the same bytes are then read as the text-only form of older
// files. Every read either stores whole items or throws FileErrorB; no stored item has a
// count below 1, an id twice or a box linked to a missing item; writing what was read and
// reading it again gives the same block, in either form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "shared/shared_content_block.h"
#include "shared/shared_content_file.h"
#include "shared/shared_content_manager.h"
#include "text/stories/story.h"
#include "text/stories/story_operations.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"

namespace {

ProjectObject* gProject = nullptr;
DocumentRecord* gLayout = nullptr;

void check(bool sound) {
    if (!sound) std::abort();
}

void startOnce() {
    if (gProject) return;
    startHookBus();
    startDocumentTable();
    startProjectRegistry();
    const String name("fuzz");
    gProject = projectRegistry->createProject(&name, 1);
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.allocateDocumentSlot(gProject, fourCC("VDOC"), 0);
    gLayout = table.documentAtIndex(index);
    gLayout->documentId = table.assignDocumentId(index);
    initDocumentRecord(*gLayout);
    gProject->addLayoutToProject(index, true);
    TextAttributeTables& tables = *gLayout->model->textAttributeTables;
    const uint8_t kinds[] = {kItemTextBox, kItemTextBox, kItemTextBox, kItemPictureBox, kItemPlain};
    for (int i = 0; i < 5; ++i) {
        ItemObject* item = newItemOfKind(kinds[i]);
        item->documentId = gLayout->documentId;
        registerItemId(item, gLayout->documentId, 10 + i);
        if (kinds[i] == kItemTextBox) tables.createStory(false, kReasonBoxChain, item, nullptr);
        static std::vector<ItemObject*> items;
        items.push_back(item);
    }
    std::atexit([] {
        gProject->projectSharedContent()->clear();
        projectRegistry->closeProject(gProject);
        clearCurrentParagraphFormat();
        stopProjectRegistry();
        stopDocumentTable();
        stopHookBus();
    });
}

std::vector<uint8_t> written(const SharedContentManager& manager, bool textOnly) {
    HandleStream out(0, 64);
    if (textOnly) writeSharedContent(manager, out);
    else writeSharedItems(manager, out);
    const uint8_t* at = *out.handle();
    return std::vector<uint8_t>(at, at + out.count());
}

void read(SharedContentManager& manager, HandleStream& stream, SharedDocumentSource& source, bool textOnly) {
    if (textOnly) readTextList(manager, stream, source);
    else readSharedItems(manager, stream, source);
}

Handle handleOf(const uint8_t* data, size_t size) {
    Handle h = HandleNew(static_cast<int32_t>(size));
    if (size) std::memcpy(*h, data, size);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    startOnce();
    SharedContentManager& manager = *gProject->projectSharedContent();
    LayoutSharedSource source(*gLayout);
    // The file keeps one picture for shared items, under key 1.
    auto picture = std::make_shared<PictureContent>(nullptr, 0);
    picture->contentId = 1;
    check(source.addStoredPicture(1, std::move(picture)));
    for (const bool textOnly : {false, true}) {
        bool wasRead = false;
        {
            HandleStream stream(handleOf(data, size), true);
            try {
                read(manager, stream, source, textOnly);
                wasRead = true;
            } catch (const FileErrorB&) {
            }
        }
        std::set<int32_t> ids;
        for (const auto& [item, count] : manager.items()) {
            check(count >= 1);
            check(ids.insert(item->id).second);
            check(manager.findById(item->id) == item);
            if (SharedContentItem* content = item->contentItem()) check(manager.holds(content));
        }
        if (wasRead) {
            const std::vector<uint8_t> once = written(manager, textOnly);
            manager.clear();
            HandleStream stream(handleOf(once.data(), once.size()), true);
            read(manager, stream, source, textOnly);
            check(written(manager, textOnly) == once);
        }
        manager.clear();
    }
    return 0;
}
