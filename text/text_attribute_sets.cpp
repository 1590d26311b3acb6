/*
 * Turns the attribute blocks of characters and paragraphs into objects that stand on their own,
 * and character objects back into blocks. A block refers to fonts, colours and module data by
 * number; a character snapshot replaces these with names and copied data while it is built and
 * keeps no link to the tables. Reading back goes through the abstract set interface, looks the
 * names up in the target's tables and stores a fallback number where a name is missing. Paragraph
 * sets keep the raw block together with a copy of its tab stops.
 */
#include "text/text_attribute_sets.h"

#include <cstring>
#include <new>

#include "colour/colour_list.h"
#include "colour/colour_table_queries.h"
#include "fonts/font_service.h"
#include "resources/resource_list.h"
#include "text/stories/module_data_lists.h"
#include "text/text_resource_copy.h"

const char kStyleNameOfNone[] = "";
// A control character keeps the text apart from every name a user can give a style.
const char kStyleNameUnknown[] = "\x01unknown style";

namespace {

// Block flag word (offset 14): bit 0 says which scale offset 8 holds, bits 2 to 4 the
// variant kind.
constexpr uint16_t kFlagSecondScale = 0x0001;
constexpr int kVariantShift = 2;
constexpr uint16_t kVariantMask = 0x7 << kVariantShift;
// The two-bit value of the flag word at offset 60.
constexpr uint16_t kTwoBitMask = 0x3;
// colourIdOfName: look the name up among all colours of the list.
constexpr uint32_t kColourLookupAll = 8;
// What a block stores for no colour. The name lookup reports a miss with kNoColour instead, so
// readCharacterAttributeSet has to translate it before storing.
constexpr int16_t kColourNone = -2;
constexpr int32_t kColourNameBytes = 256;
// values16 holds the block's 32-bit words from offset 16: four carried values, then the
// parameter of variant kind 5 at offset 32.
constexpr int kCarriedValues = 4;
// Word 4 counted from byte 16 is byte 32, just past the carried values, so the loops over
// kCarriedValues leave the parameter alone.
constexpr int kVariantParameterWord = 4;
// The 1-based module data list number of the block (offset 48), 0 for none.
constexpr int kHandleListWord = 0;

// A duplicate of a handle's block, null for null (or when memory ran out).
Handle duplicate(Handle h) {
    Handle copy;
    if (h) HandleDuplicateInto(h, &copy);
    return copy;
}

class StyleNameHolder final : public NameHolder {
public:
    explicit StyleNameHolder(String text) : text_(std::move(text)) {}
    const String& text() const override { return text_; }

private:
    String text_;
};

class FontDescriptorImpl final : public FontDescriptor {
public:
    FontDescriptorImpl(String name, Fixed size, int32_t extra, uint16_t style)
        : name_(std::move(name)), size_(size), extra_(extra), style_(style) {}
    std::unique_ptr<FontDescriptor> copy() const override { return makeOrNull<FontDescriptorImpl>(*this); }
    const String& name() const override { return name_; }
    Fixed size() const override { return size_; }
    uint16_t typeStyle() const override { return style_; }
    int32_t extraValue() const override { return extra_; }

private:
    String name_;
    Fixed size_;
    int32_t extra_;
    uint16_t style_;
};

class ColourDescriptorImpl final : public ColourDescriptor {
public:
    ColourDescriptorImpl(String name, int32_t first, int32_t second)
        : name_(std::move(name)), first_(first), second_(second) {}
    std::unique_ptr<ColourDescriptor> copy() const override { return makeOrNull<ColourDescriptorImpl>(*this); }
    const String& name() const override { return name_; }
    int32_t firstParameter() const override { return first_; }
    int32_t secondParameter() const override { return second_; }

private:
    String name_;
    int32_t first_, second_;
};

class CharacterCodesImpl final : public CharacterCodesDescriptor {
public:
    explicit CharacterCodesImpl(const uint8_t* codes) { std::memcpy(codes_, codes, sizeof codes_); }
    std::unique_ptr<CharacterCodesDescriptor> copy() const override { return makeOrNull<CharacterCodesImpl>(*this); }
    uint8_t code(int index) const override { return index >= 0 && index < 3 ? codes_[index] : 0; }

private:
    uint8_t codes_[3];
};

template <int Kind>
class PlainVariant final : public CharacterVariantOfKind<Kind> {
public:
    std::unique_ptr<CharacterVariant> copy() const override { return makeOrNull<PlainVariant>(); }
};

// CharacterVariantWithParameter must itself be a variant of kind 5: characterVariantKind tests for
// that type, and without it the kind would be written back as 0 with its parameter still set.
class ParameterVariant final : public CharacterVariantWithParameter {
public:
    explicit ParameterVariant(int32_t parameter) : parameter_(parameter) {}
    std::unique_ptr<CharacterVariant> copy() const override { return makeOrNull<ParameterVariant>(parameter_); }
    int32_t parameter() const override { return parameter_; }

private:
    int32_t parameter_;
};

// The flag field is three bits wide, so 6 and 7 can turn up; they become kind 0 and are written
// back as 0. The parameter is dropped for every kind but 5.
std::unique_ptr<CharacterVariant> makeVariant(int kind, int32_t parameter) {
    switch (kind) {
    case 1: return makeOrNull<PlainVariant<1>>();
    case 2: return makeOrNull<PlainVariant<2>>();
    case 3: return makeOrNull<PlainVariant<3>>();
    case 4: return makeOrNull<PlainVariant<4>>();
    case 5: return makeOrNull<ParameterVariant>(parameter);
    default: return makeOrNull<PlainVariant<0>>();
    }
}

class ModuleIdentityImpl final : public ModuleIdentity {
public:
    ModuleIdentityImpl(uint32_t id, String name) : id_(id), name_(std::move(name)) {}
    std::unique_ptr<ModuleIdentity> copy() const override { return makeOrNull<ModuleIdentityImpl>(*this); }
    uint32_t moduleId() const override { return id_; }
    const String& name() const override { return name_; }

private:
    uint32_t id_;
    String name_;
};

// Owns its identity and a duplicate of the data handle, which the destructor disposes. The copy
// constructor is written out because two entries sharing one handle would dispose it twice. data()
// lends the handle itself, so it is good only while the entry lives, whereas identity() makes a
// new object for the caller.
class ModuleDataEntryImpl final : public ModuleDataEntryDescriptor {
public:
    ModuleDataEntryImpl(std::unique_ptr<ModuleIdentity> identity, uint16_t flags, uint32_t value, Handle data)
        : identity_(std::move(identity)), flags_(flags), value_(value), data_(duplicate(data)) {}
    ModuleDataEntryImpl(const ModuleDataEntryImpl& other)
        : identity_(other.identity_ ? other.identity_->copy() : nullptr), flags_(other.flags_),
          value_(other.value_), data_(duplicate(other.data_)) {}
    ~ModuleDataEntryImpl() override { HandleDisposeClear(&data_); }
    std::unique_ptr<ModuleDataEntryDescriptor> copy() const override { return makeOrNull<ModuleDataEntryImpl>(*this); }
    std::unique_ptr<ModuleIdentity> identity() const override { return identity_ ? identity_->copy() : nullptr; }
    uint16_t flags() const override { return flags_; }
    uint32_t value() const override { return value_; }
    Handle data() const override { return data_; }

private:
    std::unique_ptr<ModuleIdentity> identity_;
    uint16_t flags_;
    uint32_t value_;
    Handle data_;
};

class ModuleDataListImpl final : public ModuleDataListDescriptor {
public:
    ModuleDataListImpl() = default;
    // An entry whose copy fails is left out instead of being kept as null. add does the same, so a
    // cursor meets no null element.
    ModuleDataListImpl(const ModuleDataListImpl& other) {
        for (const auto& e : other.entries_)
            if (auto c = e->copy()) entries_.push_back(std::move(c));
    }
    std::unique_ptr<ModuleDataListDescriptor> copy() const override { return makeOrNull<ModuleDataListImpl>(*this); }
    // The cursor gets bare pointers to entries that this list owns, so the list has to outlive it.
    // Entries added later do not show up in it.
    ModuleDataListCursor cursor() const override {
        std::vector<const ModuleDataEntryDescriptor*> elements;
        for (const auto& e : entries_) elements.push_back(e.get());
        return ModuleDataListCursor(std::move(elements));
    }
    void add(std::unique_ptr<ModuleDataEntryDescriptor> entry) {
        if (entry) entries_.push_back(std::move(entry));
    }

private:
    std::vector<std::unique_ptr<ModuleDataEntryDescriptor>> entries_;
};

// Filled in by its constructor and unchanged after that. The accessors for parts hand out a new
// copy that the caller owns, or null when the part could not be made, so a caller does best to
// fetch a part once and keep it.
class CharacterAttributeSnapshot final : public CharacterAttributeSet {
public:
    CharacterAttributeSnapshot(const CharacterAttributes& block, String styleName, ColourTable* colours,
                               const HandleListTable& handleLists);
    std::unique_ptr<NameHolder> styleName() const override { return makeOrNull<StyleNameHolder>(styleName_); }
    std::unique_ptr<FontDescriptor> font() const override { return font_ ? font_->copy() : nullptr; }
    std::unique_ptr<ColourDescriptor> colour() const override { return colour_ ? colour_->copy() : nullptr; }
    std::unique_ptr<CharacterVariant> variant() const override { return variant_ ? variant_->copy() : nullptr; }
    std::unique_ptr<CharacterCodesDescriptor> characterCodes() const override {
        return codes_ ? codes_->copy() : nullptr;
    }
    std::unique_ptr<ModuleDataListDescriptor> moduleData() const override {
        return moduleData_ ? moduleData_->copy() : nullptr;
    }
    Fixed firstScale() const override { return firstScale_; }
    Fixed secondScale() const override { return secondScale_; }
    int32_t value(int index) const override { return index >= 0 && index < kCarriedValues ? values_[index] : 0; }
    uint32_t openTypeFeatures() const override { return features_; }
    uint8_t twoBitValue() const override { return twoBits_; }

private:
    String styleName_;
    std::unique_ptr<FontDescriptor> font_;
    std::unique_ptr<ColourDescriptor> colour_;
    std::unique_ptr<CharacterVariant> variant_;
    std::unique_ptr<CharacterCodesDescriptor> codes_;
    std::unique_ptr<ModuleDataListDescriptor> moduleData_;
    // At most one of the two is replaced from the block and the other keeps kFixedOne;
    // readCharacterAttributeSet relies on that to tell which one was meant.
    Fixed firstScale_ = kFixedOne, secondScale_ = kFixedOne;
    int32_t values_[kCarriedValues] = {};
    uint32_t features_ = 0;
    uint8_t twoBits_ = 0;
};

String fontNameOf(int16_t font) {
    // Starts as all zeros, so with font -1 or without a font service the name comes out empty,
    // which fontNumberOf turns back into -1.
    char name[kColourNameBytes] = {};
    if (font != -1 && fontServiceExists()) fontService().fontName(font, name);
    return String(name);
}

// The font number of a name in this process: the service's, else the number its text
// form gives; -1 for an empty name or one that no font has.
int16_t fontNumberOf(const String& name) {
    if (name.empty()) return -1;
    // 0 is taken as no match in both lookups. A name the service does not know goes on to
    // installedFont, and a 0 from there ends as -1, so this function does not return 0.
    int16_t font = fontServiceExists() ? fontService().fontNumberOfName(name.str()) : 0;
    if (!font) font = installedFont(name.str());
    return font ? font : -1;
}

CharacterAttributeSnapshot::CharacterAttributeSnapshot(const CharacterAttributes& block, String styleName,
                                                       ColourTable* colours, const HandleListTable& handleLists)
    : styleName_(std::move(styleName)) {
    font_ = makeOrNull<FontDescriptorImpl>(fontNameOf(block.fontNumber), block.fontSize, block.value44, block.typeStyle);

    char colourName[kColourNameBytes] = {};
    if (block.colourId != kColourNone) getColourInfo(colours, block.colourId, 0, sizeof colourName, colourName);
    colour_ = makeOrNull<ColourDescriptorImpl>(String(colourName), block.blockValue64, block.blockValue68);

    variant_ = makeVariant((block.charFlags & kVariantMask) >> kVariantShift, block.values16[kVariantParameterWord]);
    codes_ = makeOrNull<CharacterCodesImpl>(block.bytes36);

    auto list = makeOrNull<ModuleDataListImpl>();
    const int16_t ref = block.words48[kHandleListWord];
    // The reference counts from 1 and the table from 0: with three lists, 3 reads list(2), while 0
    // or 4 leaves the snapshot with an empty list. Testing for at least 1 first keeps a negative
    // number from turning into a huge unsigned one.
    if (list && ref >= 1 && uint32_t(ref) <= handleLists.count()) {
        if (const ModuleDataList* source = handleLists.list(uint32_t(ref - 1))) {
            for (uint32_t i = 0; i < source->count(); ++i) {
                const ModuleDataEntry e = source->entry(i);
                list->add(makeOrNull<ModuleDataEntryImpl>(makeOrNull<ModuleIdentityImpl>(e.moduleId, String(kStyleNameOfNone)),
                                                    e.flags, e.value, Handle::fromRef(e.data)));
            }
        }
    }
    moduleData_ = std::move(list);

    if (block.charFlags & kFlagSecondScale)
        secondScale_ = block.blockValue8;
    else
        firstScale_ = block.blockValue8;
    for (int i = 0; i < kCarriedValues; ++i) values_[i] = block.values16[i];
    features_ = block.openTypeFeatures;
    twoBits_ = uint8_t(block.charFlags2 & kTwoBitMask);
}

// Keeps the block as it was, including a tabListRef that has its meaning in the source table
// alone. The tab list it names is therefore saved next to it, as the leading bytes of its entry
// and a duplicate of its stops; a negative reference leaves the word 0 and the handle null.
class ParagraphAttributeSnapshot final : public ParagraphAttributeSet {
public:
    ParagraphAttributeSnapshot(const ParagraphAttributes& block, const TabListTable& tabLists, String name)
        : block_(block), name_(std::move(name)) {
        if (block.tabListRef >= 0) {
            const TabListEntry entry = tabLists.entry(block.tabListRef);
            std::memcpy(&tabWord_, &entry, sizeof tabWord_);
            tabs_ = duplicate(Handle::fromRef(entry.stops));
        }
    }
    ~ParagraphAttributeSnapshot() override { HandleDisposeClear(&tabs_); }
    std::unique_ptr<NameHolder> styleName() const override { return makeOrNull<StyleNameHolder>(name_); }
    // An output the caller does not want may be null. The tabs handle remains the snapshot's own:
    // duplicate it to keep it longer, and do not dispose it.
    void rawContents(ParagraphAttributes* out, uint32_t* tabWord, Handle* tabs) const override {
        if (out) *out = block_;
        if (tabWord) *tabWord = tabWord_;
        if (tabs) *tabs = tabs_;
    }

private:
    ParagraphAttributes block_;
    uint32_t tabWord_ = 0;
    Handle tabs_;
    String name_;
};

}  // namespace

