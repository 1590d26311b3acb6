/*
 * Walks a template's one-byte codes alongside a record and changes the record in place, one pass
 * reordering numbers and bit fields and converting text, the other only clamping text. Both passes
 * start in beginPass, which settles the trivial cases or fetches the template, and then advance a
 * TemplateCursor and a record position together until either runs out. Each code fixes how far the
 * position moves, so one wrong step misplaces the fields after it. A pass that stops early still
 * answers 1 and keeps the changes made so far. Templates stay in one static cache that
 * findTemplate fills and releaseSwapTemplates empties, so no release may happen during a pass.
 */
#include "fileformat/byte_swap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fileformat/byte_order.h"
#include "fileformat/code_page.h"
#include "toolbox/resources.h"

namespace {

// Template codes.
constexpr int8_t kVariableString = 0;
constexpr int8_t kSkipByte = 1;
constexpr int8_t kSwap16 = 2;
constexpr int8_t kRestOrSkip = 3;
constexpr int8_t kSwap32 = 4;
constexpr int8_t kHostStringField = 5;
constexpr int8_t kSourceStringField = 6;
constexpr int8_t kRestart = 99;

// The size of a fixed string field of codes 98 and 100 to 103, 0 for other codes.
int32_t fixedStringSize(int8_t code) {
    // Both passes ask for this size before their own switch, so a code listed here never reaches
    // that switch. Code 99 lies among these codes but must stay out, because it is the restart
    // code.
    switch (code) {
        case 98: return 64;
        case 100: return 80;
        case 101: return 256;
        case 102: return 32;
        case 103: return 16;
        default: return 0;
    }
}

// Templates are kept from their first use until releaseSwapTemplates.
std::vector<Handle>& templateCache() {
    static std::vector<Handle> cache;
    return cache;
}

// The cache is indexed by id, so the id must not be negative; beginPass sees to that. A first
// request for id 12 on an empty cache grows it to 13 slots, with 0 to 11 null. A failed lookup is
// not stored and is tried again at the next call.
Handle findTemplate(int16_t id) {
    std::vector<Handle>& cache = templateCache();
    // A template whose file was closed since is looked up again.
    if (static_cast<size_t>(id) < cache.size() && cache[id] && HandleIsValid(cache[id])) return cache[id];
    Handle h = ResourceGet(fourCC("SWAP"), id);
    if (!h) return h;
    if (cache.size() <= static_cast<size_t>(id)) cache.resize(static_cast<size_t>(id) + 1);
    cache[id] = h;
    return h;
}

// Bytes at the end that do not fill a whole word stay as they are: 10 bytes at width 4 swap as two
// words and leave 2 bytes untouched.
void swapWords(uint8_t* data, int32_t byteCount, int width) {
    for (int32_t pos = 0; pos + width <= byteCount; pos += width)
        width == 2 ? swapField16(data + pos) : swapField32(data + pos);
}

int32_t roundUpEven(int32_t n) { return n + (n & 1); }

// A walk over a template's codes: the current code and the next template byte.
struct TemplateCursor {
    // Codes are read through the handle at each access, so the cursor keeps no bare pointer into
    // the template.
    Handle templ;
    int32_t size;
    int32_t index = 0;
    bool atEnd() const { return index >= size; }
    int8_t code() const { return static_cast<int8_t>((*templ)[index]); }
    // Starts at -1, which no record position equals, so a first restart at position 0 is accepted.
    // A template that begins with code 99 is then stopped at its second try.
    int32_t restartedAt = -1;
    // The argument byte behind the code, -1 when the template ends there.
    int argument() const { return index + 1 < size ? (*templ)[index + 1] : -1; }
    // Code 99 at record position pos: false when nothing was done since the last restart,
    // which would loop forever.
    bool restart(int32_t pos) {
        if (restartedAt == pos) return false;
        restartedAt = pos;
        index = 0;
        return true;
    }
};

bool isPseudoTemplate(int16_t id) { return id == kSwapWords16 || id == kSwapWords32; }

// The checks both passes begin with: the answer to give at once (1 or 0), or -1 with the
// template found.
int16_t beginPass(const uint8_t* data, int16_t id, int32_t byteCount, Handle* templ) {
    // Comes before the other checks, so an empty record answers 1 even when its pointer is null or
    // its template does not exist.
    if (byteCount == 0) return 1;
    if (!data) return 0;
    if (isPseudoTemplate(id)) return 1;
    if (id < 0) return 0;
    *templ = findTemplate(id);
    return *templ ? -1 : 0;
}

// Repacks one group of bit fields (a run of negative codes). Answers false when the record
// ends inside the group.
bool repackBitFields(uint8_t* data, int32_t byteCount, int32_t& pos, TemplateCursor& t, int direction) {
    if (byteCount - pos < 2) return false;
    auto load = [&] { return direction == 1 ? loadBigEndian16(data + pos) : loadLittleEndian16(data + pos); };
    auto store = [&](uint16_t v) {
        direction == 1 ? storeLittleEndian16(v, data + pos) : storeBigEndian16(v, data + pos);
    };
    // The first field lies in the high bits of a big-endian word and in the low bits of a
    // little-endian one, so swapping bytes alone would not do. With codes -4 and -12, the word
    // 0x1234 gives fields 1 and 0x234, which become 0x2341. Direction 0 reverses this.
    uint16_t in = load(), out = 0;
    int placed = 0;
    for (; !t.atEnd() && t.code() < 0; ++t.index) {
        int width = -t.code();
        if (width > 16) return false;
        // A field never straddles two words: after a 10-bit field, another of 10 bits starts in
        // the next word.
        if (placed + width > 16 || placed == 16) {
            // The word is full: store it and go on with the next one.
            store(out);
            pos += 2;
            if (byteCount - pos < 2) return false;
            in = load();
            out = 0;
            placed = 0;
        }
        uint16_t mask = static_cast<uint16_t>((1u << width) - 1);
        uint16_t field;
        if (direction == 1) {
            field = static_cast<uint16_t>(in >> (16 - placed - width)) & mask;
            out = static_cast<uint16_t>(out | field << placed);
        } else {
            field = static_cast<uint16_t>(in >> placed) & mask;
            out = static_cast<uint16_t>(out | field << (16 - placed - width));
        }
        placed += width;
    }
    // Stores the last word, which may be only partly filled; bits that no code covered are zero in
    // it.
    store(out);
    pos += 2;
    return true;
}

}  // namespace

