/*
 * Drives a picture content's parameter setters and the commands built on them, and checks three
 * things for each change: which change bits it leaves, what the content-changed hook hears, and
 * what undo and redo put back. The fixture puts one picture box with one content on a spread and
 * installs a hook handler that appends to a list shared by the tests. A setter run alone marks its
 * bits and may notify at once; between beginChange and endChange the bits gather, and one
 * notification follows with the bits already cleared. Records made inside one undo action form one
 * undo step, so a batch has to close before its action does.
 */
#include <gtest/gtest.h>

#include <vector>

#include "colour/item_colour_targets.h"
#include "document/document_operations.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/content/picture_parameter_undo.h"
#include "pictures/picture_registry.h"
#include "pictures/tests/picture_files.h"
#include "pictures/tests/raster_fixtures.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/object_refs.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/undo_commands.h"
#include "undo/undo_stack.h"

namespace {

// One call of the hook, copied out of its block as plain values so that it can be examined after
// the block is gone. The content is kept as an ObjectRef and compared with ObjectRefOf, not by
// pointer.
struct Reported {
    ObjectRef content;
    uint32_t bits;
};
// At file scope because the handler is a plain function with no pointer to the fixture. It
// outlives a single test, so SetUp empties it, and tests that count calls per step empty it again.
std::vector<Reported> reported;
// The hook hands over an untyped block, and the cast holds only because this handler is registered
// for kHookPictureContentChanged and nothing else.
int32_t onContentChanged(void* block) {
    const auto* b = static_cast<const PictureChangeHookBlock*>(block);
    reported.push_back({b->content, b->changeBits});
    return 0;
}

class PictureParameterUndoTest : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        reported.clear();
        makeSpreads(1);
        // The box gets the number 7, and later tests find it again with item(7) once undo has
        // rebuilt it and this pointer no longer serves.
        box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 7));
        registry = documentPictureRegistry(layout());
        ASSERT_NE(registry, nullptr);
        // Created for the box under the document-box reason, so the box shows it and holds it in
        // the registry.
        content = registry->createContent(kReasonDocumentBox, box, nullptr);
        ASSERT_NE(content, nullptr);
        // Registered after the content exists, so nothing that creating it might report can reach
        // the list. A test therefore starts with no entries.
        ASSERT_EQ(registerHookHandler(kHookPictureContentChanged, onContentChanged, kHookModeInTurn, 500, nullptr), 0);
    }
    // Gives the content picture data, so that the comparing setters take their full path.
    void giveData() {
        // Handle and dataSize are given the same 16 bytes so that the two agree. The bytes stay
        // zero: the setters tested here need data to be present, not a readable picture.
        content->data = HandleNewClear(16);
        content->dataSize = 16;
    }
    PictureBoxItem* box = nullptr;
    PictureRegistry* registry = nullptr;
    PictureContent* content = nullptr;
};

