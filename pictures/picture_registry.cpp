#include "pictures/picture_registry.h"

#include "document/document_record.h"
#include "items/item_object.h"
#include "toolbox/object_refs.h"

PictureRegistry::~PictureRegistry() {
    // What names the registry by reference (the states undo keeps) names nothing now.
    ObjectRefRelease(this);
    if (fileTable_) deleteTableRecords(*fileTable_);
}

void PictureRegistry::replaceStoredPictures(std::unique_ptr<PictureFileTable> table, PictureEntryMap& entries) {
    deleteTableRecords(*fileTable_);
    fileTable_ = std::move(table);
    entries_.takeEntriesFrom(entries);
}

int32_t loadPictureData(ItemObject*) { return 0; }

int32_t refreshPictureRecords(PictureRegistry* registry, bool skip) {
    if (!registry || skip) return 0;
    registry->fileTable().refreshAllRecords();
    return 0;
}

namespace {

template <typename Visit>
void forEachPictureBox(const DocumentRecord& record, Visit visit) {
    const int32_t count = record.spreads ? HandleSize(record.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto* spread = static_cast<const SpreadRecord*>(HandleAs<ItemObject*>(record.spreads)[i]);
        for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next)
            if (item->kind == kItemPictureBox) visit(*item);
    }
}

}  // namespace

bool layoutHasPictureTrouble(const DocumentRecord& record) {
    bool trouble = false;
    forEachPictureBox(record, [&trouble](ItemObject& box) {
        const uint8_t s = box.pictureStatus;
        trouble = trouble || s == 1 || s == 2 || s == 4 || s == 6;
    });
    return trouble;
}

// The pictures' files are not watched yet: a status stays as the picture code set it.
void updateLayoutPictureStatus(DocumentRecord&, int32_t) {}
