/*
 * Moves record fields to and from XML attributes by walking a tree of nodes beside a tree of
 * elements. Each node overrides writeFields and readFields as needed and calls the typed
 * accessors, which convert text and, when asked, swap whole numbers for named choices. Choices
 * belong to one node and one key, so they must be added before the walk that uses them. Writing
 * creates the elements it lacks, while reading only visits those present.
 */
#include "output/setting_schema.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "resources/resource_list.h"

std::string settingKey(int16_t index) { return programListString(kSettingKeys, index); }

// The two maps fill independently. After adding "Yes" as 1 and then "On" as 1, both texts read as
// 1, but 1 is written as "Yes".
void ChoiceTable::add(const std::string& text, int32_t value) {
    byText.emplace(text, value);
    byValue.emplace(value, text);
}

XmlElement SettingSchemaNode::findOrCreateElement(XmlElement parent) {
    for (XmlElement child : parent.childElements())
        if (child.name() == name) return child;
    return parent.appendNewElement(name);
}

// The defaults suit a node that exists only to hold children. The walks ignore the answered
// number.
int32_t SettingSchemaNode::writeFields(const void*, XmlElement) { return 0; }
int32_t SettingSchemaNode::readFields(XmlElement, void*) { return 0; }

SettingSchemaNode& SettingSchemaNode::addChild(std::unique_ptr<SettingSchemaNode> child) {
    // The reference is taken before the pointer moves; the node itself stays where it is, so the
    // reference remains valid.
    SettingSchemaNode& made = *child;
    // A child of the same name replaces the earlier one and destroys it, along with the use of
    // references answered for it.
    children[child->name] = std::move(child);
    return made;
}

void addSettingChoice(SettingSchemaNode& node, const std::string& key, const std::string& text, int32_t value) {
    auto& table = node.choiceTables[key];
    if (!table) table = std::make_unique<ChoiceTable>();
    table->add(text, value);
}

namespace {
// Looks up with find, so asking about a key without choices adds no empty table; null means the
// key has none.
const ChoiceTable* choicesOf(const SettingSchemaNode& node, const std::string& key) {
    auto it = node.choiceTables.find(key);
    return it == node.choiceTables.end() ? nullptr : it->second.get();
}
}  // namespace

bool settingChoiceValue(const SettingSchemaNode& node, const std::string& key, const std::string& text, int32_t* value) {
    const ChoiceTable* table = choicesOf(node, key);
    if (!table) return false;
    auto it = table->byText.find(text);
    if (it == table->byText.end()) return false;
    // A null value pointer is allowed and only asks whether the text is a choice.
    if (value) *value = it->second;
    return true;
}

bool settingChoiceText(const SettingSchemaNode& node, const std::string& key, int32_t value, std::string* text) {
    const ChoiceTable* table = choicesOf(node, key);
    if (!table) return false;
    auto it = table->byValue.find(value);
    if (it == table->byValue.end()) return false;
    if (text) *text = it->second;
    return true;
}

// ---------------------------------------------------------------------------------------
// Conversions.

