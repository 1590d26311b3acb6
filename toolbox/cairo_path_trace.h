// The toolbox's own bridge from path objects to Cairo: traces a path's figures into a
// Cairo context as its current path. Only toolbox sources include it.
#pragma once

#include <cairo.h>

class PathObject;

void tracePath(cairo_t* cr, PathObject* p);
