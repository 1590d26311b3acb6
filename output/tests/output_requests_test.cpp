// The output requests of add-on modules: made, read, changed and disposed through the
// entries of the function table, the hooks around them, and each entry's argument errors
// (stale references included) against their codes and the error pair.
#include "output/output_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "document/tests/scoped_test_document.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "output/output_error.h"
#include "toolbox/api_error.h"

namespace {

struct Raised {
    int16_t hook;
    uint32_t value;
    int32_t documentId;
};
std::vector<Raised> gRaised;

class OutputRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        gRaised.clear();
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(kHookOutputRequestMade, note<kHookOutputRequestMade>, 1, 100, &handle), 0);
        ASSERT_EQ(registerHookHandler(kHookOutputRequestDisposed, note<kHookOutputRequestDisposed>, 1, 100, &handle), 0);
        ASSERT_EQ(registerHookHandler(kHookOutputRequestForDocument, note<kHookOutputRequestForDocument>, 1, 100, &handle),
                  0);
        ASSERT_EQ(registerHookHandler(kHookOutputForDocument, note<kHookOutputForDocument>, 1, 100, &handle), 0);
    }
    void TearDown() override { stopHookBus(); }
    template <int16_t Hook>
    static int32_t note(void* block) {
        const auto* words = static_cast<const uint32_t*>(block);
        gRaised.push_back({Hook, words[2], int32_t(words[3])});
        return 0;
    }
    ScopedTestDocument doc;
};

