// The content of a picture box and the operations through which the rest of the system
// reaches it. A box holds a PlainPictureContent (its settings as plain fields) until a
// picture is imported, then a PictureContent (the picture's file, data and use count);
// every operation tests which one the box holds, per call. Picture blocks of boxes move
// between the box and the program-wide picture store. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "resources/listener_registry.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class DocumentFile;
class ItemObject;
class PictureRegistry;

// The colour sub-record of a content: colour number, a second word and the shade.
struct PictureColourSub {
    int16_t colour = 0;
    int16_t second = 0;
    Fixed shade = 0;
    friend bool operator==(const PictureColourSub&, const PictureColourSub&) = default;
};

// A picture's data handed out by a content: the data handle (owned by the record until
// taken), its size and a second value.
struct PictureDataRecord {
    Handle data;
    int32_t size = 0;
    int32_t second = 0;
};

// What both content classes have: a scale and an offset sub-record (1.0 by default) and
// the content's lock registry.
class PictureContentBase {
public:
    virtual ~PictureContentBase() = default;
    // A new data record (the caller owns it), or null without picture data.
    virtual std::unique_ptr<PictureDataRecord> dataRecord() { return nullptr; }
    virtual bool hasPicture() const { return false; }

    struct SubRecord {
        Fixed value = 0;
        Fixed scale = 0x10000;
    };
    SubRecord first, second;
    ListenerRegistry registry;
};

// The content of a box with an imported picture.
class PictureContent : public PictureContentBase {
public:
    PictureContent(PictureRegistry* registry, int32_t source) : registry(registry), sourceValue(source) {}
    std::unique_ptr<PictureDataRecord> dataRecord() override;
    bool hasPicture() const override { return data || blockNumber != 0; }
    void releaseData() { HandleDisposeClear(&data); }
    // The answer of the content's colours while the display colour space is current.
    int16_t colourAnswer() const { return colourSub.colour; }
    void* firstAdapter() { return &adapters[0]; }
    void* secondAdapter() { return &adapters[1]; }
    ~PictureContent() override { releaseData(); }

    PictureRegistry* registry;
    int32_t entryNumber = 0;
    int32_t sourceValue;
    uint32_t sourcePair[2] = {};
    PictureColourSub colourSub;
    int16_t flag16 = 0;
    int32_t value32 = 0;
    uint8_t byteSetting = 0;
    int32_t uses = 0;
    uint32_t changeCode = 0;   // the change the content was made for
    ItemObject* madeFor = nullptr;
    Handle data;               // the picture's data, owned
    int32_t blockNumber = 0;   // of the data's block in a store; 0 none yet
    int32_t dataSize = 0;
    int32_t dataSecond = 0;
    char name[260] = {};

private:
    uint8_t adapters[2] = {};
};

// The content of a box without an imported picture: its settings as plain fields.
class PlainPictureContent : public PictureContentBase {
public:
    PlainPictureContent() = default;
    // Takes every field of a plain content, or the settings a picture content gives out.
    void copyFrom(const PictureContentBase& other);
    bool sourceIsNull() const { return fields.source == 0; }

    // The fields of the picture file record that the data reference holds: 32-bit values
    // at 0, 6, 28 and 32, the flag word at 4, a 16-bit value at 26, the rectangle at 10 and
    // the name at 38. Reads of a record too short for the field answer 0; writes to one
    // are left out.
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

    struct Fields {
        int16_t firstHalf = 0, firstSecondHalf = 0;  // of the first sub-record
        int16_t colour = 0, colourSecond = 0;        // the colour sub-record
        uint8_t contentFlag = 0;
        int32_t pair[2] = {};
        int32_t values[8] = {};
        uint8_t byte = 0;
        uint8_t kindSetting = 0;
        int32_t setOnly = 0;
        int16_t builtHalf = 0;
        int32_t dataSecond = 0;
        int16_t minusOne = -1;
        uint32_t source = 0;  // set by setPictureContentSource
        uint8_t bytes[2] = {};
        int32_t lastValue = 0;
    };
    Fields fields;
    Handle dataReference;  // of a picture file record; owned
    ~PlainPictureContent() override { HandleDisposeClear(&dataReference); }
};

// The picture state of a box: its content (never null once made), the picture kind byte,
// its picture block and the block's number (negative: in the program store).
struct PictureBoxParts {
    std::unique_ptr<PictureContentBase> content = std::make_unique<PlainPictureContent>();
    uint8_t pictureKind = 0;
    Handle pictureBlock;
    int32_t blockNumber = 0;
    ~PictureBoxParts() { HandleDisposeClear(&pictureBlock); }
};
// The parts of a picture box, made with a plain content on first use; null for other
// kinds.
PictureBoxParts* pictureBoxParts(ItemObject* box);

PictureContent* pictureContentOf(ItemObject* box);
PlainPictureContent* plainContentOf(ItemObject* box);
PictureDataRecord* pictureContentData(ItemObject* box, std::unique_ptr<PictureDataRecord>& holder);
bool pictureContentIsEmpty(ItemObject* box);
// Stores the content (the box takes it); with deleteOld the old one is deleted, else the
// caller takes it back through `old` (when given).
void setPictureContent(ItemObject* box, std::unique_ptr<PictureContentBase> content, bool deleteOld,
                       std::unique_ptr<PictureContentBase>* old = nullptr);
// A plain content gives way to a new PictureContent of the source; false when the box
// holds no plain content or none can be made (the old content stays then).
bool setPictureContentFrom(ItemObject* box, uint32_t source);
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
int16_t pictureDisplayColourInfo(ItemObject* box);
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

// Change codes of a content made for a box in a document and for one in no document.
constexpr uint32_t kContentForDocumentBox = 0x4F4F5402;
constexpr uint32_t kContentForFreeBox = 0x4F4F5405;
