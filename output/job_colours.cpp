#include "output/job_colours.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "colour/colour_conversion.h"
#include "colour/colour_lookup.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/ink_colours.h"
#include "colour/item_colour_marks.h"
#include "colour/item_colour_targets.h"
#include "colour/item_colour_usage.h"
#include "colour/output_colours.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "fonts/font_families.h"
#include "fonts/font_list.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/picture_content.h"
#include "output/device_sheet_output.h"
#include "output/ps_device_procs.h"
#include "pictures/boxes/picture_data.h"
#include "items/line_frame_geometry.h"
#include "items/prototype_items.h"
#include "items/item_geometry.h"
#include "items/tracker_geometry.h"
#include "modules/hook_bus.h"
#include "output/output_error.h"
#include "output/ps_job_fonts.h"
#include "output/picture_output.h"
#include "output/sheet_placement.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/usage/picture_link_status.h"
#include "resources/style_text_services.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/module_messages.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"

namespace {

constexpr Fixed kFull = 0x10000;

// A handle lent to modules for a call: disposed when the scope ends, also when a module
// fails, unless a module disposed of it itself.
struct LentHandle {
    Handle h;
    explicit LentHandle(Handle handle = nullptr) : h(handle) {}
    ~LentHandle() {
        if (h && HandleIsValid(h)) HandleDispose(h);
    }
    LentHandle(const LentHandle&) = delete;
    LentHandle& operator=(const LentHandle&) = delete;
};
// colourValueForSpace's flag that converts spot colours in full (the composite plate is
// the sheets' kCompositePlate).
constexpr uint32_t kSpotsConvertedInFull = 2;
// The frame flag byte's bit that keeps the frame colour from being drawn.
constexpr uint8_t kFrameColourNotDrawn = 0x01;
constexpr uint16_t kStyleShadowOutlineMask = 0x18, kStyleShadowOnly = 0x10;
// Paragraph format flags: a rule above, a rule below.
constexpr uint16_t kRuleAbove = 0x20, kRuleBelow = 0x40;

uint8_t shapeCodeOf(const ItemObject* item) { return uint8_t(item->shapeCode & 0xFF); }
bool isLineShape(uint8_t code) { return code >= 1 && code <= 4; }

// The 16-bit ids of a handle, in order; a null or damaged handle has none.
template <class Fn>
void forEachColourId(Handle list, Fn fn) {
    if (!list || !HandleIsValid(list)) return;
    const int32_t n = HandleSize(list) / 2;
    for (int32_t i = 0; i < n; ++i) {
        int16_t id;
        std::memcpy(&id, *list + 2 * i, 2);
        fn(id);
    }
}


// The colour table of an open document; null (the current table) for another id.
ColourTable* documentColours(int32_t documentId) {
    if (!openDocumentRecord(documentId)) return nullptr;
    return colourTableOfDocument(documentTable().documentIndexOfId(documentId));
}

// Every item of every master page and page of the document, in chain order.
template <class Fn>
void forEachPageItem(DocumentRecord* document, Fn fn) {
    if (!document) return;
    const int32_t spreads = spreadCountOf(*document, true) + spreadCountOf(*document, false);
    for (int32_t n = 1; n <= spreads; ++n) {
        SpreadRecord* spread = spreadRecordAt(*document, n);
        if (!spread) continue;
        for (ItemObject* item = spread->firstItem; item; item = item->next) fn(item);
    }
}

// The character formats of the stories' runs by format table, and their paragraph
// formats; a run whose owner code is 128 is left out, and a module's run is offered to
// keepRun first.
struct StoryFormats {
    std::map<const FormatRecords*, std::set<int32_t>> characters;
    std::map<const FormatRecords*, std::set<int32_t>> paragraphs;
};

template <class KeepRun>
StoryFormats gatherStoryFormats(const StorySet& stories, bool withParagraphs, KeepRun keepRun) {
    StoryFormats out;
    for (StoryRef ref : stories) {
        Story* story = storyOf(ref);
        if (!story || story->characterCount() <= 0 || !story->tables()) continue;
        const FormatRecords& records = story->tables()->formatRecords();
        int32_t offset = 0;
        for (int32_t i = 0; i < story->characterRunCount(); ++i) {
            const StoryRun run = story->characterRun(i);
            const uint32_t owner = runClassWord(records.characterRecord(run.record));
            if (owner != kRunSkippedByJob && keepRun(ref, owner, offset)) out.characters[&records].insert(run.record);
            offset += run.length;
        }
        if (!withParagraphs) continue;
        for (int32_t i = 0; i < story->paragraphRunCount(); ++i)
            out.paragraphs[&records].insert(story->paragraphRun(i).record);
    }
    return out;
}

// The owner's module code as modules are named by it (the three bytes above the run's
// kind), 0 for the program's own runs.
uint32_t moduleOfOwner(uint32_t owner) { return owner & kRunClassModuleMask; }

// Message 669: true when the module handled the run (nothing more is done), else the
// colours it listed are added and the run's own format counts too.
bool moduleRunColours(ColourUseSet& set, StoryRef story, uint32_t module, int32_t offset) {
    LentHandle lent(HandleNew(0));
    const Handle list = lent.h;
    if (!list) return false;
    ModuleRunColoursBlock block;
    block.module = module;
    block.offset = offset;
    block.story = story.ref();
    block.list = list.ref();
    bool handled = false;
    if (sendModuleMessage(module, kModuleRunColoursMessage, &block) && block.handled) {
        handled = true;
    } else if (HandleIsValid(list) && HandleSize(list) >= int32_t(sizeof(ModuleRunColour))) {
        const int32_t n = HandleSize(list) / int32_t(sizeof(ModuleRunColour));
        for (int32_t i = 0; i < n; ++i) {
            const ModuleRunColour r = readRecord<ModuleRunColour>(*list + i * sizeof(ModuleRunColour), false);
            addColourUse(set, r.colour, r.shade, r.opacity);
        }
    }
    return handled;
}

// Hook 307 for the box, into a list made here: true when a module handled it.
bool callPictureHook(ItemObject* box, int32_t request, PictureColoursHookBlock* block, LentHandle& list) {
    if (countHookHandlers(kHookPictureColours) <= 0) return false;
    list.h = HandleNew(0);
    if (!list.h) return false;
    *block = PictureColoursHookBlock{};
    block->request = int16_t(request);
    block->item = ObjectRefOf(box);
    block->list = list.h.ref();
    callHookHandlers(kHookAllModules, kHookPictureColours, block, 0, nullptr);
    return block->handled && HandleIsValid(list.h);
}

// A font named by a picture: into fonts, or into missing fonts for a missing font's
// number; a name the font list does not know is ignored.
void addNamedFont(const std::string& name, std::set<int32_t>& fonts, std::set<int32_t>& missingFonts) {
    // A PostScript name of an installed face first, then the font list's own names.
    int16_t font = 0, which = 0;
    if (findFontByPostScriptName(name, &font, &which) == 0 && findFontByName(name, &font, &which) != 0) return;
    (fontObjectIsMissing(font) ? missingFonts : fonts).insert(font);
}

// The fonts named by a picture, into fonts and missing fonts.
void addPictureFonts(ItemObject* box, std::set<int32_t>& fonts, std::set<int32_t>& missingFonts) {
    std::vector<std::string> names;
    pictureFontNames(box, &names);
    for (const std::string& name : names) addNamedFont(name, fonts, missingFonts);
}

}  // namespace

