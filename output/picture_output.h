// What the job's collecting asks of a picture box's content and of a placed EPS file: the
// content's output queries (its class, whether its output is suppressed, its opacity, its
// two colours and its file type) and the EPS information (process colours, custom colour
// texts and needed fonts). The picture code answers the queries; the PostScript code
// installs the EPS reader. Window thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;

// A colour of a picture content with its shade and opacity.
struct PictureOutputColour {
    int16_t colour = 0;
    Fixed shade = 0x10000;
    Fixed opacity = 0x10000;
};

// Picture classes: 0 an imported picture, 1 a picture drawn in its colour over its
// background colour, 2 a blend of those two; 3 to 5 pictures only add-on modules list.
enum : int32_t {
    kPictureImported = 0,
    kPictureTwoColours = 1,
    kPictureBlend = 2,
};

class PictureOutputQueries {
public:
    virtual ~PictureOutputQueries() = default;
    // The box given is a picture box (a prototype already resolved).
    virtual bool outputSuppressed(ItemObject* box) = 0;
    virtual int32_t pictureClass(ItemObject* box) = 0;
    virtual PictureOutputColour pictureColour(ItemObject* box) = 0;
    virtual PictureOutputColour backgroundColour(ItemObject* box) = 0;
    virtual bool isEps(ItemObject* box) = 0;
    virtual uint32_t fileType(ItemObject* box) = 0;
};
// The picture code's answers unless a caller installs others (null: back to them).
PictureOutputQueries& pictureOutputQueries();
void setPictureOutputQueries(PictureOutputQueries* queries);

// The picture-box flag word's bit that keeps a box's picture out of the output.
constexpr uint16_t kPictureKeptFromOutput = 0x400;
// The picture box that answers for an item (the prototype's for a prototype), null for an
// item that is no picture box.
ItemObject* outputPictureBox(ItemObject* item);
// Whether the box's picture goes to the output at all: not suppressed, flag 0x400 clear.
bool pictureReachesOutput(ItemObject* box);

// The EPS information of a placed picture. The two handles hold zero-terminated texts one
// after the other; freeEpsPictureInfo disposes them.
struct EpsPictureInfo {
    uint32_t processFlags = 0;  // 0x400 cyan, 0x800 magenta, 0x1000 yellow, 0x2000 black
    Handle customColours;       // "c m y k (Name)" or "r g b (Name)"
    Handle neededFonts;         // font names
    uint32_t blockFlags = 0;    // every flag of the picture's colour-information block
    int16_t dataKind = 0;       // 1, 2, 4 or 8: how the picture's data is written
    int16_t languageLevel = 0;  // the PostScript level the picture asks for (0: none given)
    std::string missingPlateFile;  // the first of its plate files that cannot be found
    std::vector<std::string> plateColours;  // the colour names of its plates, in order
};
// Block flags the page collection reads: plates in single sections or in plate files, a
// separation requirement, a composite-only picture, plates of another kind, and a picture
// whose writer marks it complete without plate comments.
constexpr uint32_t kEpsInfoSeparationNeed = 0x10, kEpsInfoCompositeOnly = 0x20, kEpsInfoSinglePlates = 0x40,
                   kEpsInfoPlateFiles = 0x80, kEpsInfoOtherPlateKind = 0x200, kEpsInfoCompleteAlone = 0x200000;
constexpr uint32_t kEpsUsesCyan = 0x400, kEpsUsesMagenta = 0x800, kEpsUsesYellow = 0x1000, kEpsUsesBlack = 0x2000;
// Modes of the reading: the colours, or the needed fonts.
constexpr int32_t kEpsReadColours = 6;
constexpr int32_t kEpsReadFonts = 1;
using EpsPictureInfoReader = int32_t (*)(ItemObject* box, int32_t mode, EpsPictureInfo* out);
void setEpsPictureInfoReader(EpsPictureInfoReader reader);
// 0 with the information (the caller frees it), else non-zero; without a reader -1.
int32_t readEpsPictureInfo(ItemObject* box, int32_t mode, EpsPictureInfo* out);
void freeEpsPictureInfo(EpsPictureInfo* info);
// Frees the information's handles when the scope ends, also when its reader fails.
class EpsPictureInfoScope {
public:
    explicit EpsPictureInfoScope(EpsPictureInfo& info) : info_(info) {}
    ~EpsPictureInfoScope() { freeEpsPictureInfo(&info_); }
    EpsPictureInfoScope(const EpsPictureInfoScope&) = delete;
    EpsPictureInfoScope& operator=(const EpsPictureInfoScope&) = delete;

private:
    EpsPictureInfo& info_;
};
// Calls fn with each zero-terminated text of the handle; a last text without its zero
// ends at the handle's end.
template <class Fn>
void forEachPackedText(Handle texts, Fn fn);

// Hook 307: the colours (word 1 at +8) or fonts (0) of a picture that modules list, or a
// module writing the picture itself in the output (2).
constexpr int16_t kHookPictureColours = 307;
constexpr int32_t kPictureColoursRequest = 1;
constexpr int32_t kPictureFontsRequest = 0;
constexpr int32_t kPictureWriteRequest = 2;

template <class Fn>
void forEachPackedText(Handle texts, Fn fn) {
    if (!texts || !HandleIsValid(texts)) return;
    const int32_t size = HandleSize(texts);
    int32_t at = 0;
    while (at < size) {
        const char* start = reinterpret_cast<const char*>(*texts) + at;
        const void* zero = std::memchr(start, 0, size_t(size - at));
        const int32_t length = zero ? int32_t(static_cast<const char*>(zero) - start) : size - at;
        if (length > 0) fn(std::string(start, size_t(length)));
        at += length + 1;
    }
}
