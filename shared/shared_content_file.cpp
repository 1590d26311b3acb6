#include "shared/shared_content_file.h"

#include "document/document_file_io.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "fileformat/document_codec.h"
#include "fileformat/document_file.h"
#include "fileformat/part_directory.h"
#include "items/item_reference.h"
#include "shared/shared_content_block.h"
#include "shared/shared_content_manager.h"

TextAttributeTables* LayoutSharedSource::textTables() {
    return layout_.model ? layout_.model->textAttributeTables : nullptr;
}

PictureRegistry* LayoutSharedSource::pictureRegistry() {
    return layout_.model ? layout_.model->pictureRegistry : nullptr;
}

ItemObject* LayoutSharedSource::itemOfId(int32_t id) { return itemById(layout_.documentId, id); }

int32_t LayoutSharedSource::memberDocumentId() { return layout_.documentId; }

int32_t writeSharedContentPart(DocumentCodec& codec, const ProjectObject& project) {
    const int32_t part = newSelectedPart(codec);
    SharedContentManager empty(nullptr);
    const SharedContentManager& manager = project.projectSharedContent() ? *project.projectSharedContent() : empty;
    // The layout of the codec reads the block back and holds the member items of boxes.
    const int32_t memberDocument = codec.document() ? codec.document()->documentId : -1;
    if (codec.versionLetter() >= 'D') writeSharedItems(manager, codec, memberDocument);
    else writeSharedContent(manager, codec);
    DocumentCodec::checkWrite(codec.file()->closePart(part));
    return part;
}

void readSharedContentPart(DocumentCodec& codec, const PartDirectory& directory, DocumentRecord& layout) {
    const int32_t part = directory.partOf(kSharedContentPart);
    SharedContentManager* manager = layout.project ? layout.project->projectSharedContent() : nullptr;
    if (!part || !manager) return;
    codec.selectPart(part, false);
    LayoutSharedSource source(layout);
    if (codec.versionLetter() >= 'D') readSharedItems(*manager, codec, source);
    else readTextList(*manager, codec, source);
    DocumentCodec::checkRead(codec.file()->closePart(part));
}
