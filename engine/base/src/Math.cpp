/*
 * Does vector, quaternion and matrix arithmetic, taking and giving angles in degrees and working
 * in radians. AngleAxis, Euler and LookRotation build rotations, ToAngleAxis and EulerAngles read
 * them back, and TRS turns one into a matrix for column vectors, so the right-hand factor of a
 * product applies first. Degenerate input gets a fixed answer instead of a division by zero:
 * identity for a zero axis or quaternion, the zero matrix for a singular one.
 */
#include "engine/Math.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <numbers>

namespace engine {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

// Brings an angle in degrees into [0, 360).
float Wrap360(float degrees) {
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0) wrapped += 360.0f;
  // Adding 360 to a tiny negative such as -1e-9 rounds to exactly 360 in float, which must become
  // 0 to stay inside the range.
  if (wrapped >= 360.0f) wrapped -= 360.0f;
  return wrapped;
}

}  // namespace

// The tolerance grows with the larger operand: about 0.001 around 1000, but never less than 8
// epsilon (about 9.5e-7), so that values close to zero can still match.
bool Approximately(float a, float b) {
  const float scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(b - a) < std::max(1e-6f * scale, std::numeric_limits<float>::epsilon() * 8);
}

// Moves like a critically damped spring; `velocity` is both read and written, so the caller keeps
// it from one call to the next. From 0 towards 10 with velocity 0, smoothTime 1, deltaTime 0.1 and
// a large maxSpeed: omega is 2, exp about 0.819, the result about 0.17 and the new velocity about
// 3.28.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  const float originalTarget = target;
  const float maxChange = maxSpeed * smoothTime;
  // A gap wider than maxSpeed * smoothTime pulls only as hard as one of that width, which limits
  // the speed. maxSpeed must not be negative, since std::clamp needs ordered bounds.
  change = std::clamp(change, -maxChange, maxChange);
  target = current - change;
  const float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * exp;
  float output = target + (change + temp) * exp;
  // Never overshoot the target.
  if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
    output = originalTarget;
    velocity = deltaTime > 0 ? (output - originalTarget) / deltaTime : 0.0f;
  }
  return output;
}

