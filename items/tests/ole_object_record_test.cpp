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
#include "toolbox/memory.h"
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

// A copy that runs out of memory at any of its requests leaves the target's own object;
// the one that goes through replaces it.
TEST(OleObjectRecord, ACopyIsMadeBeforeTheTargetsObjectGoes) {
    auto holding = [](PictureBoxItem& box, const char* text) {
        newObjectRecord(box);
        Handle bytes = HandleNew(3);
        std::memcpy(*bytes, text, 3);
        loadObjectFromGlobal(box, bytes);
    };
    auto bytesOf = [](const PictureBoxItem& box) {
        HandleGuard copy(storedObjectData(box));
        return copy.h ? std::string(reinterpret_cast<const char*>(*copy.h), size_t(HandleSize(copy.h))) : std::string();
    };
    PictureBoxItem source, target;
    holding(source, "new");
    holding(target, "old");
    // A new record that cannot be had leaves the old one too (a paste from the clipboard).
    MemoryFailAllocation(1, false);
    EXPECT_THROW(newObjectRecord(target), std::bad_alloc);
    MemoryFailAllocation(0, false);
    EXPECT_EQ(bytesOf(target), "old");
    bool copied = false;
    for (int64_t nth = 1; nth < 50 && !copied; ++nth) {
        MemoryFailAllocation(nth, false);
        try {
            copyObjectToItem(source, target, 0);
            copied = true;
        } catch (const std::bad_alloc&) {
            MemoryFailAllocation(0, false);
            EXPECT_EQ(bytesOf(target), "old") << "request " << nth << " refused";
        }
    }
    MemoryFailAllocation(0, false);
    ASSERT_TRUE(copied);
    EXPECT_EQ(bytesOf(target), "new");
    EXPECT_EQ(bytesOf(source), "new");
    EXPECT_EQ(oleRecordOf(&target)->useCount, 1) << "a record of its own, not the source's";
    EXPECT_NE(target.oleObject, source.oleObject);
    // A source without an object leaves the target without one.
    PictureBoxItem empty;
    copyObjectToItem(empty, target, 0);
    EXPECT_EQ(target.oleObject, nullptr);
    discardItemObject(source);
}

// A stored object (an OLE 1 stream or a compound file) loaded while memory runs out at any
// one request: the load throws or goes through, and either way no block is left behind.
TEST(OleObjectRecord, AStoredObjectLoadedWhileMemoryRunsOutLeavesNoBlockBehind) {
    const std::vector<uint8_t> ole1 = embeddedOle1Stream("Paint.Picture", {9, 8, 7}, "DIB", 2540, 1270, 4, {1, 2, 3, 4});
    std::vector<uint8_t> compound;
    {
        PictureBoxItem made;
        ASSERT_TRUE(loadOle1Object(ole1.data(), ole1.size(), made));
        HandleGuard stored(storedObjectData(made));
        ASSERT_TRUE(stored.h);
        compound.assign(*stored.h, *stored.h + HandleSize(stored.h));
    }
    for (const std::vector<uint8_t>* bytes : {&ole1, static_cast<const std::vector<uint8_t>*>(&compound)}) {
        bool loaded = false;
        for (int64_t nth = 1; nth < 80 && !loaded; ++nth) {
            const int32_t before = MemoryLiveHandleCount();
            {
                PictureBoxItem box;
                Handle data = HandleNew(int32_t(bytes->size()));
                ASSERT_TRUE(data);
                std::memcpy(*data, bytes->data(), bytes->size());
                MemoryFailAllocation(nth, false);
                try {
                    HandleDispose(loadStoredObject(box, data));
                    loaded = oleRecordOf(&box) != nullptr;
                } catch (const std::bad_alloc&) {
                }
                MemoryFailAllocation(0, false);
            }
            EXPECT_EQ(MemoryLiveHandleCount(), before) << (bytes == &ole1 ? "OLE 1" : "compound") << ", request " << nth;
        }
        EXPECT_TRUE(loaded);
    }
}
