// The answers that the page-item copy code asks of shared content: whether a page item's
// text or picture is shared by its project. Start-up installs them.
#pragma once

#include <cstdint>

// Also registers the program's handler of hook 697, which relays changes of page items
// that shared items use to the modules on hook 694.
void installSharedContentTests();
// The handler of hook 697 alone (once for each run of the bus), for the built-in module.
int32_t installSharedContentChangeHook();
void removeSharedContentTests();

// What the reader of a 'C' document asks of the project's shared content about a story:
// the stored story or text item of the story answers, with its kind (a story item, kind 1,
// splits every box); a story the project's manager does not know is shared when it is
// held as shared content.
struct SharedStoryTests;
class ProjectObject;
SharedStoryTests sharedStoryTestsOf(ProjectObject* project);
