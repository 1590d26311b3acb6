// Text attribute sets: self-contained copies of one character format or one paragraph
// format of a story. Inside a document a format names its style sheet, font and colour by
// number and its module data by a shared-list index; a set names them by name and holds
// the module data entries by value, so it stays valid while the document's tables change
// and can be applied to a story of another document, every name resolved again there.
// Undo records and story handles own the sets; sets own their descriptors and handle
// copies. Every getter that answers an object answers a new copy owned by the caller; a
// failed allocation answers null. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "resources/root_classes.h"
#include "text/stories/format_records.h"
#include "text/stories/text_buffer_sharer.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class ColourTable;
class ResourceList;

// A new object for the caller to own; null when memory ran out (the sets' factories and
// getters answer so).
template <class T, class... A>
std::unique_ptr<T> makeOrNull(A&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<A>(args)...));
}

// The name a set hands out for its style sheet.
class NameHolder : public SecondaryRoot {
public:
    virtual const String& text() const = 0;
};

class FontDescriptor : public SecondaryRoot {
public:
    virtual std::unique_ptr<FontDescriptor> copy() const = 0;
    virtual const String& name() const = 0;
    virtual Fixed size() const = 0;
    virtual uint16_t typeStyle() const = 0;
    // Carried from the block, never written back.
    virtual int32_t extraValue() const = 0;
};

// Tests on a font descriptor's type style word.
struct FontStyleBitTests {
    static bool plain(const FontDescriptor& font) { return font.typeStyle() == 0; }
    // Bits 0 to 12 (higher bits answer false).
    static bool bit(const FontDescriptor& font, int n) { return n >= 0 && n <= 12 && (font.typeStyle() >> n) & 1; }
};

class ColourDescriptor : public SecondaryRoot {
public:
    virtual std::unique_ptr<ColourDescriptor> copy() const = 0;
    // Empty for no colour.
    virtual const String& name() const = 0;
    virtual int32_t firstParameter() const = 0;
    virtual int32_t secondParameter() const = 0;
};

class CharacterCodesDescriptor : public SecondaryRoot {
public:
    virtual std::unique_ptr<CharacterCodesDescriptor> copy() const = 0;
    virtual uint8_t code(int index) const = 0;  // 0 to 2: block bytes 36 to 38
};

// The variant kind of a run (bits 2 to 4 of the flag word): one class a kind, so that the
// kind is known by the object's class. Kinds 0 to 4 carry nothing; kind 5 a parameter.
class CharacterVariant : public SecondaryRoot {
public:
    virtual std::unique_ptr<CharacterVariant> copy() const = 0;
};
template <int Kind>
class CharacterVariantOfKind : public CharacterVariant {
public:
    static constexpr int kKind = Kind;
};
class CharacterVariantWithParameter : public CharacterVariantOfKind<5> {
public:
    virtual int32_t parameter() const = 0;
};
constexpr int kCharacterVariantKinds = 6;
// The kind of a variant by its class; 0 for an object of no known kind or null.
int characterVariantKind(const CharacterVariant* variant);

class ModuleIdentity : public SecondaryRoot {
public:
    virtual std::unique_ptr<ModuleIdentity> copy() const = 0;
    virtual uint32_t moduleId() const = 0;
    virtual const String& name() const = 0;
};

class ModuleDataEntryDescriptor : public SecondaryRoot {
public:
    virtual std::unique_ptr<ModuleDataEntryDescriptor> copy() const = 0;
    virtual std::unique_ptr<ModuleIdentity> identity() const = 0;
    virtual uint16_t flags() const = 0;
    virtual uint32_t value() const = 0;
    // The descriptor's own copy of the entry's data (not a copy; null for none).
    virtual Handle data() const = 0;
};

// A copy of a list descriptor's element pointers and a place among them; valid while the
// descriptor lives.
class ModuleDataListCursor {
public:
    explicit ModuleDataListCursor(std::vector<const ModuleDataEntryDescriptor*> elements)
        : elements_(std::move(elements)) {}
    const ModuleDataEntryDescriptor* current() const { return more() ? elements_[position_] : nullptr; }
    bool more() const { return position_ < elements_.size(); }
    size_t endPosition() const { return elements_.size(); }
    void advance() {
        if (more()) ++position_;
    }

private:
    std::vector<const ModuleDataEntryDescriptor*> elements_;
    size_t position_ = 0;
};

