// The content object that a picture box owns, and the operations through which the rest
// of the system reaches it. Until a picture is imported it is a PlainPictureContent, which
// keeps the box's picture settings in plain fields; then a PictureContent (the picture's
// file, data and use count). Every operation tests which one the box holds, per call.
// A content's registry is attached under the box's registry while the box holds it.
// Picture blocks of boxes move between the box and the program-wide picture store.
// Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "document/tag_container.h"
#include "pictures/picture_steps.h"
#include "resources/listener_registry.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class DocumentFile;
class ItemObject;
class PictureBoxItem;
class PictureFileRecord;
class PictureRegistry;
class Raster;
class UndoHistory;

// A picture's data handed out by a content: the data handle (owned by the record until
// taken), its size and a second value.
struct PictureDataRecord {
    Handle data;
    int32_t size = 0;
    int32_t second = 0;
    ~PictureDataRecord() { HandleDisposeClear(&data); }
};

class PictureContentBase {
public:
    virtual ~PictureContentBase() = default;
    // Takes another content's settings (the plain fields, or those a picture content
    // copies out).
    virtual void copySettingsFrom(const PictureContentBase& other) = 0;
    // The second copy operation of the interface: the assignment of settings.
    virtual void assignSettingsFrom(const PictureContentBase& other) { copySettingsFrom(other); }
    // Whether a picture is present; a plain content has none.
    virtual bool hasPicture() const { return false; }
    // A new data record of the picture (the caller owns it); null without picture data.
    virtual std::unique_ptr<PictureDataRecord> dataRecord() const { return nullptr; }
    // Whether the content takes what the box is given; a plain content takes anything.
    virtual bool accepts() const { return true; }

    PlainListenerRegistry registry;
    // The box that holds the content; null while none does.
    ItemObject* shownBy = nullptr;
};

// The colour sub-record of an imported picture: colour number, a second word and the shade.
// A new picture is drawn in colour 1 at full shade, the colouring that changes nothing.
struct PictureColourSub {
    int16_t colour = 1;
    int16_t second = 0;
    Fixed shade = 0x10000;
    friend bool operator==(const PictureColourSub&, const PictureColourSub&) = default;
};

// A colour applied to a picture or its background: the tint, the opacity, the colour in
// the document's list and a word kept with it (copied, compared and stored, never read).
struct PictureColour {
    Fixed shade = 0x10000;
    Fixed opacity = 0x10000;
    int16_t colourId = 0;
    int16_t colourWord = 0;
    friend bool operator==(const PictureColour&, const PictureColour&) = default;
};

class PlainPictureContent : public PictureContentBase {
public:
    void copySettingsFrom(const PictureContentBase& other) override;

    // The colour sub-record and the second sub-record (the shade).
    int16_t colour = 0;  // -3: the old form's colour of the box
    int16_t colourSecondValue = 0;
    Fixed shade = 0;
    Fixed secondScale = 0x10000;
    // The first sub-record.
    int32_t firstValue = 0;
    Fixed firstScale = 0x10000;
    int16_t firstShort = 0;
    int16_t firstSecondShort = 0;
    uint8_t flag = 0;  // stored as bit 9 of the box's picture flags
    int32_t pair[2] = {};
    int32_t values[8] = {};
    uint8_t byte = 0;
    uint8_t kindSetting = 0;
    int32_t value32 = 0;
    int16_t shortValue = 0;
    // The picture file record; a handle, so the stored forms never carry it.
    Handle dataRef;
    int32_t secondValue = 0;
    int16_t secondShort = -1;
    const void* source = nullptr;
    uint8_t bytes[2] = {};
    int32_t lastValue = 0;

    // The fields of the picture file record that dataRef holds: 32-bit values at 0, 6, 28
    // and 32, the flag word at 4, a 16-bit value at 26, the rectangle at 10 and the name
    // at 38. Reads of a record too short for the field answer 0; writes to one are left
    // out.
    int32_t fileRecordValue(int offset) const;
    void setFileRecordValue(int offset, int32_t value);
    bool fileRecordFlag(int bit) const;  // bits 5, 6, 7, 13, 14 and 15 of the flag word
    void setFileRecordFlag(int bit, bool on);
    int16_t fileRecordHalf() const;
    void setFileRecordHalf(int16_t value);
    FixedRect fileRecordRect() const;
    void setFileRecordRect(Fixed top, Fixed left, Fixed bottom, Fixed right);
    String fileRecordName() const;
    // Resizes the record to the name's length plus 39 and stores it with its zero.
    bool setFileRecordName(const char* name);
    bool hasFileRecordName() const;
};

