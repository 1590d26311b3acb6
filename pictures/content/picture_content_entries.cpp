#include "pictures/content/picture_content_entries.h"

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/api_error.h"

namespace {

PictureRegistry* registryOfDocument(DocumentRecord* document) {
    return document && document->model ? document->model->pictureRegistry : nullptr;
}

}  // namespace

int32_t apiPictureContentId(PictureContent* content, int32_t* out) {
    ApiCall call;
    if (out) *out = -1;
    if (!content) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = content->contentId;
    return 0;
}

int32_t apiPictureContentHasReason(PictureContent* content, uint32_t reason, uint8_t* out) {
    ApiCall call;
    if (!content || !content->pictureRegistry) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = content->pictureRegistry->hasReason(*content, reason) ? 1 : 0;
    return 0;
}

int32_t apiSetBoxPictureContent(ItemObject* box, PictureContent* content) {
    ApiCall call;
    if (!box || box->kind != kItemPictureBox) return call.fail(kApiNoObject);
    PictureRegistry* registry = registryOfDocument(documentOfItem(box));
    if (!registry) return call.fail(kApiNoObject);
    if (!content || content->pictureRegistry != registry) return call.fail(kApiOutOfRange);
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
    if (!box || box->kind != kItemPictureBox || !documentOfItem(box)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = pictureContentOf(box);
    if (!*out) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t apiPictureModificationDate(PictureContent* content, uint32_t* out) {
    ApiCall call;
    if (!content) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    const PictureFileRecord* file = content->fileRecord();
    *out = file ? file->modificationTime : 0;
    return 0;
}

int32_t apiFindPictureContent(int32_t contentId, PictureRegistry* registry, PictureContent** out) {
    ApiCall call;
    if (contentId == -1) return call.fail(kApiNoObject);
    if (!registry) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    if (PictureContent* found = registry->findContent(contentId)) *out = found;
    return 0;
}
