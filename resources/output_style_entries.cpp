#include "resources/output_style_entries.h"

#include <memory>
#include <new>
#include <string>

#include "modules/hook_bus.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "output/output_error.h"

namespace {

constexpr int32_t kMissingIdPointer = 7;

void tellModules(int16_t hook, OutputSettingsDocument& set, uint32_t other = 0) {
    if (countHookHandlers(hook) == 0) return;
    OutputSettingsHookBlock block;
    block.settings = ObjectRefOf(&set);
    block.other = other;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

// The builder behind both entries; the error pair is the caller's.
int32_t buildSettings(uint32_t kindCode, StringRef nameRef, std::unique_ptr<OutputSettingsDocument>& out) {
    if (kindCode == 0) return kApiNoObject;
    const String* given = nameRef ? String::fromRef(nameRef) : nullptr;
    if (nameRef && !given) return kApiOutOfRange;
    const std::string name = given ? given->str() : defaultSettingsName(kindCode);
    if (!outputSettingsNameIsValid(name)) return kApiOutOfRange;
    try {
        out = std::make_unique<OutputSettingsDocument>(name, kindCode);
    } catch (const std::exception&) {
        return kApiStorageFailure;
    }
    tellModules(kOutputSettingsBuiltHook, *out);
    return 0;
}

void deleteSettings(std::unique_ptr<OutputSettingsDocument> set) {
    if (set) tellModules(kOutputSettingsDeletedHook, *set);
}

}  // namespace

int32_t apiOutputSettingsFromSource(uint32_t kindCode, StringRef name, OutputSettingsDocument** out) {
    ApiCall call;
    if (out) *out = nullptr;
    std::unique_ptr<OutputSettingsDocument> made;
    if (const int32_t code = buildSettings(kindCode, name, made); code != 0) return call.fail(code);
    if (!out) {
        deleteSettings(std::move(made));
        return call.fail(kApiMissingArgument1);
    }
    *out = made.release();
    return 0;
}

int32_t apiDeleteOutputSettings(OutputSettingsDocument* set) {
    ApiCall call;
    if (!set) return call.fail(kApiNoObject);
    deleteSettings(std::unique_ptr<OutputSettingsDocument>(set));
    return 0;
}

int32_t apiOutputSettingsById(ResourceTables* owner, int32_t id, OutputSettingsDocument** out) {
    ApiCall call;
    if (out) *out = nullptr;
    if (!owner) return call.fail(kApiNoObject);
    OutputStyleList& list = owner->outputStyles;
    const int32_t at = id == -1 ? -1 : list.resourceIndexOfId(id);
    if (at < 0) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = static_cast<OutputSettingsDocument*>(list.resourceAtIndex(at));
    return 0;
}

int32_t addOutputStyle(ResourceTables* tables, uint32_t kindCode, StringRef name, int32_t* id) {
    ApiCall call;
    if (!id) return call.fail(kMissingIdPointer);
    const int32_t wanted = *id;
    *id = -1;
    if (!tables) return call.fail(kApiNoObject);
    if (kindCode == 0) return call.fail(kApiOutOfRange);
    std::unique_ptr<OutputSettingsDocument> made;
    if (const int32_t code = buildSettings(kindCode, name, made); code != 0) return call.fail(code);
    OutputStyleList& list = tables->outputStyles;
    const std::string setName = made->name();
    for (int32_t i = 0; i < list.count(); ++i) {
        if (const ResourceObject* held = list.resourceAtIndex(i); held && TextEqualIgnoringCase(held->name(), setName)) {
            deleteSettings(std::move(made));
            return call.fail(kApiStorageFailure);
        }
    }
    int32_t at = list.end();
    const int32_t result = list.addResource(*made, wanted, &at);
    deleteSettings(std::move(made));
    if (result != 0) return call.fail(result);
    *id = list.resourceAtIndex(at)->id;
    return 0;
}

int32_t apiFindOutputSettingsByCode(uint32_t code, OutputSettingsDocument** out) {
    ApiCall call;
    if (code == 0) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = findDefaultOutputSettings(code);
    return 0;
}

OutputSettingsDocument* findDefaultOutputSettings(uint32_t code) {
    ResourceTablesHolder* holder = defaultResourceTablesHolderIfBuilt();
    ResourceTables* tables = holder ? holder->tables() : nullptr;
    if (!tables) return nullptr;
    OutputStyleList& list = tables->outputStyles;
    for (int32_t i = 0; i < list.count(); ++i) {
        auto* set = static_cast<OutputSettingsDocument*>(list.resourceAtIndex(i));
        if (set && settingsTypeCode(*set) == code && settingsNodeIsKind(*set, kOutputSettingDefaultFlag)) return set;
    }
    return nullptr;
}

int32_t readOutputSettingsAt(const std::string& path, OutputSettingsDocument** out) {
    std::unique_ptr<OutputSettingsDocument> set;
    try {
        set = OutputSettingsDocument::readFile(path);
    } catch (const SettingsFileError& e) {
        return e.code() == kSettingsNotASet ? kApiNotASettingsFile : kApiStorageFailure;
    } catch (const std::exception&) {
        return kApiStorageFailure;
    }
    tellModules(kOutputSettingsReadHook, *set);
    *out = set.release();
    return 0;
}

int32_t writeOutputSettingsAt(OutputSettingsDocument& set, const std::string& path) {
    tellModules(kOutputSettingsWritingHook, set);
    const OSErr err = set.record.document() ? set.record.document()->writeFile(path) : OSErr{noErr};
    tellModules(kOutputSettingsWrittenHook, set);
    return err;
}

int32_t apiReadOutputSettingsFile(const FileSpec* file, OutputSettingsDocument** out) {
    ApiCall call;
    if (out) *out = nullptr;
    if (!file || !FileSpecExists(*file)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    char path[kFilePathMax];
    if (FileSpecToPath(*file, path) != noErr) return call.fail(kApiStorageFailure);
    if (const int32_t code = readOutputSettingsAt(path, out); code != 0) return call.fail(code);
    return 0;
}

int32_t apiWriteOutputSettingsFile(OutputSettingsDocument* set, const FileSpec* file) {
    ApiCall call;
    if (!set) return call.fail(kApiNoObject);
    char path[kFilePathMax];
    if (!file || FileSpecToPath(*file, path) != noErr) return call.fail(kApiOutOfRange);
    if (const int32_t code = writeOutputSettingsAt(*set, path); code != 0) return call.fail(code);
    return 0;
}
