/*
 * Gathers what pages use into job-wide lists and packs each page's share into a big-endian record
 * of indexes, which can be read back; it also asks the user about missing fonts, missing pictures
 * and doubtful page settings. Entries are appended to the job lists and not moved, so indexes and
 * name offsets in earlier records keep their meaning as more pages are added. Building a record
 * empties the page's usage, which can then collect the next page. A user's stop leaves the font
 * and picture check as an exception, but the page warnings as a return value.
 */
#include "output/page_resources.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "output/output_error.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

// Writes in place without growing the vector, so the caller must have sized it to at least at + 4
// bytes.
void putWord(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

uint32_t getWord(const std::vector<uint8_t>& in, size_t at) {
    return uint32_t(in[at]) << 24 | uint32_t(in[at + 1]) << 16 | uint32_t(in[at + 2]) << 8 | in[at + 3];
}

// A linear search that keeps the first of equal entries and drops the later value. What counts as
// equal is the caller's choice through same.
template <typename T, typename Same>
uint32_t indexOrAppend(std::vector<T>& list, const T& value, Same same) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const T& e) { return same(e, value); });
    if (found != list.end()) return uint32_t(found - list.begin());
    list.push_back(value);
    return uint32_t(list.size() - 1);
}

constexpr int32_t kUnitPageResources = 0x50524553;  // 'PRES'
constexpr int32_t kCodeMissingFontStop = 234;
constexpr int32_t kMissingFontAlert = 513;
constexpr int32_t kCodeMissingPictureStop = 237;
constexpr int32_t kMissingPictureAlert = 516;
constexpr int32_t kCodeRecordNotMade = 619;

}  // namespace

std::string CustomColourRecord::name() const {
    const auto* start = reinterpret_cast<const char*>(bytes.data() + kCustomColourNameOffset);
    // The length is bounded by the 128 bytes of the name field, so a field without an ending zero
    // is still read within the record.
    return std::string(start, strnlen(start, kCustomColourRecordSize - kCustomColourNameOffset));
}

void CustomColourRecord::setName(const std::string& name) {
    // 140 - 12 - 1 leaves 127 bytes for characters. Clearing the whole field first removes the
    // rest of a longer old name and supplies the ending zero.
    const size_t room = kCustomColourRecordSize - kCustomColourNameOffset - 1;
    std::fill(bytes.begin() + kCustomColourNameOffset, bytes.end(), uint8_t(0));
    std::memcpy(bytes.data() + kCustomColourNameOffset, name.data(), std::min(room, name.size()));
}

// The record's words are big-endian, as the page resource records are.
void CustomColourRecord::setColour(int16_t documentColour, const uint16_t* cmyk) {
    const auto put = [&](size_t at, uint16_t v) {
        bytes[at] = uint8_t(v >> 8);
        bytes[at + 1] = uint8_t(v);
    };
    put(0, uint16_t(documentColour));
    put(2, 0);
    // The components fill bytes 4 to 11, right up to the name at 12. A null cmyk writes four zeros
    // and does not keep the old values.
    for (size_t i = 0; i < 4; ++i) put(4 + 2 * i, cmyk ? cmyk[i] : 0);
}

// The bytes are joined as unsigned and then made signed, so that FF FF reads back as -1, a colour
// without a document colour.
int16_t CustomColourRecord::documentColour() const { return int16_t(uint16_t(bytes[0] << 8 | bytes[1])); }

uint16_t CustomColourRecord::component(int32_t index) const {
    if (index < 0 || index > 3) return 0;
    return uint16_t(bytes[4 + 2 * index] << 8 | bytes[5 + 2 * index]);
}

// Two zero bytes are a name count of 0. The parentheses matter: braces would make a list holding
// the bytes 2 and 0.
PageResourceLists::PageResourceLists() : fontNames_(2, 0) {}

