// OLE object records of boxes outside documents: an OLE 1 stream converted into the
// compound file of an embedded object (native data and cached picture kept), stored
// bytes handed out as copies, and records shared and released by count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/handle_guard.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "toolbox/compound_file.h"
#include "toolbox/ole1_stream.h"
#include "toolbox/tests/ole1_bytes.h"

TEST(OleObjectRecord, AnOle1StreamBecomesAnEmbeddedObjectWithItsNativeDataAndPicture) {
    std::vector<uint8_t> v = embeddedOle1Stream("Paint.Picture", {9, 8, 7}, "DIB", 2540, 1270, 4, {1, 2, 3, 4});
    PictureBoxItem box;
    ASSERT_TRUE(loadOle1Object(v.data(), v.size(), box));
    ASSERT_NE(oleRecordOf(&box), nullptr);
    EXPECT_EQ(oleRecordOf(&box)->kind, kOleEmbedded);
    HandleGuard stored(storedObjectData(box));
    ASSERT_TRUE(stored.h);
    StorageNode root;
    ASSERT_TRUE(readCompoundFile(*stored.h, size_t(HandleSize(stored.h)), root));
    const StorageNode* native = root.child(u"\x01Ole10Native");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->bytes, (std::vector<uint8_t>{3, 0, 0, 0, 9, 8, 7}));
    OlePresentation picture;
    ASSERT_TRUE(objectPresentation(box, picture));
    EXPECT_EQ(picture.format, 8u);
    EXPECT_EQ(picture.width, 2540);
    EXPECT_EQ(picture.data, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(objectKindChar(box), '2') << "kept passive";
    // A stream that holds no object leaves the box as it was.
    v.resize(10);
    EXPECT_FALSE(loadOle1Object(v.data(), v.size(), box));
    EXPECT_NE(oleRecordOf(&box), nullptr);
}

TEST(OleObjectRecord, ASharedRecordGoesWithItsLastUse) {
    PictureBoxItem a, b;
    newObjectRecord(a);
    Handle bytes = HandleNew(3);
    std::memcpy(*bytes, "abc", 3);
    EXPECT_EQ(loadObjectFromGlobal(a, bytes), nullptr) << "the record keeps the bytes";
    b.oleObject = a.oleObject;
    EXPECT_EQ(addRefObjectRecord(b, true), 2);
    discardItemObject(a);
    EXPECT_EQ(a.oleObject, nullptr);
    ASSERT_NE(oleRecordOf(&b), nullptr);
    EXPECT_EQ(oleRecordOf(&b)->useCount, 1);
    HandleGuard copy(storedObjectData(b));
    ASSERT_TRUE(copy.h);
    EXPECT_NE(copy.h, oleRecordOf(&b)->storedData) << "a copy of its own for the writer";
    EXPECT_EQ(std::memcmp(*copy.h, "abc", 3), 0);
    EXPECT_EQ(releaseObjectRecord(b), 0);
    disposeObjectRecordHandle(b);
    EXPECT_EQ(storedObjectData(b), nullptr);
}
