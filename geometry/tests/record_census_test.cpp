// The census of geometry's records declared from field lists: one table gives the size
// checks and the round trips of each.
#include <gtest/gtest.h>

#include "geometry/cubic_segment.h"
#include "geometry/fixed_matrix.h"
#include "geometry/fixed_polygon.h"
#include "geometry/glyph_record.h"
#include "geometry/shape_handle.h"
#include "toolbox/tests/record_census.h"

namespace {

#define GEOMETRY_RECORDS(RECORD)     \
    RECORD(ShapeHeader, 20)          \
    RECORD(ShapeContour, 20)         \
    RECORD(FixedMatrix, 26)          \
    RECORD(FixedPolygonHeader, 18)   \
    RECORD(BezierSegment, 32)        \
    RECORD(GlyphRecord, 136)

GALLEY_RECORD_CENSUS(GeometryRecordsFollowTheirFieldLists, GEOMETRY_RECORDS)

}  // namespace
