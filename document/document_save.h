// Saving a project: the entry that the close question and the save command call. The
// document writer installs itself as the saver; until one is installed a save fails, so
// that nothing is taken for saved that was not written.
#pragma once

#include <cstdint>

class ProjectObject;

// The saver answers 0 when the project was written.
using ProjectSaver = int32_t (*)(ProjectObject* project);
// Installs the saver (null: none); answers the previous one.
ProjectSaver setProjectSaver(ProjectSaver saver);

// The answer of a save without a saver.
constexpr int32_t kNoProjectSaver = -4;

// Saves a project and, when it was written, marks it and its parts clean; 0 or the
// saver's error.
int32_t saveProject(ProjectObject* project);
// Saves the current document's project (for a layout without project: nothing to save
// apart from the layout, which a saver writes with a null project).
int32_t saveDocument(int32_t, int32_t, int32_t);
