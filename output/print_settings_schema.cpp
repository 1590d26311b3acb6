/*
 * Binds the attributes of XML elements to fields packed into a settings record, by tables instead
 * of code for each field. Each table row gives an attribute key, a place in the record and the way
 * to read and write it, and FieldsNode runs through the rows in either direction. The node classes
 * hold the tables, and the two schema constructors at the end hang them into a tree for print and
 * one for EPS. Offsets are raw byte positions, so a tree must only be used with the record type it
 * was made for.
 */
#include "output/print_settings_schema.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output/print_settings.h"
#include "toolbox/fixed_math.h"

namespace {

using R = SettingReader;
using W = SettingWriter;
using T = SettingTarget;

constexpr int32_t kGeneral = offsetof(PrintSettings, generalFlags);
constexpr int32_t kOutput = offsetof(PrintSettings, outputFlags);
constexpr int32_t kExtra = offsetof(PrintSettings, extraFlags);
// EpsOptions lies behind the leading print settings, so its offsets start at kOutputSettingsSize.
// Such a field may appear only in the EPS tree, since a plain PrintSettings ends before it.
constexpr int32_t kEpsFlags = kOutputSettingsSize + offsetof(EpsOptions, epsFlags);

// The shift counts from the lowest bit of the 32-bit word that starts at the given byte offset.
SettingField bits(int16_t key, int32_t word, uint8_t shift, uint8_t width, R r, W w) { return {key, T::bits, word, shift, width, r, w}; }
SettingField fixed(int16_t key, int32_t at) { return {key, T::fixed, at, 0, 0, R::floatValue, W::floatValue}; }
SettingField int16(int16_t key, int32_t at, R r, W w) { return {key, T::int16, at, 0, 0, r, w}; }
SettingField byteAt(int16_t key, int32_t at) { return {key, T::byte, at, 0, 0, R::signedByte, W::signedByte}; }

// Copying the bytes avoids any demand on the alignment or declared type of the memory at that
// offset.
uint32_t loadWord(const uint8_t* base, int32_t at) {
    uint32_t v;
    std::memcpy(&v, base + at, 4);
    return v;
}
void storeWord(uint8_t* base, int32_t at, uint32_t v) { std::memcpy(base + at, &v, 4); }
// A width of 32 is handled apart because shifting a 32-bit value by 32 is undefined. For shift 11
// and width 2 the mask is 3 << 11, or 0x1800.
uint32_t fieldMask(const SettingField& f) { return (f.width >= 32 ? 0xFFFFFFFFu : ((1u << f.width) - 1)) << f.shift; }

// Whether a number read for the field fits it: a bit field takes 0 up to its width, a
// 16-bit or byte field either reading of its bits (signed or not). A wider number is
// refused and the field keeps what it held.
bool fitsField(const SettingField& f, int64_t number) {
    switch (f.target) {
    // A field of width 2 takes 0 to 3; 4 is refused here, where masking alone would have turned it
    // into 0.
    case T::bits: return number >= 0 && (f.width >= 32 || number < (int64_t{1} << f.width));
    // The range covers both readings because the field keeps only bits: 40000 is stored as the
    // pattern of -25536, and an unsigned writer turns it back into 40000.
    case T::int16: return number >= INT16_MIN && number <= UINT16_MAX;
    case T::byte: return number >= INT8_MIN && number <= UINT8_MAX;
    // readAt deals with these two targets before it asks, so they have no number to test.
    case T::fixed: case T::name: return true;
    }
    return false;
}

}  // namespace

FieldsNode::FieldsNode(int16_t element, std::vector<SettingField> fields, const std::vector<SettingChoice>& choices)
    : SettingSchemaNode(settingKey(element)), fields_(std::move(fields)) {
    // The position of a text in its list is its value, so reordering a list changes what existing
    // records and sets mean. With "off", "manual", "automatic", the last stands for 2. The texts
    // are registered under the attribute key, so the lists need not follow the order of the
    // fields.
    for (const SettingChoice& c : choices)
        for (size_t v = 0; v < c.texts.size(); ++v) addSettingChoice(*this, settingKey(c.key), c.texts[v], static_cast<int32_t>(v));
}

// Here offsets count from the start of the record. ScreenRecordNode overrides this pair to move
// the base to one of its screen records first.
int32_t FieldsNode::writeFields(const void* record, XmlElement element) { return writeAt(static_cast<const uint8_t*>(record), element); }
int32_t FieldsNode::readFields(XmlElement element, void* record) { return readAt(element, static_cast<uint8_t*>(record)); }

