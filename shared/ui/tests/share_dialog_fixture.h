// A project for tests that run the share dialog: the program's resources, fresh
// preferences (no remembered choices), the kinds' names and the program's option panes,
// and a picture box with picture data.
#pragma once

#include <cstring>
#include <memory>

#include "fileformat/tests/program_resources.h"
#include "items/item_predicates.h"
#include "pictures/picture_registry.h"
#include "shared/shared_kind_registry.h"
#include "shared/tests/shared_fixture.h"
#include "shared/ui/share_dialog.h"
#include "toolbox/alerts.h"
#include "toolbox/memory.h"

class ShareDialogFixture : public SharedContentTest {
protected:
    void SetUp() override {
        SharedContentTest::SetUp();
        prefs_ = std::make_unique<ScopedFreshPreferences>();
        sharedKindRegistry().refreshAllKindNames();
        installShareOptionHandlers();
        clearUndoAndHistory();
        DialogScriptClear();
        DialogLogClear();
    }
    void TearDown() override {
        removeShareOptionHandlers();
        DialogScriptClear();
        AlertLogClear();
        clearUndoAndHistory();
        manager().clear();
        prefs_.reset();
        SharedContentTest::TearDown();
    }
    ItemObject* pictureBox(int32_t id) {
        ItemObject* box = put(kItemPictureBox, id);
        PictureContent* content = pictureRegistryOfItem(box)->createContent(kReasonDocumentBox, box, nullptr, -1);
        const char bytes[] = "picture bytes";
        EXPECT_EQ(HandleNewInto(&content->data, sizeof bytes), noErr);
        std::memcpy(*content->data, bytes, sizeof bytes);
        return box;
    }

    ScopedProgramResources resources_;
    std::unique_ptr<ScopedFreshPreferences> prefs_;
};
