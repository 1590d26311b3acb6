// Every geometry header that declares entries of the add-on function table, for the
// table's filler.
#pragma once

#include "geometry/contour_direction.h"
#include "geometry/cubic_measures.h"
#include "geometry/cubic_segment.h"
#include "geometry/curve_flattening.h"
#include "geometry/fixed_matrix.h"
#include "geometry/fixed_polygon.h"
#include "geometry/fixed_values.h"
#include "geometry/path_conversion.h"
#include "geometry/point_in_shape.h"
#include "geometry/region_ref.h"
#include "geometry/segment_intersection.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_clip.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_offset.h"
#include "geometry/shape_handle.h"
#include "geometry/shape_system_region.h"
#include "geometry/shape_transform.h"
#include "geometry/vertex_kinds.h"
