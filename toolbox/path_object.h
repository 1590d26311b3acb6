// Path objects of the graphics layer: outlines of figures made of straight and cubic
// segments in double-precision page coordinates (y grows down), with the element list
// through which callers read them back, and anti-aliased filling on Cairo.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/platform_types.h"

struct PathPoint {
    double x, y;
};

// Element kinds are bits: 0x1 figure start, 0x2 line, 0x4 curve, 0x8 close. A figure
// starts with its first point (3 or 5 by its first segment); a line gives its end point
// (2), a curve its two controls and its end (4 each); the last point of a closed figure
// has 0x8 added (10 or 12), and the figure then runs back to its start.
enum : int32_t { kPathStart = 1, kPathLine = 2, kPathCurve = 4, kPathClose = 8 };

struct PathElement {
    PathElement() = default;
    int32_t kind;
    double x = 0.0, y = 0.0;
};
static_assert(sizeof(PathElement) == 24);

struct PathElementList {
    std::vector<PathElement> elements;
};
void PathElementListInit(PathElementList* list);
void PathElementListFree(PathElementList* list);
// Copies an element into the buffer and answers the buffer, or null for a bad index.
PathElement* PathElementAt(const PathElementList* list, PathElement* buffer, int32_t index);

class PathObject {
public:
    PathObject() = default;
    virtual ~PathObject() = default;
    // Fills the path (even-odd, or non-zero winding when set) with the current port's
    // foreground colour, anti-aliased, in the port's local coordinates at one unit a pixel.
    // The values are passed through.
    virtual void draw(intptr_t first, intptr_t second);
    // Strokes the path's figures the same way, width pixels wide: outlined text.
    void drawOutline(double width);
    virtual void transform(const DoubleMatrix* m);
    // Appends a segment to the open figure; a from point away from the figure's end joins
    // it with a straight segment first.
    virtual void addLine(const PathPoint* from, const PathPoint* to);
    virtual void addRectangle(const double* leftTopRightBottom);
    virtual void beginFigure();
    virtual void closeFigure();
    virtual void addCurve(const PathPoint* start, const PathPoint* c1, const PathPoint* c2, const PathPoint* end);
    virtual void getElements(PathElementList* list, int32_t* count);
    virtual void isEmpty(uint8_t* out);   // 1 when the path covers nothing
    virtual void isValid(uint8_t* out);   // 1 when every coordinate is finite
    virtual void makeEmpty();
    virtual void equals(const PathObject* other, uint8_t* out);  // 1 when both cover the same area
    virtual PathObject* clone() const;

    // Glyph outlines overlap where contours meet: they fill by the non-zero winding rule.
    void setNonZeroFill(bool on) { nonZeroFill_ = on; }
    bool nonZeroFill() const { return nonZeroFill_; }

    // The box of every point, controls included; false for a path without points.
    bool bounds(double* left, double* top, double* right, double* bottom) const;

private:
    // Fills (strokeWidth 0) or strokes the path into the current port.
    void paint(double strokeWidth);
    struct Segment {
        bool curve;
        PathPoint c1, c2, end;
    };
    struct Figure {
        PathPoint start{0, 0};
        std::vector<Segment> segments;
        bool closed = false;
    };
    Figure& openFigure(const PathPoint& from);
    std::vector<Figure> figures_;
    bool figureOpen_ = false;
    bool nonZeroFill_ = false;
};

// Makes a path (kind 1: an outline path; other kinds answer null).
PathObject* PathObjectNew(int32_t kind);
// Releases a path made by PathObjectNew or clone.
void ShapeDispose(PathObject* path);
// A path owned by its holder, released by ShapeDispose.
struct PathObjectRelease {
    void operator()(PathObject* path) const { ShapeDispose(path); }
};
using OwnedPath = std::unique_ptr<PathObject, PathObjectRelease>;
