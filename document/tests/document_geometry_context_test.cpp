// The document layer's answers to geometry, installed while the document table is up.
#include "document/document_geometry_context.h"

#include <gtest/gtest.h>

#include "document/startup_stage.h"
#include "document/tests/scoped_test_document.h"
#include "geometry/geometry_context.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "pictures/trace_progress.h"
#include "document/layout_view.h"
#include "document/display_toggles.h"

namespace {

static_assert(kTodaysFormatLevel == kCurrentFormatRevision,
              "the geometry tests stand for today's documents with the current revision");

TEST(DocumentGeometryContext, AnswersFromTheCurrentDocumentWhileTheTableIsUp) {
    // Taken before the scoped document exists, because creating it can bring the table up. The
    // last check applies only if the table was down at this point.
    const bool tableWasBuilt = documentTableBuilt();
    const int16_t savedStage = startupStage;
    {
        ScopedTestDocument doc;
        // One reference serves for all the checks: the answers are worked out at each call, so
        // they follow the changes made below.
        const GeometryContext& facts = geometryContext();
        ASSERT_EQ(&facts, &documentGeometryContext());
        ASSERT_NE(doc.record().layoutView, nullptr);

        doc.record().settings.formatRevision = 4;
        doc.record().layoutView->setViewScale(0x28000);
        EXPECT_EQ(facts.formatLevel(), 4);
        EXPECT_EQ(facts.viewScale(), 0x28000);
        startupStage = kStartupRunning;
        EXPECT_FALSE(facts.followsDocument()) << "not during start-up";
        startupStage = kStartupFinished;
        EXPECT_TRUE(facts.followsDocument());

        // The start-up stage still says finished here, so the false answer below comes from the
        // absent document alone. Format level and view scale fall back to fixed values.
        DocumentRecord* const previous = setCurrentDocument(nullptr);
        EXPECT_EQ(facts.formatLevel(), kExactFormatLevel);
        EXPECT_EQ(facts.viewScale(), kFixedOne);
        EXPECT_FALSE(facts.followsDocument());
        setCurrentDocument(previous);
        startupStage = savedStage;

        EXPECT_TRUE(facts.scalesAboutOrigin());
        // The toggles are a single shared instance, so the state is set back to 1 after the check.
        DisplayToggles::instance().setState(0, 0);
        EXPECT_FALSE(facts.scalesAboutOrigin());
        DisplayToggles::instance().setState(0, 1);

        EXPECT_EQ(geometryContext().progressAndCancel(1, 2), noErr);
        // A cancel word of zero reads as noErr, and any other value tried here comes back
        // unchanged. The word is set outside the document, so it is cleared by hand.
        setTraceCancelWord(-27);
        EXPECT_EQ(geometryContext().progressAndCancel(1, 2), -27);
        setTraceCancelWord(0);
    }
    if (!tableWasBuilt) {
        EXPECT_NE(&geometryContext(), &documentGeometryContext()) << "stopping the table takes its answers away";
    }
}

}  // namespace
