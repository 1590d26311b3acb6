// Output styles (kind 7): named sets of output settings. A set holds its settings as an
// element of attributes keyed by the strings of string list 505; until the output code
// reads and writes settings documents, the element is this small in-memory form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resources/resource_list.h"

// The keys of output-setting sets.
constexpr int16_t kOutputSettingKeys = 505;
constexpr int16_t kOutputSettingNameKey = 2;
constexpr int16_t kOutputSettingTypeKey = 3;

// An element's attributes in their order, names unique.
struct SettingsElement {
    std::vector<std::pair<std::string, std::string>> attributes;
    const std::string* attribute(const std::string& name) const;
    void setAttribute(const std::string& name, const std::string& value);
    friend bool operator==(const SettingsElement&, const SettingsElement&) = default;
};

class OutputSettingsDocument : public ResourceObject {
public:
    using RecordType = SettingsElement;
    OutputSettingsDocument() = default;
    explicit OutputSettingsDocument(const SettingsElement& raw) : record(raw) {}
    OutputSettingsDocument(const OutputSettingsDocument&) = default;

    // The stream form: the attribute count, then each name and value, then the id.
    void readRecordFromStream(TypedStream& stream) override;
    void writeRecordToStream(TypedStream& stream) const override;
    ResourceKind kind() const override { return ResourceKind::outputStyles; }
    bool recordEquals(const ResourceObject& other) const override;
    std::string name() const override;
    ResourceObject* copy() const override { return clone(); }
    OutputSettingsDocument* clone() const { return new OutputSettingsDocument(*this); }

    SettingsElement record;
};

// The value of the attribute named by string index of list 505; empty when absent.
std::string outputSettingsAttribute(const OutputSettingsDocument& set, int16_t index);
void setSettingsNodeText(OutputSettingsDocument& set, int16_t index, const std::string& text);
// The four characters of a text in memory order; 0 unless it has exactly four.
uint32_t fourCharCodeOfText(const std::string& text);

class OutputStyleList : public VectorResourceList<OutputSettingsDocument> {
public:
    OutputStyleList();
};
