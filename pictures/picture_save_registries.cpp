#include "pictures/picture_save_registries.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fileformat/handle_guard.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// The conversion whose offer hook 690 is making and the content offered, for the
// after-each callback (window thread only).
PictureConversionRegistry* gAsking = nullptr;
int32_t gOffered = -1;

int32_t fileRecordIdOf(const PictureContent& content) {
    const PictureFileRecord* file = content.fileRecord();
    return file ? file->id : -1;
}

}  // namespace

PictureConversionRegistry::PictureConversionRegistry(PictureRegistry& parent, int16_t version)
    : parent_(parent), version_(version) {
    suspendUndo(1);
}

PictureConversionRegistry::~PictureConversionRegistry() {
    if (parent_.saveConversion() == this) parent_.setSaveConversion(nullptr);
    for (auto& [id, made] : copies_) {
        // The copy lent its content's data for the save; data a module gave it are its own.
        if (made.source && made.copy->data == made.source->data) made.copy->data = nullptr;
        ObjectRefRelease(made.copy.get());
    }
    copies_.clear();
    suspendUndo(0);
}

void PictureConversionRegistry::offer(int32_t contentId, ConversionOfferBlock& block) {
    PictureContent* content = parent_.findContent(contentId);
    if (!content) return;
    interest_[contentId];
    HandleGuard others(HandleNew(0));
    block = {};
    block.content = ObjectRefOf(content);
    block.others = others.h ? others.h.ref() : 0;
    block.version = version_;
    PictureConversionRegistry* const outer = std::exchange(gAsking, this);
    const int32_t outerOffered = std::exchange(gOffered, contentId);
    callHookHandlers(kHookAllModules, kHookConvertForOlderFormat, &block, 0, noteAnswer);
    gAsking = outer;
    gOffered = outerOffered;
}

int32_t PictureConversionRegistry::noteAnswer(int16_t module, int16_t, void* raw, int32_t) {
    auto* block = static_cast<ConversionOfferBlock*>(raw);
    PictureConversionRegistry* self = gAsking;
    if (!self || !block || !block->takes) return 0;
    self->interest_[gOffered].push_back(module);
    // The other contents it names by id, those the document knows, are converted too; the
    // handle is the offer's own, so its length is the module's to say.
    if (Handle others = Handle::fromRef(block->others); others && HandleIsValid(others)) {
        const int32_t count = HandleSize(others) / 4;
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            std::memcpy(&id, *others + 4 * i, 4);
            if (self->parent_.findContent(id)) self->interest_[id];
        }
        HandleSetSizeChecked(others, 0);
    }
    block->takes = 0;
    return 0;
}

void PictureConversionRegistry::forEachContent(const std::function<void(PictureContent&)>& visit) {
    // By id, so that a content a module lets go of during the walk ends nothing; the walk
    // only moves on, whatever a content's id field says.
    int32_t last = -1;
    for (PictureContent* content = parent_.nextContent(last); content; content = parent_.nextContent(last)) {
        last = std::max(content->contentId, last + 1);
        if (!parent_.isOnlyReason(*content, kReasonUndo)) visit(*content);
        if (last == kLargestPictureContentId) break;
    }
}

bool PictureConversionRegistry::askModules() {
    bool offered = false;
    forEachContent([&](PictureContent& content) {
        ConversionOfferBlock block;
        offer(content.contentId, block);
        offered = true;
    });
    for (const auto& [id, modules] : interest_)
        if (const PictureContent* content = parent_.findContent(id)) fileRecordIds_.insert(fileRecordIdOf(*content));
    return offered;
}

void PictureConversionRegistry::copyFor(PictureContent& source) {
    // Data kept in a store's block are read in, as the save would read them.
    if (!source.data && source.blockNumber != 0 && loadContentData(source) != 0) return;
    auto copy = std::make_unique<PictureContent>(nullptr, 0);
    copy->copySettingsFrom(source);
    copy->contentId = source.contentId;
    // The copy names the content's file record and data entry, and lends its data.
    copy->fileRecordBlock = source.fileRecord() ? source.fileRecord()->id : source.fileRecordBlock;
    const bool entryHeld = source.pictureRegistry && source.entryNumber >= 0 &&
                           source.pictureRegistry->entryMap().findEntry(uint32_t(source.entryNumber));
    copy->dataBlock = entryHeld ? source.entryNumber : source.dataBlock;
    copy->data = source.data;
    copy->dataSize = source.dataSize;
    copies_[source.contentId] = {std::move(copy), &source};
}

void PictureConversionRegistry::convert() {
    forEachContent([&](PictureContent& content) {
        if (fileRecordIds_.count(fileRecordIdOf(content))) copyFor(content);
    });
    for (auto& [id, made] : copies_) sendToModules(id, *made.copy);
}

void PictureConversionRegistry::sendToModules(int32_t contentId, PictureContent& copy) {
    auto found = interest_.find(contentId);
    if (found == interest_.end()) return;
    LentObjectRef copyRef(&copy);
    // A module that asks for the content again empties the list and the walk begins anew
    // with the modules that take it then; a module that always asks is stopped.
    for (int32_t round = 0; round < kMostConversionRounds; ++round) {
        const std::vector<int16_t> modules = found->second;
        bool again = false;
        for (int16_t module : modules) {
            PictureConversionBlock block{};
            block.copy = copyRef.ref();
            block.version = version_;
            block.offer.content = ObjectRefOf(copies_[contentId].source);
            block.offer.version = version_;
            callHookHandlers(module, kMessageConvertPicture, &block, 0, nullptr);
            if (!block.askAgain) continue;
            found->second.clear();
            offer(contentId, block.offer);
            again = true;
            break;
        }
        if (!again) return;
    }
}

PictureContent& PictureConversionRegistry::contentToWrite(PictureContent& content) const {
    auto found = copies_.find(content.contentId);
    return found != copies_.end() && found->second.source == &content ? *found->second.copy : content;
}

std::unique_ptr<PictureConversionRegistry> makeSaveRegistries(PictureRegistry* registry, int16_t version) {
    if (!registry || version >= kPackedPictureVersion) return nullptr;
    auto conversion = std::make_unique<PictureConversionRegistry>(*registry, version);
    if (conversion->askModules()) conversion->convert();
    registry->setSaveConversion(conversion.get());
    return conversion;
}
