#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resources/tests/program_resources.h"
#include "shell/ole/dde_conversation.h"
#include "toolbox/dde_services.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A server of this process that logs what it is asked and refuses what it is told to.
class TestServer : public DdeServer {
public:
    explicit TestServer(const char* service, std::vector<std::string> topics = {"System", "Open", "Activate"})
        : topics_(std::move(topics)) {
        EXPECT_TRUE(DdeRegisterServer(service, this));
    }
    ~TestServer() override { DdeUnregisterServer(this); }

    bool servesTopic(std::string_view topic) const override {
        for (const std::string& t : topics_)
            if (TextEqualIgnoringCase(t, topic)) return true;
        return false;
    }
    bool request(std::string_view topic, std::string_view item, std::string* answer) override {
        log.push_back(std::string(topic) + ":" + std::string(item));
        *answer = "ok";
        return !refuse;
    }

    std::vector<std::string> log;
    bool refuse = false;

private:
    std::vector<std::string> topics_;
};

// The one path an open command carries, read back as a server reads a quoted argument;
// empty when the item is not exactly one open command.
std::string pathOfOpenCommand(const std::string& item) {
    const std::string head = "[Open(\"", tail = "\")]";
    if (item.size() < head.size() + tail.size() || item.compare(0, head.size(), head) != 0) return "";
    std::string path;
    size_t at = head.size();
    for (; at < item.size(); ++at) {
        if (item[at] != '"') {
            path.push_back(item[at]);
            continue;
        }
        if (at + 1 < item.size() && item[at + 1] == '"') {
            path.push_back('"');
            ++at;
            continue;
        }
        break;  // the closing quote
    }
    return item.substr(at) == tail ? path : "";
}

class DdeTest : public ::testing::Test {
protected:
    void SetUp() override { handlesBefore = DdeLiveHandleCount(); }
    void TearDown() override {
        EXPECT_EQ(DdeLiveHandleCount(), handlesBefore) << "every handle freed";
        EXPECT_EQ(DdeLiveInstanceCount(), 0);
    }
    int32_t handlesBefore = 0;
    ProgramResources resources;
};

TEST_F(DdeTest, ServiceNamesComeFromTheProgramsFileName) {
    struct Case { const char* path; const char* service; };
    const Case cases[] = {
        {"/opt/tools/Reader.bin", "Reader"},
        {"C:\\Tools\\editor.v2.exe", "editor"},
        {"plainname", "plainname"},
        {"/usr/bin/nodot", "nodot"},
        {"/usr/bin/GALLEY", "Galley"},
        {"galley-Viewer", "GalleyViewer"},
        {"/x/GalleyViewer", "GalleyViewer"},
        {"/x/galley-librarian", "GalleyLibrarian"},
        {"/x/galley.exe", "galley"},  // a known name is the whole file name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DdeConversation conversation(c.path);
        EXPECT_EQ(conversation.status, kDdeReady);
        EXPECT_STREQ(conversation.serviceName, c.service);
    }
    DdeConversation fromString(String("/a/b/Tool.app"));
    EXPECT_STREQ(fromString.serviceName, "Tool");
    EXPECT_STREQ(fromString.programName(), "Tool.app");
    EXPECT_EQ(fromString.programNameString(), String("Tool.app"));
}

