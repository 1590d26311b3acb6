// The small classes most objects of the program are built on: the two polymorphic roots,
// the ordered containers of 32-bit keys, the vectors of pointers and pairs, the dialog
// item state map and the bounded stack of saved flag states. Owned by their users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>


// The polymorphic root of attributes, values, lists and most small classes. Owners
// delete objects through it.
class RootObject {
public:
    virtual ~RootObject();
};

// A second root of the same shape, for classes that need two polymorphic bases.
class SecondaryRoot {
public:
    virtual ~SecondaryRoot();
};

// Ordered sets of signed keys and of pointers, ascending.
using IntSet = std::set<int32_t>;
template <class T = const void>
using PtrSet = std::set<T*>;

// Ordered map from a signed 32-bit key to a value, unique keys, ascending.
template <class Value = uint32_t>
class IntKeyMapOf : public std::map<int32_t, Value> {
public:
    // Inserts only when the key is absent.
    std::pair<typename std::map<int32_t, Value>::iterator, bool> insertUnique(int32_t key, Value value) {
        return this->try_emplace(key, std::move(value));
    }
    // The key's value, 0 (or the value's default) inserted first when absent.
    Value& valueRef(int32_t key) { return this->try_emplace(key).first->second; }
};
using IntKeyMap = IntKeyMapOf<uint32_t>;

// A polymorphic vector of pairs of 32-bit values (the entries of dependency lists).
class PointerVector : public RootObject {
public:
    using Entry = std::pair<int32_t, int32_t>;
    ~PointerVector() override;
    std::vector<Entry>::iterator begin() { return entries_.begin(); }
    std::vector<Entry>::iterator end() { return entries_.end(); }
    int32_t size() const { return static_cast<int32_t>(entries_.size()); }
    // Appends an entry and answers its position.
    virtual int32_t append(Entry entry);

protected:
    std::vector<Entry> entries_;
};

// The storage layer of a vector of pointers: owns the array, not the pointed-to objects.
template <class T>
class PointerStorage : public RootObject {
public:
    using iterator = typename std::vector<T*>::iterator;
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    typename std::vector<T*>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T*>::const_iterator end() const { return items_.end(); }
    int32_t size() const { return static_cast<int32_t>(items_.size()); }
    bool empty() const { return items_.empty(); }
    T* operator[](int32_t i) const { return items_[static_cast<size_t>(i)]; }
    iterator erase(iterator at) { return items_.erase(at); }

protected:
    std::vector<T*> items_;
};

// A polymorphic vector of object pointers of one type. Destroying it leaves the objects.
template <class T>
class TypedPointerVector : public PointerStorage<T> {
public:
    // Appends a pointer at the end and answers its position (the new count minus one).
    virtual int32_t append(T* item) {
        this->items_.push_back(item);
        return this->size() - 1;
    }
};

// A vector of pointers to objects it owns: destroying it deletes every element in order.
template <class T>
class OwningPointerVector : public TypedPointerVector<T> {
public:
    OwningPointerVector() = default;
    OwningPointerVector(const OwningPointerVector&) = delete;
    OwningPointerVector& operator=(const OwningPointerVector&) = delete;
    ~OwningPointerVector() override {
        for (T* item : this->items_) delete item;
    }
};

// A double-ended queue of two 32-bit words, used as a stack.
using PtrDeque = std::deque<std::pair<uint32_t, uint32_t>>;

// A stack of saved flag bytes under keys, at most maxDepth deep: a push at the limit
// drops the oldest entry.
class BoundedDeque {
public:
    static constexpr int32_t kStandardDepth = 50;
    // What popMatching answers when the newest entry is not under the key.
    static constexpr int32_t kNoMatchingEntry = 12;
    struct Entry {
        uint8_t savedFlag;
        uint32_t key;
    };

    explicit BoundedDeque(int32_t maxDepth) : maxDepth_(maxDepth) {}
    void push(Entry entry);
    // When the newest entry is under the key: writes its flag back into flag, pops it and
    // answers 0. Else (or when empty) changes nothing and answers 12.
    int32_t popMatching(uint32_t key, uint8_t& flag);
    int32_t size() const { return static_cast<int32_t>(entries_.size()); }
    int32_t maxDepth() const { return maxDepth_; }
    const std::deque<Entry>& entries() const { return entries_; }

private:
    std::deque<Entry> entries_;
    int32_t maxDepth_;
};
