#include "shell/ole/dde_conversation.h"

#include <cstring>
#include <string>

#include "toolbox/dde_services.h"
#include "toolbox/resources.h"
#include "toolbox/types.h"

namespace {

// The DDE names of the program's conversations, in the order of their handles.
constexpr const char* kTopicNames[5] = {"System", "Open", "Activate", "Print", "Quit"};
constexpr const char* kActivateItem = "[Activate()]";
// The known server programs; the second and third share a service name.
constexpr const char* kKnownPrograms[4] = {"galley", "galley-viewer", "galleyviewer",
                                           "galley-librarian"};
constexpr int16_t kKnownServiceIndex[4] = {1, 2, 2, 3};

uint32_t answerNothing(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                       uint32_t) {
    return 0;
}

const char* fileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

}  // namespace

int16_t ddeOpenCommand(const char* path, std::string* out) {
    out->assign("[Open(\"");
    for (const char* p = path; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return paramErr;
        if (c == '"') out->push_back('"');
        out->push_back(*p);
    }
    out->append("\")]");
    return noErr;
}

DdeConversation::DdeConversation() { status = startInstance(); }

DdeConversation::DdeConversation(const FileSpec& program) {
    if (OSErr err = FileSpecToPath(program, programPath); err != noErr) {
        programPath[0] = 0;
        status = err;
        return;
    }
    finishConstruction();
}

DdeConversation::DdeConversation(const char* path) {
    if (int16_t err = setPath(path ? path : ""); err != noErr) {
        status = err;
        return;
    }
    finishConstruction();
}

DdeConversation::DdeConversation(const String& path) {
    // A path with a zero byte inside would name the file before it.
    const bool whole = strlen(path.c_str()) == path.size();
    if (int16_t err = whole ? setPath(path.c_str()) : int16_t(paramErr); err != noErr) {
        status = err;
        return;
    }
    finishConstruction();
}

// A path longer than the buffer is refused rather than cut to another file's name.
int16_t DdeConversation::setPath(const char* path) {
    size_t length = strlen(path);
    if (length >= sizeof programPath) return paramErr;
    memcpy(programPath, path, length + 1);
    return noErr;
}

void DdeConversation::finishConstruction() {
    if (int16_t err = startInstance(); err != noErr) {
        status = err;
        return;
    }
    status = deriveServiceName();
}

DdeConversation::~DdeConversation() {
    if (status == kDdeInstanceFailed || instance == 0) return;
    for (uint32_t* h : {&probeTopic, &openTopic, &activateTopic, &printTopic, &quitTopic}) {
        DdeFreeStringHandle(instance, *h);
        *h = 0;
    }
    DdeUninitialize(instance);
    instance = 0;
}

int16_t DdeConversation::startInstance() {
    instance = 0;
    if (DdeInitialize(&instance, answerNothing, 0, 0) != 0) {
        instance = 0;
        return kDdeInstanceFailed;
    }
    uint32_t* handles[5] = {&probeTopic, &openTopic, &activateTopic, &printTopic, &quitTopic};
    for (int i = 0; i < 5; ++i)
        *handles[i] = DdeCreateStringHandle(instance, kTopicNames[i], kDdeCodePageAnsi);
    return noErr;
}

// The result is this derivation's own: an error left by an earlier resource read is not
// taken for a failure here. No service name is an error too: an empty name would reach
// whichever server serves a topic, and a cut one another program.
int16_t DdeConversation::deriveServiceName() {
    serviceName[0] = 0;
    const char* name = fileNameOf(programPath);
    for (int i = 0; i < 4; ++i) {
        if (!TextEqualIgnoringCase(name, kKnownPrograms[i])) continue;
        LoadIndexedCString(serviceName, kDdeServiceNameList, kKnownServiceIndex[i]);
        return serviceName[0] ? int16_t(noErr) : int16_t(resNotFound);
    }
    const char* dot = strchr(name, '.');
    size_t length = dot ? size_t(dot - name) : strlen(name);
    if (length == 0 || length >= sizeof serviceName) return paramErr;
    memcpy(serviceName, name, length);
    serviceName[length] = 0;
    return noErr;
}

bool DdeConversation::serverAnswers() {
    uint32_t service = DdeCreateStringHandle(instance, serviceName, kDdeCodePageAnsi);
    uint32_t probe = DdeConnect(instance, service, probeTopic, nullptr);
    DdeFreeStringHandle(instance, service);
    if (!probe) return false;
    DdeDisconnect(probe);
    return true;
}

bool DdeConversation::launchProgram() { return false; }

int16_t DdeConversation::request(uint32_t topic, const char* item) {
    // A conversation that did not start names no server it could reach.
    if (status != noErr) return kDdeProgramNotStarted;
    // A server that is not running is not started (launchProgram answers false), so there
    // is nothing to wait for.
    if (!serverAnswers() && !launchProgram()) return kDdeProgramNotStarted;
    uint32_t service = DdeCreateStringHandle(instance, serviceName, kDdeCodePageAnsi);
    uint32_t conversation = DdeConnect(instance, service, topic, nullptr);
    if (!conversation) {
        DdeFreeStringHandle(instance, service);
        return kDdeNoConversation;
    }
    uint32_t itemHandle = DdeCreateStringHandle(instance, item, kDdeCodePageAnsi);
    uint32_t result = 0;
    uint32_t answer = DdeClientTransaction(nullptr, 0, conversation, itemHandle, kDdeFormatText,
                                           kDdeRequest, kDdeTimeoutAsync, &result);
    int16_t code = answer ? int16_t(noErr) : int16_t(kDdeRequestFailed);
    DdeDisconnect(conversation);
    DdeFreeStringHandle(instance, itemHandle);
    DdeFreeDataHandle(answer);
    DdeFreeStringHandle(instance, service);
    return code;
}

const char* DdeConversation::programName() const { return fileNameOf(programPath); }

String DdeConversation::programNameString() const { return String(programName()); }

int16_t DdeConversation::activate() {
    request(activateTopic, kActivateItem);
    return noErr;
}

int16_t DdeConversation::openPath(const char* path) {
    std::string item;
    if (int16_t err = ddeOpenCommand(path ? path : "", &item); err != noErr) return err;
    int16_t code = request(openTopic, item.c_str());
    if (code == noErr) code = activate();
    return code;
}

int16_t DdeConversation::openFileSpec(const FileSpec& file) {
    char path[kFilePathMax];
    if (OSErr err = FileSpecToPath(file, path); err != noErr) return err;
    return openPath(path);
}

DefaultDdeConversation::DefaultDdeConversation() { status = noErr; }

const char* DefaultDdeConversation::programName() const { return ""; }

int16_t sendToDefaultServer(const char* path) {
    DefaultDdeConversation conversation;
    if (path) return conversation.openPath(path);
    conversation.request(conversation.activateTopic, kActivateItem);
    return noErr;
}

int16_t sendStringToDefaultServer(const String& path) {
    // A path that would not fit the buffer, or with a zero byte inside, is refused, not cut.
    if (path.size() >= 256 || strlen(path.c_str()) != path.size()) return paramErr;
    char buffer[256];
    CopyStringToCString(path, buffer, sizeof buffer);
    return sendToDefaultServer(buffer);
}

int16_t shellOpen(const char*) { return kDdeNotStarted; }

int16_t shellRun(const String&) { return kDdeNotStarted; }