// Gives 0 for kind 0, for a type not tested here and for null, since a dynamic_cast of a null
// pointer yields null.
int characterVariantKind(const CharacterVariant* variant) {
    if (dynamic_cast<const CharacterVariantOfKind<1>*>(variant)) return 1;
    if (dynamic_cast<const CharacterVariantOfKind<2>*>(variant)) return 2;
    if (dynamic_cast<const CharacterVariantOfKind<3>*>(variant)) return 3;
    if (dynamic_cast<const CharacterVariantOfKind<4>*>(variant)) return 4;
    if (dynamic_cast<const CharacterVariantOfKind<5>*>(variant)) return 5;
    return 0;
}

int32_t findResourceByName(const ResourceList* list, const String& name) {
    if (!list) return -1;
    const int32_t at = list->findResourceByName(name.str());
    return at < list->end() ? at : -1;
}

// Id -2 means no style. An id the list lacks, or a null list, gives the unknown name instead, so
// that a lost style is not taken for none.
String styleNameOfId(const ResourceList* list, int32_t id) {
    if (id == -2) return String(kStyleNameOfNone);
    const int32_t at = list ? list->resourceIndexOfId(id) : -1;
    const ResourceObject* style = at >= 0 ? list->resourceAtIndex(at) : nullptr;
    return style ? String(style->name()) : String(kStyleNameUnknown);
}

