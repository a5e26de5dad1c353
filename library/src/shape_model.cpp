/*
 * Supplies the memory of the model's records from one pool per record type, and frees or counts
 * whole models. New records come from the shared pools unless the thread has chosen its own set
 * with useRecordPools; adoptRecordPools later merges such a set into the shared ones. Deleting
 * goes to the shared pools, whichever set a record came from.
 */
#include "zark/shape_model.h"

#include <type_traits>

#include "model_chains.h"
#include "record_pool.h"
#include "zark/alloc_hooks.h"

namespace vemu {
namespace {

// Function-local statics: records may be created during static
// initialisation of other units (tests), so the pools must exist first.
template <typename Record>
detail::RecordPool& poolOf() {
  static detail::RecordPool pool(sizeof(Record));
  return pool;
}

}  // namespace

// One private pool per record type, so that a thread can build records without touching the shared
// pools.
struct detail::RecordPools {
  RecordPool vertices{sizeof(TZARK_Vertex)};
  RecordPool primitives{sizeof(TZARK_Primitive)};
  RecordPool attributes{sizeof(TZARK_Attribute)};
  RecordPool objects{sizeof(TZARK_Object)};

  template <typename Record>
  RecordPool& of() noexcept {
    // Chosen at compile time by the record's type, so the lookup costs nothing at run time.
    if constexpr (std::is_same_v<Record, TZARK_Vertex>) return vertices;
    if constexpr (std::is_same_v<Record, TZARK_Primitive>) return primitives;
    if constexpr (std::is_same_v<Record, TZARK_Attribute>) return attributes;
    if constexpr (std::is_same_v<Record, TZARK_Object>) return objects;
  }
};

namespace {
// The pools of this thread's new records, when not the shared ones.
thread_local detail::RecordPools* threadPools = nullptr;

template <typename Record>
void* allocateRecord() {
  if (detail::RecordPools* pools = threadPools; pools != nullptr) {
    return pools->of<Record>().allocate();
  }
  return poolOf<Record>().allocate();
}
}  // namespace

void detail::RecordPoolsDeleter::operator()(RecordPools* pools) const noexcept { delete pools; }

detail::RecordPoolsPtr detail::makeRecordPools() { return RecordPoolsPtr(new RecordPools); }

// Affects the calling thread only and takes no ownership: the pools must outlive their use here,
// and nullptr goes back to the shared ones.
void detail::useRecordPools(RecordPools* pools) noexcept { threadPools = pools; }

void detail::adoptRecordPools(RecordPools& pools) noexcept {
  poolOf<TZARK_Vertex>().adopt(pools.vertices);
  poolOf<TZARK_Primitive>().adopt(pools.primitives);
  poolOf<TZARK_Attribute>().adopt(pools.attributes);
  poolOf<TZARK_Object>().adopt(pools.objects);
}

// Asks the shared pools only; a set still private to a thread is not looked at.
std::size_t detail::recordAllocationCount() noexcept {
  return poolOf<TZARK_Vertex>().allocatedCount() + poolOf<TZARK_Primitive>().allocatedCount() +
         poolOf<TZARK_Attribute>().allocatedCount() + poolOf<TZARK_Object>().allocatedCount();
}

#define VEMU_DEFINE_POOLED_RECORD(Type)                    \
  void* Type::operator new(std::size_t size) {             \
    if (size != sizeof(Type)) return ::operator new(size); \
    return allocateRecord<Type>();                         \
  }                                                        \
  void Type::operator delete(void* p) noexcept { poolOf<Type>().deallocate(p); }

// The pools are told a record's size but not its alignment, so no record may need more than a
// pointer does.
static_assert(alignof(TZARK_Vertex) <= alignof(void*) &&
              alignof(TZARK_Primitive) <= alignof(void*) &&
              alignof(TZARK_Attribute) <= alignof(void*) &&
              alignof(TZARK_Object) <= alignof(void*));
// A field that changes either size stops the build here.
static_assert(sizeof(TZARK_Vertex) == 80 && sizeof(TZARK_Primitive) == 40);

VEMU_DEFINE_POOLED_RECORD(TZARK_Vertex)
VEMU_DEFINE_POOLED_RECORD(TZARK_Primitive)
VEMU_DEFINE_POOLED_RECORD(TZARK_Attribute)
VEMU_DEFINE_POOLED_RECORD(TZARK_Object)

#undef VEMU_DEFINE_POOLED_RECORD

void FreeShape(TZARK_Object*& Shape) noexcept {
  if (Shape == nullptr) return;
  detail::deleteChain(Shape->Attrs);
  // A model that holds every live vertex and primitive (a program's only
  // model, as a rule) gives their blocks back at once: a walk that only
  // reads costs a fraction of one that links a million records into the
  // free lists.
  static_assert(std::is_trivially_destructible_v<TZARK_Vertex> &&
                std::is_trivially_destructible_v<TZARK_Primitive>);
  // Counted first, since the whole-pool release is allowed only when the model's count matches the
  // live records: with 3 vertices here and 2 in another model, 5 are live and the blocks must
  // stay.
  std::size_t vertices = 0;
  std::size_t primitives = 0;
  for (const TZARK_Object* obj = Shape; obj != nullptr; obj = obj->Next) {
    for (const TZARK_Primitive* prim = obj->Prims; prim != nullptr; prim = prim->Next) {
      ++primitives;
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) ++vertices;
    }
  }
  const bool verticesReleased = poolOf<TZARK_Vertex>().releaseAllIfLive(vertices);
  // Tried only once the vertices are gone. Otherwise the primitives are still needed to reach the
  // vertices that have to be deleted one by one.
  const bool primitivesReleased =
      verticesReleased && poolOf<TZARK_Primitive>().releaseAllIfLive(primitives);
  // What is left depends on the releases: both chains, the primitives alone, or just the objects.
  // After a release the pointers into those blocks dangle and must not be followed.
  for (TZARK_Object* obj = Shape; obj != nullptr;) {
    if (!verticesReleased) {
      detail::deletePrimitives(obj->Prims);
    } else if (!primitivesReleased) {
      detail::deleteChain(obj->Prims);
    }
    // Read before the delete, which gives the object's memory back.
    TZARK_Object* next = obj->Next;
    delete obj;
    obj = next;
  }
  Shape = nullptr;
}

// A null shape gives zero for every count.
ShapeCounts countShape(const TZARK_Object* shape) noexcept {
  ShapeCounts counts;
  for (const TZARK_Object* obj = shape; obj != nullptr; obj = obj->Next) ++counts.objects;
  forEachPrimitive(shape, [&counts](const TZARK_Primitive& prim) {
    ++counts.primitives;
    for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) ++counts.vertices;
  });
  return counts;
}

}  // namespace vemu
