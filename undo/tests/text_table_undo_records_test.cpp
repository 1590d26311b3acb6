// The undo records of a project's text attribute tables: a style deleted and brought
// back, format records remapped from one style to another and back (with and without
// remapping all), records of styles that are gone refreshed to style 1, and the list
// assignment they all use.
#include "undo/text_table_undo_records.h"

#include <cstring>
#include <string>
#include <vector>

#include "document/project_object.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "text/stories/format_records.h"
#include "text/text_attribute_tables.h"
#include "undo/tests/undo_test_support.h"

namespace {

// The tests work on the style list and the character format records of one project held by the
// fixture, with no document or registry between. Undo records are given that project and called
// directly, without going through an undo stack.
class TextTableUndoTest : public UndoTest {
protected:
    CharacterStyleList& styles() { return project_.model.resourceTables->characterStyles; }
    FormatRecords& records() { return project_.model.textAttributeTables->formatRecords(); }
    // Returns the id read back from the list entry, so callers use what the list really holds. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    int32_t addStyle(const char* name, int32_t id, int16_t key) {
        CharacterStyleRecord r{};
        std::strncpy(r.header.name, name, sizeof r.header.name - 1);
        r.header.keyEquivalentChar = key;
        int32_t at = -1;
        EXPECT_EQ(styles().addRawRecord(&r, id, &at), 0);
        return styles().resourceAtIndex(at)->id;
    }
    std::string styleNames() {
        std::string out;
        for (int32_t i = 0; i < styles().count(); ++i) {
            const ResourceObject* e = styles().resourceAtIndex(i);
            out += e->name() + "=" + std::to_string(e->id) + " ";
        }
        return out;
    }
    // The number goes into the first two bytes of the attributes to keep records apart: two
    // records of style 5 with equal attributes would be found as one, while 1 and 2 there make
    // two.
    int32_t addRecord(int32_t styleId, int16_t distinct) {
        CharacterFormatRecord r{};
        r.styleId = styleId;
        std::memcpy(static_cast<void*>(&r.attributes), &distinct, sizeof distinct);
        return records().findOrAddCharacterFormat(r, nullptr, nullptr);
    }
    std::vector<int32_t> styleIds() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < records().characterRecordCount(); ++i) {
            const int32_t id = records().characterRecord(i).styleId;  // a packed field, read by value
            out.push_back(id);
        }
        return out;
    }
    // Overwrites the style id in place, at byte 4 of the packed record, so the record keeps its
    // index and is not merged with an equal one as findOrAddCharacterFormat would do.
    void setStyleId(int32_t index, int32_t id) {
        auto* r = HandleAs<CharacterFormatRecord>(records().characterRecords()) + index;
        std::memcpy(reinterpret_cast<uint8_t*>(r) + 4, &id, sizeof id);
    }

    ProjectObject project_{nullptr, 31};
};

TEST_F(TextTableUndoTest, AStyleDeletedFromTheListComesBackUnderItsIdAndGoesAgain) {
    const int32_t a = addStyle("Alpha", 20, 1);
    addStyle("Beta", 21, 2);
    styles().headerWord = 5;
    const std::string before = styleNames();
    // Built while both styles are still there, and told nothing of the edit that follows. Undo
    // therefore has to keep the list it replaces, or redo could not return to it.
    CharacterStyleListRecord record(&project_, 38, 0);
    ResourceObject* beta = styles().resourceAtIndex(styles().findResourceById(21));
    ASSERT_EQ(styles().removeResource(beta, 0), 0);
    auto* alpha = static_cast<CharacterStyleResource*>(styles().resourceAtIndex(styles().findResourceById(a)));
    CharacterStyleRecord changed = alpha->record;
    changed.header.keyEquivalentChar = 9;
    styles().storeResourceRecord(*alpha, &changed, 1);
    styles().headerWord = 6;
    const std::string after = styleNames();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(record.applyUndo(1));
        EXPECT_EQ(styleNames(), before);
        EXPECT_EQ(styles().headerWord, 5u);
        // Looked up again because undo may have put another object in the list; the pointer from
        // before it is not relied on.
        alpha = static_cast<CharacterStyleResource*>(styles().resourceAtIndex(styles().findResourceById(a)));
        const int16_t key = alpha->record.header.keyEquivalentChar;  // a packed field, read by value
        EXPECT_EQ(key, 1) << "the record of the same name is the old one again";
        ASSERT_TRUE(record.applyRedo());
        EXPECT_EQ(styleNames(), after);
        EXPECT_EQ(styles().headerWord, 6u);
    }
}

