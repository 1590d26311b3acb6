// The module data a project keeps: saved in a 'D' file as a part of its own (a 'C' file
// keeps none) and read back before modules hear that the project's parts are read; a file without the part gives a
// project without data; a part whose count or lengths it does not hold is damage.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "document/document_file_io.h"
#include "document/open/document_file_job.h"
#include "document/tests/project_images.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"

namespace {

using Blocks = std::map<std::pair<FourCharCode, int16_t>, std::vector<uint8_t>>;

Blocks blocksOf(const TagContainer& container) {
    Blocks out;
    for (const auto& [key, data] : container.entries())
        out[key] = data ? std::vector<uint8_t>(*data, *data + HandleSize(data)) : std::vector<uint8_t>{};
    return out;
}

Handle handleOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// What the project's data part holds when it is read, in the part's own words.
struct ModuleDataHookSeen {
    static inline Blocks atPartsRead;
    static int32_t onPartsRead(void* block) {
        const auto* b = static_cast<const ProjectReadBlock*>(block);
        if (ProjectObject* p = projectRegistry->projectById(static_cast<int32_t>(b->value)))
            atPartsRead = blocksOf(p->moduleData);
        return 0;
    }
};

class ProjectModuleData : public SavedProjectTest {
protected:
    void SetUp() override {
        SavedProjectTest::SetUp();
        ModuleDataHookSeen::atPartsRead.clear();
    }
};

TEST_F(ProjectModuleData, EveryBlockComesBackWithItsCodeIndexAndBytes) {
    std::vector<uint8_t> large(70000);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + 3);
    const Blocks stored = {
        {{fourCC("TIMR"), 0}, {0x49, 0x49, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xE8, 0x03, 0, 0}},
        {{fourCC("Xmod"), 7}, {}},
        {{fourCC("Xmod"), -1}, large},
        {{fourCC("Ymod"), 32767}, {0xFF}},
        {{fourCC("Ymod"), -32768}, {0, 1, 2}},
    };
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookProjectPartsRead, ModuleDataHookSeen::onPartsRead, kHookModeInTurn,
                                  kHookPriorityFirst, &handle),
              0);
    for (uint8_t letter : {uint8_t{'C'}, uint8_t{'D'}}) {
        SCOPED_TRACE(letter);
        ProjectObject* project = makeProject();
        for (const auto& [key, bytes] : stored) ASSERT_EQ(project->moduleData.set(key.first, key.second, handleOf(bytes)), noErr);
        HandleGuard image(projectImage(project, letter));
        ASSERT_NE(image.h, nullptr);
        projectRegistry->closeProject(project);
        int16_t code = 0;
        ProjectObject* read = openProjectImage(image.h, &code);
        ASSERT_NE(read, nullptr) << code;
        // A 'C' file keeps none: its modules' data stays with the project in memory only.
        const Blocks kept = letter >= 'D' ? stored : Blocks{};
        EXPECT_EQ(blocksOf(read->moduleData), kept);
        EXPECT_EQ(ModuleDataHookSeen::atPartsRead, kept) << "modules find the data when they hear of the read";
        projectRegistry->closeProject(read);
    }
    unregisterHookHandler(kHookProjectPartsRead, handle);
}

TEST_F(ProjectModuleData, AProjectWithoutDataWritesNoPartAndReadsNone) {
    ProjectObject* project = makeProject();
    HandleGuard image(projectImage(project, 'D'));
    ASSERT_NE(image.h, nullptr);
    projectRegistry->closeProject(project);
    {
        BlockDocumentFile file(nullptr, image.h, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        EXPECT_EQ(readLayoutDirectory(file, 'D').partOf(kProjectModuleDataPart), 0);
    }
    ProjectObject* read = openProjectImage(image.h);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->moduleData.empty());
    projectRegistry->closeProject(read);
}

// The part rewritten with what it cannot hold: the open fails and leaves no project.
TEST_F(ProjectModuleData, ACountOrALengthThePartDoesNotHoldIsDamage) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    };
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0x7F}, "the largest count and no block"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "a negative count"},
        {{1, 0, 0, 0, 'X', 'm', 'o', 'd', 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, "a block longer than its part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProjectObject* project = makeProject();
        ASSERT_EQ(project->moduleData.set(fourCC("Xmod"), 0, handleOf({1, 2, 3})), noErr);
        HandleGuard image(projectImage(project, 'D'));
        ASSERT_NE(image.h, nullptr);
        projectRegistry->closeProject(project);
        {
            BlockDocumentFile file(nullptr, image.h, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                                   kLittleEndianOrder);
            const int32_t part = readLayoutDirectory(file, 'D').partOf(kProjectModuleDataPart);
            ASSERT_NE(part, 0);
            ASSERT_NO_FATAL_FAILURE(replacePart(file, part, c.bytes));
        }
        int16_t code = 0;
        EXPECT_EQ(openProjectImage(image.h, &code), nullptr);
        EXPECT_NE(code, 0);
        EXPECT_EQ(projectRegistry->firstProject(), nullptr) << "nothing half read stays";
    }
}

}  // namespace
