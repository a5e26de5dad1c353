#pragma once

// Releasing the model's chains of records, for FreeShape and for the parts
// of a load that never become a model.

#include "zark/shape_model.h"

namespace vemu::detail {

// Deletes the records of the chain that starts at `first`, along Next.
template <typename Record>
void deleteChain(Record* first) noexcept {
  while (first != nullptr) {
    Record* next = first->Next;
    delete first;
    first = next;
  }
}

// Deletes the primitives of the chain that starts at `first`, each with
// its vertices.
void deletePrimitives(TZARK_Primitive* first) noexcept;

}  // namespace vemu::detail
