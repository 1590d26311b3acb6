#include "output/output_kind_adapter.h"

#include "colour/colour_space_stack.h"
#include "items/document_switch.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "output/output_error.h"
#include "output/output_kinds.h"
#include "output/output_requests.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"

namespace {
constexpr int16_t kHookMode = 5, kHookPriority = 200;

uint32_t codeOfSet(uint32_t ref) {
    const auto* set = ObjectFromRefAs<OutputSettingsDocument>(ref);
    return set ? settingsTypeCode(*set) : 0;
}
}  // namespace

class OutputKindAdapter::Handler : public HookRegistration {
public:
    Handler(int16_t hook, bool reentrant, OutputKindAdapter& owner)
        : HookRegistration(hook, kHookMode, kHookPriority, reentrant), owner_(owner) {}
    int32_t handleHook(void* block) override {
        if (!block) return 0;
        const uint32_t code = owner_.kindCode_;
        const auto* words = static_cast<const uint32_t*>(block);
        switch (hookId()) {
        case kMessageKindName: return words[2] == code ? owner_.answerName(block) : 0;
        case kRunOutputKindMessage: return words[3] == code ? owner_.run(block) : 0;
        case kOutputSettingsBuiltHook: return codeOfSet(words[2]) == code ? owner_.initialiseSet(block) : 0;
        default: return codeOfSet(words[3]) == code ? owner_.editSet(block) : 0;
        }
    }

private:
    OutputKindAdapter& owner_;
};

OutputKindAdapter::OutputKindAdapter(uint32_t kindCode) : kindCode_(kindCode) {
    handlers_.push_back(std::make_unique<Handler>(kMessageKindName, false, *this));
    // A job may run another job of its kind.
    handlers_.push_back(std::make_unique<Handler>(kRunOutputKindMessage, true, *this));
    handlers_.push_back(std::make_unique<Handler>(kOutputSettingsBuiltHook, false, *this));
    handlers_.push_back(std::make_unique<Handler>(kEditOutputSettingsHook, false, *this));
}

OutputKindAdapter::~OutputKindAdapter() {
    while (!handlers_.empty()) handlers_.pop_back();
}

int32_t OutputKindAdapter::registerKind() {
    // A code registered before (by an earlier start of output) stays the program's.
    if (const int32_t refused = registerOutputKind(kindCode_, kProgramOwnerCode)) {
        const OutputSetupStack* stack = outputSetupStack();
        auto owner = stack ? stack->kinds.find(kindCode_) : decltype(stack->kinds.end()){};
        if (!stack || owner == stack->kinds.end() || owner->second != moduleIdOfCode(kProgramOwnerCode)) return refused;
    }
    ResourceTablesHolder* holder = defaultResourceTablesHolderIfBuilt();
    ResourceTables* tables = holder ? holder->tables() : nullptr;
    if (!tables) return 0;
    OutputStyleList& list = tables->outputStyles;
    for (int32_t i = 0; i < list.count(); ++i) {
        const auto* set = static_cast<const OutputSettingsDocument*>(list.resourceAtIndex(i));
        if (set && settingsTypeCode(*set) == kindCode_) return 0;
    }
    int32_t id = -1;
    if (const int32_t refused = addOutputStyle(tables, kindCode_, 0, &id)) return refused;
    OutputSettingsDocument* set = nullptr;
    if (const int32_t missing = apiOutputSettingsById(tables, id, &set)) return missing;
    apiSetOutputSettingsProperty4(set, 1);
    apiSetOutputSettingsProperty5(set, 0);
    return 0;
}

OutputKindRegistration::OutputKindRegistration(std::unique_ptr<OutputKind> kind)
    : OutputKindAdapter(kind->kindCode()), kind_(std::move(kind)) {}

OutputKindRegistration::~OutputKindRegistration() = default;

int32_t OutputKindRegistration::answerName(void* block) {
    auto* b = static_cast<KindNameBlock*>(block);
    std::string text;
    if (b->flag) kind_->kindLabel(text);
    else kind_->kindName(text);
    // The asker deletes the answer.
    b->answer = (new String(text))->ref();
    return 0;
}

int32_t OutputKindRegistration::run(void* block) {
    auto* b = static_cast<RunKindBlock*>(block);
    // The block carries the job's own result; the bus hears a cancel as success and any
    // other failure as "not ready". A request that names nothing (or no request) asks for
    // nothing of the job.
    OutputRequest* request = outputRequestOf(b->request);
    const int32_t result = kind_->runJob(b->document, request ? request->flags : 0, request);
    b->result = result;
    return result == 0 || result == kOutputUserStop ? 0 : apiStatusNotReady;
}

int32_t OutputKindRegistration::editSet(void* block) { return kind_->editSettings(block); }

OutputCallScope::OutputCallScope(const RunKindBlock& run) {
    call_.run = run;
    pushColourSpace(run.kind);
    try {
        callHookHandlers(kHookAllModules, kOutputCallBeginsHook, &call_, 0, nullptr);
    } catch (...) {
        popColourSpace(call_.run.kind);
        throw;
    }
}

// The end of the call is also where the kinds let go of their progress tracker.
OutputCallScope::~OutputCallScope() {
    try {
        callHookHandlers(kHookAllModules, kOutputCallEndsHook, &call_, 0, nullptr);
    } catch (...) {
        // A handler's failure at the end leaves the colour space to be popped.
    }
    popColourSpace(call_.run.kind);
}

int32_t runOutputKind(int32_t documentId, OutputRequest& request) {
    const uint32_t kindCode = uint32_t(request.code);
    const OutputSetupStack* stack = outputSetupStack();
    auto owner = stack ? stack->kinds.find(kindCode) : decltype(stack->kinds.end()){};
    if (!stack || owner == stack->kinds.end() || owner->second == 0) return kApiStorageFailure;
    const LentObjectRef requestRef(&request, kOutputRequestKind);
    RunKindBlock block;
    block.document = documentId;
    block.kind = kindCode;
    block.flags = request.flags;
    block.request = requestRef.ref();
    block.result = kApiStorageFailure;  // until a handler of the kind answers
    const DocumentSwitch current = DocumentSwitch::forId(documentId);
    {
        // Modules hear of the run's beginning and end with the layout at 8 (the project
        // timers' output event); the kind's job raises no pair of its own.
        const OutputCallScope call(block);
        moduleSend(owner->second, kRunOutputKindMessage, &block, 0, 0);
    }
    return block.result;
}
