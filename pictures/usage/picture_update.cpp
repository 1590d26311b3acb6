#include "pictures/usage/picture_update.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_space_stack.h"
#include "colour/colour_state_stack.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/interface_context.h"
#include "document/item_notification.h"
#include "items/document_switch.h"
#include "items/item_accessors.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_runaround_update.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "items/stacking_order.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/content/picture_parameter_undo.h"
#include "pictures/picture_contours.h"
#include "pictures/picture_registry.h"
#include "pictures/picture_steps.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_usage_list.h"
#include "text/composition/recomposition_queue.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"
#include "undo/undo_stack.h"

namespace {

int16_t gLastPictureError = 0;

// Undo kind of the contour set-ups set aside for a re-import.
constexpr int16_t kContourUndoKind = 8;
// Bit 0 of a contour set-up's flag word: the contour is in use.
constexpr uint16_t kContourInUse = 0x0001;
// The runaround type the re-import sets aside (a runaround that follows the clipping).
constexpr uint8_t kRunaroundSameAsClipping = 7;
// Picture change bits told after a re-import: mask, colours and any geometry.
constexpr uint32_t kReimportChangeBits = 0x49;
// The item event of a changed picture.
constexpr int32_t kPictureChangedEvent = 16;
// The box is drawn again: its picture and its frame.
constexpr int32_t kReimportInvalidate = 0x8008;
// The data of a picture kind 3 that turns out to be kind 5 (a grey picture of more than 8
// bits): the word at offset 12 is 0 and the depth word at offset 74 above 8.
constexpr int32_t kKindTestWordOffset = 12, kKindDepthOffset = 74;
constexpr int16_t kDeepGreyKind = 5, kGreyKind = 3;
// The colour state a box's re-import pushes: its size, 1, 104, the code and the box.
constexpr int32_t kReimportStateValue = 1, kReimportStateKind = 104;
constexpr FourCharCode kReimportStateCode = fourCC("JBOX");
// The display colour space.
constexpr FourCharCode kDisplaySpace = fourCC("VDSP");

PictureContent* heldPicture(ItemObject* box) { return placedPictureOf(box); }

void raiseBoxHook(int16_t hook, ItemObject* box, bool onlyWhenHandled) {
    if (onlyWhenHandled && countHookHandlers(hook) == 0) return;
    PictureBoxHookBlock block{};
    block.box = ObjectRefOf(box);
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

bool moduleSkipsBox(ItemObject* box) {
    MayUpdatePictureBlock block{};
    block.box = ObjectRefOf(box);
    callHookHandlers(kHookAllModules, kHookMayUpdatePicture, &block, 0, nullptr);
    return block.skip != 0;
}

// The new colour kind of a kind 3 picture whose data says it is deeper, read in place.
int16_t kindAfterImport(const PictureContent& content) {
    if (content.colourKind != kGreyKind || !content.data) return content.colourKind;
    const int32_t size = HandleSize(content.data);
    if (size < kKindDepthOffset + 2) return content.colourKind;
    const uint8_t* bytes = *content.data;
    auto word = [&](int32_t at) { return int16_t(bytes[at] | (bytes[at + 1] << 8)); };
    return word(kKindTestWordOffset) == 0 && word(kKindDepthOffset) > 8 ? kDeepGreyKind : content.colourKind;
}

// The runaround and clipping set-ups set aside while the picture is read, put back
// however the read ends.
class ContourSpecsAside {
public:
    explicit ContourSpecsAside(ItemObject& box) : box_(box) {
        runaround_ = itemRunaroundContour(box);
        clipping_ = pictureClippingContour(box);
        const uint16_t runaroundFlags = runaround_.flags, clippingFlags = clipping_.flags;
        if (runaroundFlags & kContourInUse) {
            recordUndoStep(kContourUndoKind, 0, &box);
            ContourSpec plain = runaround_;
            plain.type = 1;
            clearTracedParts(plain);
            setItemRunaroundContour(box, plain);
            restoreRunaround_ = true;
        }
        if (clippingFlags & kContourInUse) {
            recordUndoStep(kContourUndoKind, 0, &box);
            ItemObject* prototype = prototypeOfKind(prototypeItems(), kItemPictureBox);
            ContourSpec plain = prototype ? pictureClippingContour(*prototype) : ContourSpec{};
            plain.type = 0;
            clearTracedParts(plain);
            setPictureClippingContour(box, plain);
            restoreClipping_ = true;
            // A runaround that follows the clipping follows none while the picture is read.
            ContourSpec runaround = itemRunaroundContour(box);
            if (runaround.type == kRunaroundSameAsClipping) {
                runaround.type = 0;
                setItemRunaroundContour(box, runaround);
                restoreRunaround_ = true;
            }
        }
    }
    ~ContourSpecsAside() {
        if (restoreRunaround_) setItemRunaroundContour(box_, runaround_);
        if (restoreClipping_) setPictureClippingContour(box_, clipping_);
    }
    ContourSpecsAside(const ContourSpecsAside&) = delete;
    ContourSpecsAside& operator=(const ContourSpecsAside&) = delete;

private:
    ItemObject& box_;
    ContourSpec runaround_{}, clipping_{};
    bool restoreRunaround_ = false, restoreClipping_ = false;

    // The references to traced outline data (the words at 32 and 44) are not the new
    // picture's.
    static void clearTracedParts(ContourSpec& contour) {
        contour.auxData[2] = 0;
        contour.auxData[5] = 0;
    }
};

// Reads the file's type information into the record as an import does; the box's drawn
// preview goes, so the next drawing reads the file again.
OSErr importIntoBox(PictureBoxItem& box, PictureContent& content, PictureFileRecord& record,
                    const PictureFileRef& file) {
    PictureTypeInfoBlock block{};
    if (const OSErr err = PictureTypeInfo(file, record.fileType, &block)) {
        HandleDispose(block.extraData);
        return err;
    }
    uint16_t options = kImportOptionReimport;
    if (record.flag20) options |= kImportOptionFlag20;
    if (record.flag4000) options |= kImportOptionFlag4000;
    // The file type a read reports may refine the one recorded; a read that names none
    // keeps it.
    if (block.fileType == 0) block.fileType = record.fileType;
    if (const OSErr err = setFromImport(record, &file, block, options)) return err;
    HandleDisposeClear(&box.screenPreview);
    box.displayState = 0;
    content.shownImage.reset();
    content.shownImageKey = 0;
    return noErr;
}

bool rectsOverlap(const FixedRect& a, const FixedRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Boxes of the document holding a picture, in page and chain order, until visit answers
// false.
template <class Visit>
void forEachPictureBox(DocumentRecord& document, Visit visit) {
    for (const SpreadPictureBox& placed : documentPictureBoxes(document))
        if (heldPicture(placed.box) && !visit(placed.box)) return;
}

// Whether two boxes show the same file: the same place and name, or the same path.
bool sameFileAs(PictureFileRecord& a, PictureFileRecord& b) {
    return a.volumeRef == b.volumeRef && a.directoryId == b.directoryId && TextEqualIgnoringCase(a.path, b.path);
}

// One box read again with its file marked busy, between hooks 856 and 857.
OSErr reimportMarked(ItemObject* box, PictureFileRecord& record) {
    raiseBoxHook(kHookBeforePictureReimport, box, true);
    const uint8_t was = record.updating;
    record.updating = 1;
    const OSErr error = reimportPicture(box);
    // The box may have lost its record through a module; look it up again.
    if (PictureContent* content = heldPicture(box))
        if (PictureFileRecord* again = content->fileRecord()) again->updating = was;
    if (error == noErr) raiseBoxHook(kHookAfterPictureReimport, box, true);
    return error;
}

// The colour kind of the file read again: a raster file's own, else the kind its data had.
int16_t fileColourKind(const PictureFileRecord& record, const PictureFileRef& file, int16_t otherwise) {
    int16_t kind = kPictureColourUnknown;
    if (IsRasterPictureType(record.fileType) && tiffFileColourKind(file.path, &kind) == noErr) return kind;
    return otherwise;
}

// A content of the file read again takes up the new picture: fitted to the space the
// old pixel size took, then adopted with the file's kind, sharing with an equal content.
// A picture whose kind is not known keeps its kind and colours: it is drawn through its
// file's kind, which may take colour.
void adoptReadPicture(PictureContent& content, const PictureContent::PixelRect& before, bool resized, int16_t kind) {
    if (resized) content.fitFactorsToPixels(before);
    PictureImportRecord import;
    import.kind = uint8_t(kind);
    import.factorAcross = content.factorAcross();
    import.factorDown = content.factorDown();
    const uint32_t flags = kind == kPictureColourUnknown ? uint32_t(kAdoptKeepSettings) : 0u;
    content.adoptImport(import, content.entryNumber, PictureRegistry::skipSelf, flags);
    // The entry of the new picture is of its users' kind, which is now the file's.
    if (kind != kPictureColourUnknown) content.setDataFlag(uint8_t(kind));
}

PictureFileRecord* fileRecordOf(ItemObject* box) {
    PictureContent* content = heldPicture(box);
    return content ? content->fileRecord() : nullptr;
}

}  // namespace

int16_t lastPictureError() { return gLastPictureError; }
void setLastPictureError(int16_t error) { gLastPictureError = error; }

OSErr reimportPicture(ItemObject* item) {
    auto* box = dynamic_cast<PictureBoxItem*>(item);
    PictureContent* content = heldPicture(item);
    if (!box || !content) return noErr;
    // A module that manages the picture refreshes it; the program reads no file of it.
    if (modulePictureData(box)) {
        modulePictureInfo(box, nullptr, nullptr, true);
        return noErr;
    }
    PictureFileRecord* record = content->fileRecord();
    if (!record) return noErr;
    OSErr error = noErr;
    // The colour state of the box, on the stack while its picture is read.
    struct ColourStatePushed {
        explicit ColourStatePushed(ItemObject* item) {
            ColourStateRecord state{};
            const int32_t head[5] = {int32_t(sizeof state), kReimportStateValue, kReimportStateKind,
                                     int32_t(kReimportStateCode), int32_t(ObjectRefOf(item))};
            std::memcpy(state.head, head, sizeof head);
            pushed = colourStateStack(kColourStatePush, &state) == 1;
        }
        ~ColourStatePushed() {
            ColourStateRecord top{};
            if (pushed) colourStateStack(kColourStatePop, &top);
        }
        bool pushed = false;
    } colourState(box);
    {
        // One undo step gives back all the read changed: the contours set aside, the
        // picture's settings and its file record.
        UndoActionScope step(kPictureParameterUndoKind);
        CurrentItemSwitch current(box);
        ContourSpecsAside aside(*box);
        std::unique_ptr<PictureFileRef> file = resolvePictureFile(*record, &error);
        gLastPictureError = error;
        if (error != noErr || !file) {
            if (error == noErr) error = fnfErr;
            gLastPictureError = error;
            ShowErrorMessage(error);
            return error;
        }
        const int16_t kindBefore = kindAfterImport(*content);
        // The pixel size the picture had; a size its rectangle cannot hold is no size to fit
        // to (a cut size would give wrong factors).
        const int32_t widthBefore = content->pixelWidth(), heightBefore = content->pixelHeight();
        const bool fits = widthBefore > 0 && heightBefore > 0 && widthBefore <= INT16_MAX && heightBefore <= INT16_MAX;
        const PictureContent::PixelRect before{0, 0, int16_t(fits ? widthBefore : 0), int16_t(fits ? heightBefore : 0)};
        // Undo gives back the settings as they were before the read: kind, factors and
        // colours.
        recordPictureParameterChange(*content);
        error = importIntoBox(*box, *content, *record, *file);
        if (error != noErr) {
            ShowErrorMessage(kPictureImportFailedMessage);
            return error;
        }
        // The new file's kind, as an import reads it: a grey file that is now in colour
        // is drawn and printed in colour.
        const int16_t kind = fileColourKind(*record, *file, kindBefore);
        // A file of another pixel size fills the space the old one took; its colour steps
        // follow its kind.
        const bool resized = before.r2 > 0 && before.r3 > 0 &&
                             (content->pixelWidth() != before.r2 || content->pixelHeight() != before.r3);
        adoptReadPicture(*content, before, resized, kind);
        // The other boxes of the file show the new picture too: they take its kind and
        // fill the space the old one took, in the same undo step.
        if (PictureFileRecord* again = content->fileRecord(); again && again->table) {
            const auto found = again->table->users.find(again);
            const std::vector<PictureContent*> others =
                found == again->table->users.end() ? std::vector<PictureContent*>()
                                                   : std::vector<PictureContent*>(found->second.begin(), found->second.end());
            for (PictureContent* other : others) {
                if (other == content) continue;
                recordPictureParameterChange(*other);
                adoptReadPicture(*other, before, resized, fileColourKind(*again, *file, kindAfterImport(*other)));
                if (other->pictureRegistry) other->pictureRegistry->redrawContentItems(*other);
            }
        }
        box->invalidateItem(kReimportInvalidate);
        // A picture that the new file's size puts beyond its box comes back into view.
        FixedRect picture, frame;
        pictureRectInBox(*box, &picture);
        ItemGetBounds(box, &frame);
        if (!rectsOverlap(picture, frame)) {
            content->offsetAcross = 0;
            content->offsetDown = 0;
            box->invalidateItem(kReimportInvalidate);
        }
    }
    updatePictureOnChange(box, kReimportChangeBits);
    notifyItemChange(box, kPictureChangedEvent, 0);
    if (itemAffectsTextWrap(box)) updateItemRunaround(box, nullptr, 1, 0, 0);
    raiseBoxHook(kHookPictureReimported, box, true);
    return noErr;
}

bool pictureUsedElsewhere(ItemObject* box) {
    PictureFileRecord* own = fileRecordOf(box);
    DocumentRecord* document = box ? documentOfItem(box) : nullptr;
    if (!own || !document) return false;
    bool found = false;
    forEachPictureBox(*document, [&](ItemObject* other) {
        PictureFileRecord* record = fileRecordOf(other);
        found = other != box && record && sameFileAs(*record, *own);
        return !found;
    });
    return found;
}

int32_t updatePicture(ItemObject* box, bool allUsers) {
    ApiCall call;
    DocumentRecord* document = box ? documentOfItem(box) : nullptr;
    if (!box || !document) return call.fail(kApiNoObject);
    PictureFileRecord* own = fileRecordOf(box);
    OSErr error = noErr;
    bool skipped = false;
    // Every box read again by one update is one undo step.
    UndoActionScope step(kPictureParameterUndoKind);
    if (allUsers) {
        const std::string path = own ? std::string(own->path) : std::string();
        // Copies of the place: the box's own record changes as it is read again.
        PictureFileRecord* first = own;
        const int16_t volume = first ? first->volumeRef : 0;
        const uint32_t folder = first ? first->directoryId : 0;
        forEachPictureBox(*document, [&](ItemObject* other) {
            PictureFileRecord* record = fileRecordOf(other);
            if (!record || record->updating) return true;
            const bool samePlace = own && record->volumeRef == volume && record->directoryId == folder &&
                                   TextEqualIgnoringCase(record->path, path);
            const bool samePath = !path.empty() && TextEqualIgnoringCase(record->path, path);
            if (!samePlace && !samePath && other != box) return true;
            if (moduleSkipsBox(other)) {
                skipped = true;
                return true;
            }
            error = reimportMarked(other, *record);
            return error == noErr;
        });
    } else if (own && own->updating) {
        return call.fail(kApiLocked);
    } else if (own) {
        if (moduleSkipsBox(box)) skipped = true;
        else error = reimportMarked(box, *own);
    }
    flushPendingRecomposition(0);
    // Live measurements: the item panes show the pictures as they are now.
    if (appPreferenceByte(kPrefLiveMeasurementsByte) & kPrefLiveMeasurementsBit) interfaceRefreshItemPane(-2, 0);
    const int16_t result = error != noErr ? error : skipped ? kPictureUpdateVetoed : int16_t(noErr);
    gLastPictureError = result;
    if (result != noErr) return call.fail(result);
    return 0;
}

int32_t apiUpdatePicture(ItemObject* box, bool allUsers) { return updatePicture(box, allUsers); }

int32_t updatePictureForDisplay(ItemObject* box, bool allUsers) {
    pushColourSpace(kDisplaySpace);
    int32_t result = 0;
    if (PictureFileRecord* record = fileRecordOf(box); record && record->updating) {
        result = ApiCall().fail(kApiLocked);
    } else {
        raiseBoxHook(kHookBeforeDisplayUpdate, box, false);
        result = updatePicture(box, allUsers);
        raiseBoxHook(kHookAfterDisplayUpdate, box, false);
    }
    popColourSpace(kDisplaySpace);
    return result;
}

void updateChangedPictures(DocumentRecord& document, bool includeUnchanged) {
    const DocumentIndex index = documentTable().documentIndexOfRecord(&document);
    DocumentSwitch current(index);
    // The statuses first: an update of every user of a file changes the others' statuses.
    std::vector<ObjectRef> boxes;
    forEachPictureBox(document, [&](ItemObject* box) {
        boxes.push_back(ObjectRefOf(box));
        return true;
    });
    for (const ObjectRef ref : boxes) {
        ItemObject* box = ObjectFromRefAs<ItemObject>(ref);
        if (!heldPicture(box)) continue;
        const int16_t status = pictureLinkStatus(box, true);
        if (status == kLinkModified && !includeUnchanged) updatePicture(box, pictureUsedElsewhere(box));
        else if (includeUnchanged && (status == kLinkModified || status == kLinkInOrder)) updatePicture(box, false);
    }
}
