#pragma once
// Exact sweep of a capsule (or a sphere: a capsule with no spine) against one triangle, in closed
// form. Internal to the physics layer: the terrain's triangles go through it instead of a GJK
// cast per triangle, which is what made a sweep over height cells several times dearer than one
// over a flat box.
//
// The capsule's spine runs from p0 to p0 + spine; it moves by `motion` as t goes from 0 to 1.
// It touches the triangle at t exactly when p0 + t * motion enters the triangle swept back along
// the spine and rounded by the radius. That solid is the union of spheres at the six corners,
// cylinders along the nine edges and slabs over the five faces; the first entry into the union is
// the first entry into any of them. Triangles are hit from either side.
#include <LinearMath/btVector3.h>

namespace vk {

struct CapsuleCastHit {
  float fraction = 1;  // of the motion
  btVector3 normal;    // unit, from the triangle towards the capsule
  btVector3 point;     // on the triangle
};

enum class CapsuleCastResult {
  Miss,     // no contact within [0, maxFraction)
  Hit,      // first contact at hit.fraction < maxFraction, moving into the triangle
  Overlap,  // the capsule already overlaps the triangle at t = 0: the caller decides
};

CapsuleCastResult CastCapsuleTriangle(const btVector3& p0, const btVector3& spine, float radius,
                                      const btVector3& motion, const btVector3 tri[3], float maxFraction,
                                      CapsuleCastHit& hit);

}  // namespace vk
