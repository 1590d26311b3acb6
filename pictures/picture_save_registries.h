// What a save in a format older than 68 writes of the pictures: add-on modules are
// offered each content the saved layouts may write (hook 690) and convert copies of the
// ones they take (message 691); the save writes a copy in its content's place, so that a
// module changes the file without touching the document's own contents or boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "toolbox/types.h"

class PictureContent;
class PictureRegistry;

constexpr int16_t kHookConvertForOlderFormat = 690;
constexpr int16_t kMessageConvertPicture = 691;
// How often one content is offered again after a module asked for it, at most.
constexpr int32_t kMostConversionRounds = 64;

// Hook 690's block: the content offered, a handle into which the module may list 32-bit
// ids of other contents it wants converted, the format version and the byte a module sets
// to take the content.
struct ConversionOfferBlock {
    uint32_t reserved[2];
    uint32_t content;  // object reference
    uint32_t others;   // handle reference
    int16_t version;
    uint8_t takes;
    uint8_t fill[5];
};
static_assert(sizeof(ConversionOfferBlock) == 24);
static_assert(offsetof(ConversionOfferBlock, takes) == 18);
// Message 691's block: the copy to convert, the version and the byte a module sets to
// have the content offered again, the offer of hook 690 (for the source content) behind.
struct PictureConversionBlock {
    uint32_t reserved[2];
    uint32_t copy;  // object reference
    int16_t version;
    uint8_t askAgain;
    uint8_t fill;
    ConversionOfferBlock offer;
};
static_assert(sizeof(PictureConversionBlock) == 40);
static_assert(offsetof(PictureConversionBlock, offer) == 16);
static_assert(offsetof(PictureConversionBlock, offer.content) == 24);

class PictureConversionRegistry {
public:
    // Suspends undo recording until the registry goes.
    PictureConversionRegistry(PictureRegistry& parent, int16_t version);
    ~PictureConversionRegistry();
    PictureConversionRegistry(const PictureConversionRegistry&) = delete;
    PictureConversionRegistry& operator=(const PictureConversionRegistry&) = delete;

    // Offers every content not held by undo alone to the modules; true when one was
    // offered.
    bool askModules();
    // Copies every content a module asked for, and every content of the same picture
    // file, and hands each copy to the modules that asked.
    void convert();
    // The content the save writes for one of the document's: its copy, or itself.
    PictureContent& contentToWrite(PictureContent& content) const;
    // The modules (by index) that asked for a content, by content id.
    const std::map<int32_t, std::vector<int16_t>>& interest() const { return interest_; }

private:
    // Visits every content of the document's registry that undo alone does not hold.
    void forEachContent(const std::function<void(PictureContent&)>& visit);
    // Raises hook 690 for the content into the block; the modules that take it are noted.
    void offer(int32_t contentId, ConversionOfferBlock& block);
    static int32_t noteAnswer(int16_t module, int16_t hook, void* block, int32_t result);
    void copyFor(PictureContent& source);
    void sendToModules(int32_t contentId, PictureContent& copy);

    PictureRegistry& parent_;
    int16_t version_;
    std::map<int32_t, std::vector<int16_t>> interest_;
    std::set<int32_t> fileRecordIds_;
    // The copies by content id, each with the content it was made from.
    struct Copy {
        std::unique_ptr<PictureContent> copy;
        PictureContent* source = nullptr;
    };
    std::map<int32_t, Copy> copies_;
};

// The conversion for a save in the version, prepared (the modules asked, the copies
// made and converted) and installed on the registry for the save; null from version 68
// on. The save writes the copies while the answer lives.
std::unique_ptr<PictureConversionRegistry> makeSaveRegistries(PictureRegistry* registry, int16_t version);