// Each tracked setter, run alone and inside a batch: its bits, hook 835 at once outside a
// batch (never for the background opacity), one undo step that puts the value back.
TEST_F(PictureParameterUndoTest, EverySetterRecordsItsBitsNotifiesAndIsUndoneAlone) {
    // A row pairs a setter with the getter that proves it. The getters return Fixed, so that ids,
    // words and shades can share one comparison; the narrower ones are converted.
    struct Case {
        void (*set)(PictureContent&);
        Fixed (*get)(const PictureContent&);
        // Bits that must be set after the setter runs alone. The check masks with this value, so
        // further bits are tolerated, and 0 asks for none.
        uint32_t bits;
        // Whether the setter calls the hook when run alone. In a batch it makes no difference,
        // since endChange reports once even for the background opacity and the kind.
        bool notifies;
        const char* why;
    };
    // Colours, shades and opacities mark 0x02, and the mask marks 0x01. Angle, skew and the scales
    // mark 0x48 while the offsets mark 0x44, so those two groups share 0x40 and differ in the low
    // bit. Shades, opacities, scales and offsets are 16.16 numbers: 0x8000 is 0.5 and 0x20000 is
    // 2.0. The mask origin row reads maskIndex, which takes the first number of the pair, here 3.
    const Case cases[] = {
        {[](PictureContent& c) { c.setPictureColourId(5); }, [](const PictureContent& c) { return Fixed(c.pictureColourId()); }, 0x02, true, "picture colour"},
        {[](PictureContent& c) { c.setBackgroundColourId(6); }, [](const PictureContent& c) { return Fixed(c.backgroundColourId()); }, 0x02, true, "background colour"},
        {[](PictureContent& c) { c.setPictureShade(0x8000); }, [](const PictureContent& c) { return c.pictureShade(); }, 0x02, true, "picture shade"},
        {[](PictureContent& c) { c.setBackgroundShade(0x4000); }, [](const PictureContent& c) { return c.backgroundShade(); }, 0x02, true, "background shade"},
        {[](PictureContent& c) { c.setPictureColourWord(3); }, [](const PictureContent& c) { return Fixed(c.pictureColourWord()); }, 0x02, true, "picture word"},
        {[](PictureContent& c) { c.setBackgroundColourWord(4); }, [](const PictureContent& c) { return Fixed(c.backgroundColourWord()); }, 0x02, true, "background word"},
        {[](PictureContent& c) { c.setBackgroundOpacity(0x8000); }, [](const PictureContent& c) { return c.backgroundOpacity(); }, 0x02, false, "background opacity: no hook of its own"},
        {[](PictureContent& c) { c.setPictureOpacity(0x8000); }, [](const PictureContent& c) { return c.pictureOpacity; }, 0x02, true, "picture opacity"},
        {[](PictureContent& c) { c.setAngle(0x2D0000); }, [](const PictureContent& c) { return c.angle(); }, 0x48, true, "angle"},
        {[](PictureContent& c) { c.setSkew(0x100000); }, [](const PictureContent& c) { return c.skew(); }, 0x48, true, "skew"},
        {[](PictureContent& c) { c.setScaleAcross(0x20000); }, [](const PictureContent& c) { return c.scaleAcross; }, 0x48, true, "scale across"},
        {[](PictureContent& c) { c.setScaleDown(0x30000); }, [](const PictureContent& c) { return c.scaleDown; }, 0x48, true, "scale down"},
        {[](PictureContent& c) { c.setOffsetAcross(0x70000); }, [](const PictureContent& c) { return c.offsetAcross; }, 0x44, true, "offset across"},
        {[](PictureContent& c) { c.setOffsetDown(-0x70000); }, [](const PictureContent& c) { return c.offsetDown; }, 0x44, true, "offset down"},
        {[](PictureContent& c) { c.setFactorAcross(0x18000); }, [](const PictureContent& c) { return c.factorAcross(); }, 0, true, "factor across: no bit"},
        {[](PictureContent& c) { c.setFactorDown(0x7FFFFFFF); }, [](const PictureContent& c) { return c.factorDown(); }, 0, true, "factor down at full scale"},
        {[](PictureContent& c) { c.setPictureKind(3); }, [](const PictureContent& c) { return Fixed(c.pictureKind()); }, 0, false, "kind: undo only"},
        {[](PictureContent& c) { c.setMaskIndex(2); }, [](const PictureContent& c) { return Fixed(c.maskIndex); }, 0x01, true, "mask"},
        {[](PictureContent& c) { const int32_t pair[2] = {3, 9}; c.setMaskOrigin(pair); }, [](const PictureContent& c) { return Fixed(c.maskIndex); }, 0x01, true, "mask origin"},
    };
    // Without data the opacity and mask setters store their value and record nothing, so their
    // rows would find no bits, no report and nothing to undo.
    giveData();
    const ObjectRef self = ObjectRefOf(content);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const bool batched : {false, true}) {
            SCOPED_TRACE(batched ? "in a batch" : "alone");
            // Read on each run, so a row needs no fixed idea of the starting value and its undo is
            // compared with the state it really began from.
            const Fixed before = c.get(*content);
            reported.clear();
            // The action encloses the batch as well as the setter. Whatever is recorded up to
            // endUndoAction is then taken back by a single undoCommand(1).
            beginUndoAction(1, 0);
            if (batched) content->beginChange();
            c.set(*content);
            if (batched) {
                // Nothing is reported inside the batch.
                EXPECT_TRUE(reported.empty());
                // The end of the outermost batch passes the gathered bits to the boxes, clears
                // them and only then calls the hook. That order is why the entry below carries 0
                // and not the bits of the row.
                content->endChange();
                // The boxes heard the bits; they are cleared, and the hook after reports 0.
                EXPECT_EQ(content->changeBits, 0u);
                ASSERT_EQ(reported.size(), 1u);
                EXPECT_EQ(reported[0].bits, 0u);
            } else {
                // Run alone, the setter leaves its bits standing in changeBits; nothing clears
                // them here as the end of a batch does.
                EXPECT_EQ(content->changeBits & c.bits, c.bits);
                ASSERT_EQ(reported.size(), c.notifies ? 1u : 0u);
                if (c.notifies) {
                    EXPECT_EQ(reported[0].content, self);
                    EXPECT_EQ(reported[0].bits & c.bits, c.bits);
                }
            }
            endUndoAction();
            const Fixed after = c.get(*content);
            // The row's value has to differ from the starting one, otherwise the undo and redo
            // comparisons below would hold even if neither did anything.
            EXPECT_NE(after, before);
            undoCommand(1);
            EXPECT_EQ(c.get(*content), before);
            redoCommand();
            EXPECT_EQ(c.get(*content), after);
            // Back to where the case began, for the next run.
            undoCommand(1);
            // Bits left by a setter run alone, or by undo and redo, would otherwise be carried
            // into the next run, where they could satisfy its mask check or show up in its report.
            content->changeBits = 0;
        }
    }
}

