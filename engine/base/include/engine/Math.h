// Small value types of the scene: 2-D, 3-D and 4-D vectors, rotations as quaternions with
// Euler angles in degrees (Z, then X, then Y, read back in 0..360), 4x4 matrices, RGBA
// colours, rectangles and rectangle offsets; the scalar helpers (clamp, lerp, smooth damp)
// and integer division that rounds down. Plain values; any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace engine {

// value / divisor rounded towards minus infinity, so an instant before 1970 falls in the
// millisecond (second, day) that holds it: FloorDivide(-1, 1000) is -1, not 0.
// REQUIRES: divisor != 0.
constexpr std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if (value % divisor != 0 && (value < 0) != (divisor < 0)) --quotient;
  return quotient;
}

// value clamped to [0, 1]; NaN gives 0.
constexpr float Clamp01(float value) { return value > 0 ? (value < 1 ? value : 1) : 0; }
constexpr float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
// a + (b - a) * t with t clamped to [0, 1].
constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Where value lies between a and b, clamped to [0, 1]; 0 when a == b.
constexpr float InverseLerp(float a, float b, float value) { return a != b ? Clamp01((value - a) / (b - a)) : 0; }
// Whether two floats are equal within a relative tolerance (as the engine compares them).
bool Approximately(float a, float b);
// Moves `current` towards `target` like a critically damped spring that reaches it in
// about `smoothTime` seconds, updating `velocity`; `maxSpeed` caps the speed. REQUIRES:
// deltaTime >= 0. A smoothTime below 0.0001 counts as 0.0001.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);

struct Vector2 {
  float x = 0, y = 0;

  static constexpr Vector2 Zero() { return {0, 0}; }
  static constexpr Vector2 One() { return {1, 1}; }

  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
  friend Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
  Vector2& operator+=(Vector2 b) { x += b.x; y += b.y; return *this; }
  Vector2& operator-=(Vector2 b) { x -= b.x; y -= b.y; return *this; }
  friend bool operator==(Vector2, Vector2) = default;
  // Component 0 (x) or 1 (y). REQUIRES: axis is 0 or 1.
  float operator[](int axis) const { return axis == 0 ? x : y; }
  float& operator[](int axis) { return axis == 0 ? x : y; }
  float Magnitude() const { return std::sqrt(x * x + y * y); }
  float SqrMagnitude() const { return x * x + y * y; }
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  // Component-wise lerp with t clamped to [0, 1]; LerpUnclamped takes t as it is.
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
  static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
  // Component-wise lerp by the components of t (the anchor and pivot blend of UI rects).
  static Vector2 LerpPerAxis(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // A 2-D vector with z = 0.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}

  static constexpr Vector3 Zero() { return {0, 0, 0}; }
  static constexpr Vector3 One() { return {1, 1, 1}; }
  static constexpr Vector3 Right() { return {1, 0, 0}; }
  static constexpr Vector3 Up() { return {0, 1, 0}; }
  static constexpr Vector3 Forward() { return {0, 0, 1}; }
  // The x and y components.
  constexpr Vector2 XY() const { return {x, y}; }

  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
  friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  Vector3& operator+=(Vector3 b) { x += b.x; y += b.y; z += b.z; return *this; }
  friend bool operator==(Vector3, Vector3) = default;
  // Component 0 (x), 1 (y) or 2 (z). REQUIRES: axis in 0..2.
  float operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
  float& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }

  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  float Magnitude() const { return std::sqrt(Dot(*this, *this)); }
  float SqrMagnitude() const { return Dot(*this, *this); }
  // The vector scaled to length 1; the zero vector for one shorter than 1e-5.
  Vector3 Normalized() const;
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
  // Distance within which two points count as the same (1e-5, as the engine's equality).
  static bool Approximately(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
    return (a - b).Magnitude() <= tolerance;
  }
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;

  friend Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
  friend Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
  friend Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
  friend bool operator==(Vector4, Vector4) = default;
  static Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) { return a + (b - a) * t; }
};

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
  // Rotation by `degrees` about the unit vector `axis`.
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  // Rotation about Z by euler.z, then X by euler.x, then Y by euler.y (degrees).
  static Quaternion Euler(Vector3 euler);
  static Quaternion Euler(float x, float y, float z) { return Euler(Vector3{x, y, z}); }
  static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
  static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // The angle in degrees between two rotations.
  static float Angle(Quaternion a, Quaternion b);
  // The rotation that turns the forward axis (0, 0, 1) to `forward` and the up axis as
  // near to `upwards` as it can. A zero `forward` gives the identity; an `upwards`
  // parallel to `forward` is replaced by another axis.
  static Quaternion LookRotation(Vector3 forward, Vector3 upwards = Vector3::Up());
  // Interpolates along the shorter arc, t clamped to [0, 1].
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);

  // The rotation as an angle in degrees (0..360) about a unit axis. The identity gives
  // angle 0 about (1, 0, 0).
  void ToAngleAxis(float& angleDegrees, Vector3& axis) const;

  // Euler angles in degrees, each in [0, 360).
  Vector3 EulerAngles() const;
  Quaternion Normalized() const;

  friend Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  friend Vector3 operator*(Quaternion q, Vector3 v);
  friend bool operator==(Quaternion, Quaternion) = default;
};

// A 4x4 matrix of floats, m[row][column]; points are column vectors (M * p).
struct Matrix4x4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static Matrix4x4 Identity() { return {}; }
  // Translation * rotation * scale.
  static Matrix4x4 TRS(Vector3 translation, Quaternion rotation, Vector3 scale);
  float operator()(int row, int column) const { return m[row][column]; }
  // The affine transform of a point (the fourth row taken as 0, 0, 0, 1).
  Vector3 MultiplyPoint3x4(Vector3 point) const;
  // The linear part applied to a direction (no translation).
  Vector3 MultiplyVector(Vector3 vector) const;
  // The inverse; the zero matrix when the matrix is singular.
  Matrix4x4 Inverse() const;
  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  friend bool operator==(const Matrix4x4&, const Matrix4x4&) = default;
};

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  friend Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
  friend bool operator==(Color, Color) = default;
  static Color LerpUnclamped(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }
};

// An axis-aligned rectangle: (x, y) is its minimum corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  static Rect MinMaxRect(float xMin, float yMin, float xMax, float yMax) { return {xMin, yMin, xMax - xMin, yMax - yMin}; }
  float XMin() const { return x; }
  float YMin() const { return y; }
  float XMax() const { return x + width; }
  float YMax() const { return y + height; }
  Vector2 Min() const { return {x, y}; }
  Vector2 Max() const { return {x + width, y + height}; }
  Vector2 Size() const { return {width, height}; }
  Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Whether the point lies inside, edges included.
  bool Contains(Vector2 point) const {
    return point.x >= x && point.x <= x + width && point.y >= y && point.y <= y + height;
  }
  static Rect LerpUnclamped(Rect a, Rect b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.width + (b.width - a.width) * t,
            a.height + (b.height - a.height) * t};
  }
  friend bool operator==(Rect, Rect) = default;
};

// Insets of a rectangle in whole units (the padding of a layout group).
struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;

  int Horizontal() const { return left + right; }
  int Vertical() const { return top + bottom; }
  friend bool operator==(RectOffset, RectOffset) = default;
};

// The engine's text forms of vectors, with two decimals: "(1.00, -2.50)",
// "(1.00, -2.50, 0.00)".
std::string ToString(Vector2 v);
std::string ToString(Vector3 v);

}  // namespace engine
