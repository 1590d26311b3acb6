/*
 * Checks that the phases of a composition job share its state live, and that a box's line list can
 * be read through a view which leaves ownership with the box. Each test builds a box or list
 * locally, changes it by one route and reads it back by another. Phases reach the job, its values
 * and its resume records through their context, or the program-wide default context when they have
 * no collaborator. The last test covers the glyph items themselves: lookup by text position,
 * refused edits, flags, copying and reset.
 */
#include <gtest/gtest.h>

#include "items/text_box_item.h"
#include "text/composition/composition_context.h"

namespace {

// A phase as the job embeds them: it reaches the job through its context.
class ProbePhase : public CompositionPhase {
public:
    // CompositionContext is a virtual base, so this most derived class has to construct it itself;
    // the job therefore goes to both initializers.
    ProbePhase(CompositionJob* job, CompositionContext* collaborator)
        : CompositionContext(job), CompositionPhase(job, collaborator) {}
};

TEST(CompositionContext, PhasesReadTheLiveJobState) {
    TextBoxItem box;
    box.lines.settingWord = 40;  // the list's text start
    CompositionJob job(&box);
    ProbePhase first(&job, nullptr);
    ProbePhase second(&job, &first);

    EXPECT_EQ(first.lineList(), &box.lines);
    EXPECT_EQ(first.textStart(), 40);
    EXPECT_EQ(first.box(), &box);
    EXPECT_NE(first.columnLayout(), nullptr);

    // What one phase leaves, the next sees at once: nothing is cached.
    first.setValue(3, 77);
    job.compositionVersion = 8;
    job.autoFit.result = 2;
    box.lines.settingWord = 41;
    EXPECT_EQ(second.value(3), 77);
    EXPECT_EQ(second.compositionVersion(), 8);
    EXPECT_TRUE(second.autoFitResizes());
    EXPECT_EQ(second.textStart(), 41);
    // Zero and negative results both mean that nothing is resized, unlike the 2 set above.
    for (int16_t r : {0, -1}) {
        job.autoFit.result = r;
        EXPECT_FALSE(second.autoFitResizes()) << r;
    }
    EXPECT_EQ(second.value(kJobValueCount), 0) << "an index outside the values answers 0";

    // A phase without its own collaborator answers the program-wide default.
    EXPECT_EQ(&first.collaborator(), &defaultCompositionContext());
    EXPECT_EQ(&second.collaborator(), static_cast<CompositionContext*>(&first));
    EXPECT_FALSE(first.collaborator().hasLineList());
    EXPECT_EQ(first.collaborator().compositionVersion(), 0);

    // Ownership of the record moves with the call, so from then on it is reached through the job,
    // where area[2] is still 3.
    auto record = std::make_unique<CompositionResumeRecord>();
    record->area = {1, 2, 3, 4};
    second.handOverRange(std::move(record));
    ASSERT_EQ(job.resumeDepth(), 1);
    EXPECT_EQ(job.resumeRecord(0)->area[2], 3);
    first.collaborator().handOverRange(std::make_unique<CompositionResumeRecord>());
    EXPECT_EQ(job.resumeDepth(), 1) << "the default context drops what it is handed";
}

TEST(LineListView, ForwardsToTheBoxListAndOwnsNothing) {
    TextBoxItem box;
    {
        LineListView view;
        ASSERT_EQ(itemLineListView(&box, &view), &view);
        EXPECT_EQ(view.list(), &box.lines);
        EXPECT_EQ(view.lineCount(), 0);
        EXPECT_EQ(view.itemCount(), 0);
        // Without items no position is covered, not even the text start.
        EXPECT_FALSE(view.containsPosition(0));
    }
    box.lines.appendLine(LineRecord{.position = 7});
    box.lines.appendItem(0, 3);
    box.lines.appendItem(3, 2);
    box.lines.state = 3;
    {
        LineListView view;
        itemLineListView(&box, &view);
        EXPECT_EQ(view.lineCount(), 1);
        EXPECT_EQ(view.itemCount(), 2);
        EXPECT_EQ(view.compositionState(), 3);
        // The -1 shows whether the call writes the cluster. Position 4 lies in the item [3,5),
        // which is a single glyph, hence 1; position 5 is past the end and resets it to 0.
        int32_t cluster = -1;
        EXPECT_EQ(view.glyphIndexAt(4, &cluster), 1);
        EXPECT_EQ(cluster, 1);
        EXPECT_EQ(view.glyphIndexAt(5, &cluster), -1);
        EXPECT_EQ(cluster, 0);
    }
    EXPECT_EQ(box.lines.lineCount(), 1) << "destroying a view leaves the list";
    EXPECT_EQ(box.lines.itemCount(), 2);

    LineListView none;
    EXPECT_EQ(itemLineListView(nullptr, &none)->list(), nullptr);
    EXPECT_EQ(none.lineCount(), 0);
}

TEST(LineItemList, GlyphItemsFindTheirClusters) {
    LineItemList list;
    list.settingWord = 100;
    // Items: [100,102) [102] [102] (a cluster of two glyphs) [103,106).
    list.appendItem(100, 2);
    list.appendItem(102, 1);
    list.appendItem(102, 1);
    list.appendItem(103, 3);
    struct Case {
        int32_t position, index, cluster;
    };
    // The cluster is the number of glyph items sharing the characters, not an offset: 102 answers
    // the first of its two items with 2, while 105, the last character of [103,106), answers 1.
    const Case cases[] = {{99, -1, 0}, {100, 0, 1}, {101, 0, 1}, {102, 1, 2}, {103, 3, 1}, {105, 3, 1}, {106, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        int32_t cluster = -1;
        EXPECT_EQ(list.glyphIndexAt(c.position, &cluster), c.index);
        EXPECT_EQ(cluster, c.cluster);
    }
    EXPECT_EQ(list.findItem(103, 0, 2), -1) << "only the items of the range are searched";

    // Two empty items at index 1 make six. Inserting at 7 or deleting 5 and 6 would pass the end,
    // so both are refused whole, and deleting the two empty items puts the one at 103 back at
    // index 3.
    ASSERT_TRUE(list.insertItems(1, 2));
    EXPECT_EQ(list.itemCount(), 6);
    EXPECT_EQ(list.item(1).charCount, 0);
    EXPECT_FALSE(list.insertItems(7, 1));
    EXPECT_FALSE(list.deleteItems(5, 2));
    ASSERT_TRUE(list.deleteItems(1, 2));
    EXPECT_EQ(list.itemStart(3), 103);

    list.setItemFlag(0, kGlyphLigature, true);
    list.setItemFlag(0, 13, true);
    EXPECT_TRUE(list.itemFlag(0, kGlyphLigature));
    EXPECT_FALSE(list.itemFlag(0, 13));
    EXPECT_EQ(list.item(0).flags, 1u << kGlyphLigature) << "flags beyond 12 are not stored";

    LineItemList copy;
    copy.copyStateFrom(list);
    EXPECT_EQ(copy.itemCount(), 4);
    // Resetting clears the text start of 100 along with the items.
    list.reset();
    EXPECT_EQ(list.itemCount(), 0);
    EXPECT_EQ(list.textStart(), 0);
}

}  // namespace