// What changed of a content since its change batch began (hook 835 reports them too).
enum : uint32_t {
    kContentChangeMask = 0x01,      // the mask and its origin
    kContentChangeColours = 0x02,   // the picture's and the background's colours
    kContentChangeOffsets = 0x04,   // the offsets (with the geometry bit)
    kContentChangeShape = 0x08,     // angle, skew and scales (with the geometry bit)
    kContentChangeGeometry = 0x40,  // any of the six placement words
};
// Called for all modules after a content changed: {+8 the content, +12 its change bits}.
constexpr int16_t kHookPictureContentChanged = 835;
#define PICTURE_CHANGE_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(content, 8, uint32_t, swap)           \
    FIELD(changeBits, 12, uint32_t, swap)
GALLEY_RECORD(PictureChangeHookBlock, 16, PICTURE_CHANGE_HOOK_BLOCK_FIELDS)

// The tracked setters that store one field and notify: (name, type, field, change bits,
// whether the boxes with a picture are told first). The factors set no bit.
#define PICTURE_TRACKED_SETTERS(X)                                                                              \
    X(setPictureColourId, int16_t, colourSub.colour, kContentChangeColours, false)                             \
    X(setBackgroundColourId, int16_t, backgroundColour.colourId, kContentChangeColours, false)                 \
    X(setPictureShade, Fixed, colourSub.shade, kContentChangeColours, false)                                   \
    X(setBackgroundShade, Fixed, backgroundColour.shade, kContentChangeColours, false)                         \
    X(setPictureColourWord, int16_t, colourSub.second, kContentChangeColours, false)                           \
    X(setBackgroundColourWord, int16_t, backgroundColour.colourWord, kContentChangeColours, false)             \
    X(setAngle, Fixed, pictureAngle, kContentChangeShape | kContentChangeGeometry, true)                       \
    X(setSkew, Fixed, pictureSkew, kContentChangeShape | kContentChangeGeometry, true)                         \
    X(setScaleAcross, Fixed, scaleAcross, kContentChangeShape | kContentChangeGeometry, true)                  \
    X(setScaleDown, Fixed, scaleDown, kContentChangeShape | kContentChangeGeometry, true)                      \
    X(setOffsetAcross, Fixed, offsetAcross, kContentChangeOffsets | kContentChangeGeometry, true)              \
    X(setOffsetDown, Fixed, offsetDown, kContentChangeOffsets | kContentChangeGeometry, true)                  \
    X(setFactorAcross, Fixed, sizeFactorAcross, 0, false)                                                      \
    X(setFactorDown, Fixed, sizeFactorDown, 0, false)

// Modules hear of a picture's import and rebuild through these hooks, each with the
// change block {+8 the content, +12 0}: before the adoption asks whether to rebuild
// (846), the question itself (847: the byte at +12 that comes back asks for a rebuild),
// and before and after the picture is rebuilt (811, 812).
constexpr int16_t kHookPictureAdoptAsking = 846;
constexpr int16_t kHookPictureAdoptRebuild = 847;
constexpr int16_t kHookBeforePictureRebuild = 811;
constexpr int16_t kHookAfterPictureRebuild = 812;
// After a content's data was read from its store: from the document's own (790, with the
// extra information at +12, none here), and from any store (849).
constexpr int16_t kHookStoredPictureLoaded = 790;
constexpr int16_t kHookPictureDataLoaded = 849;

// What an import hands the content that adopts it: the picture's colour kind, its size
// factors, and the tags the content keeps (null: its own stay).
struct PictureImportRecord {
    uint8_t kind = 0;
    Fixed factorAcross = 0x10000;
    Fixed factorDown = 0x10000;
    const TagContainer* tags = nullptr;
};
// The flags of an adoption: ask the modules whether to rebuild (unless asked already),
// and keep the kind, scales and factors (nothing is rebuilt or reset then).
enum : uint32_t {
    kAdoptAskModules = 0x40,
    kAdoptModulesAsked = 0x80,
    kAdoptKeepSettings = 0x100,
};
// The change bits the boxes of an adopting content are told: mask, geometry and shape.
constexpr uint32_t kAdoptChangeBits = 0x4C;

