// The two classes of colour objects that a colour table holds: OrdinaryColour, a colour
// defined by up to three values (first, second, reference) with its flag words and its two
// 24-byte records, and MultiInkColour, a colour mixed from inks. Both answer the numbered
// colour properties and compare themselves; an ordinary colour writes and reads its stream
// form. The colour entry of a list owns its object.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "colour/colour_model.h"
#include "resources/colour_definition.h"
#include "toolbox/memory.h"

class TypedStream;

// Kinds of getValue and setValue: automatic (read only), first, second, reference.
enum : int32_t { kColourValueAutomatic = 0, kColourValueFirst = 1, kColourValueSecond = 2, kColourValueReference = 3 };

// The base of colour objects: the kind byte and the owned attached data.
class ColourObject : public ColourDefinition {
public:
    ~ColourObject() override;

    uint8_t kind() const { return kind_; }
    void setKind(uint8_t kind) { kind_ = kind; }
    Handle attachedData() const { return attached_; }
    // Takes the handle over (the one held before is disposed).
    void setAttachedData(Handle data);

    // The name, at most 255 bytes.
    void name(char* out256) const;
    void setName(const char* name);
    std::string colourDefinitionName() const override { return name_; }
    void setColourDefinitionName(const std::string& name) override { setName(name.c_str()); }

    virtual int32_t getValue(int32_t* which, uint32_t* model, char* value) const = 0;
    virtual int32_t setValue(int32_t* which, uint32_t* model, const char* value) = 0;
    virtual bool hasProperty(const uint32_t* property) const = 0;
    virtual bool setProperty(const uint32_t* property, const int32_t* value) = 0;
    virtual bool isEqual(const ColourObject& other) const = 0;

    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    uint32_t marks() const { return marks_; }
    void setMarks(uint32_t marks) { marks_ = marks; }
    // The second settings record (first word -1 when new), as six words.
    void settings(int32_t* out6) const;
    void setSettings(const int32_t* in6);

    // What the resource lists read: the low byte of the flag word and the marks.
    uint8_t propertyByte() const override { return uint8_t(flags_); }
    uint32_t stateWord() const override { return marks_; }

protected:
    ColourObject();
    ColourObject(const ColourObject& other);
    void copyBase(const ColourObject& other);

    uint8_t kind_ = 1;
    Handle attached_ = nullptr;
    char name_[256] = {};
    uint32_t flags_ = 0;
    uint32_t marks_ = 0;
    int32_t settings_[6] = {-1, 0, 0, 0, 0, 0};
};

class OrdinaryColour : public ColourObject {
public:
    OrdinaryColour();
    OrdinaryColour(const OrdinaryColour& other);
    // Copies every field but the kind byte; the attached data becomes a copy.
    OrdinaryColour& copyColourDefinitionFrom(const OrdinaryColour& other);

    std::unique_ptr<ColourDefinition> copyColourDefinition() const override {
        return std::make_unique<OrdinaryColour>(*this);
    }
    ColourDefinitionType colourDefinitionType() const override { return ColourDefinitionType::ordinary; }

    int32_t getValue(int32_t* which, uint32_t* model, char* value) const override;
    int32_t setValue(int32_t* which, uint32_t* model, const char* value) override;
    bool hasProperty(const uint32_t* property) const override;
    bool setProperty(const uint32_t* property, const int32_t* value) override;
    bool isEqual(const ColourObject& other) const override;

    // The halftone record (first word the screen, 4 when new).
    void halftone(uint8_t* out24) const;
    void setHalftone(const uint8_t* in24);
    // The reference kind (0 none, 1 XYZ, 2 Lab) and its three components.
    const uint16_t* reference() const { return reference_; }

    // The stream form: version byte, name, the two values, the two model codes with their
    // bytes reversed, flags, settings, halftone, reference, marks (16 and 32 bits), the kind
    // byte and the attached data.
    void write(TypedStream& stream) const;
    TypedStream& readColourDefinition(TypedStream& stream);

private:
    uint32_t firstModel_ = kRgbModel;
    char firstValue_[kColourValueTextBytes] = {};
    uint32_t secondModel_ = 0;
    char secondValue_[kColourValueTextBytes] = {};
    uint8_t halftone_[24] = {};
    uint16_t reference_[4] = {};  // kind, then the components
};

class MultiInkColour : public ColourObject {
public:
    MultiInkColour();
    std::unique_ptr<ColourDefinition> copyColourDefinition() const override {
        return std::make_unique<MultiInkColour>(*this);
    }
    ColourDefinitionType colourDefinitionType() const override { return ColourDefinitionType::multiInk; }

    // A multi-ink colour has only its reference value.
    int32_t getValue(int32_t* which, uint32_t* model, char* value) const override;
    int32_t setValue(int32_t* which, uint32_t* model, const char* value) override;
    bool hasProperty(const uint32_t* property) const override;
    bool setProperty(const uint32_t* property, const int32_t* value) override;
    bool isEqual(const ColourObject& other) const override;

    // Components: one record per ink, filed under its component id.
    // False and a zeroed record when the id is absent.
    bool getComponent(int32_t id, InkSourceRecord* out) const;
    // Replaces the record of an id present; a record with a negative colour id is ignored.
    void updateComponent(int32_t id, const InkSourceRecord& record);
    // Adds or replaces.
    const InkSourceRecord& putComponent(int32_t id, const InkSourceRecord& record);
    void removeComponentEntry(int32_t id) { removeInkSourceRecord(id); }
    // The neighbour ids in the map; 0 past either end or for an id not present.
    int32_t nextComponentId(int32_t id) const;
    int32_t previousComponentId(int32_t id) const;
    // Whether there were components.
    bool clearComponents();

    friend void multiInkColourWrite(const MultiInkColour& colour, TypedStream& stream);
    TypedStream& readMultiInkColour(TypedStream& stream);

    int32_t extra[2] = {0, 0};  // the further field first
    uint16_t reference[4] = {};
};

// Writes the colour's stream form, the one readMultiInkColour reads: name, flag word, second
// settings record, the reference and the further field as five 16-bit values, the components
// in id order, the further field as 32 bits, the kind byte and the attached data.
void multiInkColourWrite(const MultiInkColour& colour, TypedStream& stream);

// A stored multi-ink colour whose component count is negative.
class MultiInkColourDamaged : public std::runtime_error {
public:
    MultiInkColourDamaged() : std::runtime_error("the stored multi-ink colour is damaged") {}
};

// New copies, the caller's; null when memory runs out.
std::unique_ptr<OrdinaryColour> cloneColourDefinition(const OrdinaryColour& definition);
std::unique_ptr<MultiInkColour> cloneMultiInkColour(const MultiInkColour& source);
// The order of maps keyed by names: exact letters.
bool nameLess(const char* a, const char* b);

// The four values that picture contents keep with a colour (two 32-bit, two 16-bit),
// equal when all four are.
struct PictureValueRecord {
    int32_t first = 0;
    int32_t second = 0;
    int16_t third = 0;
    int16_t fourth = 0;
    bool operator==(const PictureValueRecord&) const = default;
};

// Reverses the 32-bit words at offsets 0 and 8 of the handle's data, as far as it holds
// them.
void swapLongsAtZeroAndEight(Handle* handle);
uint32_t* setBit16(uint32_t* word);
// Disposes a handle given by value.
void disposeHandleAt(Handle handle);