int16_t swapBytesByTemplate(uint8_t* data, int16_t templateId, int32_t byteCount, int direction) {
    Handle templ;
    if (int16_t answer = beginPass(data, templateId, byteCount, &templ); answer >= 0) {
        // An answer of 1 can also mean an empty record with a null pointer, hence the test of
        // data. The negated id is the word width, 2 or 4.
        if (answer == 1 && data && isPseudoTemplate(templateId)) swapWords(data, byteCount, -templateId);
        return answer;
    }
    TemplateCursor t{templ, HandleSize(templ)};
    int32_t pos = 0;
    // A template that ends first leaves the rest of the record unchanged; only code 99 repeats it.
    // Codes 2 and 99 over 5 bytes swap the words at 0 and 2, then stop at 4, where a single byte
    // is left.
    while (pos < byteCount && !t.atEnd()) {
        int8_t code = t.code();
        int32_t left = byteCount - pos;
        if (code < 0) {
            if (!repackBitFields(data, byteCount, pos, t, direction)) break;
            continue;
        }
        if (int32_t size = fixedStringSize(code)) {
            if (size > left) break;
            convertStringField(data + pos, size, direction);
            pos += size;
            ++t.index;
            continue;
        }
        switch (code) {
            case kVariableString: {
                // Measured before the conversion, while the text is still in its source form. The
                // limit of 255 is what a length byte can hold.
                int32_t length = direction == 1 ? data[pos] : stringLengthIn(data + pos, left, kNulTerminatedForm);
                if (length + 1 > left || length > 255) return 1;
                convertStringForm(data + pos, direction);
                // Text takes length + 1 bytes in either form, for the length byte or the NUL, and
                // is padded to an even size: length 4 moves on by 6, length 5 also by 6.
                pos += roundUpEven(length + 1);
                ++t.index;
                break;
            }
            case kSkipByte:
                ++pos;
                ++t.index;
                break;
            case kSwap16:
            case kSwap32: {
                int width = code == kSwap16 ? 2 : 4;
                if (width > left) return 1;
                swapWords(data + pos, width, width);
                pos += width;
                ++t.index;
                break;
            }
            case kRestOrSkip: {
                int n = t.argument();
                if (n < 0) return 1;
                if (n == 2 || n == 4) {
                    swapWords(data + pos, left, n);
                    return 1;
                }
                // Skip n bytes; n itself is the next code.
                pos += n;
                // With argument 1, one byte is skipped here and a second when the argument runs as
                // code 1.
                ++t.index;
                break;
            }
            case kHostStringField:
            case kSourceStringField: {
                int n = t.argument();
                if (n < 1 || n > left) return 1;
                if (code == kHostStringField) {
                    // Always to the length-prefixed Mac form.
                    clampString(data + pos, n, kNulTerminatedForm);
                    // This call is given no size, so the clamp to n bytes has to come first.
                    toMacPascalString(data + pos);
                } else {
                    convertStringField(data + pos, n, direction);
                }
                pos += n;
                t.index += 2;
                break;
            }
            case kRestart:
                if (!t.restart(pos)) return 1;
                break;
            default:
                // Codes 7 to 97 and 104 to 127 skip that many bytes again and again: the rest of
                // the record stays as it is.
                return 1;
        }
    }
    return 1;
}

