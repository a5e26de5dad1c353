#pragma once

// The generated shape that the benchmarks and vemu-make-shape share.

#include <cmath>
#include <cstddef>
#include <fstream>
#include <string>

#include "zark/number_text.h"

namespace vemu::bench {

enum class LineEnd { kCrLf, kLf, kNone };

// Writes a shape of about `vertices` vertices (a multiple of four) to
// `sink(const char*, size_t)`, in chunks.
template <typename Sink>
void writeShape(std::size_t vertices, LineEnd eol, Sink&& sink) {
  const char* lineEnd = eol == LineEnd::kCrLf ? "\r\n" : eol == LineEnd::kLf ? "\n" : " ";
  std::string out;
  out.reserve(1 << 20);
  auto flush = [&] {
    sink(out.data(), out.size());
    out.clear();
  };
  auto line = [&](const std::string& text) {
    out += text;
    out += lineEnd;
    if (out.size() > (1 << 20) - 512) flush();
  };
  auto number = [&](double v) {
    char buf[kNumberTextMax];
    out.append(buf, numberTextTo(buf, v, '.'));
  };

  constexpr int kObjects = 4;
  constexpr int kAttributes = 8;
  static const char* const kNames[kAttributes] = {"ocean", "land", "ice",   "cloud",
                                                  "rock",  "sand", "grass", "snow"};
  const std::size_t quads = vertices < 4 ? 1 : vertices / 4;
  const std::size_t perObject = (quads + kObjects - 1) / kObjects;
  // A square-ish grid of longitudes and latitudes per object.
  const auto lats = static_cast<std::size_t>(
      std::max(2.0, std::floor(std::sqrt(static_cast<double>(perObject) / 2.0))));
  const std::size_t lons = (perObject + lats - 1) / lats;
  constexpr double kPi = 3.14159265358979323846;

  std::size_t written = 0;
  for (int o = 0; o < kObjects && written < quads; ++o) {
    line("obj suf globe" + std::to_string(o) + " {");
    const double cx = 3.0 * o;
    int lastAttribute = -1;
    for (std::size_t j = 0; j < lats && written < quads; ++j) {
      // Latitude bands carry the attributes, shifted per object so that
      // every object uses several and attributes recur across objects.
      const int attribute =
          static_cast<int>((j * kAttributes / lats + static_cast<std::size_t>(o)) % kAttributes);
      if (attribute != lastAttribute) {
        line(std::string("atr ") + kNames[attribute]);
        lastAttribute = attribute;
      }
      for (std::size_t i = 0; i < lons && written < quads; ++i, ++written) {
        // Mostly textured, smooth-shaded quads, with the other kinds mixed in.
        const std::size_t pick = written % 16;
        const char* kind = pick == 13   ? "uvpoly"
                           : pick == 14 ? "shade"
                           : pick == 15 ? "poly"
                                        : "uvshade";
        const bool normals = pick < 13 || pick == 14;
        const bool uv = pick <= 13;
        line(std::string("prim ") + kind + " (");
        const std::size_t corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
        for (const auto& c : corners) {
          const double lon = 2.0 * kPi * static_cast<double>(c[0]) / static_cast<double>(lons);
          const double lat = kPi * (static_cast<double>(c[1]) / static_cast<double>(lats) - 0.5);
          const double nx = std::cos(lat) * std::cos(lon);
          const double ny = std::cos(lat) * std::sin(lon);
          const double nz = std::sin(lat);
          out += "    ";
          number(cx + 1.25 * nx);
          out += ' ';
          number(1.25 * ny);
          out += ' ';
          number(1.25 * nz);
          if (normals) {
            out += "  ";
            number(nx);
            out += ' ';
            number(ny);
            out += ' ';
            number(nz);
          }
          if (uv) {
            out += "  ";
            number(static_cast<double>(c[0]) / static_cast<double>(lons));
            out += ' ';
            number((nz + 1.0) / 2.0);  // cylindrical: V linear in height
          }
          out += lineEnd;
        }
        line(")");
      }
    }
    line("}");
  }
  flush();
}

// Writes the shape of WriteShape to the file at `path`.
inline void writeShapeFile(const std::string& path, std::size_t vertices, LineEnd eol) {
  std::ofstream out(path, std::ios::binary);
  writeShape(vertices, eol, [&out](const char* data, std::size_t size) {
    out.write(data, static_cast<std::streamsize>(size));
  });
}

}  // namespace vemu::bench
