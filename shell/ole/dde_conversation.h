// The DDE client: a conversation names one server program by the path of its executable
// file, takes the program's service name from the file name and sends it requests whose
// item texts carry commands (open a file, come to the front). Requests reach only servers
// registered in this process (toolbox/dde_services.h): no program is ever started, and the
// shell operations start nothing either.
#pragma once

#include <cstdint>

#include "toolbox/files.h"
#include "toolbox/text_string.h"

enum : int16_t {
    kDdeReady = 0,
    kDdeProgramNotStarted = 235,
    kDdeNotStarted = 237,
    kDdeInstanceFailed = 240,
    kDdeNoConversation = 242,
    kDdeRequestFailed = 243,
};

// The string list of the three service names of the known server programs.
constexpr int16_t kDdeServiceNameList = 553;

class DdeConversation {
public:
    DdeConversation();
    explicit DdeConversation(const FileSpec& program);
    explicit DdeConversation(const char* programPath);
    explicit DdeConversation(const String& programPath);
    DdeConversation(const DdeConversation&) = delete;
    DdeConversation& operator=(const DdeConversation&) = delete;
    virtual ~DdeConversation();

    // The program's file name: the tail of its path after the last separator.
    virtual const char* programName() const;
    // Brings the server to the front; never reports a failure.
    virtual int16_t activate();
    // Asks the server to open the file and then to come to the front.
    virtual int16_t openPath(const char* path);

    int16_t openFileSpec(const FileSpec& file);
    String programNameString() const;
    int16_t request(uint32_t topic, const char* item);

    int16_t status = kDdeNotStarted;
    uint32_t instance = 0;
    uint32_t probeTopic = 0, openTopic = 0, activateTopic = 0, printTopic = 0, quitTopic = 0;
    char serviceName[256] = {};
    char programPath[kFilePathMax] = {};

protected:
    int16_t startInstance();
    int16_t deriveServiceName();
    // Would start the server program; this program starts none, so it answers false.
    bool launchProgram();

private:
    bool serverAnswers();
    int16_t setPath(const char* path);
    void finishConstruction();
};

// A conversation with no program: its requests reach whichever registered server serves
// the topic.
class DefaultDdeConversation : public DdeConversation {
public:
    DefaultDdeConversation();
    const char* programName() const override;
};

// With a path, asks the default server to open it; without one, to come to the front.
int16_t sendToDefaultServer(const char* path);
int16_t sendStringToDefaultServer(const String& path);
// Handing a file or a command to the system shell would start a program: both answer 237
// and do nothing.
int16_t shellOpen(const char* path);
int16_t shellRun(const String& command);

// The open command's item text for a path: the path in double quotes, its own quotes
// doubled. -50 when the path holds a control character.
int16_t ddeOpenCommand(const char* path, std::string* out);