class PictureContent;
// An object told of a content's changes (the two notifications of the content).
class PictureContentObserver {
public:
    virtual ~PictureContentObserver() = default;
    virtual void contentChanged(PictureContent&) {}
    virtual void contentChanged2(PictureContent&, int32_t, int32_t) {}
};

// The content of a box with an imported picture.
class PictureContent : public PictureContentBase {
public:
    PictureContent(PictureRegistry* registry, int32_t source) : pictureRegistry(registry), sourceValue(source) {}
    ~PictureContent() override {
        leaveRegistry();
        useFileRecord(nullptr);
        useDataEntry(-1);
        releaseData();
        // A reference a module or record was given goes with the content.
        ObjectRefRelease(this);
    }
    PictureContent(const PictureContent&) = delete;
    PictureContent& operator=(const PictureContent&) = delete;
    // The record of the picture's file (null: none); found again through its table, so
    // that a record or table that went is none.
    PictureFileRecord* fileRecord() const;
    // Leaves the record it used (one use less) and becomes a user of the given one.
    void useFileRecord(PictureFileRecord* record);
    // A content read from a document takes up the record its stored parameters name,
    // whose stored use count includes it already.
    void adoptStoredFileRecord(PictureFileRecord* record);
    // Shows the entry of the id in its registry's map, holding a reference on it while it
    // does; the reference it held on its entry before goes. An id the map lacks is held
    // as a number only; -1 is none.
    // Nothing when it is the entry shown already.
    void useDataEntry(int32_t id);
    // A content read from a document takes up the entry its stored parameters name (in
    // its registry's map), whose stored count includes it already. Nothing for an id the
    // map lacks.
    void adoptStoredEntry(int32_t id);
    // From a plain content: the colour, the shade and the byte setting.
    void copySettingsFrom(const PictureContentBase& other) override;
    bool hasPicture() const override { return data || blockNumber != 0; }
    std::unique_ptr<PictureDataRecord> dataRecord() const override;
    void releaseData() { HandleDisposeClear(&data); }
    // The processing steps of the picture, owned; copied with the content's settings.
    PictureStepList& stepList() { return *steps_; }
    const PictureStepList& stepList() const { return *steps_; }
    int32_t stepCount() const;
    // Kinds 1 and 2 (two colours, grey) can be colourised: whether the colours are away
    // from picture colour 1 at full shade and opacity on background 0 at full opacity.
    bool hasColourAdjustment() const;
    // Whether the colours are the same as another's; contents of kinds that take no
    // colour always are.
    bool sameColours(const PictureContent& other) const;
    // Whether the mask is the one recorded as the mask origin (the tImG step applies it;
    // any other mask the tImA step).
    bool usesOriginMask() const { return maskOrigin[0] != 0 && maskOrigin[0] == maskIndex; }
    // Gives the content an entry of its own when it shares one with other contents (one
    // more use of the shared entry when no copy can be made), before its data changes.
    void detachData();
    // Lets go of the picture object of the content's entry: a shared entry stays with the
    // others and the content takes an entry of its own without it; an entry of its own
    // drops the object. The drawn image goes too.
    void releaseContentPicture();
    // After a change of the parameters: a content of the registry equal to this one (one
    // with loaded data when loadedOnly) lends it its entry (true); else, with detach, the
    // content takes an entry of its own.
    bool findAndShare(bool loadedOnly, bool detach);
    // After a change of the colours: a picture of kind 1 or 2 keeps the colour definitions
    // of its colours in its tags while they adjust it (none otherwise), its steps follow
    // the colours, and its boxes are told (change bit 0x02).
    void coloursChanged();
    // The path of the picture's file; empty without a file record.
    std::string filePath() const;
    // Rebuilds the steps from the parameters alone: the mask step of the selected mask,
    // then the opacity step (kinds that take no colour) or the colouring step (kinds 1
    // and 2 whose colours adjust the picture). Any other step goes.
    void refreshSteps();
    // The colouring step (tIcI) from the colours; whether the list changed. Colours that
    // change nothing take the step away.
    bool setColourStep();
    // Takes the colouring step away; the boxes are told (change bit 0x02).
    void dropColourStep();
    // After a change of the colours of a picture of kind 1 or 2 that has data: an undo
    // step, the colour definitions kept in the tags while the colours adjust the picture
    // (taken away otherwise), the colouring step, a rebuild when the step changed, then
    // notification and change bit 0x02. Nothing for other contents.
    void updateColourStep();
    // Brings the colour steps in line with the picture's kind after its data changed
    // (nothing while the content has no steps): kinds 1 and 2 lose the opacity step,
    // other kinds their colouring; a content left with steps gets data of its own,
    // drawn anew.
    void resetPictureParameters();
    // The picture's size in pixels, from its file record's bounds and resolution; 0
    // without a record.
    int32_t pixelWidth() const;
    int32_t pixelHeight() const;
    // After the picture was read again: the factors are made to fit the picture's new
    // pixel size into the space the old pixel rectangle took, and the scales follow, so
    // that scale x factor and the picture's size on the page stay (stored directly,
    // without undo or notification). The rectangle is answered unchanged when the size
    // is the same or the picture has no size, else {0, 0, width, height}. A factor
    // whose divisor would be 0, or whose scale would not fit its field, stays.
    struct PixelRect {
        int16_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
        friend bool operator==(const PixelRect&, const PixelRect&) = default;
    };
    PixelRect fitFactorsToPixels(const PixelRect& rect);
    // Takes up a newly read picture in one change batch: unless kAdoptKeepSettings, the
    // import's kind and factors (the scales follow, so that scale x factor stays); the
    // import's tags; the data entry of the key; unless kAdoptKeepSettings a rebuild when a
    // module asked for one, else the colour steps brought in line with the kind; then an
    // equal content's entry (found with the predicate). The boxes are told
    // (kAdoptChangeBits). Answers 0.
    using SharePredicate = std::function<bool(const PictureContent& content, const PictureContent& candidate)>;
    int16_t adoptImport(const PictureImportRecord& import, int32_t dataKey, const SharePredicate& predicate,
                        uint32_t flags);
    // Makes the picture again from its settings: an equal content lends its entry, else
    // the content takes data of its own and lets go of what it drew, so that the next
    // drawing reads the picture again and applies the steps (hooks 811 and 812 around).
    void rebuild();
    // Set once the modules were asked about rebuilding this content's imports.
    uint8_t modulesAsked = 0;
    // The flag byte of the content's data entry (0 without one): contents whose flag
    // bytes differ never share an entry. Setting it without an entry does nothing.
    uint8_t dataFlag() const;
    void setDataFlag(uint8_t value);
    // The tags become a copy of the given ones; false without memory (the tags then stay
    // as they were).
    bool setContentTags(const TagContainer& tags);
    // ---- The parameters and their change protocol ----
    // The fields below are the getters; these name the ones stored under other names.
    int16_t pictureColourId() const { return colourSub.colour; }
    int16_t pictureColourWord() const { return colourSub.second; }
    Fixed pictureShade() const { return colourSub.shade; }
    int16_t backgroundColourId() const { return backgroundColour.colourId; }
    int16_t backgroundColourWord() const { return backgroundColour.colourWord; }
    Fixed backgroundShade() const { return backgroundColour.shade; }
    Fixed backgroundOpacity() const { return backgroundColour.opacity; }
    Fixed angle() const { return pictureAngle; }
    Fixed skew() const { return pictureSkew; }
    Fixed factorAcross() const { return sizeFactorAcross; }
    Fixed factorDown() const { return sizeFactorDown; }
    uint8_t pictureKind() const { return uint8_t(colourKind); }
    // A tracked setter records an undo step of the parameters, ORs its change bits into
    // changeBits and notifies (hook 835) unless the content is busy; the placement
    // setters tell the boxes with a picture first (item change 16). Setting a value to
    // the one it has still records and notifies; the opacity and mask setters compare
    // first, and without picture data only store.
#define DECLARE_TRACKED_SETTER(name, type, field, bits, placement) void name(type value);
    PICTURE_TRACKED_SETTERS(DECLARE_TRACKED_SETTER)
#undef DECLARE_TRACKED_SETTER
    void setPictureOpacity(Fixed value);
    // Undo and bit 0x02 only: the next notification reports it.
    void setBackgroundOpacity(Fixed value);
    // Undo only.
    void setPictureKind(uint8_t value);
    void setMaskIndex(int32_t value);
    void setMaskOrigin(const int32_t pair[2]);
    void setPictureOption(uint8_t value) { pictureOption = value; }
    void setDataFormat(uint8_t value) { dataFormat = value; }
    // A batch of changes: the boxes are told once, with every bit set inside it, when the
    // outermost batch ends; then the bits are cleared and the content notifies.
    void beginChange();
    void endChange();
    // Holds notification back (and rebuilding) until released; release notifies.
    void holdNotification() { ++busyCount; }
    void releaseNotification();
    // The registry tells the content's boxes with changeBits (which stay as they are).
    void notifyBoxesOfChanges();
    void clearRebuildPending() { rebuildPending = 0; }
    void addObserver(PictureContentObserver* observer) { observers_.insert(observer); }
    void removeObserver(PictureContentObserver* observer) { observers_.erase(observer); }
    void notifyObservers();
    void notifyObservers2(int32_t first, int32_t second);
    bool hasNoData() const { return !hasPicture(); }
    // The history of the content's changes: that of its box's document, else its
    // registry's.
    UndoHistory* undoHistory() const;
    uint32_t changeBits = 0;
    int32_t batchDepth = 0;
    int32_t busyCount = 0;
    uint8_t rebuildPending = 0;