void addColourUse(ColourUseSet& set, int16_t colour, Fixed shade, Fixed opacity) {
    if (colour != 0 && shade > 0 && opacity > 0) set.insert({colour, shade});
}

// A page's record takes a blend's colours itself; the job's own scan keeps them in its set.
void ItemColourScan::addBlend(int16_t c1, Fixed s1, Fixed o1, int16_t c2, Fixed s2, Fixed o2) {
    if (record_) {
        if (const int16_t error = recordBlendInk(*record_, *settings_, c1, s1, o1, c2, s2, o2); error && !error_)
            error_ = error;
        return;
    }
    forEachBlendColour(c1, s1, o1, c2, s2, o2,
                       [&](int16_t colour, Fixed shade, Fixed opacity) { addColourUse(set_, colour, shade, opacity); });
}

ItemColourScan::ItemColourScan(ItemObject* item, StorySet& stories, uint8_t* allProcess, ColourUseSet& set,
                               InkUsageRecord* record, const InkRecordSettings* settings)
    : record_(settings ? record : nullptr), settings_(settings), item_(item), allProcess_(allProcess),
      stories_(stories), set_(set) {
    if (!item) return;
    const uint8_t shape = shapeCodeOf(item);
    if (!isLineShape(shape)) {
        // The blend data keeps the second colour: its shade at 18, its opacity at 22.
        ItemBlendData blend;
        if (!itemBlendData(item, &blend)) {
            if (!item->field18Flag) addColourUse(set_, item->backgroundColour, item->backgroundShade, item->backgroundOpacity);
        } else if (itemBlendKind(item) == kTwoColourBlend) {
            addBlend(blend.colour, blend.shade, blend.secondShade, item->backgroundColour,
                            item->backgroundShade, item->backgroundOpacity);
        }
    }
    const FrameFields frame = frameFieldsOf(*item);
    if (isLineShape(shape) || frame.frameWidth != 0) {
        if (!(frame.styleFlags & kFrameColourNotDrawn)) addColourUse(set_, frame.frameColour, frame.frameShade, frame.frameValue);
        if (!isOutputSuppressed(item)) addColourUse(set_, frame.gapColour, frame.gapShade, frame.gapValue);
    }
    switch (item->kind) {
    case kItemTextBox: {
        ItemObject* box = isPrototypeItem(prototypeItems(), item) ? resolvePrototypeItem(item) : item;
        if (StoryRef story = storyRefOfTextBox(box)) stories_.insert(story);
        break;
    }
    case kItemPictureBox:
        if (ItemObject* box = outputPictureBox(item)) scanPictureColours(box);
        break;
    case kItemLine:
        hookItemColours();
        break;
    default:
        break;
    }
}

