// The schemas of the program's own settings in a set's 'VKVT' group: PrintSettingsSchema
// over a PrintSettings (sets of kind 'VKTR') and EpsSettingsSchema over an EpsSettings
// (kind 'VEPS'), node by node with the fields each element's attributes hold.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "output/setting_schema.h"

// How a field is read from and written to its attribute, and where it lies in the record.
enum class SettingReader : uint8_t { string, byte, signedByte, shortValue, longValue, floatValue, boolValue };
enum class SettingWriter : uint8_t { none, string, unsignedValue, shortValue, unsignedShort, signedByte, floatValue, boolValue };
enum class SettingTarget : uint8_t { bits, fixed, int16, byte, name };

struct SettingField {
    int16_t key;
    SettingTarget target;
    int32_t offset;  // in the record, or in the selected screen record
    uint8_t shift = 0, width = 0;  // bit fields of the 32-bit word at offset
    SettingReader reader;
    SettingWriter writer;
};

struct SettingChoice {
    int16_t key;
    std::vector<const char*> texts;  // the text of value 0, 1, ...
};

// A node whose fields follow a table; base is added to every offset.
class FieldsNode : public SettingSchemaNode {
public:
    FieldsNode(int16_t element, std::vector<SettingField> fields, const std::vector<SettingChoice>& choices);
    int32_t writeFields(const void* record, XmlElement element) override;
    int32_t readFields(XmlElement element, void* record) override;

protected:
    int32_t writeAt(const uint8_t* base, XmlElement element);
    int32_t readAt(XmlElement element, uint8_t* base);
    std::vector<SettingField> fields_;
};

// The nodes of the two trees (tables A to K of the fields).
#define SETTINGS_FIELDS_NODE(Name)  \
    class Name : public FieldsNode { \
    public:                         \
        Name();                     \
    };
SETTINGS_FIELDS_NODE(PrintOptionsNode)
SETTINGS_FIELDS_NODE(PrinterNode)
SETTINGS_FIELDS_NODE(PaperNode)
SETTINGS_FIELDS_NODE(PageLayoutNode)
SETTINGS_FIELDS_NODE(TilingNode)
SETTINGS_FIELDS_NODE(PictureOutputNode)
SETTINGS_FIELDS_NODE(SeparationNode)
SETTINGS_FIELDS_NODE(MarksNode)
SETTINGS_FIELDS_NODE(OutputOptionNode)
SETTINGS_FIELDS_NODE(EpsOptionsNode)
#undef SETTINGS_FIELDS_NODE

class PrintSettingsSchema : public SettingSchemaNode {
public:
    PrintSettingsSchema();
};
class EpsSettingsSchema : public SettingSchemaNode {
public:
    EpsSettingsSchema();
};

// The schema of a kind's code ('VKTR' or 'VEPS'); null for another code.
std::unique_ptr<SettingSchemaNode> settingsSchemaOfKind(uint32_t kindCode);
