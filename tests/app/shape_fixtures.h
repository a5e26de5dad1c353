#pragma once

// Shapes that the converter's tests and the command-line and window tests
// each open: one text apiece, so that a change to a fixture reaches every
// test that leans on it.

#include <cmath>
#include <numbers>
#include <string>

#include "zark/number_text.h"

namespace vemu::app::testing {

// A unit square in the plane Z = 0 textured once across, in two halves with
// their own attributes: "left" (X from -1 to 0) and "right" (0 to 1). V runs
// 0, 0.25, 0.5, 1 up the square's left side, so the spherical map moves it.
inline constexpr const char* kTwoHalves = R"(obj suf halves {
atr left
prim uvpoly (
  -1 -1 0  0 0
  0 -1 0  0.5 0
  0 1 0  0.5 1
  -1 1 0  0 1
)
atr right
prim uvpoly (
  0 -1 0  0.5 0.25
  1 -1 0  1 0.25
  1 1 0  1 0.5
  0 1 0  0.5 0.5
)
}
)";

// One attribute of the same square in two quads: V is 0.5 across the middle,
// which the conversion moves (the corners' 0 and 1 stay).
inline constexpr const char* kOneSquare = R"(obj suf one {
atr only
prim uvpoly (
  -1 -1 0  0 0
  1 -1 0  1 0
  1 0 0  1 0.5
  -1 0 0  0 0.5
)
prim uvpoly (
  -1 0 0  0 0.5
  1 0 0  1 0.5
  1 1 0  1 1
  -1 1 0  0 1
)
}
)";

// A square whose U and V are in texel units: 0..4 across and 0..2 up, as on
// a picture of 4 x 2 pixels.
inline constexpr const char* kTexelSquare = R"(obj suf texels {
atr only
prim uvpoly (
  -1 -1 0  0 0
  1 -1 0  4 0
  1 1 0  4 2
  -1 1 0  0 2
)
}
)";

// The attribute "wall": a textured quad with V 100, 150, 200 (and 200)
// beside an untextured triangle of the same attribute, whose V of 0 the
// window's range counts.
inline constexpr const char* kWall = R"(atr wall
prim uvpoly (
  0 0 0  0 100
  1 0 0  0 150
  1 0 1  1 200
  0 0 1  1 200
)
prim poly (
  0 1 0
  1 1 0
  1 1 1
)
)";
// The wall alone in a shape.
inline const std::string kBesideUntextured = std::string("obj suf a {\n") + kWall + "}\n";

// A UV sphere of radius 1 whose V is linear in height, V = (z + 1) / 2, as a
// cylindrical projection lays it on, written with every digit kept: one
// attribute "globe", rings * meridians quads from the top pole down.
inline std::string sphereLinearInHeight(int rings, int meridians) {
  constexpr double kPi = std::numbers::pi;
  std::string text = "obj suf globe {\natr globe\n";
  const auto corner = [&](int ring, int meridian) {
    const double polar = kPi * ring / rings;
    const double azimuth = 2 * kPi * meridian / meridians;
    const double z = ring == 0 ? 1.0 : ring == rings ? -1.0 : std::cos(polar);
    const double r = std::sin(polar);
    return NumberText(r * std::cos(azimuth), '.') + " " + NumberText(r * std::sin(azimuth), '.') +
           " " + NumberText(z, '.') + "  " +
           NumberText(static_cast<double>(meridian) / meridians, '.') + " " +
           NumberText((z + 1) / 2, '.') + "\n";
  };
  for (int ring = 0; ring < rings; ++ring) {
    for (int meridian = 0; meridian < meridians; ++meridian) {
      text += "prim uvpoly (\n" + corner(ring, meridian) + corner(ring + 1, meridian) +
              corner(ring + 1, meridian + 1) + corner(ring, meridian + 1) + ")\n";
    }
  }
  return text + "}\n";
}

}  // namespace vemu::app::testing
