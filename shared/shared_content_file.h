// Part 101 of a project's document file: the project's shared content block, written
// with the file's own parts and read with the first layout, whose text tables and page
// items the shared items name.
#pragma once

#include <cstdint>

#include "shared/shared_content_item.h"

class DocumentCodec;
class DocumentRecord;
struct PartDirectory;
class ProjectObject;

constexpr int16_t kSharedContentPart = 101;

// What the items of a project name: the text tables and pictures of its model, and the
// page items of the layout that holds the member items of boxes.
class LayoutSharedSource : public SharedDocumentSource {
public:
    explicit LayoutSharedSource(DocumentRecord& layout) : layout_(layout) {}
    TextAttributeTables* textTables() override;
    PictureRegistry* pictureRegistry() override;
    ItemObject* itemOfId(int32_t id) override;
    int32_t memberDocumentId() override;

private:
    DocumentRecord& layout_;
};

// Writes the project's block in a new part of the codec's file, in the form of the
// codec's version letter; answers the part.
int32_t writeSharedContentPart(DocumentCodec& codec, const ProjectObject& project);
// Reads the block that the directory names, when it names one, into the manager of the
// layout's project.
void readSharedContentPart(DocumentCodec& codec, const PartDirectory& directory, DocumentRecord& layout);