TEST_F(PictureParameterUndoTest, NestedBatchesTellOnceWithTheUnionOfTheBits) {
    // Two levels deep: the first endChange brings the depth from 2 to 1, and only the one that
    // reaches 0 notifies.
    content->beginChange();
    content->beginChange();
    content->setPictureColourId(4);
    content->setOffsetAcross(0x10000);
    content->endChange();
    // The inner end tells nobody: the bits wait for the outer one.
    EXPECT_TRUE(reported.empty());
    // 0x02 from the colour and 0x44 from the offset give 0x46. The scale set next adds 0x48, so
    // 0x4E is pending when the outer batch ends.
    EXPECT_EQ(content->changeBits, 0x46u);
    content->setScaleDown(0x20000);
    content->endChange();
    EXPECT_EQ(content->changeBits, 0u);
    // Both counters must return to 0. A depth left above 0 would make later setters wait for an
    // end that never comes.
    EXPECT_EQ(content->batchDepth, 0);
    EXPECT_EQ(content->busyCount, 0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].bits, 0u);
}

TEST_F(PictureParameterUndoTest, BackgroundOpacityIsReportedByTheNextNotification) {
    // Marks 0x02 without calling the hook, so the bit stays pending on the content.
    content->setBackgroundOpacity(0x8000);
    EXPECT_TRUE(reported.empty());
    content->setPictureShade(0x8000);
    ASSERT_EQ(reported.size(), 1u);
    // The shade marks 0x02 as well, and the union of the two is still 0x02. The pending opacity
    // adds no entry of its own: one call covers both setters.
    EXPECT_EQ(reported[0].bits, 0x02u);
}

TEST_F(PictureParameterUndoTest, TheComparingSettersStoreAloneWithoutDataAndSkipUnchangedValues) {
    // No data: the values are stored and nothing is recorded or reported.
    content->setPictureOpacity(0x4000);
    // With no data there is no comparing, recording or notifying, yet the field must still take
    // the value, because the unchanged-value checks further down start from it.
    content->setMaskIndex(2);
    EXPECT_EQ(content->pictureOpacity, 0x4000);
    EXPECT_EQ(content->maskIndex, 2);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(content->changeBits, 0u);
    EXPECT_EQ(content->stepCount(), 0);
    giveData();
    // Data is present now, but both values equal the stored ones, so the setters return without a
    // report. The order matters: the values were stored before the data arrived.
    content->setMaskIndex(2);
    content->setPictureOpacity(0x4000);
    EXPECT_TRUE(reported.empty());
    // With data the opacity step follows a picture that takes no colour, the mask steps
    // the mask and its origin.
    content->setPictureOpacity(0x2000);
    EXPECT_EQ(content->stepCount(), 1);
    // The first number becomes the mask index, 5 here, and setting the pair switches the content
    // to the origin mask, which shows in its step list as a grey image step.
    const int32_t pair[2] = {5, 1};
    content->setMaskOrigin(pair);
    EXPECT_EQ(content->maskIndex, 5);
    EXPECT_TRUE(content->usesOriginMask());
    EXPECT_NE(content->stepList().findStep(kGreyImageStep), nullptr);
}