void ItemColourScan::addProcessColours(uint32_t cyan, uint32_t magenta, uint32_t yellow, uint32_t black, uint32_t bits) {
    const std::pair<uint32_t, int16_t> plates[] = {
        {cyan, kCyanColour}, {magenta, kMagentaColour}, {yellow, kYellowColour}, {black, kBlackColour}};
    for (const auto& [bit, colour] : plates)
        if (bits & bit) addColourUse(set_, colour, kFull, kFull);
}

namespace {
// Whether the box's picture is printed in its picture colour over its background: one-bit
// data, and greys in a colour of their own.
bool printsInTwoColours(ItemObject* box) {
    PictureBoxItem* b = asPictureBox(box);
    const auto* content = b ? dynamic_cast<const PictureContent*>(b->content()) : nullptr;
    return content && !pictureOutputQueries().isEps(box) &&
           (content->colourKind == kPictureColourBilevel ||
            (content->colourKind == kPictureColourGrey && content->hasColourAdjustment()));
}
}  // namespace

void ItemColourScan::scanPictureColours(ItemObject* box) {
    if (!pictureReachesOutput(box)) return;
    PictureOutputQueries& queries = pictureOutputQueries();
    const PictureOutputColour picture = queries.pictureColour(box);
    switch (queries.pictureClass(box)) {
    case kPictureImported:
        if (picture.opacity <= 0) return;
        if ((queries.isEps(box) && epsPictureColours(box)) || hookPictureColours(box)) return;
        // On separated plates a drawn picture that uses no colour prints on the black plate
        // alone.
        if (settings_ && settings_->detailed) {
            PictureBoxItem* drawn = asPictureBox(box);
            const uint8_t inks = drawn ? collectItemInks(*drawn, true) : 0;
            if (inks != 0 && !(inks & kInkUsesColour)) {
                addColourUse(set_, kBlackColour, kFull, kFull);
                return;
            }
        }
        // On separated plates a one-bit picture, and a grey one in a colour, print in their
        // two colours alone.
        if (settings_ && settings_->detailed && printsInTwoColours(box)) {
            const PictureOutputColour back = queries.backgroundColour(box);
            addColourUse(set_, picture.colour, picture.shade, picture.opacity);
            addColourUse(set_, back.colour, back.shade, back.opacity);
            return;
        }
        *allProcess_ = 1;
        return;
    case kPictureTwoColours: {
        const PictureOutputColour back = queries.backgroundColour(box);
        addColourUse(set_, picture.colour, picture.shade, picture.opacity);
        addColourUse(set_, back.colour, back.shade, back.opacity);
        return;
    }
    case kPictureBlend: {
        const PictureOutputColour back = queries.backgroundColour(box);
        addBlend(picture.colour, picture.shade, picture.opacity, back.colour, back.shade, back.opacity);
        BlendPictureHookBlock block;
        block.item = ObjectRefOf(box);
        callHookHandlers(kHookAllModules, kHookBlendPicturePlates, &block, 0, nullptr);
        if (block.allProcess) *allProcess_ = 1;
        return;
    }
    case 3:
    case 4:
    case 5:
        if (!hookPictureColours(box)) *allProcess_ = 1;
        return;
    default:
        return;
    }
}

bool ItemColourScan::epsPictureColours(ItemObject* box) {
    EpsPictureInfo info;
    const EpsPictureInfoScope freed(info);
    if (readEpsPictureInfo(box, kEpsReadColours, &info) != 0) return false;
    if (record_) recordEpsPicture(box, info);
    addProcessColours(kEpsUsesCyan, kEpsUsesMagenta, kEpsUsesYellow, kEpsUsesBlack, info.processFlags);
    ColourTable* table = documentColours(box->itemDocumentId());
    // A page's record takes the custom colours itself (named colours and records of their own).
    if (!record_) forEachPackedText(info.customColours, [&](const std::string& entry) {
        if (entry.size() >= size_t(kEpsColourEntryText)) return;
        char name[kEpsColourEntryText];
        if (!parseEpsCustomColour(entry.c_str(), name, sizeof name)) return;
        const int16_t id = colourIdByName(name, table);
        if (id < 0) return;
        addColourUse(set_, resolveProcessColourId(table, id), kFull, kFull);
    });
    hookPictureColours(box);
    return true;
}

