// The two work records live in function-local statics: built on the first call, destroyed
// at exit in reverse order of construction.
#include "geometry/shape_scratch.h"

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
    pointBlock_ = PtrNew((2 * kSplitCapacity + kMaxCrossings) * sizeof(FixedPoint));
    valueBlock_ = PtrNew(4 * kMaxCrossings * sizeof(int32_t));
    if (pointBlock_) {
        firstSplit = static_cast<FixedPoint*>(pointBlock_);
        secondSplit = firstSplit + kSplitCapacity;
        crossings = secondSplit + kSplitCapacity;
    }
    if (valueBlock_) {
        firstParameters = static_cast<int32_t*>(valueBlock_);
        secondParameters = firstParameters + kMaxCrossings;
        firstSorted = secondParameters + kMaxCrossings;
        secondSorted = firstSorted + kMaxCrossings;
    }
}

CurveIntersectionScratch::~CurveIntersectionScratch() {
    PtrDispose(pointBlock_);
    PtrDispose(valueBlock_);
}

void CurveIntersectionScratch::sortValues(const int32_t* source, int32_t* destination, int count) {
    for (int i = 0; i < count; ++i) {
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
