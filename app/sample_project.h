// The main job's project step: makes a project of three layouts with pages and page
// labels, and tells in plain sentences what the project holds.
#pragma once

#include <initializer_list>
#include <ostream>

#include "document/document_index.h"
#include "toolbox/types.h"

class ItemObject;
class ProjectObject;

// Needs the program started (the document table and the hook bus up). Answers true when
// every step did what it should.
bool printSampleProject(std::ostream& out);

// Adds a layout to the project with document spreads of the given page counts; its index,
// or a negative value when no slot was free.
DocumentIndex addSampleLayout(ProjectObject* project, const char* name, std::initializer_list<int16_t> pages);

// Gives an item the look a newly drawn item has: its background, frame and gap colours
// at full shade and fully opaque, a black frame (or line) of the width (0 for none) and
// white gaps. A made item's record starts all zero, which would draw it fully clear.
void giveSampleItemLook(ItemObject& item, Fixed frameWidth);
