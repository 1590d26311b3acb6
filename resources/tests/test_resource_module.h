// An add-on module for the resource tests, run in the test program: it owns the resources
// of one kind per tables, answers the messages the program sends about them, and reports
// what its resources use and what uses them through hook 834. Make it after the hook bus is
// started.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "resources/module_resources.h"
#include "resources/resource_nodes.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"

// Answers resource messages out of plain vectors that a test can fill and read directly. The
// constructor registers one handler per message number; each passes its number and block to a
// single answer function, which looks the lists up by the tables reference in the block, writes
// its reply back into the block and logs some of the messages. The public switches change the
// replies without touching the lists. The object must stay at one address while it lives, because
// every handler carries a pointer to it.
class TestResourceModule {
public:
    // The flags are only reported: 712 removes an entry even when mayRemove is false, since
    // refuseRemove alone decides that. The constructor lets 711 build an entry from an id and a
    // name, with the flags and dependency lists at their defaults.
    struct Resource {
        Resource(int32_t id, std::string name) : id(id), name(std::move(name)) {}
        int32_t id;
        std::string name;
        bool referenced = false;
        bool mayRemove = true;
        bool inUse = false;
        // Answered through hook 834: what the resource uses, and what uses it.
        std::vector<ResourceDependencyEntry> uses;
        std::vector<ResourceDependencyEntry> users;
    };

    static constexpr FourCharCode kCode = fourCC("TEST");
    static constexpr int32_t kKind = static_cast<int32_t>(moduleIdOfCode(kCode));

    TestResourceModule() {
        moduleTable().add(kCode, kModuleApiLevel);
        on<kModuleResourceCountMessage>();
        on<kModuleResourceNextMessage>();
        on<kModuleResourceMayAddMessage>();
        on<kModuleResourceRemoveMessage>();
        on<kModuleResourceNameMessage>();
        on<kModuleResourceStoreMessage>();
        on<kModuleResourceSameMessage>();
        on<kModuleResourceDescribeMessage>();
        on<kModuleResourceSaveDefaultsMessage>();
        on<kModuleResourceRemovableMessage>();
        on<kModuleResourceReferencedMessage>();
        on<kModuleResourceSetNameMessage>();
        on<kModuleResourceInUseMessage>();
        on<kModuleResourceRefreshMessage>();
        on<kModuleResourceReadDataMessage>();
        on<kModuleResourceHandDataMessage>();
        on<kHookResourceDependencies>();
    }

    // Tables that outlive the module must not reach it.
    ~TestResourceModule() {
        for (const auto& [hook, handle] : handles_) unregisterHookHandler(hook, handle);
    }
    // A copy would hold the same handles and unregister them a second time, while the registered
    // handlers would still point at the first object.
    TestResourceModule(const TestResourceModule&) = delete;
    TestResourceModule& operator=(const TestResourceModule&) = delete;

    // The key is the reference word that messages carry in their tables field, so a list filled
    // here is the one answer() reads.
    std::vector<Resource>& of(ResourceTables* tables) { return held[ObjectRefOf(tables)]; }
    // Asking about tables not seen before adds an empty list for them to held. The pointer is good
    // only until that vector changes; with duplicate ids the first entry is found.
    Resource* find(uint32_t tables, int32_t id) {
        for (Resource& r : held[tables])
            if (r.id == id) return &r;
        return nullptr;
    }

    std::map<uint32_t, std::vector<Resource>> held;
    // What the module was told, one line per message: the number and its words.
    std::vector<std::string> log;
    // A refusal answers 1 and leaves the list alone, but the request is logged first, so log shows
    // refused requests too.
    bool refuseAdd = false;
    bool refuseRemove = false;
    bool loopOrder = false;  // 710 answers the first id again after the last
    int32_t nextAsked = 0;   // the number of 710 messages
    std::vector<uint8_t> storedData;  // what 889 supplies; nothing while empty
    int32_t countOver = 0;   // 436 answers that many more than it holds

private:
    template <int16_t M>
    void on() {
        uint16_t handle = 0;
        // The qualified name is needed because the local handle hides the member function. The
        // last argument is the context that handle<M> casts back to this object.
        registerCodeHandler(kCode, M, &TestResourceModule::handle<M>, kHookModeInTurn, 500, &handle, this);
        handles_.emplace_back(M, handle);
    }
    std::vector<std::pair<int16_t, uint16_t>> handles_;
    template <int16_t M>
    static int32_t handle(void* block, void* self) {
        static_cast<TestResourceModule*>(self)->answer(M, block);
        return 0;
    }

