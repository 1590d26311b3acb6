// Program-wide table of 32-bit object references: a record with a byte layout that holds
// a pointer in 4 bytes holds one of these instead. 0 is the null reference.
#pragma once

#include <cstdint>

using ObjectRef = uint32_t;

// The reference of an object, made on first request; the same object keeps one reference.
// The kind it is first made with (a four-character code, 0 for none) stays with it, so
// that a reference to another kind of object is never taken for one of this kind.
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
