#include "resources/id_pool.h"

#include <iterator>
#include <limits>
#include <utility>

#include "fileformat/typed_stream.h"

template <class Id>
BasicIdPool<Id>::BasicIdPool(Id first, Id last) : first_(first), last_(last) {
    reset();
}

template <class Id>
void BasicIdPool<Id>::reset() {
    intervals_.clear();
    if (first_ <= last_) intervals_.insert({first_, last_});
}

template <class Id>
Id BasicIdPool<Id>::allocate() {
    if (intervals_.empty()) throw IdPoolEmpty();
    // Intervals change in their own nodes, which reinserting never allocates: memory
    // running out can never take free ids out of the pool.
    auto lowest = intervals_.extract(intervals_.begin());
    const Id id = lowest.value().first;
    if (lowest.value().last > id) {
        lowest.value().first = Id(id + 1);
        intervals_.insert(std::move(lowest));
    }
    return id;
}

template <class Id>
typename std::set<typename BasicIdPool<Id>::Interval>::const_iterator BasicIdPool<Id>::holding(Id id) const {
    // The last interval that starts at or below id is the only one that can hold it:
    // intervals never overlap.
    auto after = intervals_.upper_bound({id, std::numeric_limits<Id>::max()});
    if (after == intervals_.begin()) return intervals_.end();
    auto at = std::prev(after);
    return at->last >= id ? at : intervals_.end();
}

template <class Id>
bool BasicIdPool<Id>::isFree(Id id) const {
    return holding(id) != intervals_.end();
}

template <class Id>
void BasicIdPool<Id>::release(Id id) {
    if (id < first_ || id > last_ || isFree(id)) return;
    // The free interval just below id and the one just above it: the only ones it can touch.
    auto above = intervals_.lower_bound({id, id});
    if (above != intervals_.begin()) {
        auto below = std::prev(above);
        if (below->last < last_ && Id(below->last + 1) == id) {
            auto grown = intervals_.extract(below);
            grown.value().last = id;
            intervals_.insert(std::move(grown));
            return;
        }
    }
    if (above != intervals_.end() && above->first > first_ && Id(above->first - 1) == id) {
        auto grown = intervals_.extract(above);
        grown.value().first = id;
        intervals_.insert(std::move(grown));
        return;
    }
    intervals_.insert({id, id});
}

template <class Id>
Id BasicIdPool<Id>::take(Id id) {
    if (id < first_ || id > last_) throw IdOutOfRange();
    if (intervals_.empty()) throw IdPoolEmpty();
    auto at = holding(id);
    // Below, between or above the free intervals: the id is taken.
    if (at == intervals_.end()) throw IdNotFree();
    const Interval found = *at;
    // Only a split needs a new node; it is made first, so that a failure changes nothing.
    if (found.first < id && id < found.last) intervals_.insert({Id(id + 1), found.last});
    auto rest = intervals_.extract(at);
    if (found.first < id) {
        rest.value().last = Id(id - 1);
        intervals_.insert(std::move(rest));
    } else if (id < found.last) {
        rest.value().first = Id(id + 1);
        intervals_.insert(std::move(rest));
    }
    return id;
}

template <class Id>
void BasicIdPool<Id>::write(TypedStream& stream) const {
    stream.write(static_cast<int32_t>(intervals_.size()));
    for (const Interval& i : intervals_) {
        stream.write(static_cast<int32_t>(i.first));
        stream.write(static_cast<int32_t>(i.last));
    }
}

template <class Id>
void BasicIdPool<Id>::read(TypedStream& stream) {
    int32_t count = 0;
    stream.read(count);
    if (count < 0) throw IdPoolDamaged();
    std::set<Interval> read;
    bool any = false;
    Id previousLast{};
    for (int32_t n = 0; n < count; ++n) {
        int32_t first = 0, last = 0;
        stream.read(first);
        stream.read(last);
        const Interval i{static_cast<Id>(first), static_cast<Id>(last)};
        if (i.first > i.last || i.first < first_ || i.last > last_ || (any && i.first <= previousLast))
            throw IdPoolDamaged();
        any = true;
        previousLast = i.last;
        read.insert(read.end(), i);
    }
    intervals_ = std::move(read);
}

template class BasicIdPool<uint32_t>;
template class BasicIdPool<int32_t>;