    void* firstAdapter() { return &adapters_[0]; }
    void* secondAdapter() { return &adapters_[1]; }

    PictureRegistry* pictureRegistry;
    int32_t entryNumber = 0;
    int32_t sourceValue;
    uint32_t sourcePair[2] = {};
    PictureColourSub colourSub;
    int16_t flag16 = 0;
    int32_t value32 = 0;
    uint8_t byteSetting = 0;
    uint32_t changeCode = 0;  // the change the content was made for
    ItemObject* madeFor = nullptr;
    Handle data;              // the picture's data, owned
    // The image drawn of the data, kept while the data's bytes stay the same (its key is
    // a hash of them); never stored.
    std::shared_ptr<const Raster> shownImage;
    uint64_t shownImageKey = 0;
    int32_t blockNumber = 0;  // of the data's block in a store; 0 none yet
    int32_t dataSize = 0;
    int32_t dataSecond = 0;
    char name[260] = {};
    // Where the picture lies in its box: across and down from the box's top-left corner,
    // in points.
    Fixed offsetAcross = 0;
    Fixed offsetDown = 0;
    // What an import sets: the colour kind of the picture's data (0 to 5), the stored
    // scales (the scale shown is scale x size factor), the size factors (the picture's
    // resolution relative to 72 per inch), and the picture's angle and skew.
    // In a document these and the offsets belong to the content's own stored parameter
    // record (pictures/stored_picture_contents.h), not to the box's item record.
    int16_t colourKind = 0;
    Fixed scaleAcross = 0x10000, scaleDown = 0x10000;
    Fixed sizeFactorAcross = 0x10000, sizeFactorDown = 0x10000;
    Fixed pictureAngle = 0, pictureSkew = 0;
    // The opacity of the picture colour (colourSub holds its colour, word and shade), the
    // background colour, a yes/no option compared when equal pictures are sought, the
    // selected mask (0 none) with the mask and value recorded with it, and the format code
    // of the stored data.
    Fixed pictureOpacity = 0x10000;
    PictureColour backgroundColour;
    uint8_t pictureOption = 0;
    int32_t maskIndex = 0;
    int32_t maskOrigin[2] = {};
    uint8_t dataFormat = 0;
    // What add-on modules and the colour definitions keep with the content, by code.
    TagContainer contentTags;
    // The content's id in its registry (-1 none yet), and the block ids of its file record
    // and data in the document file being read or written (-1 none).
    int32_t contentId = -1;
    int32_t fileRecordBlock = -1;
    int32_t dataBlock = -1;

