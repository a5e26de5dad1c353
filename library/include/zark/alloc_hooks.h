#pragma once

// Test hooks for the failure paths of memory allocation.

#include <cstddef>

namespace vemu::detail {

// The `n`-th record allocation from now (1 = the next one) throws
// std::bad_alloc, and so does every one after it until the hook is reset.
// 0 switches the failure off.
void failRecordAllocationAt(std::size_t n) noexcept;

// Record allocations made since the process started (for counting runs).
std::size_t recordAllocationCount() noexcept;

// The bytes the record pools hold mapped now (0 where records are heap
// allocations of their own: sanitizer and fuzzing builds).
std::size_t recordPoolBytes() noexcept;

}  // namespace vemu::detail
