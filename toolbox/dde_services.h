// Dynamic data exchange in process: servers register under a service name with the
// topics they serve, and clients connect and request items as text. Nothing leaves the
// process and nothing is started: a service answers only while a server object of this
// program is registered under it. Handles are 32-bit numbers, 0 for none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using DdeCallback = uint32_t (*)(uint32_t type, uint32_t format, uint32_t conversation,
                                 uint32_t string1, uint32_t string2, uint32_t data,
                                 uint32_t data1, uint32_t data2);

enum : uint32_t {
    kDdeCodePageAnsi = 1004,
    kDdeFormatText = 1,
    kDdeRequest = 0x20B0,
    kDdeTimeoutAsync = 0xFFFFFFFF,
};

// A server of one service. Service names and topics compare without regard to case.
class DdeServer {
public:
    virtual ~DdeServer() = default;
    virtual bool servesTopic(std::string_view topic) const = 0;
    // The answer to a request of a text item on a topic, or false to refuse it.
    virtual bool request(std::string_view topic, std::string_view item, std::string* answer) = 0;
};

// Registers the server under its service name (not owned); false for an empty name or one
// already registered.
bool DdeRegisterServer(const char* service, DdeServer* server);
void DdeUnregisterServer(DdeServer* server);

// 0 on success with the instance stored; a non-zero code when the instance cannot start.
uint32_t DdeInitialize(uint32_t* instanceOut, DdeCallback callback, uint32_t commands,
                       uint32_t reserved);
// Ends the instance, its conversations, string handles and data with it.
bool DdeUninitialize(uint32_t instance);
// 0 for an empty text or an unknown instance.
uint32_t DdeCreateStringHandle(uint32_t instance, const char* text, uint32_t codePage);
bool DdeFreeStringHandle(uint32_t instance, uint32_t string);
// A conversation with the service's server on a topic it serves, or 0. No service (0)
// takes the first server that serves the topic.
uint32_t DdeConnect(uint32_t instance, uint32_t service, uint32_t topic, const void* context);
bool DdeDisconnect(uint32_t conversation);
// Requests an item as text (kDdeRequest, kDdeFormatText; no data): the data handle of the
// answer, or 0 when the server refused it or the arguments are wrong.
uint32_t DdeClientTransaction(const void* data, uint32_t length, uint32_t conversation,
                              uint32_t item, uint32_t format, uint32_t type, uint32_t timeout,
                              uint32_t* resultOut);
// The text of a data handle; empty when unknown.
std::string DdeDataText(uint32_t data);
bool DdeFreeDataHandle(uint32_t data);

// For tests: the next instance start fails; the handles (strings, conversations, data)
// and instances still alive.
void DdeFailNextInitialize();
int32_t DdeLiveHandleCount();
int32_t DdeLiveInstanceCount();