int32_t FieldsNode::writeAt(const uint8_t* base, XmlElement element) {
    for (const SettingField& f : fields_) {
        const std::string key = settingKey(f.key);
        int64_t number = 0;
        // The first switch gets the value out of the record, the second picks the form of the
        // attribute. Fixed and name fields write their attribute at once and skip the second.
        switch (f.target) {
        case T::bits: number = (loadWord(base, f.offset) & fieldMask(f)) >> f.shift; break;
        case T::fixed: {
            int32_t v;
            std::memcpy(&v, base + f.offset, 4);
            // The field is 16.16 fixed point, so a stored 98304 is written as 98304 / 65536 = 1.5.
            writeSettingFloat(*this, element, key, static_cast<float>(v / 65536.0), true);
            continue;
        }
        case T::int16: {
            int16_t v;
            std::memcpy(&v, base + f.offset, 2);
            number = v;
            break;
        }
        // The cast gives the byte its sign: 0xFF becomes -1, not 255.
        case T::byte: number = static_cast<int8_t>(base[f.offset]); break;
        case T::name: {
            const char* text = reinterpret_cast<const char*>(base + f.offset);
            // The length is bounded by the field, so a name that fills it without a terminating
            // zero does not run into the next field.
            writeSettingString(*this, element, key, std::string(text, strnlen(text, kPrinterDescriptionNameSize)), true);
            continue;
        }
        }
        switch (f.writer) {
        case W::unsignedValue: writeSettingUnsigned(*this, element, key, static_cast<uint32_t>(number), true); break;
        case W::shortValue: writeSettingShort(*this, element, key, static_cast<int16_t>(number), true); break;
        case W::unsignedShort: writeSettingUnsignedShort(*this, element, key, static_cast<uint16_t>(number), true); break;
        case W::signedByte: writeSettingSignedByte(*this, element, key, static_cast<int8_t>(number), true); break;
        case W::boolValue: writeSettingBool(*this, element, key, number != 0, true); break;
        // A field with the writer none is only ever read. The string and float writers belong to
        // the targets that were finished above.
        case W::none: case W::string: case W::floatValue: break;
        }
    }
    return 0;
}

// Each field stands alone: a failed read or a refused number skips that field and goes on with the
// next, and the result is 0 in either case.
int32_t FieldsNode::readAt(XmlElement element, uint8_t* base) {
    for (const SettingField& f : fields_) {
        const std::string key = settingKey(f.key);
        if (f.target == T::name) {
            std::string text;
            if (!readSettingString(*this, element, key, &text, true)) continue;
            // The field holds 79 characters and its terminating zero; a longer name is cut
            // there and never reaches the field after it.
            char field[kPrinterDescriptionNameSize] = {};
            std::memcpy(field, text.data(), std::min(text.size(), size_t(kPrinterDescriptionNameSize - 1)));
            // The whole zero-filled buffer is copied, so a short name also clears the tail of a
            // longer one that was there before.
            std::memcpy(base + f.offset, field, sizeof field);
            continue;
        }
        if (f.target == T::fixed) {
            float v = 0;
            if (!readSettingFloat(*this, element, key, &v, true)) continue;
            // A number past what 16.16 holds is refused, not pinned to the largest.
            if (!(std::fabs(static_cast<double>(v)) < 32768.0)) continue;
            // The test above is written as a negation so that NaN, which fails every such
            // comparison, is refused too. Only finite numbers below 32768 in size get here; 1.5
            // becomes 98304.
            const Fixed fx = floatToFixedRounded(v);
            std::memcpy(base + f.offset, &fx, 4);
            continue;
        }
        int64_t number = 0;
        bool got = false;
        // The reader decides how the attribute is parsed, and fitsField then checks the number
        // against the field, which may be narrower. The string and float readers leave got false,
        // so a table row that pairs them with a numeric target changes nothing.
        switch (f.reader) {
        case R::longValue: { int32_t v = 0; got = readSettingLong(*this, element, key, &v, true); number = v; break; }
        case R::shortValue: { int16_t v = 0; got = readSettingShort(*this, element, key, &v, true); number = v; break; }
        case R::byte: { uint8_t v = 0; got = readSettingByte(*this, element, key, &v, true); number = v; break; }
        case R::signedByte: { int8_t v = 0; got = readSettingSignedByte(*this, element, key, &v, true); number = v; break; }
        case R::boolValue: { bool v = false; got = readSettingBool(*this, element, key, &v, true); number = v; break; }
        case R::string: case R::floatValue: break;
        }
        if (!got || !fitsField(f, number)) continue;
        switch (f.target) {
        case T::bits: {
            const uint32_t mask = fieldMask(f);
            // Many fields, some from different nodes, share one word, so only the bits under the
            // mask are replaced. Storing 2 at shift 11 with width 2 clears 0x1800 and sets 0x1000;
            // the other bits stay as they were.
            storeWord(base, f.offset, (loadWord(base, f.offset) & ~mask) | ((static_cast<uint32_t>(number) << f.shift) & mask));
            break;
        }
        case T::int16: {
            const int16_t v = static_cast<int16_t>(number);
            std::memcpy(base + f.offset, &v, 2);
            break;
        }
        case T::byte: base[f.offset] = static_cast<uint8_t>(number); break;
        case T::fixed: case T::name: break;
        }
    }
    return 0;
}

