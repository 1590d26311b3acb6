#include "modules/type_names.h"

#include <algorithm>
#include <cstring>

#include "document/save/save_options.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/raster/tiff_reader.h"
#include "toolbox/api_error.h"

namespace {

// The text buffer a name is copied into holds 260 bytes with its terminator.
constexpr size_t kTypeNameBuffer = 260;

// One entry of the picture file-type table: a type and the module that reads it (0 the
// program, -1 a module type registered without its module).
struct PictureTypeEntry {
    uint32_t code;
    int16_t module;
};

// The picture file-type table: the program's own picture types, then the raster types
// modules read, then the picture types modules register.
std::vector<PictureTypeEntry> pictureTypeTable() {
    std::vector<PictureTypeEntry> table;
    for (uint32_t code : programPictureTypes()) table.push_back({code, 0});
    for (const ModuleRasterType& type : moduleRasterTypes()) table.push_back({type.fileType, type.moduleIndex});
    for (uint32_t code : modulePictureTypes()) table.push_back({code, -1});
    return table;
}

bool documentTypesHold(uint32_t code) {
    for (int32_t slot = 0; slot < kFileTypeSlots; ++slot)
        if (code != 0 && fileTypeCodeAt(slot) == code) return true;
    return false;
}

bool listHolds(const std::vector<uint32_t>& list, uint32_t code) {
    for (uint32_t type : list)
        if (type == code) return true;
    return false;
}

// The registered name of a code: the primary registry's, else the secondary's.
const std::string* registeredName(uint32_t code) {
    if (const std::string* name = primaryTypeNames().nameOf(code)) return name;
    return secondaryTypeNames().nameOf(code);
}

// A module's text as the 260-byte buffer holds it; false when it does not fit.
bool copyName(StringRef ref, char (&buffer)[kTypeNameBuffer]) {
    const std::string_view text = StringRefText(ref);
    if (text.size() >= kTypeNameBuffer) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return true;
}

}  // namespace

int32_t TypeNameRegistry::applyName(Entry& entry, const String& name) {
    entry.name = name.str();
    return 0;
}

void TypeNameRegistry::add(uint32_t code, const String& name) {
    for (Entry& entry : entries_)
        if (entry.code == code) {
            entry.name = name.str();
            return;
        }
    entries_.push_back({code, name.str()});
}

const std::string* TypeNameRegistry::nameOf(uint32_t code) const {
    for (const Entry& entry : entries_)
        if (entry.code == code) return &entry.name;
    return nullptr;
}

TypeNameRegistry& primaryTypeNames() {
    static TypeNameRegistry registry;
    return registry;
}

TypeNameRegistry& secondaryTypeNames() {
    static TypeNameRegistry registry;
    return registry;
}

void clearTypeNameRegistries() {
    primaryTypeNames().clear();
    secondaryTypeNames().clear();
}

int32_t registerTypeName(uint32_t code, const String& name) {
    ApiCall call;
    if (code == 0) return call.fail(kApiNoObject);
    if (name.empty()) return call.fail(kApiOutOfRange);
    int32_t result = kApiStorageFailure;
    for (TypeNameRegistry* registry : {&primaryTypeNames(), &secondaryTypeNames()})
        for (TypeNameRegistry::Entry& entry : registry->entries())
            if (entry.code == code) result = registry->applyName(entry, name);
    primaryTypeNames().add(code, name);
    setLastError(result);
    return result;
}

bool fileTypeTablesHold(uint32_t code, uint32_t nameCode) {
    (void)nameCode;  // none of the program's tables keeps a second code beside a type
    bool rasterHolds = false;
    for (const ModuleRasterType& type : moduleRasterTypes()) rasterHolds |= type.fileType == code;
    return listHolds(programPictureTypes(), code) || documentTypesHold(code) || rasterHolds ||
           listHolds(modulePictureTypes(), code);
}

bool registerTypeNameText(uint32_t code, const char* text) {
    const String name(text);
    registerTypeName(code, name);
    uint32_t nameCode = 0;
    std::memcpy(&nameCode, name.c_str(), std::min<size_t>(4, name.size() + 1));
    return fileTypeTablesHold(code, nameCode);
}

int32_t apiRegisterTypeName(uint32_t code, StringRef name, int32_t, StringRef) {
    char buffer[kTypeNameBuffer];
    if (!String::fromRef(name) || !copyName(name, buffer)) {
        ApiCall call;
        return call.fail(kApiOutOfRange);
    }
    return registerTypeNameText(code, buffer) ? kApiStorageFailure : 0;
}

int32_t pictureTypeNamed(const char* name, uint32_t code, int16_t module, int32_t first, int32_t) {
    if (!name) return 0;
    const std::vector<PictureTypeEntry> table = pictureTypeTable();
    for (size_t i = first < 0 ? 0 : size_t(first); i < table.size(); ++i) {
        const PictureTypeEntry& entry = table[i];
        if (code != 0 && entry.code != code) continue;
        if (module != -1 && entry.module != 0 && entry.module != module) continue;
        const std::string* registered = registeredName(entry.code);
        if (registered && *registered == name) return int32_t(i + 1);
    }
    return 0;
}

bool typeNameKnown(int32_t code, const char* name, int32_t options) {
    ApiCall call;
    // With modules loaded the question is asked for the module whose code runs.
    const int16_t module = moduleTable().count() > 1 ? currentHookModule() : int16_t(-1);
    return pictureTypeNamed(name, uint32_t(code), module, 0, options) > 0;
}

int32_t apiTypeNameKnown(int32_t code, StringRef name, int32_t options) {
    char buffer[kTypeNameBuffer];
    if (!String::fromRef(name) || !copyName(name, buffer)) {
        ApiCall call;
        return call.fail(kApiOutOfRange);
    }
    return typeNameKnown(code, buffer, options) ? kApiStorageFailure : 0;
}
