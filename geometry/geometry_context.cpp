/*
 * Keeps the one current context pointer; null selects the built-in default.
 */
#include "geometry/geometry_context.h"

namespace {

GeometryContext gDefaultContext;
GeometryContext* gContext = nullptr;

}  // namespace

GeometryContext& geometryContext() { return gContext ? *gContext : gDefaultContext; }

GeometryContext* setGeometryContext(GeometryContext* context) {
    GeometryContext* previous = gContext;
    // Only the pointer is kept, so the context must outlive its installation.
    gContext = context;
    return previous;
}
