// Program-wide table of 32-bit object references: a record with a byte layout that holds
// a pointer in 4 bytes holds one of these instead. 0 is the null reference.
#pragma once

#include <cstdint>

using ObjectRef = uint32_t;

// The reference of an object, made on first request; the same object keeps one reference.
ObjectRef ObjectRefOf(const void* object);
// The object of a reference, or null when the reference names none.
void* ObjectFromRef(ObjectRef ref);
template <class T>
T* ObjectFromRefAs(ObjectRef ref) { return static_cast<T*>(ObjectFromRef(ref)); }
// Forgets an object (call before it is destroyed); its reference then names nothing.
void ObjectRefRelease(const void* object);
