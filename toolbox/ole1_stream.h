// The OLE 1 object stream of older documents: a bounded reader of its header, native
// data and presentation. Bytes only; nothing is run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t { kOle1Linked = 1, kOle1Embedded = 2, kOle1Static = 3, kOle1Presentation = 5 };

struct Ole1Object {
    uint32_t version = 0;
    uint32_t format = 0;  // kOle1Linked, kOle1Embedded or kOle1Static
    std::string className, topicName, itemName;
    std::vector<uint8_t> nativeData;  // of an embedded object
    // The presentation: "METAFILEPICT", "DIB" or "BITMAP" (empty for none), its size in
    // 0.01 mm and its data (a metafile's records after the 8 bytes of its mapping mode
    // and extents, a packed bitmap).
    std::string presentationClass;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> presentation;
};

// False for bytes that do not hold one object; every length is checked against what is
// left before it is read.
bool readOle1Object(const uint8_t* data, size_t size, Ole1Object& out);

