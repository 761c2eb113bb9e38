#pragma once
// Comparisons shared by the math tests.
#include <gtest/gtest.h>

#include "platform/math/MathOstream.h"
#include "platform/math/Vector3.h"

namespace vk::test {

// Tolerance for results that go through trigonometry in float.
inline void ExpectNear(Vector3 actual, Vector3 expected, float tol = 1e-4f) {
  EXPECT_LT(Vector3::Distance(actual, expected), tol) << "actual " << actual << " expected " << expected;
}

}  // namespace vk::test