    void answer(int16_t message, void* raw) {
        // This hook has a block type of its own, so it is dealt with before raw is read as a
        // ModuleResourceMessage.
        if (message == kHookResourceDependencies) {
            auto* b = static_cast<ResourceDependenciesHookBlock*>(raw);
            log.push_back("834 " + std::to_string(b->kind) + " " + std::to_string(b->id) + " " +
                          std::to_string(b->direction));
            Resource* r = find(b->tables, b->id);
            if (!r) return;
            Handle h = Handle::fromRef(b->answer);
            const auto& entries = b->direction == kDependenciesUsed ? r->uses : r->users;
            const int32_t size = static_cast<int32_t>(entries.size() * sizeof(ResourceDependencyEntry));
            // Sized before *h is read, since a resize can move the block. A resource without
            // entries gives an empty handle; an unknown id leaves the handle as it came.
            HandleSetSize(h, size);
            if (size > 0) std::memcpy(*h, entries.data(), static_cast<size_t>(size));
            return;
        }
        auto* b = static_cast<ModuleResourceMessage*>(raw);
        std::vector<Resource>& list = held[b->tables];
        // In 711 and 715 the id field holds a tables reference, not a resource id, so r means
        // nothing there and those cases do their own lookups.
        Resource* r = find(b->tables, b->id);
        switch (message) {
        case kModuleResourceCountMessage: b->id = static_cast<int32_t>(list.size()) + countOver; return;
        case kModuleResourceNextMessage: {
            ++nextAsked;
            // An id of -1 asks for the first resource, and an answer of -1 ends the walk. With ids
            // 5 and 9 held, -1 gives 5, 5 gives 9, and 9 gives -1, or 5 again under loopOrder. An
            // unknown id gives -1.
            int32_t next = -1;
            if (b->id == -1 && !list.empty()) next = list.front().id;
            for (size_t i = 0; b->id != -1 && i < list.size(); ++i)
                if (list[i].id == b->id) next = i + 1 < list.size() ? list[i + 1].id : (loopOrder ? list.front().id : -1);
            b->word24 = static_cast<uint32_t>(next);
            return;
        }
        case kModuleResourceMayAddMessage:
            log.push_back("711 " + std::to_string(static_cast<int32_t>(b->word24)) + " " +
                          std::to_string(static_cast<int32_t>(b->word28)));
            if (refuseAdd) {
                b->answer = 1;
                return;
            }
            // The entry is added while the question is being answered. The source is given by id
            // (its tables) and word24, the new id by word28. Only the name is copied; an unknown
            // source adds nothing, yet is not refused.
            if (Resource* source = find(static_cast<uint32_t>(b->id), static_cast<int32_t>(b->word24)))
                list.push_back({static_cast<int32_t>(b->word28), source->name});
            return;
        case kModuleResourceRemoveMessage:
            log.push_back("712 " + std::to_string(b->id) + " " + std::to_string(static_cast<int32_t>(b->word24)));
            if (refuseRemove) {
                b->answer = 1;
                return;
            }
            std::erase_if(list, [&](const Resource& e) { return e.id == b->id; });
            return;
        case kModuleResourceNameMessage:
            if (r) b->word24 = (new String(r->name))->ref();
            return;
        case kModuleResourceStoreMessage: {
            log.push_back("715 " + std::to_string(static_cast<int32_t>(b->word24)) + " " +
                          std::to_string(static_cast<int32_t>(b->word28)));
            // Here tables and word24 give the source, id and word28 the target. Only the name is
            // carried over, which is also all that the comparison message looks at.
            Resource* source = find(b->tables, static_cast<int32_t>(b->word24));
            Resource* target = find(static_cast<uint32_t>(b->id), static_cast<int32_t>(b->word28));
            if (source && target) target->name = source->name;
            return;
        }
        case kModuleResourceSameMessage: {
            Resource* second = find(b->word24, static_cast<int32_t>(b->word28));
            b->answerByte = r && second && r->name == second->name ? 1 : 0;
            return;
        }
        case kModuleResourceDescribeMessage:
            if (r) b->word24 = (new String("Module resource " + r->name))->ref();
            return;
        case kModuleResourceSaveDefaultsMessage: log.push_back("735"); return;
        case kModuleResourceRemovableMessage: b->answerByte = r && r->mayRemove; return;
        case kModuleResourceReferencedMessage: b->answerByte = r && r->referenced; return;
        case kModuleResourceSetNameMessage:
            if (r) r->name = std::string(StringRefText(b->word24));
            return;
        // If several tables hold the id, the last in key order decides; if none does, answerByte
        // stays as it was sent.
        case kModuleResourceInUseMessage: {
            // The project id stands in place of the tables: look the id up in every tables.
            for (auto& [tables, resources] : held)
                for (Resource& e : resources)
                    if (e.id == b->id) b->answerByte = e.inUse;
            return;
        }
        case kModuleResourceReadDataMessage: {
            // With nothing to supply, the handle and word28 stay untouched; the 1 set below marks
            // that data was put in.
            if (storedData.empty()) return;
            const Handle h = Handle::fromRef(b->word24);
            HandleSetSize(h, static_cast<int32_t>(storedData.size()));
            std::memcpy(*h, storedData.data(), storedData.size());
            b->word28 = 1;
            return;
        }
        case kModuleResourceHandDataMessage: {
            const Handle h = Handle::fromRef(b->word24);
            log.push_back("890 " + std::to_string(b->id) + " " + std::to_string(HandleSize(h)));
            return;
        }
        case kModuleResourceRefreshMessage: {
            auto* refresh = static_cast<ModuleRefreshMessage*>(raw);
            log.push_back("929 " + std::to_string(refresh->id) + " " + std::to_string(refresh->programValue) + " " +
                          std::to_string(refresh->callerValue));
            return;
        }
        default: return;
        }
    }
};
