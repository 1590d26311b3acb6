// The hook bus serves the file layer's seams: a started background reader is polled on
// the periodic hook, and chunks of tags the program does not know reach the modules.
#include "modules/file_layer_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fileformat/background_reader.h"
#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/tagged_chunk.h"
#include "modules/hook_bus.h"
#include "modules/module_loader.h"
#include "toolbox/files.h"
#include "toolbox/tests/temp_file.h"

namespace {

constexpr int16_t kPeriodicHook = 10;

// The module system is taken down before it is started, so a test does not inherit handlers or
// modules from an earlier one in the same process.
class FileLayerHooks : public testing::Test {
protected:
    void SetUp() override {
        stopModuleSystem();
        startModuleSystem();
        runModuleMains();
    }
    void TearDown() override { stopModuleSystem(); }
};

TEST_F(FileLayerHooks, AStartedReaderIsPolledOnThePeriodicHook) {
    char name[] = "/tmp/galley_hooks_XXXXXX";
    makeTempFile(name);
    int16_t ref = 0;
    ASSERT_EQ(FileOpenPath(name, true, &ref), noErr);
    {
        // The inner scope ends the file object before FileClose gives up the ref that it works on.
        BlockDocumentFile file(nullptr, ref, false, newFormatHandler('C'), 2, kLittleEndianOrder);
        for (int i = 0; i < 3; ++i) {
            int32_t id = 0, n = 1024;
            uint8_t record[1024] = {static_cast<uint8_t>(i)};
            ASSERT_EQ(file.allocateBlock(&id), noErr);
            file.writeBlock(id, record, &n);
        }
        file.flush();
    }
    FileClose(ref);
    ASSERT_EQ(FileOpenPath(name, false, &ref), noErr);

    // The count is taken as a baseline because module mains may have registered handlers on this
    // hook already.
    const int16_t before = countHookHandlers(kPeriodicHook);
    {
        BlockDocumentFile file(nullptr, ref, false, newFormatHandler('C'), 2, kLittleEndianOrder);
        file.startBackgroundReading();
        BackgroundReader* reader = file.stream().backgroundReader();
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(countHookHandlers(kPeriodicHook), before + 1);
        // Joining waits for the worker thread to finish, so readyCount no longer changes by itself
        // and the drop to 0 below can come only from the hook call.
        reader->worker()->join();
        ASSERT_GT(reader->worker()->readyCount(), 0u);
        callHookHandlers(kHookAllModules, kPeriodicHook, nullptr, 0, nullptr);
        EXPECT_EQ(reader->worker()->readyCount(), 0u) << "the hook's call handed the buffers back";
    }
    EXPECT_EQ(countHookHandlers(kPeriodicHook), before) << "the reader's registration went with it";
    FileClose(ref);
    removeTempFile(name);
}

TEST_F(FileLayerHooks, ChunksOfUnknownTagsGoToTheModules) {
    static std::vector<FourCharCode> offered;
    // The vector is static so that the lambda can use it without a capture and still convert to a
    // plain function pointer. It outlives a test run, hence the clear when tests are repeated.
    offered.clear();
    auto record = [](void* block) -> int32_t {
        offered.push_back(static_cast<SwapChunkHookBlock*>(block)->tag);
        return 0;
    };
    ASSERT_EQ(registerHookHandler(kSwapChunkHook, record, kHookModeInTurn, kHookPriorityProgram, nullptr), 0);
    // One big-endian chunk of format 68: length, tag, four more bytes, the data.
    const uint8_t bytes[] = {0, 0, 0, 2, 'Q', 'Q', 'Q', 'Q', 0xEE, 0xEE, 0xEE, 0xEE, 0xAB, 0xCD};
    // The length field counts just the data: 4 + 4 + 4 + 2 gives the 14 bytes, with a length of 2.
    Handle h = HandleNew(sizeof bytes);
    memcpy(*h, bytes, sizeof bytes);
    swapTextChunks(68, h, 1);
    EXPECT_EQ(offered, std::vector<FourCharCode>{fourCC("QQQQ")});
    HandleDispose(h);
}

}  // namespace
