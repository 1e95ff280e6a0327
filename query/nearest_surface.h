#pragma once

// The nearest surface of the whole scene: its four lists asked in search
// order.

#include "scene/scene_lists.h"

// Clears record.primitive and answers exactly as asking the four lists in
// search order would, each from the distance the one before returned,
// starting at FAR_DISTANCE. The readable definition is that chain of
// ObjectList::NearestHitReference; the packed query (NearestHitPacked) asks
// the four lists together, on the path they were built for, with the same
// answer bit for bit. A null primitive afterwards means the ray meets
// nothing. The direction must be of unit length (asserted in debug builds).
float NearestSurface(const SceneLists& scene, const Vector4& origin, const Vector4& direction,
                     HitRecord& record);
