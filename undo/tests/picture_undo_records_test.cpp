// The picture records: merging of repeated changes, the before and after copies written
// back through undo and redo (with and without keeping the after copy), the file record
// block they own, and the two-scale point scaling.
#include <cstring>

#include "geometry/shape_bounds.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "undo/picture_undo_records.h"
#include "undo/tests/undo_test_support.h"

namespace {

// Works on the record classes directly, with a registry built without a document and a content
// that belongs to no box.
class PictureUndoTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        // Ties the registry to the current history after the base set-up has run. A record takes
        // its history from its registry, as the source record test confirms.
        registry_.adoptUndoHistory(currentUndoHistory());
    }
    PictureRegistry registry_{nullptr, 0};
    PlainPictureContent content_;
};

TEST_F(PictureUndoTest, RepeatedChangesOfOneContentBecomeOneStepThatUndoesAndRedoes) {
    content_.shade = 0x1000;
    // The constructor copies the current settings as the before state, so a record has to be built
    // before the change it covers.
    UndoRecord* first = new PictureSettingsUndoRecord(&registry_, &content_, kPictureUndoKind);
    ASSERT_EQ(pushUndoRecord(first), 1);
    endUndoGroup();
    content_.shade = 0x2000;
    // Built at shade 0x2000, but absorbed by the first record although a group ended in between.
    // Its own before state is dropped, so undo goes to 0x1000.
    UndoRecord* second = new PictureSettingsUndoRecord(&registry_, &content_, kPictureUndoKind);
    ASSERT_EQ(pushUndoRecord(second), 1);
    endUndoGroup();
    content_.shade = 0x3000;

    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(content_.shade, 0x1000) << "the first record's before state, not the second's";
    EXPECT_FALSE(history(a_).undoSteps(1, 1)) << "the two changes were one step";
    ASSERT_TRUE(history(a_).redoSteps(1));
    // 0x3000 was set after both records were built, so the after state must have been read when
    // undo ran.
    EXPECT_EQ(content_.shade, 0x3000);
}

TEST_F(PictureUndoTest, RecordsMergeOnlyForTheSameContentOfTheSameRegistry) {
    PlainPictureContent other;
    PictureRegistry otherRegistry{nullptr, 0};
    PictureSettingsUndoRecord r(&registry_, &content_, kPictureUndoKind);

    UndoRecord* sameContent = new PictureSettingsUndoRecord(&registry_, &content_, kPictureUndoKind);
    // absorb takes the pointer by reference. On success the incoming record is used up and the
    // pointer becomes null; on refusal it is left alone and the caller still has to delete the
    // record.
    EXPECT_TRUE(r.absorb(sameContent));
    EXPECT_EQ(sameContent, nullptr);

    struct Case {
        PictureRegistry* registry;
        PictureContentBase* content;
        const char* why;
    };
    // Registry and content must both match, so each row changes just one of the two.
    const Case apart[] = {{&registry_, &other, "another content of the registry"},
                          {&otherRegistry, &content_, "the content under another registry"}};
    for (const Case& c : apart) {
        SCOPED_TRACE(c.why);
        UndoRecord* incoming = new PictureSettingsUndoRecord(c.registry, c.content, kPictureUndoKind);
        EXPECT_FALSE(r.absorb(incoming));
        ASSERT_NE(incoming, nullptr);
        EXPECT_FALSE(r.equals(*incoming));
        delete incoming;
    }
    UndoRecord* source = new PictureSourceRecord(makePictureSourceAccessor(&content_, &registry_),
                                                 kPictureUndoKind);
    EXPECT_FALSE(r.absorb(source)) << "a source record is of another class";
    delete source;
}

