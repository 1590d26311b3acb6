// The replacement of the global operator new and delete behind AllocationMeter: malloc
// and free, with a running count of the bytes asked for.
#include "toolbox/tests/allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Grows for the life of the program and is not reset; a meter keeps the value it started from and
// subtracts it.
std::atomic<uint64_t> allocated{0};
std::atomic<uint64_t> largest{0};
std::atomic<size_t> requestLimit{0};  // 0: no limit
std::atomic<bool> failing{false};
std::atomic<size_t> requestsLeft{0};  // while failing: requests that still succeed

// Counts a request before deciding on it, so refused ones are in the sum and the largest too.
void* allocate(size_t n) {
    allocated.fetch_add(n, std::memory_order_relaxed);
    uint64_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop also ends when another thread has stored a size
    // at least as large.
    while (n > seen && !largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
    size_t limit = requestLimit.load(std::memory_order_relaxed);
    if (limit != 0 && n > limit) return nullptr;
    if (failing.load(std::memory_order_relaxed)) {
        size_t left = requestsLeft.load(std::memory_order_relaxed);
        // Takes one of the remaining requests. The exchange keeps two threads from using the same
        // last one and the count from wrapping below 0.
        do {
            if (left == 0) return nullptr;
        } while (!requestsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed));
    }
    // malloc(0) may return null, which the callers would take for a failure.
    return std::malloc(n ? n : 1);
}

}  // namespace

AllocationMeter::AllocationMeter() : start_(allocated.load()) { largest = 0; }

AllocationMeter::AllocationMeter(size_t failRequestsAbove) : AllocationMeter() {
    requestLimit = failRequestsAbove;
}

// The count is stored before the flag, or a request in between would be judged by an old count.
// With 2, two requests succeed and the third gets null.
AllocationMeter::AllocationMeter(FailAfter fail) : AllocationMeter() {
    requestsLeft = fail.requests;
    failing = true;
}

AllocationMeter::~AllocationMeter() {
    requestLimit = 0;
    failing = false;
}

uint64_t AllocationMeter::bytes() const { return allocated.load() - start_; }
uint64_t AllocationMeter::largestRequest() const { return largest.load(); }

void* operator new(size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
// Memory from each form of new above comes from malloc, so each form of delete can hand it to free
// and ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