namespace {

// The selector texts of the screen records.
constexpr int16_t kScreenSetKey = 53, kPlateKey = 55;
// The plate texts are reached by adding the plate index to the first key, so keys 89 to 92 must
// stay consecutive and in plate order.
constexpr int16_t kFirstSetText = 87, kSecondSetText = 88, kFirstPlateText = 89;

// One node serves eight screen records, two sets of four plates. Its offsets count from the start
// of a PlateScreen, and the selector attributes on the element and its parent decide which record
// they are applied to.
class ScreenRecordNode : public FieldsNode {
public:
    ScreenRecordNode()
        : FieldsNode(54,
                     {int16(56, offsetof(PlateScreen, screenId), R::shortValue, W::shortValue),
                      byteAt(57, offsetof(PlateScreen, setting)), byteAt(58, offsetof(PlateScreen, plateIndex)),
                      byteAt(59, offsetof(PlateScreen, frequencyMode)), byteAt(60, offsetof(PlateScreen, angleMode)),
                      byteAt(61, offsetof(PlateScreen, screenFunction)), fixed(62, offsetof(PlateScreen, frequency)),
                      fixed(63, offsetof(PlateScreen, angle))},
                     {{58, {"plate-0", "plate-1", "plate-2", "plate-3"}}}) {}

    XmlElement findOrCreateElement(XmlElement parent) override {
        XmlElement first;
        for (int16_t plate = 0; plate < 4; ++plate) {
            XmlElement e = findOrCreateKeyedElement(*this, parent, settingKey(kPlateKey), settingKey(kFirstPlateText + plate));
            // Elements for all four plates are made under the parent, though only the first is
            // returned.
            if (plate == 0) first = e;
        }
        return first;
    }
    int32_t writeFields(const void* record, XmlElement element) override {
        const int32_t at = selected(element);
        // An element whose selectors match no record is passed over with the same result, 0, as
        // one that was written.
        return at < 0 ? 0 : writeAt(static_cast<const uint8_t*>(record) + at, element);
    }
    int32_t readFields(XmlElement element, void* record) override {
        const int32_t at = selected(element);
        return at < 0 ? 0 : readAt(element, static_cast<uint8_t*>(record) + at);
    }

private:
    // The offset of the screen record that the selectors name; -1 for none.
    static int32_t selected(XmlElement element) {
        // The set is named on the parent element and the plate on the element itself, so an
        // element without a parent cannot be placed.
        XmlElement parent = element.parent();
        if (!parent) return -1;
        const std::string set = parent.attributeOr(settingKey(kScreenSetKey));
        int32_t base;
        if (set == settingKey(kFirstSetText)) base = offsetof(PrintSettings, firstScreens);
        else if (set == settingKey(kSecondSetText)) base = offsetof(PrintSettings, secondScreens);
        else return -1;
        std::string plate;
        if (!element.attribute(settingKey(kPlateKey), &plate)) return -1;
        // The plate's position gives the record: the third plate of the second set lies at
        // secondScreens plus 2 * sizeof(PlateScreen).
        for (int16_t i = 0; i < 4; ++i)
            if (plate == settingKey(kFirstPlateText + i)) return base + i * int32_t(sizeof(PlateScreen));
        return -1;
    }
};

// Holds no fields of its own. It makes the two set elements and gives each the selector attribute
// that ScreenRecordNode later looks up on its parent.
class ScreenSetNode : public SettingSchemaNode {
public:
    ScreenSetNode() : SettingSchemaNode(settingKey(52)) { addChild(std::make_unique<ScreenRecordNode>()); }
    XmlElement findOrCreateElement(XmlElement parent) override {
        XmlElement first = findOrCreateKeyedElement(*this, parent, settingKey(kScreenSetKey), settingKey(kFirstSetText));
        findOrCreateKeyedElement(*this, parent, settingKey(kScreenSetKey), settingKey(kSecondSetText));
        return first;
    }
};

// This vector is filled during start-up, so a MarksNode must not be built by a static initialiser
// of another source file, which could run earlier.
const std::vector<const char*> kThreeModes = {"off", "first", "second"};

class EpsSettingsNode : public SettingSchemaNode {
public:
    EpsSettingsNode() : SettingSchemaNode(settingKey(72)) {}
};
// The element is made; nothing is stored in it.
class EpsSeparationNode : public SettingSchemaNode {
public:
    // Key 46 is also the element of SeparationNode, but that node with its fields and screens is
    // part of the print tree alone.
    EpsSeparationNode() : SettingSchemaNode(settingKey(46)) {}
};

}  // namespace