int16_t apiSwapBytesByTemplate(uint8_t* data, int16_t templateId, int32_t byteCount, int direction) {
    return swapBytesByTemplate(data, templateId, byteCount, direction);
}

int16_t clampStringsByTemplate(uint8_t* data, int16_t templateId, int32_t byteCount, int form) {
    Handle templ;
    // The pseudo-templates end here with 1, since they describe no text.
    if (int16_t answer = beginPass(data, templateId, byteCount, &templ); answer >= 0) return answer;
    TemplateCursor t{templ, HandleSize(templ)};
    int32_t pos = 0;
    while (pos < byteCount && !t.atEnd()) {
        int8_t code = t.code();
        int32_t left = byteCount - pos;
        if (code < 0) {
            int bits = 0;
            for (; !t.atEnd() && t.code() < 0; ++t.index) {
                if (t.code() < -16) return 1;
                bits += -t.code();
            }
            pos += 2 * (bits / 16) + (bits % 16 ? 2 : 0);
            continue;
        }
        if (int32_t size = fixedStringSize(code)) {
            // A field cut off by the record's end is clamped to the bytes left, whereas the swap
            // pass stops at it. The full size is still added to the position, which ends the loop.
            clampString(data + pos, std::min(size, left), form);
            pos += size;
            ++t.index;
            continue;
        }
        switch (code) {
            case kVariableString: {
                int32_t length = stringLengthIn(data + pos, left, form);
                clampString(data + pos, std::min(length + 1, left), form);
                // The clamp may have shortened the text, so its length is taken again before the
                // position moves.
                length = stringLengthIn(data + pos, left, form);
                pos += roundUpEven(length + 1);
                ++t.index;
                break;
            }
            case kSkipByte:
            case kSwap16:
            case kSwap32:
                // These three codes equal the widths of their fields, 1, 2 and 4, so the code
                // itself serves as the step; renumbering them would break this.
                pos += code;
                ++t.index;
                break;
            case kRestOrSkip: {
                int n = t.argument();
                // Arguments 2 and 4 mark the whole rest as numbers, so there is no more text to
                // clamp.
                if (n < 0 || n == 2 || n == 4) return 1;
                pos += n;
                ++t.index;
                break;
            }
            case kHostStringField:
            case kSourceStringField: {
                int n = t.argument();
                if (n < 1) return 1;
                // A code 5 field is clamped as NUL-terminated whatever form the caller gives.
                clampString(data + pos, std::min(n, left), code == kHostStringField ? kNulTerminatedForm : form);
                pos += n;
                t.index += 2;
                break;
            }
            case kRestart:
                if (!t.restart(pos)) return 1;
                break;
            default:
                return 1;
        }
    }
    return 1;
}

int16_t swapHandleByTemplateWidths(Handle h, int16_t templateId, int direction) {
    if (!h) return 1;
    // The pass works on the bare pointer *h, so the block must not move until it returns.
    HandleLockScope lock(h);
    return swapBytesByTemplate(*h, templateId, HandleSize(h), direction);
}

int16_t clampHandleStringsByTemplate(Handle h, int16_t templateId, int form) {
    if (!h) return 1;
    HandleLockScope lock(h);
    return clampStringsByTemplate(*h, templateId, HandleSize(h), form);
}

int16_t releaseSwapTemplates() {
    std::vector<Handle>& cache = templateCache();
    // The index is unsigned, so it is tested before it is decremented; an empty cache runs no
    // step.
    for (size_t id = cache.size(); id-- > 0;)
        if (cache[id]) ResourceRelease(cache[id]);
    // Drops the released handles, so the next pass looks its template up afresh.
    cache.clear();
    cache.shrink_to_fit();
    return 1;
}