Vector3 Vector3::Normalized() const {
  const float length = Magnitude();
  // Vectors too short to give a dependable direction become zero; LookRotation tests for that to
  // return identity.
  return length > 1e-5f ? *this / length : Zero();
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const float length = axis.Magnitude();
  if (length == 0) return Identity();
  const float half = degrees * kDegToRad * 0.5f;
  // Dividing by the length here lets callers pass an axis that is not of unit length.
  const float s = std::sin(half) / length;
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(Vector3 euler) {
  // Applied to a vector: Z first, then X, then Y.
  return AngleAxis(euler.y, {0, 1, 0}) * AngleAxis(euler.x, {1, 0, 0}) * AngleAxis(euler.z, {0, 0, 1});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, hence the absolute value; the cap keeps rounding from handing
  // acos a value above 1.
  const float dot = std::min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
  // Differences below roughly 0.16 degrees count as 0.
  return dot > 1.0f - 1e-6f ? 0.0f : std::acos(dot) * 2.0f * kRadToDeg;
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
  const Vector3 f = forward.Normalized();
  if (f == Vector3::Zero()) return Identity();
  Vector3 r = Vector3::Cross(upwards, f);
  if (r.SqrMagnitude() < 1e-12f) {
    // `upwards` is parallel to `forward`: any perpendicular will do.
    r = Vector3::Cross(std::fabs(f.y) < 0.999f ? Vector3::Up() : Vector3::Right(), f);
  }
  r = r.Normalized();
  const Vector3 u = Vector3::Cross(f, r);
  // Rotation matrix with columns r, u, f, converted to a quaternion.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quaternion q;
  // trace + 1 equals 4w², so s is 4w: identity has trace 3, s 4 and w 1. When the trace is not
  // positive, the other branches divide by the largest of x, y and z instead, which keeps the
  // divisor well away from zero. A half turn about Y has trace -1 and takes the m11 branch, with s
  // 4 and y 1.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  a = a.Normalized();
  b = b.Normalized();
  float dot = Dot(a, b);
  if (dot < 0) {
    // The negated quaternion is the same rotation, reached by the shorter arc.
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  // sin(theta) nears zero for almost equal rotations, so these are blended linearly and
  // normalized.
  if (dot > 0.9995f) {
    const Quaternion lerped{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    return lerped.Normalized();
  }
  const float theta = std::acos(std::min(dot, 1.0f));
  const float sinTheta = std::sin(theta);
  const float wa = std::sin((1 - t) * theta) / sinTheta;
  const float wb = std::sin(t * theta) / sinTheta;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

void Quaternion::ToAngleAxis(float& angleDegrees, Vector3& axis) const {
  Quaternion q = Normalized();
  // Keeping w at zero or above limits the angle to 0 to 180 degrees: 270 about +Y reads back as 90
  // about -Y.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  const float sinHalf = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  if (sinHalf < 1e-6f) {
    angleDegrees = 0;
    axis = Vector3::Right();
    return;
  }
  angleDegrees = 2.0f * std::atan2(sinHalf, q.w) * kRadToDeg;
  axis = {q.x / sinHalf, q.y / sinHalf, q.z / sinHalf};
}

Quaternion Quaternion::Normalized() const {
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  if (length == 0) return Identity();
  return {x / length, y / length, z / length, w / length};
}

// The angles rebuild the same rotation through Euler but may differ from those it was made from,
// as X comes from asin: Euler(100, 0, 0) reads back as about (80, 180, 180), and -30 as 330.
Vector3 Quaternion::EulerAngles() const {
  const Quaternion q = Normalized();
  // Rotation matrix entries needed for the Y-X-Z decomposition (R = Ry * Rx * Rz).
  const float m12 = 2 * (q.y * q.z - q.w * q.x);  // -sin(x)
  const float sinX = std::clamp(-m12, -1.0f, 1.0f);
  float ex, ey, ez;
  // Within about 0.26 degrees of straight up or down, Y and Z turn about the same axis and only
  // their combination can be recovered.
  if (std::fabs(sinX) > 0.99999f) {
    // Gimbal lock: fold the Z rotation into Y.
    ex = std::asin(sinX);
    const float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    const float m20 = 2 * (q.x * q.z - q.w * q.y);
    ey = std::atan2(-m20, m00);
    ez = 0;
  } else {
    ex = std::asin(sinX);
    const float m02 = 2 * (q.x * q.z + q.w * q.y);
    const float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    const float m10 = 2 * (q.x * q.y + q.w * q.z);
    const float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  }
  return {Wrap360(ex * kRadToDeg), Wrap360(ey * kRadToDeg), Wrap360(ez * kRadToDeg)};
}

// q is used as it is, so it must already be of unit length for a pure rotation.
Vector3 operator*(Quaternion q, Vector3 v) {
  // v' = v + 2w(u x v) + 2u x (u x v), u = (x, y, z).
  const Vector3 u{q.x, q.y, q.z};
  const Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

Matrix4x4 Matrix4x4::TRS(Vector3 translation, Quaternion rotation, Vector3 scale) {
  const Quaternion q = rotation.Normalized();
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  // The bottom row is not written below and keeps the values of a default Matrix4x4.
  Matrix4x4 out;
  out.m[0][0] = (1 - 2 * (yy + zz)) * scale.x;
  out.m[0][1] = 2 * (xy - wz) * scale.y;
  out.m[0][2] = 2 * (xz + wy) * scale.z;
  out.m[1][0] = 2 * (xy + wz) * scale.x;
  out.m[1][1] = (1 - 2 * (xx + zz)) * scale.y;
  out.m[1][2] = 2 * (yz - wx) * scale.z;
  out.m[2][0] = 2 * (xz - wy) * scale.x;
  out.m[2][1] = 2 * (yz + wx) * scale.y;
  out.m[2][2] = (1 - 2 * (xx + yy)) * scale.z;
  out.m[0][3] = translation.x;
  out.m[1][3] = translation.y;
  out.m[2][3] = translation.z;
  return out;
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// Leaves out the translation column, unlike MultiplyPoint3x4, so it suits directions and offsets.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 out;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[row][k] * b.m[k][column];
      out.m[row][column] = sum;
    }
  }
  return out;
}

Matrix4x4 Matrix4x4::Inverse() const {
  // Gauss-Jordan elimination with partial pivoting, in double for headroom.
  double work[4][8];
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      work[row][column] = m[row][column];
      work[row][column + 4] = row == column ? 1.0 : 0.0;
    }
  }
  for (int column = 0; column < 4; ++column) {
    int pivot = column;
    for (int row = column + 1; row < 4; ++row) {
      if (std::fabs(work[row][column]) > std::fabs(work[pivot][column])) pivot = row;
    }
    // No usable pivot means the matrix is singular, as when TRS was given a scale of 0 on one
    // axis.
    if (std::fabs(work[pivot][column]) < 1e-12) {
      Matrix4x4 zero;
      for (auto& row : zero.m) std::fill(std::begin(row), std::end(row), 0.0f);
      return zero;
    }
    if (pivot != column) std::swap(work[pivot], work[column]);
    const double divisor = work[column][column];
    for (double& value : work[column]) value /= divisor;
    // Clearing the rows above the pivot as well as below leaves identity on the left and the
    // inverse on the right, with no back substitution.
    for (int row = 0; row < 4; ++row) {
      if (row == column) continue;
      const double factor = work[row][column];
      for (int k = 0; k < 8; ++k) work[row][k] -= factor * work[column][k];
    }
  }
  Matrix4x4 out;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) out.m[row][column] = static_cast<float>(work[row][column + 4]);
  }
  return out;
}

std::string ToString(Vector2 v) {
  char text[64];
  // snprintf stops at the end of the buffer, so huge components are cut short.
  std::snprintf(text, sizeof text, "(%.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y));
  return text;
}

std::string ToString(Vector3 v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return text;
}

}  // namespace engine
