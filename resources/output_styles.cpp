#include "resources/output_styles.h"

#include <cstring>

#include "fileformat/typed_stream.h"
#include "toolbox/resources.h"

namespace {
// Attributes of a stored set beyond this many are refused rather than read.
constexpr int32_t kMaximumAttributes = 4096;

std::string readText(TypedStream& stream) {
    char* text = nullptr;
    stream.read(text);
    std::string out = text ? text : "";
    delete[] text;
    return out;
}

std::string keyName(int16_t index) { return programListString(kOutputSettingKeys, index); }
}  // namespace

const std::string* SettingsElement::attribute(const std::string& name) const {
    for (const auto& [n, v] : attributes)
        if (n == name) return &v;
    return nullptr;
}

void SettingsElement::setAttribute(const std::string& name, const std::string& value) {
    for (auto& [n, v] : attributes)
        if (n == name) {
            v = value;
            return;
        }
    attributes.emplace_back(name, value);
}

void OutputSettingsDocument::readRecordFromStream(TypedStream& stream) {
    int32_t count = 0;
    stream.read(count);
    if (count < 0 || count > kMaximumAttributes) throw std::runtime_error("a damaged output style");
    SettingsElement read;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = readText(stream);
        read.setAttribute(name, readText(stream));
    }
    int32_t readId = -1;
    stream.read(readId);
    record = std::move(read);
    id = readId;
}

void OutputSettingsDocument::writeRecordToStream(TypedStream& stream) const {
    stream.write(static_cast<int32_t>(record.attributes.size()));
    for (const auto& [n, v] : record.attributes) {
        stream.write(n.c_str());
        stream.write(v.c_str());
    }
    stream.write(id);
}

bool OutputSettingsDocument::recordEquals(const ResourceObject& other) const {
    return other.kind() == ResourceKind::outputStyles && static_cast<const OutputSettingsDocument&>(other).record == record;
}

std::string OutputSettingsDocument::name() const { return outputSettingsAttribute(*this, kOutputSettingNameKey); }

std::string outputSettingsAttribute(const OutputSettingsDocument& set, int16_t index) {
    const std::string* value = set.record.attribute(keyName(index));
    return value ? *value : std::string();
}

void setSettingsNodeText(OutputSettingsDocument& set, int16_t index, const std::string& text) {
    set.record.setAttribute(keyName(index), text);
}

bool settingsNodeIsKind(const OutputSettingsDocument& set, int16_t index) {
    return outputSettingsAttribute(set, index) == keyName(kOutputSettingTrue);
}

void setSettingsNodeKind(OutputSettingsDocument& set, int16_t index, bool flag) {
    setSettingsNodeText(set, index, keyName(flag ? kOutputSettingTrue : kOutputSettingFalse));
}

void describeOutputStyle(const OutputSettingsDocument& set, StringBuffer& out) {
    out.append(programListString(kOutputStyleTexts, kOutputStyleNameLabel));
    out.append(outputSettingsAttribute(set, kOutputSettingNameKey));
    out.append("\r\n");
    out.append(programListString(kOutputStyleTexts, kOutputStyleTypeLabel));
    out.append(outputSettingsAttribute(set, kOutputSettingTypeKey));
}

uint32_t fourCharCodeOfText(const std::string& text) {
    if (text.size() != 4) return 0;
    uint32_t code = 0;
    std::memcpy(&code, text.data(), 4);
    return code;
}

OutputStyleList::OutputStyleList()
    : VectorResourceList(ResourceKind::outputStyles, std::make_unique<IdAllocator>(0, 0x7FFFFFFF, -1, -1, ReservedNames{})) {}
