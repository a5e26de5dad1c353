/*
 * Allocates and frees the vertex, primitive, attribute and object records of shape models from
 * pools, one shared pool per record type. A new record comes from the shared pool unless the
 * calling thread has been pointed at a private set, while a delete goes to the shared pool. A
 * private set is therefore made, used by one thread and then adopted by the shared pools, in that
 * order, before its records are freed. Whole models skip the delete of single vertices and
 * primitives: these are strung into two long chains and given back in bulk.
 */
#include "zark/shape_model.h"

#include <cstddef>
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

struct detail::RecordPools {
  RecordPool vertices{sizeof(TZARK_Vertex)};
  RecordPool primitives{sizeof(TZARK_Primitive)};
  RecordPool attributes{sizeof(TZARK_Attribute)};
  RecordPool objects{sizeof(TZARK_Object)};

  template <typename Record>
  RecordPool& of() noexcept {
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
  // The pointer is thread-local, so choosing a pool takes no lock, and a helper thread's records
  // never touch the shared pools while another thread allocates from them.
  if (detail::RecordPools* pools = threadPools; pools != nullptr) {
    return pools->of<Record>().allocate();
  }
  return poolOf<Record>().allocate();
}
}  // namespace

void detail::RecordPoolsDeleter::operator()(RecordPools* pools) const noexcept { delete pools; }

detail::RecordPoolsPtr detail::makeRecordPools() {
  RecordPoolsPtr pools(new RecordPools);
  pools->vertices.borrowFrom(poolOf<TZARK_Vertex>());
  pools->primitives.borrowFrom(poolOf<TZARK_Primitive>());
  pools->attributes.borrowFrom(poolOf<TZARK_Attribute>());
  pools->objects.borrowFrom(poolOf<TZARK_Object>());
  return pools;
}

// Affects the calling thread only and takes no ownership: the thread sets null again before the
// set can go, as SecondHalf::run does at its end.
void detail::useRecordPools(RecordPools* pools) noexcept { threadPools = pools; }

// The thread that filled the set must have ended first; SecondHalf::finish joins it before calling
// this. finish() can run twice on one set, in loadShape and again in the destructor, so a repeated
// call has to stay harmless.
void detail::adoptRecordPools(RecordPools& pools) noexcept {
  poolOf<TZARK_Vertex>().adopt(pools.vertices);
  poolOf<TZARK_Primitive>().adopt(pools.primitives);
  poolOf<TZARK_Attribute>().adopt(pools.attributes);
  poolOf<TZARK_Object>().adopt(pools.objects);
}

std::size_t detail::recordAllocationCount() noexcept {
  return poolOf<TZARK_Vertex>().allocatedCount() + poolOf<TZARK_Primitive>().allocatedCount() +
         poolOf<TZARK_Attribute>().allocatedCount() + poolOf<TZARK_Object>().allocatedCount();
}

void detail::discardUnusedRecordPages() noexcept {
  poolOf<TZARK_Vertex>().discardUnusedPages();
  poolOf<TZARK_Primitive>().discardUnusedPages();
}

std::size_t detail::recordPoolBytes() noexcept {
  return poolOf<TZARK_Vertex>().mappedBytes() + poolOf<TZARK_Primitive>().mappedBytes() +
         poolOf<TZARK_Attribute>().mappedBytes() + poolOf<TZARK_Object>().mappedBytes();
}

#define VEMU_DEFINE_POOLED_RECORD(Type)                    \
  void* Type::operator new(std::size_t size) {             \
    if (size != sizeof(Type)) return ::operator new(size); \
    return allocateRecord<Type>();                         \
  }                                                        \
  void Type::operator delete(void* p) noexcept { poolOf<Type>().deallocate(p); }

static_assert(alignof(TZARK_Vertex) <= alignof(void*) &&
              alignof(TZARK_Primitive) <= alignof(void*) &&
              alignof(TZARK_Attribute) <= alignof(void*) &&
              alignof(TZARK_Object) <= alignof(void*));
static_assert(sizeof(TZARK_Vertex) == 80 && sizeof(TZARK_Primitive) == 40);

VEMU_DEFINE_POOLED_RECORD(TZARK_Vertex)
VEMU_DEFINE_POOLED_RECORD(TZARK_Primitive)
VEMU_DEFINE_POOLED_RECORD(TZARK_Attribute)
VEMU_DEFINE_POOLED_RECORD(TZARK_Object)

