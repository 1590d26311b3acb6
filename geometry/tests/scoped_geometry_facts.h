// For geometry tests: the facts that geometry reads from above it (geometry_context.h),
// set directly for one scope; the context that was installed comes back at its end.
//
//   ScopedGeometryFacts facts;
//   facts.level = 4;   // the rules of an older document
#pragma once

#include "geometry/geometry_context.h"

// The format level of documents made today, whose rules are the exact ones.
constexpr int16_t kTodaysFormatLevel = 13;

class ScopedGeometryFacts : public GeometryContext {
public:
    ScopedGeometryFacts() : previous_(setGeometryContext(this)) {}
    ~ScopedGeometryFacts() override { setGeometryContext(previous_); }
    ScopedGeometryFacts(const ScopedGeometryFacts&) = delete;
    ScopedGeometryFacts& operator=(const ScopedGeometryFacts&) = delete;

    int16_t level = kExactFormatLevel;  // the current document's format level
    bool follows = false;               // start-up has finished and a document is current
    Fixed scale = kFixedOne;            // the layout view's scale
    bool aboutOrigin = true;            // display toggle 0
    OSErr cancel = noErr;               // what a progress report answers

    int16_t formatLevel() const override { return level; }
    bool followsDocument() const override { return follows; }
    Fixed viewScale() const override { return scale; }
    bool scalesAboutOrigin() const override { return aboutOrigin; }
    OSErr progressAndCancel(int32_t, int32_t) override { return cancel; }

private:
    GeometryContext* previous_;
};
