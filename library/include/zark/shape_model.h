#pragma once

// The in-memory shape model: plain linked records, created one at a time by
// the reader and released only by FreeShape.
//
// A model is handled through a pointer to its first TZARK_Object; null means
// "no model". Objects, the primitives of an object and the vertices of a
// primitive form doubly linked chains in file order. Attribute records form
// one chain per model, newest first, reachable from every object's Attrs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vemu {

struct TZARK_Attribute;

enum TZARK_PrimKind : std::uint8_t {
  pkPoly = 0,     // "poly":    X Y Z
  pkShade = 1,    // "shade":   X Y Z NX NY NZ
  pkUVPoly = 2,   // "uvpoly":  X Y Z U V
  pkUVShade = 3,  // "uvshade": X Y Z NX NY NZ U V
};

// Every record type draws its storage from a block pool of its own (see
// record_pool.h): a model of a million vertices is a million small records,
// and the general heap would touch far more fresh pages for them.
#define VEMU_POOLED_RECORD(Type)                 \
  static void* operator new(std::size_t size);   \
  static void operator delete(void* p) noexcept; \
  static void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

struct TZARK_Vertex {
  TZARK_Vertex* Next = nullptr;
  TZARK_Vertex* Prev = nullptr;
  double X = 0.0, Y = 0.0, Z = 0.0;
  double NX = 0.0, NY = 0.0, NZ = 0.0;
  double U = 0.0, V = 0.0;
  VEMU_POOLED_RECORD(TZARK_Vertex)
};

struct TZARK_Primitive {
  TZARK_Primitive* Next = nullptr;
  TZARK_Primitive* Prev = nullptr;
  TZARK_Attribute* Attribute = nullptr;  // not owned; null before any "atr"
  TZARK_PrimKind Kind = pkPoly;
  TZARK_Vertex* Vertices = nullptr;
  VEMU_POOLED_RECORD(TZARK_Primitive)
};

struct TZARK_Attribute {
  TZARK_Attribute* Next = nullptr;
  std::string Name;  // bytes as they stood in the file, never re-encoded
  VEMU_POOLED_RECORD(TZARK_Attribute)
};

struct TZARK_Object {
  TZARK_Object* Next = nullptr;
  TZARK_Object* Prev = nullptr;
  std::string Name;
  TZARK_Primitive* Prims = nullptr;
  // The box of the object's vertices, as the reader leaves it: each bound
  // starts at the first vertex and moves only for a strictly smaller (or
  // larger) coordinate; all zero while the object has no vertex.
  double MinX = 0.0, MinY = 0.0, MinZ = 0.0;
  double MaxX = 0.0, MaxY = 0.0, MaxZ = 0.0;
  TZARK_Attribute* Attrs = nullptr;  // head of the model's attribute chain
  VEMU_POOLED_RECORD(TZARK_Object)
};

#undef VEMU_POOLED_RECORD

// Releases the whole model held in `Shape` (its attribute chain once, then
// every object with its primitives and vertices) and sets `Shape` to null.
// A null `Shape` does nothing. Iterative: the depth of the chains never
// reaches the call stack.
void FreeShape(TZARK_Object*& Shape) noexcept;

// Calls f(TZARK_Primitive&) for every primitive of the model whose first
// object is `shape` (null: none), objects first to last, each object's
// primitives first to last. Through a const model the records can still be
// changed, as their links are plain pointers.
template <typename F>
void forEachPrimitive(const TZARK_Object* shape, F&& f) {
  for (const TZARK_Object* obj = shape; obj != nullptr; obj = obj->Next) {
    for (TZARK_Primitive* prim = obj->Prims; prim != nullptr; prim = prim->Next) f(*prim);
  }
}

// Calls f(TZARK_Primitive&, TZARK_Vertex&) for every vertex of the model, in
// the order of forEachPrimitive, each primitive's vertices first to last.
template <typename F>
void forEachVertex(const TZARK_Object* shape, F&& f) {
  forEachPrimitive(shape, [&f](TZARK_Primitive& prim) {
    for (TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) f(prim, *v);
  });
}

struct ShapeCounts {
  std::size_t objects = 0;
  std::size_t primitives = 0;
  std::size_t vertices = 0;
};

// The number of objects, primitives and vertices of a model (null: none).
ShapeCounts countShape(const TZARK_Object* shape) noexcept;

// RAII owner for the edges of the program (app, CLI, tests): a model held
// here is released by FreeShape on every way out.
struct ShapeDeleter {
  void operator()(TZARK_Object* shape) const noexcept { FreeShape(shape); }
};
using ShapePtr = std::unique_ptr<TZARK_Object, ShapeDeleter>;

}  // namespace vemu
