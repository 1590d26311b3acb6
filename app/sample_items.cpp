#include "app/sample_items.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/sample_project.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/group_item.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "items/item_transforms.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/text_box_item.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_export.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/clipboard.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint16_t kRectangleShape = 5, kStraightLineShape = 1;

struct Placement {
    double top, left, bottom, right;  // points on the spread; a line runs corner to corner
};

// Picture boxes and lines are drawn with a frame (line) of one point, text boxes without.
constexpr Fixed kSampleFrameWidth = 1 << 16;

template <class Kind>
Kind* placeItem(SpreadRecord& spread, int32_t id, uint16_t shape, const Placement& at) {
    auto* item = new Kind;
    item->shapeCode = shape;
    giveSampleItemLook(*item, item->kind == kItemTextBox ? 0 : kSampleFrameWidth);
    const double corners[] = {at.top, at.left, at.bottom, at.right};
    for (int i = 0; i < 4; ++i) item->outline[i] = static_cast<Fixed>(corners[i] * 65536);
    registerItemId(item, spread.documentId, id);
    item->documentId = spread.documentId;
    spread.appendItem(item);
    return item;
}

double points(Fixed f) { return f / 65536.0; }
std::string number(double v) {
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// Names an item by its kind, its id and where it stands.
class ItemDescriber : public ItemVisitor {
public:
    std::string text;
    void visitPlainItem(PlainItem& item) override { text = "item " + id(item) + box(item); }
    void visitTextBox(TextBoxItem& item) override { text = "text box " + id(item) + box(item); }
    void visitPictureBox(PictureBoxItem& item) override {
        text = "picture box " + id(item) + box(item) + ", holding " + pictureOf(item);
    }
    void visitKind5(Kind5Item& item) override {
        const int32_t* o = item.outline;
        text = "line " + id(item) + " from (" + number(points(o[1])) + ", " + number(points(o[0])) + ") to (" +
               number(points(o[3])) + ", " + number(points(o[2])) + ")";
    }
    void visitGroup(GroupItem& group) override {
        text = "group " + id(group) + " of " + std::to_string(group.memberCount()) + " members:";
        for (ItemObject* member : group.members) {
            ItemDescriber inner;
            member->acceptVisitor(inner);
            text += (member == group.members.front() ? " " : "; ") + inner.text;
        }
    }

private:
    static std::string id(const ItemObject& item) { return std::to_string(item.itemId); }
    // The picture a box holds: its size in pixels and its resolution.
    static std::string pictureOf(PictureBoxItem& item) {
        const PictureContent* content = pictureContentOf(&item);
        if (!content || !content->data) return "no picture yet";
        describePictureData(content->data, kDescribePicture, 0, nullptr);
        const PictureReaderState& found = pictureReader;
        return "a picture of " + std::to_string(found.width) + " x " + std::to_string(found.height) + " pixels at " +
               std::to_string(std::lround(72.0 * content->sizeFactorAcross / 65536.0)) + " per inch";
    }
    static std::string box(const ItemObject& item) {
        const int32_t* o = item.outline;
        return " at (" + number(points(o[1])) + ", " + number(points(o[0])) + "), " +
               number(points(o[3] - o[1])) + " x " + number(points(o[2] - o[0])) + " pt";
    }
};

// The photo of the leaflet, drawn by the program: a garden under the sky, a sun, beds of
// vegetables in rows. kPhotoWidth x kPhotoHeight pixels at kPhotoResolution per inch
// fill the photo's box.
constexpr int32_t kPhotoWidth = 180, kPhotoHeight = 168;
constexpr double kPhotoResolution = 24;

uint32_t photoPixel(int32_t x, int32_t y) {
    const auto mix = [](uint32_t a, uint32_t b, double t) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            const double v = ((a >> shift) & 255) * (1 - t) + ((b >> shift) & 255) * t;
            out |= uint32_t(std::lround(v)) << shift;
        }
        return out;
    };
    const int32_t horizon = kPhotoHeight * 2 / 5;
    if (y < horizon) {
        const int32_t dx = x - kPhotoWidth * 3 / 4, dy = y - horizon / 3;
        if (dx * dx + dy * dy <= 14 * 14) return 0xF6C945;  // the sun
        return mix(0x4F8FD8, 0xD8ECFA, double(y) / horizon);  // the sky, lighter down
    }
    // Beds of dark soil between rows of green, the rows closer together far off.
    const double depth = double(y - horizon) / (kPhotoHeight - horizon);
    const int32_t period = 6 + int32_t(depth * 14);
    const bool row = (y - horizon) % period < period / 2;
    if (!row) return mix(0x6B4A2B, 0x8A6236, depth);
    return (x / 4 + y / 3) % 3 == 0 ? 0x7BC043 : 0x3C8D2F;  // leaves and their shadows
}

