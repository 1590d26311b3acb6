// Saving a project: the entry that the close question calls. It saves through the document
// writer (document/save/document_writer.h); tests may install a saver of their own.
#pragma once

#include <cstdint>

class ProjectObject;

// The saver answers 0 when the project was written.
using ProjectSaver = int32_t (*)(ProjectObject* project);
// Installs the saver (null: the document writer); answers the previous one.
ProjectSaver setProjectSaver(ProjectSaver saver);

// The answer of a save of nothing (no project and no current document).
constexpr int32_t kNoProjectSaver = -4;

// Saves a project and, when it was written, marks it and its parts clean; 0 or the
// saver's error.
int32_t saveProject(ProjectObject* project);
