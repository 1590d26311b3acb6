/*
 * Loads small test modules from shared libraries and checks how they are entered in the module
 * table, reached by hooks and refused when unsuitable. Loading a module gives it an index and an
 * id, but its handlers exist only after runModuleMains has called its main routine, so tests load
 * first, run the mains and then send messages. The fixture starts and stops the module system
 * around a test, which leaves the program as entry 0 of the table. Failures to load arrive as
 * ApiError exceptions with a code and a text.
 */
#include "modules/module_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "geometry/shape_handle.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"

namespace {

// TEST_MODULE_DIR is a macro supplied by the build and names the folder that holds the test
// modules.
std::string modulePath(const char* name) {
    return std::string(TEST_MODULE_DIR) + "/" + name + ".so";
}

// The block that goes to the handlers of hook 600. Test and modules are separate binaries and have
// to agree on it byte for byte: value at 8, index at 12, answer at 16, 24 bytes in all. The
// assertion below stops the build if value or answer moves.
struct Message600 {
    uint8_t header[8];
    int32_t value;
    int16_t index;
    uint8_t pad[2];
    uint8_t answer;
    uint8_t rest[7];
};
static_assert(offsetof(Message600, value) == 8 && offsetof(Message600, answer) == 16);

class ModuleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { startModuleSystem(); }
    void TearDown() override { stopModuleSystem(); }
};