TEST_F(PictureParameterUndoTest, ARunOfChangesOfOneContentIsOneRecordThatRestoresTheFirstState) {
    const Fixed first = content->scaleAcross;
    beginUndoAction(1, 0);
    content->setScaleAcross(0x20000);
    content->setScaleAcross(0x30000);
    content->setScaleAcross(0x40000);
    // The record is examined while the action is still open, because openUndoAction is the way to
    // reach it. Three setters have run, and they share one record with three entries.
    UndoAction* action = openUndoAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->recordCount(), 1);
    auto* record = dynamic_cast<PictureParameterUndo*>(action->innerRecord());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->entries().size(), 3u);
    ASSERT_NE(record->firstTarget(), nullptr);
    EXPECT_EQ(record->firstTarget()->content(), content);
    // The snapshot shows 0x40000, the value set last, and not the scale the run began with. That
    // the starting scale is kept too is shown by the undo below.
    EXPECT_EQ(record->snapshotOfFirst()->parameters().scaleAcross, 0x40000);
    endUndoAction();
    undoCommand(1);
    EXPECT_EQ(content->scaleAcross, first);
    redoCommand();
    EXPECT_EQ(content->scaleAcross, 0x40000);
}

TEST_F(PictureParameterUndoTest, TwoFinishedActionsOnOneContentStayTwoUndoSteps) {
    giveData();
    // Written straight into the fields, which records nothing: the history below counts two
    // entries for the two actions and none for this line.
    content->scaleAcross = content->scaleDown = 0x10000;
    beginUndoAction(1, 0);
    content->setScaleAcross(0x30000);
    endUndoAction();
    beginUndoAction(1, 0);
    content->setOffsetDown(0x30000);
    endUndoAction();
    // Merging stops at a finished action. Had the second change joined the first record, there
    // would be one entry, and the first undo would take back the scale along with the offset.
    EXPECT_EQ(currentUndoHistory()->entryCount(), 2);
    // The first undo takes back the offset alone; the scale waits for the second.
    undoCommand(1);
    EXPECT_EQ(content->offsetDown, 0);
    EXPECT_EQ(content->scaleAcross, 0x30000);
    undoCommand(1);
    EXPECT_EQ(content->scaleAcross, 0x10000);
    // One redo after two undos replays the older action alone: the scale returns to 0x30000 while
    // the offset stays 0.
    redoCommand();
    EXPECT_EQ(content->scaleAcross, 0x30000);
    EXPECT_EQ(content->offsetDown, 0);
}

TEST_F(PictureParameterUndoTest, SuppressedMergingKeepsEachRecordOfAnOpenAction) {
    beginUndoAction(1, 0);
    // Set once the action is open and put back to 0 before it closes. With it on, two setters
    // leave two records, where the run of three above leaves one.
    undoMergeSuppressed = 1;
    content->setScaleAcross(0x20000);
    content->setScaleDown(0x20000);
    UndoAction* action = openUndoAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->recordCount(), 2);
    undoMergeSuppressed = 0;
    endUndoAction();
}

TEST_F(PictureParameterUndoTest, TheRecordKeepsItsContentInTheRegistryAndLetsGoWithTheHistory) {
    beginUndoAction(1, 0);
    content->setAngle(0x10000);
    endUndoAction();
    EXPECT_TRUE(registry->hasReason(*content, kReasonUndo));
    // Kept as a number because the content is gone after the history is cleared, and the last
    // lookup must not go through the pointer.
    const int32_t id = content->contentId;
    // The box drops its picture: the undo record alone holds the content now.
    setPictureContent(box, std::make_unique<PlainPictureContent>(), true);
    ASSERT_EQ(registry->findContent(id), content);
    // Undo puts the parameters back into the held content without touching the box.
    undoCommand(1);
    // The content pointer may still be read here, since the undo reason keeps the object alive
    // although no box shows it.
    EXPECT_EQ(content->angle(), 0);
    clearUndoAndHistory();
    EXPECT_EQ(registry->findContent(id), nullptr);
}