// The single bits are spread over outputFlags in no order of their keys, and other nodes own the
// bits between them. A new field needs a check against all the tables that use kOutput.
PrintOptionsNode::PrintOptionsNode()
    : FieldsNode(10, {bits(11, kOutput, 7, 2, R::longValue, W::unsignedValue), fixed(12, offsetof(PrintSettings, inverseScale)),
                      bits(13, kOutput, 5, 1, R::boolValue, W::boolValue), bits(14, kOutput, 3, 1, R::boolValue, W::boolValue),
                      bits(15, kOutput, 6, 1, R::boolValue, W::boolValue), bits(16, kOutput, 30, 1, R::boolValue, W::boolValue)},
                 {}) {}

// 505/13 is read here too when a set holds it in this element; it is written in 505/10 alone.
PrinterNode::PrinterNode()
    : FieldsNode(17,
                 {{19, T::name, offsetof(PrintSettings, printerDescriptionName), 0, 0, R::string, W::string},
                  int16(18, offsetof(PrintSettings, printerDescriptionIndex), R::longValue, W::shortValue),
                  fixed(25, offsetof(PrintSettings, pageGap)), bits(26, kExtra, 0, 3, R::longValue, W::unsignedValue),
                  int16(27, offsetof(PrintSettings, resolution), R::longValue, W::unsignedShort),
                  bits(28, kOutput, 21, 1, R::boolValue, W::boolValue), bits(29, kOutput, 18, 1, R::boolValue, W::boolValue),
                  bits(13, kOutput, 5, 1, R::byte, W::none)},
                 {{26, {"none", "centred", "centred-horizontally", "centred-vertically"}}}) {}

// The size id is read as a long but written as a short: 40000 is accepted, comes out as -25536,
// and that reads back to the same bits.
PaperNode::PaperNode()
    : FieldsNode(20, {int16(21, offsetof(PrintSettings, paperSizeId), R::longValue, W::shortValue),
                      fixed(22, offsetof(PrintSettings, customPaperWidth)), fixed(23, offsetof(PrintSettings, customPaperLength)),
                      fixed(24, offsetof(PrintSettings, paperOffset))},
                 {}) {}

// Orientation is the top bit of outputFlags, clear for landscape and set for portrait. The fields
// read as a byte accept only 0 and 1, as a one-bit field refuses anything larger.
PageLayoutNode::PageLayoutNode()
    : FieldsNode(30,
                 {bits(31, kOutput, 31, 1, R::byte, W::unsignedValue), bits(32, kOutput, 2, 1, R::boolValue, W::boolValue),
                  bits(33, kOutput, 4, 1, R::boolValue, W::boolValue), bits(34, kOutput, 19, 1, R::byte, W::unsignedValue),
                  bits(35, kOutput, 20, 1, R::byte, W::unsignedValue)},
                 {{31, {"landscape", "portrait"}}}) {}

// The mode takes bits 11 and 12 and the next field starts at bit 13, so the mode has no room to
// grow. Automatic is 2, stored as 0x1000.
TilingNode::TilingNode()
    : FieldsNode(36,
                 {bits(37, kOutput, 11, 2, R::longValue, W::unsignedValue), bits(38, kOutput, 13, 1, R::boolValue, W::boolValue),
                  fixed(39, offsetof(PrintSettings, tileOverlap))},
                 {{37, {"off", "manual", "automatic"}}}) {}

// The two modes are neighbours, bits 22 to 23 and 24 to 25 of outputFlags, while key 43 lies in
// extraFlags.
PictureOutputNode::PictureOutputNode()
    : FieldsNode(40,
                 {bits(41, kOutput, 22, 2, R::longValue, W::unsignedValue), bits(42, kOutput, 24, 2, R::longValue, W::unsignedValue),
                  bits(43, kExtra, 16, 1, R::boolValue, W::boolValue), bits(44, kOutput, 28, 1, R::boolValue, W::boolValue),
                  bits(45, kOutput, 29, 1, R::boolValue, W::boolValue)},
                 {{41, {"mode-0", "mode-1", "mode-2"}}, {42, {"mode-0", "mode-1", "mode-2"}}}) {}