TEST_F(ModuleLoaderTest, LoadedModulesAnswerTheirMessages) {
    int16_t good = loadModule(modulePath("good_module"));
    int16_t second = loadModule(modulePath("second_module"));
    // Entry 0 is the program, so the first loaded module gets 1, and two modules make a count of
    // 3.
    EXPECT_EQ(good, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(moduleTable().count(), 3);
    EXPECT_EQ(std::memcmp(moduleTable().idEntry(good).code, "TSTa", 4), 0);
    EXPECT_EQ(moduleTable().record(good).apiLevel, kModuleApiLevel);
    EXPECT_EQ(ModuleNameAt(good), "good_module") << "its file's name";
    EXPECT_EQ(ModuleNameAt(0), "VKVT") << "the program, named by its code";
    EXPECT_EQ(ModuleNameAt(3), "") << "no module there";
    EXPECT_EQ(moduleIndexOf(moduleIdOf("TSTa")), good);
    EXPECT_EQ(moduleIndexOf(moduleIdOf("TSTb")), good) << "three id characters: TST";

    EXPECT_EQ(countHookHandlers(600), 0) << "handlers come from the main routines";
    runModuleMains();
    EXPECT_EQ(countHookHandlers(600), 2);
    EXPECT_EQ(moduleTable().record(good).state, kModuleRunning);

    Message600 block{};
    block.value = 5;
    moduleSend(moduleIdOf("TSTa"), 600, &block, 0, 0);
    // The expected values agree with handlers that double the value and add one: 5 gives 11 after
    // one handler, and a second one would have made it 23. Below, 0 passes through both modules as
    // 1 and then 3, and through the second alone as 1.
    EXPECT_EQ(block.value, 11) << "only the first module with the id";
    EXPECT_EQ(block.index, good);
    EXPECT_EQ(block.answer, 1);

    Message600 toAll{};
    callHookHandlers(kHookAllModules, 600, &toAll, 0, nullptr);
    EXPECT_EQ(toAll.value, 3);

    Message600 toSecond{};
    callHookHandlers(second, 600, &toSecond, 0, nullptr);
    EXPECT_EQ(toSecond.value, 1);

    ModuleServices* services = moduleServices(good);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(*services->callbackTable, moduleCallbackTable());
    EXPECT_NE(moduleCallbackTable(), nullptr);
}

// The handler of hook 601 makes an empty shape by calling back into the program and leaves its
// reference in the block as a 32-bit number. The test turns that number back into a handle and
// disposes of it, so the shape belongs to the caller.
TEST_F(ModuleLoaderTest, ModulesCallTheProgramThroughTheFunctionTable) {
    int16_t good = loadModule(modulePath("good_module"));
    runModuleMains();
    Message600 block{};
    callHookHandlers(good, 601, &block, 0, nullptr);
    Handle shape = Handle::fromRef(static_cast<uint32_t>(block.value));
    ASSERT_TRUE(HandleIsValid(shape));
    EXPECT_TRUE(isEmptyShape(shape));
    HandleDispose(shape);
}

TEST_F(ModuleLoaderTest, BadModulesAreRefusedAndLeaveNothingBehind) {
    // Loaded first so that the case naming the same module again meets an id that is already
    // taken.
    loadModule(modulePath("good_module"));
    struct Case {
        std::string path;
        int32_t code;
        const char* why;
    };
    const Case cases[] = {
        {modulePath("no_entry_module"), kModuleNoEntry, "no galleyModuleEntry"},
        {modulePath("program_id_module"), kModuleBadId, "the program's own"},
        {modulePath("unprintable_id_module"), kModuleBadId, "printable"},
        {modulePath("good_module"), kModuleBadId, "loaded already"},
        {modulePath("newer_module"), kModuleBadApiLevel, "level 99"},
        {modulePath("failing_module"), kModuleEntryFailed, "answered 7"},
        {modulePath("missing_module"), kModuleOpenFailed, "missing_module"},
        {TEST_MODULE_DIR, kModuleOpenFailed, "refused"},
        {"libm.so.6", kModuleOpenFailed, "libm.so.6"},  // not searched for on the library path
        {"", kModuleOpenFailed, "names no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            loadModule(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const ApiError& e) {
            EXPECT_EQ(e.code(), c.code);
            const std::string text = e.what();
            EXPECT_NE(text.find(c.path), std::string::npos) << text;
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
        }
        // The program and the first module remain. The index the refused module would have had, 2,
        // must have no services.
        EXPECT_EQ(moduleTable().count(), 2);
        EXPECT_EQ(moduleServices(2), nullptr);
    }
    runModuleMains();
    EXPECT_EQ(countHookHandlers(600), 1) << "refused modules registered nothing";
}

// A main that fails leaves its module in the table but takes it out of the calls. Raising the hook
// for that index gives 0, as for a module without handlers, and the block comes back untouched.
// The id lookup finds the good module first, because both ids begin with TST.
TEST_F(ModuleLoaderTest, AModuleWhoseMainFailsIsNoLongerCalled) {
    int16_t good = loadModule(modulePath("good_module"));
    int16_t failing = loadModule(modulePath("failing_main_module"));
    runModuleMains();
    EXPECT_EQ(moduleTable().record(good).state, kModuleRunning);
    EXPECT_EQ(moduleTable().record(failing).state, kModuleFailed);
    EXPECT_EQ(moduleTable().record(failing).callable, 0);
    EXPECT_EQ(countHookHandlers(600), 1);
    EXPECT_EQ(moduleIndexOf(moduleIdOf("TSTe")), good) << "still loaded, same id as TSTa";
    Message600 block{};
    EXPECT_EQ(callHookHandlers(failing, 600, &block, 0, nullptr), 0);
    EXPECT_EQ(block.answer, 0);
    runModuleMains();  // mains run once
    EXPECT_EQ(moduleTable().record(failing).state, kModuleFailed);
}

TEST(ModuleLoaderDown, NothingLoadsBeforeTheModuleSystemIsUp) {
    // There is no fixture here. The explicit stop makes the outcome independent of the tests that
    // ran before.
    stopModuleSystem();
    try {
        loadModule(modulePath("good_module"));
        ADD_FAILURE() << "loaded";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), kModuleSystemDown);
    }
    EXPECT_NE(registerModuleMain([](ModuleServices*) { return 0; }, 1, 900, 0), 0);
}

}  // namespace
