// OLE 1 object streams: a header (version, format, class name; topic and item names for
// embedded and linked objects; native data for embedded ones), then a presentation.
#include "toolbox/ole1_stream.h"

namespace {

class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool u32(uint32_t& v) {
        if (size_ - at_ < 4) return false;
        v = uint32_t(data_[at_]) | uint32_t(data_[at_ + 1]) << 8 | uint32_t(data_[at_ + 2]) << 16 | uint32_t(data_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    bool i32(int32_t& v) {
        uint32_t u;
        if (!u32(u)) return false;
        v = int32_t(u);
        return true;
    }
    bool bytes(uint32_t length, std::vector<uint8_t>& out) {
        if (length > size_ - at_) return false;
        out.assign(data_ + at_, data_ + at_ + length);
        at_ += length;
        return true;
    }
    // A length (the terminating zero counted) and the text.
    bool text(std::string& out) {
        uint32_t length;
        if (!u32(length) || length > size_ - at_) return false;
        out.assign(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        const size_t end = out.find('\0');
        if (end != std::string::npos) out.resize(end);
        return true;
    }
    bool skip(uint32_t length) {
        if (length > size_ - at_) return false;
        at_ += length;
        return true;
    }
    bool atEnd() const { return at_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A presentation's size and data, under its class name (already read).
bool readPresentationBody(Cursor& in, Ole1Object& out) {
    uint32_t size;
    if (!in.i32(out.width) || !in.i32(out.height) || !in.u32(size)) return false;
    if (out.presentationClass == "METAFILEPICT") {
        // Mapping mode and extents (8 bytes) lead the metafile.
        if (size < 8 || !in.skip(8)) return false;
        size -= 8;
    }
    return in.bytes(size, out.presentation);
}

bool readPresentation(Cursor& in, Ole1Object& out) {
    uint32_t version, format;
    if (!in.u32(version) || !in.u32(format)) return false;
    if (format == 0) return true;  // no presentation
    if (format != kOle1Presentation || !in.text(out.presentationClass)) return false;
    return readPresentationBody(in, out);
}

}  // namespace

bool readOle1Object(const uint8_t* data, size_t size, Ole1Object& out) {
    out = Ole1Object{};
    if (!data) return false;
    Cursor in(data, size);
    if (!in.u32(out.version) || !in.u32(out.format)) return false;
    if (out.format != kOle1Linked && out.format != kOle1Embedded && out.format != kOle1Static) return false;
    if (!in.text(out.className)) return false;
    if (out.format == kOle1Static) {
        // A static object is its presentation alone, under the class name.
        out.presentationClass = out.className;
        return readPresentationBody(in, out);
    }
    if (!in.text(out.topicName) || !in.text(out.itemName)) return false;
    if (out.format == kOle1Embedded) {
        uint32_t length;
        if (!in.u32(length) || !in.bytes(length, out.nativeData)) return false;
    } else {
        std::string network;
        uint32_t reserved, updateOption;
        if (!in.text(network) || !in.u32(reserved) || !in.u32(updateOption)) return false;
    }
    return readPresentation(in, out);
}