TEST_F(DdeTest, AProgramThatGivesNoWholeServiceNameReachesNoServer) {
    TestServer server("Anything");
    const std::string longest = "/" + std::string(255, 's'), tooLong = "/" + std::string(256, 's');
    struct Case { std::string path; int16_t status; };
    const Case cases[] = {
        {"/opt/tools/", paramErr},        // no file name
        {"/opt/.hidden", paramErr},       // nothing before the first dot
        {tooLong, paramErr},              // longer than a service name: not cut
        {"/" + std::string(258, 's'), paramErr},  // the longest path, 259 bytes
        {longest, kDdeReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        DdeConversation conversation(c.path.c_str());
        EXPECT_EQ(conversation.status, c.status);
        if (c.status == kDdeReady) {
            EXPECT_EQ(conversation.serviceName, longest.substr(1));
            continue;
        }
        EXPECT_STREQ(conversation.serviceName, "");
        server.log.clear();
        EXPECT_EQ(conversation.openPath("/docs/a"), kDdeProgramNotStarted);
        EXPECT_TRUE(server.log.empty()) << "not sent to whichever server serves the topic";
    }
    DdeConversation embedded(String(std::string_view("/opt/Anything\0/x", 16)));
    EXPECT_EQ(embedded.status, paramErr) << "a zero byte inside a path";
    EXPECT_EQ(sendStringToDefaultServer(String(std::string_view("/docs/a\0b", 9))), paramErr);
    EXPECT_TRUE(server.log.empty());
}

TEST_F(DdeTest, AnEarlierResourceErrorIsNotTheConversations) {
    ResourceGet(fourCC("NONE"), 1);
    ASSERT_NE(ResourceLastError(), noErr);
    DdeConversation unknown("/opt/Reader");
    EXPECT_EQ(unknown.status, kDdeReady);
    DdeConversation known("/opt/galley");
    EXPECT_EQ(known.status, kDdeReady);
    EXPECT_STREQ(known.serviceName, "Galley");
}

TEST_F(DdeTest, ConstructionFailuresLeaveTheirCode) {
    const std::string tooLong(kFilePathMax, 'a');
    DdeConversation longPath(tooLong.c_str());
    EXPECT_EQ(longPath.status, paramErr) << "a path is refused, not cut";
    EXPECT_EQ(longPath.instance, 0u);

    DdeConversation unknownFolder(FileSpec{0, 0x7FFFFFFF, "x"});
    EXPECT_EQ(unknownFolder.status, fnfErr);

    DdeFailNextInitialize();
    {
        DdeConversation failed("/bin/Reader");
        EXPECT_EQ(failed.status, kDdeInstanceFailed);
        EXPECT_EQ(failed.instance, 0u);
        EXPECT_EQ(failed.request(failed.openTopic, "x"), kDdeProgramNotStarted);
    }
    DdeFailNextInitialize();
    DefaultDdeConversation fallback;
    EXPECT_EQ(fallback.status, kDdeReady) << "the default conversation is ready whatever";
}

TEST_F(DdeTest, OpenPathReachesTheRunningServerOnly) {
    TestServer server("Reader");
    DdeConversation conversation("/opt/Reader.bin");
    ASSERT_EQ(conversation.status, kDdeReady);
    EXPECT_EQ(conversation.openPath("/docs/a.gal"), kDdeReady);
    ASSERT_EQ(server.log.size(), 2u);
    EXPECT_EQ(server.log[0], "Open:[Open(\"/docs/a.gal\")]");
    EXPECT_EQ(server.log[1], "Activate:[Activate()]");

    TempFolder folder;
    std::ofstream(folder.pathOf("doc.gal")) << "x";
    EXPECT_EQ(conversation.openFileSpec(folder.fileSpec("doc.gal")), kDdeReady);
    EXPECT_EQ(pathOfOpenCommand(server.log[2].substr(5)), folder.pathOf("doc.gal"));
    EXPECT_EQ(conversation.openFileSpec(FileSpec{0, 0x7FFFFFFF, "x"}), fnfErr);
}

TEST_F(DdeTest, PathsAreQuotedOrRefused) {
    TestServer server("Reader");
    DdeConversation conversation("Reader");
    const char* quoted[] = {
        "/docs/say \"hi\".gal",
        "/docs/a\")][Quit()][Open(\"b",
        "/docs/[brackets] and (parens).gal",
        "\"",
        "",
        "/docs/caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D.gal",  // non-ASCII bytes pass as they are
    };
    for (const char* path : quoted) {
        SCOPED_TRACE(path);
        server.log.clear();
        EXPECT_EQ(conversation.openPath(path), kDdeReady);
        ASSERT_EQ(server.log.size(), 2u);
        ASSERT_EQ(server.log[0].substr(0, 5), "Open:");
        EXPECT_EQ(pathOfOpenCommand(server.log[0].substr(5)), path) << "one command, the path whole";
    }
    for (const char* path : {"/docs/a\n[Quit()]", "/docs/tab\there", "/docs/\x7F"}) {
        server.log.clear();
        EXPECT_EQ(conversation.openPath(path), paramErr);
        EXPECT_TRUE(server.log.empty()) << "nothing sent";
    }
}

TEST_F(DdeTest, FailuresGiveTheirCodes) {
    // No server: the program is not started (its would-be launch leaves a mark).
    TempFolder folder;
    const std::string program = folder.pathOf("Marker");
    const std::string mark = folder.pathOf("started");
    std::ofstream(program) << "#!/bin/sh\ntouch '" << mark << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    {
        DdeConversation absent(program.c_str());
        EXPECT_EQ(absent.openPath("/docs/a.gal"), kDdeProgramNotStarted);
        EXPECT_EQ(absent.activate(), kDdeReady) << "activate reports nothing";
    }
    EXPECT_FALSE(std::filesystem::exists(mark)) << "no process started";

    // A server that answers the probe but not the requested topic.
    TestServer probeOnly("Narrow", {"System"});
    DdeConversation narrow("Narrow");
    EXPECT_EQ(narrow.openPath("/a"), kDdeNoConversation);

    // A server that refuses the request: 243, and every handle freed all the same.
    TestServer refusing("Refuser");
    refusing.refuse = true;
    DdeConversation refused("refuser.exe");
    EXPECT_EQ(refused.openPath("/a"), kDdeRequestFailed);
    EXPECT_EQ(refusing.log.size(), 1u) << "no activate after a failed open";

    EXPECT_EQ(shellOpen(program.c_str()), kDdeNotStarted);
    EXPECT_EQ(shellRun(String(program)), kDdeNotStarted);
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the shell starts nothing";
}

TEST_F(DdeTest, DefaultServerTakesWhicheverServesTheTopic) {
    EXPECT_EQ(sendToDefaultServer("/a"), kDdeProgramNotStarted);
    EXPECT_EQ(sendToDefaultServer(nullptr), kDdeReady);
    TestServer server("Anything");
    EXPECT_EQ(sendToDefaultServer("/docs/x"), kDdeReady);
    EXPECT_EQ(sendToDefaultServer(nullptr), kDdeReady);
    EXPECT_EQ(sendStringToDefaultServer(String("/docs/y")), kDdeReady);
    ASSERT_EQ(server.log.size(), 5u);
    EXPECT_EQ(server.log[2], "Activate:[Activate()]");
    EXPECT_EQ(server.log[3], "Open:[Open(\"/docs/y\")]");
    EXPECT_EQ(sendStringToDefaultServer(String(std::string(256, 'p'))), paramErr);
}

}  // namespace
