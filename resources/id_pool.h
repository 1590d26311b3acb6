// Pools of free 32-bit ids held as intervals, handing out the lowest free id: the ids of
// list entries, of ink sources and of other numbered objects. Owned by their holder.
#pragma once

#include <cstdint>
#include <set>
#include <stdexcept>

#include "resources/root_classes.h"

class TypedStream;

// The pool's failures, one kind each.
class IdPoolEmpty : public std::runtime_error {
public:
    IdPoolEmpty() : std::runtime_error("no id is left in the pool") {}
};
class IdOutOfRange : public std::runtime_error {
public:
    IdOutOfRange() : std::runtime_error("the id lies outside the pool's range") {}
};
class IdNotFree : public std::runtime_error {
public:
    IdNotFree() : std::runtime_error("the id is taken") {}
};
// A pool read from a stream whose intervals are out of order, overlap or leave the range.
class IdPoolDamaged : public std::runtime_error {
public:
    IdPoolDamaged() : std::runtime_error("the stored id pool is damaged") {}
};

// Id is uint32_t (IdPool) or int32_t (SignedIdPool): it decides how ids compare.
template <class Id>
class BasicIdPool : public RootObject {
public:
    struct Interval {
        Id first;
        Id last;
        friend auto operator<=>(const Interval&, const Interval&) = default;
    };

    // The range [first, last] with the single free interval [first, last].
    BasicIdPool(Id first, Id last);

    // The lowest free id; IdPoolEmpty when none is left.
    Id allocate();
    // Gives a taken id back: it extends the first free interval it touches, else it is a
    // free interval of its own (neighbours are not merged). An id that is already free,
    // or lies outside the range, changes nothing, so that no id is ever free twice.
    void release(Id id);
    // Empties the pool and makes the whole range free again.
    void reset();

    // The stream form: the number of free intervals, then first and last of each in
    // ascending order. Reading replaces the intervals only when every interval lies in the
    // range, in ascending order and apart from the others (IdPoolDamaged otherwise).
    void write(TypedStream& stream) const;
    void read(TypedStream& stream);

    const std::set<Interval>& intervals() const { return intervals_; }
    Id first() const { return first_; }
    Id last() const { return last_; }
    // Whether the id may still be handed out.
    bool isFree(Id id) const;

protected:
    // Takes exactly this id out of the pool: IdOutOfRange outside the range, IdPoolEmpty
    // when nothing is free, IdNotFree when the id is taken.
    Id take(Id id);

private:
    // The interval that holds id, or end.
    typename std::set<Interval>::const_iterator holding(Id id) const;

    std::set<Interval> intervals_;
    Id first_;
    Id last_;
};

extern template class BasicIdPool<uint32_t>;
extern template class BasicIdPool<int32_t>;

// Ids compared unsigned; offers reserve.
class IdPool : public BasicIdPool<uint32_t> {
public:
    using BasicIdPool::BasicIdPool;
    uint32_t reserve(uint32_t id) { return take(id); }
};

// Ids compared signed, for ranges within the positive numbers.
class SignedIdPool : public BasicIdPool<int32_t> {
public:
    using BasicIdPool::BasicIdPool;
    int32_t reserve(int32_t id) { return take(id); }
};
