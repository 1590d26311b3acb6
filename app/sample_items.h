// The main job's page-items step: a layout with text boxes, picture boxes, lines and a
// group on its pages, and what each page holds, told in plain sentences.
#pragma once

#include <ostream>

// Needs the program started. Answers true when every item came out as it should.
bool printSamplePageItems(std::ostream& out);