// A null or empty name gives -2, a name that matches no style gives 0. An id that was missing from
// the source list thus comes back as 0 and not as -2, because styleNameOfId gave it the unknown
// name, which no style should carry.
int32_t styleIdOfName(const ResourceList* list, const NameHolder* name) {
    if (!name || name->text().empty()) return -2;
    const int32_t at = findResourceByName(list, name->text());
    const ResourceObject* style = at >= 0 ? list->resourceAtIndex(at) : nullptr;
    return style ? style->id : 0;
}

std::unique_ptr<CharacterAttributeSet> makeCharacterAttributeSnapshot(const CharacterAttributes& block,
                                                                      int32_t styleId,
                                                                      const ResourceList* characterStyles,
                                                                      ColourTable* colours,
                                                                      const HandleListTable& handleLists) {
    return makeOrNull<CharacterAttributeSnapshot>(block, styleNameOfId(characterStyles, styleId), colours, handleLists);
}

std::unique_ptr<ParagraphAttributeSet> makeParagraphAttributeSnapshot(const ParagraphAttributes& block,
                                                                      const TabListTable& tabLists,
                                                                      const String& name) {
    return makeOrNull<ParagraphAttributeSnapshot>(block, tabLists, name);
}

// Writes into an existing block. If the set has no font, codes or colour, those fields keep their
// old values; the variant, module data reference, scale, carried values, features and two-bit
// value are written in any case. The lists and tables must be those the block will be used with,
// since the numbers stored come from them. styleId may be null, block may not.
void readCharacterAttributeSet(const CharacterAttributeSet& set, CharacterAttributes* block, int32_t* styleId,
                               const ResourceList* characterStyles, ColourTable* colours,
                               HandleListTable& handleLists) {
    CharacterAttributes& b = *block;
    const std::unique_ptr<NameHolder> name = set.styleName();
    if (styleId) *styleId = styleIdOfName(characterStyles, name.get());

    if (const auto font = set.font()) {
        b.fontNumber = fontNumberOf(font->name());
        b.typeStyle = font->typeStyle();
        b.fontSize = font->size();
    }
    if (const auto codes = set.characterCodes())
        for (int i = 0; i < 3; ++i) b.bytes36[i] = codes->code(i);
    if (const auto colour = set.colour()) {
        // A name the target lacks degrades to no colour, as an empty one does.
        const int16_t id = colour->name().empty() ? kColourNone
                                                  : colourIdOfName(colours, colour->name().c_str(), kColourLookupAll);
        b.colourId = id == kNoColour ? kColourNone : id;
        b.blockValue64 = colour->firstParameter();
        b.blockValue68 = colour->secondParameter();
    }
    const auto variant = set.variant();
    const int kind = characterVariantKind(variant.get());
    // The other flags survive: 0x15, kind 5 with the second scale, becomes 0x09 for kind 2, with
    // bit 0 still set. A null variant counts as kind 0.
    b.charFlags = uint16_t((b.charFlags & ~kVariantMask) | (kind << kVariantShift));
    const auto* withParameter = dynamic_cast<const CharacterVariantWithParameter*>(variant.get());
    b.values16[kVariantParameterWord] = withParameter ? withParameter->parameter() : 0;

    // 0 means no list, and replaces the block's old reference when the set brings no entries.
    int16_t listIndex = 0;
    if (const auto data = set.moduleData()) {
        ModuleDataList list;
        bool any = false;
        for (ModuleDataListCursor c = data->cursor(); c.more(); c.advance()) {
            const ModuleDataEntryDescriptor* e = c.current();
            const auto identity = e->identity();
            ModuleDataEntry entry{};
            entry.moduleId = identity ? identity->moduleId() : 0;
            entry.flags = e->flags();
            entry.value = e->value();
            // A borrowed handle: it belongs to the entry, which lives as long as data does, and
            // the list takes a copy.
            entry.data = e->data().ref();
            setModuleDataEntry(list, entry);
            any = true;
        }
        // The list holds copies of the entries' data; it frees them as it goes.
        if (any && list.count() > 0) listIndex = internFormatList(handleLists, list);
    }
    b.words48[kHandleListWord] = listIndex;

    // The block has room for one scale, so the second wins when it differs from one; otherwise the
    // first is stored and bit 0 cleared. A block with bit 0 set and a scale of exactly one
    // therefore comes back with the bit clear and the same scale value.
    const Fixed second = set.secondScale();
    if (second != kFixedOne) {
        b.blockValue8 = second;
        b.charFlags |= kFlagSecondScale;
    } else {
        b.blockValue8 = set.firstScale();
        b.charFlags &= uint16_t(~kFlagSecondScale);
    }
    for (int i = 0; i < kCarriedValues; ++i) b.values16[i] = set.value(i);
    b.openTypeFeatures = set.openTypeFeatures();
    // Replaces the low two bits alone: 0x0007 with a new value of 2 becomes 0x0006.
    b.charFlags2 = uint16_t((b.charFlags2 & ~kTwoBitMask) | (set.twoBitValue() & kTwoBitMask));
}