namespace {
// The name of the box's picture file, without its folder.
std::string pictureFileName(ItemObject* box) {
    const PictureContent* content = pictureContentOf(box);
    const PictureFileRecord* file = content ? content->fileRecord() : nullptr;
    std::string path = file ? std::string(file->path, strnlen(file->path, sizeof file->path)) : std::string();
    if (const size_t slash = path.rfind('/'); slash != std::string::npos) path.erase(0, slash + 1);
    return path;
}
}  // namespace

// What an EPS picture asks of the page: a picture without plate comments leaves the page
// incomplete (unless its writer marks it whole); separated, a picture whose plate files are
// not all found is named with its first missing file; its data kind, level, separation
// need and custom colours go into the record.
void ItemColourScan::recordEpsPicture(ItemObject* box, const EpsPictureInfo& info) {
    InkUsageRecord& r = *record_;
    const uint32_t flags = info.blockFlags;
    const bool plates = (flags & (kEpsInfoSinglePlates | kEpsInfoPlateFiles)) != 0;
    if (!plates && !(flags & kEpsInfoCompleteAlone)) r.complete = false;
    if (settings_->detailed && plates && !info.missingPlateFile.empty() && r.missingPlatePicture.empty()) {
        setInkRecordText(&r.missingPlatePicture, pictureFileName(box));
        setInkRecordText(&r.missingPlateFile, info.missingPlateFile);
    }
    // A plate-file picture whose plate colour the document lacks cannot put that plate on
    // any plate of the output.
    if (settings_->detailed && (flags & kEpsInfoPlateFiles) && info.missingPlateFile.empty() &&
        r.unfitPlatePicture.empty())
        for (const std::string& colour : info.plateColours)
            if (colourIdByName(colour.c_str(), settings_->colours) < 0) {
                setInkRecordText(&r.unfitPlatePicture, pictureFileName(box));
                break;
            }
    if (flags & kEpsInfoSeparationNeed) r.usage.usageFlags |= kUsageUnlistedPlates;
    r.dataKinds |= uint16_t(info.dataKind) | (plates ? kDataKindPlateComments : 0);
    if (info.languageLevel > int16_t(r.languageLevel)) r.languageLevel = uint16_t(info.languageLevel);
    recordInkUse(r, *settings_, kInkCustomTexts, 0, 0, 0, info.customColours);
}

bool ItemColourScan::hookPictureColours(ItemObject* box) {
    PictureColoursHookBlock block;
    LentHandle lent;
    if (!callPictureHook(box, kPictureColoursRequest, &block, lent)) return false;
    const Handle list = lent.h;
    forEachColourId(list, [&](int16_t id) { addColourUse(set_, id, kFull, kFull); });
    if (block.processValid) addProcessColours(1, 2, 4, 8, block.processBits);
    else *allProcess_ = 1;
    if (countHookHandlers(kHookPictureColoursListed) > 0) {
        Handle copy = list;
        if (HandleDuplicate(&copy) == noErr) {
            const LentHandle lentCopy(copy);
            PictureColoursListedBlock listed;
            listed.item = ObjectRefOf(box);
            listed.list = copy.ref();
            listed.processBits = block.processBits;
            callHookHandlers(kHookAllModules, kHookPictureColoursListed, &listed, 0, nullptr);
        }
    }
    return true;
}

void ItemColourScan::hookItemColours() {
    ItemObject* target = isPrototypeItem(prototypeItems(), item_) ? resolvePrototypeItem(item_) : item_;
    const Kind5Item* owner = dynamic_cast<const Kind5Item*>(asKind5Item(target));
    if (!owner || owner->half < 0 || countHookHandlers(kHookColourUsedByModule) <= 0) return;
    const LentHandle lent(HandleNew(0));
    const Handle list = lent.h;
    if (!list) return;
    ItemColoursRequest block{};
    block.request = kItemColoursRequest;
    block.item = ObjectRefOf(target);
    block.colours = list.ref();
    callHookHandlers(kHookAllModules, kHookColourUsedByModule, &block, 0, nullptr);
    forEachColourId(list, [&](int16_t id) { addColourUse(set_, id, kFull, kFull); });
}

void clampColourComponents(uint32_t model, uint16_t* values) {
    const int32_t n = clampPlateComponents(model, values);
    if (!values || model != kSixColourModel) return;
    for (int32_t i = 0; i < n; ++i)
        if (values[i] < 66) values[i] = 0;
}

