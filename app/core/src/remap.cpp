#include "core/remap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "zark/errors.h"
#include "zark/parallel.h"

#if defined(__FAST_MATH__)
#error "The remapping must round as written: build without -ffast-math."
#endif

namespace vemu::app {
namespace detail {

double remapV(double V, double d, double RangeVMin) noexcept {
  double t = static_cast<double>(((static_cast<long double>(V) - RangeVMin) / d) * 2.0L - 1.0L);
  // With the file's range every V lies within [RangeVMin, RangeVMin + d],
  // and only rounding (or a range whose d lost its "+ 1" to it) pushes t one
  // ulp past 1; with poles the user gave, or a range over part of the file,
  // a V may lie far outside. Held to [-1, 1], such a V goes to the nearest
  // pole, where the square root below would otherwise give NaN.
  if (t > 1.0) t = 1.0;
  if (t < -1.0) t = -1.0;
  const long double tx = t;
  // The arc cosine as atan2(sine, cosine): acos itself loses the last digits
  // near the poles, and the written numbers must match to the last digit.
  const long double a = std::atan2(std::sqrt(1.0L - tx * tx), tx);
  return static_cast<double>(((-a / kExtendedPi) * d + d) + RangeVMin);
}

}  // namespace detail

VRemapper::VRemapper(const Sphere& sphere) : d_(sphere.d), bottom_(sphere.bottom) {
  if (!std::isfinite(d_)) throw OverflowError();
}

double VRemapper::operator()(double v) const noexcept {
  // With d = 0 every height would divide by zero; there is no sphere to
  // straighten V onto.
  return changesNothing() ? v : detail::remapV(v, d_, bottom_);
}

namespace {

// Below this many vertices a second thread hardly pays. From 20,000 on
// (about 1.4 ms of remapping) two threads take ~65% of the time of one when
// the second core is free, and no longer than one when another program
// holds it (the remap benchmark on one core and two).
constexpr std::size_t kMinParallelVertices = 20'000;
// The primitives each thread claims at a time (some 8,000 vertices of
// quads): small enough that a thread slowed by other programs leaves the
// rest to the other one. Counting whole primitives needs no walk over the
// vertices to find where a share starts; a single primitive far larger
// than the rest stays on one thread.
constexpr std::size_t kChunkPrimitives = 2048;

std::atomic<std::size_t> minVerticesOverride{0};
std::atomic<std::size_t> chunkPrimitivesOverride{0};

using PrimitiveRun = std::span<TZARK_Primitive* const>;

// Whether the runs hold at least `count` vertices; stops counting there, so
// a small selection costs its own size.
bool holdsAtLeast(const std::vector<PrimitiveRun>& runs, std::size_t count) {
  for (const PrimitiveRun run : runs) {
    for (const TZARK_Primitive* prim : run) {
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) {
        if (--count == 0) return true;
      }
    }
  }
  return false;
}

// The remap of a large selection on two threads, each claiming the next
// chunk of primitives in turn; every vertex gets the same arithmetic as on
// one. False, having changed nothing, when the selection is small or there
// is no memory for the list of runs; with no second thread to be had, this
// one takes every chunk.
bool remapInParallel(const AttributeRows& list, const VRemapper& remap) {
  // Chunk c is the primitives c * chunk onwards of the selected rows' runs
  // laid end to end.
  std::vector<PrimitiveRun> runs;
  std::vector<std::size_t> runEnds;  // where each run ends in that order
  try {
    forEachSelectedRow(list, [&](PrimitiveRun run) {
      if (run.empty()) return;
      runs.push_back(run);
      runEnds.push_back((runEnds.empty() ? 0 : runEnds.back()) + run.size());
    });
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::size_t forcedMin = minVerticesOverride.load(std::memory_order_relaxed);
  if (!holdsAtLeast(runs, forcedMin != 0 ? forcedMin : kMinParallelVertices)) return false;
  const std::size_t forcedChunk = chunkPrimitivesOverride.load(std::memory_order_relaxed);
  const std::size_t chunk = forcedChunk != 0 ? forcedChunk : kChunkPrimitives;
  const std::size_t chunks = (runEnds.back() + chunk - 1) / chunk;

  std::atomic<std::size_t> next{0};
  const auto work = [&]() noexcept {
    for (std::size_t c = next++; c < chunks; c = next++) {
      std::size_t at = c * chunk;
      const std::size_t end = std::min(at + chunk, runEnds.back());
      auto run = static_cast<std::size_t>(std::upper_bound(runEnds.begin(), runEnds.end(), at) -
                                          runEnds.begin());
      for (; at < end; ++at) {
        if (at == runEnds[run]) ++run;
        const std::size_t runStart = run == 0 ? 0 : runEnds[run - 1];
        for (TZARK_Vertex* v = runs[run][at - runStart]->Vertices; v != nullptr; v = v->Next) {
          v->V = remap(v->V);
        }
      }
    }
  };
  std::thread helper;
  try {
    helper = startHelperThread(work);
  } catch (const std::system_error&) {
    // No second thread: this one takes every chunk.
  } catch (const std::bad_alloc&) {
    // The same.
  }
  work();
  if (helper.joinable()) helper.join();
  return true;
}

}  // namespace

void RemapSelected(const AttributeRows& list, const Sphere& sphere, unsigned coresShare) {
  const VRemapper remap(sphere);
  if (remap.changesNothing()) return;
  if (coresWithin(coresShare) >= 2 && remapInParallel(list, remap)) return;
  forEachSelectedVertex(list, [&](TZARK_Vertex& v) { v.V = remap(v.V); });
}

void detail::setParallelRemapForTesting(std::size_t minVertices,
                                        std::size_t chunkPrimitives) noexcept {
  minVerticesOverride.store(minVertices, std::memory_order_relaxed);
  chunkPrimitivesOverride.store(chunkPrimitives, std::memory_order_relaxed);
}

void RemapSelected(const AttributeRows& list, const UVRange& range) {
  RemapSelected(list, sphereOfRange(range, SphereExtent::kClassic));
}

}  // namespace vemu::app
