#pragma once

// The colour carried back along one ray: a one-sample recursive estimator
// that follows exactly one surface event, chosen in proportion to the
// material's weights.

#include "math/vector.h"
#include "query/nearest_surface.h"
#include "sampling/light_table.h"
#include "sampling/random_stream.h"

inline constexpr int NO_EMISSION = 1;  // flags bit 0: the emit event yields black
inline constexpr int DEPTH_LIMIT = 3;
inline constexpr float RAY_OFFSET = 0.01f;  // new rays start just off the surface

enum SurfaceEvent { Diffuse = 0, Reflect = 1, Refract = 2, Emit = 3 };

// False only at the depth limit, with black.
bool TraceRadiance(Vector3& colour, const Vector4& origin, const Vector4& direction, int depth,
                   int flags, const SceneLists& scene, const LightTable& lights,
                   RandomStream& random);