void markPlatesOfModel(uint32_t model, const uint16_t* values, ColourUsageTable plateTable) {
    if (!values) return;
    if (model == kCmykModel) {
        const int16_t plates[] = {kCyanColour, kMagentaColour, kYellowColour, kBlackColour};
        for (int32_t i = 0; i < 4; ++i)
            if (values[i]) setColourTableFlags(plateTable, plates[i]);
    } else if (model == kGreyModel) {
        if (values[0]) setColourTableFlags(plateTable, kBlackColour);
    } else if (model == kSixColourModel) {
        const int32_t n = std::clamp(callColourModel(model), 0, int32_t(kMaxColourComponents));
        for (int32_t i = 0; i < n; ++i)
            if (values[i])
                setColourTableFlags(plateTable, colourOfLibraryByIndex(currentColourTable(), kSixColourModel, i, 0));
    }
}

void markSpotPlate(ColourTable* table, int16_t colour, ColourUsageTable plateTable) {
    PlateInfo info;
    if (!colourPlateInfo(table, colour, &info)) return;
    setColourTableFlags(plateTable, (uint16_t(info.plateId) & 0x8000) ? colour : info.plateId);
}

JobColours::JobColours(int32_t documentId) : document_(documentId) {
    DocumentRecord* document = openDocumentRecord(documentId);
    StorySet stories;
    forEachPageItem(document, [&](ItemObject* item) { ItemColourScan(item, stories, &allProcess_, colours_); });
    const StoryFormats formats = gatherStoryFormats(stories, true, [&](StoryRef story, uint32_t owner, int32_t offset) {
        const uint32_t module = moduleOfOwner(owner);
        return !module || !moduleRunColours(colours_, story, module, offset);
    });
    for (const auto& [records, indexes] : formats.characters)
        for (int32_t index : indexes) {
            const StyleCharacterAttributes a = records->characterRecord(index).attributes;
            addColourUse(colours_, a.colourId, a.blockValue64, a.blockValue68);
            if ((a.typeStyle & kStyleShadowOutlineMask) == kStyleShadowOnly)
                addColourUse(colours_, kBlackColour, kFull, a.blockValue68);
        }
    for (const auto& [records, indexes] : formats.paragraphs)
        for (int32_t index : indexes) {
            const ParagraphAttributes a = records->paragraphRecord(index).attributes;
            uint16_t flags;
            std::memcpy(&flags, a.bytes0, sizeof flags);
            // Each rule at its own shade; the records keep no rule opacity: it is full.
            if (flags & kRuleAbove) addColourUse(colours_, a.firstRuleColour, paragraphRuleShade(a, false), kFull);
            if (flags & kRuleBelow) addColourUse(colours_, a.secondRuleColour, paragraphRuleShade(a, true), kFull);
        }
}

void JobColours::markPlates(bool separated, ColourUsageTable plateTable) const {
    FourCharCode space = 0;
    currentColourSpace(&space);
    ColourSpaceModel spaceModel;
    colourSpaceModel(space, &spaceModel);
    if (allProcess_) {
        uint16_t full[kMaxColourComponents];
        std::fill(std::begin(full), std::end(full), uint16_t(65535));
        markPlatesOfModel(spaceModel.model, full, plateTable);
    }
    const LentHandle lent(HandleNewClear(kPlateListHeader));
    const PlateList spots = lent.h;
    if (!spots) return;
    ColourTable* table = documentColours(document_);
    for (const ColourUse& use : colours_) {
        uint16_t components[kMaxColourComponents] = {};
        int16_t zero = 0;
        std::memcpy(*spots, &zero, sizeof zero);
        uint32_t model = 0;
        // A separated job's colours are separated even in a space that converts them whole,
        // so that its spot colours mark their plates.
        if (separated)
            separatedColourValue(table, use.colour, use.shade, space, kCompositePlate, &model, components, spots, 0);
        else
            colourValueForSpace(table, use.colour, use.shade, space, kCompositePlate, &model, components, spots,
                                kSpotsConvertedInFull);
        if (!allProcess_ && model) {
            clampColourComponents(model, components);
            markPlatesOfModel(model, components, plateTable);
        }
        const int16_t count = plateListCount(spots);
        for (int16_t i = 0; i < count; ++i) {
            int16_t plate = 0;
            uint16_t value = 0;
            if (plateListEntry(spots, i, &plate, &value) && value > kSpotPlateThreshold)
                markSpotPlate(table, plate, plateTable);
        }
    }
}

