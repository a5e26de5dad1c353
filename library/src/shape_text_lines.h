#pragma once

// The lines of the canonical text that both writers (one thread, or a large
// model cut into segments over two) print the same way.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "zark/number_text.h"
#include "zark/shape_model.h"

namespace vemu::detail {

// Four spaces, eight numbers with their gaps (two before each group after
// the position), CR LF.
inline constexpr std::size_t kMaxVertexLine = 4 + 8 * (kNumberTextMax + 2) + 2;

// How a primitive of one kind opens, and which numbers its vertices carry.
struct PrimitiveLayout {
  std::string_view opening;
  bool hasNormal = false;
  bool hasUV = false;
};

inline PrimitiveLayout layoutOf(TZARK_PrimKind kind) noexcept {
  switch (kind) {
    case pkShade:
      return {"prim shade (\r\n", true, false};
    case pkUVPoly:
      return {"prim uvpoly (\r\n", false, true};
    case pkUVShade:
      return {"prim uvshade (\r\n", true, true};
    case pkPoly:
      break;
  }
  return {"prim poly (\r\n", false, false};
}

// Prints the line of `v` at `p` (room for kMaxVertexLine bytes) and returns
// one past its end.
inline char* putVertexLine(char* p, const TZARK_Vertex& v, bool hasNormal, bool hasUV) noexcept {
  std::memcpy(p, "    ", 4);
  p = numberTextTo(p + 4, v.X, '.');
  *p++ = ' ';
  p = numberTextTo(p, v.Y, '.');
  *p++ = ' ';
  p = numberTextTo(p, v.Z, '.');
  if (hasNormal) {
    *p++ = ' ';
    *p++ = ' ';
    p = numberTextTo(p, v.NX, '.');
    *p++ = ' ';
    p = numberTextTo(p, v.NY, '.');
    *p++ = ' ';
    p = numberTextTo(p, v.NZ, '.');
  }
  if (hasUV) {
    *p++ = ' ';
    *p++ = ' ';
    p = numberTextTo(p, v.U, '.');
    *p++ = ' ';
    p = numberTextTo(p, v.V, '.');
  }
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

}  // namespace vemu::detail