TEST_F(TextTableUndoTest, RemappedRecordsTakeTheirStyleBack) {
    // The expected ids are those of the case's own four records after undo, in the order they were
    // added.
    struct Case {
        uint8_t remapAll;
        std::vector<int32_t> undone;
        const char* why;
    };
    // Records 0 and 1 named style 5; the change remapped record 0 to 9; record 2 already
    // named 9 and record 3 names 7.
    const Case cases[] = {
        {0, {5, 5, 9, 7}, "only the records that named 5 name it again"},
        {1, {5, 5, 5, 7}, "every record that names 9 names 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case adds records of its own behind those of the cases before.
        const int32_t base = records().characterRecordCount();
        // Counting from base keeps the cases apart: if the first starts at 0 it uses 1 to 4 and
        // the second 5 to 8, so no call finds a record of an earlier case.
        addRecord(5, static_cast<int16_t>(base + 1));
        addRecord(5, static_cast<int16_t>(base + 2));
        addRecord(9, static_cast<int16_t>(base + 3));
        addRecord(7, static_cast<int16_t>(base + 4));
        FormatTableRecord record(&project_, 38, 0);
        // Captured before the remap, while records 0 and 1 still name 5. The change then makes the
        // ids 9, 5, 9, 7; undo gives 5, 5, 9, 7, or 5, 5, 5, 7 when all are remapped, as record 2
        // goes along.
        record.captureFormatTable({1, c.remapAll, 5, 9});
        setStyleId(base, 9);
        const std::vector<int32_t> after = styleIds();
        ASSERT_TRUE(record.applyUndo(1));
        const std::vector<int32_t> undone = styleIds();
        // Remapping all can also reach records left by the case before, so only those from base on
        // are compared.
        EXPECT_EQ(std::vector<int32_t>(undone.begin() + base, undone.end()), c.undone);
        ASSERT_TRUE(record.applyRedo());
        // After a remap of all, the ids 5, 5, 5, 7 no longer show which records named 9, so the
        // state after redo is compared only for the other case.
        if (!c.remapAll) {
            EXPECT_EQ(styleIds(), after) << "redo remaps what undo took back";
        }
    }
}

TEST_F(TextTableUndoTest, RecordsOfStylesThatAreGoneNameStyleOne) {
    const int32_t kept = addStyle("Kept", 30, 1);
    // Only 42 is a positive id without a style, so it alone becomes 1; zero and the negative ids
    // stay as they are.
    const std::vector<int32_t> ids = {kept, 42, 0, -1, -3};
    for (size_t i = 0; i < ids.size(); ++i) addRecord(ids[i], static_cast<int16_t>(100 + i));
    // Counting back from the end relies on each call above having added a new record, which the
    // differing numbers from 100 on ensure.
    const int32_t base = records().characterRecordCount() - static_cast<int32_t>(ids.size());
    StyleRefreshRecord onRedo(&project_, 38, 0, false);
    ASSERT_TRUE(onRedo.applyUndo(1));
    EXPECT_EQ(styleIds()[static_cast<size_t>(base) + 1], 42) << "this record refreshes on redo only";
    StyleRefreshRecord record(&project_, 38, 0, true);
    ASSERT_TRUE(record.applyUndo(1));
    const std::vector<int32_t> now = styleIds();
    EXPECT_EQ(std::vector<int32_t>(now.begin() + base, now.end()), (std::vector<int32_t>{kept, 1, 0, -1, -3}));
}

// While a list tells its handlers of a change it is busy: an assignment then refuses.
struct AssignWhileBusy : ResourceListHandler {
    const ResourceList* source = nullptr;
    // Neither 0 nor 13, so a handler that was not called cannot pass for one that was refused.
    int16_t answer = -1;
    void willChange(ResourceList& list, int32_t, const void*, uint8_t) override {
        answer = assignResourceList(list, *source);
    }
};

TEST_F(TextTableUndoTest, ListsAreAssignedByNameAndNotWhileBusy) {
    addStyle("Alpha", 20, 1);
    CharacterStyleList other;
    EXPECT_EQ(assignResourceList(styles(), styles()), 0);
    EXPECT_EQ(assignResourceList(other, styles()), 0);
    EXPECT_EQ(other.count(), styles().count());
    EXPECT_EQ(other.findResourceById(20), other.findResourceByName("Alpha"));

    AssignWhileBusy handler;
    CharacterStyleList empty;
    // The source is empty so that an assignment that went through would remove "Alpha", which the
    // last check would notice. It must be set before the store below, as the handler dereferences
    // it.
    handler.source = &empty;
    styles().addHandler(&handler);
    auto* alpha = static_cast<CharacterStyleResource*>(styles().resourceAtIndex(styles().findResourceById(20)));
    CharacterStyleRecord record = alpha->record;
    // The record is stored unchanged; the call is made for the notice it sends to the handlers,
    // during which the list is busy.
    styles().storeResourceRecord(*alpha, &record, 1);
    // The handler is local to the test while the list belongs to the fixture and outlives it, so
    // it has to be taken off here.
    styles().removeHandler(&handler);
    EXPECT_EQ(handler.answer, 13);
    EXPECT_NE(styles().findResourceById(20), styles().end()) << "nothing was removed";
}

}  // namespace
