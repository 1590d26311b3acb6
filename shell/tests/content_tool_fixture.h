// A layout of a project with the content tool on, for commands that work on the current
// story: the tool, the current item, the alert log and the clipboard are put back after
// each test.
#pragma once

#include "items/current_item.h"
#include "shared/tests/shared_fixture.h"
#include "toolbox/alerts.h"
#include "toolbox/clipboard.h"
#include "undo/box_contents.h"

inline int32_t alertCountOf(AlertKind kind) {
    int32_t n = 0;
    for (const AlertRecord& r : AlertLog()) n += r.kind == kind;
    return n;
}

class ContentToolTest : public SharedContentTest {
protected:
    void SetUp() override {
        SharedContentTest::SetUp();
        savedTool_ = pendingTool;
        pendingTool = kContentTool;
    }
    void TearDown() override {
        pendingTool = savedTool_;
        storeCurrentItem(nullptr);
        AlertLogClear();
        if (OpenClipboard(0)) {
            EmptyClipboard();
            CloseClipboard();
        }
        SharedContentTest::TearDown();
    }

private:
    int16_t savedTool_ = 0;
};
