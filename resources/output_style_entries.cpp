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
#include "colour/colour_space_stack.h"
#include "output/output_error.h"

namespace {

constexpr int32_t kMissingIdPointer = 7;

// Answers the set that the block names after the call. The set and the other object are
// lent to the modules for the call's length.
OutputSettingsDocument* tellModules(int16_t hook, OutputSettingsDocument& set, const void* other = nullptr) {
    if (countHookHandlers(hook) == 0) return &set;
    const LentObjectRef setRef(&set), otherRef(other);
    OutputSettingsHookBlock block;
    block.settings = setRef.ref();
    block.other = otherRef.ref();
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    auto* answered = ObjectFromRefAs<OutputSettingsDocument>(block.settings);
    return answered ? answered : &set;
}

// Hooks 792, 814 and 817 let a module put a set of its own in place of a new one: the
// entry answers that set, and the one replaced is the module's to keep or delete.
void tellModulesOfNewSet(int16_t hook, std::unique_ptr<OutputSettingsDocument>& set, const void* other = nullptr) {
    OutputSettingsDocument* answered = tellModules(hook, *set, other);
    if (answered != set.get()) {
        (void)set.release();
        set.reset(answered);
    }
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
    tellModulesOfNewSet(kOutputSettingsBuiltHook, out);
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
    // A set that a list holds leaves the list first, which deletes it: the list never keeps
    // a set that is gone.
    if (OutputStyleList* list = outputStyleListHolding(set)) {
        if (!list->mayRemove(*set)) return call.fail(kApiLocked);
        tellModules(kOutputSettingsDeletedHook, *set);
        ResourceObject* entry = set;
        if (list->removeResource(entry, -1) == 0 && !entry) return 0;
        return call.fail(kApiLocked);
    }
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
    if (!list.isResourceNameFree(setName)) {
        deleteSettings(std::move(made));
        return call.fail(kApiStorageFailure);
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
    tellModulesOfNewSet(kOutputSettingsReadHook, set);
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

namespace {

// A new String of the text for an entry's out reference; false without memory.
bool newStringOut(const std::string& text, StringRef* out) {
    auto* made = new (std::nothrow) String(text);
    if (!made) return false;
    *out = made->ref();
    return true;
}

OutputSettingsDocument* setAt(OutputStyleList& list, int32_t index) {
    return static_cast<OutputSettingsDocument*>(list.resourceAtIndex(index));
}

int32_t setFlag(OutputSettingsDocument* set, int16_t flag, uint8_t value) {
    ApiCall call;
    if (!set) return call.fail(kApiNoObject);
    setSettingsNodeKind(*set, flag, value != 0);
    return 0;
}

int32_t readFlag(OutputSettingsDocument* set, int16_t flag, uint8_t* out) {
    ApiCall call;
    if (!set) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = settingsNodeIsKind(*set, flag) ? 1 : 0;
    return 0;
}

constexpr int32_t kMissingKind = 8;
constexpr int32_t kMissingNameOut = 9;

}  // namespace

int32_t apiOutputSettingsCount(ResourceTables* owner, int32_t* count) {
    ApiCall call;
    if (!owner) return call.fail(kApiNoObject);
    if (!count) return call.fail(kApiOutOfRange);
    *count = owner->outputStyles.count();
    return 0;
}

int32_t apiAppendOutputSettingsNames(ResourceTables* owner, StringList* names) {
    ApiCall call;
    if (!owner) return call.fail(kApiNoObject);
    if (!names) return call.fail(kApiOutOfRange);
    OutputStyleList& list = owner->outputStyles;
    for (int32_t i = 0; i < list.count(); ++i) {
        auto* name = new (std::nothrow) String(list.resourceAtIndex(i)->name());
        if (!name) return call.fail(kApiStorageFailure);
        names->append(name);
    }
    return 0;
}

int32_t apiOutputSettingsAtIndex(ResourceTables* owner, int32_t index, OutputSettingsDocument** out) {
    ApiCall call;
    if (!owner) return call.fail(kApiNoObject);
    OutputSettingsDocument* set = index >= 0 ? setAt(owner->outputStyles, index) : nullptr;
    if (!set) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = set;
    return 0;
}

int32_t apiFindOutputSettingsByName(ResourceTables* owner, StringRef name, OutputSettingsDocument** out) {
    ApiCall call;
    if (!owner) return call.fail(kApiNoObject);
    const String* text = name ? String::fromRef(name) : nullptr;
    if (!text) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    OutputStyleList& list = owner->outputStyles;
    *out = setAt(list, list.findResourceByName(text->str()));
    return 0;
}

int32_t apiAddOutputSettings(ResourceTables* owner, OutputSettingsDocument* set, OutputSettingsDocument** entry) {
    ApiCall call;
    if (!entry) return call.fail(kApiMissingArgument1);
    *entry = nullptr;
    if (!owner) return call.fail(kApiNoObject);
    if (!set) return call.fail(kApiOutOfRange);
    OutputStyleList& list = owner->outputStyles;
    if (list.findResourceByName(set->name()) != list.end()) return 0;
    int32_t at = list.end();
    if (const int32_t result = list.addResource(*set, -1, &at); result != 0) return call.fail(result);
    *entry = setAt(list, at);
    return 0;
}

int32_t apiOutputSettingsId(OutputSettingsDocument* set, int32_t* id) {
    ApiCall call;
    if (!id) return call.fail(kApiOutOfRange);
    *id = set ? set->id : -1;
    if (!set) return call.fail(kApiNoObject);
    return 0;
}

int32_t apiUniqueOutputSettingsName(ResourceTables* owner, StringRef base, uint8_t kindNumbered, uint8_t copyNumbered,
                                    uint32_t kindCode, StringRef* out) {
    ApiCall call;
    if (out) *out = 0;
    if (!owner) return call.fail(kApiNoObject);
    const String* baseText = base ? String::fromRef(base) : nullptr;
    if (!baseText && !kindNumbered) return call.fail(kApiOutOfRange);
    if (kindNumbered && kindCode == 0) return call.fail(kMissingKind);
    if (!out) return call.fail(kMissingNameOut);
    const std::string name = uniqueSettingsName(owner->outputStyles, baseText ? baseText->str() : std::string(),
                                                kindNumbered != 0, copyNumbered != 0, kindCode);
    // A name that a set cannot take (a base with control characters) is no free name.
    if (!outputSettingsNameIsValid(name)) return call.fail(kApiStorageFailure);
    if (!newStringOut(name, out)) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t apiCreateOutputSettings(uint32_t kindCode, StringRef name, OutputSettingsDocument** out) {
    return apiOutputSettingsFromSource(kindCode, name, out);
}

int32_t apiNewOutputSettings(OutputSettingsDocument* source, OutputSettingsDocument** out) {
    ApiCall call;
    if (out) *out = nullptr;
    if (!source) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    std::unique_ptr<OutputSettingsDocument> copy;
    try {
        copy.reset(source->clone());
        setSettingsNodeKind(*copy, kOutputSettingDefaultFlag, false);
        setSettingsNodeKind(*copy, kOutputSettingDeletableFlag, true);
    } catch (const std::exception&) {
        return call.fail(kApiStorageFailure);
    }
    tellModulesOfNewSet(kOutputSettingsCopiedHook, copy, source);
    *out = copy.release();
    return 0;
}

int32_t apiOutputSettingsCode(OutputSettingsDocument* set, uint32_t* code) {
    ApiCall call;
    if (!set) return call.fail(kApiNoObject);
    if (!code) return call.fail(kApiOutOfRange);
    *code = settingsTypeCode(*set);
    return 0;
}

int32_t apiOutputSettingsName(OutputSettingsDocument* set, StringRef* name) {
    ApiCall call;
    if (!set) return call.fail(kApiNoObject);
    if (!name) return call.fail(kApiOutOfRange);
    *name = 0;
    if (!newStringOut(set->name(), name)) return call.fail(kApiStorageFailure);
    return 0;
}

namespace {
// Whether another set of the program-wide list, which holds the set, has the name: two
// sets of one name would share one file of the settings folder.
bool nameHeldBeside(const OutputSettingsDocument* set, const std::string& name) {
    ResourceTablesHolder* holder = defaultResourceTablesHolderIfBuilt();
    ResourceTables* tables = holder ? holder->tables() : nullptr;
    if (!tables) return false;
    const OutputStyleList& list = tables->outputStyles;
    bool holds = false, other = false;
    for (int32_t i = 0; i < list.count(); ++i) {
        const auto* held = static_cast<const OutputSettingsDocument*>(list.resourceAtIndex(i));
        if (held == set) holds = true;
        else if (held && held->name() == name) other = true;
    }
    return holds && other;
}
}  // namespace

int32_t apiSetOutputSettingsName(OutputSettingsDocument* set, StringRef name) {
    ApiCall call;
    if (!set) return call.fail(kApiNoObject);
    const String* text = name ? String::fromRef(name) : nullptr;
    if (!text || !outputSettingsNameIsValid(text->str())) return call.fail(kApiOutOfRange);
    if (nameHeldBeside(set, text->str())) return call.fail(kApiStorageFailure);
    setSettingsAttribute(*set, kOutputSettingNameKey, text->str());
    return 0;
}

int32_t apiSetOutputSettingsProperty6(OutputSettingsDocument* set, uint8_t flag) {
    return setFlag(set, kOutputSettingEditableFlag, flag);
}
int32_t apiOutputSettingsProperty6(OutputSettingsDocument* set, uint8_t* flag) {
    return readFlag(set, kOutputSettingEditableFlag, flag);
}
int32_t apiSetOutputSettingsProperty5(OutputSettingsDocument* set, uint8_t flag) {
    return setFlag(set, kOutputSettingDeletableFlag, flag);
}
int32_t apiOutputSettingsProperty5(OutputSettingsDocument* set, uint8_t* flag) {
    return readFlag(set, kOutputSettingDeletableFlag, flag);
}
int32_t apiOutputSettingsProperty4(OutputSettingsDocument* set, uint8_t* flag) {
    return readFlag(set, kOutputSettingDefaultFlag, flag);
}
int32_t apiSetOutputSettingsProperty4(OutputSettingsDocument* set, uint8_t flag) {
    return setFlag(set, kOutputSettingDefaultFlag, flag);
}

int32_t apiOutputSettingsChild(OutputSettingsDocument* set, uint32_t ownerCode, OutputSettingsDocument** child) {
    ApiCall call;
    if (child) *child = nullptr;
    if (!set) return call.fail(kApiNoObject);
    if (!child) return call.fail(kApiMissingArgument1);
    if (!findSettingsGroup(*set, ownerCode)) return 0;
    try {
        *child = new OutputSettingsDocument(SettingsDocument(extractSettingsGroup(*set, ownerCode)));
    } catch (const std::exception&) {
        return call.fail(kApiStorageFailure);
    }
    return 0;
}

int32_t apiInsertOutputSettingsChild(OutputSettingsDocument* set, uint32_t ownerCode, OutputSettingsDocument* child) {
    ApiCall call;
    if (!set) return call.fail(kApiNoObject);
    if (!child) return call.fail(kApiMissingArgument1);
    if (!child->record.document()) return 0;
    try {
        storeSettingsGroup(*set, *child->record.document(), ownerCode);
    } catch (const std::exception&) {
        return call.fail(kApiStorageFailure);
    }
    return 0;
}

int32_t apiAnnounceOutputSettings(OutputSettingsDocument* set, void* data) {
    ApiCall call;
    if (!set) return call.fail(kApiNoObject);
    if (!data) return call.fail(kApiOutOfRange);
    tellModules(kOutputSettingsAnnouncedHook, *set, data);
    return 0;
}

int32_t apiDefaultOutputSettingsName(uint32_t kindCode, StringRef* name) {
    ApiCall call;
    if (name) *name = 0;
    const OutputSetupStack* stack = outputSetupStack();
    if (kindCode == 0 || !stack || !stack->kinds.count(kindCode)) return call.fail(kApiNoObject);
    if (!name) return call.fail(kApiOutOfRange);
    if (!newStringOut(defaultSettingsName(kindCode), name)) return call.fail(kApiStorageFailure);
    return 0;
}
