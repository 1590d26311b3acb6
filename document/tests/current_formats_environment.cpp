// Opening a document composes its text, which leaves the program-wide current paragraph
// format holding its tab stops; the program clears it before it ends, and so do these tests.
#include <gtest/gtest.h>

#include "text/stories/story_operations.h"

namespace {

class CurrentFormatsEnvironment : public testing::Environment {
public:
    void TearDown() override { clearCurrentParagraphFormat(); }
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new CurrentFormatsEnvironment);

}  // namespace