std::string PageResourceLists::fontNameAt(uint32_t offset) const {
    // Offsets 0 and 1 are the count and hold no name. An offset inside a name would give its tail,
    // so pass only offsets that fontNameOffset returned.
    if (offset < 2 || offset >= fontNames_.size()) return {};
    const auto* start = reinterpret_cast<const char*>(fontNames_.data() + offset);
    return std::string(start, strnlen(start, fontNames_.size() - offset));
}

// Finds a name by walking the packed texts, or appends it; either way the answer is a byte offset,
// not an index. If the list holds just "Abc" at offset 2, the next name lands at 2 + 3 + 1 = 6.
uint32_t PageResourceLists::fontNameOffset(const std::string& name) {
    const uint32_t count = uint32_t(fontNames_[0]) << 8 | fontNames_[1];
    size_t at = 2;
    for (uint32_t i = 0; i < count && at < fontNames_.size(); ++i) {
        const std::string listed = fontNameAt(uint32_t(at));
        if (listed == name) return uint32_t(at);
        at += listed.size() + 1;
    }
    // The count is a 16-bit word: a list full of names takes no more.
    if (count == 0xFFFF) {
        static const int32_t code = kCodeRecordNotMade, line = __LINE__;
        throw ApiError(code, "page_resources", line, nullptr);
    }
    fontNames_.insert(fontNames_.end(), name.begin(), name.end());
    fontNames_.push_back(0);
    // The count is raised together with the bytes appended, since the next search walks no more
    // names than it says.
    fontNames_[0] = uint8_t((count + 1) >> 8);
    fontNames_[1] = uint8_t(count + 1);
    // The walk ended behind the last listed name, so at is the offset where the new name was just
    // put.
    return uint32_t(at);
}

PageResourceRecord PageResourceLists::buildPageResourceRecord(PageUsage& usage, uint32_t* jobUsageFlags) {
    const size_t f = usage.fontUses.size(), n = usage.fontNames.size(), c = usage.colourIds.size(),
                 k = usage.customColours.size();
    // The size is fixed before any entry is written, because putWord does not grow the record. Two
    // font uses, one name and three colours make 20 + 4 * 6 = 44 bytes.
    PageResourceRecord record(kPageResourceHeaderSize + 4 * (f + n + c + k));
    putWord(record, 0, usage.usageFlags);
    putWord(record, 4, uint32_t(f));
    putWord(record, 8, uint32_t(n));
    putWord(record, 12, uint32_t(c));
    putWord(record, 16, uint32_t(k));
    // The job's flags are added to, never replaced, and must take the page's bits before the next
    // line clears them.
    if (jobUsageFlags) *jobUsageFlags |= usage.usageFlags & kPageUsageJobBits;
    usage.usageFlags = 0;
    size_t at = kPageResourceHeaderSize;
    // The four groups must follow the order of the counts in the header, because a reader finds
    // where a group starts only by adding up the counts before it.
    for (const FontUse& use : usage.fontUses)
        putWord(record, at, indexOrAppend(fontUses_, use, std::equal_to<FontUse>())), at += 4;
    for (const std::string& name : usage.fontNames) putWord(record, at, fontNameOffset(name)), at += 4;
    for (int16_t id : usage.colourIds) putWord(record, at, indexOrAppend(colourIds_, id, std::equal_to<int16_t>())), at += 4;
    // Custom colours are matched by name alone, so a second record of the same name shares the
    // first one's index and its own components are not kept.
    for (const CustomColourRecord& colour : usage.customColours)
        putWord(record, at,
                indexOrAppend(customColours_, colour,
                              [](const CustomColourRecord& a, const CustomColourRecord& b) { return a.name() == b.name(); })),
            at += 4;
    // Emptying the lists lets the same usage object collect the next page without carrying this
    // page's entries along.
    usage.fontUses.clear();
    usage.fontNames.clear();
    usage.colourIds.clear();
    usage.customColours.clear();
    return record;
}

