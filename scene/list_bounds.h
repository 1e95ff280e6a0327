#pragma once

// A box around a list's triangles, grown by a margin far wider than any
// rounding of the triangle test: a ray whose segment up to the best hit so
// far stays outside it cannot be accepted by any of the list's triangles, so
// the query skips them. Only lists whose triangles are all well shaped and
// near the origin get one (a sliver's rounded edge tests can accept points
// well off the sliver); the others are always tested. The box is made here,
// with the list; the test of a segment against it is the query's
// (query/box_skip.h).

#include <cstdint>

#include "scene/primitive.h"

// Lists of triangles within this distance of the origin, asked by rays that
// start within it and go no farther than twice it, keep every rounding of
// the triangle test (and of the box test) below a tenth of a unit, so a
// margin of a unit and a 256th of the list's size is ample. The sine bound
// keeps out slivers, whose edge tests round far worse.
inline constexpr float BOX_COORDINATE_LIMIT = 65536.0f;
inline constexpr float BOX_DIRECTION_LIMIT = 2.0f;
inline constexpr double BOX_SMALLEST_SINE = 0.1;  // of any corner angle

struct ListBounds {
    bool usable = false;
    alignas(16) float centre[4] = {0.0f, 0.0f, 0.0f, 0.0f};    // x, y, z, 0
    alignas(16) float halfSize[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, z, 0; margin included
};

// The box of the triangles that can be hit at all (a zero normal never is),
// or an unusable one when a triangle is a sliver or lies far out, or when
// there are none.
ListBounds BoundsOf(const Primitive* const* primitives, int32_t length);
