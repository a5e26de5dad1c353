#pragma once

// The canonical text, line by line, for both writers: one thread printing
// the whole model, or a large model cut into segments over two.

#include <cstddef>
#include <cstring>
#include <limits>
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

// A place in the text, between two lines. A "line" here is a step of the
// walk: an object's opening, a primitive's opening with the attribute line
// before it when there is one, a vertex, a primitive's or an object's close.
// The threaded writer cuts the text into runs of a fixed number of such
// lines, so a run may start or end anywhere, and every thread finds where
// one starts by walking the same steps.
//
// The output takes `bool text(std::string_view)`, `bool reserve(bytes)`,
// `char* cursor()` and `advanceTo(char*)`; false from text or reserve (a
// sink that refused) stops the printing.
class TextCursor {
 public:
  static constexpr std::size_t kAllLines = std::numeric_limits<std::size_t>::max();

  explicit TextCursor(const TZARK_Object* shape) noexcept : obj_(shape) {}
  bool atEnd() const noexcept { return obj_ == nullptr; }

  // Moves over the next `lines` lines (fewer at the end of the text).
  void skip(std::size_t lines) noexcept { (void)walk<false>(lines, static_cast<NoText*>(nullptr)); }
  // Prints the next `lines` lines (fewer at the end of the text) into `out`;
  // false when `out` refused.
  template <class Out>
  [[nodiscard]] bool print(std::size_t lines, Out& out) {
    return walk<true>(lines, &out);
  }

 private:
  enum class Step { kObject, kPrimitive, kVertices };
  struct NoText {
    static bool text(std::string_view) noexcept { return true; }
    static bool reserve(std::size_t) noexcept { return true; }
    static char* cursor() noexcept { return nullptr; }
    static void advanceTo(char*) noexcept {}
  };

  template <bool kPrint, class Out>
  bool walk(std::size_t lines, Out* out) {
    while (lines > 0 && obj_ != nullptr) {
      switch (step_) {
        case Step::kObject:
          if constexpr (kPrint) {
            if (!out->text("obj suf ") || !out->text(obj_->Name) || !out->text(" {\r\n")) {
              return false;
            }
          }
          // Attribute lines follow record identity, not names, and start
          // afresh in every object so each object reads on its own.
          previous_ = nullptr;
          prim_ = obj_->Prims;
          step_ = Step::kPrimitive;
          --lines;
          break;
        case Step::kPrimitive:
          if (prim_ == nullptr) {
            if constexpr (kPrint) {
              if (!out->text("}\r\n")) return false;
            }
            obj_ = obj_->Next;
            step_ = Step::kObject;
            --lines;
            break;
          }
          if (prim_->Attribute != previous_) {
            previous_ = prim_->Attribute;
            if constexpr (kPrint) {
              if (previous_ != nullptr &&
                  (!out->text("atr ") || !out->text(previous_->Name) || !out->text("\r\n"))) {
                return false;
              }
            }
          }
          if constexpr (kPrint) {
            if (!out->text(layoutOf(prim_->Kind).opening)) return false;
          }
          vertex_ = prim_->Vertices;
          step_ = Step::kVertices;
          --lines;
          break;
        case Step::kVertices:
          if constexpr (kPrint) {
            const PrimitiveLayout layout = layoutOf(prim_->Kind);
            for (; vertex_ != nullptr && lines > 0; vertex_ = vertex_->Next, --lines) {
              if (!out->reserve(kMaxVertexLine)) return false;
              out->advanceTo(
                  putVertexLine(out->cursor(), *vertex_, layout.hasNormal, layout.hasUV));
            }
          } else {
            for (; vertex_ != nullptr && lines > 0; vertex_ = vertex_->Next) --lines;
          }
          if (vertex_ == nullptr && lines > 0) {
            if constexpr (kPrint) {
              if (!out->text(")\r\n")) return false;
            }
            prim_ = prim_->Next;
            step_ = Step::kPrimitive;
            --lines;
          }
          break;
      }
    }
    return true;
  }

  const TZARK_Object* obj_;
  const TZARK_Primitive* prim_ = nullptr;
  const TZARK_Vertex* vertex_ = nullptr;
  const TZARK_Attribute* previous_ = nullptr;  // the last attribute line's record in this object
  Step step_ = Step::kObject;
};

}  // namespace vemu::detail
