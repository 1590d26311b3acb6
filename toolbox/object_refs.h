// Program-wide table of 32-bit object references: a record with a byte layout that holds
// a pointer in 4 bytes holds one of these instead. 0 is the null reference.
#pragma once

#include <cstdint>

using ObjectRef = uint32_t;

// The reference of an object, made on first request; the same object keeps one reference.
// The kind it is first made with (a four-character code, 0 for none) stays with it, so
// that a reference to another kind of object is never taken for one of this kind. A
// reference kept after its object was released names nothing, also once another object
// has its slot (a slot is given out 255 times, then retired); 0 when every one of the
// 16,777,215 slots is in use or retired.
ObjectRef ObjectRefOf(const void* object, uint32_t kind = 0);
// The object of a reference, or null when the reference names none.
void* ObjectFromRef(ObjectRef ref);
// The object of a reference made with that kind, else null.
void* ObjectFromRefOfKind(ObjectRef ref, uint32_t kind);
template <class T>
T* ObjectFromRefAs(ObjectRef ref) { return static_cast<T*>(ObjectFromRef(ref)); }
// Whether the object has a reference now.
bool ObjectHasRef(const void* object);
// Forgets an object (call before it is destroyed); its reference then names nothing.
void ObjectRefRelease(const void* object);

// A reference lent for the length of a call (a hook block, an add-on entry): made if the
// object had none, and released again when the lender goes, so that no reference outlives
// an object that lives on a caller's stack or is freed later.
class LentObjectRef {
public:
    explicit LentObjectRef(const void* object, uint32_t kind = 0)
        : object_(object), made_(object && !ObjectHasRef(object)), ref_(object ? ObjectRefOf(object, kind) : 0) {}
    // Released only while the reference still names the object: one destroyed during the
    // call released it itself, and another object may have its address by now.
    ~LentObjectRef() {
        if (made_ && ObjectFromRef(ref_) == object_) ObjectRefRelease(object_);
    }
    LentObjectRef(const LentObjectRef&) = delete;
    LentObjectRef& operator=(const LentObjectRef&) = delete;
    ObjectRef ref() const { return ref_; }

private:
    const void* object_;
    bool made_;
    ObjectRef ref_;
};