// Gives the photo box the photo, as a paste of it would (nothing of it is undone later:
// the sample comes with it). False when no picture could be made.
bool placeSamplePhoto(PictureBoxItem& photo) {
    std::vector<uint8_t> pixels(size_t(kPhotoWidth) * kPhotoHeight * 3);
    const int32_t rowBytes = (kPhotoWidth * 3 + 3) / 4 * 4;
    pixels.resize(size_t(rowBytes) * kPhotoHeight);
    for (int32_t y = 0; y < kPhotoHeight; ++y)
        for (int32_t x = 0; x < kPhotoWidth; ++x) {
            const uint32_t rgb = photoPixel(x, y);
            uint8_t* at = pixels.data() + size_t(y) * size_t(rowBytes) + size_t(x) * 3;
            // The graphics layer's order: blue, green, red.
            at[0] = uint8_t(rgb), at[1] = uint8_t(rgb >> 8), at[2] = uint8_t(rgb >> 16);
        }
    ExportImage image;
    image.width = kPhotoWidth;
    image.height = kPhotoHeight;
    image.resolutionAcross = image.resolutionDown = kPhotoResolution;
    image.imageKind = kExportImageRgb;
    image.pixels = pixels.data();
    image.rowBytes = rowBytes;
    Handle record = exportRgbPicture(image);
    Handle dib = record ? packedDibFromPictureData(record) : Handle();
    HandleDispose(record);
    if (!dib) return false;
    suspendUndo(1);
    const bool placed = pastePictureIntoBox(&photo, kClipDib, dib, false, true) == kPastePictureDone;
    suspendUndo(0);
    HandleDispose(dib);
    return placed;
}

// The items whose left edge lies on the page, in stacking order.
std::vector<ItemObject*> itemsOnPage(const SpreadRecord& spread, int16_t page, Fixed pageWidth) {
    std::vector<ItemObject*> found;
    const Fixed left = spreadPageEntry(spread, page)->leftEdge;
    for (ItemObject* item = spread.firstItem; item; item = item->next) {
        const Fixed edge = item->kind == kItemGroup && !item->members.empty()
                               ? item->members.front()->outline[1]
                               : std::min(item->outline[1], item->outline[3]);
        if (edge >= left && edge < left + pageWidth) found.push_back(item);
    }
    return found;
}

void printPages(std::ostream& out, const DocumentRecord& layout) {
    int32_t pageNumber = 1;
    for (int32_t s = 1; s <= layout.settings.documentSpreadCount; ++s) {
        const SpreadRecord& spread = *documentSpreadAt(layout, s);
        for (int16_t p = 0; p < spreadPageCount(spread); ++p, ++pageNumber) {
            const auto items = itemsOnPage(spread, p, layout.settings.pageWidth);
            out << "  Page " << pageNumber << " holds " << (items.empty() ? "nothing" : std::to_string(items.size()) +
                                                                                       (items.size() == 1 ? " item:" : " items:"))
                << "\n";
            for (ItemObject* item : items) {
                ItemDescriber describe;
                item->acceptVisitor(describe);
                out << "    " << describe.text << "\n";
            }
        }
    }
}

// ASCII text with each paragraph end shown as " / ".
std::string printableText(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c == u'\r' ? std::string(" / ") : std::string(1, static_cast<char>(c));
    return out;
}

}  // namespace