#undef VEMU_DEFINE_POOLED_RECORD

namespace {

// The vertices and primitives of a model or part of one, linked into one
// chain of each through their Next (which is their first word, the link
// the pools' free lists use), so that the pools take each chain whole.
class RecordChains {
 public:
  static_assert(std::is_standard_layout_v<TZARK_Vertex> &&
                std::is_standard_layout_v<TZARK_Primitive>);
  static_assert(offsetof(TZARK_Vertex, Next) == 0 && offsetof(TZARK_Primitive, Next) == 0);
  // The bulk release runs no destructors, so a member that owns memory, such as a string, would
  // leak; this stops the build instead.
  static_assert(std::is_trivially_destructible_v<TZARK_Vertex> &&
                std::is_trivially_destructible_v<TZARK_Primitive>);

  // Takes the primitives from `first` along Next, with their vertices.
  void add(TZARK_Primitive* first) noexcept {
    if (first == nullptr) return;
    // Joins the new list behind what earlier calls collected, so it has to come before the walk
    // moves `last`. Objects whose primitives hold 3 and 4 vertices end up as one vertex chain with
    // a count of 7.
    link(primitives_, first);
    for (TZARK_Primitive* prim = first;; prim = prim->Next) {
      ++primitives_.count;
      if (TZARK_Vertex* v = prim->Vertices; v != nullptr) {
        link(vertices_, v);
        ++vertices_.count;
        while (v->Next != nullptr) {
          v = v->Next;
          ++vertices_.count;
        }
        vertices_.last = v;
      }
      if (prim->Next == nullptr) {
        primitives_.last = prim;
        return;
      }
    }
  }

  // A model that holds every live vertex and primitive (a program's only
  // model, as a rule) gives their blocks back at once; otherwise each chain
  // joins its pool's free list whole.
  void release() noexcept {
    auto& vertexPool = poolOf<TZARK_Vertex>();
    auto& primitivePool = poolOf<TZARK_Primitive>();
    // The count must be exact: it is what tells the pool whether this model holds all its live
    // vertices. With 7 counted and 9 live, two belong elsewhere and the chain is returned on its
    // own.
    const bool verticesReleased = vertexPool.releaseAllIfLive(vertices_.count);
    if (!verticesReleased) {
      vertexPool.deallocateChain(vertices_.first, vertices_.last, vertices_.count);
    }
    if (!verticesReleased || !primitivePool.releaseAllIfLive(primitives_.count)) {
      primitivePool.deallocateChain(primitives_.first, primitives_.last, primitives_.count);
    }
  }

 private:
  struct Chain {
    void* first = nullptr;
    void* last = nullptr;
    std::size_t count = 0;
  };
  template <typename Record>
  static void link(Chain& chain, Record* next) noexcept {
    if (chain.last == nullptr) {
      chain.first = next;
    } else {
      static_cast<Record*>(chain.last)->Next = next;
    }
  }

  Chain vertices_;
  Chain primitives_;
};

}  // namespace

void detail::deletePrimitives(TZARK_Primitive* first) noexcept {
  RecordChains chains;
  chains.add(first);
  chains.release();
}

void FreeShape(TZARK_Object*& Shape) noexcept {
  if (Shape == nullptr) return;
  // Every object shares one attribute chain, so it is freed once, through the first object.
  // `Shape` must be the model's head with an up-to-date Attrs, which Load::release ensures by
  // calling linkAttributes first.
  detail::deleteChain(Shape->Attrs);
  RecordChains chains;
  for (TZARK_Object* obj = Shape; obj != nullptr; obj = obj->Next) chains.add(obj->Prims);
  chains.release();
  for (TZARK_Object* obj = Shape; obj != nullptr;) {
    TZARK_Object* next = obj->Next;
    delete obj;
    obj = next;
  }
  Shape = nullptr;
}

ShapeCounts countShape(const TZARK_Object* shape) noexcept {
  ShapeCounts counts;
  // Objects are counted in a walk of their own, since one without primitives never shows up in the
  // walk below: two objects with 2 and 0 primitives count as 2 objects.
  for (const TZARK_Object* obj = shape; obj != nullptr; obj = obj->Next) ++counts.objects;
  forEachPrimitive(shape, [&counts](const TZARK_Primitive& prim) {
    ++counts.primitives;
    for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) ++counts.vertices;
  });
  return counts;
}

}  // namespace vemu
