// The main job's page-items step: a layout with text boxes (two of them a chain),
// picture boxes, lines and a group on its pages, and what each page holds, told in plain
// sentences.
#pragma once

#include <functional>
#include <ostream>
#include <string_view>

class DocumentRecord;

// The story that the chain of text boxes shows (plain ASCII, so that it prints as it is).
inline constexpr std::u16string_view kSampleStoryText =
    u"Grow your own vegetables: sow lettuce in March, beans in May.\rHarvest all summer long.";

// Needs the program started. keep, when given, is handed the finished layout before it
// closes (the main job saves it). Answers true when every item came out as it should and
// keep answered true.
bool printSamplePageItems(std::ostream& out, const std::function<bool(DocumentRecord&)>& keep = {});