TEST_F(OutputRequestsTest, AModuleMakesReadsChangesAndDisposesARequest) {
    uint32_t request = 0;
    ASSERT_EQ(apiNewOutputRequest(0x50524E54, &request), 0);
    ASSERT_NE(request, 0u);
    ASSERT_EQ(gRaised.size(), 1u);
    EXPECT_EQ(gRaised[0].hook, kHookOutputRequestMade);
    EXPECT_EQ(gRaised[0].value, request);
    int32_t code = 0;
    uint32_t flags = 1;
    EXPECT_EQ(apiOutputRequestCode(request, &code), 0);
    EXPECT_EQ(code, 0x50524E54);
    EXPECT_EQ(apiOutputRequestFlags(request, &flags), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(apiSetOutputRequestFlags(request, 0xFFFFFFFFu), 0);
    EXPECT_EQ(apiOutputRequestFlags(request, &flags), 0);
    EXPECT_EQ(flags, 0xFFFFFFFFu);
    // Values by name: one never set reads 0; a name set twice keeps its first value.
    // Names of static storage: a stack address may still carry another test's reference.
    static const String name("copies"), other("unset");
    int32_t value = -1;
    EXPECT_EQ(apiOutputRequestValue(request, other.ref(), &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(apiSetOutputRequestValue(request, name.ref(), INT32_MIN), 0);
    try {
        apiSetOutputRequestValue(request, name.ref(), 7);
        ADD_FAILURE() << "a name set twice";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.code(), kOutputNotAccepted);
        EXPECT_EQ(e.info().line, kOutputRequestValueTaken);
    }
    EXPECT_EQ(apiOutputRequestValue(request, name.ref(), &value), 0);
    EXPECT_EQ(value, INT32_MIN);
    // The file: none at first, then a copy of what was given, which the caller owns.
    FileSpec* file = reinterpret_cast<FileSpec*>(1);
    EXPECT_EQ(apiOutputRequestFile(request, &file), 0);
    EXPECT_EQ(file, nullptr);
    FileSpec given;
    given.volume = 0, given.folder = 0, given.name = "out.ps";
    EXPECT_EQ(apiSetOutputRequestFile(request, &given), 0);
    given.name = "changed";
    EXPECT_EQ(apiOutputRequestFile(request, &file), 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->volume, 0);
    EXPECT_EQ(file->folder, 0);
    EXPECT_EQ(file->name, "out.ps");
    delete file;
    // A file the file layer cannot resolve is refused with the layer's error; the old stays.
    given.name.clear();
    EXPECT_THROW(apiSetOutputRequestFile(request, &given), ApiError);
    ASSERT_EQ(apiOutputRequestFile(request, &file), 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "out.ps");
    delete file;
    EXPECT_EQ(apiSetOutputRequestFile(request, nullptr), 0);
    EXPECT_EQ(apiOutputRequestFile(request, &file), 0);
    EXPECT_EQ(file, nullptr);
    // Handed on for a document, and a value for it.
    const int32_t id = doc.record().documentId;
    EXPECT_EQ(apiOutputRequestForDocument(request, id), 0);
    EXPECT_EQ(apiOutputForDocument(42, id), 0);
    ASSERT_EQ(gRaised.size(), 3u);
    EXPECT_EQ(gRaised[1].hook, kHookOutputRequestForDocument);
    EXPECT_EQ(gRaised[1].value, request);
    EXPECT_EQ(gRaised[1].documentId, id);
    EXPECT_EQ(gRaised[2].hook, kHookOutputForDocument);
    EXPECT_EQ(gRaised[2].value, 42u);
    EXPECT_EQ(apiDisposeOutputRequest(request), 0);
    ASSERT_EQ(gRaised.size(), 4u);
    EXPECT_EQ(gRaised[3].hook, kHookOutputRequestDisposed);
    EXPECT_EQ(gRaised[3].value, request);
    // Disposed, the reference names nothing.
    EXPECT_EQ(outputRequestOf(request), nullptr);
    EXPECT_EQ(apiDisposeOutputRequest(request), kApiNoObject);
    // The table holds the entries.
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    EXPECT_EQ(moduleSlotObject(*table, moduleSlot::apiNewOutputRequest), reinterpret_cast<const void*>(&apiNewOutputRequest));
}

// Each entry's argument errors: the code returned is the one the error pair holds, and
// nothing is raised for a refused call.
TEST_F(OutputRequestsTest, EachEntryRefusesItsBadArguments) {
    uint32_t live = 0, stale = 0;
    ASSERT_EQ(apiNewOutputRequest(1, &live), 0);
    ASSERT_EQ(apiNewOutputRequest(2, &stale), 0);
    ASSERT_EQ(apiDisposeOutputRequest(stale), 0);
    // A reference of another kind of object is no request.
    static int other = 0;
    const uint32_t foreign = ObjectRefOf(&other, 0x464F5247);
    static const String name("n");
    int32_t i = 0;
    uint32_t u = 0;
    FileSpec* file = nullptr;
    const int32_t id = doc.record().documentId;
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    const Case cases[] = {
        {"new with code 0", [&] { return apiNewOutputRequest(0, &u); }, 4},
        {"new without out", [&] { return apiNewOutputRequest(1, nullptr); }, 5},
        {"code of a stale request", [&] { return apiOutputRequestCode(stale, &i); }, 4},
        {"code of another kind", [&] { return apiOutputRequestCode(foreign, &i); }, 4},
        {"code of none", [&] { return apiOutputRequestCode(0, &i); }, 4},
        {"code without out", [&] { return apiOutputRequestCode(live, nullptr); }, 5},
        {"flags of a stale request", [&] { return apiOutputRequestFlags(stale, &u); }, 4},
        {"flags without out", [&] { return apiOutputRequestFlags(live, nullptr); }, 5},
        {"set flags of a stale request", [&] { return apiSetOutputRequestFlags(stale, 1); }, 4},
        {"value of a stale request", [&] { return apiOutputRequestValue(stale, name.ref(), &i); }, 4},
        {"value without name", [&] { return apiOutputRequestValue(live, 0, &i); }, 5},
        {"value without out", [&] { return apiOutputRequestValue(live, name.ref(), nullptr); }, 6},
        {"set value of a stale request", [&] { return apiSetOutputRequestValue(stale, name.ref(), 1); }, 4},
        {"set value without name", [&] { return apiSetOutputRequestValue(live, 0, 1); }, 5},
        {"file of a stale request", [&] { return apiOutputRequestFile(stale, &file); }, 4},
        {"file without out", [&] { return apiOutputRequestFile(live, nullptr); }, 5},
        {"set file of a stale request", [&] { return apiSetOutputRequestFile(stale, nullptr); }, 4},
        {"dispose a stale request", [&] { return apiDisposeOutputRequest(stale); }, 4},
        {"dispose another kind", [&] { return apiDisposeOutputRequest(foreign); }, 4},
        {"for document: stale request", [&] { return apiOutputRequestForDocument(stale, id); }, 4},
        {"for document: id -1", [&] { return apiOutputRequestForDocument(live, -1); }, 5},
        {"for document: unknown id", [&] { return apiOutputRequestForDocument(live, 0x7FFFFFFF); }, 5},
        {"output: value 0", [&] { return apiOutputForDocument(0, id); }, 4},
        {"output: id -1", [&] { return apiOutputForDocument(1, -1); }, 5},
        {"output: unknown id", [&] { return apiOutputForDocument(1, 0x7FFFFFFF); }, 5},
    };
    gRaised.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_TRUE(gRaised.empty());
    // A good call clears the pair.
    EXPECT_EQ(apiOutputRequestCode(live, &i), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(apiDisposeOutputRequest(live), 0);
    ObjectRefRelease(&other);
}

}  // namespace
