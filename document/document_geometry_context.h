// The document layer's answers to what geometry reads from above it
// (geometry/geometry_context.h): the current document's format level and layout view's
// scale, display toggle 0 and the tracing progress. Installed while the document table
// is up.
#pragma once

class GeometryContext;

GeometryContext& documentGeometryContext();
