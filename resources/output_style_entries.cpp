#include "resources/output_style_entries.h"

#include <memory>
#include <new>
#include <string>

#include "modules/hook_bus.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

constexpr int32_t kMissingIdPointer = 7;

void tellModules(int16_t hook, OutputSettingsDocument& set) {
    if (countHookHandlers(hook) == 0) return;
    OutputSettingsHookBlock block;
    block.settings = ObjectRefOf(&set);
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

std::string codeText(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

// The builder behind both entries; the error pair is the caller's.
int32_t buildSettings(uint32_t kindCode, StringRef nameRef, std::unique_ptr<OutputSettingsDocument>& out) {
    if (kindCode == 0) return kApiNoObject;
    const String* given = nameRef ? String::fromRef(nameRef) : nullptr;
    if (nameRef && !given) return kApiOutOfRange;
    const std::string name = given ? given->str() : codeText(kindCode);
    if (name.empty() || name.size() > kOutputSettingsNameMaximum) return kApiOutOfRange;
    out.reset(new (std::nothrow) OutputSettingsDocument);
    if (!out) return kApiStorageFailure;
    setSettingsNodeText(*out, kOutputSettingNameKey, name);
    setSettingsNodeText(*out, kOutputSettingTypeKey, codeText(kindCode));
    setSettingsNodeKind(*out, kOutputSettingDefaultFlag, false);
    setSettingsNodeKind(*out, kOutputSettingDeletableFlag, true);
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