class ModuleDataListDescriptor : public SecondaryRoot {
public:
    virtual std::unique_ptr<ModuleDataListDescriptor> copy() const = 0;
    // Valid while this descriptor lives.
    virtual ModuleDataListCursor cursor() const = 0;
};

// A small value object of one 32-bit value: copied, and compared with another object (of
// another class it always differs).
template <class Tag>
class IntValueObject : public SecondaryRoot {
public:
    explicit IntValueObject(int32_t value = 0) : value_(value) {}
    int32_t value() const { return value_; }
    std::unique_ptr<IntValueObject> copy() const { return makeOrNull<IntValueObject>(value_); }
    bool differs(const SecondaryRoot& other) const {
        const auto* same = dynamic_cast<const IntValueObject*>(&other);
        return !same || same->value_ != value_;
    }

private:
    int32_t value_;
};

class TextAttributeSet : public SecondaryRoot {
public:
    virtual std::unique_ptr<NameHolder> styleName() const = 0;
};

class CharacterAttributeSet : public TextAttributeSet {
public:
    virtual std::unique_ptr<FontDescriptor> font() const = 0;
    virtual std::unique_ptr<ColourDescriptor> colour() const = 0;
    virtual std::unique_ptr<CharacterVariant> variant() const = 0;
    virtual std::unique_ptr<CharacterCodesDescriptor> characterCodes() const = 0;
    virtual std::unique_ptr<ModuleDataListDescriptor> moduleData() const = 0;
    virtual Fixed firstScale() const = 0;
    virtual Fixed secondScale() const = 0;
    // The values of block offsets 16, 20, 24 and 28 (index 0 to 3).
    virtual int32_t value(int index) const = 0;
    virtual uint32_t openTypeFeatures() const = 0;
    // The two low bits of the flag word at offset 60.
    virtual uint8_t twoBitValue() const = 0;
};

class ParagraphAttributeSet : public TextAttributeSet {
public:
    // The block into out; tabWord gets the tab list's first word and tabs the set's own
    // tab stops (not a copy; null for none).
    virtual void rawContents(ParagraphAttributes* out, uint32_t* tabWord, Handle* tabs) const = 0;
};

// The fixed name texts of styleNameOfId: for id -2 (also the name of module data entry
// identities), and for an id that no style has.
extern const char kStyleNameOfNone[];
extern const char kStyleNameUnknown[];

// Position of the first resource whose name equals the text; -1 when none or no list.
int32_t findResourceByName(const ResourceList* list, const String& name);
String styleNameOfId(const ResourceList* list, int32_t id);
// Empty text: -2; a name the list lacks: 0; else the style's id.
int32_t styleIdOfName(const ResourceList* list, const NameHolder* name);

// A new snapshot of an 88-byte character block named by the style id over the character
// styles; colours (null: the current document's) names the colour.
std::unique_ptr<CharacterAttributeSet> makeCharacterAttributeSnapshot(const CharacterAttributes& block,
                                                                      int32_t styleId,
                                                                      const ResourceList* characterStyles,
                                                                      ColourTable* colours,
                                                                      const HandleListTable& handleLists);
// Fills block (fields the set does not carry stay) and styleId from any set, resolving its
// names in the target document. A non-empty module data list is found or added in
// handleLists; the block's reference then holds one use of it, which the caller owns.
void readCharacterAttributeSet(const CharacterAttributeSet& set, CharacterAttributes* block, int32_t* styleId,
                               const ResourceList* characterStyles, ColourTable* colours,
                               HandleListTable& handleLists);
// A new paragraph snapshot of a 136-byte block with a copy of its tab list from tabLists.
std::unique_ptr<ParagraphAttributeSet> makeParagraphAttributeSnapshot(const ParagraphAttributes& block,
                                                                      const TabListTable& tabLists,
                                                                      const String& name);