// Checks the length before it writes anything, so out is unchanged when the answer is false. A
// record longer than its counts say is refused as well as a shorter one.
bool readPageResourceRecord(const PageResourceRecord& record, PageResourceFields* out) {
    if (record.size() < kPageResourceHeaderSize) return false;
    // The sum is 64 bits wide so that four large 32-bit counts cannot wrap round to a total that
    // happens to fit the length.
    uint64_t total = 0;
    for (size_t i = 1; i <= 4; ++i) total += getWord(record, 4 * i);
    if (kPageResourceHeaderSize + 4 * total != record.size()) return false;
    out->usageFlags = getWord(record, 0);
    size_t at = kPageResourceHeaderSize;
    // List i takes its count from header word i + 1, as word 0 holds the flags; at runs on from
    // one list to the next.
    std::vector<uint32_t>* lists[] = {&out->fontUses, &out->fontNames, &out->colourIds, &out->customColours};
    for (size_t i = 0; i < 4; ++i) {
        lists[i]->clear();
        for (uint32_t e = getWord(record, 4 * (i + 1)); e > 0; --e, at += 4) lists[i]->push_back(getWord(record, at));
    }
    return true;
}

std::string missingFontText(const std::string& fontName, int16_t style) {
    std::string text = fontName;
    if (style > 0) {
        text += ", ";
        if (style & 1) text += "Bold";
        // The space is added only when both marks are present: style 3 gives "Name, Bold Italic",
        // style 2 gives "Name, Italic".
        if ((style & 3) == 3) text += " ";
        if (style & 2) text += "Italic";
    }
    return text;
}

std::string missingPicturesText(const std::vector<int32_t>& numbers) {
    constexpr size_t kShown = 4;
    std::string text;
    for (size_t i = 0; i < numbers.size() && i < kShown; ++i) {
        if (i) text += ", ";
        text += std::to_string(numbers[i]);
    }
    // Exactly four numbers are shown in full; numbers 1 to 6 give "1, 2, 3, 4, ...".
    if (numbers.size() > kShown) text += ", ...";
    return text;
}

void checkFontsAndPictures(const std::vector<std::pair<std::string, int16_t>>& missing,
                           const std::vector<int32_t>& missingPictures, bool quiet) {
    if (quiet) return;
    std::vector<std::pair<std::string, int16_t>> warned;
    for (const auto& use : missing) {
        // Name and style are compared together, so a font missing in two styles is asked about
        // twice, but a repeated pair only once.
        if (std::find(warned.begin(), warned.end(), use) != warned.end()) continue;
        warned.push_back(use);
        // The name goes in as a parameter text, so that a name from a font file is shown
        // as it stands and never read as a placeholder.
        const std::string name = missingFontText(use.first, use.second);
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
        if (ShowAlertWithText("The font \"^0\" is not available for output; a substitute will be used.", 0, 16,
                              kMissingFontAlert, 0) == 2)
            throw OutputError(kOutputCancelledOrFailed, kUnitPageResources, kCodeMissingFontStop, kOutputUserStop);
    }
    if (missingPictures.empty()) return;
    // The text is kept in a local variable because the alert parameter is a raw pointer to its
    // characters, which must stay valid while the alert is up.
    const std::string numbers = missingPicturesText(missingPictures);
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(numbers.c_str()), 0, 0);
    if (ShowAlertWithText("The files of these pictures are missing: ^0. Their low-resolution previews will be printed instead.", 0,
                          16, kMissingPictureAlert, 0) == 2)
        throw OutputError(kOutputCancelledOrFailed, kUnitPageResources, kCodeMissingPictureStop, kOutputUserStop);
}