    // The registry (by reference) that counts the content's uses; 0 none. Set by the
    // registry; a content leaves it when it goes.
    uint32_t registeredIn = 0;
    void leaveRegistry();

private:
    // Step 4 of the protocol: rebuild when pending, then hook 835, unless busy.
    void notifyChange();
    // The boxes hear of a change of the colours: now, or when the change batch ends.
    void tellBoxesOfColours();
    // Steps 1 to 3: undo, the boxes told first for placement, the value stored.
    template <class T>
    void trackedSet(T& field, T value, uint32_t bits, bool placement);
    std::set<PictureContentObserver*> observers_;
    std::unique_ptr<PictureStepList> steps_ = std::make_unique<PictureStepList>();
    uint8_t adapters_[2] = {};
    uint32_t fileTable_ = 0;
    int32_t fileRecordId_ = -1;
    // The registry (by reference) on whose entry the content holds a reference; 0 none.
    uint32_t entryHeldIn_ = 0;
};

// Where a box's picture block lies: the block when loaded, and its part number
// (negative: in the program store). Made on first use, owned by the item.
struct PictureBoxParts {
    Handle pictureBlock;
    int32_t blockNumber = 0;
    ~PictureBoxParts() { HandleDisposeClear(&pictureBlock); }
};
// Null for items that are no picture boxes.
PictureBoxParts* pictureBoxParts(ItemObject* box);