bool settingTextToLong(const std::string& text, int32_t* out) {
    // The form is an optional '-' and then digits alone: a '+', a space or a point fails.
    const char* s = text.c_str();
    const bool negative = *s == '-';
    if (negative) ++s;
    // Rejects both an empty text and a lone "-".
    if (!*s) return false;
    int64_t v = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return false;
        v = v * 10 + (*s - '0');
        // The limit is one above INT32_MAX because the sign is not applied yet: the digits of
        // -2147483648 must pass. Checking at each digit also keeps v far from 64-bit overflow.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    // Without the sign, 2147483648 passed the loop and is turned away here.
    if (v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool settingTextToUnsigned(const std::string& text, uint32_t* out) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        // A '-' is not a digit, so negative texts fail here.
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
        if (v > UINT32_MAX) return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

bool settingTextToFloat(const std::string& text, float* out) {
    const char* s = text.c_str();
    const bool negative = *s == '-';
    if (negative) ++s;
    // Summed in double and narrowed once at the end, which keeps the rounding of the single steps
    // small.
    double v = 0;
    bool digits = false;
    for (; *s >= '0' && *s <= '9'; ++s, digits = true) v = v * 10 + (*s - '0');
    if (*s == '.') {
        ++s;
        double worth = 0.1;
        // For "-12.25" the first loop gives 12, then 2 * 0.1 and 5 * 0.01 are added, and the sign
        // comes last.
        for (; *s >= '0' && *s <= '9'; ++s, digits = true, worth /= 10) v += (*s - '0') * worth;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, while "." and "1e3" fail.
    if (*s || !digits) return false;
    *out = static_cast<float>(negative ? -v : v);
    return true;
}

std::string settingFloatText(float value) {
    // Ten fraction digits keep a 16.16 value; the zeros after the last significant digit go.
    char buffer[64];
    // The largest float has 39 digits before the point, so 50 characters and the terminator fit
    // the buffer.
    std::snprintf(buffer, sizeof buffer, "%.10f", std::fabs(static_cast<double>(value)));
    std::string text = buffer;
    while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    // 0.5 becomes "0.5" and 2 becomes "2.0", since one digit after the point is kept. The sign
    // comes from the sign bit, so negative zero gives "-0.0".
    return std::signbit(value) ? "-" + text : text;
}

// ---------------------------------------------------------------------------------------
// Readers.

namespace {

bool rawAttribute(XmlElement element, const std::string& key, std::string* text) {
    return element.isElement() && element.attribute(key, text);
}

// The text of the key, or the decimal text of its choice when choices are on and the
// attribute holds a choice's text.
bool numberText(const SettingSchemaNode& node, XmlElement element, const std::string& key, bool useChoices, std::string* text) {
    if (!rawAttribute(element, key, text)) return false;
    int32_t chosen = 0;
    // Turning a choice back into decimal text lets one parser serve both forms. A text that is no
    // choice stays as it is, so a plain number is still read where choices are on.
    if (useChoices && settingChoiceValue(node, key, *text, &chosen)) *text = std::to_string(chosen);
    return true;
}

}  // namespace

bool readSettingString(const SettingSchemaNode&, XmlElement element, const std::string& key, std::string* value, bool) {
    std::string text;
    // Reads into a local first, so a failure cannot disturb the caller's value.
    if (!rawAttribute(element, key, &text)) return false;
    *value = text;
    return true;
}

bool readSettingByte(const SettingSchemaNode& node, XmlElement element, const std::string& key, uint8_t* value, bool useChoices) {
    std::string text;
    uint32_t v = 0;
    // The unsigned conversion makes a negative number fail, even one that came from a choice.
    if (!numberText(node, element, key, useChoices, &text) || !settingTextToUnsigned(text, &v)) return false;
    *value = static_cast<uint8_t>(v);
    return true;
}

bool readSettingSignedByte(const SettingSchemaNode& node, XmlElement element, const std::string& key, int8_t* value,
                           bool useChoices) {
    std::string text;
    int32_t v = 0;
    if (!numberText(node, element, key, useChoices, &text) || !settingTextToLong(text, &v)) return false;
    *value = static_cast<int8_t>(v);
    return true;
}

bool readSettingShort(const SettingSchemaNode& node, XmlElement element, const std::string& key, int16_t* value, bool useChoices) {
    std::string text;
    int32_t v = 0;
    if (!numberText(node, element, key, useChoices, &text) || !settingTextToLong(text, &v)) return false;
    *value = static_cast<int16_t>(v);
    return true;
}

bool readSettingLong(const SettingSchemaNode& node, XmlElement element, const std::string& key, int32_t* value, bool useChoices) {
    std::string text;
    int32_t v = 0;
    if (!numberText(node, element, key, useChoices, &text) || !settingTextToLong(text, &v)) return false;
    *value = v;
    return true;
}

// A choice is accepted here and read as its whole number, although writeSettingFloat writes digits
// whatever the flag.
bool readSettingFloat(const SettingSchemaNode& node, XmlElement element, const std::string& key, float* value, bool useChoices) {
    std::string text;
    float v = 0;
    if (!numberText(node, element, key, useChoices, &text) || !settingTextToFloat(text, &v)) return false;
    *value = v;
    return true;
}

bool readSettingBool(const SettingSchemaNode&, XmlElement element, const std::string& key, bool* value, bool) {
    std::string text;
    if (!rawAttribute(element, key, &text)) return false;
    *value = text != settingKey(kSettingFalseText);
    return true;
}

// ---------------------------------------------------------------------------------------
// Writers.

namespace {

// Takes 64 bits so that signed and unsigned 32-bit values both arrive unchanged: 4294967295 is
// written as such and not as -1.
bool writeNumber(const SettingSchemaNode& node, XmlElement element, const std::string& key, int64_t value, bool useChoices) {
    std::string choice;
    // Choice values are 32-bit signed, so a larger unsigned value skips the lookup instead of
    // wrapping onto some other choice.
    if (useChoices && value >= INT32_MIN && value <= INT32_MAX &&
        settingChoiceText(node, key, static_cast<int32_t>(value), &choice))
        return writeSettingString(node, element, key, choice, false);
    return element.setAttribute(key, std::to_string(value));
}

}  // namespace

bool writeSettingString(const SettingSchemaNode&, XmlElement element, const std::string& key, const std::string& value, bool) {
    return element.setAttribute(key, value);
}

bool writeSettingUnsigned(const SettingSchemaNode& node, XmlElement element, const std::string& key, uint32_t value, bool useChoices) {
    return writeNumber(node, element, key, value, useChoices);
}

bool writeSettingShort(const SettingSchemaNode& node, XmlElement element, const std::string& key, int16_t value, bool useChoices) {
    return writeNumber(node, element, key, value, useChoices);
}

bool writeSettingLong(const SettingSchemaNode& node, XmlElement element, const std::string& key, int32_t value, bool useChoices) {
    return writeNumber(node, element, key, value, useChoices);
}

bool writeSettingUnsignedShort(const SettingSchemaNode& node, XmlElement element, const std::string& key, uint16_t value,
                               bool useChoices) {
    return writeNumber(node, element, key, value, useChoices);
}

bool writeSettingSignedByte(const SettingSchemaNode& node, XmlElement element, const std::string& key, int8_t value, bool useChoices) {
    return writeNumber(node, element, key, value, useChoices);
}

bool writeSettingFloat(const SettingSchemaNode&, XmlElement element, const std::string& key, float value, bool) {
    return element.setAttribute(key, settingFloatText(value));
}

bool writeSettingBool(const SettingSchemaNode&, XmlElement element, const std::string& key, bool value, bool) {
    return element.setAttribute(key, settingKey(value ? kSettingTrueText : kSettingFalseText));
}

// ---------------------------------------------------------------------------------------
// Walks.

void writeSchema(SettingSchemaNode& node, const void* record, XmlElement element) {
    node.writeFields(record, element);
    // Gives each child its element before the visit below. Children come in name order from the
    // map, so by default new elements are appended in that order.
    for (auto& [name, child] : node.children) child->findOrCreateElement(element);
    // Goes through the elements and not the children, so an element that occurs several times is
    // written each time, and one the schema does not know is left alone. The whole record goes
    // down to each level.
    for (XmlElement x : element.childElements())
        if (auto it = node.children.find(x.name()); it != node.children.end()) writeSchema(*it->second, record, x);
}

void readSchema(SettingSchemaNode& node, XmlElement element, void* record) {
    // A field whose element or attribute is absent keeps what the record held, so defaults must be
    // set before the walk.
    node.readFields(element, record);
    for (XmlElement x : element.childElements())
        if (auto it = node.children.find(x.name()); it != node.children.end()) readSchema(*it->second, x, record);
}

XmlElement findOrCreateKeyedElement(SettingSchemaNode& node, XmlElement parent, const std::string& key, const std::string& value) {
    for (XmlElement child : parent.childElements()) {
        std::string text;
        // An element of the right name without the key attribute fails the read and is passed
        // over.
        if (child.name() == node.name && readSettingString(node, child, key, &text, true) && text == value) return child;
    }
    XmlElement made = parent.appendNewElement(node.name);
    // The key is stored at once so that the next search finds this element; when the append
    // failed, the empty element is answered and the caller must test it.
    if (made) writeSettingString(node, made, key, value, true);
    return made;
}