// Keys 48 and 50 both start at bit 16 but in different words, generalFlags and outputFlags, so
// they do not overlap.
SeparationNode::SeparationNode()
    : FieldsNode(46,
                 {bits(47, kOutput, 1, 1, R::boolValue, W::boolValue), bits(48, kGeneral, 16, 1, R::boolValue, W::boolValue),
                  bits(50, kOutput, 16, 2, R::longValue, W::unsignedValue), fixed(51, offsetof(PrintSettings, halftoneFrequency))},
                 {{50, {"builtin-0", "builtin-1"}}}) {
    // The screens hang below this element, first by set and then by plate, which gives the screen
    // records the parent they need.
    addChild(std::make_unique<ScreenSetNode>());
}

// Both trees use this node. That works because an EpsSettings begins with a PrintSettings, so the
// same offsets hold in either record.
MarksNode::MarksNode()
    : FieldsNode(64,
                 {bits(65, kOutput, 9, 2, R::longValue, W::unsignedValue), fixed(66, offsetof(PrintSettings, markSetting)),
                  fixed(67, offsetof(PrintSettings, markLength)), fixed(68, offsetof(PrintSettings, markOffset))},
                 {{65, kThreeModes}}) {}

// Three bits take 0 to 7, but only 0 and 1 have texts.
OutputOptionNode::OutputOptionNode()
    : FieldsNode(93, {bits(94, kExtra, 22, 3, R::longValue, W::unsignedValue)}, {{94, {"option-0", "option-1"}}}) {}

// Two parts of the EPS record meet here: inverseScale comes from the leading print settings, the
// same field that key 12 fills in the print tree, and the others come from the options behind
// them.
EpsOptionsNode::EpsOptionsNode()
    : FieldsNode(73,
                 {bits(77, kEpsFlags, 2, 1, R::byte, W::unsignedValue), bits(79, kEpsFlags, 3, 1, R::byte, W::unsignedValue),
                  fixed(75, offsetof(PrintSettings, inverseScale)),
                  int16(76, kOutputSettingsSize + offsetof(EpsOptions, option20), R::shortValue, W::shortValue),
                  int16(78, kOutputSettingsSize + offsetof(EpsOptions, option22), R::shortValue, W::shortValue),
                  int16(80, kOutputSettingsSize + offsetof(EpsOptions, option18), R::shortValue, W::shortValue)},
                 {{78, {"format-0", "format-1", "format-2"}}, {80, {"option-0", "option-1", "option-2"}}, {76, {"off", "on"}}}) {}

PrintSettingsSchema::PrintSettingsSchema() {
    auto& options = addChild(std::make_unique<PrintOptionsNode>());
    // Chained calls nest: the paper element goes inside the printer element, and below the tiling
    // element goes inside the page layout. The separate calls make siblings.
    options.addChild(std::make_unique<PrinterNode>()).addChild(std::make_unique<PaperNode>());
    options.addChild(std::make_unique<PageLayoutNode>()).addChild(std::make_unique<TilingNode>());
    options.addChild(std::make_unique<PictureOutputNode>());
    options.addChild(std::make_unique<SeparationNode>());
    options.addChild(std::make_unique<MarksNode>());
    options.addChild(std::make_unique<OutputOptionNode>());
}

// No node here covers the plate screens, the paper or the printer name, so reading an EPS set
// leaves those parts of the record as the defaults made them.
EpsSettingsSchema::EpsSettingsSchema() {
    auto& eps = addChild(std::make_unique<EpsSettingsNode>());
    eps.addChild(std::make_unique<EpsOptionsNode>());
    eps.addChild(std::make_unique<EpsSeparationNode>());
    eps.addChild(std::make_unique<MarksNode>());
    eps.addChild(std::make_unique<OutputOptionNode>());
}

// Each call builds a new tree that the caller owns. The kind must also match the record handed to
// the tree: the EPS schema reaches past the end of a plain PrintSettings.
std::unique_ptr<SettingSchemaNode> settingsSchemaOfKind(uint32_t kindCode) {
    if (kindCode == kPrintKindCode) return std::make_unique<PrintSettingsSchema>();
    if (kindCode == kEpsKindCode) return std::make_unique<EpsSettingsSchema>();
    return nullptr;
}
