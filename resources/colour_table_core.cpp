/*
 * Steps through the core's records in id order and writes the core to a stream and reads it back.
 * A cursor keeps a copy of its element and searches the map afresh by id at each step, so records
 * may come and go between steps. It also keeps a pointer to the map, so the core must outlive its
 * cursors.
 */
#include "resources/colour_table_core.h"

#include "fileformat/typed_stream.h"

ColourTableCursor::ColourTableCursor(const ColourTableRecords* records, const Element* at) : records_(records) {
    if (at) current_ = std::make_unique<Element>(*at);
}

void ColourTableCursor::hold(ColourTableRecords::const_iterator at) {
    if (at == records_->end()) {
        current_.reset();
        return;
    }
    current_ = std::make_unique<Element>(Element{at->first, at->second});
}

void ColourTableCursor::next() {
    if (!current_) return;
    // The search is by id, so the held record need not exist: with 1, 4 and 9, a cursor on 4 moves
    // to 9 even after 4 is erased.
    hold(records_->upper_bound(current_->id));
}

void ColourTableCursor::previous() {
    if (!current_) return;
    // Finds the held record or, if it is gone, the next one above; either way the record before it
    // is the nearest below. With 1 and 9 left and 4 held, this finds 9 and the cursor goes to 1.
    auto at = records_->lower_bound(current_->id);
    if (at == records_->begin()) {
        current_.reset();
        return;
    }
    hold(std::prev(at));
}

namespace {
std::unique_ptr<ColourTableCursor> cursorAt(const ColourTableRecords& records, ColourTableRecords::const_iterator at) {
    if (at == records.end()) return std::make_unique<ColourTableCursor>(&records, nullptr);
    const ColourTableCursor::Element element{at->first, at->second};
    // The constructor copies the element, so the local's address is needed only during this call.
    return std::make_unique<ColourTableCursor>(&records, &element);
}
}  // namespace

std::unique_ptr<ColourTableCursor> ColourTableCore::newCursorAtFirst() const { return cursorAt(records, records.begin()); }

std::unique_ptr<ColourTableCursor> ColourTableCore::newEmptyCursor() const { return cursorAt(records, records.end()); }

std::unique_ptr<ColourTableCursor> ColourTableCore::newCursorAt(int32_t id) const {
    return cursorAt(records, records.lower_bound(id));
}

// read takes the fields in this same order and width, so a change here needs the same change
// there.
void ColourTableCore::write(TypedStream& stream) const {
    stream.write(tableValue);
    idPool.write(stream);
    stream.write(static_cast<int32_t>(records.size()));
    for (const auto& [id, r] : records) {
        stream.write(id);
        stream.write(r.value1);
        stream.write(r.value2);
        stream.write(r.value3);
        stream.write(r.word);
    }
}

void ColourTableCore::read(TypedStream& stream) {
    // Everything is read into a separate core, so an exception at any point leaves this one
    // unchanged.
    ColourTableCore read;
    stream.read(read.tableValue);
    read.idPool.read(stream);
    int32_t count = 0;
    stream.read(count);
    if (count < 0) throw ColourTableDamaged();
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        ColourTableRecord r;
        stream.read(id);
        stream.read(r.value1);
        stream.read(r.value2);
        stream.read(r.value3);
        stream.read(r.word);
        // An id both held by a record and free in the pool would be handed out twice.
        if (read.idPool.isFree(id) || !read.records.emplace(id, r).second) throw ColourTableDamaged();
    }
    *this = std::move(read);
}
