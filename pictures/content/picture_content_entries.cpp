#include "pictures/content/picture_content_entries.h"

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/item_pool.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/api_error.h"

#include <climits>
#include <set>
#include <cstring>
#include <vector>

namespace {

PictureRegistry* registryOfDocument(DocumentRecord* document) {
    return document && document->model ? document->model->pictureRegistry : nullptr;
}

// The registries of the open documents, the scrap's too.
template <class Visit>
PictureRegistry* findRegistry(Visit&& visit) {
    if (!documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    for (DocumentIndex i = 0; i < table.documentIndexLimit(); ++i) {
        if (!table.isValidDocumentIndex(i) || !table.isDocumentSlotInUse(i)) continue;
        if (PictureRegistry* registry = registryOfDocument(table.documentAtIndex(i)); registry && visit(*registry))
            return registry;
    }
    return nullptr;
}

// The module's change code: a use under it alone does not make a box the content's.
constexpr uint32_t kModuleChangeReason = 0x4F4F5401;

bool fileBusy(const PictureContent& content) {
    const PictureFileRecord* file = content.fileRecord();
    return file && file->updating;
}

}  // namespace

PictureRegistry* registryHoldingContent(const PictureContent* content) {
    if (!content) return nullptr;
    return findRegistry([content](PictureRegistry& registry) { return registry.holdsContentAt(content); });
}

int32_t apiPictureContentId(PictureContent* content, int32_t* out) {
    ApiCall call;
    if (out) *out = -1;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = content->contentId;
    return 0;
}

int32_t apiPictureContentHasReason(PictureContent* content, uint32_t reason, uint8_t* out) {
    ApiCall call;
    PictureRegistry* registry = registryHoldingContent(content);
    if (!registry) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = registry->hasReason(*content, reason) ? 1 : 0;
    return 0;
}

int32_t apiSetBoxPictureContent(ItemObject* box, PictureContent* content) {
    ApiCall call;
    if (!isLiveItemBlock(box) || box->kind != kItemPictureBox) return call.fail(kApiNoObject);
    PictureRegistry* registry = registryOfDocument(documentOfItem(box));
    if (!registry) return call.fail(kApiNoObject);
    if (!content || registryHoldingContent(content) != registry) return call.fail(kApiOutOfRange);
    if (const PictureFileRecord* file = content->fileRecord(); file && file->updating) return call.fail(kApiLocked);
    if (!registry->replaceBoxContent(content, box)) return call.fail(kApiOutOfRange);
    return 0;
}

int32_t apiDocumentPictureRegistry(int32_t documentId, PictureRegistry** out) {
    ApiCall call;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(documentId);
    PictureRegistry* registry = index >= 0 ? registryOfDocument(table.documentAtIndex(index)) : nullptr;
    if (!registry) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = registry;
    return 0;
}

int32_t apiPictureContentOfBox(ItemObject* box, PictureContent** out) {
    ApiCall call;
    if (!isLiveItemBlock(box) || box->kind != kItemPictureBox || !documentOfItem(box)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = pictureContentOf(box);
    if (!*out) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t apiPictureModificationDate(PictureContent* content, uint32_t* out) {
    ApiCall call;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    const PictureFileRecord* file = content->fileRecord();
    *out = file ? file->modificationTime : 0;
    return 0;
}

int32_t apiFindPictureContent(int32_t contentId, PictureRegistry* registry, PictureContent** out) {
    ApiCall call;
    if (contentId == -1) return call.fail(kApiNoObject);
    if (!registry || !findRegistry([registry](PictureRegistry& r) { return &r == registry; }))
        return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    if (PictureContent* found = registry->findContent(contentId)) *out = found;
    return 0;
}

int32_t apiNewPictureContent(PictureRegistry* registry, uint32_t reason, PictureContent** out) {
    ApiCall call;
    if (out) *out = nullptr;
    if (!registry || !findRegistry([registry](PictureRegistry& r) { return &r == registry; }))
        return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = registry->createContent(reason, nullptr, nullptr);
    if (!*out) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t apiReleasePictureContent(PictureContent* content, uint32_t reason) {
    ApiCall call;
    PictureRegistry* registry = registryHoldingContent(content);
    if (!registry) return call.fail(kApiNoObject);
    // A use the content does not have under the reason is not the module's to release.
    if (!registry->hasReason(*content, reason)) return call.fail(kApiOutOfRange);
    registry->releaseReference(*content, reason, nullptr);
    return 0;
}

int32_t apiProjectPictureRegistry(int32_t projectId, PictureRegistry** out) {
    ApiCall call;
    PictureRegistry* registry = projectId == -1 ? nullptr : findRegistry([projectId](PictureRegistry& r) {
        return r.project() && r.project()->projectId == projectId;
    });
    if (!registry) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = registry;
    return 0;
}

int32_t apiColourBatch(int32_t documentId, Handle colourIds) {
    ApiCall call;
    DocumentTable& table = documentTable();
    const DocumentIndex index = documentId == -1 ? -1 : table.documentIndexOfId(documentId);
    PictureRegistry* registry = index >= 0 ? registryOfDocument(table.documentAtIndex(index)) : nullptr;
    if (!registry) return call.fail(kApiNoObject);
    std::set<int16_t> ids;
    if (colourIds) {
        // Only whole ids the handle holds are read.
        const int32_t count = HandleSize(colourIds) / int32_t(sizeof(int16_t));
        if (count < 1) return call.fail(kApiOutOfRange);
        std::vector<int16_t> held(static_cast<size_t>(count));
        std::memcpy(held.data(), *colourIds, held.size() * sizeof(int16_t));
        ids.insert(held.begin(), held.end());
    }
    registry->colourBatch(ids, !colourIds);
    return 0;
}

namespace {

// A pointer answered of a live content's registry: out preset null; no content 4 (also
// with no out), no out 5 (or the entry's own code); a required answer that is null 12.
template <class Out, class Answer>
int32_t answerOfRegistry(PictureContent* content, Out** out, Answer&& answer, int32_t noOut = kApiOutOfRange,
                         bool required = false) {
    ApiCall call;
    if (out) *out = nullptr;
    PictureRegistry* registry = registryHoldingContent(content);
    if (!registry) return call.fail(kApiNoObject);
    if (!out) return call.fail(noOut);
    *out = answer(*registry);
    if (required && !*out) return call.fail(kApiStorageFailure);
    return 0;
}

}  // namespace

int32_t apiCopyPictureContent(PictureContent* content, uint32_t reason, PictureContent** out) {
    return answerOfRegistry(
        content, out, [&](PictureRegistry& r) { return r.createCopy(*content, reason); }, kApiMissingArgument1, true);
}

int32_t apiCopyPictureContentSharingFile(PictureContent* content, uint32_t reason, PictureContent** out) {
    return answerOfRegistry(
        content, out, [&](PictureRegistry& r) { return r.createSharingFile(*content, reason); }, kApiMissingArgument1,
        true);
}

int32_t apiRegistryOfContent(PictureContent* content, PictureRegistry** out) {
    return answerOfRegistry(content, out, [](PictureRegistry& registry) { return &registry; });
}

int32_t apiFirstBoxOfContent(PictureContent* content, ItemObject** out) {
    return answerOfRegistry(content, out, [content](PictureRegistry& registry) -> ItemObject* {
        // A content held only for a module's change shows in no box of its own.
        const std::set<ItemObject*>& boxes = registry.boxesOf(*content);
        if (boxes.empty() || registry.isOnlyReason(*content, kModuleChangeReason)) return nullptr;
        return *boxes.begin();
    });
}

int32_t apiBoxesOfContent(PictureContent* content, bool all, Handle boxes) {
    ApiCall call;
    PictureRegistry* registry = registryHoldingContent(content);
    if (!registry) return call.fail(kApiNoObject);
    if (!boxes) return call.fail(kApiMissingArgument1);
    std::vector<ItemObject*> found;
    const PictureFileRecord* file = content->fileRecord();
    for (PictureContent* other : all ? registry->contents() : std::vector<PictureContent*>{content}) {
        if (other != content && (!file || other->fileRecord() != file)) continue;
        for (ItemObject* box : registry->boxesOf(*other)) found.push_back(box);
    }
    const int32_t size = HandleSize(boxes);
    const size_t add = found.size() * sizeof(ItemObject*);
    if (add > size_t(INT32_MAX - size)) return call.fail(kApiOutOfRange);
    if (HandleSetSizeChecked(boxes, size + int32_t(add)) != noErr) return call.fail(kApiStorageFailure);
    if (add) std::memcpy(*boxes + size, found.data(), add);
    return 0;
}

namespace {

// A yes/no question of a live content, answered 1 or 0.
int32_t answerContentQuestion(PictureContent* content, uint8_t* out, bool (*question)(const PictureContent&)) {
    ApiCall call;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = question(*content) ? 1 : 0;
    return 0;
}

// The content's change batch, opened or closed; refused while its file is read again.
int32_t changeBatch(PictureContent* content, void (PictureContent::*step)()) {
    ApiCall call;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (fileBusy(*content)) return call.fail(kApiLocked);
    (content->*step)();
    return 0;
}

}  // namespace

int32_t apiPictureHasNoData(PictureContent* content, uint8_t* out) {
    return answerContentQuestion(content, out, [](const PictureContent& c) { return c.hasNoData(); });
}

int32_t apiPictureHasColourAdjustment(PictureContent* content, uint8_t* out) {
    return answerContentQuestion(content, out, [](const PictureContent& c) { return c.hasColourAdjustment(); });
}

int32_t apiBeginPictureChange(PictureContent* content) { return changeBatch(content, &PictureContent::beginChange); }
int32_t apiEndPictureChange(PictureContent* content) { return changeBatch(content, &PictureContent::endChange); }
