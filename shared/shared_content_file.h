// Part 101 of a project's document file: the project's shared content block, written
// with the file's own parts and read with the first layout, whose text tables and page
// items the shared items name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "shared/shared_content_item.h"

class DocumentCodec;
class DocumentRecord;
struct PartDirectory;
class ProjectObject;

constexpr int16_t kSharedContentPart = 101;
// The picture contents that the block's picture items hold, beside the block from format
// 'D' on: a count, then per content its key (its id in the registry) and its stored form
// as a box keeps it (items/item_part_stream.h).
constexpr int16_t kSharedPicturesPart = 106;
// The member items of the stored boxes, beside the block from format 'D' on: one spread
// of no pages whose items are the members (items/item_part_stream.h); a member text box
// names its story by id as a chain's first box does.
constexpr int16_t kSharedMembersPart = 107;

// What the items of a project name: the text tables and pictures of its model, and the
// page items of the layout that holds the member items of boxes.
class LayoutSharedSource : public SharedDocumentSource {
public:
    explicit LayoutSharedSource(DocumentRecord& layout) : layout_(layout) {}
    // The stored pictures that no item took go: the read's use of each is given back.
    ~LayoutSharedSource() override;
    LayoutSharedSource(const LayoutSharedSource&) = delete;
    LayoutSharedSource& operator=(const LayoutSharedSource&) = delete;
    LayoutSharedSource(LayoutSharedSource&& other) noexcept : layout_(other.layout_), pictures_(std::move(other.pictures_)) {}
    TextAttributeTables* textTables() override;
    PictureRegistry* pictureRegistry() override;
    ItemObject* itemOfId(int32_t id) override;
    int32_t memberDocumentId() override;
    std::shared_ptr<PictureContent> storedPicture(uint32_t key) override;
    std::vector<ItemObject*> memberDocumentItems() override;
    // A content read for shared items under the key; it counts in the layout's registry
    // under the reading reason until the source goes. False for a key given twice.
    bool addStoredPicture(uint32_t key, std::shared_ptr<PictureContent> content);

private:
    DocumentRecord& layout_;
    std::map<uint32_t, std::shared_ptr<PictureContent>> pictures_;
};

// Writes the project's block in a new part of the codec's file, in the form of the
// codec's version letter, and from 'D' on the pictures its items hold in another; appends
// each part with its code.
void writeSharedContentParts(DocumentCodec& codec, const ProjectObject& project,
                             std::vector<std::pair<int16_t, int32_t>>& parts);
// Reads the block that the directory names, when it names one, into the manager of the
// layout's project, with the pictures its items hold; a picture stored twice under one
// key is damage (FileErrorB 103).
void readSharedContentPart(DocumentCodec& codec, const PartDirectory& directory, DocumentRecord& layout);
