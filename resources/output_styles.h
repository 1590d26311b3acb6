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
#include "toolbox/text_string.h"

// The keys of output-setting sets.
constexpr int16_t kOutputSettingKeys = 505;
constexpr int16_t kOutputSettingNameKey = 2;
constexpr int16_t kOutputSettingTypeKey = 3;
// The two state flags: a default set, and a set that may be deleted.
constexpr int16_t kOutputSettingDefaultFlag = 4;
constexpr int16_t kOutputSettingDeletableFlag = 5;
// The texts of a flag that is set and clear.
constexpr int16_t kOutputSettingTrue = 81;
constexpr int16_t kOutputSettingFalse = 82;
// The labels of a description: string list 525, 9 before the name, 10 before the type.
constexpr int16_t kOutputStyleTexts = 525;
constexpr int16_t kOutputStyleNameLabel = 9;
constexpr int16_t kOutputStyleTypeLabel = 10;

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
// Whether the attribute of the key holds the text of a set flag; setting writes it.
bool settingsNodeIsKind(const OutputSettingsDocument& set, int16_t index);
void setSettingsNodeKind(OutputSettingsDocument& set, int16_t index, bool flag);
// Appends the labelled name and type of the set.
void describeOutputStyle(const OutputSettingsDocument& set, StringBuffer& out);
// The four characters of a text in memory order; 0 unless it has exactly four.
uint32_t fourCharCodeOfText(const std::string& text);

class OutputStyleList : public VectorResourceList<OutputSettingsDocument> {
public:
    OutputStyleList();
};
