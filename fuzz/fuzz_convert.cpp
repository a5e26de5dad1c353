// The conversion on any model that loads. The reader stops at the first
// 0x1A byte, so the bytes after it choose which rows are selected (bit r of
// them, cycled, for row r; everything when there are none).
//
// As in the window, the range is computed over every row, then the chosen
// subset is converted. Checked:
//  - every selected V ends within [RangeVMin, RangeVMin + d], d being
//    (RangeVMax - RangeVMin) + 1;
//  - every other number of the model keeps its exact value;
//  - RangeVMin, RangeVMin + d/2 and RangeVMin + d map onto themselves
//    (exactly when they are exact doubles), and a value a quarter up moves
//    towards the middle;
//  - a range beyond the double range is an OverflowError that changes
//    nothing.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/attribute_selection.h"
#include "core/remap.h"
#include "fuzz_support.h"
#include "zark/errors.h"
#include "zark/shape_reader.h"

namespace {

using namespace vemu;
using fuzz::sameBits;
using namespace vemu::app;

struct Numbers {
  double values[8];
};

Numbers numbersOf(const TZARK_Vertex& v) { return {{v.X, v.Y, v.Z, v.NX, v.NY, v.NZ, v.U, v.V}}; }

// The map on values that are exact in double: fixed points and the pull
// towards the middle.
void checkSyntheticValues(double vMin, double d) {
  // By value: a RangeVMin of -0 comes back as +0, which is written the same.
  FUZZ_CHECK(app::detail::remapV(vMin, d, vMin) == vMin);
  const double mid = vMin + d / 2;
  const double top = vMin + d;
  const double quarter = vMin + d / 4;
  if (static_cast<long double>(mid) - vMin == static_cast<long double>(d) / 2) {
    FUZZ_CHECK(app::detail::remapV(mid, d, vMin) == mid);
  }
  if (std::isfinite(top) && static_cast<long double>(top) - vMin == static_cast<long double>(d)) {
    FUZZ_CHECK(app::detail::remapV(top, d, vMin) == top);
  }
  if (static_cast<long double>(quarter) - vMin == static_cast<long double>(d) / 4 &&
      quarter > vMin && mid > quarter) {
    const double moved = app::detail::remapV(quarter, d, vMin);
    FUZZ_CHECK(quarter <= moved && moved <= mid);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::asText(data, size);
  ShapePtr shape;
  try {
    shape.reset(loadShapeFromBytes(bytes));
  } catch (const ZarkError&) {
    return 0;
  }
  if (shape == nullptr) return 0;

  AttributeRows rows;
  FillAttributeList(shape.get(), rows);
  UVRange range;
  const bool any = ComputeUVRange(rows, range);

  const std::string_view choice = fuzz::selectionBytes(bytes);
  std::unordered_set<const TZARK_Attribute*> selected;
  for (std::size_t r = 0; r < rows.rowCount(); ++r) {
    const bool on = fuzz::rowChosen(choice, r);
    rows.setRowSelected(r, on);
    if (on) selected.insert(rows.record(r));
  }

  std::vector<Numbers> before;
  forEachVertex(shape.get(), [&](const TZARK_Primitive&, const TZARK_Vertex& v) {
    before.push_back(numbersOf(v));
  });

  const long double extent = (static_cast<long double>(range.RangeVMax) - range.RangeVMin) + 1.0L;
  const double d = static_cast<double>(extent);
  bool threw = false;
  try {
    RemapSelected(rows, range);
  } catch (const OverflowError&) {
    threw = true;
  }
  FUZZ_CHECK(threw == std::isinf(d));
  if (!threw) {
    FUZZ_CHECK(d >= 1.0);
    checkSyntheticValues(range.RangeVMin, d);
  }
  // The top of the interval as the remap reaches it: d + RangeVMin in
  // extended precision, then stored.
  const double top = static_cast<double>(static_cast<long double>(d) + range.RangeVMin);

  std::size_t i = 0;
  forEachVertex(shape.get(), [&](const TZARK_Primitive& prim, const TZARK_Vertex& v) {
    const Numbers after = numbersOf(v);
    const Numbers& old = before[i++];
    for (int k = 0; k < 7; ++k) FUZZ_CHECK(sameBits(after.values[k], old.values[k]));
    const bool converted =
        !threw && prim.Attribute != nullptr && selected.count(prim.Attribute) == 1;
    if (!converted) {
      FUZZ_CHECK(sameBits(v.V, old.values[7]));
      return;
    }
    // Every listed vertex counted in the range.
    FUZZ_CHECK(any);
    FUZZ_CHECK(range.RangeVMin <= old.values[7] && old.values[7] <= range.RangeVMax);
    FUZZ_CHECK(range.RangeVMin <= v.V && v.V <= top);
  });
  return 0;
}