TEST_F(PictureUndoTest, UndoAndRedoAlternateBetweenTheTwoCopies) {
    // The flag passed to applyUndo decides whether the current state is saved before the old one
    // is written back.
    struct Case {
        int16_t flag;
        Fixed afterRedo;
        const char* why;
    };
    const Case cases[] = {{1, 0x50000, "the first undo keeps the after state"},
                          {0, 0x10000, "without the flag there is no after state to redo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PlainPictureContent content;
        content.firstScale = 0x10000;
        content.values[7] = 11;
        PictureSettingsUndoRecord r(&registry_, &content, kPictureUndoKind);
        content.firstScale = 0x50000;
        content.values[7] = 99;

        // A new record counts as done, so the first valid move is undo. After that the two
        // directions have to alternate, and a repeated call returns false and changes nothing.
        EXPECT_FALSE(r.applyRedo()) << "already done";
        ASSERT_TRUE(r.applyUndo(c.flag));
        EXPECT_EQ(content.firstScale, 0x10000);
        EXPECT_EQ(content.values[7], 11);
        EXPECT_EQ(r.hasAfterState(), c.flag != 0);
        EXPECT_FALSE(r.applyUndo(c.flag)) << "already undone";
        ASSERT_TRUE(r.applyRedo());
        // With flag 1 the redo returns to 0x50000. With flag 0 nothing was saved: applyRedo still
        // returns true, but the scale stays at 0x10000.
        EXPECT_EQ(content.firstScale, c.afterRedo);
    }
}

TEST_F(PictureUndoTest, ImportedPictureSettingsComeBack) {
    // A PictureContent has settings that plain content lacks, such as the colour sub-record, and
    // the same record class must carry them in both directions.
    PictureContent imported(&registry_, 5);
    imported.colourSub = {4, 1, 0x8000};
    imported.byteSetting = 2;
    PictureSettingsUndoRecord r(&registry_, &imported, kPictureUndoKind);
    imported.colourSub = {9, 0, 0x10000};
    imported.byteSetting = 7;
    ASSERT_TRUE(r.applyUndo(1));
    EXPECT_EQ(imported.colourSub, (PictureColourSub{4, 1, 0x8000}));
    EXPECT_EQ(imported.byteSetting, 2);
    ASSERT_TRUE(r.applyRedo());
    EXPECT_EQ(imported.colourSub, (PictureColourSub{9, 0, 0x10000}));
}

TEST_F(PictureUndoTest, ASourceRecordPutsTheFileRecordBackAndFreesItsCopies) {
    // Counted before the data reference is made, so that the final comparison covers that handle
    // and the copies inside the records.
    const int32_t liveBefore = MemoryLiveHandleCount();
    content_.dataRef = HandleNewClear(40);
    ASSERT_TRUE(content_.setFileRecordName("old.tif"));
    {
        // The inner block makes the records end before the handles are counted. They own their
        // copies of the file record, and these are freed with them.
        PictureSourceRecord r(makePictureSourceAccessor(&content_, &registry_), kPictureUndoKind);
        EXPECT_EQ(r.history(), currentUndoHistory());
        // The new name is much longer than the old one, so undo and redo have to deal with file
        // records of different lengths.
        ASSERT_TRUE(content_.setFileRecordName("a much longer new name.tif"));
        content_.secondShort = 3;

        PictureSourceRecord same(makePictureSourceAccessor(&content_, &registry_), kPictureUndoKind);
        PlainPictureContent other;
        PictureSourceRecord apart(makePictureSourceAccessor(&other, &registry_), kPictureUndoKind);
        // Two source records describe the same change when content and registry agree, even though
        // the name was changed between their construction.
        EXPECT_TRUE(r.sameChange(same));
        EXPECT_FALSE(r.sameChange(apart));

        ASSERT_TRUE(r.applyUndo(1));
        EXPECT_STREQ(content_.fileRecordName().c_str(), "old.tif");
        EXPECT_EQ(content_.secondShort, -1) << "the before state's marker as it was read";
        ASSERT_TRUE(r.applyRedo());
        EXPECT_STREQ(content_.fileRecordName().c_str(), "a much longer new name.tif");
        EXPECT_EQ(content_.secondShort, 3);
    }
    HandleDisposeClear(&content_.dataRef);
    EXPECT_EQ(MemoryLiveHandleCount(), liveBefore) << "the records freed their file record copies";
}

TEST(ScaleShapePoints, ScalesEachValueByItsOwnFactorAndAlwaysMakesTheBoundsStale) {
    struct Case {
        Fixed a, b;
        FixedPoint want;
        const char* why;
    };
    // A FixedPoint lists v before h. In the first row the point at 2.0 is scaled by 2.0 and 3.0: h
    // becomes 4.0, or 0x40000, and v becomes 6.0, or 0x60000.
    const Case cases[] = {
        {0x20000, 0x30000, {0x60000, 0x40000}, "h by the first scale, v by the second"},
        {0x10000, 0x10000, {0x20000, 0x20000}, "unit scales leave the points alone"},
        {0x8000, 0x10000, {0x20000, 0x10000}, "one scale may be 1.0 alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShapeHandle s = newOneContourShape(1);
        ASSERT_TRUE(s);
        contourPoints(shapeContour(s, 0))[0] = {0x20000, 0x20000};
        FixedRect bounds;
        // Called for its side effect: it marks the bounds valid. Without it the flag could be
        // clear from the start, and the last check would prove nothing.
        shapeBounds(s, &bounds);
        ASSERT_TRUE(shapeHeader(s)->flags & kShapeBoundsValid);
        scaleShapePoints(s, c.a, c.b);
        const FixedPoint p = contourPoints(shapeContour(s, 0))[0];
        EXPECT_EQ(p.v, c.want.v);
        EXPECT_EQ(p.h, c.want.h);
        // Holds for the unit scales too, where the point does not move.
        EXPECT_FALSE(shapeHeader(s)->flags & kShapeBoundsValid);
        HandleDispose(s);
    }
    // A shape with no contours has no points to scale and must come through with its contour count
    // still 0.
    ShapeHandle empty = newEmptyShape();
    scaleShapePoints(empty, 0x20000, 0x20000);
    EXPECT_EQ(contourCount(empty), 0);
    HandleDispose(empty);
}

}  // namespace
