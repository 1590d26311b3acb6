// The colour definitions a picture content keeps beside its colour ids: colour ids are the
// document's own, so the content also keeps a self-contained definition of its picture
// colour (tag 'JFCD') and background colour (tag 'JBCD') in its tags. Hook 785 compares
// two contents' definitions when equal pictures are sought. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class PictureContent;

constexpr FourCharCode kPictureColourTag = fourCC("JFCD");
constexpr FourCharCode kBackgroundColourTag = fourCC("JBCD");
// A background colour id that stands for the picture colour.
constexpr int16_t kBackgroundIsPictureColour = -3;

// The bytes that define a colour of the current document at a shade: equal exactly for
// equal colours. At most kByteBlockMax bytes.
constexpr size_t kByteBlockMax = 255;
std::vector<uint8_t> colourDefinitionBytes(int16_t colourId, Fixed shade);

// A block of at most 255 bytes.
class ByteBlock {
public:
    ByteBlock() = default;
    ByteBlock(int16_t colourId, Fixed shade) { setFromColour(colourId, shade); }
    void setFromColour(int16_t colourId, Fixed shade);
    bool operator==(const ByteBlock& other) const { return bytes_ == other.bytes_; }
    void clear() { bytes_.clear(); }
    uint8_t length() const { return uint8_t(bytes_.size()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // A new handle: the length byte, then the bytes (null without memory).
    Handle toTagValue() const;
    // From a tag value: the length from byte 0, then as many bytes as the handle holds
    // after it (a length past the handle's end reads only what is there).
    void fromTagValue(Handle value);

private:
    std::vector<uint8_t> bytes_;
};

bool contentHasTag(const PictureContent& content, FourCharCode tag);
// The picture colour's (pictureColour true) or background colour's definition: from the
// tag when present, else from the content's ids and shades.
ByteBlock colourDefinitionOfContent(const PictureContent& content, bool pictureColour);
// Stores the definition made from the content's ids and shades under its tag.
void storeColourDefinition(PictureContent& content, bool pictureColour);
void removeColourDefinitions(PictureContent& content);

// Hook 785 (the block of pictures/picture_registry.h): clears the answer when both
// contents adjust their colours and their definitions differ. Always 0.
int32_t compareColourDefinitions(void* block);
// Registers compareColourDefinitions as the program's handler of hook 785 (start-up).
int32_t registerColourDefinitionHook();