void ItemFontScan(ItemObject* item, StorySet& stories, std::set<int32_t>& fonts, std::set<int32_t>& missingFonts) {
    if (!item) return;
    if (item->kind == kItemTextBox) {
        ItemObject* box = isPrototypeItem(prototypeItems(), item) ? resolvePrototypeItem(item) : item;
        if (StoryRef story = storyRefOfTextBox(box)) stories.insert(story);
        return;
    }
    if (item->kind != kItemPictureBox) return;
    ItemObject* box = outputPictureBox(item);
    PictureOutputQueries& queries = pictureOutputQueries();
    if (!box || !pictureReachesOutput(box) || queries.pictureClass(box) != kPictureImported ||
        queries.pictureColour(box).opacity <= 0)
        return;
    addPictureFonts(box, fonts, missingFonts);
}

bool pictureFontNames(ItemObject* box, std::vector<std::string>* names) {
    names->clear();
    const auto add = [&](const std::string& name) { names->push_back(name); };
    if (pictureOutputQueries().isEps(box)) {
        EpsPictureInfo info;
        const EpsPictureInfoScope freed(info);
        if (readEpsPictureInfo(box, kEpsReadFonts, &info) == 0) {
            forEachPackedText(info.neededFonts, add);
            return true;
        }
    }
    PictureColoursHookBlock block;
    LentHandle list;
    if (!callPictureHook(box, kPictureFontsRequest, &block, list)) return false;
    forEachPackedText(list.h, add);
    return true;
}

JobFonts::JobFonts(int32_t documentId) : document_(documentId) {
    DocumentRecord* document = openDocumentRecord(documentId);
    StorySet stories;
    forEachPageItem(document, [&](ItemObject* item) { ItemFontScan(item, stories, fonts_, missingFonts_); });
    const StoryFormats formats = gatherStoryFormats(stories, false, [](StoryRef, uint32_t, int32_t) { return true; });
    for (const auto& [records, indexes] : formats.characters)
        for (int32_t index : indexes) fonts_.insert(records->characterRecord(index).attributes.fontNumber);
}

void notePictureNeeds(const ItemObject* item, uint32_t* jobNeeds) {
    if (!item || !jobNeeds) return;
    switch (item->shapeCode & 0xFF) {
    case 6: *jobNeeds |= kJobNeedsShape6; break;
    case 7: *jobNeeds |= kJobNeedsShape7; break;
    case 8: *jobNeeds |= kJobNeedsShape8; break;
    case 9: *jobNeeds |= kJobNeedsShape9; break;
    default: break;
    }
    if (item->kind == kItemGroup)
        for (const ItemObject* member : item->members) notePictureNeeds(member, jobNeeds);
}