PictureContent* pictureContentOf(ItemObject* box);
PlainPictureContent* plainContentOf(ItemObject* box);
// The content's data record (null without picture data); the caller owns it.
std::unique_ptr<PictureDataRecord> pictureContentData(ItemObject* box);
bool pictureContentIsEmpty(ItemObject* box);
// The box shows the content: its registry counts the box (a content the registry does not
// know yet joins it under the box's reason, with a fresh id when its own is taken).
void countBoxContent(PictureContent& content, ItemObject* box);
// The same for every picture box of the item's tree (a copy put back into a layout).
void countPictureContentsOf(ItemObject* item);
// A box lets go of its content: a content of a registry that others still use (undo
// records) goes over to the registry, which deletes it at its last use; otherwise it is
// deleted.
void letGoOfBoxContent(std::unique_ptr<PictureContentBase> content, ItemObject* box);
// Stores the content, which the box takes; with deleteOld the old content is deleted
// (or kept by its registry, as above), else handed back.
std::unique_ptr<PictureContentBase> setPictureContent(ItemObject* box, std::unique_ptr<PictureContentBase> content,
                                                      bool deleteOld);
// A plain content gives way to a new PictureContent of the source; false when the box
// holds no plain content (then nothing changes).
bool setPictureContentFrom(ItemObject* box, uint32_t source);
// A PictureContent takes the pair (true); a plain content the first word as its source.
bool setPictureContentSource(ItemObject* box, const uint32_t pair[2]);
int16_t pictureContentFlag(ItemObject* box);
int32_t pictureContentValue(ItemObject* box);
void setPictureContentFlag(ItemObject* box, int32_t value);
void releasePictureContent(ItemObject* box);
PictureContent* retainPictureContent(ItemObject* box);
void releasePictureContentUse(ItemObject* box);
void copyPictureContentSub(ItemObject* to, ItemObject* from);
void copyPictureContentValue(ItemObject* to, ItemObject* from);
bool samePictureContentSub(ItemObject* a, ItemObject* b);
bool pictureBoxHasPicture(ItemObject* box);
void* pictureContentFirstAdapter(ItemObject* box);
void* pictureContentSecondAdapter(ItemObject* box);
// Moves the data of the content's data record to the caller (null without one).
Handle takePictureData(ItemObject* box);

#pragma pack(push, 1)
struct PictureSummary {
    uint8_t hasPicture;
    uint8_t byteSetting;
    int16_t flag16;
    int32_t value32;
    int32_t sourceValue;
    char name[260];
};
#pragma pack(pop)
static_assert(sizeof(PictureSummary) == 272);
static_assert(offsetof(PictureSummary, name) == 12);
void pictureSummaryOf(ItemObject* box, PictureSummary* out);

// The program-wide store of picture blocks; null until start-up opens it.
extern DocumentFile* programPictureStore;
// 0 when the block is present or there is none; else the store's error (-50 without a
// store). A block read from the store gets bit 7 of its first byte set.
int16_t loadPictureBlock(ItemObject* box);
// Moves the data of the box's picture into a new block of the program store.
int16_t storePictureBlock(ItemObject* box);
// Brings the content's data into memory from the block it was stored in (negative block
// numbers: the program store; positive: its registry's document file): 0 when the data
// are in memory; fnfErr without data or block, or for a block that holds nothing; -50
// without the store; else the store's error. The block stays where it is. Data read from
// the document's own file takes its colouring step and colour definitions again while
// its colours adjust it; modules hear of a read through hooks 790 and 849.
int16_t loadContentData(PictureContent& content);

// Change codes of a content made for a box in a document and for one in no document.
constexpr uint32_t kContentForDocumentBox = 0x4F4F5402;
constexpr uint32_t kContentForFreeBox = 0x4F4F5405;
// The reason under which a box counts its content: in a document, or outside any.
uint32_t boxReason(ItemObject* box);
