/*
 * Keeps a DDE exchange within the process: registered servers answer text requests from clients
 * through numbered handles. A client initializes an instance, makes string handles for service,
 * topic and item, connects, and requests an item, whose answer comes back as a data handle. The
 * tables live in one shared state object, and strings, conversations and data carry the instance
 * that owns them, so ending the instance drops them together. Servers are registered apart from
 * any instance and are held by plain pointer, so one must be unregistered before it is destroyed.
 */
#include "toolbox/dde_services.h"

#include <strings.h>

#include <map>
#include <vector>

namespace {

struct StringEntry {
    uint32_t instance;
    std::string text;
};
struct ConversationEntry {
    uint32_t instance;
    DdeServer* server;
    std::string topic;
};
struct DataEntry {
    uint32_t instance;
    std::string text;
};
struct Registered {
    std::string service;
    DdeServer* server;
};

// Strings, conversations and data draw their handles from nextHandle, while instances are numbered
// separately from nextInstance.
struct DdeState {
    uint32_t nextHandle = 1;
    uint32_t nextInstance = 1;
    bool failNextInitialize = false;
    std::map<uint32_t, DdeCallback> instances;
    std::map<uint32_t, StringEntry> strings;
    std::map<uint32_t, ConversationEntry> conversations;
    std::map<uint32_t, DataEntry> data;
    std::vector<Registered> servers;
};

DdeState& state() {
    static DdeState s;
    return s;
}

// Ignores case, so "excel" matches "EXCEL". Sizes are compared first, which keeps a mere prefix
// from matching; the explicit length is needed because a string_view need not end in a zero.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

uint32_t newHandle() {
    DdeState& s = state();
    // 0 is what the calls return for failure, so the counter steps over it after wrapping round.
    if (s.nextHandle == 0) s.nextHandle = 1;
    return s.nextHandle++;
}

// A handle of another instance is treated like one that does not exist. The pointer leads into the
// map and holds until that string is freed or its instance ends.
const StringEntry* stringOf(uint32_t instance, uint32_t handle) {
    auto it = state().strings.find(handle);
    if (it == state().strings.end() || it->second.instance != instance) return nullptr;
    return &it->second;
}

template <class Map> void eraseOfInstance(Map& map, uint32_t instance) {
    // erase returns the following element, since the iterator to the erased one may no longer be
    // advanced.
    for (auto it = map.begin(); it != map.end();)
        it = it->second.instance == instance ? map.erase(it) : std::next(it);
}

}  // namespace

// Refuses a service name already taken, whatever its case, and a server already registered under
// another name.
bool DdeRegisterServer(const char* service, DdeServer* server) {
    if (!service || !*service || !server) return false;
    for (const Registered& r : state().servers)
        if (sameText(r.service, service) || r.server == server) return false;
    state().servers.push_back({service, server});
    return true;
}

// Data handles already given out stay valid, as they hold their own copy of the answer.
void DdeUnregisterServer(DdeServer* server) {
    DdeState& s = state();
    std::erase_if(s.servers, [&](const Registered& r) { return r.server == server; });
    // Conversations with it end: a later request on them finds no server.
    for (auto it = s.conversations.begin(); it != s.conversations.end();)
        it = it->second.server == server ? s.conversations.erase(it) : std::next(it);
}

uint32_t DdeInitialize(uint32_t* instanceOut, DdeCallback callback, uint32_t, uint32_t) {
    DdeState& s = state();
    if (!instanceOut) return 0x4006;  // invalid parameter
    // The forced failure is used up by one call. A call with a null instanceOut returns earlier
    // and leaves it pending.
    if (s.failNextInitialize) {
        s.failNextInitialize = false;
        return 0x4002;  // the library cannot start
    }
    uint32_t instance = s.nextInstance++;
    s.instances[instance] = callback;
    *instanceOut = instance;
    return 0;
}

bool DdeUninitialize(uint32_t instance) {
    DdeState& s = state();
    if (!s.instances.erase(instance)) return false;
    eraseOfInstance(s.strings, instance);
    eraseOfInstance(s.conversations, instance);
    eraseOfInstance(s.data, instance);
    return true;
}

// The same text given twice makes two separate handles, each to be freed by itself. Empty text
// gets no handle.
uint32_t DdeCreateStringHandle(uint32_t instance, const char* text, uint32_t) {
    DdeState& s = state();
    if (!text || !*text || !s.instances.contains(instance)) return 0;
    uint32_t handle = newHandle();
    s.strings[handle] = {instance, text};
    return handle;
}

bool DdeFreeStringHandle(uint32_t instance, uint32_t string) {
    if (!stringOf(instance, string)) return false;
    state().strings.erase(string);
    return true;
}

// A service of 0 means any server: if two serve the topic, the one registered first is taken. A
// nonzero service handle that is unknown to the instance fails rather than counting as 0.
uint32_t DdeConnect(uint32_t instance, uint32_t service, uint32_t topic, const void*) {
    DdeState& s = state();
    if (!s.instances.contains(instance)) return 0;
    const StringEntry* topicText = stringOf(instance, topic);
    if (!topicText) return 0;
    const StringEntry* serviceText = service ? stringOf(instance, service) : nullptr;
    if (service && !serviceText) return 0;
    for (const Registered& r : s.servers) {
        if (serviceText && !sameText(r.service, serviceText->text)) continue;
        if (!r.server->servesTopic(topicText->text)) continue;
        uint32_t handle = newHandle();
        s.conversations[handle] = {instance, r.server, topicText->text};
        return handle;
    }
    return 0;
}

bool DdeDisconnect(uint32_t conversation) { return state().conversations.erase(conversation) != 0; }

// Serves plain text requests and answers 0 to other transaction types or formats, or when data is
// passed in. The new handle is both returned and stored in resultOut, and it outlives the
// conversation until it is freed or the instance ends.
uint32_t DdeClientTransaction(const void* data, uint32_t length, uint32_t conversation,
                              uint32_t item, uint32_t format, uint32_t type, uint32_t,
                              uint32_t* resultOut) {
    DdeState& s = state();
    if (resultOut) *resultOut = 0;
    auto conv = s.conversations.find(conversation);
    if (conv == s.conversations.end()) return 0;
    if (data || length || format != kDdeFormatText || type != kDdeRequest) return 0;
    const StringEntry* itemText = stringOf(conv->second.instance, item);
    if (!itemText) return 0;
    uint32_t instance = conv->second.instance;
    // Instance and topic are copied out first, so that nothing after the server's answer reads the
    // conversation entry, which a request may have ended.
    std::string topic = conv->second.topic;
    std::string answer;
    if (!conv->second.server->request(topic, itemText->text, &answer)) return 0;
    uint32_t handle = newHandle();
    s.data[handle] = {instance, std::move(answer)};
    if (resultOut) *resultOut = handle;
    return handle;
}

// An unknown handle and an empty answer both give an empty string.
std::string DdeDataText(uint32_t data) {
    auto it = state().data.find(data);
    return it == state().data.end() ? std::string() : it->second.text;
}

bool DdeFreeDataHandle(uint32_t data) { return state().data.erase(data) != 0; }

void DdeFailNextInitialize() { state().failNextInitialize = true; }

// Registered servers and instances are not in this sum. One string, one conversation and one
// unfreed answer count 3.
int32_t DdeLiveHandleCount() {
    const DdeState& s = state();
    return int32_t(s.strings.size() + s.conversations.size() + s.data.size());
}

int32_t DdeLiveInstanceCount() { return int32_t(state().instances.size()); }
