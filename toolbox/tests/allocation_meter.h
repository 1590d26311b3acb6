// Counts the bytes that operator new hands out, for tests that bound what reading a
// hostile file allocates, and can make large requests, or every request from a given
// one on, fail as a full memory would. The
// test programs that link allocation_meter.cpp replace the global operator new.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes asked of operator new, on any thread, since the meter was made. While a meter
// with a request limit exists, any single request above it throws std::bad_alloc.
class AllocationMeter {
public:
    AllocationMeter();
    explicit AllocationMeter(size_t failRequestsAbove);
    // While this meter exists, every request after the first `requests` fails, as memory
    // running out at that point would.
    struct FailAfter {
        size_t requests;
    };
    explicit AllocationMeter(FailAfter fail);
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    uint64_t bytes() const;
    // The largest single request seen since the meter was made.
    uint64_t largestRequest() const;

private:
    uint64_t start_;
};