TEST_F(PictureParameterUndoTest, PlacementCommandsTellEachBoxOnceAndUndoAsOneStep) {
    giveData();
    content->scaleAcross = content->scaleDown = 0x10000;
    const Fixed before = content->scaleAcross;
    // The command returns 0 on success and needs no action opened by the caller: a single
    // undoCommand(1) takes it back.
    ASSERT_EQ(setPicturePlacementValue(box, PicturePlacementField::scaleAcross, 0x20000), 0);
    EXPECT_EQ(content->scaleAcross, 0x20000);
    // One notification, after the batch: every setter inside it waited.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(content->changeBits, 0u);
    // Undo and redo rebuild the box from its copy: read the content the box shows then.
    const auto shown = [&] { return dynamic_cast<PictureContent*>(static_cast<PictureBoxItem*>(item(7))->content()); };
    undoCommand(1);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->scaleAcross, before);
    redoCommand();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->scaleAcross, 0x20000);
}

// A colour command after a placement command: undoing both puts back the placement too,
// although the box is rebuilt from its copy while the colour record still holds the content.
TEST_F(PictureParameterUndoTest, UndoingAColourCommandThenAScaleCommandRestoresBoth) {
    giveData();
    // The colour command is meant for a picture that takes colours, and kind 2 is the grey kind
    // that does.
    content->colourKind = 2;
    content->scaleAcross = content->scaleDown = 0x10000;
    beginUndoAction(1, 0);
    ASSERT_EQ(setPicturePlacementValue(box, PicturePlacementField::scaleAcross, 0x20000), 0);
    endUndoAction();
    beginUndoAction(1, 0);
    // The second shade attribute with the background flag set reaches the background opacity. The
    // value goes from 0x10000, fully opaque, to 0x8000, one half.
    ASSERT_TRUE(pictureColourAccess().write(box, true, kSecondShadeAttribute, 0x8000));
    endUndoAction();
    const auto shown = [&] { return dynamic_cast<PictureContent*>(static_cast<PictureBoxItem*>(item(7))->content()); };
    // The first undo returns the opacity to 0x10000 and leaves the scale at 0x20000; the second
    // returns the scale to 0x10000. Two redos must arrive at 0x20000 and 0x8000 together, so
    // neither step may overwrite the other's field.
    undoCommand(1);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->backgroundOpacity(), 0x10000);
    EXPECT_EQ(shown()->scaleAcross, 0x20000);
    undoCommand(1);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->scaleAcross, 0x10000);
    EXPECT_EQ(shown()->backgroundOpacity(), 0x10000);
    redoCommand();
    redoCommand();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->scaleAcross, 0x20000);
    EXPECT_EQ(shown()->backgroundOpacity(), 0x8000);
}

