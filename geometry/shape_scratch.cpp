// The two work records live in function-local statics: built on the first call, destroyed
// at exit in reverse order of construction.
#include "geometry/shape_scratch.h"

// Provides the storage that geometry code borrows. One record owns a point buffer and a handle,
// which its destructor gives back; the other points into arrays of its own. Failed allocations are
// not reported here, so collectContour tests the buffer before use.
ShapeScratch::ShapeScratch() {
    points = static_cast<FixedPoint*>(PtrNew(kPointCapacity * sizeof(FixedPoint)));
    work = HandleNew(48);
}

ShapeScratch::~ShapeScratch() {
    PtrDispose(points);
    points = nullptr;
    HandleDisposeClear(&work);
}

CurveIntersectionScratch::CurveIntersectionScratch() {
    // The 220 points are carved into 0 to 99, 100 to 199 and 200 to 219, so a write past one slice
    // lands in the next.
    firstSplit = pointBlock_;
    secondSplit = firstSplit + kSplitCapacity;
    crossings = secondSplit + kSplitCapacity;
    firstParameters = valueBlock_;
    secondParameters = firstParameters + kMaxCrossings;
    firstSorted = secondParameters + kMaxCrossings;
    secondSorted = firstSorted + kMaxCrossings;
}

CurveIntersectionScratch::~CurveIntersectionScratch() = default;

void CurveIntersectionScratch::sortValues(const int32_t* source, int32_t* destination, int count) {
    for (int i = 0; i < count; ++i) {
        // Read before the shifting starts, so source and destination may be the same array.
        int32_t value = source[i];
        int at = i;
        while (at > 0 && destination[at - 1] > value) {
            destination[at] = destination[at - 1];
            --at;
        }
        destination[at] = value;
    }
}

int CurveIntersectionScratch::findLastValue(const int32_t* array, int32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (array[i] == value) return i;
    }
    return -1;
}

ShapeScratch& shapeScratchBuffer() {
    static ShapeScratch scratch;
    return scratch;
}

CurveIntersectionScratch& curveIntersectionScratch() {
    static CurveIntersectionScratch scratch;
    return scratch;
}
