#pragma once

// A walk over many vertices of the selection, shared by two threads: the
// primitives laid end to end and cut into chunks that the threads claim in
// turn. Counting whole primitives needs no walk over the vertices to find
// where a share starts, and claiming in turn keeps both threads busy however
// other programs slow either one.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "core/attribute_selection.h"

namespace vemu::app::detail {

class SelectionChunks {
 public:
  // The primitives of the selected rows of `rows` (or of every row, when not
  // `selectedOnly`). Throws std::bad_alloc.
  SelectionChunks(const AttributeRows& rows, bool selectedOnly);

  // Whether the walk is worth a second thread: the process may use two
  // cores within `coresShare` (see vemu::coresWithin) and the primitives
  // hold enough vertices. Stops counting there, so a small selection costs
  // its own size.
  bool worthTwoThreads(unsigned coresShare) const noexcept;

  std::size_t count() const noexcept { return chunks_; }

  // Calls f(TZARK_Primitive&) for each primitive of chunk `c`, in walk order.
  template <typename F>
  void forEachIn(std::size_t c, F&& f) const {
    std::size_t at = c * chunk_;
    const std::size_t end = std::min(at + chunk_, total());
    std::size_t run = runAt(at);
    for (; at < end; ++at) {
      if (at == runEnds_[run]) ++run;
      const std::size_t runStart = run == 0 ? 0 : runEnds_[run - 1];
      f(*runs_[run][at - runStart]);
    }
  }

  // Calls work(c) for every chunk c, on this thread and (when one can be
  // had) a helper thread, each claiming the next chunk in turn; returns when
  // all are done. `work` must not throw.
  void runOnTwoThreads(const std::function<void(std::size_t)>& work) const;

 private:
  using PrimitiveRun = std::span<TZARK_Primitive* const>;
  std::size_t total() const noexcept { return runEnds_.empty() ? 0 : runEnds_.back(); }
  std::size_t runAt(std::size_t at) const noexcept;

  std::vector<PrimitiveRun> runs_;
  std::vector<std::size_t> runEnds_;  // where each run ends, the runs laid end to end
  std::size_t chunk_;
  std::size_t chunks_ = 0;
};

// The UV range over the vertices of `chunks` by the rule of widenUVRange,
// on two threads, each chunk's range taken apart and the ranges joined in
// chunk order: the same bounds, bit for bit, as one walk in that order.
// Only primitives that carry U and V count when `texturedOnly`. Sets
// `range` and returns true when a vertex was visited.
bool uvRangeOnTwoThreads(const SelectionChunks& chunks, bool texturedOnly, UVRange& range);

}  // namespace vemu::app::detail
