// A small double-precision 3-vector for the water's ray work.
#pragma once
#include <cmath>

struct Vec3 {
  double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The unit vector; the zero vector stays zero.
inline Vec3 unitVector(Vec3 a) {
  double length = std::sqrt(dot(a, a));
  return length > 0 ? Vec3{a.x / length, a.y / length, a.z / length} : Vec3{0, 0, 0};
}
inline bool isFiniteVector(Vec3 a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}
inline Vec3 loadVec3(const double v[3]) { return Vec3{v[0], v[1], v[2]}; }
inline void storeVec3(double out[3], Vec3 a) {
  out[0] = a.x;
  out[1] = a.y;
  out[2] = a.z;
}
