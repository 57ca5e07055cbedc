// A vector of three floats: scene positions and directions.
#pragma once

#include <cmath>

namespace ostrel {

// Holds three floats with value arithmetic: operators return new vectors, and the compound forms
// assign such a result back. dist() is the length of a difference, so it builds on both
// subtraction and mag().
struct PVector {
    float x = 0;
    float y = 0;
    float z = 0;

    PVector() = default;
    PVector(float x, float y, float z = 0) : x(x), y(y), z(z) {}

    PVector operator+(const PVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    PVector operator-(const PVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    PVector operator*(float s) const { return {x * s, y * s, z * s}; }
    PVector operator/(float s) const { return {x / s, y / s, z / s}; }
    PVector& operator+=(const PVector& o) { return *this = *this + o; }
    PVector& operator-=(const PVector& o) { return *this = *this - o; }
    // Compares components exactly, with no tolerance, so results of rounding may differ; a NaN
    // component makes a vector unequal even to itself.
    bool operator==(const PVector& o) const = default;

    // Euclidean length.
    float mag() const { return std::sqrt(x * x + y * y + z * z); }
    // Three-dimensional distance to `o`.
    float dist(const PVector& o) const { return (*this - o).mag(); }
};

}  // namespace ostrel