TEST_F(PictureParameterUndoTest, AColourCommandChangesTheContentInOneBatchAndOneStep) {
    giveData();
    content->colourKind = 2;  // a grey picture takes colours
    PictureColourAccess& access = pictureColourAccess();
    // The pair of background flag and attribute selects one field, and the getter reads that same
    // field. The second shade attribute means opacity on both sides.
    struct Case {
        bool background;
        int32_t attribute, value;
        Fixed (*get)(const PictureContent&);
        const char* why;
    };
    const Case cases[] = {
        {false, kColourAttribute, 4, [](const PictureContent& c) { return Fixed(c.pictureColourId()); }, "picture colour"},
        {true, kColourAttribute, 5, [](const PictureContent& c) { return Fixed(c.backgroundColourId()); }, "background colour"},
        {false, kShadeAttribute, 0x8000, [](const PictureContent& c) { return c.pictureShade(); }, "picture shade"},
        {true, kShadeAttribute, 0, [](const PictureContent& c) { return c.backgroundShade(); }, "background shade 0"},
        {false, kSecondShadeAttribute, 0x4000, [](const PictureContent& c) { return c.pictureOpacity; }, "picture opacity"},
        {true, kSecondShadeAttribute, 0x8000, [](const PictureContent& c) { return c.backgroundOpacity(); }, "background opacity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A row ends in its redone state, so changes pile up from row to row and the starting
        // value has to be read afresh each time.
        const Fixed before = c.get(*content);
        reported.clear();
        beginUndoAction(1, 0);
        ASSERT_TRUE(access.write(box, c.background, c.attribute, c.value));
        endUndoAction();
        EXPECT_EQ(c.get(*content), c.value);
        // Told once, after the batch, with the bits cleared.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].bits, 0u);
        EXPECT_EQ(content->changeBits, 0u);
        // A grey picture away from its plain colours keeps a colouring step.
        EXPECT_NE(content->stepList().findStep(kColouringStep), nullptr);
        undoCommand(1);
        EXPECT_EQ(c.get(*content), before);
        redoCommand();
        EXPECT_EQ(c.get(*content), c.value);
    }
    // A colour id wider than 16 bits is refused; the colours stay as they are.
    for (const bool background : {false, true}) {
        const int16_t before = background ? content->backgroundColourId() : content->pictureColourId();
        // Both values lie outside 16 bits but would turn into valid ids if they were cut down:
        // 0x10004 has 4 in its low half, and INT16_MIN - 1 wraps round to INT16_MAX. The range
        // must therefore be checked before the value is narrowed.
        EXPECT_FALSE(access.write(box, background, kColourAttribute, 0x10004));
        EXPECT_FALSE(access.write(box, background, kColourAttribute, INT16_MIN - 1));
        EXPECT_EQ(background ? content->backgroundColourId() : content->pictureColourId(), before);
    }
    // The largest 16-bit id is still accepted, so the limit itself lies inside the range.
    ASSERT_TRUE(access.write(box, true, kColourAttribute, INT16_MAX));
    EXPECT_EQ(content->backgroundColourId(), INT16_MAX);
}

}  // namespace

namespace {

// A picture read again at twice its pixel size fills its old space; undo gives back the
// factors and scales it had.
TEST_F(PictureParameterUndoTest, UndoingAnUpdateGivesTheFittedFactorsBack) {
    RasterRunScope raster;
    ASSERT_TRUE(raster.ready);
    PictureFiles files;
    ASSERT_TRUE(files.ready()) << "ImageMagick (scripts/install-deps.sh) is needed";
    TempFolder folder;
    const std::string path = folder.pathOf("photo.tif");
    files.makeTiff(path, "40x30");
    giveData();
    PictureFileRecord& record = *content->fileRecord();
    record.setPath(path.c_str());
    record.referenceKind = 1;
    record.fileType = kTiffFileType;
    const PictureFileRef file{1, path};
    PictureTypeInfoBlock block{};
    // The record is first filled by an ordinary import of the 40x30 file. That gives the content
    // real size factors for the update to be measured against.
    ASSERT_EQ(PictureTypeInfo(file, kTiffFileType, &block), noErr);
    ASSERT_EQ(setFromImport(record, &file, block, 0), noErr);
    content->scaleAcross = content->scaleDown = 0x18000;
    const Fixed factorAcross = content->sizeFactorAcross, factorDown = content->sizeFactorDown;

    // Moves the stored time 60 back so that it differs from the file's own time even when both
    // versions are written within one tick of the clock.
    content->fileRecord()->modificationTime -= 60;
    files.makeTiff(path, "80x60");
    ASSERT_EQ(updatePicture(box, false), 0);
    // Twice the pixels across double the size factor, and the scale halves to keep the space
    // filled: 0x18000 is 1.5 and 0xC000 is 0.75. Undo has to restore both, since either one alone
    // would change the size shown.
    ASSERT_EQ(content->sizeFactorAcross, 2 * factorAcross);
    ASSERT_EQ(content->scaleAcross, 0xC000);
    undoCommand(1);
    EXPECT_EQ(content->sizeFactorAcross, factorAcross);
    EXPECT_EQ(content->sizeFactorDown, factorDown);
    EXPECT_EQ(content->scaleAcross, 0x18000);
    EXPECT_EQ(content->scaleDown, 0x18000);
}

}  // namespace