int16_t collectPageInks(SpreadRecord* spread, const InkCollectOptions& options, InkUsageRecord& record,
                        std::set<FontUse>* missingFonts, uint32_t* jobNeeds) {
    record = InkUsageRecord{};
    record.outputModel = options.separating ? options.outputModel : 0;
    InkRecordSettings settings;
    settings.detailed = options.separating;
    settings.convertToProcess = options.convertToProcess;
    // A separated page's colours are valued in the job's own space, whose plates they mark.
    if (options.outputSpace) settings.space = options.outputSpace;
    else currentColourSpace(&settings.space);
    settings.spaceModel = options.outputModel;
    if (!spread) return 0;
    settings.colours = documentColours(spread->itemDocumentId());
    StorySet stories;
    ColourUseSet colours;
    uint8_t allProcess = 0;
    std::set<int32_t> fonts, missing;
    // The items the page's sheet draws, taken as the sheet takes them (modules asked about
    // the same items), so that every item that prints has its plates and no other adds one.
    FixedRect area{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    if (options.limited) {
        area.left = options.areaLeft, area.top = options.areaTop;
        area.right = options.areaRight, area.bottom = options.areaBottom;
    }
    for (ItemObject* item : sheetItemsWithin(spread, area)) {
        if (jobNeeds) notePictureNeeds(item, jobNeeds);
        if (const int16_t error = ItemColourScan(item, stories, &allProcess, colours, &record, &settings).error())
            return error;
        StorySet fontStories;
        ItemFontScan(item, fontStories, fonts, missing);
    }
    // Every font the spread uses is listed; those the output cannot have are told apart.
    for (int32_t font : fonts) recordFontUse(kFontUsePair, int16_t(font), 0, Handle(), record);
    for (int32_t font : missing) {
        recordFontUse(kFontUsePair, int16_t(font), 0, Handle(), record);
        if (missingFonts) missingFonts->insert({int16_t(font), 0});
    }
    const StoryFormats formats = gatherStoryFormats(stories, false, [](StoryRef, uint32_t, int32_t) { return true; });
    for (const auto& [records, indexes] : formats.characters)
        for (int32_t index : indexes) {
            const StyleCharacterAttributes a = records->characterRecord(index).attributes;
            const FontUse use{a.fontNumber, int16_t(a.typeStyle & 3)};
            recordFontUse(kFontUsePair, use.font, use.style, Handle(), record);
            if (missingFonts && fontObjectIsMissing(a.fontNumber)) missingFonts->insert(use);
            addColourUse(colours, a.colourId, a.blockValue64, a.blockValue68);
        }
    // The colours in id order, as the page's list has always given them.
    for (const ColourUse& use : colours)
        if (int16_t error = recordInkUse(record, settings, kInkColour, use.colour, use.shade, kFull)) return error;
    std::sort(record.usage.colourIds.begin(), record.usage.colourIds.end());
    // The font uses in font and style order, as the page's list has always given them (the
    // job's font list, and so its downloads and comments, follow this order).
    std::sort(record.usage.fontUses.begin(), record.usage.fontUses.end());
    // A picture whose colours are not known prints on every plate.
    if (allProcess) record.usage.usageFlags |= kUsageCyan | kUsageMagenta | kUsageYellow | kUsageBlack | kUsageAllPlates;
    recordFontUse(kFontUseResolve, 0, 0, Handle(), record);
    recordInkUse(record, settings, kInkPageEnd);
    return 0;
}

std::vector<SpreadUsage> collectPageUsage(int32_t documentId, const InkCollectOptions& options) {
    std::vector<SpreadUsage> out;
    DocumentRecord* document = openDocumentRecord(documentId);
    if (!document) return out;
    const int32_t spreads = spreadCountOf(*document, true) + spreadCountOf(*document, false);
    const Fixed pageHeight = sheetDocumentOf(document).pageHeight;
    for (int32_t n = 1; n <= spreads; ++n) {
        SpreadRecord* spread = spreadRecordAt(*document, n);
        if (!spread) continue;
        // A sheet of one page prints that page's plates alone, not those of items beside it
        // (on the pasteboard or the spread's other pages); a spread without pages is scanned whole.
        const int16_t pages = spreadPageCount(*spread);
        for (int16_t position = pages > 0 ? 0 : kWholeSpread; position < std::max<int16_t>(pages, 1); ++position) {
            SpreadUsage entry;
            entry.spread = n;
            entry.position = position;
            InkCollectOptions page = options;
            if (position != kWholeSpread) {
                const PageEntry* at = spreadPageEntry(*spread, position);
                page.limited = at != nullptr;
                if (at) {
                    page.areaLeft = at->leftEdge;
                    page.areaRight = Fixed(std::min<int64_t>(INT32_MAX, int64_t(at->leftEdge) + document->settings.pageWidth));
                    // Pages stand side by side with their tops firstPageV down the spread.
                    page.areaTop = document->rulerOrigins.firstPageV;
                    page.areaBottom = Fixed(std::min<int64_t>(INT32_MAX, int64_t(page.areaTop) + pageHeight));
                }
            }
            if (const int16_t error = collectPageInks(spread, page, entry.inks, &entry.missingFonts, &entry.jobNeeds))
                throw OutputError(kOutputCancelledOrFailed, 0x50524553, __LINE__, error);
            const PageUsage& usage = entry.inks.usage;
            entry.empty = (usage.usageFlags & kPageUsageJobBits) == 0 && usage.colourIds.empty();
            out.push_back(std::move(entry));
            if (position == kWholeSpread) break;
        }
    }
    return out;
}

namespace {
constexpr int32_t kUnitPreScan = 0x50524553;  // 'PRES'
constexpr int32_t kCodeWarningStop = 212;
}  // namespace

PageWarningInputs pageWarningInputs(const InkUsageRecord& inks) {
    PageWarningInputs page;
    page.usageFlags = inks.usage.usageFlags;
    page.outputModel = inks.outputModel;
    page.flagWord = inks.dataKinds;
    page.levelWord = inks.languageLevel;
    page.extraByte = inks.complete ? 1 : 0;
    page.firstText = inks.unfitPlatePicture;
    page.secondText = inks.missingPlatePicture;
    page.thirdText = inks.missingPlateFile;
    return page;
}

std::vector<int32_t> missingPictureNumbers(int32_t documentId, const std::vector<const SpreadRecord*>* printed) {
    std::vector<int32_t> numbers;
    DocumentRecord* document = openDocumentRecord(documentId);
    if (!document) return numbers;
    int32_t number = 0;
    bool named = true;
    // Every picture is numbered, so that a picture keeps its number whatever the job prints;
    // only those the job puts out are named.
    const std::function<void(ItemObject*)> visit = [&](ItemObject* item) {
        if (item->kind == kItemGroup) {
            for (ItemObject* member : item->members)
                if (member) visit(member);
            return;
        }
        ItemObject* box = outputPictureBox(item);
        const PictureContent* content = box ? pictureContentOf(box) : nullptr;
        if (!content) return;
        ++number;
        if (!named || !pictureReachesOutput(box)) return;
        // The link check first points the content at a file found in the document's folder;
        // then a picture prints its preview when its file does not open, as the writer tests.
        pictureLinkStatus(box, false);
        const PictureFileRecord* file = content->fileRecord();
        if (file && probePictureFilePath(*file) != noErr) numbers.push_back(number);
    };
    const int32_t spreads = spreadCountOf(*document, true) + spreadCountOf(*document, false);
    for (int32_t n = 1; n <= spreads; ++n) {
        SpreadRecord* spread = spreadRecordAt(*document, n);
        if (!spread) continue;
        named = !printed || std::find(printed->begin(), printed->end(), spread) != printed->end();
        for (ItemObject* item = spread->firstItem; item; item = item->next) visit(item);
    }
    return numbers;
}

JobPageResources preScanPages(int32_t documentId, bool quiet, const PageWarningJob& job) {
    JobPageResources out;
    std::vector<std::pair<std::string, int16_t>> missing;
    uint32_t warned = 0;
    DocumentRecord* document = openDocumentRecord(documentId);
    InkCollectOptions options;
    options.separating = job.separations;
    options.outputModel = job.outputModel;
    options.outputSpace = job.outputSpace;
    options.convertToProcess = job.convertToProcess;
    for (SpreadUsage& entry : collectPageUsage(documentId, options)) {
        // Each warning once a job, before the page's record takes its usage bits; a stop
        // at one ends the job before its first byte.
        PageUsage& usage = entry.inks.usage;
        if (!quiet) {
            PageWarningInputs page = pageWarningInputs(entry.inks);
            if (const int16_t answer = checkPageWarnings(&warned, page, job))
                throw OutputError(kOutputCancelledOrFailed, kUnitPreScan, kCodeWarningStop, answer);
            usage.usageFlags = page.usageFlags;
        }
        // Only the fonts of the pages the job prints are warned about.
        const SpreadRecord* spread = document ? spreadRecordAt(*document, entry.spread) : nullptr;
        const bool printed = !job.printedSpreads ||
                             std::find(job.printedSpreads->begin(), job.printedSpreads->end(), spread) !=
                                 job.printedSpreads->end();
        for (const FontUse& use : entry.missingFonts) {
            if (!printed) break;
            std::string name = fontNameOfNumber(use.font);
            if (name.empty()) name = std::to_string(use.font);
            missing.emplace_back(std::move(name), use.style);
        }
        out.jobNeeds |= entry.jobNeeds;
        out.spreads.push_back(entry.spread);
        out.spreadRecords.push_back(spread);
        out.positions.push_back(entry.position);
        out.pictureNeeds.push_back({entry.inks.dataKinds, entry.inks.languageLevel});
        out.empty.push_back(entry.empty);
        out.records.push_back(out.lists.buildPageResourceRecord(usage, &out.jobUsageFlags));
    }
    ColourTable* table = documentColours(documentId);
    for (int16_t id : out.lists.colourIds())
        if (isAllPlatesColour(table, id)) {
            out.allPlatesColour = true;
            break;
        }
    // Pictures are printed from their files only in picture mode 1; a missing file is then
    // named by its picture's number (its place among the document's pictures).
    std::vector<int32_t> missingPictures;
    if (!quiet && job.pictureMode == kPictureModeFromFiles && !job.noPictureAlert)
        missingPictures = missingPictureNumbers(documentId, job.printedSpreads);
    checkFontsAndPictures(missing, missingPictures, quiet);
    return out;
}

JobPageResources::PictureNeeds JobPageResources::pictureNeedsOf(const SpreadRecord* spread) const {
    PictureNeeds needs;
    for (size_t i = 0; i < spreadRecords.size() && i < pictureNeeds.size(); ++i) {
        if (!spread || spreadRecords[i] != spread) continue;
        needs.dataKinds |= pictureNeeds[i].dataKinds;
        needs.languageLevel = std::max(needs.languageLevel, pictureNeeds[i].languageLevel);
    }
    return needs;
}

const PageResourceRecord* JobPageResources::recordOfPage(const SpreadRecord* spread, int16_t position) const {
    for (size_t i = 0; spread && i < spreadRecords.size() && i < positions.size() && i < records.size(); ++i)
        if (spreadRecords[i] == spread && (positions[i] == kWholeSpread || positions[i] == position))
            return &records[i];
    return nullptr;
}

bool isAllPlatesColour(ColourTable* table, int16_t colourId) {
    if (!table || colourId == 0) return false;
    uint16_t cmyk[4] = {};
    if (componentsInModel(table, colourId, kFull, kCmykModel, cmyk) == 0) return false;
    return cmyk[0] == 0xFFFF && cmyk[1] == 0xFFFF && cmyk[2] == 0xFFFF && cmyk[3] == 0xFFFF;
}
