// Projects written into memory as a save writes them, and opened again from there, with
// a fixture whose projects can be saved (a preference record, the program's resources).
#pragma once

#include <cstring>

#include "document/open/open_document.h"
#include "document/project_registry.h"
#include "document/save/document_writer.h"
#include "document/tests/filled_layout.h"
#include "document/tests/project_test_support.h"
#include "fileformat/tests/program_resources.h"
#include "modules/app_preferences.h"

// The project written into memory as a save in the letter writes it (modules told), or
// null when the save failed.
inline Handle projectImage(ProjectObject* project, uint8_t letter) {
    Handle image = HandleNew(0);
    if (saveStepResult([&] { DocumentWriter().saveProjectVersionToHandle(project, image, letter); }) != noErr)
        HandleDisposeClear(&image);
    return image;
}
// The project a copy of the image opens as, with the open's code (null when it fails).
inline ProjectObject* openProjectImage(Handle image, int16_t* code = nullptr) {
    Handle copy = HandleNew(HandleSize(image));
    if (!copy) return nullptr;
    std::memcpy(*copy, *image, static_cast<size_t>(HandleSize(image)));
    int32_t projectId = -1;
    const int16_t answer = openDocumentFromMemory(copy, 0, "Image", 0, &projectId, nullptr);
    if (code) *code = answer;
    return answer == 0 ? projectRegistry->projectById(projectId) : nullptr;
}

class SavedProjectTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        preferences_ = HandleNew(kAppPreferencesSize);
        std::memset(*preferences_, 0, kAppPreferencesSize);
        previous_ = appPreferences();
        setAppPreferences(preferences_);
    }
    void TearDown() override {
        ProjectTest::TearDown();
        setAppPreferences(previous_);
        HandleDispose(preferences_);
    }
    // A new project of one filled layout.
    ProjectObject* makeProject() {
        ProjectObject* project = newProject("Saved");
        fillLayout(record(addLayout(project, "First")));
        return project;
    }
    Handle preferences_ = nullptr, previous_ = nullptr;
    ScopedProgramResources resources_;
};
