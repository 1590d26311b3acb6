// The save options of a project: what needs writing, when the target is asked for, the file
// type a reply names, and the codes of the save dialog's version popup.
#include <gtest/gtest.h>

#include <cstring>

#include "document/modified_state.h"
#include "document/save/save_options.h"
#include "document/tests/project_test_support.h"

namespace {

class SaveOptionsTest : public ProjectTest {};

TEST_F(SaveOptionsTest, WhatNeedsWritingAndAsking) {
    ProjectObject* project = newProject("Plan");
    DocumentRecord& layout = record(addLayout(project, "One"));
    project->setProjectModifiedState(0);
    setDocumentModifiedState(layout, 0);
    {
        SaveOptions options(project, nullptr, 0, false);
        EXPECT_FALSE(options.needsWrite());
        EXPECT_TRUE(options.needsSaveDialog()) << "no current file";
        EXPECT_EQ(options.formatLetter, 'D');
        EXPECT_EQ(options.fileTypeCode, kProjectTypeCode);
    }
    layout.versionLetter = 'B';
    {
        SaveOptions options(project, nullptr, 0, false);
        EXPECT_EQ(options.lowestVersion, 'B');
        EXPECT_EQ(options.formatLetter, 'D') << "a layout at 'B' is written at 'D'";
        EXPECT_TRUE(options.needsWrite());
    }
    layout.versionLetter = 'C';
    {
        SaveOptions options(project, nullptr, 0, false);
        EXPECT_EQ(options.formatLetter, 'C');
    }
    layout.versionLetter = 'D';
    layout.saveFacts.templateKind = true;
    {
        SaveOptions options(project, nullptr, kSaveAsMode, false);
        EXPECT_EQ(options.saveFlags & kSaveTemplate, 0u) << "the project's own flag decides";
        project->saveFacts.isTemplate = true;
    }
    SaveOptions options(project, nullptr, 0, false);
    EXPECT_EQ(options.fileTypeCode, kProjectTemplateTypeCode);
    EXPECT_TRUE(options.needsWrite());
}

TEST_F(SaveOptionsTest, ReplyFileTypes) {
    ProjectObject* project = newProject("Plan");
    addLayout(project, "One");
    struct Case { int16_t index; int16_t wantIndex; int16_t wantWord; };
    for (const Case& c : {Case{1, 1, 1}, Case{-3, 0, -3}, Case{12, 0, 12}, Case{2, 0, 0}}) {
        Handle reply = makeSaveReply(c.index, 0, 0, "plan.jvk");
        SaveOptions options(project, reply, 0, false);
        int16_t word = 0;
        std::memcpy(&word, *reply, sizeof word);
        EXPECT_EQ(options.fileTypeIndex, c.wantIndex) << c.index;
        EXPECT_EQ(word, c.wantWord) << c.index;
        HandleDispose(reply);
    }
    EXPECT_EQ(fileTypeSuffix(kProjectTypeCode), "jvk");
    EXPECT_EQ(fileTypeCodeAt(99), kProjectTypeCode);
    EXPECT_EQ(fileTypeLookup(kDocumentTemplateTypeCode), 3);
}

// The stamps of a save from the millisecond tick count, at its edges: the count wraps in
// 32 bits once multiplied by 3, and a code of 0x8000 and above reads as negative.
TEST_F(SaveOptionsTest, TimeStamps) {
    struct Case { uint32_t millis; int16_t word; int32_t code; };
    const Case cases[] = {
        {1000000, 0x3075, 1875},
        {0, 0, 0},
        {17476267, 0, -32768},                  // t = 1,048,576
        {0xFFFFFFFFu, 0x285C, -2622},           // 3 x ms wraps: t = 85,899,345
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saveTimeStampWord(c.millis), c.word) << c.millis;
        EXPECT_EQ(saveTimeStampCode(c.millis), c.code ^ kSaveStampCodeMask) << c.millis;
    }
}

}  // namespace
