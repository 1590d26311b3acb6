// The main job's project step: makes a project of three layouts with pages and page
// labels, and tells in plain sentences what the project holds.
#pragma once

#include <ostream>

// Needs the program started (the document table and the hook bus up). Answers true when
// every step did what it should.
bool printSampleProject(std::ostream& out);