bool printSamplePageItems(std::ostream& out, const std::function<bool(DocumentRecord&)>& keep) {
    const bool ownRegistry = !projectRegistry;
    if (ownRegistry) startProjectRegistry();
    const String projectName("Garden leaflet");
    ProjectObject* project = projectRegistry->createProject(&projectName, 1);
    const DocumentIndex index = addSampleLayout(project, "Leaflet", {1, 2});
    bool ok = index >= 0;
    if (ok) {
        DocumentRecord& layout = *documentTable().documentAtIndex(index);
        DocumentSwitch current(index);
        SpreadRecord& front = *documentSpreadAt(layout, 1);
        SpreadRecord& inside = *documentSpreadAt(layout, 2);
        // Page 1 spans 36 to 648 pt on its spread, pages 2 and 3 36 to 648 and 648 to 1260.
        auto* intro = placeItem<TextBoxItem>(front, 1, kRectangleShape, {72, 72, 144, 576});
        bool storyMade = false;
        placeItem<PictureBoxItem>(front, 2, kRectangleShape, {180, 72, 540, 576});
        placeItem<Kind5Item>(inside, 3, kStraightLineShape, {396, 72, 396, 612});
        auto* story = placeItem<TextBoxItem>(inside, 4, kRectangleShape, {72, 72, 216, 612});
        // The introduction's text goes on in the first box inside.
        intro->nextBox = story;
        story->previousBox = intro;
        if (TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr) {
            const StoryRef ref = tables->createStory(false, kReasonBoxChain, intro, nullptr);
            Story* text = storyOf(ref);
            storyMade = text != nullptr;
            // Every box of the chain shows the story.
            if (text) tables->linkItem(story, ref);
            // The sample comes with its text, as a document opened from a file does: no
            // step of its history puts it there.
            if (text) {
                suspendUndo(1);
                text->insertText(0, static_cast<int32_t>(kSampleStoryText.size()),
                                 reinterpret_cast<const uint16_t*>(kSampleStoryText.data()));
                suspendUndo(0);
            }
        }
        auto* caption = placeItem<TextBoxItem>(inside, 6, kRectangleShape, {612, 684, 684, 1224});
        auto* photo = placeItem<PictureBoxItem>(inside, 7, kRectangleShape, {72, 684, 576, 1224});
        const bool photoPlaced = placeSamplePhoto(*photo);
        GroupItem* group = nullptr;
        ok = newGroupOnSpread(&inside, &group) == 0;
        if (ok) {
            registerItemId(group, layout.documentId, 5);
            CurrentItemSwitch building(group);
            ok = addItemToCurrentGroup(photo, false) == 0 && addItemToCurrentGroup(caption, false) == 0;
        }
        out << "Layout \"" << layout.name.str() << "\" has " << documentPageCount(layout) << " pages:\n";
        printPages(out, layout);

        // The group is dissolved and built again by reference, as an undo would.
        ItemReference reference(group);
        ok = ok && ungroupItem(group) == 0 && reference.resolve() == nullptr;
        reference.regroupMembers();
        ItemObject* rebuilt = reference.resolve();
        ok = ok && rebuilt && rebuilt->members.size() == 2;
        out << "The group was dissolved and built again from its members: it is "
            << (rebuilt ? "group " + std::to_string(rebuilt->itemId) + " again" : "gone") << ".\n";
        if (ok) {
            // Turned as one about the photo's centre, as a rotation drag would leave it.
            const Fixed centreV = (photo->outline[0] + photo->outline[2]) / 2;
            const Fixed centreH = (photo->outline[1] + photo->outline[3]) / 2;
            rotateItemAroundPointEntry(rebuilt, 15 << 16, centreV, centreH, 0);
            ok = photo->rotation == 15 << 16 && caption->rotation == 15 << 16;
            out << "The group was turned 15 degrees about the centre of its photo: photo " << photo->itemId << " and caption "
                << caption->itemId << " now stand at " << number(points(photo->rotation)) << " and "
                << number(points(caption->rotation)) << " degrees.\n";
        }
        out << "The text of text box " << intro->itemId << " flows on into text box " << intro->nextBox->itemId
            << " on page 2: \"" << printableText(kSampleStoryText) << "\"\n";
        ok = ok && storyMade && photoPlaced;
        if (ok && keep) ok = keep(layout);
    }
    projectRegistry->closeProject(project);
    if (ownRegistry) stopProjectRegistry();
    return ok;
}
