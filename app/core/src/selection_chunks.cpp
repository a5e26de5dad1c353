#include "selection_chunks.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "core/conversion.h"
#include "core/remap.h"
#include "zark/parallel.h"

namespace vemu::app::detail {
namespace {

// Below this many vertices a second thread hardly pays. From 20,000 on
// (about 1.4 ms of remapping) two threads take ~65% of the time of one when
// the second core is free, and no longer than one when another program
// holds it (the remap benchmark on one core and two).
constexpr std::size_t kMinParallelVertices = 20'000;
// The primitives each thread claims at a time (some 8,000 vertices of
// quads): small enough that a thread slowed by other programs leaves the
// rest to the other one; a single primitive far larger than the rest stays
// on one thread.
constexpr std::size_t kChunkPrimitives = 2048;

std::atomic<std::size_t> minVerticesOverride{0};
std::atomic<std::size_t> chunkPrimitivesOverride{0};

}  // namespace

SelectionChunks::SelectionChunks(const AttributeRows& rows, bool selectedOnly) {
  const std::size_t forcedChunk = chunkPrimitivesOverride.load(std::memory_order_relaxed);
  chunk_ = forcedChunk != 0 ? forcedChunk : kChunkPrimitives;
  const auto add = [this](PrimitiveRun run) {
    if (run.empty()) return;
    runs_.push_back(run);
    runEnds_.push_back(total() + run.size());
  };
  if (selectedOnly) {
    forEachSelectedRow(rows, add);
  } else {
    for (std::size_t r = 0; r < rows.rowCount(); ++r) add(rows.primitivesOf(r));
  }
  chunks_ = (total() + chunk_ - 1) / chunk_;
}

bool SelectionChunks::worthTwoThreads(unsigned coresShare) const noexcept {
  if (coresWithin(coresShare) < 2) return false;
  const std::size_t forcedMin = minVerticesOverride.load(std::memory_order_relaxed);
  std::size_t count = forcedMin != 0 ? forcedMin : kMinParallelVertices;
  for (const PrimitiveRun run : runs_) {
    for (const TZARK_Primitive* prim : run) {
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) {
        if (--count == 0) return true;
      }
    }
  }
  return false;
}

std::size_t SelectionChunks::runAt(std::size_t at) const noexcept {
  return static_cast<std::size_t>(std::upper_bound(runEnds_.begin(), runEnds_.end(), at) -
                                  runEnds_.begin());
}

void SelectionChunks::runOnTwoThreads(const std::function<void(std::size_t)>& work) const {
  std::atomic<std::size_t> next{0};
  const auto claimInTurn = [&]() noexcept {
    for (std::size_t c = next++; c < chunks_; c = next++) work(c);
  };
  std::thread helper;
  try {
    helper = startHelperThread(claimInTurn);
  } catch (const std::system_error&) {
    // No second thread: this one takes every chunk.
  } catch (const std::bad_alloc&) {
    // The same.
  }
  claimInTurn();
  if (helper.joinable()) helper.join();
}

bool uvRangeOnTwoThreads(const SelectionChunks& chunks, bool texturedOnly, UVRange& range) {
  struct Part {
    UVRange range;
    bool seen = false;
  };
  std::vector<Part> parts(chunks.count());
  chunks.runOnTwoThreads([&](std::size_t c) {
    Part& part = parts[c];
    chunks.forEachIn(c, [&](const TZARK_Primitive& prim) {
      if (texturedOnly && !carriesUV(prim.Kind)) return;
      for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) {
        widenUVRange(part.range, part.seen, *v);
      }
    });
  });
  // The first of equal bounds stays, as in one walk: joining in chunk order
  // keeps it.
  bool seen = false;
  UVRange joined;
  for (const Part& part : parts) {
    if (!part.seen) continue;
    if (!seen) {
      joined = part.range;
      seen = true;
      continue;
    }
    if (part.range.RangeUMin < joined.RangeUMin) joined.RangeUMin = part.range.RangeUMin;
    if (part.range.RangeVMin < joined.RangeVMin) joined.RangeVMin = part.range.RangeVMin;
    if (part.range.RangeUMax > joined.RangeUMax) joined.RangeUMax = part.range.RangeUMax;
    if (part.range.RangeVMax > joined.RangeVMax) joined.RangeVMax = part.range.RangeVMax;
  }
  if (seen) range = joined;
  return seen;
}

void setParallelRemapForTesting(std::size_t minVertices, std::size_t chunkPrimitives) noexcept {
  minVerticesOverride.store(minVertices, std::memory_order_relaxed);
  chunkPrimitivesOverride.store(chunkPrimitives, std::memory_order_relaxed);
}

}  // namespace vemu::app::detail
