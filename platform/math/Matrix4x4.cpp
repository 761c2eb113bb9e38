/*
 * Builds the perspective and view matrices and computes the determinant and inverse. The last two
 * share one cofactor expansion, which yields the adjugate and the determinant together; the
 * inverse is their quotient. The camera matrices are filled by row and column, while the expansion
 * indexes the raw column-major array.
 */
#include "platform/math/Matrix4x4.h"

#include <cmath>

namespace vk {

Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
  // Cotangent of half the vertical field of view: 90 degrees gives 1, so a point with y == z lands
  // on the top edge. Needs an angle strictly between 0 and 180, a non-zero aspect and zNear
  // different from zFar.
  float f = 1.0f / std::tan(fovDeg * math::kDeg2Rad * 0.5f);
  Matrix4x4 r = ZeroMatrix();
  r(0, 0) = f / aspect;
  r(1, 1) = f;
  r(2, 2) = (zFar + zNear) / (zFar - zNear);
  // With near 1 and far 3 the two depth terms are 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3
  // gives 3 / 3 = 1.
  r(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
  r(3, 2) = 1.0f;  // w = view z: the camera looks down +z
  return r;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 eye, Vector3 target, Vector3 up) {
  Vector3 z = (target - eye).Normalized();
  if (z.SqrMagnitude() == 0.0f) z = Vector3::Forward();
  Vector3 x = Vector3::Cross(up, z).Normalized();
  if (x.SqrMagnitude() == 0.0f) {
    // up parallel to the view direction: pick any perpendicular.
    x = Vector3::Cross(Vector3::Forward(), z).Normalized();
    // Forward was no help either, because the view itself runs along it.
    if (x.SqrMagnitude() == 0.0f) x = Vector3::Right();
  }
  // z and x are perpendicular unit vectors, so y needs no normalising.
  Vector3 y = Vector3::Cross(z, x);
  Matrix4x4 r;
  // The axes go in as rows, which is the inverse of the camera's rotation, and the last column
  // moves eye to the origin. An eye at (0, 0, -5) looking at the origin gets 5 in row 2, so the
  // target lands at view z = 5.
  r.SetRow(0, {x.x, x.y, x.z, -Vector3::Dot(x, eye)});
  r.SetRow(1, {y.x, y.y, y.z, -Vector3::Dot(y, eye)});
  r.SetRow(2, {z.x, z.y, z.z, -Vector3::Dot(z, eye)});
  r.SetRow(3, {0, 0, 0, 1});
  return r;
}

namespace {

// Cofactor expansion in double precision; inv receives the adjugate (column-major like m).
double Adjugate(const float* m, double* inv) {
  // Widened before multiplying, so the triple products and their cancelling sums keep double
  // precision.
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = m[i];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first stored column, reusing the cofactors already in inv.
  return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

float Matrix4x4::Determinant() const {
  double inv[16];
  return static_cast<float>(Adjugate(m, inv));
}

Matrix4x4 Matrix4x4::Inverse() const {
  double inv[16];
  double det = Adjugate(m, inv);
  // Only an exact zero counts as singular; a nearly singular matrix is still inverted and can give
  // huge elements. NaN or infinity in the determinant also ends here.
  if (det == 0.0 || !std::isfinite(det)) return ZeroMatrix();
  Matrix4x4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
  return r;
}

}  // namespace vk
