// The linked combination graph against its own edge table: each vertex's ring holds just
// the ends of the live edges there, goes once round the vertex clockwise on the page
// (checked in doubles), and no two straight edges join the same two vertices.
#include "geometry/combine_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "geometry/shape_boolean.h"
#include "geometry/tests/shape_oracles.h"
#include "geometry/tests/shape_test_support.h"

namespace {

struct End {
    int32_t edge;
    int end;
    bool operator<(const End& o) const { return edge != o.edge ? edge < o.edge : end < o.end; }
    bool operator==(const End& o) const { return edge == o.edge && end == o.end; }
};

void expectSoundRings() {
    const CombineScratch& s = combineScratch();
    std::vector<std::set<End>> ends(static_cast<size_t>(s.vertexCount));
    std::map<std::pair<int32_t, int32_t>, int32_t> straight;
    for (int32_t e = 0; e < s.edgeCount; ++e) {
        const CombineEdge& edge = *combineEdge(e);
        if (!edge.flags) continue;
        for (int j = 0; j < 2; ++j) ends[edge.ends[j].vertex].insert({e, j});
        if (edge.flags & (kEdgeRun | kEdgeCurve)) continue;
        auto key = std::minmax(edge.ends[0].vertex, edge.ends[1].vertex);
        auto [it, fresh] = straight.emplace(key, e);
        EXPECT_TRUE(fresh) << "edges " << it->second << " and " << e << " join the same vertices";
    }
    int turnsChecked = 0;
    for (int32_t v = 0; v < s.vertexCount; ++v) {
        const CombineVertex& x = *combineVertex(v);
        if (ends[v].empty()) {
            EXPECT_LT(x.firstEdge, 0) << "vertex " << v;
            continue;
        }
        ASSERT_GE(x.firstEdge, 0) << "vertex " << v;
        std::vector<End> ring;
        End at{x.firstEdge, x.firstEnd};
        do {
            ring.push_back(at);
            ASSERT_LE(ring.size(), ends[v].size()) << "vertex " << v << ": the ring does not close";
            ASSERT_EQ(combineEdge(at.edge)->ends[at.end].vertex, v);
            const EdgeLink& link = edgeLink(at.edge, at.end);
            End next{link.next(), link.nextEnd()};
            const EdgeLink& back = edgeLink(next.edge, next.end);
            ASSERT_TRUE((End{back.prev(), back.prevEnd()} == at)) << "vertex " << v << ": next and prev disagree";
            at = next;
        } while (!(at == End{x.firstEdge, x.firstEnd}));
        ASSERT_EQ(std::set<End>(ring.begin(), ring.end()), ends[v]) << "vertex " << v;
        if (ring.size() < 3) continue;
        // Going round by next turns once clockwise: the angles, growing with v downward,
        // rise by a full turn in all. Vertices with two ends leaving the same way are left
        // to the result checks.
        std::vector<double> angle;
        for (const End& r : ring) {
            FixedPoint d = edgeDirectionPoint(r.edge, r.end);
            angle.push_back(std::atan2(double(d.v) - x.v, double(d.h) - x.h));
        }
        double total = 0;
        bool tie = false;
        for (size_t i = 0; i < ring.size(); ++i) {
            double step = angle[(i + 1) % ring.size()] - angle[i];
            if (std::fabs(step) < 1e-12) tie = true;
            total += step <= 0 ? step + 2 * M_PI : step;
        }
        if (tie) continue;
        EXPECT_NEAR(total, 2 * M_PI, 1e-9) << "vertex " << v << " with " << ring.size() << " ends";
        ++turnsChecked;
    }
    EXPECT_GT(turnsChecked, 0) << "no vertex joins three ends";
}

// Squares in a row, each sharing its sides with its neighbours: the shared sides of one
// operand meet first when the graph is linked.
DPolygon squareRow(double top, double left, double side, int n) {
    DPolygon p;
    for (int i = 0; i < n; ++i) p.push_back(rectContour(top, left + i * side, top + side, left + (i + 1) * side));
    return p;
}

// Thin triangles about a common apex.
DPolygon fan(double cv, double ch, double radius, int n) {
    DPolygon p;
    for (int i = 0; i < n; ++i) {
        double a0 = 2 * M_PI * i / n, a1 = a0 + M_PI / n;
        auto at = [&](double a) { return DPoint{std::round((cv + radius * std::sin(a)) * 16) / 16,
                                                std::round((ch + radius * std::cos(a)) * 16) / 16}; };
        p.push_back({{cv, ch}, at(a0), at(a1), {cv, ch}});
    }
    return p;
}

// 150 triangles about one apex, then 127 of them again, whose sides cancel the first
// copies' when the graph is linked (254 of the 300 ends leave the apex), then the first
// once more: a count of the apex's ends that went on down from its highest value would
// take the ring of 46 for a ring of one.
DPolygon fanOfManyEnds() {
    DPolygon once = fan(100, 100, 60, 150), p = once;
    p.insert(p.end(), once.begin(), once.begin() + 127);
    p.push_back(once[0]);
    return p;
}

TEST(CombineGraph, RingsHoldEachVertexsEndsOnceRoundInAngularOrder) {
    std::mt19937 rng(5);
    DPolygon starA{starContour(rng, 100, 100, 80, 60, 0.5)}, starB{starContour(rng, 104, 97, 80, 60, 0.5)};
    const struct {
        const char* why;
        ShapeOwner a, b;
    } cases[] = {
        {"two jittered stars crossing often", ShapeOwner(shapeOf(starA)), ShapeOwner(shapeOf(starB))},
        {"triangles meeting at one apex, and a star through it", ShapeOwner(shapeOf(fan(100, 100, 60, 9))),
         ShapeOwner(shapeOf(starB))},
        {"rows of squares sharing sides, across and within operands", ShapeOwner(shapeOf(squareRow(50, 50, 20, 5))),
         ShapeOwner(shapeOf(squareRow(60, 40, 20, 6)))},
        {"a star and a circle", ShapeOwner(shapeOf(starA)), ShapeOwner(makeShape({circleContour(90, 110, 50)}))},
        {"an apex of 300 ends, most cancelled, and one triangle more, in a square", ShapeOwner(shapeOf(fanOfManyEnds())),
         ShapeOwner(shapeOf(squareRow(30, 30, 140, 1)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        combineScratch().resultMode = kResultShape;
        ASSERT_EQ(combineShapes(c.a.s, c.b.s, nullptr), noErr);
        expectSoundRings();
        ShapeOwner r(newEmptyShape());
        uint8_t empty = 1;
        EXPECT_EQ(traceCombinedResult(1, r.s, &empty), noErr);
        releaseCombineScratch();
    }
}

}  // namespace
