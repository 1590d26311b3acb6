#include "output/picture_output.h"

#include "colour/item_colour_targets.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "pictures/boxes/picture_type_tests.h"

namespace {

// The answers of the picture contents as they stand: an imported picture is class 0 and
// opaque; a content without a picture draws its colour over the box (class 1); a box
// without a content puts nothing out.
class ContentQueries : public PictureOutputQueries {
public:
    bool outputSuppressed(ItemObject* box) override {
        PictureBoxItem* b = asPictureBox(box);
        return !b || !b->content();
    }
    int32_t pictureClass(ItemObject* box) override {
        PictureBoxItem* b = asPictureBox(box);
        return b && dynamic_cast<PictureContent*>(b->content()) ? kPictureImported : kPictureTwoColours;
    }
    PictureOutputColour pictureColour(ItemObject* box) override { return colourOf(box, false); }
    PictureOutputColour backgroundColour(ItemObject* box) override { return colourOf(box, true); }
    bool isEps(ItemObject* box) override { return isEpsPicture(box); }
    uint32_t fileType(ItemObject* box) override { return pictureFileTypeOfItem(box); }

private:
    // The colour values the picture's content keeps; a value it does not keep is none.
    static PictureOutputColour colourOf(ItemObject* box, bool background) {
        PictureColourValues v;
        if (!pictureColourAccess().read(box, background, &v)) return {0, 0, 0};
        PictureOutputColour out;
        out.colour = v.colour == kTargetColourNoValue ? 0 : v.colour;
        out.shade = v.shade == kTargetValueNoValue ? 0 : v.shade;
        return out;
    }
};

ContentQueries gContentQueries;
PictureOutputQueries* gQueries = &gContentQueries;
EpsPictureInfoReader gEpsReader = nullptr;

}  // namespace

PictureOutputQueries& pictureOutputQueries() { return *gQueries; }
void setPictureOutputQueries(PictureOutputQueries* queries) { gQueries = queries ? queries : &gContentQueries; }

ItemObject* outputPictureBox(ItemObject* item) {
    if (!item) return nullptr;
    if (isPrototypeItem(prototypeItems(), item)) item = resolvePrototypeItem(item);
    return item && item->kind == kItemPictureBox ? item : nullptr;
}

bool pictureReachesOutput(ItemObject* box) {
    PictureBoxItem* b = asPictureBox(box);
    return b && !(b->pictureFlags & kPictureKeptFromOutput) && !pictureOutputQueries().outputSuppressed(box);
}

void setEpsPictureInfoReader(EpsPictureInfoReader reader) { gEpsReader = reader; }

int32_t readEpsPictureInfo(ItemObject* box, int32_t mode, EpsPictureInfo* out) {
    if (!out) return -1;
    *out = EpsPictureInfo{};
    return gEpsReader ? gEpsReader(box, mode, out) : -1;
}

void freeEpsPictureInfo(EpsPictureInfo* info) {
    if (!info) return;
    HandleDisposeClear(&info->customColours);
    HandleDisposeClear(&info->neededFonts);
    info->plateColours.clear();
    info->missingPlateFile.clear();
}