namespace {
constexpr int32_t kPageWarningAlert = 513, kHexachromeAlert = 545;
// The messages of the warning alert.
constexpr int32_t kMessagePlates = 8, kMessagePlatesOfMode = 9, kMessageFirstText = 11, kMessageSecondText = 12,
                  kMessageLevel = 30, kMessageThirdField = 31, kMessageFlagWord = 99;
// Alert 513 with its own message and up to two parameter texts; true when the user stops.
// The warnings' messages are the alert's own, not the program-wide list's of the same numbers.
bool pageWarningStops(int32_t message, const std::string* first = nullptr, const std::string* second = nullptr) {
    // A warning without texts leaves the alert parameters untouched. A second text is passed only
    // along with a first.
    if (first) AlertParamText(1000, 0, reinterpret_cast<intptr_t>(first->c_str()),
                              second ? reinterpret_cast<intptr_t>(second->c_str()) : 0, 0);
    return ShowAlertMessage(kPageWarningAlert, message) == 2;
}
}  // namespace

// Runs the warnings in a fixed order and returns at the first one the user stops; bits marked up
// to then stay set in *warned. In each condition due() comes after the page's own tests, so a page
// the warning does not concern leaves the bit clear for a later page.
int16_t checkPageWarnings(uint32_t* warned, PageWarningInputs& page, const PageWarningJob& job) {
    // A warning runs while it was not shown and the job kind leaves it on; it is marked
    // shown before it asks.
    const auto due = [&](uint32_t bit, uint32_t kindSwitch) {
        // A warning switched off by the job kind is not marked as shown.
        if ((*warned & bit) || (job.kindFlags & kindSwitch)) return false;
        *warned |= bit;
        return true;
    };
    const uint32_t options = job.outputOptions;
    if (job.separations && page.outputModel == kHexachromeModel && (page.usageFlags & 0xF) &&
        due(kWarnedHexachrome, 0x200)) {
        // Answer 1 copies the page's plate bits 0-3 to bits 7-10: usage flags 0x5 gain 0x80 and
        // 0x200 and become 0x285. Answer 3 leaves the page alone and clears the job's
        // compatibility flag, if one was given.
        const int16_t answer = ShowAlert(kHexachromeAlert);
        if (answer == 2) return kWarningsCancelled;
        if (answer == 1)
            for (uint32_t bit = 0; bit < 4; ++bit)
                if (page.usageFlags & (1u << bit)) page.usageFlags |= 0x80u << bit;
        if (answer == 3 && job.compatibility) *job.compatibility = false;
    }
    // The third text has no warning of its own; it goes along as the second parameter of this one.
    if (!page.secondText.empty() && due(kWarnedSecondText, 0x20) &&
        pageWarningStops(kMessageSecondText, &page.secondText, &page.thirdText))
        return kWarningsCancelled;
    if (!page.firstText.empty() && due(kWarnedFirstText, 0x40) && pageWarningStops(kMessageFirstText, &page.firstText))
        return kWarningsCancelled;
    if ((options & (1u << 15)) && (page.flagWord & 0x10) && page.extraByte == 0 && due(kWarnedFlagWord, 0x400) &&
        pageWarningStops(kMessageFlagWord))
        return kWarningsCancelled;
    // Mode 1 skips both plate messages. Flag 0x08 concerns the other modes alike, while 0x04
    // counts in mode 0 only and 0x01 in modes 0 and 2. The two messages share one warned bit, so a
    // job shows at most one of them, and the 0x08 message wins when both apply.
    if (job.setupMode != 1) {
        const uint16_t flags = page.flagWord;
        const bool plates = flags & 0x08;
        const bool ofMode = (job.setupMode == 0 && (flags & 0x05)) || (job.setupMode == 2 && (flags & 0x01));
        if ((plates || ofMode) && due(kWarnedPlates, 0x80) &&
            pageWarningStops(plates ? kMessagePlates : kMessagePlatesOfMode))
            return kWarningsCancelled;
    }
    if (!(options & (1u << 1)) && page.levelWord > 2 && due(kWarnedLevel, 0x100) && pageWarningStops(kMessageLevel))
        return kWarningsCancelled;
    // This test reads only job fields, so when it applies it is asked at the first page that gets
    // this far.
    if ((options & (1u << 15)) && job.thirdOptionField == 0 && due(kWarnedThirdField, 0x800) &&
        pageWarningStops(kMessageThirdField))
        return kWarningsCancelled;
    return 0;
}
