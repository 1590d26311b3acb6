// Settings schemas: small trees that know, for one kind of record, which XML elements and
// attributes of a set's group hold which fields, with typed accessors that convert between
// a field and an attribute's text and may store whole numbers as named choices. Built on
// the stack right before a walk and destroyed after it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "toolbox/xml_document.h"

// The text of setting key N (string N of list 505).
std::string settingKey(int16_t index);
constexpr int16_t kSettingKeys = 505;
constexpr int16_t kSettingTrueText = 81;
constexpr int16_t kSettingFalseText = 82;

struct ChoiceTable {
    std::map<std::string, int32_t> byText;
    std::map<int32_t, std::string> byValue;
    // A text or value already present keeps its first entry.
    void add(const std::string& text, int32_t value);
};

class SettingSchemaNode {
public:
    explicit SettingSchemaNode(std::string name = {}) : name(std::move(name)) {}
    virtual ~SettingSchemaNode() = default;
    SettingSchemaNode(const SettingSchemaNode&) = delete;
    SettingSchemaNode& operator=(const SettingSchemaNode&) = delete;

    // The first child element of the parent named like the node, made and appended when
    // there is none. Nodes whose element occurs several times override it.
    virtual XmlElement findOrCreateElement(XmlElement parent);
    virtual int32_t writeFields(const void* record, XmlElement element);
    virtual int32_t readFields(XmlElement element, void* record);

    // Adds a child (keyed by its name) and answers it.
    SettingSchemaNode& addChild(std::unique_ptr<SettingSchemaNode> child);

    std::map<std::string, std::unique_ptr<SettingSchemaNode>> children;
    std::string name;
    std::map<std::string, std::unique_ptr<ChoiceTable>> choiceTables;
};

void addSettingChoice(SettingSchemaNode& node, const std::string& key, const std::string& text, int32_t value);
bool settingChoiceValue(const SettingSchemaNode& node, const std::string& key, const std::string& text, int32_t* value);
bool settingChoiceText(const SettingSchemaNode& node, const std::string& key, int32_t value, std::string* text);

// Typed readers: whether a value was stored. A missing attribute or a text that does not
// convert leaves the value as it was.
bool readSettingString(const SettingSchemaNode&, XmlElement, const std::string& key, std::string* value, bool useChoices);
bool readSettingByte(const SettingSchemaNode&, XmlElement, const std::string& key, uint8_t* value, bool useChoices);
bool readSettingSignedByte(const SettingSchemaNode&, XmlElement, const std::string& key, int8_t* value, bool useChoices);
bool readSettingShort(const SettingSchemaNode&, XmlElement, const std::string& key, int16_t* value, bool useChoices);
bool readSettingLong(const SettingSchemaNode&, XmlElement, const std::string& key, int32_t* value, bool useChoices);
bool readSettingFloat(const SettingSchemaNode&, XmlElement, const std::string& key, float* value, bool useChoices);
bool readSettingBool(const SettingSchemaNode&, XmlElement, const std::string& key, bool* value, bool useChoices);

// Typed writers: whether an attribute was written.
bool writeSettingString(const SettingSchemaNode&, XmlElement, const std::string& key, const std::string& value, bool useChoices);
bool writeSettingUnsigned(const SettingSchemaNode&, XmlElement, const std::string& key, uint32_t value, bool useChoices);
bool writeSettingShort(const SettingSchemaNode&, XmlElement, const std::string& key, int16_t value, bool useChoices);
bool writeSettingLong(const SettingSchemaNode&, XmlElement, const std::string& key, int32_t value, bool useChoices);
bool writeSettingUnsignedShort(const SettingSchemaNode&, XmlElement, const std::string& key, uint16_t value, bool useChoices);
bool writeSettingSignedByte(const SettingSchemaNode&, XmlElement, const std::string& key, int8_t value, bool useChoices);
bool writeSettingFloat(const SettingSchemaNode&, XmlElement, const std::string& key, float value, bool useChoices);
bool writeSettingBool(const SettingSchemaNode&, XmlElement, const std::string& key, bool value, bool useChoices);

// The walks: a record into an element and its descendants, and back.
void writeSchema(SettingSchemaNode& node, const void* record, XmlElement element);
void readSchema(SettingSchemaNode& node, XmlElement element, void* record);
// Makes sure the parent has a child element named like the node whose attribute key holds
// the value; answers it.
XmlElement findOrCreateKeyedElement(SettingSchemaNode& node, XmlElement parent, const std::string& key,
                                    const std::string& value);

// The value conversions: false for a text that is not of the form.
bool settingTextToLong(const std::string& text, int32_t* out);
bool settingTextToUnsigned(const std::string& text, uint32_t* out);
bool settingTextToFloat(const std::string& text, float* out);
std::string settingFloatText(float value);
